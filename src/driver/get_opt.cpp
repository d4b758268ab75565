/*
 * Reads options out of one text and stores their values in the variables the rows point at. Each
 * getopt call cuts the first option out of the shared state.options_inp, so the calls depend on
 * one another: the first needs index 0, which fills the text, and the later ones go on with what
 * is left. Positions passed between the helpers are 1-based, while the std::string calls use
 * 0-based ones. The help text and the dump show whatever the variables hold at that moment.
 */
#include "driver/get_opt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/cmdline.h"
#include "common/console.h"
#include "common/strings_.h"

namespace Get_opt {

namespace {

std::string cut255(std::string_view s) { return std::string(s.substr(0, 255)); }

std::string pad(int32_t k) { return k > 0 ? std::string(static_cast<std::size_t>(k), ' ') : std::string(); }

int32_t len(std::string_view s) { return static_cast<int32_t>(s.size()); }

// Value text of an option: blanks and control characters trimmed, then one
// pair of enclosing single quotes removed.
std::string option_value(std::string_view t) {
    std::string v = Strings_::Trim(t);
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
    return v;
}

// False when a number does not convert (the target then keeps its value).
bool set_target(const TOption& row, const std::string& value) {
    // A row whose p_opt is null or holds a pointer of another type stores nothing and still counts
    // as success; false comes from a failed number conversion alone.
    switch (row.dtype) {
        case dt_integer:
            if (auto p = std::get_if<int32_t*>(&row.p_opt); p && *p) return Strings_::TryStrToInt(value, **p);
            break;
        case dt_real:
            if (auto p = std::get_if<double*>(&row.p_opt); p && *p) {
                char* end = nullptr;
                const double v = std::strtod(value.c_str(), &end);
                // strtod stops at the first character it cannot use and accepts inf and nan, so
                // 1.5x is caught by the end pointer and inf by isfinite.
                if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(v)) return false;
                **p = v;
            }
            break;
        case dt_string:
            if (auto p = std::get_if<std::string*>(&row.p_opt); p && *p) **p = value;
            break;
        case dt_boolean:
            if (auto p = std::get_if<bool*>(&row.p_opt); p && *p) {
                const std::string v = Strings_::lower(value);
                if (v == "1" || v == "on" || v == "true") **p = true;
                if (v == "0" || v == "off" || v == "false") **p = false;
            }
            break;
        default:
            break;
    }
    return true;
}

// Row 0 holds the row count, so the options start at 1; a count beyond the table is cut to its
// last index, and an empty table gives at most -1, which skips the loops.
int32_t last_row(const std::vector<TOption>& options, int32_t count) {
    return std::min<int32_t>(count, static_cast<int32_t>(options.size()) - 1);
}

}  // namespace

int32_t EndofOption(const std::string& s, int32_t p) {
    bool quoted = false;
    for (int32_t q = p + 1; q <= len(s); ++q) {
        const char c = s[static_cast<std::size_t>(q - 1)];
        if (c == '\'') quoted = !quoted;
        // A sign ends the option only after a blank and outside single quotes. In "-i a -o b "
        // with p = 2 the sign at 6 gives 5, so the trailing blank goes with the option; -n:-5
        // keeps its value, while "-n -5" splits into two options.
        if ((c == '+' || c == '-') && !quoted && q >= 2 && s[static_cast<std::size_t>(q - 2)] == ' ')
            return q - 1;
    }
    return len(s);
}

int32_t find_separator(std::string_view s) {
    const auto p = s.find_first_of(" :");
    // Without a separator the result is one past the end, so taking sep - 1 characters yields the
    // whole text; -om:2 gives 4 and the word -om.
    return p == std::string_view::npos ? len(s) + 1 : static_cast<int32_t>(p) + 1;
}

void clear_option(std::string& s, std::string_view t) {
    if (t.empty()) return;
    if (auto p = s.find(t); p != std::string::npos) s.erase(p, t.size());
}

