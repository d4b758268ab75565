// Small services shared by every phase: pin references, count-prefixed lists,
// the listing line counter, bus ranges and literals in names, the time stamps
// of the "Time (s):" lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Fpga_utils {

// List whose element 0 holds the number of entries; entries are 1..count.
using Tarr = std::vector<int32_t>;
using TParr = Tarr*;

enum device_type { _screen = 0, _list = 1, _file = 2 };

struct State {
    device_type device = _screen;  // where listings go
    int32_t zeile = 0;             // lines listed since the last page break
    uint16_t ch = 0;               // 27 (ESC) asks listings to stop
    uint64_t toggle_val = 0;       // state of Toggle
    double StartDateTime = 0;      // time of day at program start (days)
    double DateTime = 0;           // latest progress stamp (days)
};
inline State state;
inline void reset() { state = State{}; }

// Line number of a pin reference, ignoring the inversion bit.
// Inversion bit of a pin reference.
inline constexpr uint32_t inv_bit = 0x80000000u;

inline int32_t line(int32_t ref) {
    return static_cast<int32_t>((static_cast<uint32_t>(ref) & 0x7FFFFFFFu) >> 9);
}

// Pin number with pin 0 standing for pin 1; callers pass ref & 0x1FF.
inline int32_t Pin(int32_t x) { return x == 0 ? 1 : x; }

inline void init_arr(Tarr& a) { a.assign(1, 0); }

inline void add_arr(Tarr& a, int32_t value) {
    if (a.empty()) a.push_back(0);
    int32_t count = a[0] + 1;
    a.resize(static_cast<size_t>(count) + 1);
    a[0] = count;
    a[count] = value;
}

inline void add_arr_unic(Tarr& a, int32_t value) {
    if (!a.empty())
        for (int32_t i = 1; i <= a[0]; ++i)
            if (a[i] == value) return;
    add_arr(a, value);
}

// The line break written into text files.
inline std::string slineBreak() { return "\n"; }

// Counts a listed line; the counter restarts after 20.
void Set_Zeile();

// The current time of day as a date-time value (days).
double Now();
// Seconds between StartDateTime and DateTime, as the "Time (s):" lines print them.
inline double elapsed_seconds() { return (state.DateTime - state.StartDateTime) * 86400.0; }
// Prints label and the seconds since the start, taking the time now.
void print_elapsed(const std::string& label);

// Last modification time of the file, local time: "yyyy-mm-dd hh:nn:ss"
// (the time left out at exactly midnight); "" when the file does not exist.
std::string get_compile_date_and_time(const std::string& file_name);
// The program's own file: the running executable, else the command word.
std::string program_file();

// Reads an integer the way the platform's standard conversion does, stopping
// at the first character that does not belong to it (leading blanks, one sign,
// "$", "0x" or "x" for hexadecimal); the value read so far, 0 for none.
int32_t read_number(std::string_view text);

// Bus range ("bus[15:8]", "[7:0]data") or Verilog literal ("8'hA5") in a name:
// sets hi/lo (-1 when none) and rewrites s (see the implementation).
void get_vektor(std::string& s, int32_t& hi, int32_t& lo);

// The number between the first "[" and the first "]"; -1 when none.
int32_t get_index(std::string_view name);

// Flips bit (n mod 32) of toggle_val; true when the bit is clear afterwards.
bool Toggle(int32_t n);

}  // namespace Fpga_utils
