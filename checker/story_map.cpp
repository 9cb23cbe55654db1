// The story map in Graphviz DOT: one node per paragraph, one edge per jump
// and choice option.
#include <set>
#include <string>

#include "checker/story_check.h"

namespace checker {

namespace {

// Makes text fit inside a DOT quoted label: quotes and backslashes get a backslash, and every byte
// below 0x20 becomes "?", so a newline in a file name cannot break the line. Bytes from 0x80 pass
// unchanged.
std::string escapeLabel(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (static_cast<unsigned char>(c) < 0x20) {
            out += "?";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string storyMap(const StoryCheck& check) {
    std::string dot = "digraph storia {\n"
                      "  node [shape=box, fontname=\"Helvetica\"];\n"
                      "  edge [fontname=\"Helvetica\"];\n";
    // Edge targets from 1 to this count are drawn as edges to existing nodes "pN"; any other
    // target gets a "mancante" node.
    const std::int32_t count = static_cast<std::int32_t>(check.paragraphs.size());
    std::set<std::int32_t> missingTargets;
    for (const LoadedParagraph& paragraph : check.paragraphs) {
        std::string attributes = "label=\"" + std::to_string(paragraph.number) + "\\n" +
                                 escapeLabel(paragraph.fileName);
        if (!paragraph.text) attributes += "\\n(file mancante)";
        // Indexed by paragraph number; when reachability is unknown every paragraph is drawn as
        // reachable, so none is greyed.
        const bool reachable =
            check.reachable[static_cast<std::size_t>(paragraph.number)] || !check.reachabilityKnown;
        if (!reachable) attributes += "\\n(irraggiungibile)";
        attributes += "\"";
        if (!reachable) attributes += ", style=filled, fillcolor=\"#dddddd\"";
        if (!paragraph.text) attributes += ", color=red";
        // A double border marks paragraphs whose scan found an end.
        if (paragraph.scan.hasEnd) attributes += ", peripheries=2";
        dot += "  p" + std::to_string(paragraph.number) + " [" + attributes + "];\n";
    }
    // Edges go into their own string so that the missing-target and dynamic nodes, known only
    // after walking every edge, are still declared before any edge in the output.
    bool dynamicNode = false;
    std::string edges;
    for (const LoadedParagraph& paragraph : check.paragraphs) {
        for (const ScriptEdge& edge : paragraph.scan.edges) {
            std::string attributes;
            std::string target;
            // Every value jump points at the single shared "dinamico" node, labelled with its
            // character and index.
            if (edge.kind == ScriptEdge::Kind::ValueJump) {
                dynamicNode = true;
                target = "dinamico";
                attributes = "label=\"^r " + std::to_string(edge.character) + "," +
                             std::to_string(edge.index) + "\", style=dashed";
            } else {
                if (edge.target >= 1 && edge.target <= count) {
                    target = "p" + std::to_string(edge.target);
                } else {
                    // Negative targets fold into 0, so targets -3 and 0 both go to "mancante0",
                    // later labelled as an unreadable number; a target of count+1 goes to
                    // "mancante" plus that number.
                    target = "mancante" + std::to_string(edge.target < 0 ? 0 : edge.target);
                    // The set keeps each missing node to one declaration, emitted in ascending
                    // order.
                    missingTargets.insert(edge.target < 0 ? 0 : edge.target);
                }
                if (edge.kind == ScriptEdge::Kind::Choice) {
                    attributes = "label=\"" + std::to_string(edge.option) + "\"";
                }
                // Conditional edges are dashed; the comma is added only after a choice label, e.g.
                // conditional option 2 gives label="2", style=dashed.
                if (edge.conditional) attributes += std::string(attributes.empty() ? "" : ", ") + "style=dashed";
            }
            edges += "  p" + std::to_string(paragraph.number) + " -> " + target;
            if (!attributes.empty()) edges += " [" + attributes + "]";
            edges += ";\n";
        }
    }
    for (const std::int32_t missing : missingTargets) {
        dot += "  mancante" + std::to_string(missing) + " [label=\"" +
               (missing == 0 ? std::string("numero illeggibile") : std::to_string(missing)) +
               "\\n(inesistente)\", shape=octagon, color=red, fontcolor=red];\n";
    }
    if (dynamicNode) {
        dot += "  dinamico [label=\"salto a valore\\n(destinazione nota solo leggendo)\", "
               "shape=ellipse, style=dashed];\n";
    }
    return dot + edges + "}\n";
}

}  // namespace checker