TOptResult getopt(const std::vector<TOption>& options, int32_t count, int32_t& index) {
    TOptResult r;
    r.error = get_opt_error_arr[0];
    bool sign_set = false;
    std::string& inp = state.options_inp;
    if (index == 0) {
        inp.clear();
        for (const auto& a : Cmdline::arguments()) inp += a + " ";
    }

    // A sign starts an option at the start of the text or right after a
    // blank that follows a non-blank.
    std::size_t start = std::string::npos;
    bool in_word = false;
    for (std::size_t i = 0; i < inp.size(); ++i) {
        const char c = inp[i];
        if (c == ' ' && in_word) {
            in_word = false;
        } else if ((c == '-' || c == '+') && !in_word) {
            start = i;
            break;
        } else {
            in_word = true;
        }
    }
    // The pairs -+ and +- are refused by dropping the start, which leads into the branch below
    // with error 3; ++ and -- pass as the lead of a long name.
    bool mixed = false;
    if (start != std::string::npos && start + 1 < inp.size()) {
        const char sign = inp[start], next = inp[start + 1];
        if ((sign == '-' && next == '+') || (sign == '+' && next == '-')) {
            mixed = true;
            start = std::string::npos;
        }
    }
    // Nothing left is the normal end: the error stays at code 0 and index_done stops the caller's
    // loop. Leftover text without an option gives error 2 and is returned unconsumed.
    if (start == std::string::npos) {
        if (mixed)
            r.error = get_opt_error_arr[3];
        else if (!inp.empty())
            r.error = get_opt_error_arr[2];
        r.opt_str = cut255(inp);
        index = index_done;
        return r;
    }

    const auto s1 = static_cast<int32_t>(start) + 1;  // 1-based position of the sign
    // The search starts two places after the sign, past the second sign of a long name. For "-om 2
    // -i a " this gives s1 = 1, end = 6, t = "-om 2 " and sep = 4, so the word is -om and the
    // value 2.
    const int32_t end = EndofOption(inp, s1 + 1);
    const std::string t = inp.substr(start, static_cast<std::size_t>(end - s1 + 1));
    const int32_t sep = find_separator(t);
    const std::string word = t.substr(0, static_cast<std::size_t>(sep - 1));

    const TOption* row = nullptr;
    for (int32_t i = 1; i <= last_row(options, count); ++i) {
        const TOption& o = options[static_cast<std::size_t>(i)];
        if (word == "+" + o.short_ || word == "++" + o.name || word == "-" + o.short_ ||
            word == "--" + o.name) {
            row = &o;
            break;
        }
    }
    if (!row) {
        r.error = get_opt_error_arr[2];
        r.opt_str = cut255(word);
        index = index_done;
        return r;
    }
    r.opt_str = cut255(word);
    r.no = row->no;
    // The sign alone sets a Boolean, + to true and - to false, so a row that also takes a value
    // may go without it; a recognised value is stored afterwards and overrides the sign.
    if (row->dtype == dt_boolean) {
        if (auto p = std::get_if<bool*>(&row->p_opt); p && *p) {
            **p = word[0] == '+';
            sign_set = true;
        }
    }
    if (row->arg > 0) {
        const std::string value =
            option_value(sep <= len(t) ? std::string_view(t).substr(static_cast<std::size_t>(sep)) : "");
        if (value.empty() && !sign_set) {
            r.error = get_opt_error_arr[1];
            // The option is removed although its value is missing; left in place, the next call
            // would find it again.
            index += 1;
            clear_option(inp, t);
            return r;
        }
        r.arg_str = cut255(value);
        if (!set_target(*row, value)) r.error = get_opt_error_arr[4];
    }
    index += 1;
    clear_option(inp, t);
    return r;
}

