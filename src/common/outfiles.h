// The files a run writes: which ones it has created (so that a stopped run
// leaves no half-written output and no work file behind), the stop on a file
// that cannot be opened, created or written, and the checks of input files.
#pragma once
#include <string>
#include <vector>

namespace Outfiles {

struct State {
    std::vector<std::string> unfinished;  // created by this run, not yet complete
};
inline State state;
inline void reset() { state = State{}; }

// A file this run has just created; it goes again if the run stops before
// finished() (or keep_all()) is called for it.
void created(const std::string& name);
// The file is complete and stays.
void finished(const std::string& name);
// Everything created so far is complete (the end of a phase's output).
void keep_all();
// Removes what was created and not finished; called when the run stops.
void remove_unfinished();

// Prints a line naming the file and the system's reason (after the numbered
// message of the I/O error when a file cannot be opened or created), then
// stops with the exit code of the running phase. action: "open", "create",
// "write", "read".
[[noreturn]] void fail(const std::string& name, const std::string& action, int err);

// Why a file cannot serve as an input ("" when it can): missing, a folder,
// not a regular file (a device or pipe never ends), not readable.
std::string input_problem(const std::string& name);

}  // namespace Outfiles
