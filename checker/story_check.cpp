/*
 * Checks a whole story without playing it: it loads the three data files, reports each missing or
 * malformed one once, and derives from them the limits that paragraph operands are checked
 * against. It then lists every paragraph named in main.adv with its file's bytes, scans each
 * readable file with scanParagraph and merges the scan's diagnostics. The scans' edges feed a
 * breadth-first walk from paragraph 1 that marks reachable paragraphs. That walk and each scan's
 * end-command facts decide the warnings about unreachable paragraphs, endings that go on, and text
 * after an end. Finally all diagnostics are sorted by file, line and column and counted by
 * severity.
 */
#include "checker/story_check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "bookmark/bookmark.h"
#include "common/utf8.h"
#include "datafiles/storage.h"
#include "story/reading_start.h"

namespace checker {

using datafiles::Byte;

namespace {

// The value slots of one character record, as a signed count so it can be compared with the
// parameter count read from para.dat.
constexpr auto kUsableValues = static_cast<std::int32_t>(datafiles::CharacterRecord::kValueSlots);

Diagnostic fileProblem(const std::string& file, Severity severity, std::string message) {
    return {file, SourcePosition{}, severity, std::move(message)};
}

// What makes each data file, for the one problem a missing file gives.
std::string whatCreates(const std::string& name) {
    // Any name other than main.adv and chars.dat gets the para.dat advice; checkStory loads only
    // these three names.
    if (name == "main.adv") return "lo scrive componi dai file dei paragrafi (componi --dai-file)";
    if (name == "chars.dat") return "lo creano azzera e castedit, avviati nella cartella lavoro/";
    return "lo crea statdefs, avviato nella cartella lavoro/";
}

// A data file's bytes; a diagnostic when it is missing or lacks the magic.
std::optional<std::vector<Byte>> loadDataFile(const story::StoryFiles& files, const std::string& name,
                                              std::vector<Diagnostic>& diagnostics) {
    // The error number matters only when no bytes were read: ENOENT gives the "missing" message
    // with how to create the file, and any other value is described instead.
    const int errorNumber = files.dataFile(name).errorNumber;
    const auto& bytes = files.dataFile(name).bytes;
    if (!bytes) {
        diagnostics.push_back(fileProblem(
            name, Severity::Error,
            errorNumber == ENOENT ? "file mancante: " + whatCreates(name)
                                  : "impossibile leggere il file (" +
                                        datafiles::describeOpenError(errorNumber) + ")"));
        return std::nullopt;
    }
    // A file without the magic is handled like an unreadable one: nullopt makes its limits
    // unknown, so its operands are not checked against garbage.
    if (!datafiles::hasMagic(*bytes)) {
        diagnostics.push_back(fileProblem(
            name, Severity::Error, "il file non comincia con \"Talewise\": nessun programma lo accetterà"));
        return std::nullopt;
    }
    // Only main.adv carries the resume pointer; refusing a shorter file here lets checkStory read
    // the pointer at its fixed offset without running past the end.
    if (name == "main.adv" &&
        bytes->size() < datafiles::kResumePointerOffset + datafiles::kResumePointerSize) {
        diagnostics.push_back(fileProblem(name, Severity::Error,
                                          "il file è troppo corto: finisce prima del punto di ripresa (" +
                                              std::to_string(bytes->size()) + " byte, ne servono " +
                                              std::to_string(datafiles::kResumePointerOffset +
                                                             datafiles::kResumePointerSize) +
                                              ")"));
        return std::nullopt;
    }
    return bytes;
}

// The number a paragraph file's name begins with, when it begins with digits.
std::optional<long> leadingNumber(const std::string& fileName) {
    // At most 9 digits are taken, so std::stol always fits: 999999999 fits even a 32-bit long.
    // "12_grotta.txt" gives 12, "grotta.txt" gives nullopt.
    std::size_t digits = 0;
    while (digits < fileName.size() && digits < 9 && fileName[digits] >= '0' && fileName[digits] <= '9') {
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return std::stol(fileName.substr(0, digits));
}

// Counts whole records of `size` bytes after firstOffset, dropping a partial last record, and
// clamps to the int32 maximum. A file shorter than the offset has none. With 100 bytes, offset 20
// and size 30: (100 − 20) / 30 = 2.
std::int32_t wholeRecords(const std::vector<Byte>& bytes, std::int64_t firstOffset, std::size_t size) {
    const auto first = static_cast<std::size_t>(firstOffset);
    if (bytes.size() < first) return 0;
    return static_cast<std::int32_t>(std::min<std::size_t>((bytes.size() - first) / size, 0x7FFFFFFF));
}

void compareCount(const std::string& file, std::int32_t count, std::int32_t whole, const char* what,
                  std::vector<Diagnostic>& diagnostics) {
    // Only a warning: the checks use the count of whole records, not the header's count.
    if (count != whole) {
        diagnostics.push_back(fileProblem(file, Severity::Warning,
                                          "l'intestazione dice " + std::to_string(count) + " " + what +
                                              ", il file ne contiene " + std::to_string(whole)));
    }
}

// A name as a message can show it on one line.
std::string printable(std::string text) {
    // Bytes below 0x20, newline and tab included, become '?' so the message stays on one line;
    // bytes from 0x80 up are left as they are.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    return text;
}

// Where a byte stands, as an editor counts lines and UTF-8 characters.
SourcePosition positionOf(const std::vector<Byte>& bytes, std::size_t offset) {
    // Walks from the file's start on every call. Only '\n' starts a line, and UTF-8 continuation
    // bytes add no column. For "è" (C3 A8) followed by 'x', offset 2 is column 2: C3 adds one
    // column and A8 adds none.
    SourcePosition position;
    position.offset = static_cast<std::int64_t>(offset);
    for (std::size_t i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else if (!common::isUtf8Continuation(bytes[i])) {
            ++position.column;
        }
    }
    return position;
}

// How a paragraph file's bytes read as UTF-8.
struct Encoding {
    bool nonAscii = false;                  // some byte above 0x7F
    std::optional<std::size_t> firstBadAt;  // the first byte that is no UTF-8
    // Of the bytes above 0x7F, those below 0xA0: letters in the DOS code
    // pages, controls or punctuation in the Windows and ISO ones.
    std::size_t low = 0;
    // Bytes at or above 0xA0; checkEncodings compares low with high to guess the likely code page.
    std::size_t high = 0;
};

Encoding encodingOf(const std::vector<Byte>& bytes) {
    Encoding encoding;
    // Only the byte at each step is counted, so for a valid sequence that is its lead byte,
    // because its continuation bytes are skipped. A byte that starts no valid sequence (length 0)
    // advances the loop by one, so the loop never stalls, and only the first such offset is kept.
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes[at] >= 0x80) {
            encoding.nonAscii = true;
            ++(bytes[at] < 0xA0 ? encoding.low : encoding.high);
        }
        const std::size_t length = common::utf8Length(bytes, at);
        if (length == 0 && !encoding.firstBadAt) encoding.firstBadAt = at;
        at += std::max<std::size_t>(length, 1);
    }
    return encoding;
}

// Paragraphs in UTF-8, as the toolkit expects unless told a code page: a
// byte-order mark at a file's start would be shown as text, and a byte that
// is no UTF-8 most likely means the file is in a code page. --codifica reads
// the whole story in one code page, so it is offered only when no file is in
// UTF-8 with letters beyond ASCII; otherwise each file that is not is named,
// with how to convert that file alone.
void checkEncodings(const std::vector<LoadedParagraph>& paragraphs, std::vector<Diagnostic>& diagnostics) {
    // Two passes are needed, since the advice for each bad file depends on whether any file of the
    // story is real UTF-8. Paragraphs whose file could not be read are skipped.
    std::vector<std::pair<const LoadedParagraph*, Encoding>> read;
    bool someUtf8 = false;
    for (const LoadedParagraph& paragraph : paragraphs) {
        if (!paragraph.text) continue;
        read.emplace_back(&paragraph, encodingOf(*paragraph.text));
        // A file of pure ASCII does not count as UTF-8 here, so a story that is ASCII apart from
        // one cp850 file still gets the --codifica advice.
        someUtf8 = someUtf8 || (read.back().second.nonAscii && !read.back().second.firstBadAt);
    }
    for (const auto& [paragraph, encoding] : read) {
        const std::vector<Byte>& bytes = *paragraph->text;
        constexpr Byte kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
        // The byte-order mark is reported whether or not the rest of the file is valid UTF-8.
        if (bytes.size() >= 3 && std::equal(std::begin(kByteOrderMark), std::end(kByteOrderMark), bytes.begin())) {
            diagnostics.push_back({paragraph->fileName, SourcePosition{}, Severity::Warning,
                                   "il file comincia con il segno BOM (EF BB BF), che narratore mostra come "
                                   "testo: salvalo in UTF-8 senza BOM"});
        }
        if (!encoding.firstBadAt) continue;
        char byte[8];
        // Eight bytes hold "0x", two hex digits and the terminating zero.
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(bytes[*encoding.firstBadAt]));
        std::string message = std::string("il byte ") + byte + " non è UTF-8: ";
        if (someUtf8) {
            // More bytes in 0x80–0x9F than above them points to a DOS page, guessed as cp850;
            // otherwise cp1252 is guessed.
            const char* likely = encoding.low > encoding.high ? "cp850" : "cp1252";
            message += std::string("altri file della storia sono in UTF-8, quindi --codifica non va bene per tutti; "
                                   "converti questo file in UTF-8, per esempio con iconv -f ") +
                       likely + " -t UTF-8 \"" + paragraph->fileName + "\" > nuovo.txt && mv nuovo.txt \"" +
                       paragraph->fileName + "\" (" + likely + " sembra la sua codifica; cp850 o cp437 per DOS, "
                       "cp1252 o latin1 per Windows)";
        } else {
            message += "se il file è scritto in una codifica di DOS o di Windows, indicala con --codifica (cp850, "
                       "cp437, cp1252, latin1)";
        }
        diagnostics.push_back({paragraph->fileName, positionOf(bytes, *encoding.firstBadAt), Severity::Warning,
                               message});
    }
}

