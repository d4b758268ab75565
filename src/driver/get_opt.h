// Command-line parser: option rows tie a long and a short name to a variable;
// getopt consumes one option per call. Also the help text and the parameter dump.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Get_opt {

// The variable an option sets.
using TOptTarget = std::variant<std::monostate, int32_t*, double*, std::string*, bool*>;

enum OptType : int32_t { dt_integer = 1, dt_real = 2, dt_string = 3, dt_boolean = 4 };

struct TOption {
    int32_t no = 0;       // row number; in row 0 the number of rows
    std::string name;     // long name, used with "--" or "++"
    std::string short_;   // short name, used with "-" or "+"
    std::string legend;   // help text
    int32_t arg = 0;      // 0: no value; 1 or 2: takes a value
    bool hidden = false;  // left out of the help; dumped only with debug
    int32_t dtype = 0;    // OptType
    TOptTarget p_opt;
};

struct TOptError {
    int32_t code = 0;
    std::string text;
};

struct TOptResult {
    int32_t no = 0;       // matched row, 0 = none
    std::string opt_str;  // the option word, or the unconsumed text
    std::string arg_str;  // the value
    TOptError error;
};

inline const TOptError get_opt_error_arr[5] = {
    {0, ""},
    {1, "No parameter arguments found"},
    {2, "No valid option found"},
    {3, "Invalid option"},
    {4, "is not a number"},  // the value of an integer or real option; the target keeps its value
};

inline constexpr int32_t index_done = 2147483647;  // nothing left to parse

struct State {
    std::string options_inp;  // the part of the command line not yet consumed
};
inline State state;
inline void reset() { state = State{}; }

// Next option of the command line (Cmdline); consumes it and sets its variable.
// An integer or real value that does not convert is error 4.
TOptResult getopt(const std::vector<TOption>& options, int32_t count, int32_t& index);

// 1-based positions as the grammar states them.
int32_t EndofOption(const std::string& s, int32_t p);
int32_t find_separator(std::string_view s);
void clear_option(std::string& s, std::string_view t);

std::string OptionToStr(const TOptTarget& p, int32_t dtype);

// The help text.
std::string print_options(const std::vector<TOption>& options, int32_t count);
// Writes the parameter dump; returns an empty string.
std::string dump_params(const std::vector<TOption>& options, int32_t count, bool debug, bool verbose);

}  // namespace Get_opt
