/*
 * Tracks the output files a run has begun and removes them if it stops early. Names enter the list
 * through created() and leave it through finished() or keep_all(); what remains is deleted by
 * remove_unfinished() or by the signal handler. Changes to the list happen with the handled
 * signals blocked, so the handler does not meet a half-changed vector.
 */
#include "common/outfiles.h"
#include "common/outfiles_signal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <csignal>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"
#include "common/outerror.h"
#include "netlist/caeconst.h"

namespace Outfiles {

namespace {

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The list is read by the interrupt handler: the signals wait while it changes.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : cleanup_signals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    // Restores the saved mask instead of unblocking, so signals that were already blocked before
    // stay blocked.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_{};
};

// The default action is restored and the signal raised again, so the parent process sees a death
// by signal. The signal is blocked while its handler runs, so the raised one takes effect on
// return.
extern "C" void on_interrupt(int sig) {
    // only unlink and write here: both are safe in a signal handler
    for (const auto& name : state.unfinished) ::unlink(name.c_str());
    static const char text[] = "\nInterrupted: the work file and the unfinished output files are removed\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text, sizeof text - 1);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void created(const std::string& name) {
    const SignalsHeld held;
    auto& u = state.unfinished;
    // A name is listed once even when its file is created again.
    if (std::find(u.begin(), u.end(), name) == u.end()) u.push_back(name);
}

void finished(const std::string& name) {
    const SignalsHeld held;
    auto& u = state.unfinished;
    u.erase(std::remove(u.begin(), u.end(), name), u.end());
}

void keep_all() {
    const SignalsHeld held;
    state.unfinished.clear();
}

void remove_unfinished() {
    const SignalsHeld held;
    for (const auto& name : state.unfinished) std::remove(name.c_str());
    state.unfinished.clear();
}

void install_signal_cleanup() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    // All three signals are masked during the handler, so a second, different one cannot interrupt
    // the removal.
    for (int s : cleanup_signals) sigaddset(&sa.sa_mask, s);
    for (int s : cleanup_signals) sigaction(s, &sa, nullptr);
}

void fail(const std::string& name, const std::string& action, int err) {
    // the numbered message belongs to the file layer's open and create
    // results; a failed write (a full disk) is told by the named line alone
    if (action == "open" || action == "create")
        Outerror::IoResFileError(Outerror::io_code_from_errno(err), Outerror::level_fatal, 0, name);
    else
        Outerror::state.IoRes = static_cast<uint16_t>(Outerror::io_code_from_errno(err));
    // A short write may come without an errno value, hence the general text when err is 0.
    std::string reason = err > 0 ? std::strerror(err) : "the data could not be written completely";
    Console::writeln("FATAL ERROR: Cannot " + action + " " + name + ": " + reason);
    Caeconst::halt_procedure(Caeconst::phase());
}

std::string input_problem(const std::string& name) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes the type tests below.
    if (::stat(name.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is no regular file";
    if (::access(name.c_str(), R_OK) != 0) return std::strerror(errno);
    return {};
}

}  // namespace Outfiles
