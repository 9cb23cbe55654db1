// Character commands: show a name, a value or a parameter name, roll the
// die, and change a value by a literal or by another character's value.
// Records are loaded from chars.dat when a command runs and a changed record
// is written back before the command ends, so the file is always current.
// An operand that names nothing makes the command print and change nothing;
// its operand bytes are consumed all the same.
#include <string>

#include "narrator/narrator.h"
#include "narrator/script.h"

namespace narrator {

using datafiles::CharacterRecord;
using datafiles::ParameterName;

namespace {

bool isValueIndex(std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(CharacterRecord::kValueSlots);
}

std::size_t valueOffset(std::int32_t index) {
    return CharacterRecord::kValuesOffset + 4 * static_cast<std::size_t>(index);
}

std::int32_t valueIn(const CharacterRecord::Bytes& record, std::int32_t index) {
    return datafiles::loadInt32(std::span(record).subspan(valueOffset(index), 4));
}

}  // namespace

bool Narrator::loadCharacter(std::int32_t n, CharacterRecord& buffer) {
    CharacterRecord::Bytes bytes;
    if (!readCharacterBytes(n, bytes)) return false;
    buffer = CharacterRecord::decode(bytes);
    return true;
}

bool Narrator::readCharacterBytes(std::int32_t n, CharacterRecord::Bytes& bytes) {
    if (n < 1) return false;
    if (datafiles::readRecord(story_.characters, datafiles::characterOffset(n), bytes)) return true;
    readFailed(story_.characters, "chars.dat");
    return false;
}

bool Narrator::readParameterName(std::int32_t p, ParameterName& buffer) {
    if (p < 0) return false;
    if (datafiles::readRecord(story_.parameters, datafiles::parameterOffset(p), buffer.slot)) return true;
    readFailed(story_.parameters, "para.dat");
    return false;
}

// The whole record must lie in the file, as when it is read whole; only the
// value's bytes are taken from it.
bool Narrator::loadValue(std::int32_t character, std::int32_t index, std::int32_t& value) {
    if (!isValueIndex(index) || character < 1) return false;
    std::array<datafiles::Byte, 4> bytes;
    if (!datafiles::readRecordPart<CharacterRecord::kSize>(story_.characters, datafiles::characterOffset(character),
                                                           valueOffset(index), bytes)) {
        readFailed(story_.characters, "chars.dat");
        return false;
    }
    value = datafiles::loadInt32(bytes);
    return true;
}

// A changed value is put into the record's bytes as they were read, and the
// whole record written back.
Narrator::Flow Narrator::writeValue(std::int32_t n, std::int32_t index, std::int32_t value,
                                    CharacterRecord::Bytes& record) {
    datafiles::storeInt32(std::span(record).subspan(valueOffset(index), 4), value);
    if (!story_.characters.writeAt(datafiles::characterOffset(n), record)) {
        result_.fileName = "chars.dat";
        return stop(RunEnd::WriteFailed);
    }
    if (observer_ != nullptr) observer_->valueWritten(n, static_cast<std::size_t>(index));
    return Flow::Continue;
}

void Narrator::showName() {
    const std::int32_t character = readThreeDigitField();
    if (loadCharacter(character, characterBuffer_)) console_.write(characterBuffer_.nameText());
}

void Narrator::showValue() {
    const std::int32_t character = readThreeDigitField();
    const std::int32_t index = readThreeDigitField();
    std::int32_t value = 0;
    if (loadValue(character, index, value)) console_.write(std::to_string(value));
}

void Narrator::showParameterName() {
    const std::int32_t parameter = readThreeDigitField();
    if (readParameterName(parameter, parameterBuffer_)) console_.write(parameterBuffer_.word());
}

// "6": value 0 of character 1 becomes a roll of the die. The generator is
// seeded from the clock at the run's first roll only, so rolls made within
// the same second still differ.
Narrator::Flow Narrator::rollDieCommand() {
    if (!waitBeforeDie_) return rollDie();
    if (!readCharacterBytes(kDieCharacter, recordBytes_)) return Flow::Continue;
    pending_ = Pending::Die;
    return Flow::Wait;
}

Narrator::Flow Narrator::rollDie(std::optional<int> face) {
    pending_ = Pending::Nothing;
    if (!readCharacterBytes(kDieCharacter, recordBytes_)) return Flow::Continue;
    if (!face) {
        if (!dieSeeded_) {
            generator_.seed(clock_.secondsNow());
            dieSeeded_ = true;
        }
        face = nextFace(generator_);
    }
    return writeValue(kDieCharacter, static_cast<std::int32_t>(kDieValueIndex), *face, recordBytes_);
}

// "m" op C K X: value K of C changed by the literal X.
Narrator::Flow Narrator::changeByLiteral() {
    const int operation = readScriptByte();
    if (!isOperationLetter(operation)) return Flow::Continue;
    const std::int32_t character = readThreeDigitField();
    const std::int32_t index = readThreeDigitField();
    const std::int32_t literal = readThreeDigitField();
    if (literal == kNoNumber || !isValueIndex(index) || !readCharacterBytes(character, recordBytes_)) {
        return Flow::Continue;
    }
    return writeValue(character, index, applyOperation(operation, valueIn(recordBytes_, index), literal), recordBytes_);
}

bool Narrator::readValuePairOperands(ValuePairOperands& operands) {
    operands.operation = readScriptByte();
    if (!isOperationLetter(operands.operation)) return false;
    operands.c1 = readThreeDigitField();
    operands.k1 = readThreeDigitField();
    operands.c2 = readThreeDigitField();
    operands.k2 = readThreeDigitField();
    return true;
}

// "M" op C1 K1 C2 K2: value K2 of C2 changed by value K1 of C1 (source first).
Narrator::Flow Narrator::changeBySourceFirst() {
    ValuePairOperands o;
    if (!readValuePairOperands(o)) return Flow::Continue;
    std::int32_t source = 0;
    if (!loadValue(o.c1, o.k1, source) || !isValueIndex(o.k2) || !readCharacterBytes(o.c2, recordBytes_)) {
        return Flow::Continue;
    }
    return writeValue(o.c2, o.k2, applyOperation(o.operation, valueIn(recordBytes_, o.k2), source), recordBytes_);
}

// "t" op C1 K1 C2 K2: value K1 of C1 changed by value K2 of C2 (destination first).
Narrator::Flow Narrator::changeByDestinationFirst() {
    ValuePairOperands o;
    if (!readValuePairOperands(o)) return Flow::Continue;
    if (!isValueIndex(o.k1) || !isValueIndex(o.k2) || !readCharacterBytes(o.c1, recordBytes_) ||
        !readCharacterBytes(o.c2, secondRecordBytes_)) {
        return Flow::Continue;
    }
    const std::int32_t source = valueIn(secondRecordBytes_, o.k2);
    return writeValue(o.c1, o.k1, applyOperation(o.operation, valueIn(recordBytes_, o.k1), source), recordBytes_);
}

}  // namespace narrator
