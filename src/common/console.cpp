#include "common/console.h"

#include <cstdio>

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
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void writeln(std::string_view text) {
    write(text);
    write("\n");
}

void flush() {
    if (!active) std::fflush(stdout);
}

Capture::Capture() : outer_(active) { active = this; }
Capture::~Capture() { active = outer_; }

}  // namespace Console
