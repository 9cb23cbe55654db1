#include "narrator/startup.h"

#include "datafiles/records.h"

namespace narrator {

using datafiles::FileHeader;

namespace {
enum class Magic { Matches, Differs, Unreadable };

Magic magicOf(datafiles::Storage& file) {
    std::array<datafiles::Byte, FileHeader::kMagicSize> magic{};
    file.readAt(0, magic);
    if (file.lastReadError() != 0) return Magic::Unreadable;
    return datafiles::hasMagic(magic) ? Magic::Matches : Magic::Differs;
}

std::string unreadable(const char* name, const datafiles::Storage& file) {
    return std::string("impossibile leggere il file \"") + name + "\" (" +
           datafiles::describeOpenError(file.lastReadError()) + ")";
}
}  // namespace

int tellStory(Story& story, Console& console, Clock& clock, std::string& errorMessage,
              const TellOptions& options) {
    // The magic of main.adv is checked first, then para.dat, then chars.dat.
    const std::pair<const char*, datafiles::Storage*> files[] = {
        {"main.adv", &story.adventure}, {"para.dat", &story.parameters}, {"chars.dat", &story.characters}};
    for (const auto& [name, file] : files) {
        const Magic magic = magicOf(*file);
        if (magic == Magic::Unreadable) {
            errorMessage = unreadable(name, *file);
            return kExitStoryFault;
        }
        if (magic == Magic::Differs) {
            console.write(kWrongMagicMessage);
            return kExitWrongMagic;
        }
    }
    console.clearScreen();

    const FileHeader adventureHeader = datafiles::readHeader(story.adventure);
    std::array<datafiles::Byte, datafiles::kResumePointerSize> pointer{};
    story.adventure.readAt(datafiles::kResumePointerOffset, pointer);
    if (story.adventure.lastReadError() != 0) {
        errorMessage = unreadable("main.adv", story.adventure);
        return kExitStoryFault;
    }
    const std::int32_t resumePointer = datafiles::loadInt32(pointer);

    console.write("Created with Talewise ver. " + adventureHeader.versionText() + "\n");

    Narrator narrator(story, console, clock);
    narrator.setObserver(options.observer);
    narrator.setEntryLimit(options.entryLimit);
    const RunResult result = narrator.runParagraph(resumePointer);
    if (options.result != nullptr) *options.result = result;
    errorMessage = describeRunFault(result);
    return errorMessage.empty() ? 0 : kExitStoryFault;
}

}  // namespace narrator
