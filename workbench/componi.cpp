// componi: writes main.adv in the current directory from the names of the
// paragraph files, one per line, in order (paragraph 1 first), typed or
// piped (ls ???.txt | componi). An existing main.adv holds the reader's
// progress, so it is replaced only when asked with --sovrascrivi, and then
// kept as main.adv.bak.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/input.h"
#include "datafiles/storage.h"

namespace {

constexpr const char* kAdventure = "main.adv";
constexpr const char* kTemporary = "main.adv.tmp";
constexpr const char* kBackup = "main.adv.bak";
constexpr const char* kVersion = ".0001";
constexpr std::size_t kMaxNameLength = datafiles::ParagraphEntry::kFileNameSize - 1;
constexpr std::size_t kLineLimit = 4096;  // longer lines are refused anyway

void complain(const std::string& message) { std::fprintf(stderr, "componi: %s\n", message.c_str()); }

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

}  // namespace

int main(int argc, char** argv) {
    bool overwrite = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sovrascrivi") == 0) {
            overwrite = true;
        } else {
            std::fprintf(stderr, "uso: componi [--sovrascrivi] < elenco-dei-file\n");
            return 2;
        }
    }
    std::error_code ignored;
    if (std::filesystem::exists(kAdventure, ignored) && !overwrite) {
        complain("main.adv esiste già e contiene il punto di ripresa e le visite del lettore: non lo "
                 "sovrascrivo. Per sostituirlo usa --sovrascrivi (il vecchio resterà in main.adv.bak)");
        return 1;
    }

    // On a terminal an empty line ends the list; from a pipe blank lines are
    // passed over, so that nothing after them is lost.
    const bool typing = ::isatty(STDIN_FILENO) == 1;
    console::DescriptorInput input(STDIN_FILENO);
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

    // Written beside and renamed into place, so that no half-written file is
    // ever left as main.adv.
    int errorNumber = 0;
    auto file = datafiles::DiskFile::open(kTemporary, datafiles::OpenMode::CreateOrEmpty, errorNumber);
    if (!file) {
        complain(std::string("impossibile creare ") + kTemporary + " (" +
                 datafiles::describeOpenError(errorNumber) + ")");
        return 1;
    }
    const bool written = file->writeAt(0, adventureBytes(names));
    file->close();
    if (!written) {
        std::filesystem::remove(kTemporary, ignored);
        complain(std::string("impossibile scrivere ") + kTemporary);
        return 1;
    }
    if (std::filesystem::exists(kAdventure, ignored)) {
        std::error_code backupError;
        std::filesystem::rename(kAdventure, kBackup, backupError);
        if (backupError) {
            std::filesystem::remove(kTemporary, ignored);
            complain("impossibile mettere da parte il vecchio main.adv in main.adv.bak: nulla è cambiato");
            return 1;
        }
    }
    std::error_code renameError;
    std::filesystem::rename(kTemporary, kAdventure, renameError);
    if (renameError) {
        complain("impossibile mettere al suo posto main.adv (resta in main.adv.tmp)");
        return 1;
    }
    std::printf("main.adv scritto: %zu paragrafi; si comincia dal paragrafo 1 (%s)\n", names.size(),
                names.front().c_str());
    return 0;
}
