// componi: writes main.adv in the current directory from the names of the
// paragraph files, one per line, in order (paragraph 1 first), typed or
// piped (ls ???.txt | componi). An existing main.adv holds the reader's
// progress, so it is replaced only when asked with --sovrascrivi, and then
// kept as main.adv.bak.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/input.h"
#include "console/program.h"
#include "datafiles/storage.h"
#include "platform/files.h"
#include "platform/streams.h"

namespace {

constexpr const char* kAdventure = "main.adv";
constexpr const char* kTemporary = "main.adv.tmp";
constexpr const char* kBackup = "main.adv.bak";
constexpr const char* kVersion = ".0001";
constexpr std::size_t kMaxNameLength = datafiles::ParagraphEntry::kFileNameSize - 1;
constexpr std::size_t kLineLimit = 4096;  // longer lines are refused anyway

constexpr console::ProgramUsage kUsage{
    "componi", "componi [--sovrascrivi] < elenco-dei-file",
    "Scrive main.adv nella cartella corrente dai nomi dei file dei paragrafi, uno\n"
    "per riga, nell'ordine (il primo è il paragrafo 1): ls *.txt | componi.\n"
    "Un main.adv che esiste già non è toccato, se non con --sovrascrivi (e allora\n"
    "il vecchio resta in main.adv.bak).\n"
    "  --sovrascrivi        sostituisce un main.adv che esiste già"};

void complain(const std::string& message) { console::reportLine("componi", message); }

std::vector<datafiles::Byte> adventureBytes(const std::vector<std::string>& names) {
    std::vector<datafiles::Byte> bytes;
    const auto header = datafiles::FileHeader::make(static_cast<std::int32_t>(names.size()), kVersion).encode();
    bytes.insert(bytes.end(), header.begin(), header.end());
    std::array<datafiles::Byte, datafiles::kResumePointerSize> pointer{};
    datafiles::storeInt32(pointer, 1);
    bytes.insert(bytes.end(), pointer.begin(), pointer.end());
    for (const std::string& name : names) {
        datafiles::ParagraphEntry entry;
        std::copy(name.begin(), name.end(), entry.fileName.begin());
        const auto encoded = entry.encode();
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

// The old main.adv as main.adv.bak, while main.adv itself stays in place: a
// second link to the same file where the file system allows it, a synced
// copy otherwise.
bool keepBackup() {
    std::error_code ignored;
    std::filesystem::remove(kBackup, ignored);
    if (platform::linkFile(kAdventure, kBackup)) return true;
    const auto old = platform::readWholeFile(kAdventure);
    int errorNumber = 0;
    return old && platform::writeWholeFileSynced(kBackup, *old, errorNumber);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = console::answerStandardOptions(argc, argv, kUsage)) return *status;
    console::prepareStandardStreams();
    bool overwrite = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sovrascrivi") == 0) {
            overwrite = true;
        } else {
            return console::usageError(kUsage);
        }
    }
    std::error_code ignored;
    if (std::filesystem::exists(kAdventure, ignored) && !overwrite) {
        complain("main.adv esiste già e contiene il punto di ripresa e le visite del lettore: non lo "
                 "sovrascrivo. Per sostituirlo usa --sovrascrivi (il vecchio resterà in main.adv.bak)");
        return 1;
    }
    if (std::filesystem::exists(kAdventure, ignored) && !std::filesystem::is_regular_file(kAdventure, ignored)) {
        complain("main.adv non è un file regolare: non lo sostituisco");
        return 1;
    }

    // On a terminal an empty line ends the list; from a pipe blank lines are
    // passed over, so that nothing after them is lost.
    const bool typing = platform::isTerminal(platform::kStandardInput);
    console::DescriptorInput input(platform::kStandardInput);
    std::vector<std::string> names;
    bool refused = false;
    for (int line = 1;; ++line) {
        if (typing) {
            std::printf("Paragrafo %zu, nome del file (invio per finire): ", names.size() + 1);
            std::fflush(stdout);
        }
        const auto text = console::readLine(input, kLineLimit);
        if (!text || (typing && text->empty())) break;
        if (text->empty()) continue;
        if (text->size() > kMaxNameLength) {
            complain("riga " + std::to_string(line) + ": il nome \"" + *text + "\" supera i " +
                     std::to_string(kMaxNameLength) + " byte che main.adv può contenere");
            refused = true;
            continue;
        }
        if (text->find('\0') != std::string::npos) {
            complain("riga " + std::to_string(line) + ": il nome contiene un byte zero");
            refused = true;
            continue;
        }
        if (!std::filesystem::is_regular_file(*text, ignored)) {
            complain("avviso: il file \"" + *text + "\" del paragrafo " + std::to_string(names.size() + 1) +
                     " non esiste (ancora)");
        }
        names.push_back(*text);
    }
    if (refused) {
        complain("main.adv non è stato scritto");
        return 1;
    }
    if (names.empty()) {
        complain("nessun nome di paragrafo: main.adv non è stato scritto");
        return 1;
    }

    // Written beside, synced, and renamed over the old file: main.adv is
    // complete at every moment, the old one or the new one.
    int errorNumber = 0;
    if (!platform::writeWholeFileSynced(kTemporary, adventureBytes(names), errorNumber)) {
        std::filesystem::remove(kTemporary, ignored);
        complain(std::string("impossibile scrivere ") + kTemporary + " (" +
                 datafiles::describeOpenError(errorNumber) + ")");
        return 1;
    }
    if (std::filesystem::exists(kAdventure, ignored) && !keepBackup()) {
        std::filesystem::remove(kTemporary, ignored);
        complain("impossibile mettere da parte il vecchio main.adv in main.adv.bak: nulla è cambiato");
        return 1;
    }
    if (!platform::replaceFile(kTemporary, kAdventure, errorNumber)) {
        complain("impossibile mettere al suo posto main.adv (resta in main.adv.tmp)");
        return 1;
    }
    std::printf("main.adv scritto: %zu paragrafi; si comincia dal paragrafo 1 (%s)\n", names.size(),
                names.front().c_str());
    return 0;
}