// Names that a Windows file system cannot hold, or holds as another file.
std::string windowsProblem(const std::string& name) {
    // The checks run in a fixed order and the first problem found is returned; an empty string
    // means the name is acceptable.
    if (name.find_first_of("<>:\"|?*\\") != std::string::npos) {
        return "contiene uno dei caratteri < > : \" | ? * \\";
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return "contiene un carattere di controllo";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return "finisce con un punto o uno spazio";
    // The stem is cut at the first dot and upper-cased, so "con.txt" and "Con.tar.gz" both give
    // CON and are refused.
    std::string stem = name.substr(0, name.find('.'));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    static const std::set<std::string> kReserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    if (kReserved.count(stem) != 0) return "è un nome che Windows riserva ai dispositivi";
    return {};
}

std::string lowerCase(std::string text) {
    // std::tolower works byte by byte, so only single-byte letters are folded.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Paragraph file names as Windows sees them: some cannot be made there, and
// two that differ only in case name the same file.
void checkFileNames(const std::vector<LoadedParagraph>& paragraphs, std::vector<Diagnostic>& diagnostics) {
    // Keyed by the lower-cased name: the first paragraph with a given key is kept, and every later
    // one is compared against it.
    std::map<std::string, const LoadedParagraph*> seen;
    for (const LoadedParagraph& paragraph : paragraphs) {
        const std::string number = std::to_string(paragraph.number);
        const std::string problem = windowsProblem(paragraph.fileName);
        if (!problem.empty()) {
            diagnostics.push_back(fileProblem("main.adv", Severity::Warning,
                                              "il nome del file del paragrafo " + number + " \"" +
                                                  printable(paragraph.fileName) + "\" " + problem +
                                                  ": su Windows la storia non si può giocare"));
        }
        const auto [first, added] = seen.emplace(lowerCase(paragraph.fileName), &paragraph);
        // A name listed twice with exactly the same spelling is not reported here, only names that
        // differ in case alone.
        if (!added && first->second->fileName != paragraph.fileName) {
            diagnostics.push_back(fileProblem(
                "main.adv", Severity::Warning,
                "i file dei paragrafi " + std::to_string(first->second->number) + " (\"" +
                    printable(first->second->fileName) + "\") e " + number + " (\"" +
                    printable(paragraph.fileName) +
                    "\") differiscono solo per maiuscole e minuscole: su Windows sono lo stesso file"));
        }
    }
}

// The bookmark "inizio" must still fit the story: after main.adv or the
// characters changed, every program refuses it.
void checkStartBookmark(const story::LoadedFile& start, const std::vector<Byte>& adventure,
                        const std::vector<Byte>& characters, std::vector<Diagnostic>& diagnostics) {
    // The bookmark readers fill problem when they fail; a bookmark that reads returns with no
    // diagnostic.
    std::string problem;
    if (!start.bytes) {
        problem = "non si può leggere (" + datafiles::describeOpenError(start.errorNumber) + ")";
    } else if (const auto state = bookmarks::readStoryState(adventure, characters, problem)) {
        const std::string_view text(reinterpret_cast<const char*>(start.bytes->data()), start.bytes->size());
        if (bookmarks::readBookmark(text, state->shape, problem)) return;
    } else {
        // This branch is taken when readStoryState fails, and its problem text is dropped.
        return;  // the data files' own problems are said already
    }
    diagnostics.push_back(fileProblem(story::kStartBookmarkFile, Severity::Warning,
                                      std::string("il segnalibro \"") + bookmarks::kStartBookmark + "\" " + problem +
                                          ": autogioco, esplora e pubblica lo rifiutano (" +
                                          bookmarks::kNewStartAdvice + ")"));
}

}  // namespace

StoryCheck checkStory(const story::StoryFiles& files, narrator::Codepage codepage) {
    StoryCheck check;
    std::vector<Diagnostic>& diagnostics = check.diagnostics;

    // The data files come first, because the limits and the paragraph list depend on them.
    const auto adventure = loadDataFile(files, story::kAdventureFile, diagnostics);
    const auto characters = loadDataFile(files, story::kCharacterFile, diagnostics);
    const auto parameters = loadDataFile(files, story::kParameterFile, diagnostics);
    check.dataFilesReadable = adventure && characters && parameters;

    StoryLimits limits;
    limits.codepage = codepage;
    limits.unlistedByNumber = &files.unlistedByNumber;
    limits.charactersKnown = characters.has_value();
    limits.parametersKnown = parameters.has_value();
    // Limits come from whole records rather than headers; a header that disagrees is only a
    // warning.
    if (characters) {
        datafiles::MemoryFile file(*characters);
        limits.characters = wholeRecords(*characters, datafiles::kFirstRecordOffset, datafiles::CharacterRecord::kSize);
        compareCount("chars.dat", datafiles::readHeader(file).count, limits.characters, "personaggi",
                     diagnostics);
    }
    if (parameters) {
        datafiles::MemoryFile file(*parameters);
        const std::int32_t count = datafiles::readHeader(file).count;
        const std::int32_t slots = wholeRecords(*parameters, datafiles::kFirstRecordOffset, datafiles::ParameterName::kSize);
        compareCount("para.dat", count, slots, "parametri", diagnostics);
        // The smaller of header count and whole slots, never negative: a header of 12 with 10
        // slots gives 10 names, and a negative header gives 0.
        limits.parameters = std::max(0, std::min(count, slots));
        for (std::int32_t p = 0; p < limits.parameters; ++p) {
            datafiles::ParameterName name;
            datafiles::readRecord(file, datafiles::parameterOffset(p), name.slot);
            check.parameterNames.push_back(name.word());
        }
        // Parameters past the characters' value slots are kept and named, with only a warning.
        if (limits.parameters > kUsableValues) {
            diagnostics.push_back(fileProblem("para.dat", Severity::Warning,
                                              "i personaggi hanno 30 valori: i parametri dal 30 in poi "
                                              "non si possono usare"));
        }
    }
    if (adventure) {
        datafiles::MemoryFile file(*adventure);
        limits.paragraphs = wholeRecords(*adventure, datafiles::kFirstEntryOffset, datafiles::ParagraphEntry::kSize);
        compareCount("main.adv", datafiles::readHeader(file).count, limits.paragraphs, "paragrafi",
                     diagnostics);
        // loadDataFile already refused a main.adv that ends before the pointer, so these four
        // bytes are in the file.
        std::array<Byte, 4> pointer{};
        file.readAt(datafiles::kResumePointerOffset, pointer);
        const std::int32_t resume = datafiles::loadInt32(pointer);
        // A valid resume point is 1 to paragraphs; with no paragraphs every value fails, along
        // with the "no paragraphs" error below.
        if (resume < 1 || resume > limits.paragraphs) {
            diagnostics.push_back(fileProblem("main.adv", Severity::Error,
                                              "il punto di ripresa " + std::to_string(resume) +
                                                  " non nomina un paragrafo (ce ne sono " +
                                                  std::to_string(limits.paragraphs) + ")"));
        }
        // Numbers follow the position in main.adv, so check.paragraphs[n − 1] is paragraph n,
        // which the reachability walk relies on.
        for (std::int32_t n = 1; n <= limits.paragraphs; ++n) {
            datafiles::ParagraphEntry::Bytes entryBytes{};
            datafiles::readRecord(file, datafiles::entryOffset(n), entryBytes);
            const auto entry = datafiles::ParagraphEntry::decode(entryBytes);
            LoadedParagraph paragraph;
            paragraph.number = n;
            paragraph.fileName = entry.fileNameText();
            // A name that fills its whole field without a zero byte is still used; the warning
            // about it comes in the loop below.
            paragraph.fileNameTerminated =
                std::find(entry.fileName.begin(), entry.fileName.end(), Byte{0}) != entry.fileName.end();
            const story::LoadedFile& text = files.paragraph(paragraph.fileName);
            paragraph.text = text.bytes;
            paragraph.openError = text.errorNumber;
            check.paragraphs.push_back(std::move(paragraph));
        }
    }
    checkFileNames(check.paragraphs, diagnostics);
    // The bookmark checks need both main.adv and chars.dat, since the bookmark must match both.
    if (files.startBookmark && adventure && characters) {
        checkStartBookmark(*files.startBookmark, *adventure, *characters, diagnostics);
        const auto differences = story::startCastDifferences(files);
        if (!differences.empty()) {
            diagnostics.push_back(fileProblem(story::kStartBookmarkFile, Severity::Warning,
                                              story::describeCastDifferences(differences)));
        }
    }
    if (limits.paragraphs == 0 && adventure) {
        diagnostics.push_back(fileProblem("main.adv", Severity::Error, "la storia non ha paragrafi"));
    }

    // With a code page given, every byte is one character, so the UTF-8 checks do not apply.
    if (codepage == narrator::Codepage::None) checkEncodings(check.paragraphs, diagnostics);

    // Each paragraph file, in order.
    for (LoadedParagraph& paragraph : check.paragraphs) {
        const std::string number = std::to_string(paragraph.number);
        // Given before the read check, so an unterminated name is reported even when its file is
        // missing.
        if (!paragraph.fileNameTerminated) {
            diagnostics.push_back(fileProblem("main.adv", Severity::Warning,
                                              "il nome del file del paragrafo " + number +
                                                  " occupa tutti i 20 byte senza lo zero finale"));
        }
        if (!paragraph.text) {
            diagnostics.push_back(fileProblem(
                "main.adv", Severity::Error,
                "il file \"" + paragraph.fileName + "\" del paragrafo " + number +
                    (paragraph.openError == ENOENT
                         ? " non esiste"
                         : " non si può leggere (" + datafiles::describeOpenError(paragraph.openError) + ")")));
            continue;
        }
        const auto named = leadingNumber(paragraph.fileName);
        // Only a warning: jumps count the position in the list, so a mismatched name misleads the
        // author but changes nothing.
        if (named && *named != paragraph.number) {
            diagnostics.push_back({paragraph.fileName, SourcePosition{}, Severity::Warning,
                                   "il nome del file comincia con " + std::to_string(*named) +
                                       " ma il file è il paragrafo " + number +
                                       " di main.adv: i salti contano la posizione nell'elenco, "
                                       "non il nome"});
        }
        // An unreadable paragraph keeps an empty scan, with no edges, which the walk and the final
        // loop rely on.
        paragraph.scan = scanParagraph(paragraph.fileName, *paragraph.text, limits);
        diagnostics.insert(diagnostics.end(), paragraph.scan.diagnostics.begin(),
                           paragraph.scan.diagnostics.end());
        for (const ScriptEdge& edge : paragraph.scan.edges) {
            // Any value jump in any readable paragraph marks the story, whether or not that
            // paragraph is reachable.
            if (edge.kind == ScriptEdge::Kind::ValueJump) check.hasValueJumps = true;
        }
    }

    // Reachability from paragraph 1 through jumps and choices. A reachable
    // paragraph whose file cannot be read hides where it leads: then no
    // paragraph is called unreachable, as its file's error says it all.
    check.reachable.assign(static_cast<std::size_t>(limits.paragraphs) + 1, false);
    // The vector is sized paragraphs + 1 so it can be indexed by paragraph number; index 0 stays
    // false.
    if (limits.paragraphs >= 1) {
        std::deque<std::int32_t> pending{1};
        check.reachable[1] = true;
        while (!pending.empty()) {
            // Only numbers from 1 to paragraphs ever enter pending, because targets outside that
            // range are skipped, so this index stays in range.
            const LoadedParagraph& from = check.paragraphs[static_cast<std::size_t>(pending.front() - 1)];
            pending.pop_front();
            // An unreadable paragraph has no edges and could hide paragraphs it leads to, so
            // clearing reachabilityKnown turns off every unreachable warning.
            if (!from.text) check.reachabilityKnown = false;
            for (const ScriptEdge& edge : from.scan.edges) {
                // A value jump's target is known only while playing, so the walk does not follow
                // it.
                if (edge.kind == ScriptEdge::Kind::ValueJump) continue;
                if (edge.target < 1 || edge.target > limits.paragraphs) continue;
                if (check.reachable[static_cast<std::size_t>(edge.target)]) continue;
                check.reachable[static_cast<std::size_t>(edge.target)] = true;
                pending.push_back(edge.target);
            }
        }
    }
    bool leadsToStart = false;
    for (const LoadedParagraph& paragraph : check.paragraphs) {
        // Any edge into paragraph 1 counts, even from an unreachable paragraph; a value jump's
        // target is 0, so value jumps are covered by hasValueJumps instead.
        for (const ScriptEdge& edge : paragraph.scan.edges) leadsToStart = leadsToStart || edge.target == 1;
    }
    for (const LoadedParagraph& paragraph : check.paragraphs) {
        // Unreadable paragraphs are skipped, since the error about their file is already given.
        if (!paragraph.text) continue;
        const std::string number = std::to_string(paragraph.number);
        if (!check.reachable[static_cast<std::size_t>(paragraph.number)] && check.reachabilityKnown) {
            std::string message = "il paragrafo " + number +
                                  " non si raggiunge dal paragrafo 1 con salti (^j) e scelte (^s)";
            if (check.hasValueJumps) {
                message += "; la storia ha salti a valore (^r), che dipendono dai valori al momento "
                           "della lettura e non sono stati seguiti";
            }
            diagnostics.push_back({paragraph.fileName, SourcePosition{}, Severity::Warning, message});
        }
        // Paragraph 1, where readings start, is read at nesting level 1 when
        // nothing leads back to it: there its first end command ends the story.
        const bool readAtTheFirstLevel = paragraph.number == 1 && !leadsToStart && !check.hasValueJumps;
        // Any other paragraph a reading reaches is entered by a jump, a
        // choice or a value jump, so above the first level: an end command
        // there that text or commands follow does not end the reading.
        const bool reached = !check.reachabilityKnown || check.reachable[static_cast<std::size_t>(paragraph.number)];
        // Paragraph 1 is left out here; its end command is handled by the text-after-end check
        // when it is read at the first level.
        if (paragraph.number != 1 && reached && paragraph.scan.endGoesOn) {
            const auto& goesOn = *paragraph.scan.endGoesOn;
            diagnostics.push_back({paragraph.fileName, goesOn.end, Severity::Warning,
                                   "dopo questo ^e la lettura va avanti (riga " + std::to_string(goesOn.next.line) +
                                       ", colonna " + std::to_string(goesOn.next.column) +
                                       "): in un paragrafo raggiunto con salti e scelte ^e toglie solo un livello e "
                                       "non finisce la storia, che finisce alla fine del testo del paragrafo. Se la "
                                       "storia finisce qui, sposta ciò che segue in un altro paragrafo"});
        }
        if (readAtTheFirstLevel && paragraph.scan.textAfterEnd) {
            diagnostics.push_back({paragraph.fileName, *paragraph.scan.textAfterEnd, Severity::Warning,
                                   "questo testo viene dopo il comando di fine della riga " +
                                       std::to_string(paragraph.scan.endAt->line) +
                                       ": nel paragrafo 1, dove la lettura comincia e nessun salto riporta, ^e "
                                       "finisce la storia e il testo non sarà mai mostrato"});
        }
        // A readable paragraph with neither an exit nor an end command: the reading has nowhere to
        // go from it.
        if (!paragraph.scan.hasExit && !paragraph.scan.hasEnd) {
            diagnostics.push_back({paragraph.fileName, SourcePosition{}, Severity::Warning,
                                   "il paragrafo " + number +
                                       " non ha uscite (^j, ^s, ^r) e non è un finale (^e)"});
        }
    }

    // In the order an editor walks the files: by file, line and column.
    std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        // The sort is stable, so diagnostics at the same file, line and column, such as the
        // whole-file ones at 1:1, keep the order they were added in; offsets are not compared.
        // File names compare byte by byte, so "10.txt" sorts before "2.txt".
        if (a.file != b.file) return a.file < b.file;
        if (a.position.line != b.position.line) return a.position.line < b.position.line;
        return a.position.column < b.position.column;
    });
    // Counted after sorting, from the one merged list, so scan diagnostics and file problems count
    // alike.
    for (const Diagnostic& diagnostic : diagnostics) {
        (diagnostic.severity == Severity::Error ? check.errors : check.warnings)++;
    }
    return check;
}

std::string summaryLine(const StoryCheck& check) {
    // Singular and plural are chosen separately: 1 error and 0 warnings gives "1 errore, 0
    // avvisi".
    return std::to_string(check.errors) + (check.errors == 1 ? " errore, " : " errori, ") +
           std::to_string(check.warnings) + (check.warnings == 1 ? " avviso" : " avvisi");
}

}  // namespace checker
