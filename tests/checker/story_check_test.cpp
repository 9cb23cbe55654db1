// The checker on stories held in memory: text not saved yet is checked in
// place of the file, a file that could not be read is said once, and the
// map draws what the check found.
#include <gtest/gtest.h>

#include <cerrno>

#include "checker/story_check.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

StoryText threeParagraphs() {
    StoryText story;
    story.paragraphTexts = {{"p1.txt", "Via.\n^s2002003"}, {"p2.txt", "Fine.^e"}, {"p3.txt", "Altra fine.^e"}};
    story.characters = {{"Lia", {0}}};
    story.parameters = {"dado"};
    return story;
}

std::string report(const checker::StoryCheck& check) {
    std::string text;
    for (const auto& diagnostic : check.diagnostics) text += checker::formatDiagnostic(diagnostic) + "\n";
    return text + checker::summaryLine(check);
}

TEST(StoryCheck, UnsavedTextIsCheckedInPlaceOfTheFile) {
    story::StoryFiles files = storyInMemory(threeParagraphs());
    EXPECT_EQ(report(checker::checkStory(files)), "0 errori, 0 avvisi");
    // The author types a jump to a paragraph that does not exist, after "è"
    // (one column, two bytes).
    files.paragraphs["p2.txt"].bytes = toBytes("Fine è.^j009^e");
    EXPECT_EQ(report(checker::checkStory(files)),
              "p2.txt:1:10: errore: il paragrafo 9 non esiste (main.adv ne ha 3)\n"
              "p2.txt:1:13: avviso: questo testo viene dopo un salto senza condizioni (riga 1) e non sarà mai "
              "mostrato\n"
              "1 errore, 1 avviso");
}

TEST(StoryCheck, AFileThatCannotBeReadIsSaidOnce) {
    story::StoryFiles files = storyInMemory(threeParagraphs());
    files.paragraphs["p3.txt"] = {std::nullopt, EACCES};
    files.parameters = {std::nullopt, ENOENT};
    EXPECT_EQ(report(checker::checkStory(files)),
              "main.adv:1:1: errore: il file \"p3.txt\" del paragrafo 3 non si può leggere (permesso negato)\n"
              "para.dat:1:1: errore: file mancante: lo crea statdefs, avviato nella cartella lavoro/\n"
              "2 errori, 0 avvisi");
}

TEST(StoryMap, NodesAndEdgesOfTheCheckedStory) {
    story::StoryFiles files = storyInMemory(threeParagraphs());
    files.paragraphs["p3.txt"].bytes = toBytes("Nessuno viene qui.^j007");
    const checker::StoryCheck check = checker::checkStory(files);
    const std::string map = checker::storyMap(check);
    EXPECT_NE(map.find("  p2 [label=\"2\\np2.txt\", peripheries=2];\n"), std::string::npos) << map;
    EXPECT_NE(map.find("  p1 -> p2 [label=\"1\"];\n  p1 -> p3 [label=\"2\"];\n"), std::string::npos) << map;
    EXPECT_NE(map.find("  p3 -> mancante7;\n"), std::string::npos) << map;
    EXPECT_NE(map.find("mancante7 [label=\"7\\n(inesistente)\""), std::string::npos) << map;
}

}  // namespace
