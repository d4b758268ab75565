#include "common/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/console_output.h"

namespace {

// A pipe whose read end never blocks: read() tells what has been written so far.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        EXPECT_EQ(::pipe(fd), 0);
        ::fcntl(fd[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    // What one read takes from the pipe: every write that has reached it.
    std::string take() const {
        char buf[4096];
        const ssize_t n = ::read(fd[0], buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
};

// A line reaches the pipe whole and at once, and nothing of it before its end;
// the progress flush of a half line does not split it on a pipe.
TEST(Console, WritesEveryLineWholeWhenItEnds) {
    Pipe p;
    {
        Console::Redirect to(p.fd[1]);
        Console::write("Routing ");
        Console::write(".");
        Console::flush();
        EXPECT_EQ(p.take(), "") << "a half line went out";
        Console::write(".\n");
        EXPECT_EQ(p.take(), "Routing ..\n");
        Console::writeln("Time (s):       0.5");
        EXPECT_EQ(p.take(), "Time (s):       0.5\n");
        // numbered messages end in CR LF; an in-place counter in CR alone
        Console::write("WARNING 5\r\n");
        EXPECT_EQ(p.take(), "WARNING 5\r\n");
        Console::write("Gatecount:     73\r");
        EXPECT_EQ(p.take(), "Gatecount:     73\r");
        Console::write("a\nb\nhalf");
        EXPECT_EQ(p.take(), "a\nb\n");
        Console::finish();
        EXPECT_EQ(p.take(), "half");
        Console::write("left at the end");
    }
    // the end of the redirection writes what is pending
    EXPECT_EQ(p.take(), "left at the end");
}

TEST(Console, CaptureTakesTheTextInstead) {
    Pipe p;
    Console::Redirect to(p.fd[1]);
    {
        Console::Capture cap;
        Console::writeln("captured");
        EXPECT_EQ(cap.text(), "captured\n");
    }
    EXPECT_EQ(p.take(), "");
}

}  // namespace
