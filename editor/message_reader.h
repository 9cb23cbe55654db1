// The client's messages, read on a thread of their own: while the server
// answers a long request (the explorer on a whole book), a request to cancel
// it is already seen. Messages are handed over in the order they came;
// reading stops at the end of the input or after the exit notification.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "editor/lsp_transport.h"

namespace editor {

// The requests to cancel that are remembered, the newest; a cancel for a
// request long answered is forgotten.
inline constexpr std::size_t kCancelsRemembered = 64;

class MessageReader {
public:
    // Starts reading the input; it must outlive the reader.
    explicit MessageReader(console::ByteInput& input);
    // Waits for the reading to end: the input ended, or exit came.
    ~MessageReader();
    MessageReader(const MessageReader&) = delete;
    MessageReader& operator=(const MessageReader&) = delete;

    // The next message, waiting for it; End once the reading is over.
    IncomingMessage next();
    // Whether the client asked to cancel the request with this id.
    bool cancelled(const nlohmann::json& id) const;

private:
    void readAll(console::ByteInput& input);
    // Notes a cancel; true when the message is the exit notification.
    bool look(const std::string& body);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<IncomingMessage> waiting_;
    std::deque<nlohmann::json> cancels_;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace editor
