#include "narrator/paragraph_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace narrator {

bool ParagraphText::openFile(const std::string& path, int& errorNumber) {
    close();
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        errorNumber = errno;
        return false;
    }
    descriptor_ = descriptor;
    data_ = buffer_;
    open_ = true;
    return true;
}

void ParagraphText::openMemory(std::span<const unsigned char> bytes) {
    close();
    data_ = bytes.data();
    filled_ = bytes.size();
    open_ = true;
}

void ParagraphText::close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    open_ = false;
    ended_ = false;
    data_ = buffer_;
    position_ = filled_ = 0;
    bufferStart_ = 0;
}

bool ParagraphText::refill() {
    if (!open_ || ended_ || descriptor_ < 0) {
        ended_ = true;
        return false;
    }
    bufferStart_ += static_cast<std::int64_t>(filled_);
    position_ = filled_ = 0;
    ssize_t got;
    do {
        got = ::read(descriptor_, buffer_, kBufferSize);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    filled_ = static_cast<std::size_t>(got);
    return true;
}

std::string_view ParagraphText::takePlainText() {
    const std::size_t start = position_;
    std::size_t end = start;
    while (end < filled_) {
        const unsigned char byte = data_[end];
        if (byte == '^' || byte == kCarriageReturn || byte == kEndOfTextMark) break;
        ++end;
    }
    position_ = end;
    return {reinterpret_cast<const char*>(data_) + start, end - start};
}

}  // namespace narrator
