#include "common/console.h"

#include <unistd.h>

#include <cerrno>

#include "common/console_output.h"
#include "common/exceptions.h"

namespace Console {
namespace {

struct State {
    Capture* active = nullptr;
    std::string pending;  // text of the line being built
    int fd = STDOUT_FILENO;
    int tty = -1;  // -1 not asked yet, else whether fd is a terminal
};
State state;

// One write call for the whole text (the kernel may take it in parts).
void put(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(state.fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Exceptions::InOutError("write to standard output failed");
        text.remove_prefix(static_cast<size_t>(n));
    }
}

bool on_terminal() {
    if (state.tty < 0) state.tty = ::isatty(state.fd) == 1 ? 1 : 0;
    return state.tty == 1;
}

// Writes and forgets the pending text up to (not including) position end.
void put_pending(size_t end) {
    const std::string out = state.pending.substr(0, end);
    state.pending.erase(0, end);
    put(out);
}

}  // namespace

void write(std::string_view text) {
    if (text.empty()) return;
    if (state.active) {
        state.active->buf_ += text;
        return;
    }
    state.pending += text;
    const size_t end = state.pending.find_last_of("\n\r");
    if (end != std::string::npos) put_pending(end + 1);
}

void writeln(std::string_view text) {
    std::string line(text);
    line += '\n';
    write(line);
}

void flush() {
    if (!state.active && !state.pending.empty() && on_terminal()) put_pending(state.pending.size());
}

void finish() {
    if (!state.active && !state.pending.empty()) put_pending(state.pending.size());
}

Capture::Capture() : outer_(state.active) { state.active = this; }
Capture::~Capture() { state.active = outer_; }

Redirect::Redirect(int fd) : outer_(state.fd) {
    finish();
    state.fd = fd;
    state.tty = -1;
}

Redirect::~Redirect() {
    try {
        finish();
    } catch (const Exceptions::InOutError&) {
        state.pending.clear();
    }
    state.fd = outer_;
    state.tty = -1;
}

}  // namespace Console
