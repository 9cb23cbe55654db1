// The main of every authoring tool: the program's name (TOOL_NAME, set by
// the build) picks the tool; arguments other than --help and --version are
// refused, as no tool takes any.
#include "tools/tool_support.h"

int main(int argc, char** argv) {
    const tools::Tool* tool = tools::findTool(TOOL_NAME);
    if (const auto status = console::refuseArguments(argc, argv, tool->usage)) return *status;
    tools::StandardToolConsole console(TOOL_NAME);
    return tool->run(console);
}
