// The checker's report table: small stories, each with verifica's whole
// report and its exit status. The whole-program tests and the in-process
// tests both run it.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "story_builder.h"

namespace testing_support {

// Small stories, each with the whole report and the exit status.
struct ReportCase {
    // Case name, the only thing PrintTo shows, so a failing parameterized test is named without
    // dumping its story.
    const char* name;
    // Paragraph files in main.adv order as (file name, text): the nth pair is paragraph n,
    // whatever its name says (see FileNumberedOtherwise), and the names are the prefixes of the
    // report's lines and are themselves checked, as in NamesWindowsCannotHold.
    std::vector<std::pair<std::string, std::string>> paragraphs;
    // Whole expected output: diagnostics as "file:line:column: severity: message", then the
    // summary line with singular or plural counts. Columns count characters, not bytes: in "città
    // ^j009 è" the operand 009 is at column 9, though 'à' takes two bytes. Problems with the file
    // list are reported against main.adv at 1:1.
    std::string report;
    // Expected exit status: in every case shown it is 1 when the report holds at least one error
    // and 0 otherwise, however many warnings there are.
    int status;
    // Written into main.adv's resume pointer by reportStory. Only
    // ParagraphZeroLastParagraphAndResumeOnTheLast changes it: with 3 paragraphs a pointer of 3
    // names the last one and draws no diagnostic.
    std::int32_t resumePointer = 1;
};

// Hook googletest uses to print a case as a test parameter; only the name is written.
inline void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

inline const std::string kDie = "il dado (^6) viene prima della scelta della riga 2: chi si ferma alla scelta e "
                         "riprende la lettura lo ripete\n";
inline const std::string kChange = " viene prima della scelta della riga 2: chi si ferma alla scelta e riprende la "
                            "lettura lo ripete\n";
inline const std::string kWide = "avviso: riga più larga di 79 caratteri: in un terminale di 80 colonne va a capo "
                          "dove capita\n";

// Every case runs through reportStory, so all share a one-character cast and two parameter names.
// In the cases shown, diagnostics come file by file in paragraph order and by position within a
// file, with errors and warnings interleaved (ControlBytesInAnOperandAreEscaped). Bytes that are
// control characters in an operand are quoted with C-style escapes, not printed raw.
inline const ReportCase kReportCases[] = {
    {"CleanStoryGivesNoWarning",
     {{"01-a.txt", "Scegli:\n^s2002003"}, {"02-b.txt", "^1Prima~Fine.^e\n"}, {"03-c.txt", "^6^v001000\n^j002"}},
     "verifica: 0 errori, 0 avvisi\n", 0},
    {"ExactlyOneError", {{"a.txt", "^j002"}},
     "a.txt:1:3: errore: il paragrafo 2 non esiste (main.adv ne ha 1)\nverifica: 1 errore, 0 avvisi\n", 1},
    {"ColumnsCountCharacters", {{"a.txt", "città ^j009 è\n"}},
     "a.txt:1:9: errore: il paragrafo 9 non esiste (main.adv ne ha 1)\n"
     "a.txt:1:13: avviso: questo testo viene dopo un salto senza condizioni (riga 1) e non sarà mai mostrato\n"
     "verifica: 1 errore, 1 avviso\n", 1},
    {"ControlBytesInAnOperandAreEscaped", {{"a.txt", "^j0\n1"}, {"b.txt", "^e^j\x1b\t\x7f"}},
     "a.txt:1:3: errore: operando di ^j non numerico: \"0\\n1\" (servono tre cifre)\n"
     "b.txt:1:1: avviso: il paragrafo 2 non si raggiunge dal paragrafo 1 con salti (^j) e scelte (^s)\n"
     "b.txt:1:5: errore: operando di ^j non numerico: \"\\x1B\\t\\x7F\" (servono tre cifre)\n"
     "verifica: 2 errori, 1 avviso\n", 1},
    {"ParagraphZeroLastParagraphAndResumeOnTheLast",
     {{"a.txt", "^s2000003"}, {"b.txt", "^j003"}, {"c.txt", "^j003\n"}},
     "a.txt:1:4: errore: il paragrafo 0 non esiste (main.adv ne ha 3)\n"
     "b.txt:1:1: avviso: il paragrafo 2 non si raggiunge dal paragrafo 1 con salti (^j) e scelte (^s)\n"
     "verifica: 1 errore, 1 avviso\n", 1, 3},
    {"ChoiceWithNoOptions", {{"a.txt", "^s0002"}, {"b.txt", "^e"}},
     "a.txt:1:3: avviso: una scelta con 0 opzioni accetta solo la risposta 0, che porta al primo paragrafo "
     "indicato\nverifica: 0 errori, 1 avviso\n", 0},
    {"ChoiceWithNineOptions", {{"a.txt", "^s9002002002002002002002002002"}, {"b.txt", "^e"}},
     "verifica: 0 errori, 0 avvisi\n", 0},
    {"ChoiceCutOffAfterItsCount", {{"a.txt", "^s0"}},
     "a.txt:1:3: avviso: una scelta con 0 opzioni accetta solo la risposta 0, che porta al primo paragrafo "
     "indicato\na.txt:1:4: errore: comando ^s interrotto dalla fine del file\nverifica: 1 errore, 1 avviso\n", 1},
    {"TextAfterAJumpOnTheNextLine", {{"a.txt", "^j002\nDopo"}, {"b.txt", "^e\n"}},
     "a.txt:2:1: avviso: questo testo viene dopo un salto senza condizioni (riga 1) e non sarà mai mostrato\n"
     "verifica: 0 errori, 1 avviso\n", 0},
    {"RepeatedOnResume",
     {{"a.txt", "^6 ^mr001001003 ^ma001001001 ^Ma001001001000 ^ts001001001000\n^s1002"}, {"b.txt", "^6^j003"},
      {"c.txt", "^e"}},
     "a.txt:1:1: avviso: " + kDie + "a.txt:1:17: avviso: il cambio di valore (^m)" + kChange +
         "a.txt:1:30: avviso: il cambio di valore (^M)" + kChange + "a.txt:1:46: avviso: il cambio di valore (^t)" +
         kChange + "verifica: 0 errori, 4 avvisi\n",
     0},
    // A change from which every way leaves the paragraph before the choice
    // is not repeated by a reader who stops there; a change before a section
    // that may skip the jump still is.
    {"ChangesThatLeaveBeforeTheChoiceAreNotRepeated",
     {{"a.txt",
       "^V001000001^ma001001001^j002@^1^mr001000004^6^V001001003Sali.@^r001000~^ms001001001^<001001005^j002@\n^s1002"},
      {"b.txt", "^e"}},
     "a.txt:1:72: avviso: il cambio di valore (^m)" + kChange + "verifica: 0 errori, 1 avviso\n",
     0},
    {"RepeatedOnResumeWarnedOnce", {{"a.txt", "^6^V001000001^s1002@\n^s1002"}, {"b.txt", "^e"}},
     "a.txt:1:1: avviso: il dado (^6) viene prima della scelta della riga 1: chi si ferma alla scelta e "
     "riprende la lettura lo ripete\nverifica: 0 errori, 1 avviso\n", 0},
    {"DieBeforeAPause", {{"a.txt", "^6Tiri il dado.^w^e"}},
     "a.txt:1:1: avviso: il dado (^6) viene prima della pausa della riga 1: chi si ferma alla pausa e riprende la "
     "lettura lo ripete\nverifica: 0 errori, 1 avviso\n", 0},
    {"VisitSectionInsideAnother", {{"a.txt", "^1Prima volta.\n^2Seconda volta.^~\n^j001"}},
     "a.txt:2:1: avviso: la sezione di ^2 si apre dentro quella di ^1 della riga 1, ancora aperta: le sezioni di "
     "visita non si annidano (il primo '~' le chiude tutte e due) e questa vale solo quando vale anche ^1, cioè "
     "mai: il suo testo non sarà mai mostrato. Chiudi la prima con '~' prima di aprire l'altra\n"
     "verifica: 0 errori, 1 avviso\n", 0},
    {"ValueSectionsInsideOneAnotherShareTheirEnd",
     {{"a.txt", "^<001000003^<001001003Entrambi.^@Poi.^e"}}, "verifica: 0 errori, 0 avvisi\n", 0},
    {"OptionLinesThatDoNotMatchTheChoice",
     {{"a.txt", "1) il bosco\n2) il fiume\n3) il monte\n^s2002002"}, {"b.txt", "^e"}},
     "a.txt:4:1: avviso: il testo prima della scelta elenca 3 opzioni (1) ... 3)) ma ^s2 ne offre 2: chi "
     "risponde 3 si sente richiedere la scelta senza sapere perché\nverifica: 0 errori, 1 avviso\n", 0},
    {"OptionsOnOneLineThatMatch", {{"a.txt", "1) bosco 2) fiume (vedi 3) ^s2002002"}, {"b.txt", "^e"}},
     "verifica: 0 errori, 0 avvisi\n", 0},
    {"ChoiceWithFewerTargetsThanItsCount", {{"a.txt", "^s3002002\n"}, {"b.txt", "^e"}},
     "a.txt:1:10: errore: ^s3 vuole 3 paragrafi, ne trovo 2: chi sceglie 3 o più incontra un guasto\n"
     "verifica: 1 errore, 0 avvisi\n", 1},
    {"TextAfterTheEndOfTheStart", {{"a.txt", "Fine.^e\nMai letto."}},
     "a.txt:2:1: avviso: questo testo viene dopo il comando di fine della riga 1: nel paragrafo 1, dove la "
     "lettura comincia e nessun salto riporta, ^e finisce la storia e il testo non sarà mai mostrato\n"
     "verifica: 0 errori, 1 avviso\n", 0},
    {"TextAfterAnEndThatAJumpReaches", {{"a.txt", "Inizio.^e\nA volte letto.^s1002"}, {"b.txt", "^j001"}},
     "verifica: 0 errori, 0 avvisi\n", 0},
    // In a paragraph reached by a choice, "FINE ^e" inside a section or
    // before more text only takes back a level: the reading goes on.
    {"AnEndThatTheReadingGoesOnFrom",
     {{"a.txt", "^s3002003004"},
      {"b.txt", "^V001001000Sei morto. FINE ^e^@\nCammini ancora.^e"},
      {"c.txt", "^1La prima volta ^e~\n"},
      {"d.txt", "Fine. ^e\n^e \n"}},
     "b.txt:1:28: avviso: dopo questo ^e la lettura va avanti (riga 2, colonna 1): in un paragrafo raggiunto con "
     "salti e scelte ^e toglie solo un livello e non finisce la storia, che finisce alla fine del testo del "
     "paragrafo. Se la storia finisce qui, sposta ciò che segue in un altro paragrafo\n"
     "verifica: 0 errori, 1 avviso\n", 0},
    // A value section opened inside another whose test cannot hold with it
    // (a "@" left out between two sibling sections); nesting where both can
    // hold, or after the value changed, stays quiet.
    {"NestedValueSectionsThatCannotHoldTogether",
     {{"a.txt", "^s6002003004005006007"},
      {"b.txt", "^V001001005cinque ^V001001006sei@^e"},
      {"c.txt", "^>001001004a^<001001003b@^e"},
      {"d.txt", "^V001001005a^ma001001001^V001001006b@^e"},
      {"e.txt", "^>001001002a^<001001009b@^V001001001x@^e"},
      {"f.txt", "^!001000001001a^(001001001000b@^e"},
      {"g.txt", "^(001000001001a^)001001001000b@^e"}},
     "b.txt:1:19: avviso: la sezione di ^V si apre dentro quella di ^V della riga 1, ancora aperta, e le due "
     "condizioni non possono valere insieme: il suo testo non sarà mai mostrato. Se sono due sezioni una dopo "
     "l'altra, chiudi la prima con '@' prima di aprire l'altra\n"
     "c.txt:1:13: avviso: la sezione di ^< si apre dentro quella di ^> della riga 1, ancora aperta, e le due "
     "condizioni non possono valere insieme: il suo testo non sarà mai mostrato. Se sono due sezioni una dopo "
     "l'altra, chiudi la prima con '@' prima di aprire l'altra\n"
     "f.txt:1:16: avviso: la sezione di ^( si apre dentro quella di ^! della riga 1, ancora aperta, e le due "
     "condizioni non possono valere insieme: il suo testo non sarà mai mostrato. Se sono due sezioni una dopo "
     "l'altra, chiudi la prima con '@' prima di aprire l'altra\n"
     "verifica: 0 errori, 3 avvisi\n", 0},
    {"ByteOrderMarkWarned", {{"a.txt", "\xef\xbb\xbfTesto.^e"}},
     "a.txt:1:1: avviso: il file comincia con il segno BOM (EF BB BF), che narratore mostra come testo: "
     "salvalo in UTF-8 senza BOM\nverifica: 0 errori, 1 avviso\n", 0},
    {"BytesThatAreNotUtf8Warned", {{"a.txt", "riga\nCitt\x85 e caff\x8a ^j009"}},
     "a.txt:2:5: avviso: il byte 0x85 non è UTF-8: se il file è scritto in una codifica di DOS o di "
     "Windows, indicala con --codifica (cp850, cp437, cp1252, latin1)\n"
     "a.txt:2:15: errore: il paragrafo 9 non esiste (main.adv ne ha 1)\nverifica: 1 errore, 1 avviso\n", 1},
    // One file in a code page among files in UTF-8: that file is named, with
    // how to convert it; --codifica would spoil the others.
    {"FilesInDifferentEncodings",
     {{"a.txt", "Città.^s2002003"}, {"b.txt", "Citt\x85.^e"}, {"c.txt", "Caff\xe8 e t\xe8.^e"}},
     "b.txt:1:5: avviso: il byte 0x85 non è UTF-8: altri file della storia sono in UTF-8, quindi --codifica non va "
     "bene per tutti; converti questo file in UTF-8, per esempio con iconv -f cp850 -t UTF-8 \"b.txt\" > nuovo.txt "
     "&& mv nuovo.txt \"b.txt\" (cp850 sembra la sua codifica; cp850 o cp437 per DOS, cp1252 o latin1 per "
     "Windows)\n"
     "c.txt:1:5: avviso: il byte 0xE8 non è UTF-8: altri file della storia sono in UTF-8, quindi --codifica non va "
     "bene per tutti; converti questo file in UTF-8, per esempio con iconv -f cp1252 -t UTF-8 \"c.txt\" > "
     "nuovo.txt && mv nuovo.txt \"c.txt\" (cp1252 sembra la sua codifica; cp850 o cp437 per DOS, cp1252 o latin1 "
     "per Windows)\n"
     "verifica: 0 errori, 2 avvisi\n", 0},
    {"NamesWindowsCannotHold",
     {{"CON.txt", "^j002"}, {"a:b.txt", "^j003"}, {"fine.", "^j004"}, {"ok.txt", "^j005"}, {"OK.TXT", "^j006"},
      {"lpt1", "^e"}},
     "main.adv:1:1: avviso: il nome del file del paragrafo 1 \"CON.txt\" è un nome che Windows riserva ai "
     "dispositivi: su Windows la storia non si può giocare\n"
     "main.adv:1:1: avviso: il nome del file del paragrafo 2 \"a:b.txt\" contiene uno dei caratteri < > : \" "
     "| ? * \\: su Windows la storia non si può giocare\n"
     "main.adv:1:1: avviso: il nome del file del paragrafo 3 \"fine.\" finisce con un punto o uno spazio: su "
     "Windows la storia non si può giocare\n"
     "main.adv:1:1: avviso: i file dei paragrafi 4 (\"ok.txt\") e 5 (\"OK.TXT\") differiscono solo per "
     "maiuscole e minuscole: su Windows sono lo stesso file\n"
     "main.adv:1:1: avviso: il nome del file del paragrafo 6 \"lpt1\" è un nome che Windows riserva ai "
     "dispositivi: su Windows la storia non si può giocare\nverifica: 0 errori, 5 avvisi\n",
     0},
    {"LinesWiderThanSeventyNineCharacters",
     {{"a.txt", std::string(79, 'x') + "\n" + [] {
                    // Seventy-nine 'è', each two bytes in UTF-8: the line is 158 bytes but 79
                    // characters, so it draws no warning, showing width counts characters; its
                    // "\r\n" ending adds nothing to the width either.
                    std::string accents;
                    // The literal is UTF-8 because the report strings in this table are; appending
                    // it 79 times gives exactly the limit.
                    for (int i = 0; i < 79; ++i) accents += "è";
                    // Returned by value into the concatenation; the next line, 80 y's before "^e",
                    // is the first one warned, at 3:80.
                    return accents;
                }() + "\r\n" + std::string(80, 'y') + "^e\n" + std::string(200, 'z') + "\n"}},
     "a.txt:3:80: " + kWide +
         "a.txt:4:1: avviso: questo testo viene dopo il comando di fine della riga 3: nel paragrafo 1, dove la "
         "lettura comincia e nessun salto riporta, ^e finisce la storia e il testo non sarà mai mostrato\n"
         "a.txt:4:80: " + kWide + "verifica: 0 errori, 3 avvisi\n", 0},
    // Commands and their operands take no column: only the text counts.
    {"LineWidthCountsTheTextNotTheCommands",
     {{"a.txt", std::string(70, 'x') + "^v001000^ma001000001^1" + std::string(8, 'x') + "~\n" +
                    std::string(78, 'y') + "^v001000yy\n^e\n"}},
     "a.txt:2:88: " + kWide + "verifica: 0 errori, 1 avviso\n", 0},
    {"ValuesWithoutAName", {{"a.txt", "^v001002 ^f001 ^ma001005001 ^V001003001x^@ ^r001007"}},
     "a.txt:1:6: avviso: il valore 2 non ha un nome in para.dat (ne ha 2): statlist e castlist non lo mostrano\n"
     "a.txt:1:22: avviso: il valore 5 non ha un nome in para.dat (ne ha 2): statlist e castlist non lo mostrano\n"
     "a.txt:1:34: avviso: il valore 3 non ha un nome in para.dat (ne ha 2): statlist e castlist non lo mostrano\n"
     "verifica: 0 errori, 3 avvisi\n", 0},
    {"FileNumberedOtherwise", {{"01-a.txt", "^j002"}, {"02-b.txt", "^j003"}, {"02b-c.txt", "^e"}},
     "02b-c.txt:1:1: avviso: il nome del file comincia con 2 ma il file è il paragrafo 3 di main.adv: i salti "
     "contano la posizione nell'elenco, non il nome\nverifica: 0 errori, 1 avviso\n", 0},
};

// The story of a case, with the cast and names every case uses.
inline StoryText reportStory(const ReportCase& c) {
    // Each case differs from the others only in its paragraphs and resume pointer; everything else
    // here is fixed.
    StoryText story;
    // Order is kept, so the pair at index i becomes paragraph i + 1 of main.adv.
    story.paragraphTexts = c.paragraphs;
    // One character, so any operand naming character 1 is valid and the diagnostics turn only on
    // value indices.
    story.characters = {{"Eroe", {1, 2}}};
    // Two names: values 0 and 1 are named and any higher index draws "non ha un nome in para.dat
    // (ne ha 2)", as ValuesWithoutAName shows for values 2, 5 and 3.
    story.parameters = {"forza", "oro"};
    // Defaults to 1; see ReportCase::resumePointer.
    story.resumePointer = c.resumePointer;
    return story;
}

}  // namespace testing_support
