// A run whose output goes into a pipe (a CI log, "| tee") delivers it line by
// line while it runs: the banner arrives long before the end, and no read of
// the pipe ever ends inside a line.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;

TEST(ConsolePipe, LinesArriveWholeWhileTheRunGoesOn) {
    const TempDir dir("console_pipe");
    std::string bin = tarnu_binary();
    std::vector<std::string> args = {bin, "-i", source_dir() + "/examples/counter.v", "-o", dir.path() + "/counter",
                                      "-lib", "xvivado", "-kvf", source_dir() + "/examples/counter.kvf"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged until execv; the
    // list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execv(bin.c_str(), argv.data());
        // Reached only when execv fails; 127 then fails the exit code check below, and _exit keeps
        // the child from running the exit handlers it inherited from the test.
        _exit(127);
    }
    // While the parent holds a write end, read never reports end of file and the loop below would
    // hang.
    close(fds[1]);

    std::vector<std::string> chunks;  // what each read took from the pipe
    bool running_at_banner = false;
    int status = 0;
    bool reaped = false;
    // 65536 bytes: a read cut short by a small buffer would itself end inside a line.
    std::array<char, 1 << 16> buf;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno == EINTR) continue;
        const ssize_t n = read(fds[0], buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        chunks.emplace_back(buf.data(), static_cast<size_t>(n));
        if (chunks.size() == 1) {
            // With WNOHANG, 0 means the child still runs. If it has ended, this call collects it
            // and fills status, so the second waitpid must be skipped.
            running_at_banner = waitpid(pid, &status, WNOHANG) == 0;
            reaped = !running_at_banner;
        }
    }
    close(fds[0]);
    if (!reaped) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string all;
    for (const std::string& c : chunks) all += c;
    ASSERT_EQ(all.rfind("tarnu - Place & Route for Vireon FPGAs\n", 0), 0u) << all.substr(0, 200);
    EXPECT_NE(all.find("\nEnd of Place & Route\n"), std::string::npos);
    EXPECT_TRUE(running_at_banner) << "the first output came only when the run had ended";
    size_t cut = 0;
    // back() is valid because the loop stores no empty chunk; a carriage return counts as a line
    // end too.
    for (const std::string& c : chunks)
        if (c.back() != '\n' && c.back() != '\r') ++cut;
    EXPECT_EQ(cut, 0u) << cut << " of " << chunks.size() << " reads ended inside a line";
}
