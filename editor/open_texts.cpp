/*
 * Keeps the editor's open texts in a map by file name, each with its optional version.
 */
#include "editor/open_texts.h"

namespace editor {

bool OpenTexts::put(const std::string& name, std::string text, std::optional<std::int64_t> version) {
    const auto held = texts_.find(name);
    // Refused only when both versions are known and the new one is smaller: held 5, new 4 is
    // refused, while an equal version or a missing one replaces.
    if (held != texts_.end() && version && held->second.version && *version < *held->second.version) return false;
    texts_[name] = Text{std::move(text), version};
    return true;
}

void OpenTexts::keepOnly(const std::function<bool(const std::string&)>& kept) {
    std::erase_if(texts_, [&](const auto& entry) { return !kept(entry.first); });
}

const OpenTexts::Text* OpenTexts::find(const std::string& name) const {
    const auto found = texts_.find(name);
    return found == texts_.end() ? nullptr : &found->second;
}

}  // namespace editor
