// castedit: asks for a character's name and one value per parameter, then
// replaces the character of that name in ../dat/chars.dat or appends it.
#include <algorithm>

#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

namespace {
// Reads one value; a typed word or a number too large for 32 bits stores 0
// and the rest of its line is passed over.
std::optional<std::int32_t> readValue(console::ByteInput& input) {
    const console::NumberAnswer answer = console::readWholeNumber(input);
    switch (answer.status) {
        case console::NumberStatus::Number: return answer.value;
        case console::NumberStatus::EndOfInput: return std::nullopt;
        case console::NumberStatus::NotNumber:
        case console::NumberStatus::TooLarge: break;
    }
    console::skipRestOfLine(input);
    return 0;
}
}  // namespace

namespace tools {

namespace {

int runCastedit(programs::Context& context) {
    int exitStatus = 0;
    auto files = openCharacterFiles(context, OpenMode::ReadWrite, exitStatus);
    if (!files) return exitStatus;
    Storage& characters = *files->characters;
    Storage& parameters = *files->parameters;
    const FileHeader parameterHeader = readHeader(parameters);
    FileHeader characterHeader = readHeader(characters);

    CharacterRecord record;
    context.print("\nInserisci il nome del nuovo personaggio: ");
    const auto name = console::readLine(context.input(), CharacterRecord::kNameSize - 1);
    if (!name) {
        context.report("l'input è finito prima del nome: nessun personaggio scritto");
        return kExitFailure;
    }
    // The name ends at a typed zero byte, as it will when read back: the
    // record holds zeros after it, never the rest of the typed line.
    const std::string typedName = name->substr(0, name->find('\0'));
    std::copy(typedName.begin(), typedName.end(), record.name.begin());

    // At most 30 values fit in a record, whatever the parameter count says.
    const std::int32_t valuesAsked = std::clamp(parameterHeader.count, 0, kMaxValues);
    for (std::int32_t i = 0; i < valuesAsked; ++i) {
        context.print("Inserisci il valore di " + parameterWord(parameters, i) + ": ");
        const auto value = readValue(context.input());
        if (!value) {
            context.report("l'input è finito prima dell'ultimo valore: nessun personaggio scritto");
            return kExitFailure;
        }
        record.values[static_cast<std::size_t>(i)] = *value;
        ++record.valueCount;
    }

    // Search the whole records for the name; a partial record at the end
    // does not count and is replaced by an appended character.
    std::int32_t found = 0;
    for (;;) {
        CharacterRecord::Bytes bytes{};
        if (!readRecord(characters, characterOffset(found + 1), bytes)) break;
        ++found;
        if (CharacterRecord::decode(bytes).nameText() == record.nameText()) {
            if (!characters.writeAt(characterOffset(found), record.encode())) {
                return context.writeFailed(kCharacterFilePath);
            }
            context.print("\nPersonaggio aggiornato");
            return 0;
        }
    }
    if (!characters.writeAt(characterOffset(found + 1), record.encode())) {
        return context.writeFailed(kCharacterFilePath);
    }
    characterHeader.count = found + 1;
    if (!characters.writeAt(0, characterHeader.encode())) {
        return context.writeFailed(kCharacterFilePath);
    }
    files->characters.reset();
    context.print("\nPersonaggio aggiunto");
    return 0;
}

}  // namespace

const programs::Program kCastedit{{
        "castedit", "castedit",
        "Chiede il nome di un personaggio e i suoi valori, poi lo aggiunge a\n"
        "../dat/chars.dat o sostituisce quello con lo stesso nome.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."}, runCastedit, false, true};

}  // namespace tools
