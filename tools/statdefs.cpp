// statdefs: writes the parameter file ../dat/para.dat from typed names.
#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

namespace tools {

namespace {

int runStatdefs(programs::Context& context) {
    // CreateOrEmpty empties any earlier para.dat, so the file is written from scratch; it is
    // opened before the prompt, so a failed open ends the run without asking anything.
    auto parameters = context.openDataFile(kParameterFilePath, OpenMode::CreateOrEmpty);
    if (!parameters) return kExitFailure;

    context.print("Quanti parametri?: ");
    const console::NumberAnswer answer = console::readWholeNumber(context.input());
    // Anything but a number that fits in 32 bits counts as no parameters.
    const std::int32_t count = answer.status == console::NumberStatus::Number ? answer.value : 0;
    // This only warns: a count of 35 still asks for and writes 35 names.
    if (count > kMaxValues) {
        context.report("attenzione: un personaggio ha posto per 30 valori; i parametri dal "
                       "numero 30 in poi non saranno usati dai personaggi");
    }

    // The header records the count that was asked for, even if input ends early, so it can promise
    // more names than the file holds, as statlist then reports.
    if (!parameters->writeAt(0, FileHeader::make(count, kParameterFileVersion).encode())) {
        return context.writeFailed(kParameterFilePath);
    }
    // A count of zero or less leaves just the header.
    for (std::int32_t i = 0; i < count; ++i) {
        context.print("Parametro " + std::to_string(i) + ": ");
        const auto word = console::readWord(context.input(), ParameterName::kMaxWordLength);
        // No word means the input has ended; names 0 to i-1 stay written and the run still ends
        // with 0.
        if (!word) {
            context.report("l'input è finito: scritti " + std::to_string(i) + " nomi su " +
                           std::to_string(count));
            break;
        }
        // Name i goes in its own fixed slot at parameterOffset(i), whatever was written before it.
        if (!parameters->writeAt(parameterOffset(i), ParameterName::fromWord(*word).slot)) {
            return context.writeFailed(kParameterFilePath);
        }
    }
    // The file is released before the success message is printed.
    parameters.reset();
    context.print("\nRegistro aggiornato");
    return 0;
}

}  // namespace

const programs::Program kStatdefs{{
        "statdefs", "statdefs",
        "Chiede i nomi dei valori dei personaggi e li scrive in ../dat/para.dat\n"
        "(il file è riscritto da capo).\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."}, runStatdefs, false, true};

}  // namespace tools
