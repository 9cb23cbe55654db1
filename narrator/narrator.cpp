// The run loop, entering paragraphs, and the flow commands: jump, value jump,
// numbered choice, end, pause, clear screen and literal markers.
#include <algorithm>
#include <cerrno>

#include "common/fnv1a.h"
#include "console/input.h"
#include "narrator/narrator.h"
#include "narrator/script.h"

namespace narrator {

using datafiles::ParagraphEntry;

std::uint64_t MemoryParagraphs::hashOf(std::string_view name) {
    common::Fnv1a hash;
    hash.add(name);
    return hash.value();
}

MemoryParagraphs::File* MemoryParagraphs::find(std::string_view name) {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hashOf(name) & mask;; at = (at + 1) & mask) {
        if (slots_[at] == 0) return nullptr;
        File& file = files_[slots_[at] - 1];
        if (file.name == name) return &file;
    }
}

// The table stays at most half full, its size a power of two.
void MemoryParagraphs::growTable() {
    std::size_t size = 16;
    while (size < 2 * files_.size()) size *= 2;
    if (size <= slots_.size()) return;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        std::size_t at = hashOf(files_[i].name) & (size - 1);
        while (slots_[at] != 0) at = (at + 1) & (size - 1);
        slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

MemoryParagraphs::File& MemoryParagraphs::fileNamed(const std::string& name) {
    if (File* found = find(name)) return *found;
    files_.push_back({name, false, {}, 0});
    const std::size_t before = slots_.size();
    growTable();
    if (slots_.size() == before) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hashOf(name) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(files_.size());
    }
    return files_.back();
}

void MemoryParagraphs::add(const std::string& name, std::vector<unsigned char> bytes) {
    File& file = fileNamed(name);
    file.readable = true;
    file.bytes = std::move(bytes);
}

void MemoryParagraphs::addUnreadable(const std::string& name, int errorNumber) {
    File& file = fileNamed(name);
    if (!file.readable) file.errorNumber = errorNumber;
}

bool MemoryParagraphs::open(std::string_view name, ParagraphText& text, int& errorNumber) {
    const File* file = find(name);
    if (file == nullptr || !file->readable) {
        errorNumber = file == nullptr ? ENOENT : file->errorNumber;
        return false;
    }
    text.openMemory(file->bytes);
    return true;
}

// A field split by a carriage return or the buffer's end, or one that is no
// number: byte by byte, as the script is read.
std::int32_t Narrator::readFieldSlowly() {
    static_assert(kFieldDigits == 3);
    std::int32_t value = 0;
    bool allDigits = true;
    for (int i = 0; i < kFieldDigits; ++i) {
        const int byte = readScriptByte();
        if (byte == kEndOfText) return kNoNumber;
        if (byte < '0' || byte > '9') {
            allDigits = false;
        } else {
            value = value * 10 + (byte - '0');
        }
    }
    return allDigits ? value : kNoNumber;
}

bool Narrator::readFailed(const datafiles::Storage& file, const char* name) {
    if (file.lastReadError() == 0) return false;
    readFault_ = true;
    result_.fileName = name;
    result_.errorNumber = file.lastReadError();
    return true;
}

Narrator::Flow Narrator::stop(RunEnd end) {
    result_.end = end;
    return Flow::Stop;
}

// Entering paragraph n: the resume pointer names n, its visit counter counts
// this visit, and its text file becomes the current paragraph file. The
// entry is read first so that a number that names no paragraph changes
// nothing in main.adv.
Narrator::Flow Narrator::enterParagraph(std::int32_t n) {
    ParagraphEntry::Bytes entryBytes{};
    if (n < 1 || !datafiles::readRecord(story_.adventure, datafiles::entryOffset(n), entryBytes)) {
        if (n >= 1 && readFailed(story_.adventure, "main.adv")) return stop(RunEnd::ReadFailed);
        result_.paragraph = n;
        return stop(RunEnd::MissingParagraph);
    }
    if (entryLimit_ != 0 && entries_ == entryLimit_) return stop(RunEnd::EntryLimit);
    ++entries_;
    ++entriesThisTurn_;

    currentParagraph_ = n;
    std::array<datafiles::Byte, datafiles::kResumePointerSize> pointer{};
    datafiles::storeInt32(pointer, n);
    if (!story_.adventure.writeAt(datafiles::kResumePointerOffset, pointer)) {
        result_.fileName = "main.adv";
        return stop(RunEnd::WriteFailed);
    }
    currentEntry_ = ParagraphEntry::decode(entryBytes);
    currentEntry_.visits =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(currentEntry_.visits) + 1u);
    if (!story_.adventure.writeAt(datafiles::entryOffset(n), currentEntry_.encode())) {
        result_.fileName = "main.adv";
        return stop(RunEnd::WriteFailed);
    }
    if (observer_ != nullptr) observer_->paragraphEntered(n);

    const std::string_view fileName = currentEntry_.fileNameView();
    int errorNumber = 0;
    if (!story_.paragraphs.open(fileName, text_, errorNumber)) {
        result_.paragraph = n;
        result_.fileName = std::string(fileName);
        result_.errorNumber = errorNumber;
        return stop(RunEnd::ParagraphFileMissing);
    }
    return Flow::Continue;
}

