#include "narrator/paragraph_text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace narrator {

bool ParagraphText::open(datafiles::Storage& file, int& errorNumber) {
    close();
    filled_ = file.readSomeAt(0, buffer_);
    if (file.lastReadError() != 0) {
        errorNumber = file.lastReadError();
        filled_ = 0;
        return false;
    }
    file_ = &file;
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

void ParagraphText::skipTo(std::int64_t offset) {
    // Text held in memory is one buffer from offset 0: a plain move.
    if (open_ && file_ == nullptr && !ended_ && offset >= 0 && static_cast<std::size_t>(offset) <= filled_) {
        position_ = static_cast<std::size_t>(offset);
        return;
    }
    while (fileOffset() < offset && readScriptByte() != kEndOfText) {
    }
}

void ParagraphText::close() {
    file_ = nullptr;
    open_ = false;
    ended_ = false;
    data_ = buffer_;
    position_ = filled_ = 0;
    bufferStart_ = 0;
}

// Refills the buffer, drops carriage returns and stops at Ctrl-Z.
int ParagraphText::readScriptByteSlowly() {
    for (;;) {
        if (position_ == filled_ && !refill()) return kEndOfText;
        const unsigned char byte = data_[position_++];
        if (byte == kCarriageReturn) continue;
        if (byte == kEndOfTextMark) {
            // The text ends at the Ctrl-Z byte: the offset stays there.
            ended_ = true;
            bufferStart_ += static_cast<std::int64_t>(position_ - 1);
            position_ = filled_ = 0;
            return kEndOfText;
        }
        return byte;
    }
}

bool ParagraphText::refill() {
    if (!open_ || ended_ || file_ == nullptr) {
        ended_ = true;
        return false;
    }
    bufferStart_ += static_cast<std::int64_t>(filled_);
    position_ = filled_ = 0;
    filled_ = file_->readSomeAt(bufferStart_, buffer_);
    if (filled_ == 0) {
        ended_ = true;
        return false;
    }
    return true;
}

namespace {
// A run of plain text ends at the escape marker; a skipped section at its
// end marker. Both stop at a carriage return or Ctrl-Z, which the script
// reading treats apart.
constexpr unsigned char kEscapeMarker = '^';

bool stopsRun(unsigned char byte, unsigned char marker) {
    return byte == marker || byte == ParagraphText::kCarriageReturn || byte == ParagraphText::kEndOfTextMark;
}

#if defined(__x86_64__)
// 64 bytes a step, for processors with AVX2: returns the position of the
// first byte that stops the run, or the position where fewer than 64 bytes
// are left.
__attribute__((target("avx2"))) std::size_t skipRunAvx2(const unsigned char* data, std::size_t at,
                                                          std::size_t end, unsigned char marker) {
    const __m256i escape = _mm256_set1_epi8(static_cast<char>(marker));
    const __m256i carriageReturn = _mm256_set1_epi8(static_cast<char>(ParagraphText::kCarriageReturn));
    const __m256i endMark = _mm256_set1_epi8(static_cast<char>(ParagraphText::kEndOfTextMark));
    while (at + 64 <= end) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32));
        const __m256i low = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(first, escape), _mm256_cmpeq_epi8(first, carriageReturn)),
            _mm256_cmpeq_epi8(first, endMark));
        const __m256i high = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(second, escape), _mm256_cmpeq_epi8(second, carriageReturn)),
            _mm256_cmpeq_epi8(second, endMark));
        const __m256i any = _mm256_or_si256(low, high);
        if (!_mm256_testz_si256(any, any)) {
            const auto lowMask = static_cast<unsigned>(_mm256_movemask_epi8(low));
            if (lowMask != 0) return at + static_cast<std::size_t>(__builtin_ctz(lowMask));
            const auto highMask = static_cast<unsigned>(_mm256_movemask_epi8(high));
            return at + 32 + static_cast<std::size_t>(__builtin_ctz(highMask));
        }
        at += 64;
    }
    return at;
}

// 16 bytes a step with SSE2, which every x86-64 processor has.
std::size_t skipRunSse2(const unsigned char* data, std::size_t at, std::size_t end, unsigned char marker) {
    const __m128i escape = _mm_set1_epi8(static_cast<char>(marker));
    const __m128i carriageReturn = _mm_set1_epi8(static_cast<char>(ParagraphText::kCarriageReturn));
    const __m128i endMark = _mm_set1_epi8(static_cast<char>(ParagraphText::kEndOfTextMark));
    while (at + 16 <= end) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, escape), _mm_cmpeq_epi8(block, carriageReturn)),
            _mm_cmpeq_epi8(block, endMark));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(mask));
        at += 16;
    }
    return at;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The first position in [start, end) that holds a byte stopping the run, or
// end. A paragraph is mostly plain text, so this is where the time goes: the
// bytes are compared many at a time where the processor allows it.
std::size_t findEndOfRun(const unsigned char* data, std::size_t start, std::size_t end, unsigned char marker) {
    std::size_t at = start;
#if defined(__x86_64__)
    if (kHasAvx2) at = skipRunAvx2(data, at, end, marker);
    if (at + 16 <= end && !stopsRun(data[at], marker)) at = skipRunSse2(data, at, end, marker);
#endif
    while (at < end && !stopsRun(data[at], marker)) ++at;
    return at;
}
}  // namespace

std::string_view ParagraphText::takePlainText() {
    const std::size_t start = position_;
    position_ = findEndOfRun(data_, start, filled_, kEscapeMarker);
    return {reinterpret_cast<const char*>(data_) + start, position_ - start};
}

void ParagraphText::skipThrough(unsigned char marker) {
    for (;;) {
        position_ = findEndOfRun(data_, position_, filled_, marker);
        if (position_ < filled_ && data_[position_] == marker) {
            ++position_;
            return;
        }
        // A carriage return, Ctrl-Z or the end of the buffer.
        const int byte = readScriptByte();
        if (byte == kEndOfText || byte == marker) return;
    }
}

}  // namespace narrator
