// visitreset: rewinds the adventure in ./main.adv to paragraph 1 with every
// visit counter at zero.
#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

namespace tools {

namespace {

int runVisitreset(programs::Context& context) {
    auto adventure = context.openDataFile("main.adv", OpenMode::ReadWrite);
    if (!adventure) return kExitFailure;
    if (!magicMatches(*adventure)) {
        context.print("\n" + std::string(kWrongMagicMessage));
        return kExitWrongMagic;
    }
    const FileHeader header = readHeader(*adventure);
    context.print("Created with Talewise ver. " + header.versionText() + "\n");

    // The file is never extended: the resume pointer is written only where
    // the file holds it, and only whole entries are reset.
    if (adventure->size() < kResumePointerOffset + kResumePointerSize) {
        context.report("main.adv è troppo corto per il punto di ripresa: nulla è stato scritto");
        return kExitFailure;
    }
    std::array<Byte, kResumePointerSize> pointer{};
    storeInt32(pointer, 1);
    if (!adventure->writeAt(kResumePointerOffset, pointer)) return context.writeFailed("main.adv");

    for (std::int32_t i = 1; i <= header.count; ++i) {
        ParagraphEntry::Bytes bytes{};
        if (!readRecord(*adventure, entryOffset(i), bytes)) {
            context.report("main.adv contiene " + std::to_string(i - 1) + " paragrafi, non " +
                           std::to_string(header.count));
            break;
        }
        context.print("\nazzeramento paragrafo " + std::to_string(i));
        ParagraphEntry entry = ParagraphEntry::decode(bytes);
        entry.visits = 0;
        if (!adventure->writeAt(entryOffset(i), entry.encode())) return context.writeFailed("main.adv");
    }
    return 0;
}

}  // namespace

const programs::Program kVisitreset{{
        "visitreset", "visitreset",
        "Riporta la lettura della storia al paragrafo 1 con tutte le visite a zero\n"
        "(main.adv nella cartella corrente); i personaggi restano come sono.\n"
        "Si avvia nella cartella dat/ della storia."}, runVisitreset, false, true};

}  // namespace tools