std::string OptionToStr(const TOptTarget& p, int32_t dtype) {
    switch (dtype) {
        case dt_integer:
            if (auto v = std::get_if<int32_t*>(&p); v && *v) return std::to_string(**v);
            break;
        case dt_real:
            if (auto v = std::get_if<double*>(&p); v && *v) {
                char buf[64];
                auto res = std::to_chars(buf, buf + sizeof buf, **v);
                return std::string(buf, res.ptr);
            }
            break;
        case dt_string:
            if (auto v = std::get_if<std::string*>(&p); v && *v) return **v;
            break;
        case dt_boolean:
            if (auto v = std::get_if<bool*>(&p); v && *v) return **v ? "True" : "False";
            break;
        default:
            break;
    }
    return {};
}

// The defaults shown are the variables' present values, so options read before the help option
// already appear in them.
std::string print_options(const std::vector<TOption>& options, int32_t count) {
    std::string prog = Cmdline::command_word();
    if (auto p = prog.rfind('/'); p != std::string::npos) prog = prog.substr(p + 1);
    if (auto p = prog.find(".exe"); p != std::string::npos) prog.resize(p);
    const std::string lf = "\n";
    // Every option the parser takes, hidden ones included; Boolean options
    // are shown with the signs that set and reset them.
    std::string a = prog + lf + "usage: " + prog + " -i <input> -o <output> [options]" + lf + lf +
                    "Boolean options are set by +X and reset by -X (++name and --name with the long name)." + lf +
                    "Options with a value take it after a blank or a colon (-om 2, -om:2)." + lf + lf + "options:" +
                    lf;
    for (int32_t i = 1; i <= last_row(options, count); ++i) {
        const TOption& o = options[static_cast<size_t>(i)];
        const bool flag = o.dtype == dt_boolean && o.no != 1;  // help is an action, not a switch
        std::string l;
        // The widths add up so that the legend starts after 46 characters: 16 + 4 + 10 + 16 for a
        // row with a value, 18 + 5 + 7 + 16 for a switch without one, as long as the names fit
        // their columns. A row without a short name starts with a tab instead.
        if (o.short_.empty())
            l += "\t";
        else if (flag)
            l += "  +/-" + o.short_ + "," + pad(12 - len(o.short_));
        else if (o.arg != 0)
            l += "  -" + o.short_ + " <arg>," + pad(6 - len(o.short_));
        else
            l += "  -" + o.short_ + "," + pad(12 - len(o.short_));
        l += flag ? "++/--" + o.name : "  --" + o.name;
        if (o.arg != 0)
            l += " <arg>    ";
        else if (flag)
            l += pad(7);
        else
            l += pad(10);
        l += pad(16 - len(o.name)) + o.legend;
        const std::string value = OptionToStr(o.p_opt, o.dtype);
        if (flag)
            l += value == "True" ? " (default: on)" : " (default: off)";
        else if (o.arg != 0 && !value.empty())
            l += " (default: " + value + ")";
        a += l + lf;
    }
    // the default SDF is in a form Icarus cannot read: say where to get one it can
    a += lf + "Simulation: <output>_00.v is the fast-simulation netlist (-fs: the normal form), for the cell" + lf +
         "models of share/tarnu/simlib. Icarus Verilog cannot read the default <output>_00.sdf; +ics" + lf +
         "writes the SDF in the form Icarus reads (compile with -gspecify)." + lf;
    return a + lf;
}

std::string dump_params(const std::vector<TOption>& options, int32_t count, bool debug, bool verbose) {
    Console::writeln("Command line Options:");
    for (int32_t i = 1; i <= last_row(options, count); ++i) {
        const TOption& o = options[static_cast<std::size_t>(i)];
        if (o.hidden && !debug) continue;
        std::string value = OptionToStr(o.p_opt, o.dtype);
        for (char& c : value)
            if (c == ',') c = '.';
        std::string l = Strings_::rstr(o.short_ + ":", 9) + " " + Strings_::rstr(value, 7);
        if (verbose) l += "   " + o.legend;
        Console::writeln(l);
    }
    return {};
}

}  // namespace Get_opt