RunResult Narrator::runParagraph(std::int32_t n) {
    RunStatus status = start(n);
    while (status != RunStatus::Ended) status = resume();
    return result_;
}

RunStatus Narrator::start(std::int32_t n) {
    beginTurn();
    result_ = RunResult{};
    nestingLevel_ = 1;
    entries_ = 0;
    pending_ = Pending::Nothing;
    readFault_ = false;
    if (enterParagraph(n) == Flow::Stop) return finish();
    return runText();
}

RunStatus Narrator::resume() {
    beginTurn();
    Flow flow = Flow::Continue;
    switch (pending_) {
        case Pending::Choice: flow = awaitChoice(); break;
        case Pending::Pause: flow = awaitPause(); break;
        case Pending::Die: flow = rollDie(); break;
        case Pending::Entry:
            pending_ = Pending::Nothing;
            flow = enterParagraph(pendingEntry_);
            break;
        case Pending::Nothing: return RunStatus::Ended;
    }
    return continueAfter(flow);
}

RunStatus Narrator::choose(int option) {
    beginTurn();
    if (pending_ != Pending::Choice || option < 0 || option > pendingOptionCount_) return waitingStatus();
    return continueAfter(takeChoice(option));
}

RunStatus Narrator::goOn() {
    beginTurn();
    if (pending_ != Pending::Pause) return waitingStatus();
    pending_ = Pending::Nothing;
    return continueAfter(Flow::Continue);
}

RunStatus Narrator::rollDieTo(int face) {
    beginTurn();
    if (pending_ != Pending::Die || face < 1 || face > kDieFaces) return waitingStatus();
    return continueAfter(rollDie(face));
}

RunStatus Narrator::continueAfter(Flow flow) {
    if (readFault_) {
        stop(RunEnd::ReadFailed);
        return finish();
    }
    if (flow == Flow::Stop) return finish();
    if (flow == Flow::Wait) return waiting();
    return runText();
}

RunPlace Narrator::place() const {
    RunPlace place;
    place.paragraph = currentParagraph_;
    place.offset = text_.fileOffset();
    place.nestingLevel = nestingLevel_;
    switch (pending_) {
        case Pending::Choice: place.waitingFor = RunStatus::WaitingForChoice; break;
        case Pending::Pause: place.waitingFor = RunStatus::WaitingForPause; break;
        case Pending::Die: place.waitingFor = RunStatus::WaitingForDie; break;
        case Pending::Entry: place.waitingFor = RunStatus::TurnEnded; break;
        case Pending::Nothing: place.waitingFor = RunStatus::Ended; break;
    }
    place.optionCount = pendingOptionCount_;
    return place;
}

RunStatus Narrator::takeUp(const RunPlace& place) {
    closeParagraph();
    result_ = RunResult{};
    entries_ = 0;
    readFault_ = false;
    pending_ = Pending::Nothing;
    ParagraphEntry::Bytes entryBytes{};
    if (place.paragraph < 1 ||
        !datafiles::readRecord(story_.adventure, datafiles::entryOffset(place.paragraph), entryBytes)) {
        result_.paragraph = place.paragraph;
        stop(RunEnd::MissingParagraph);
        return RunStatus::Ended;
    }
    currentParagraph_ = place.paragraph;
    currentEntry_ = ParagraphEntry::decode(entryBytes);
    int errorNumber = 0;
    if (!story_.paragraphs.open(currentEntry_.fileNameView(), text_, errorNumber)) {
        result_.paragraph = place.paragraph;
        result_.fileName = currentEntry_.fileNameText();
        result_.errorNumber = errorNumber;
        stop(RunEnd::ParagraphFileMissing);
        return RunStatus::Ended;
    }
    text_.skipTo(place.offset);
    nestingLevel_ = place.nestingLevel;
    pendingOptionCount_ = place.optionCount;
    switch (place.waitingFor) {
        case RunStatus::WaitingForChoice: pending_ = Pending::Choice; break;
        case RunStatus::WaitingForPause: pending_ = Pending::Pause; break;
        case RunStatus::WaitingForDie: pending_ = Pending::Die; break;
        case RunStatus::TurnEnded:  // its paragraph is not open: nothing to take up
        case RunStatus::Ended: return finish();
    }
    return place.waitingFor;
}

