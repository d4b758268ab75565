// The one writer of the program: every line the user sees goes through here,
// so tests can capture it.
#pragma once
#include <string>
#include <string_view>

namespace Console {

// Writes text as it stands, no line break added. A failed write throws
// Exceptions::InOutError.
void write(std::string_view text);
// Writes text and the platform line break.
void writeln(std::string_view text = {});
void flush();

// While alive, everything written goes into this object instead of stdout.
// Captures nest; the innermost one receives the text.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::string& text() const { return buf_; }
    void clear() { buf_.clear(); }

private:
    friend void write(std::string_view text);
    std::string buf_;
    Capture* outer_;
};

}  // namespace Console
