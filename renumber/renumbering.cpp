/*
 * Builds maps from old paragraph numbers to new ones and applies a map to a story held in memory,
 * returning new bytes without writing any file. insertAt, moveTo, swap, removeAt and shuffle each
 * make a NumberMap; renumberStory takes it with the story files and the checker's StoryCheck,
 * rebuilds main.adv's entry table in the new order, renames files whose names begin with their old
 * number, and rewrites ^j and ^s targets in place. Value jumps are never rewritten: their
 * positions, and the ^mr commands that set the values they read, come back as text. On any
 * mismatch it returns nothing and sets problem.
 */
#include "renumber/renumbering.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "common/utf8.h"
#include "narrator/paragraph_text.h"
#include "narrator/script.h"

namespace renumber {

namespace {

// Gives each old number itself, so newNumber[i] is i + 1; a negative count gives an empty map.
NumberMap identity(std::int32_t count) {
    NumberMap map;
    map.newNumber.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(map.newNumber.begin(), map.newNumber.end(), 1);
    return map;
}

// Adding 1000 and dropping the leading digit zero-pads to three digits for values 0 to 999, e.g.
// 42 gives "1042" and then "042". Each digit goes to the byte at[first + i], so carriage returns
// between digits are stepped over.
void writeField(std::vector<Byte>& bytes, const std::vector<std::size_t>& at, std::size_t first, std::int32_t value) {
    const std::string digits = std::to_string(1000 + value).substr(1);
    for (std::size_t i = 0; i < digits.size(); ++i) bytes[at[first + i]] = static_cast<Byte>(digits[i]);
}

// The digits a file's name begins with.
std::size_t leadingDigits(const std::string& name) {
    // Capped at nine digits so the value std::stol reads always fits in a 32-bit long.
    std::size_t digits = 0;
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits;
}

// The name for a paragraph's new number, when its name begins with its old
// one ("03-bosco.txt", "03.txt"): the same width, zeros in front. It may be
// longer than main.adv holds; the caller says so.
std::optional<std::string> renamedFor(const std::string& name, std::int32_t old, std::int32_t number) {
    const std::size_t digits = leadingDigits(name);
    // Only a name whose leading number equals the old one is renamed: "03-bosco.txt" and "3.txt"
    // match paragraph 3, while "30.txt" does not.
    if (digits == 0 || std::stol(name.substr(0, digits)) != old) return std::nullopt;
    std::string prefix = std::to_string(number);
    // The width is kept when the number fits: "03.txt" going from 3 to 5 gives "05.txt", and going
    // to 12 gives "12.txt". A wider number, as "3.txt" going to 12, makes the name longer.
    if (prefix.size() < digits) prefix.insert(0, digits - prefix.size(), '0');
    return prefix + name.substr(digits);
}

// "FILE:LINE:COL" of a byte, columns in characters.
std::string placeOf(const std::string& file, const std::vector<Byte>& bytes, std::int64_t offset) {
    int line = 1;
    int column = 1;
    // Carriage returns and UTF-8 continuation bytes do not advance the column, so columns count
    // characters; an offset past the end stops at the last byte.
    for (std::int64_t i = 0; i < offset && static_cast<std::size_t>(i) < bytes.size(); ++i) {
        const Byte byte = bytes[static_cast<std::size_t>(i)];
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if (byte != narrator::ParagraphText::kCarriageReturn && !common::isUtf8Continuation(byte)) {
            ++column;
        }
    }
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

// Each old number at or above at moves up one, freeing at for the new file: count 4, at 2 gives
// [1, 3, 4, 5]. at is not range-checked here; renumberStory rejects it.
NumberMap insertAt(std::int32_t count, std::int32_t at, const std::string& fileName) {
    NumberMap map = identity(count);
    for (std::int32_t& number : map.newNumber) {
        if (number >= at) ++number;
    }
    map.inserted[at] = fileName;
    return map;
}

// The moved paragraph takes to and those between close the gap. Count 5, from 2 to 4 gives [1, 4,
// 2, 3, 5]; from 4 to 2 gives [1, 3, 4, 2, 5].
NumberMap moveTo(std::int32_t count, std::int32_t from, std::int32_t to) {
    NumberMap map = identity(count);
    for (std::int32_t old = 1; old <= count; ++old) {
        std::int32_t& number = map.newNumber[static_cast<std::size_t>(old - 1)];
        if (old == from) {
            number = to;
        } else if (from < to && old > from && old <= to) {
            --number;
        } else if (to < from && old >= to && old < from) {
            ++number;
        }
    }
    return map;
}

// first and second are taken as 1 to count; they are used as indexes without a check.
NumberMap swap(std::int32_t count, std::int32_t first, std::int32_t second) {
    NumberMap map = identity(count);
    std::swap(map.newNumber[static_cast<std::size_t>(first - 1)], map.newNumber[static_cast<std::size_t>(second - 1)]);
    return map;
}

// The removed paragraph gets 0 and the later ones move down: count 4, at 2 gives [1, 0, 2, 3].
NumberMap removeAt(std::int32_t count, std::int32_t at) {
    NumberMap map = identity(count);
    for (std::int32_t& number : map.newNumber) {
        if (number == at) {
            number = 0;
        } else if (number > at) {
            --number;
        }
    }
    return map;
}

// Paragraph 1 and the fixed numbers never enter movable, so they keep their places; the movable
// numbers are permuted only among themselves.
NumberMap shuffle(std::int32_t count, std::uint64_t seed, const std::vector<std::int32_t>& fixed) {
    NumberMap map = identity(count);
    std::vector<std::int32_t> movable;
    for (std::int32_t n = 2; n <= count; ++n) {
        if (std::find(fixed.begin(), fixed.end(), n) == fixed.end()) movable.push_back(n);
    }
    // Fisher-Yates, drawn the same way on every system.
    std::mt19937_64 generator(seed);
    std::vector<std::int32_t> places = movable;
    // mt19937_64's output sequence is fixed by the C++ standard; taking it modulo i, rather than a
    // library distribution, keeps the drawn order the same on every system.
    for (std::size_t i = places.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(generator() % i);
        std::swap(places[i - 1], places[j]);
    }
    for (std::size_t i = 0; i < movable.size(); ++i) map.newNumber[static_cast<std::size_t>(movable[i] - 1)] = places[i];
    return map;
}

std::vector<std::int32_t> leadingTo(const checker::StoryCheck& check, std::int32_t paragraph) {
    std::vector<std::int32_t> from;
    for (const checker::LoadedParagraph& loaded : check.paragraphs) {
        for (const checker::ScriptEdge& edge : loaded.scan.edges) {
            // The edges of one paragraph come together, so checking only the last entry keeps each
            // paragraph once; the order follows check.paragraphs.
            if (edge.kind != checker::ScriptEdge::Kind::ValueJump && edge.target == paragraph &&
                (from.empty() || from.back() != loaded.number)) {
                from.push_back(loaded.number);
            }
        }
    }
    return from;
}

std::optional<Renumbered> renumberStory(const story::StoryFiles& files, const checker::StoryCheck& check,
                                        const NumberMap& map, std::string& problem) {
    const auto count = static_cast<std::int32_t>(check.paragraphs.size());
    // The map must have one entry per paragraph in the check, which is taken to match main.adv's
    // count.
    if (!files.adventure.bytes || map.newNumber.size() != check.paragraphs.size()) {
        problem = "la nuova numerazione non corrisponde a main.adv";
        return std::nullopt;
    }
    // Kept paragraphs plus inserted ones: removeAt(4, 2) gives 3 + 0 = 3, insertAt(4, 2, ...)
    // gives 4 + 1 = 5.
    const auto newCount = static_cast<std::int32_t>(
        std::count_if(map.newNumber.begin(), map.newNumber.end(), [](std::int32_t n) { return n != 0; }) +
        static_cast<std::ptrdiff_t>(map.inserted.size()));
    std::vector<std::string> table(static_cast<std::size_t>(newCount));
    std::vector<std::int32_t> visits(static_cast<std::size_t>(newCount), 0);
    // Inserted names fill their slots first, so an old paragraph mapped to the same number is
    // caught below as a duplicate.
    for (const auto& [number, name] : map.inserted) {
        if (number < 1 || number > newCount) {
            problem = "il paragrafo nuovo va tra 1 e " + std::to_string(newCount);
            return std::nullopt;
        }
        table[static_cast<std::size_t>(number - 1)] = name;
    }
    datafiles::MemoryFile adventure(*files.adventure.bytes);
    for (std::int32_t old = 1; old <= count; ++old) {
        const std::int32_t number = map.newNumber[static_cast<std::size_t>(old - 1)];
        if (number == 0) continue;
        if (number < 1 || number > newCount || !table[static_cast<std::size_t>(number - 1)].empty()) {
            problem = "la nuova numerazione dà due volte il numero " + std::to_string(number);
            return std::nullopt;
        }
        datafiles::ParagraphEntry::Bytes entry{};
        // Each entry is read by its old number and its visit counter moves with it; inserted slots
        // keep 0 visits.
        datafiles::readRecord(adventure, datafiles::entryOffset(old), entry);
        const auto decoded = datafiles::ParagraphEntry::decode(entry);
        table[static_cast<std::size_t>(number - 1)] = decoded.fileNameText();
        visits[static_cast<std::size_t>(number - 1)] = decoded.visits;
    }

    // Files named after their old number take the new one. The names are
    // changed together, so a name another paragraph gives up is free (a
    // shuffle of "03.txt" and "05.txt" swaps them); a name that would still
    // be held twice is left as it was.
    Renumbered result;
    // oldNames[n] is the current name of the paragraph that will be number n, so any change can be
    // undone slot by slot.
    std::vector<std::string> oldNames = table;
    for (std::int32_t old = 1; old <= count; ++old) {
        const std::int32_t number = map.newNumber[static_cast<std::size_t>(old - 1)];
        if (number == 0 || number == old) continue;
        std::string& name = table[static_cast<std::size_t>(number - 1)];
        const auto renamed = renamedFor(name, old, number);
        if (!renamed) continue;
        // One byte of the name field stays unused, as the message counts kFileNameSize - 1 usable
        // bytes.
        if (renamed->size() >= datafiles::ParagraphEntry::kFileNameSize) {
            problem = "il file \"" + name + "\" del paragrafo " + std::to_string(old) + " diventerebbe \"" + *renamed +
                      "\", più lungo dei " + std::to_string(datafiles::ParagraphEntry::kFileNameSize - 1) +
                      " byte che main.adv può contenere: accorcia il nome prima di rinumerare";
            return std::nullopt;
        }
        name = *renamed;
    }
    // Undoing one rename can make another clash, so passes repeat until none reverts; every revert
    // moves a slot back to its old name, so the loop ends.
    for (bool clashing = true; clashing;) {
        clashing = false;
        std::map<std::string, int> held;
        for (const std::string& name : table) ++held[name];
        for (std::size_t n = 0; n < table.size(); ++n) {
            if (table[n] != oldNames[n] && held[table[n]] > 1) {
                table[n] = oldNames[n];
                clashing = true;
            }
        }
    }
    // Only slots whose name changed are reported, keyed by old name.
    for (std::size_t n = 0; n < table.size(); ++n) {
        if (table[n] != oldNames[n]) result.renamed[oldNames[n]] = table[n];
    }

    // main.adv: its header and version as they were, the new count, the
    // resume pointer following its paragraph (to 1 when it is removed).
    result.adventure.assign(files.adventure.bytes->begin(),
                            files.adventure.bytes->begin() + datafiles::kFirstEntryOffset);
    datafiles::storeInt32(std::span(result.adventure).subspan(datafiles::FileHeader::kCountOffset, 4), newCount);
    const std::int32_t resume = datafiles::loadInt32(
        std::span(result.adventure).subspan(static_cast<std::size_t>(datafiles::kResumePointerOffset), 4));
    // The resume pointer follows its paragraph; one out of range or removed goes to 1. With
    // removeAt(4, 3), a resume at 3 becomes 1 and one at 4 becomes 3.
    const std::int32_t newResume = resume >= 1 && resume <= count && map.newNumber[static_cast<std::size_t>(resume - 1)] != 0
                                       ? map.newNumber[static_cast<std::size_t>(resume - 1)]
                                       : 1;
    datafiles::storeInt32(std::span(result.adventure).subspan(static_cast<std::size_t>(datafiles::kResumePointerOffset), 4),
                          newResume);
    // Entries are appended in new-number order, after the copied header.
    for (std::size_t n = 0; n < table.size(); ++n) {
        datafiles::ParagraphEntry entry;
        std::copy(table[n].begin(), table[n].end(), entry.fileName.begin());
        entry.visits = visits[n];
        const auto encoded = entry.encode();
        result.adventure.insert(result.adventure.end(), encoded.begin(), encoded.end());
    }

    // Every jump and choice target that names a paragraph, where the player
    // reads it: the command's bytes without the carriage returns it drops.
    for (const checker::LoadedParagraph& paragraph : check.paragraphs) {
        // A paragraph whose text was not loaded keeps its bytes unchanged.
        if (!paragraph.text) continue;
        std::vector<Byte> bytes = *paragraph.text;
        std::size_t rewritten = 0;
        for (const checker::CommandExtent& command : paragraph.scan.commands) {
            if (command.letter != 'j' && command.letter != 's') continue;
            // clean holds the command without carriage returns, as the reader sees it; at holds
            // each clean byte's offset in bytes, so new digits land in the original text.
            std::vector<std::size_t> at;
            std::vector<Byte> clean;
            for (auto i = static_cast<std::size_t>(command.from); i < static_cast<std::size_t>(command.to); ++i) {
                if (bytes[i] == narrator::ParagraphText::kCarriageReturn) continue;
                at.push_back(i);
                clean.push_back(bytes[i]);
            }
            // The "^" and the letter, then the operands where the form puts them.
            constexpr std::size_t kLetterAt = 1;
            const narrator::CommandOperands read = narrator::readOperands(clean, kLetterAt);
            std::vector<std::pair<std::size_t, std::optional<std::int32_t>>> targets;
            const narrator::CommandForm& form = *narrator::findCommandForm(command.letter);
            // The "^" is at 0 and the letter at 1; the form gives where the first operand starts.
            // For ^s each target begins one byte after that, one field width apart.
            const std::size_t operands = kLetterAt + 1 + narrator::operandOffset(form, 0);
            if (command.letter == 'j') targets.push_back({operands, read.fields[0]});
            for (std::size_t o = 0; command.letter == 's' && o < read.targets.size(); ++o) {
                targets.push_back({operands + 1 + o * narrator::kFieldDigits, read.targets[o]});
            }
            for (const auto& [first, target] : targets) {
                // Unparsed, out-of-range or cut-short targets are left alone.
                if (!target || *target < 1 || *target > count || first + narrator::kFieldDigits > at.size()) continue;
                const std::int32_t number = map.newNumber[static_cast<std::size_t>(*target - 1)];
                // A target pointing at a removed paragraph stops the whole renumbering; nothing
                // partial is returned.
                if (number == 0) {
                    problem = paragraph.fileName + " porta ancora al paragrafo " + std::to_string(*target) +
                              ", che si vuole togliere";
                    return std::nullopt;
                }
                if (number == *target) continue;
                // Digits are replaced in place with the same byte count, so line and column
                // positions elsewhere in the file do not shift.
                writeField(bytes, at, first, number);
                ++rewritten;
            }
        }
        const auto renamed = result.renamed.find(paragraph.fileName);
        const std::string& newName = renamed == result.renamed.end() ? paragraph.fileName : renamed->second;
        for (const checker::ScriptEdge& edge : paragraph.scan.edges) {
            if (edge.kind == checker::ScriptEdge::Kind::ValueJump) {
                // Positions come from the scan of the old text, which is still correct after
                // rewriting, under the file's new name.
                result.valueJumps.push_back(newName + ":" + std::to_string(edge.position.line) + ":" +
                                            std::to_string(edge.position.column));
            }
        }
        // Only files with a rewritten target or a new name are returned, keyed by new name.
        if (rewritten > 0 || renamed != result.renamed.end()) {
            result.paragraphs[newName] = std::move(bytes);
            result.targetsRewritten += rewritten;
        }
    }
    // The values the value jumps read, and the ^mr that set them to a number.
    std::set<std::pair<std::int32_t, std::int32_t>> read;
    for (const checker::LoadedParagraph& paragraph : check.paragraphs) {
        for (const checker::ScriptEdge& edge : paragraph.scan.edges) {
            // A pair of (character, index) identifies a value some ^r reads.
            if (edge.kind == checker::ScriptEdge::Kind::ValueJump) read.insert({edge.character, edge.index});
        }
    }
    for (const checker::LoadedParagraph& paragraph : check.paragraphs) {
        if (!paragraph.text || read.empty()) continue;
        for (const checker::CommandExtent& command : paragraph.scan.commands) {
            if (command.letter != 'm') continue;
            std::vector<Byte> clean;
            for (auto i = static_cast<std::size_t>(command.from); i < static_cast<std::size_t>(command.to); ++i) {
                if ((*paragraph.text)[i] != narrator::ParagraphText::kCarriageReturn) clean.push_back((*paragraph.text)[i]);
            }
            const narrator::CommandOperands operands = narrator::readOperands(clean, 1);
            const auto& field = operands.fields;
            // Only ^mr commands whose second and third fields name a value a ^r reads, and whose
            // fourth field is a number, are reported; the others are skipped.
            if (operands.letterOperand != 'r' || !field[1] || !field[2] || !field[3] ||
                read.count({*field[1], *field[2]}) == 0) {
                continue;
            }
            const std::int32_t literal = *field[3];
            std::string now = "non nomina un paragrafo";
            // The literal is described against the new numbering: with removeAt(12, 5), a ^mr
            // putting 11 reads "ora il paragrafo 10".
            if (literal >= 1 && literal <= count) {
                const std::int32_t number = map.newNumber[static_cast<std::size_t>(literal - 1)];
                now = number == 0 ? "il paragrafo è tolto" : "ora il paragrafo " + std::to_string(number);
            }
            const auto renamed = result.renamed.find(paragraph.fileName);
            const std::string& newName = renamed == result.renamed.end() ? paragraph.fileName : renamed->second;
            result.valueJumpSources.push_back(placeOf(newName, *paragraph.text, command.from) +
                                              ": ^mr mette " + std::to_string(literal) + " (" + now + ")");
        }
    }
    return result;
}

}  // namespace renumber
