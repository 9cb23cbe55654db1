/*
 * Console on the process's standard streams; whether output is a terminal is checked once, and
 * only a terminal is sent the clear-screen sequence.
 */
#include "narrator/console.h"

#include "platform/streams.h"

namespace narrator {

StandardConsole::StandardConsole()
    : output_(platform::kStandardOutput),
      input_(platform::kStandardInput),
      outputIsTerminal_(output_.isTerminal()) {}

void StandardConsole::clearScreen() {
    if (outputIsTerminal_) output_.write(platform::clearScreenSequence());
}

}  // namespace narrator
