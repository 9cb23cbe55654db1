/*
 * Checks that each of the three data files opens with the magic, then clears the console, writes
 * the banner with the adventure header's version and reads the resume pointer from main.adv. The
 * magic checks come before anything touches the console, so a refused story shows only the
 * wrong-magic text. tellStory chains start-up, one Narrator run from the resume pointer and
 * endOfRun, which turns the run's fault text into an exit status.
 */
#include "narrator/startup.h"

#include "datafiles/records.h"

namespace narrator {

using datafiles::FileHeader;

namespace {
enum class Magic { Matches, Differs, Unreadable };

Magic magicOf(datafiles::Storage& file) {
    std::array<datafiles::Byte, FileHeader::kMagicSize> magic{};
    file.readAt(0, magic);
    // Only a read error counts as unreadable; bytes that were read but do not match give Differs.
    if (file.lastReadError() != 0) return Magic::Unreadable;
    return datafiles::hasMagic(magic) ? Magic::Matches : Magic::Differs;
}

// The message names the file and turns its last read error code into words.
StartUp unreadable(const char* name, const datafiles::Storage& file) {
    StartUp startUp;
    startUp.end.exitStatus = kExitStoryFault;
    startUp.end.faultMessage = std::string("impossibile leggere il file \"") + name + "\" (" +
                               datafiles::describeOpenError(file.lastReadError()) + ")";
    return startUp;
}
}  // namespace

StartUp startUp(Story& story, Console& console) {
    const std::pair<const char*, datafiles::Storage*> files[] = {
        {"main.adv", &story.adventure}, {"para.dat", &story.parameters}, {"chars.dat", &story.characters}};
    // Files are checked in this order and the first failure returns, so the later files go
    // unchecked.
    for (const auto& [name, file] : files) {
        const Magic magic = magicOf(*file);
        if (magic == Magic::Unreadable) return unreadable(name, *file);
        if (magic == Magic::Differs) {
            console.write(kWrongMagicMessage);
            StartUp refused;
            refused.end.exitStatus = kExitWrongMagic;
            return refused;
        }
    }
    console.clearScreen();

    const FileHeader adventureHeader = datafiles::readHeader(story.adventure);
    std::array<datafiles::Byte, datafiles::kResumePointerSize> pointer{};
    story.adventure.readAt(datafiles::kResumePointerOffset, pointer);
    // The header was read just before, but only a failed read of the pointer refuses the story
    // here.
    if (story.adventure.lastReadError() != 0) return unreadable("main.adv", story.adventure);

    console.write("Created with Talewise ver. " + adventureHeader.versionText() + "\n");
    StartUp ready;
    ready.ready = true;
    ready.resumePointer = datafiles::loadInt32(pointer);
    return ready;
}

StoryEnd endOfRun(const RunResult& result) {
    StoryEnd end;
    end.run = result;
    end.faultMessage = describeRunFault(result);
    // An empty fault description means the run ended cleanly, so the exit status is 0.
    end.exitStatus = end.faultMessage.empty() ? 0 : kExitStoryFault;
    return end;
}

StoryEnd tellStory(Story& story, Console& console, Clock& clock, const TellOptions& options) {
    const StartUp start = startUp(story, console);
    if (!start.ready) return start.end;
    Narrator narrator(story, console, clock);
    narrator.setObserver(options.observer);
    narrator.setEntryLimit(options.entryLimit);
    return endOfRun(narrator.runParagraph(start.resumePointer));
}

}  // namespace narrator
