// Writes the table of script cases as JSON, each with the files of its story,
// what the reader types, and what the native player makes of it: the text
// (the screen's clearing written as "<clear>"), how the run ended, and
// main.adv and chars.dat afterwards. The WebAssembly player is checked
// against it by tests/web/script_cases_test.js.
#include <cstdio>
#include <string>

#include "memory_story.h"
#include "common/base64.h"
#include "narrator/startup.h"
#include "script_cases.h"

using namespace testing_support;

namespace {

std::string base64(const Bytes& bytes) { return common::base64(toString(bytes)); }
std::string base64(const std::string& bytes) { return common::base64(bytes); }

}  // namespace

int main() {
    std::string json = "[";
    bool first = true;
    for (const ScriptCase& c : kScriptCases) {
        MemoryStory story(c.paragraphs, kCast, kParameters);
        std::string files = "{\"main.adv\":\"" + base64(story.adventure.bytes()) + "\",\"chars.dat\":\"" +
                            base64(story.characters.bytes()) + "\",\"para.dat\":\"" +
                            base64(story.parameters.bytes()) + "\"";
        for (std::size_t i = 0; i < c.paragraphs.size(); ++i) {
            files += ",\"" + MemoryStory::nameOf(i + 1) + "\":\"" + base64(c.paragraphs[i]) + "\"";
        }
        files += "}";
        narrator::ScriptedConsole console(c.typed, "<clear>");
        narrator::FixedClock clock(1);
        const narrator::StoryEnd end = narrator::tellStory(story.story, console, clock);
        if (!first) json += ",";
        first = false;
        json += "\n{\"name\":\"" + std::string(c.name) + "\",\"files\":" + files + ",\"typed\":\"" + base64(c.typed) +
                "\",\"output\":\"" + base64(console.output()) + "\",\"fault\":\"" + base64(end.faultMessage) +
                "\",\"mainAfter\":\"" + base64(story.adventure.bytes()) + "\",\"charsAfter\":\"" +
                base64(story.characters.bytes()) + "\"}";
    }
    json += "\n]\n";
    std::fputs(json.c_str(), stdout);
    return 0;
}
