// The texts an editor holds open, in place of their files, each with the
// version the editor gave it: a change that comes with an older version
// than the one held (late, out of order) does not replace a newer text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace editor {

class OpenTexts {
public:
    struct Text {
        std::string text;
        std::optional<std::int64_t> version;  // none when the editor gave none
    };

    // Opens a text, or replaces the one held; false, keeping the text held,
    // when the version is older than its version.
    bool put(const std::string& name, std::string text, std::optional<std::int64_t> version);
    void close(const std::string& name) { texts_.erase(name); }
    // Closes every text whose name the predicate refuses.
    void keepOnly(const std::function<bool(const std::string&)>& kept);

    const Text* find(const std::string& name) const;
    const std::map<std::string, Text>& all() const { return texts_; }

private:
    std::map<std::string, Text> texts_;
};

}  // namespace editor