void Narrator::closeParagraph() {
    text_.close();
    story_.paragraphs.close();
}

RunStatus Narrator::finish() {
    // An end command leaves its paragraph file to the end of the process;
    // closing it here changes nothing that can be seen.
    closeParagraph();
    return RunStatus::Ended;
}

RunStatus Narrator::waiting() {
    console_.flush();
    return waitingStatus();
}

RunStatus Narrator::waitingStatus() const {
    switch (pending_) {
        case Pending::Choice: return RunStatus::WaitingForChoice;
        case Pending::Pause: return RunStatus::WaitingForPause;
        case Pending::Die: return RunStatus::WaitingForDie;
        case Pending::Entry: return RunStatus::TurnEnded;
        case Pending::Nothing: break;
    }
    return RunStatus::Ended;
}

// Streams the current paragraph's text and carries out its commands until
// the run ends or waits for input.
RunStatus Narrator::runText() {
    for (;;) {
        const std::string_view plain = text_.takePlainText();
        if (!plain.empty()) console_.write(plain);
        const int byte = readScriptByte();
        if (byte == kEndOfText) break;
        if (byte != kEscapeMarker) {
            const char text = static_cast<char>(byte);
            console_.write(std::string_view(&text, 1));
            continue;
        }
        // The command stands at its "^": carriage returns before it, which
        // the text never shows, are not part of it.
        const std::int64_t commandOffset = text_.fileOffset() - 1;
        const int letter = readScriptByte();
        if (letter == kEndOfText) break;
        commandStart_ = commandOffset;
        commandNoted_ = observer_ == nullptr;
        const Flow flow = dispatch(letter, commandOffset);
        // A choice tells its bytes once its answer has chosen the field.
        if (!(flow == Flow::Wait && pending_ == Pending::Choice) && result_.end != RunEnd::InputEnded) {
            noteCommandRead();
        }
        // A command that could not read a data file did nothing: the run
        // ends there, naming the file.
        if (readFault_) {
            stop(RunEnd::ReadFailed);
            return finish();
        }
        if (flow == Flow::Stop) return finish();
        if (flow == Flow::Wait) return waiting();
    }
    result_.end = RunEnd::EndOfText;
    return finish();
}

Narrator::Flow Narrator::dispatch(int letter, std::int64_t commandOffset) {
    switch (letter) {
        case 'j': return jumpCommand();
        case 'r': return valueJumpCommand();
        case 's': return choiceCommand();
        case 'e': return endCommand();
        case 'w': return pauseCommand();
        case 'c': console_.clearScreen(); return Flow::Continue;
        case '$': literalMarkerCommand(); return Flow::Continue;
        case '!':
        case '(':
        case ')': valueTest(letter, commandOffset); return Flow::Continue;
        case 'V':
        case '<':
        case '>': literalTest(letter, commandOffset); return Flow::Continue;
        case '1':
        case '2':
        case '3':
        case 'd': visitTest(letter, commandOffset); return Flow::Continue;
        case '6': return rollDieCommand();
        case 'n': showName(); return Flow::Continue;
        case 'v': showValue(); return Flow::Continue;
        case 'f': showParameterName(); return Flow::Continue;
        case 'm': return changeByLiteral();
        case 'M': return changeBySourceFirst();
        case 't': return changeByDestinationFirst();
        default: return Flow::Continue;  // an unknown letter is consumed
    }
}

void Narrator::noteCommandRead() {
    if (commandNoted_) return;
    commandNoted_ = true;
    observer_->commandRead(currentParagraph_, commandStart_, text_.fileOffset());
}

Narrator::Flow Narrator::jumpTo(std::int32_t target) {
    noteCommandRead();
    closeParagraph();
    ++nestingLevel_;
    if (entriesPerTurn_ != 0 && entriesThisTurn_ >= entriesPerTurn_) {
        pending_ = Pending::Entry;
        pendingEntry_ = target;
        return Flow::Wait;
    }
    return enterParagraph(target);
}

// A jump whose field is not three digits names no paragraph: the run ends.
Narrator::Flow Narrator::jumpToField(std::int32_t field) {
    if (field == kNoNumber) {
        noteCommandRead();
        closeParagraph();
        result_.paragraph = currentParagraph_;
        result_.fileName = currentEntry_.fileNameText();
        return stop(RunEnd::UnreadableParagraphNumber);
    }
    return jumpTo(field);
}

Narrator::Flow Narrator::jumpCommand() { return jumpToField(readThreeDigitField()); }

