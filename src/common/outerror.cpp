/*
 * Turns message numbers and I/O result codes into console lines while keeping the run's error
 * state. IoResFileError stores the code, maps it to a message number and passes number and text to
 * Write_ERROR, which updates counters and flags and prints through Write_out.
 */
#include "common/outerror.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "common/console.h"

namespace Outerror {

void Write_out(std::string_view text, int maxlen) {
    std::string line(text);
    line += "\r\n";
    // The cut counts the line end too, so an overlong text loses its CR LF as well; a negative
    // maxlen turns the cut off.
    if (maxlen >= 0 && line.size() > static_cast<size_t>(maxlen)) line.resize(maxlen);
    // the line ends here, so the console writes it at once
    Console::write(line);
}

void Write_ERROR(int32_t nr, int level, int /*dest*/, std::string_view types, std::string_view values) {
    std::string line;
    switch (level) {
        case level_warning:
            state.warncnt += 1;
            line = "WARNING ";
            break;
        case level_error:
            state.errcnt += 1;
            state.error = true;
            line = "ERROR ";
            break;
        default:
            state.error = true;
            line = "FATAL-ERROR ";
            break;
    }
    line += std::to_string(nr);
    if (types == "S" && !values.empty()) line += ": " + std::string(values);
    // the file name a message names is not cut
    Write_out(line, static_cast<int>(std::max<size_t>(255, line.size() + 2)));
    if (level == level_fatal) state.fatal = true;
}

// Several codes can share a message, as 5 and 6 both give 4; a code without a case is its own
// message number.
int32_t message_number_of(uint16_t code) {
    switch (code) {
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5:
        case 6: return 4;
        case 15:
        case 152: return 8;
        case 100: return 5;
        case 101: return 6;
        case 103: return 43;
        case 104: return 15;
        case 105: return 16;
        case 150: return 7;
        case 159:
        case 160: return 9;
        default: return code;
    }
}

void IoResFileError(uint16_t code, int level, int dest, std::string_view name) {
    // Stored before the zero test, so a successful operation clears an earlier failure.
    state.IoRes = code;
    if (code == 0) return;
    if (dest < 4) Console::writeln();
    const int32_t nr = message_number_of(code);
    std::string what;
    switch (nr) {
        case 1: what = "file not found: "; break;
        case 2: what = "path not found: "; break;
        case 3: what = "too many open files: "; break;
        case 4: what = "file access denied: "; break;
        case 5: what = "read error: "; break;
        case 6: what = "write error: "; break;
        // Code 13 has no case in message_number_of and arrives here unchanged.
        case 13: what = "permission denied: "; break;
        case 43: what = "file not open: "; break;
        default: break;
    }
    Write_ERROR(nr, level, dest, "S", what + std::string(name));
}

void strup(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string AdrToStr(const void* p) {
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    // The length is fixed at four because the bytes, lowest first, may include zeros.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

void Close_Errmsg() { state.IoRes = 0; }

uint16_t io_code_from_errno(int err) {
    // Zero means that the system gave no reason; returning it as it is would look like success, so
    // a read error stands in.
    if (err <= 0) return io_read_error;
    if (err > 0xFFFF) return io_read_error;
    return static_cast<uint16_t>(err);
}

}  // namespace Outerror
