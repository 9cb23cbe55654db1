#include "narrator/startup.h"

#include "datafiles/records.h"

namespace narrator {

using datafiles::FileHeader;

namespace {
bool magicOf(datafiles::Storage& file) {
    std::array<datafiles::Byte, FileHeader::kMagicSize> magic{};
    file.readAt(0, magic);
    return datafiles::hasMagic(magic);
}
}  // namespace

int tellStory(Story& story, Console& console, Clock& clock, std::string& errorMessage,
              const TellOptions& options) {
    // The magic of main.adv is checked first, then para.dat, then chars.dat.
    if (!magicOf(story.adventure) || !magicOf(story.parameters) || !magicOf(story.characters)) {
        console.write(kWrongMagicMessage);
        return kExitWrongMagic;
    }
    console.clearScreen();

    const FileHeader adventureHeader = datafiles::readHeader(story.adventure);
    std::array<datafiles::Byte, datafiles::kResumePointerSize> pointer{};
    story.adventure.readAt(datafiles::kResumePointerOffset, pointer);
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