// "r": jump to the paragraph held in value K of character C. When C or K
// names nothing, no jump is taken and reading goes on after the operands.
Narrator::Flow Narrator::valueJumpCommand() {
    const std::int32_t character = readThreeDigitField();
    const std::int32_t index = readThreeDigitField();
    std::int32_t target = 0;
    if (!loadValue(character, index, target)) return Flow::Continue;
    return jumpTo(target);
}

// "s": the option count, the prompt, the reader's answer (0 to N; 0 and 1
// both choose the first option), then the chosen three-digit field. A count
// byte that is not a digit offers no choice: it is consumed like an unknown
// command and reading goes on.
Narrator::Flow Narrator::choiceCommand() {
    const int countByte = readScriptByte();
    if (countByte == kEndOfText || countByte < '0' || countByte > '9') return Flow::Continue;
    pendingOptionCount_ = countByte - '0';
    if (observer_ != nullptr) observer_->choiceOffered(pendingOptionCount_);
    console_.write(kChoicePrompt);
    pending_ = Pending::Choice;
    return awaitChoice();
}

// Reads answers until one names an option; a wrong one asks again. Returns
// Wait, with the prompt standing, when no whole answer has been typed yet.
Narrator::Flow Narrator::awaitChoice() {
    std::int32_t answer = 0;
    for (;;) {
        console::ByteInput& typed = console_.input();
        if (!typed.isReadyFor(console::InputNeed::WholeAnswer)) return Flow::Wait;
        const console::NumberAnswer reply = console::readWholeNumber(typed);
        if (reply.status == console::NumberStatus::EndOfInput) {
            pending_ = Pending::Nothing;
            return stop(RunEnd::InputEnded);
        }
        console::skipRestOfLine(typed);
        if (reply.status == console::NumberStatus::Number && reply.value >= 0 &&
            reply.value <= pendingOptionCount_) {
            answer = reply.value;
            break;
        }
        console_.write(kChoicePrompt);
    }
    return takeChoice(answer);
}

// Skips the fields before the chosen one and jumps to it (option 0 takes
// the first, as option 1 does).
Narrator::Flow Narrator::takeChoice(std::int32_t answer) {
    pending_ = Pending::Nothing;
    if (observer_ != nullptr) observer_->choiceTaken(answer);

    const int fieldsToSkip = std::max(answer, 1) - 1;
    for (int i = 0; i < fieldsToSkip * kFieldDigits; ++i) readScriptByte();
    return jumpToField(readThreeDigitField());
}

Narrator::Flow Narrator::endCommand() {
    --nestingLevel_;
    if (nestingLevel_ == 0) return stop(RunEnd::EndCommand);
    return Flow::Continue;
}

// "w": waits for one typed character; the rest of the line stays pending.
Narrator::Flow Narrator::pauseCommand() {
    if (observer_ != nullptr) observer_->pauseOffered();
    console_.write(kPauseText);
    pending_ = Pending::Pause;
    return awaitPause();
}

Narrator::Flow Narrator::awaitPause() {
    console::ByteInput& typed = console_.input();
    if (!typed.isReadyFor(console::InputNeed::OneByte)) return Flow::Wait;
    typed.readByte();
    pending_ = Pending::Nothing;
    return Flow::Continue;
}

void Narrator::literalMarkerCommand() {
    switch (readScriptByte()) {
        case '1': console_.write("^"); break;
        case '2': console_.write("~"); break;
        case '3': console_.write("@"); break;
        default: break;
    }
}

std::string describeRunFault(const RunResult& result) {
    const std::string number = std::to_string(result.paragraph);
    switch (result.end) {
        case RunEnd::MissingParagraph:
            return "il paragrafo " + number + " non esiste in \"main.adv\"";
        case RunEnd::UnreadableParagraphNumber:
            return "salto senza un numero di paragrafo di tre cifre nel paragrafo " +
                   number + " (\"" + result.fileName + "\")";
        case RunEnd::ParagraphFileMissing:
            return "impossibile aprire il file \"" + result.fileName +
                   "\" del paragrafo " + number + " (" +
                   datafiles::describeOpenError(result.errorNumber) + ")";
        case RunEnd::WriteFailed:
            return "impossibile scrivere nel file \"" + result.fileName + "\"";
        case RunEnd::ReadFailed:
            return "impossibile leggere il file \"" + result.fileName + "\" (" +
                   datafiles::describeOpenError(result.errorNumber) + ")";
        case RunEnd::EntryLimit:
            return "raggiunto il limite di paragrafi per una lettura";
        case RunEnd::EndOfText:
        case RunEnd::EndCommand:
        case RunEnd::InputEnded:
            break;
    }
    return {};
}

}  // namespace narrator
