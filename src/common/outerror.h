// Numbered messages ("WARNING n", "ERROR n", "FATAL-ERROR n") and the
// translation of file I/O results into them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace Outerror {

enum Level : int { level_warning = 0, level_error = 1, level_fatal = 2 };

struct State {
    bool error = false;
    bool fatal = false;
    int32_t errcnt = 0;
    int32_t warncnt = 0;
    uint16_t IoRes = 0;  // I/O result of the last checked file operation
    int32_t msglev = 10;
    int32_t em = 0;      // output medium; 0 = console
};
inline State state;
inline void reset() { state = State{}; }

// Counts and prints a numbered message; never stops the run. A string
// parameter (types "S") is shown after the number: "FATAL-ERROR 1: <text>".
void Write_ERROR(int32_t nr, int level, int dest = 0, std::string_view types = {},
                 std::string_view values = {});

// Records an I/O result; a non-zero one prints its numbered message with
// what the result means and the file's name as given.
void IoResFileError(uint16_t code, int level, int dest, std::string_view name);

// Appends carriage return and line feed (cut to maxlen) and writes the line.
void Write_out(std::string_view text, int maxlen = 255);

inline bool Printer_ready() { return false; }

// The packed form of a string parameter for Write_ERROR: the low four bytes
// of the pointer (never shown).
std::string AdrToStr(const void* p);

// "a".."z" to upper case in place.
void strup(std::string& s);

// Clears the pending I/O result at the end of the run.
void Close_Errmsg();

// The message number that belongs to an I/O result code.
int32_t message_number_of(uint16_t code);

// I/O result codes of the file layer for common failures.
uint16_t io_code_from_errno(int err);
inline constexpr uint16_t io_read_error = 100;
inline constexpr uint16_t io_write_error = 101;
inline constexpr uint16_t io_not_open = 103;

}  // namespace Outerror
