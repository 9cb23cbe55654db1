// narratore: plays the story whose files lie in the current folder.
#include <string>

#include "narrator/codepage.h"
#include "narrator/startup.h"
#include "programs/file_paragraphs.h"
#include "programs/program.h"
#include "programs/programs.h"

namespace programs {

namespace {

// The reader's terminal: the context's streams. The screen is cleared only
// on a terminal, so that piped output is exactly the text.
class ReaderConsole final : public narrator::Console {
public:
    // Whether the output is a terminal is asked once, here, and kept for every later clearScreen.
    explicit ReaderConsole(Context& context)
        : context_(context), outputIsTerminal_(context.output().isTerminal()) {}
    void write(std::string_view bytes) override { context_.output().write(bytes); }
    // On a pipe or file nothing is written, so the output holds only the story's text.
    void clearScreen() override {
        if (outputIsTerminal_) context_.output().write(context_.clearScreenSequence());
    }
    // The reader's answers come straight from the context's input, with no conversion at this
    // level.
    console::ByteInput& input() override { return context_.input(); }
    void flush() override { context_.output().flush(); }

private:
    Context& context_;
    bool outputIsTerminal_;
};

// Accepts nothing, or exactly "--codifica NAME" with a known name. Any other arguments, an unknown
// code page included, get the usage text.
int runNarratore(Context& context) {
    narrator::Codepage codepage = narrator::Codepage::None;
    const auto& arguments = context.arguments();
    if (arguments.size() == 2 && arguments[0] == "--codifica" && narrator::codepageNamed(arguments[1])) {
        codepage = *narrator::codepageNamed(arguments[1]);
    } else if (!arguments.empty()) {
        return context.usageError();
    }

    // Each opening failure has already been reported by openDataFile, so the program only returns
    // the story-fault status. main.adv and chars.dat open for writing too; para.dat opens
    // read-only.
    auto adventure = context.openDataFile("main.adv", platform::OpenMode::ReadWrite);
    if (!adventure) return narrator::kExitStoryFault;
    auto characters = context.openDataFile("chars.dat", platform::OpenMode::ReadWrite);
    if (!characters) return narrator::kExitStoryFault;
    auto parameters = context.openDataFile("para.dat", platform::OpenMode::ReadOnly);
    if (!parameters) return narrator::kExitStoryFault;

    FileParagraphs paragraphs(context.files());
    narrator::Story story{*adventure, *characters, *parameters, paragraphs};
    ReaderConsole reader(context);
    // The converting console wraps the plain one and is used only when a code page was named; with
    // None the bytes pass through unchanged.
    narrator::CodepageConsole converting(reader, codepage);
    narrator::Console& console = codepage == narrator::Codepage::None ? static_cast<narrator::Console&>(reader)
                                                                      : static_cast<narrator::Console&>(converting);

    const narrator::StoryEnd end = narrator::tellStory(story, console, context.clock());
    // Flushed before any fault message is reported, so the message follows the story's text.
    console.flush();
    if (!end.faultMessage.empty()) context.report(end.faultMessage);
    return end.exitStatus;
}

}  // namespace

const Program kNarratore{
    {"narratore", "narratore [--codifica CODIFICA]",
     "Gioca la storia della cartella corrente (main.adv, chars.dat, para.dat e i\n"
     "file dei paragrafi) dal punto in cui il lettore si è fermato.\n"
     "Si avvia nella cartella dat/ della storia.\n"
     "  --codifica C         la storia è scritta nella codifica C (cp850, cp437,\n"
     "                       cp1252, latin1): il testo è mostrato in UTF-8"},
    runNarratore,
    true};

}  // namespace programs
