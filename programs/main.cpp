// The main of every program of the toolkit: the build names the program's
// entry of the table (PROGRAM_ENTRY), which runs over the standard streams,
// the files on disk and the system's clock. Only that entry is linked, so a
// program carries no other program's code.
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "platform/streams.h"
#include "programs/program.h"
#include "programs/programs.h"
#include "tools/tool_support.h"

int main(int argc, char** argv) {
    // Bytes pass through unchanged, and a reader who closes the output (a
    // pager quit early) ends the output, not the program, so the data files
    // are still brought to a clean close.
    platform::useStreamsAsBytes();
    platform::keepRunningWhenOutputCloses();
    platform::DescriptorOutput output(platform::kStandardOutput);
    platform::DescriptorOutput errors(platform::kStandardError);
    platform::DescriptorInput input(platform::kStandardInput);
    platform::DiskFileSystem files;
    platform::SystemClock clock;

    std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    const std::string program = platform::programPath();
    const std::size_t slash = program.find_last_of("/\\");
    const programs::System system{output,
                                  errors,
                                  input,
                                  platform::isTerminal(platform::kStandardInput),
                                  platform::clearScreenSequence(),
                                  files,
                                  clock,
                                  slash == std::string::npos ? std::string() : program.substr(0, slash),
                                  platform::currentFolder(),
                                  platform::machineMemoryBytes(),
                                  platform::residentBytes,
                                  platform::peakResidentBytes};
    const int status = programs::runProgram(PROGRAM_ENTRY, arguments, system);
    output.flush();
    errors.flush();
    return status;
}
