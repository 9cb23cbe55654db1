/*
 * A thread of its own runs readAll, which reads messages with readMessage and queues each under
 * mutex_ for next, waking it through arrived_. Before a body is queued, look records the ids of
 * cancel notifications for cancelled and detects exit, which ends the loop just as the end of
 * input does. The destructor joins that thread, so it blocks until the input ends or exit arrives.
 */
#include "editor/message_reader.h"

#include <algorithm>

namespace editor {

MessageReader::MessageReader(console::ByteInput& input) : thread_([this, &input] { readAll(input); }) {}

MessageReader::~MessageReader() { thread_.join(); }

void MessageReader::readAll(console::ByteInput& input) {
    for (;;) {
        IncomingMessage message = readMessage(input);
        // The exit message itself is still queued; ended_ is set under the same lock, so next
        // hands it out before returning End.
        const bool end = message.kind == IncomingMessage::Kind::End ||
                         (message.kind == IncomingMessage::Kind::Message && look(message.body));
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(message));
            ended_ = end;
        }
        arrived_.notify_one();
        if (end) return;
    }
}

// Only a body that names one of the two methods is parsed here; the server
// parses every body again when its turn comes.
bool MessageReader::look(const std::string& body) {
    // A substring test spares parsing most bodies; only those that might be cancel or exit are
    // parsed.
    const bool mayCancel = body.find("$/cancelRequest") != std::string::npos;
    if (!mayCancel && body.find("\"exit\"") == std::string::npos) return false;
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (!message.is_object()) return false;
    const auto method = message.find("method");
    // A message with an id is a request, not a notification, so it neither cancels nor exits.
    if (method == message.end() || message.contains("id")) return false;
    if (*method == "exit") return true;
    const auto params = message.find("params");
    if (*method == "$/cancelRequest" && params != message.end() && params->is_object() && params->contains("id")) {
        const std::lock_guard lock(mutex_);
        cancels_.push_back(params->at("id"));
        // Keeps at most kCancelsRemembered ids, dropping the oldest first.
        if (cancels_.size() > kCancelsRemembered) cancels_.pop_front();
    }
    return false;
}

IncomingMessage MessageReader::next() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !waiting_.empty() || ended_; });
    // The queue is empty here only after the reading ended: a default message, kind End, is
    // returned, and queued messages are always drained first.
    if (waiting_.empty()) return {};
    IncomingMessage message = std::move(waiting_.front());
    waiting_.pop_front();
    return message;
}

bool MessageReader::cancelled(const nlohmann::json& id) const {
    const std::lock_guard lock(mutex_);
    // Ids are compared as JSON values, so the number 3 and the string "3" do not match.
    return std::find(cancels_.begin(), cancels_.end(), id) != cancels_.end();
}

}  // namespace editor
