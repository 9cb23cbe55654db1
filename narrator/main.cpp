// narratore: plays the story whose files lie in the current directory.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/program.h"
#include "datafiles/storage.h"
#include "platform/files.h"
#include "narrator/codepage.h"
#include "narrator/disk_paragraphs.h"
#include "narrator/startup.h"

namespace {
// On failure the file's name and the open error are reported under the program's name, and the
// empty result makes main exit with kExitStoryFault.
std::optional<platform::DiskFile> openDataFile(const char* name, platform::OpenMode mode) {
    int errorNumber = 0;
    auto file = platform::DiskFile::open(name, mode, errorNumber);
    if (!file) {
        console::reportLine("narratore", std::string("impossibile aprire il file \"") + name + "\" (" +
                                             datafiles::describeOpenError(errorNumber) + ")");
    }
    return file;
}
}  // namespace

int main(int argc, char** argv) {
    static constexpr console::ProgramUsage kUsage{
        "narratore", "narratore [--codifica CODIFICA]",
        "Gioca la storia della cartella corrente (main.adv, chars.dat, para.dat e i\n"
        "file dei paragrafi) dal punto in cui il lettore si è fermato.\n"
        "Si avvia nella cartella dat/ della storia.\n"
        "  --codifica C         la storia è scritta nella codifica C (cp850, cp437,\n"
        "                       cp1252, latin1): il testo è mostrato in UTF-8"};
    if (const auto status = console::answerStandardOptions(argc, argv, kUsage)) return *status;
    narrator::Codepage codepage = narrator::Codepage::None;
    // Only two forms are accepted: no arguments, or exactly "--codifica" followed by a known code
    // page name; any other form, including an unknown name, is a usage error.
    if (argc == 3 && std::string_view(argv[1]) == "--codifica" && narrator::codepageNamed(argv[2])) {
        codepage = *narrator::codepageNamed(argv[2]);
    } else if (argc != 1) {
        return console::usageError(kUsage);
    }
    console::prepareStandardStreams();

    // main.adv and chars.dat are opened for writing because a run writes the resume pointer, visit
    // counters and character values back into them, while para.dat is only read; if any open
    // fails, nothing is played.
    auto adventure = openDataFile("main.adv", platform::OpenMode::ReadWrite);
    if (!adventure) return narrator::kExitStoryFault;
    auto characters = openDataFile("chars.dat", platform::OpenMode::ReadWrite);
    if (!characters) return narrator::kExitStoryFault;
    auto parameters = openDataFile("para.dat", platform::OpenMode::ReadOnly);
    if (!parameters) return narrator::kExitStoryFault;

    narrator::DiskParagraphs paragraphs;
    narrator::Story story{*adventure, *characters, *parameters, paragraphs};
    narrator::StandardConsole standard;
    // The converting console is built either way, but it is used only when a code page was named;
    // otherwise output goes straight to the standard console unchanged.
    narrator::CodepageConsole converting(standard, codepage);
    narrator::Console& console = codepage == narrator::Codepage::None
                                     ? static_cast<narrator::Console&>(standard)
                                     : static_cast<narrator::Console&>(converting);
    narrator::SystemClock clock;

    const narrator::StoryEnd end = narrator::tellStory(story, console, clock);
    // Output is flushed before any fault message, so the story text appears ahead of the report.
    console.flush();
    if (!end.faultMessage.empty()) console::reportLine("narratore", end.faultMessage);

    characters->close();
    parameters->close();
    adventure->close();
    return end.exitStatus;
}
