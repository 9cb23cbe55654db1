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

bool isOperationLetter(int letter) { return letter == 'a' || letter == 'r' || letter == 's'; }

// "a" adds, "r" replaces, "s" subtracts, wrapping modulo 2^32.
std::int32_t applyOperation(int operation, std::int32_t value, std::int32_t operand) {
    const auto bits = static_cast<std::uint32_t>(value);
    const auto by = static_cast<std::uint32_t>(operand);
    switch (operation) {
        case 'a': return static_cast<std::int32_t>(bits + by);
        case 's': return static_cast<std::int32_t>(bits - by);
        default: return operand;  // 'r'
    }
}
}  // namespace

bool Narrator::loadCharacter(std::int32_t n, CharacterRecord& buffer) {
    if (n < 1) return false;
    CharacterRecord::Bytes bytes{};
    if (!datafiles::readRecord(story_.characters, datafiles::characterOffset(n), bytes)) {
        readFailed(story_.characters, "chars.dat");
        return false;
    }
    buffer = CharacterRecord::decode(bytes);
    return true;
}

bool Narrator::storeCharacter(std::int32_t n, const CharacterRecord& buffer) {
    if (n < 1) return false;
    return story_.characters.writeAt(datafiles::characterOffset(n), buffer.encode());
}

bool Narrator::readParameterName(std::int32_t p, ParameterName& buffer) {
    if (p < 0) return false;
    if (datafiles::readRecord(story_.parameters, datafiles::parameterOffset(p), buffer.slot)) return true;
    readFailed(story_.parameters, "para.dat");
    return false;
}

// The record is read whole, as loadCharacter reads it, and only the value
// taken from its bytes.
bool Narrator::loadValue(std::int32_t character, std::int32_t index, std::int32_t& value) {
    if (!isValueIndex(index) || character < 1) return false;
    CharacterRecord::Bytes bytes{};
    if (!datafiles::readRecord(story_.characters, datafiles::characterOffset(character), bytes)) {
        readFailed(story_.characters, "chars.dat");
        return false;
    }
    value = datafiles::loadInt32(
        std::span<const datafiles::Byte>(bytes).subspan(CharacterRecord::kValuesOffset + 4 * static_cast<std::size_t>(index), 4));
    return true;
}

Narrator::Flow Narrator::writeCharacter(std::int32_t n, std::size_t changedIndex, const CharacterRecord& record) {
    if (!storeCharacter(n, record)) {
        result_.fileName = "chars.dat";
        return stop(RunEnd::WriteFailed);
    }
    if (observer_ != nullptr) observer_->valueWritten(n, changedIndex, record);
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

// "6": value 0 of character 1 becomes a roll of a die seeded from the clock.
Narrator::Flow Narrator::rollDieCommand() {
    if (!waitBeforeDie_) return rollDie();
    if (!loadCharacter(kDieCharacter, characterBuffer_)) return Flow::Continue;
    pending_ = Pending::Die;
    return Flow::Wait;
}

Narrator::Flow Narrator::rollDie(std::optional<int> face) {
    pending_ = Pending::Nothing;
    if (!loadCharacter(kDieCharacter, characterBuffer_)) return Flow::Continue;
    if (!face) {
        generator_.seed(clock_.secondsNow());
        face = generator_.draw() % kDieFaces + 1;
    }
    characterBuffer_.values[kDieValueIndex] = *face;
    return writeCharacter(kDieCharacter, kDieValueIndex, characterBuffer_);
}

// "m" op C K X: value K of C changed by the literal X.
Narrator::Flow Narrator::changeByLiteral() {
    const int operation = readScriptByte();
    if (!isOperationLetter(operation)) return Flow::Continue;
    const std::int32_t character = readThreeDigitField();
    const std::int32_t index = readThreeDigitField();
    const std::int32_t literal = readThreeDigitField();
    if (literal == kNoNumber || !isValueIndex(index) ||
        !loadCharacter(character, characterBuffer_)) {
        return Flow::Continue;
    }
    auto& value = characterBuffer_.values[static_cast<std::size_t>(index)];
    value = applyOperation(operation, value, literal);
    return writeCharacter(character, static_cast<std::size_t>(index), characterBuffer_);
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
    if (!loadValue(o.c1, o.k1, source) || !isValueIndex(o.k2) || !loadCharacter(o.c2, characterBuffer_)) {
        return Flow::Continue;
    }
    auto& value = characterBuffer_.values[static_cast<std::size_t>(o.k2)];
    value = applyOperation(o.operation, value, source);
    return writeCharacter(o.c2, static_cast<std::size_t>(o.k2), characterBuffer_);
}

// "t" op C1 K1 C2 K2: value K1 of C1 changed by value K2 of C2 (destination first).
Narrator::Flow Narrator::changeByDestinationFirst() {
    ValuePairOperands o;
    if (!readValuePairOperands(o)) return Flow::Continue;
    if (!isValueIndex(o.k1) || !isValueIndex(o.k2) || !loadCharacter(o.c1, characterBuffer_) ||
        !loadCharacter(o.c2, secondCharacterBuffer_)) {
        return Flow::Continue;
    }
    const std::int32_t source = secondCharacterBuffer_.values[static_cast<std::size_t>(o.k2)];
    auto& value = characterBuffer_.values[static_cast<std::size_t>(o.k1)];
    value = applyOperation(o.operation, value, source);
    return writeCharacter(o.c1, static_cast<std::size_t>(o.k1), characterBuffer_);
}

}  // namespace narrator
