// What the standard streams do the same way on every system.
#include "platform/streams.h"

namespace platform {

void writeWholeStream(int stream, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const std::int64_t put = writeStream(stream, bytes, size);
        if (put <= 0) return;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

}  // namespace platform
