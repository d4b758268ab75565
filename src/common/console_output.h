// Where the console's lines go. Text is collected until a line ends (line
// feed, or a carriage return that rewrites the line in place) and every
// completed line goes out at once, with one write to the file descriptor: a
// pipe or a log file receives the run line by line, and an interrupted run
// loses at most the line it was building. Console::flush shows the progress of
// an unfinished line (dots, counters) on a terminal only; elsewhere it waits
// for its line end, so a line is never split in two.
#pragma once

namespace Console {

// Everything pending, an unfinished line included; at the end of the run.
void finish();

// While alive, output goes to file descriptor fd instead of standard output
// (tests read it back through a pipe). Text still pending is written first.
class Redirect {
public:
    explicit Redirect(int fd);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int outer_;
};

}  // namespace Console
