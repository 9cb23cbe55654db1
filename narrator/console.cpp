#include "narrator/console.h"

#include "platform/streams.h"

namespace narrator {

namespace {
// Erase the whole screen, then put the cursor in the top-left corner.
constexpr std::string_view kClearScreenSequence = "\x1b[2J\x1b[H";
}  // namespace

StandardConsole::StandardConsole()
    : output_(platform::kStandardOutput),
      input_(platform::kStandardInput),
      outputIsTerminal_(output_.isTerminal()) {}

void StandardConsole::clearScreen() {
    if (outputIsTerminal_) output_.write(kClearScreenSequence);
}

}  // namespace narrator
