/*
 * Starts a built program as a child process with its standard streams on three pipes, feeds it the
 * given input, and collects standard output and error. Collection stops when both streams close, a
 * deadline passes, or the output reaches a chosen ending. The child moves to the work folder and
 * execs the program; when TALEWISE_WINDOWS_BIN names the folder it lies in, the program gets
 * ".exe" and is run through /usr/bin/wine. The parent polls every pipe at once, so a program that
 * writes much before reading, or never reads its input, cannot stall the exchange. At the end the
 * parent waits for the child and reports its exit status or ending signal.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

// TALEWISE_WINDOWS_BIN names a folder of Windows programs (NAME.exe): the
// end-to-end tests then run those under Wine.
std::filesystem::path binaryDir() {
    const char* windows = std::getenv("TALEWISE_WINDOWS_BIN");
    return windows != nullptr ? windows : TEST_BINARY_DIR;
}

bool runningWindowsPrograms() { return std::getenv("TALEWISE_WINDOWS_BIN") != nullptr; }

namespace {
bool isToolkitProgram(const std::filesystem::path& program) {
    // Only programs lying directly in that folder go through wine; any other path runs as given.
    return std::getenv("TALEWISE_WINDOWS_BIN") != nullptr && program.parent_path() == binaryDir();
}
}  // namespace

namespace {
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

ProgramRun runProgram(const std::filesystem::path& program, const std::filesystem::path& workDir,
                      const std::string& input, const RunOptions& options) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Once the pipe ends sit on 0, 1 and 2, every original descriptor is closed. Otherwise the
        // child would hold the input pipe's write end and never see end of input.
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        // 126 marks a failed chdir and 127 a failed exec; the parent sees both as ordinary exit
        // statuses.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        std::string path = program.string();
        std::string wine = "/usr/bin/wine";
        if (isToolkitProgram(program)) {
            argv.push_back(wine.data());
            path += ".exe";
        }
        argv.push_back(path.data());
        std::vector<std::string> arguments = options.arguments;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv.front(), argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);

    // Feed the input from this thread without blocking: the program may not
    // read all of it.
    signal(SIGPIPE, SIG_IGN);
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    int inFd = inPipe[1];
    if (input.empty() && !options.keepInputOpen) {
        close(inFd);
        inFd = -1;
    }

    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool outOpen = true, errOpen = true, killed = false;
    while (outOpen || errOpen) {
        std::vector<pollfd> fds;
        if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
        if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
        if (inFd >= 0 && written < input.size()) fds.push_back({inFd, POLLOUT, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // At the deadline the child is killed and the loop stops, leaving any unread output in the
        // pipes.
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        // Each wait lasts at most 100 ms so the deadline is checked often; EINTR simply loops
        // again.
        if (poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 100))) < 0 &&
            errno != EINTR) {
            break;
        }
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == inFd) {
                const ssize_t put = write(inFd, input.data() + written, input.size() - written);
                if (put > 0) written += static_cast<std::size_t>(put);
                if (put < 0 && errno != EAGAIN) written = input.size();
                if (written == input.size() && !options.keepInputOpen) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t got = read(p.fd, buffer, sizeof buffer);
            // A stream ends on zero bytes or an error. Because reading goes on until both streams
            // end, output written before a kill is still collected.
            if (got <= 0) {
                (p.fd == outPipe[0] ? outOpen : errOpen) = false;
                continue;
            }
            (p.fd == outPipe[0] ? run.output : run.errors).append(buffer, static_cast<std::size_t>(got));
        }
        // Matched against all output gathered so far; killed keeps SIGKILL to a single send.
        if (!killed && !options.killWhenOutputEndsWith.empty() &&
            endsWith(run.output, options.killWhenOutputEndsWith)) {
            kill(child, SIGKILL);
            killed = true;
        }
    }
    if (inFd >= 0) close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace testing_support
