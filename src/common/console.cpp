#include "common/console.h"

#include <cstdio>

#include "common/exceptions.h"

namespace Console {
namespace {
Capture* active = nullptr;
}

void write(std::string_view text) {
    if (text.empty()) return;
    if (active) {
        active->buf_ += text;
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw Exceptions::InOutError("write to standard output failed");
}

void writeln(std::string_view text) {
    write(text);
    write("\n");
}

void flush() {
    if (!active && std::fflush(stdout) != 0)
        throw Exceptions::InOutError("write to standard output failed");
}

Capture::Capture() : outer_(active) { active = this; }
Capture::~Capture() { active = outer_; }

}  // namespace Console
