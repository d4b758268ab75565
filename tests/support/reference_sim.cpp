/*
 * Simulates a Verilog design with Icarus under generated inputs and compares the recorded outputs
 * of two such runs. parse_module_ports reads the top module's ports, make_stimulus turns them into
 * lines of bit strings, and simulate writes a testbench, compiles and runs it and reads the
 * samples back as a Response. Stimulus and Response have text forms that share one parser, and
 * simulate_cached keeps responses on disk under a key made from the tools, the testbench, the
 * stimulus and the sources. Column k of a value line belongs to port k of the list beside it, so
 * the two must change together.
 */
#include "support/reference_sim.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "support/build_cache.h"
#include "support/run_tarnu.h"
#include "support/yosys_flow.h"

namespace TestSupport {

namespace fs = std::filesystem;

namespace {

// simulate passes this to the compile and to the simulation separately, so the two do not share
// one allowance.
constexpr int kToolTimeoutSeconds = 120;

// ---------------------------------------------------------------- port parser

bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// A dollar sign may stand inside a Verilog identifier but not begin one, hence the difference from
// ident_start.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Replaces comments and attributes by blanks; string literals stay.
std::string strip_comments(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '"') {
            // A string is copied whole, so that // inside it does not start a comment. A backslash
            // steps over two characters, which keeps an escaped quote from ending the string.
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '"') j += (s[j] == '\\') ? 2 : 1;
            // An escape at the very end can carry j past the text, so the position is clamped
            // before it is used.
            j = std::min(j + 1, s.size());
            out.append(s, i, j - i);
            i = j;
        } else if (s.compare(i, 2, "//") == 0) {
            std::size_t j = s.find('\n', i);
            i = (j == std::string::npos) ? s.size() : j;
            out += ' ';
        } else if (s.compare(i, 2, "/*") == 0) {
            std::size_t j = s.find("*/", i + 2);
            i = (j == std::string::npos) ? s.size() : j + 2;
            out += ' ';
        } else if (s.compare(i, 2, "(*") == 0) {
            // An opening (* is an attribute unless the next character other than blanks closes the
            // parenthesis. In that case only the parenthesis is copied, and the star is read as
            // ordinary text in the next turn.
            std::size_t k = s.find_first_not_of(" \t\r\n", i + 2);
            if (k != std::string::npos && s[k] == ')') {  // @(*)
                out += s[i++];
                continue;
            }
            std::size_t j = s.find("*)", i + 2);
            i = (j == std::string::npos) ? s.size() : j + 2;
            out += ' ';
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Cuts the text into names, numbers, strings and single characters. A based number such as 8'hFF
// stays one token, whereas [7:0] gives five, which is the form read_range takes apart.
std::vector<std::string> tokenize(const std::string& s) {
    std::vector<std::string> t;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\\') {
            // an escaped name that is a plain identifier is that identifier (\dist == dist)
            std::size_t j = i + 1;
            while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            // A name such as \a.b that is no plain identifier keeps its backslash, by which vname
            // later knows that it needs the escaped form.
            std::string name = s.substr(i + 1, j - i - 1);
            bool plain = !name.empty() && ident_start(name[0]);
            for (char ch : name) plain = plain && ident_char(ch);
            t.push_back(plain ? name : s.substr(i, j - i));
            i = j;
        } else if (ident_start(c) || c == '$') {
            std::size_t j = i + 1;
            while (j < s.size() && ident_char(s[j])) ++j;
            t.push_back(s.substr(i, j - i));
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '\'') {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '\'' || s[j] == '?'))
                ++j;
            t.push_back(s.substr(i, j - i));
            i = j;
        } else if (c == '"') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '"') j += (s[j] == '\\') ? 2 : 1;
            j = std::min(j + 1, s.size());
            t.push_back(s.substr(i, j - i));
            i = j;
        } else {
            t.push_back(std::string(1, c));
            ++i;
        }
    }
    return t;
}

bool is_direction(const std::string& t) { return t == "input" || t == "output" || t == "inout"; }

PortDir direction_of(const std::string& t) {
    if (t == "input") return PortDir::Input;
    if (t == "output") return PortDir::Output;
    return PortDir::Inout;
}

// Words that may stand between a direction and the range or name. The parser skips them, so net
// type and signedness do not reach the Port it builds.
bool is_type_word(const std::string& t) {
    return t == "wire" || t == "reg" || t == "logic" || t == "tri" || t == "var" || t == "signed" ||
           t == "unsigned" || t == "wand" || t == "wor" || t == "supply0" || t == "supply1";
}

// Takes unsigned decimal digits only, nine at most, so that std::stoi cannot overflow an int. A
// sign or a parameter name makes it fail and leaves v as it was.
bool parse_int(const std::string& t, int& v) {
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = std::stoi(t);
    return true;
}

// A read position in a token list that it refers to but does not own, so the list must outlive it.
// Reading past the end yields an empty string, which lets callers compare with the token they
// expect without testing for the end first.
struct Cursor {
    const std::vector<std::string>& t;
    std::size_t i = 0;
    bool at_end() const { return i >= t.size(); }
    const std::string& peek() const {
        static const std::string empty;
        return i < t.size() ? t[i] : empty;
    }
    std::string take() { return i < t.size() ? t[i++] : std::string(); }
};

// Reads [left:right] at the cursor; a range that is no pair of integers is an error.
bool read_range(Cursor& c, int& left, int& right, std::string& error) {
    // The caller has already peeked at the opening bracket, so it is dropped unchecked. The bounds
    // keep their source order: [0:7] gives left 0 and right 7.
    c.take();  // [
    std::string a = c.take();
    std::string colon = c.take();
    std::string b = c.take();
    std::string close = c.take();
    if (colon != ":" || close != "]" || !parse_int(a, left) || !parse_int(b, right)) {
        error = "port range is not [integer:integer]";
        return false;
    }
    return true;
}

// Skips a balanced group starting at an opening token.
void skip_group(Cursor& c) {
    // The three kinds of bracket share one count, which is enough where brackets match. A group
    // that is never closed ends with the tokens.
    int depth = 0;
    while (!c.at_end()) {
        std::string x = c.take();
        if (x == "(" || x == "[" || x == "{") ++depth;
        if (x == ")" || x == "]" || x == "}") {
            if (--depth == 0) return;
        }
    }
}

}  // namespace

// Works on tokens, without preprocessing or elaboration: it finds the module, skips a parameter
// list, splits the port list and then takes one of two ways, depending on whether the first entry
// begins with a direction. Ports come out in header order, which fixes the columns of stimulus and
// response. After a failure out may be partly filled.
bool parse_module_ports(const std::string& text, const std::string& top, ModulePorts& out,
                        std::string& error) {
    const std::vector<std::string> toks = tokenize(strip_comments(text));
    Cursor c{toks};
    bool found = false;
    while (!c.at_end()) {
        std::string x = c.take();
        if ((x == "module" || x == "macromodule") && c.peek() == top) {
            c.take();
            found = true;
            break;
        }
    }
    if (!found) {
        error = "module " + top + " not found";
        return false;
    }
    // Cleared only once the module is found; a failure before this point leaves out as the caller
    // passed it.
    out = ModulePorts{};
    out.top = top;
    if (c.peek() == "#") {
        c.take();
        if (c.peek() != "(") {
            error = "module " + top + ": parameter list expected after #";
            return false;
        }
        skip_group(c);
    }
    // the port list, split at the commas of its top level
    std::vector<std::vector<std::string>> items;
    if (c.peek() == "(") {
        c.take();
        // Depth counts the brackets opened inside the list, so a comma within them does not split
        // an entry and only a closing parenthesis at depth 0 ends the list.
        int depth = 0;
        items.emplace_back();
        for (;;) {
            if (c.at_end()) {
                error = "module " + top + ": port list not closed";
                return false;
            }
            std::string x = c.take();
            if (depth == 0 && x == ")") break;
            if (x == "(" || x == "[" || x == "{") ++depth;
            if (x == ")" || x == "]" || x == "}") --depth;
            if (depth == 0 && x == ",") {
                items.emplace_back();
                continue;
            }
            items.back().push_back(x);
        }
        // An empty pair of parentheses leaves one entry without tokens. It means no ports and must
        // go, because the test below reads the first token of the first entry.
        if (items.size() == 1 && items[0].empty()) items.clear();
    }
    if (c.take() != ";") {
        error = "module " + top + ": ';' expected after the port list";
        return false;
    }

    const bool ansi = !items.empty() && is_direction(items[0][0]);
    if (ansi) {
        // Direction and range carry over from entry to entry. In input [3:0] a, b, output c the
        // port b is also an input with range 3:0, while c starts afresh with -1, -1, the mark of a
        // port without a range.
        PortDir dir = PortDir::Input;
        int left = -1, right = -1;
        for (const auto& item : items) {
            Cursor ic{item};
            if (is_direction(ic.peek())) {
                dir = direction_of(ic.take());
                left = right = -1;
            }
            while (is_type_word(ic.peek())) ic.take();
            if (ic.peek() == "[") {
                if (!read_range(ic, left, right, error)) {
                    error = "module " + top + ": " + error;
                    return false;
                }
            }
            std::string name = ic.take();
            if (name.empty() || !(ident_start(name[0]) || name[0] == '\\')) {
                error = "module " + top + ": cannot read port declaration";
                return false;
            }
            // A bracket after the name makes the port an array, which a single bit string per port
            // cannot express.
            if (ic.peek() == "[") {
                error = "module " + top + ": port " + name + " is an array";
                return false;
            }
            out.ports.push_back(Port{name, dir, left, right});
        }
        return true;
    }

    // port names in the header, declarations in the body
    std::vector<bool> declared;
    // In this style the header gives only names and their order. The direction Input is
    // provisional until the body declares the port, and declared records which ones have been.
    for (const auto& item : items) {
        if (item.size() != 1 || !(ident_start(item[0][0]) || item[0][0] == '\\')) {
            error = "module " + top + ": port list entry is not a plain name";
            return false;
        }
        out.ports.push_back(Port{item[0], PortDir::Input, -1, -1});
        declared.push_back(false);
    }
    auto find_port = [&](const std::string& n) -> int {
        for (std::size_t k = 0; k < out.ports.size(); ++k)
            if (out.ports[k].name == n) return static_cast<int>(k);
        return -1;
    };
    // Declarations are looked for only where a statement can begin: after a semicolon, begin, end,
    // endcase or a skipped function or task.
    bool statement_start = true;
    while (!c.at_end() && c.peek() != "endmodule") {
        std::string x = c.peek();
        // Functions and tasks have inputs and outputs of their own, which may bear a port's name.
        // Their bodies are skipped so that these are not taken for the module's.
        if (x == "function" || x == "task") {
            const std::string end = "end" + x;
            while (!c.at_end() && c.peek() != end) c.take();
            c.take();
            statement_start = true;
            continue;
        }
        if (statement_start && (is_direction(x) || x == "wire" || x == "reg")) {
            c.take();
            const bool port_decl = is_direction(x);
            PortDir dir = port_decl ? direction_of(x) : PortDir::Input;
            while (is_type_word(c.peek())) c.take();
            int left = -1, right = -1;
            bool ranged = false;
            if (c.peek() == "[") {
                std::string range_error;
                ranged = read_range(c, left, right, range_error);
                if (!ranged && port_decl) {
                    error = "module " + top + ": " + range_error;
                    return false;
                }
            }
            // names up to ';', each optionally followed by = value
            int depth = 0;
            // Only the first token of each piece between commas is a name; the rest is an initial
            // value. In wire a = b & c, d; the names a and d are looked up, b and c are not.
            bool expect_name = true;
            while (!c.at_end()) {
                std::string y = c.take();
                if (depth == 0 && y == ";") break;
                if (y == "(" || y == "[" || y == "{") ++depth;
                if (y == ")" || y == "]" || y == "}") --depth;
                if (depth == 0 && y == ",") {
                    expect_name = true;
                    continue;
                }
                if (!expect_name) continue;
                expect_name = false;
                int k = find_port(y);
                if (k < 0) continue;
                Port& p = out.ports[static_cast<std::size_t>(k)];
                // A direction declaration sets the port outright. A wire or reg declaration only
                // adds a range that the port lacks: output q; reg [3:0] q; gives q the range 3:0.
                if (port_decl) {
                    p.dir = dir;
                    p.left = left;
                    p.right = right;
                    declared[static_cast<std::size_t>(k)] = true;
                } else if (ranged && !p.is_vector()) {
                    p.left = left;
                    p.right = right;
                }
            }
            statement_start = true;
            continue;
        }
        c.take();
        statement_start = (x == ";" || x == "begin" || x == "end" || x == "endcase");
    }
    // A name without a direction fails the whole parse; left as the provisional Input, an output
    // would become a stimulus column.
    for (std::size_t k = 0; k < out.ports.size(); ++k) {
        if (!declared[k]) {
            error = "module " + top + ": port " + out.ports[k].name + " has no direction";
            return false;
        }
    }
    return true;
}

bool read_module_ports(const std::string& path, const std::string& top, ModulePorts& out,
                       std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    return parse_module_ports(s.str(), top, out, error);
}

// ---------------------------------------------------------------- stimulus

std::uint64_t Rng::next() {
    // The splitmix64 scheme: a counter moves on by a fixed constant and its value is scrambled by
    // shifts and multiplications. Unsigned arithmetic wraps by definition, so a seed gives the
    // same sequence on every platform.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

namespace {

std::string lower(std::string s) {
    // std::tolower is defined only for unsigned char values and EOF, hence the cast of a possibly
    // negative char.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Names taken for a reset when the options give none. Whole names are compared, without regard to
// case, so soft_reset is not recognised and gets random values like other inputs.
bool is_default_reset(const std::string& name) {
    const std::string n = lower(name);
    return n == "rst" || n == "reset" || n == "rst_n" || n == "rstn" || n == "reset_n" || n == "resetn";
}

}  // namespace

// Builds the input values of the whole run in advance, one line per phase of each cycle and one
// column per input other than the clock. The seed is the only source of chance, so equal ports and
// options give equal lines. Options that cannot be met raise std::invalid_argument.
Stimulus make_stimulus(const ModulePorts& ports, const StimulusOptions& options) {
    Stimulus s;
    s.top = ports.top;
    for (const Port& p : ports.ports) {
        if (p.dir == PortDir::Inout) throw std::invalid_argument("inout port " + p.name + " is not supported");
        if (p.dir != PortDir::Input) continue;
        // The clock gets no column because the testbench drives it. An input of that name with a
        // range is treated as data.
        if (p.name == options.clock && !p.is_vector()) {
            s.clock = p.name;
            continue;
        }
        // Without a reset in the options the first input with a usual name wins, and later ones
        // stay ordinary inputs. A name from the options must match exactly, case included. The
        // reset is also listed in inputs, so it has a column.
        if (options.reset.empty() ? (s.reset.empty() && is_default_reset(p.name)) : p.name == options.reset)
            s.reset = p.name;
        s.inputs.push_back(p);
    }
    if (!options.reset.empty() && s.reset.empty())
        throw std::invalid_argument("reset input " + options.reset + " not found");
    if (!s.reset.empty()) {
        // The polarity comes from the last letter of the name, also for a reset named in the
        // options: rst_n is active at 0, rst at 1.
        s.reset_active = lower(s.reset).back() == 'n' ? 0 : 1;
        s.reset_cycles = options.reset_cycles;
    }
    if (options.phases < 1) throw std::invalid_argument("phases must be at least 1");
    s.phases = options.phases;
    // the column of each input a fill drives
    auto column = [&](const std::string& name) {
        for (std::size_t k = 0; k < s.inputs.size(); ++k)
            if (s.inputs[k].name == name && name != s.reset) return k;
        throw std::invalid_argument("fill input " + name + " is not an input of " + ports.top + " (or is its reset)");
    };
    int fill_cycles = 0;
    for (const Fill& f : options.fills) {
        // Called for its check alone: an unknown fill input throws here, before any value is
        // drawn.
        if (!f.counter.empty()) column(f.counter);
        for (const auto& [name, value] : f.held) column(name);
        // Fills run side by side from the same cycle, so the longest one sets the length of the
        // filling stretch.
        fill_cycles = std::max(fill_cycles, f.cycles);
    }
    // Filling starts when the initial reset is over. With 2 reset cycles and a longest fill of 16,
    // the fill takes cycles 2 to 17 and setup_cycles is 18.
    const int fill_start = s.reset.empty() ? 0 : s.reset_cycles;
    s.setup_cycles = fill_cycles > 0 ? fill_start + fill_cycles : s.reset.empty() ? 0 : s.reset_cycles;
    // value as a bit string of p's width, left index first
    auto bits_of = [](const Port& p, std::uint64_t v) {
        // The low bit of v goes to the right end. Bits above the port's width are dropped and
        // positions past 64 stay 0: the value 9 in a port of width 3 gives 001.
        std::string bits(static_cast<std::size_t>(p.width()), '0');
        for (std::size_t b = 0; b < bits.size() && b < 64; ++b)
            if ((v >> b) & 1) bits[bits.size() - 1 - b] = '1';
        return bits;
    };
    // The number is used as a divisor below, so 0 must not get through.
    if (options.reset_pulse_every < 1) throw std::invalid_argument("reset_pulse_every must be at least 1");
    const int every = options.reset_pulse_every;
    Rng rng(options.seed);
    // The fill is added to the requested cycles and does not use them up: 100 cycles with a fill
    // of 16 make 116, which is 232 lines at two phases.
    const int cycles = options.cycles + fill_cycles;
    for (int k = 0; k < cycles * options.phases; ++k) {
        std::vector<std::string> line;
        const int cycle = k / options.phases;
        const bool filling = cycle >= fill_start && cycle < fill_start + fill_cycles;
        for (const Port& p : s.inputs) {
            std::string bits(static_cast<std::size_t>(p.width()), '0');
            if (p.name == s.reset) {
                // a pulse in about one phase of reset_pulse_every, none while filling
                const bool active = cycle < s.reset_cycles ||
                                    (!filling && options.reset_pulses &&
                                     rng.next() % static_cast<std::uint64_t>(every) == 0);
                // The condition above stops at the first part that settles it, so no random number
                // is drawn for the reset in the initial cycles, while filling or with pulses off.
                // Switching pulses on therefore also changes the values drawn after it.
                const char level = static_cast<char>('0' + (active ? s.reset_active : 1 - s.reset_active));
                bits.assign(bits.size(), level);
            } else if (options.corners > 0 && p.is_vector() &&
                       rng.next() % static_cast<std::uint64_t>(options.corners) == 0) {
                // About one in options.corners vector values becomes all ones or all zeros,
                // patterns that independent random bits hardly ever give on a wide port.
                bits.assign(bits.size(), rng.bit() ? '1' : '0');
            } else {
                for (char& b : bits) b = rng.bit() ? '1' : '0';
            }
            line.push_back(bits);
        }
        // The random values are drawn first and then overwritten. Changing which inputs a fill
        // drives, or their values, thus leaves the draws of the other inputs as they were. Where
        // two fills drive the same input, the later one in the list wins.
        if (filling)
            for (const Fill& f : options.fills) {
                const int i = cycle - fill_start;
                // A shorter fill has ended; its inputs are random again while longer ones go on.
                if (i >= f.cycles) continue;
                if (!f.counter.empty()) {
                    const std::size_t c = column(f.counter);
                    // The counter moves once per cycle, not per phase, so all phases of a cycle
                    // see one value. A start of 5 gives 8 in the fourth cycle of the fill.
                    line[c] = bits_of(s.inputs[c], f.start + static_cast<std::uint64_t>(i));
                }
                for (const auto& [name, value] : f.held) {
                    const std::size_t h = column(name);
                    line[h] = bits_of(s.inputs[h], value);
                }
            }
        s.values.push_back(std::move(line));
    }
    return s;
}

// Hashes the name byte by byte, so that a name gives the same seed in every run and on every
// platform, which std::hash does not promise. The cast keeps the result independent of whether
// char is signed.
std::uint64_t name_seed(const std::string& name) {
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

// ---------------------------------------------------------------- file formats

namespace {

void format_port(std::ostringstream& o, const char* kind, const Port& p) {
    o << kind << ' ' << p.name;
    if (p.is_vector()) o << ' ' << p.left << ' ' << p.right;
    o << '\n';
}

void format_values(std::ostringstream& o, const std::vector<std::vector<std::string>>& values, int phases = 1) {
    // The count is in whole cycles although one line follows per phase: 8 lines at two phases are
    // announced as 4. The phases passed here must be those the header states, because the reader
    // multiplies by them again.
    o << "cycles " << values.size() / static_cast<std::size_t>(phases) << '\n';
    for (const auto& line : values) {
        for (std::size_t k = 0; k < line.size(); ++k) o << (k ? " " : "") << line[k];
        o << '\n';
    }
}

// Shared reader of both formats: header lines until "cycles", then values.
struct VectorFile {
    std::string top;
    std::string clock;
    std::string reset;
    int reset_active = 1;
    int reset_cycles = 0;
    bool has_reset = false;
    // Holds for files without a phases line, which format_stimulus writes only for more than one
    // phase.
    int phases = 1;
    int setup_cycles = 0;
    std::vector<Port> ports;
    std::vector<std::vector<std::string>> values;
};

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string x;
    while (in >> x) w.push_back(x);
    return w;
}

// Reads in two states: while cycles is below 0 the header is open, and the cycles line closes it.
// port_word also tells the formats apart, since clock, reset, setup and phases lines are accepted
// only when it is input. Errors carry the line number, except those found after the last line.
bool parse_vector_file(const std::string& text, const std::string& magic, const std::string& port_word,
                       const std::string& allowed_bits, VectorFile& f, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    bool have_magic = false;
    long cycles = -1;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(line_no) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++line_no;
        // getline leaves the carriage return of a CRLF line end in place, where it would count as
        // part of the last word of a value check or header.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> w = split_words(line);
        if (w.empty()) continue;
        if (!have_magic) {
            // The first line that is neither blank nor a # line must hold the format's own word,
            // so a stimulus cannot be read as a response by mistake.
            if (w.size() != 2 || w[0] != magic || w[1] != "1") return fail("\"" + magic + " 1\" expected");
            have_magic = true;
            continue;
        }
        if (cycles < 0) {
            if (w[0] == "top" && w.size() == 2) {
                f.top = w[1];
            } else if (w[0] == "clock" && w.size() == 2 && port_word == "input") {
                f.clock = w[1] == "-" ? "" : w[1];
            } else if (w[0] == "reset" && w.size() == 4 && port_word == "input") {
                int level = 0;
                if (!parse_int(w[3], f.reset_cycles) || !parse_int(w[2], level) || level > 1)
                    return fail("bad reset line");
                f.reset = w[1];
                f.reset_active = level;
                f.has_reset = true;
            } else if (w[0] == "setup" && w.size() == 2 && port_word == "input") {
                if (!parse_int(w[1], f.setup_cycles)) return fail("bad setup cycle count");
            } else if (w[0] == "phases" && w.size() == 2 && port_word == "input") {
                if (!parse_int(w[1], f.phases) || f.phases < 1) return fail("bad phase count");
            } else if (w[0] == port_word && (w.size() == 2 || w.size() == 4)) {
                Port p{w[1], port_word == "input" ? PortDir::Input : PortDir::Output, -1, -1};
                if (w.size() == 4 && (!parse_int(w[2], p.left) || !parse_int(w[3], p.right)))
                    return fail("bad port range");
                f.ports.push_back(p);
            } else if (w[0] == "cycles" && w.size() == 2) {
                int n = 0;
                if (!parse_int(w[1], n)) return fail("bad cycle count");
                // The product is formed here, so a phases line has to come before the cycles line.
                // With two phases, cycles 4 demands 8 value lines.
                cycles = static_cast<long>(n) * f.phases;
            } else {
                return fail("unknown header line: " + line);
            }
            continue;
        }
        if (static_cast<long>(f.values.size()) >= cycles) return fail("more value lines than cycles");
        if (w.size() != f.ports.size()) return fail("expected " + std::to_string(f.ports.size()) + " values");
        for (std::size_t k = 0; k < w.size(); ++k) {
            // The width is the length of the text, so leading zeros must be written out.
            if (static_cast<int>(w[k].size()) != f.ports[k].width())
                return fail("value of " + f.ports[k].name + " has the wrong width");
            if (w[k].find_first_not_of(allowed_bits) != std::string::npos)
                return fail("value of " + f.ports[k].name + " has a character other than " + allowed_bits);
        }
        f.values.push_back(std::move(w));
    }
    if (!have_magic) {
        error = "empty file";
        return false;
    }
    if (cycles < 0) {
        error = "no cycles line";
        return false;
    }
    // Without this check a file cut off at a line end would pass as a shorter run. Surplus lines
    // have already failed inside the loop.
    if (static_cast<long>(f.values.size()) != cycles) {
        error = "expected " + std::to_string(cycles) + " value lines, found " + std::to_string(f.values.size());
        return false;
    }
    return true;
}

}  // namespace

// Reset, setup and phases lines appear only when they are needed. simulate_cached puts this text
// into its key, so a change of the format also means that earlier cache entries are no longer
// found.
std::string format_stimulus(const Stimulus& s) {
    std::ostringstream o;
    o << "tarnu-stimulus 1\n";
    o << "top " << s.top << '\n';
    // The dash stands for no clock, since the reader expects exactly two words on this line.
    o << "clock " << (s.clock.empty() ? "-" : s.clock) << '\n';
    if (!s.reset.empty()) o << "reset " << s.reset << ' ' << s.reset_active << ' ' << s.reset_cycles << '\n';
    if (s.setup_cycles > 0) o << "setup " << s.setup_cycles << '\n';
    if (s.phases > 1) o << "phases " << s.phases << '\n';
    for (const Port& p : s.inputs) format_port(o, "input", p);
    format_values(o, s.values, s.phases);
    return o.str();
}

bool parse_stimulus(const std::string& text, Stimulus& s, std::string& error) {
    // Parsing goes into a local record, so s keeps its old contents when the text is bad.
    VectorFile f;
    if (!parse_vector_file(text, "tarnu-stimulus", "input", "01", f, error)) return false;
    s = Stimulus{};
    s.top = f.top;
    s.clock = f.clock;
    s.reset = f.reset;
    s.reset_active = f.reset_active;
    s.reset_cycles = f.reset_cycles;
    s.setup_cycles = f.setup_cycles;
    s.phases = f.phases;
    s.inputs = std::move(f.ports);
    s.values = std::move(f.values);
    return true;
}

// The phase count has no line of its own: 3 cycles at two phases are written as cycles 6. Code
// that reads the text back has to set phases itself, as read_kept_response does from the stimulus.
std::string format_response(const Response& r) {
    std::ostringstream o;
    o << "tarnu-response 1\n";
    o << "top " << r.top << '\n';
    for (const Port& p : r.outputs) format_port(o, "output", p);
    format_values(o, r.values);
    return o.str();
}

bool parse_response(const std::string& text, Response& r, std::string& error) {
    VectorFile f;
    // Outputs may hold x, unlike inputs. A z is not accepted, as simulate turns it into x before
    // writing.
    if (!parse_vector_file(text, "tarnu-response", "output", "01x", f, error)) return false;
    r = Response{};
    r.top = f.top;
    r.outputs = std::move(f.ports);
    r.values = std::move(f.values);
    return true;
}

// ---------------------------------------------------------------- simulation

namespace {

// Name as it must be written in Verilog source.
std::string vname(const std::string& n) { return n[0] == '\\' ? n + " " : n; }

std::string range_text(const Port& p) {
    return p.is_vector() ? "[" + std::to_string(p.left) + ":" + std::to_string(p.right) + "] " : "";
}

// Writes the module tarnu_tb, which loops over the stimulus lines: apply one, print the outputs,
// then move the clock. Since printing comes before the edge, a sample shows the state left by
// earlier edges together with the present inputs. There are three protocols: timed with a period,
// untimed with phases, and plain untimed.
std::string testbench(const ModulePorts& ports, const Stimulus& s, const std::vector<Port>& outputs,
                      const SimTiming& timing) {
    std::ostringstream o;
    int total = 0;
    for (const Port& p : s.inputs) total += p.width();
    const std::size_t n = s.values.size();
    const long long period = timing.period_ps;
    // a delay of ps picoseconds in the testbench's unit
    const auto del = [&timing](long long ps) {
        // Delays count in the timescale's unit, so at 1 ns the picoseconds become three decimals:
        // 4999 gives 4.999. The zeros are padded by hand because to_string turns a remainder of 1
        // into a single digit, which must become 0.001.
        if (!timing.ns_unit) return std::to_string(ps);
        std::string frac = std::to_string(ps % 1000);
        return std::to_string(ps / 1000) + "." + std::string(3 - frac.size(), '0') + frac;
    };
    if (period > 0)
        o << (timing.ns_unit ? "`timescale 1ns/1ps\n" : "`timescale 1ps/1ps\n")
          << "// timed cycle testbench: inputs at 0, sample 1 ps before the rising edge at " << period / 2
          << " ps, falling edge at " << period * 3 / 4 << " ps, period " << period << " ps\n";
    else if (s.phases > 1)
        o << "// cycle testbench, " << s.phases << " phases: each phase applies its inputs, samples 1 later;"
          << " phase 0 before the rising edge, " << s.phases / 2 << " while the clock is high\n";
    else
        o << "// cycle testbench: inputs at 1, sample at 5, rising edge at 6, falling edge at 8\n";
    o << "module tarnu_tb;\n";
    if (!s.clock.empty()) o << "  reg " << vname(s.clock) << ";\n";
    for (const Port& p : s.inputs) o << "  reg " << range_text(p) << vname(p.name) << ";\n";
    for (const Port& p : outputs) o << "  wire " << range_text(p) << vname(p.name) << ";\n";
    // One memory word holds a whole stimulus line, the first input in the highest bits. Without
    // lines the range is 0 to 0, because n - 1 would wrap around.
    if (total > 0) o << "  reg [" << total - 1 << ":0] tarnu_stim [0:" << (n ? n - 1 : 0) << "];\n";
    o << "  integer tarnu_k;\n  integer tarnu_fo;\n";
    o << "  " << ports.top << " tarnu_dut (";
    bool first = true;
    for (const Port& p : ports.ports) {
        o << (first ? "" : ", ") << "." << vname(p.name) << "(" << vname(p.name) << ")";
        first = false;
    }
    o << ");\n";
    o << "  initial begin\n";
    // Without this start value the clock would be x until its first rising edge.
    if (!s.clock.empty()) o << "    " << vname(s.clock) << " = 1'b0;\n";
    if (total > 0 && n > 0) o << "    $readmemb(\"stimulus.mem\", tarnu_stim);\n";
    // The delay file is applied in the timed protocol only; the untimed ones ignore timing.sdf.
    if (period > 0 && !timing.sdf.empty()) o << "    $sdf_annotate(\"" << timing.sdf << "\", tarnu_dut);\n";
    o << "    tarnu_fo = $fopen(\"response.raw\", \"w\");\n";
    if (period <= 0 && s.phases > 1) {
        // one loop turn per phase; the clock rises after phase 0 and falls after phase p/2
        const int p = s.phases;
        // A turn lasts 4 units: inputs change at 1, outputs are sampled at 3 and the clock moves
        // at 4, so an edge acts after the sample of its own phase. With four phases the clock
        // rises after phase 0 and falls after phase 2, so the samples of phases 1 and 2 see it
        // high.
        o << "    for (tarnu_k = 0; tarnu_k < " << n << "; tarnu_k = tarnu_k + 1) begin\n";
        o << "      #1;\n";
        if (total > 0) {
            o << "      {";
            for (std::size_t k = 0; k < s.inputs.size(); ++k) o << (k ? ", " : "") << vname(s.inputs[k].name);
            o << "} = tarnu_stim[tarnu_k];\n";
        }
        o << "      #2 $fdisplay(tarnu_fo, \"";
        for (std::size_t k = 0; k < outputs.size(); ++k) o << (k ? " " : "") << "%b";
        o << "\"";
        for (const Port& q : outputs) o << ", " << vname(q.name);
        o << ");\n";
        o << "      #1;\n";
        if (!s.clock.empty()) {
            o << "      if (tarnu_k % " << p << " == 0) " << vname(s.clock) << " = 1'b1;\n";
            o << "      if (tarnu_k % " << p << " == " << p / 2 << ") " << vname(s.clock) << " = 1'b0;\n";
        }
        o << "    end\n    $fclose(tarnu_fo);\n    $finish;\n  end\nendmodule\n";
        return o.str();
    }
    o << "    for (tarnu_k = 0; tarnu_k < " << n << "; tarnu_k = tarnu_k + 1) begin\n";
    if (period <= 0) o << "      #1;\n";
    if (total > 0) {
        o << "      {";
        // The concatenation names the inputs in column order, the order in which simulate joins
        // the strings for stimulus.mem. If one changes, the other must follow.
        for (std::size_t k = 0; k < s.inputs.size(); ++k) o << (k ? ", " : "") << vname(s.inputs[k].name);
        o << "} = tarnu_stim[tarnu_k];\n";
    }
    // With a period of 10000 the sample is taken at 4999, the clock rises at 5000 and falls at
    // 7500, and the turn ends at 10000. Untimed, the sample at 5 likewise comes one unit ahead of
    // the rise.
    o << "      #" << (period > 0 ? del(period / 2 - 1) : "4") << " $fdisplay(tarnu_fo, \"";
    for (std::size_t k = 0; k < outputs.size(); ++k) o << (k ? " " : "") << "%b";
    o << "\"";
    for (const Port& p : outputs) o << ", " << vname(p.name);
    o << ");\n";
    if (period > 0) {
        const long long rise = period / 2, fall = period * 3 / 4;
        if (!s.clock.empty()) {
            o << "      #" << del(1) << " " << vname(s.clock) << " = 1'b1;\n";
            o << "      #" << del(fall - rise) << " " << vname(s.clock) << " = 1'b0;\n";
            o << "      #" << del(period - fall) << ";\n";
        } else {
            // Without a clock the rest is waited out in one step. The added 1 makes up for the
            // early sample: 4999 + 5001 = 10000.
            o << "      #" << del(period - rise + 1) << ";\n";
        }
    } else if (!s.clock.empty()) {
        o << "      #1 " << vname(s.clock) << " = 1'b1;\n";
        o << "      #2 " << vname(s.clock) << " = 1'b0;\n";
        o << "      #2;\n";
    } else {
        // 1 + 4 + 5 keeps the turn at 10 units, as with a clock.
        o << "      #5;\n";
    }
    o << "    end\n    $fclose(tarnu_fo);\n    $finish;\n  end\nendmodule\n";
    return o.str();
}

bool write_file(const fs::path& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

// Checks the ports against the stimulus, writes the input files and the testbench, compiles, runs,
// and turns response.raw into a Response. ok is set last; an earlier return leaves its reason in
// log, and tool_missing tells an absent simulator from a failing one. work_dir is not created
// here, so a missing directory shows up as a write failure.
SimResult simulate(const std::vector<std::string>& sources, const ModulePorts& ports,
                   const Stimulus& stimulus, const std::string& work_dir, const SimTiming& timing) {
    SimResult r;
    const std::string iverilog = find_program("iverilog");
    const std::string vvp = find_program("vvp");
    if (iverilog.empty() || vvp.empty()) {
        r.tool_missing = true;
        r.log = "iverilog or vvp is not installed";
        return r;
    }
    // the columns of the stimulus must be the design's inputs, clock aside
    std::vector<Port> outputs;
    std::size_t input_count = 0;
    for (const Port& p : ports.ports) {
        if (p.dir == PortDir::Inout) {
            r.log = "inout port " + p.name + " is not supported";
            return r;
        }
        // The testbench gives its own signals this prefix, so a port that bears it could collide
        // with one of them.
        if (p.name.rfind("tarnu_", 0) == 0) {
            r.log = "port name " + p.name + " clashes with the testbench";
            return r;
        }
        if (p.dir == PortDir::Output) {
            outputs.push_back(p);
            continue;
        }
        if (p.name == stimulus.clock) continue;
        bool found = false;
        for (const Port& q : stimulus.inputs)
            if (q.name == p.name && q.width() == p.width()) found = true;
        if (!found) {
            r.log = "input " + p.name + " is not in the stimulus (or has another width)";
            return r;
        }
        ++input_count;
    }
    // Each input of the design has been found by name and width, so equal counts rule out surplus
    // columns. The order may differ, as the testbench connects ports by name.
    if (input_count != stimulus.inputs.size()) {
        r.log = "the stimulus has inputs that the design lacks";
        return r;
    }
    if (outputs.empty()) {
        r.log = "module " + ports.top + " has no outputs";
        return r;
    }

    // The timed loop runs a full clock period for each line, which would turn every phase into a
    // cycle.
    if (stimulus.phases > 1 && timing.period_ps > 0) {
        r.log = "phases are for the untimed protocol only";
        return r;
    }
    const fs::path dir(work_dir);
    std::string mem;
    for (const auto& line : stimulus.values) {
        // Joined without separators, the strings form one binary number as wide as a word of
        // tarnu_stim.
        for (const auto& v : line) mem += v;
        mem += '\n';
    }
    if (!write_file(dir / "stimulus.mem", mem) || !write_file(dir / "stimulus.txt", format_stimulus(stimulus)) ||
        !write_file(dir / "tarnu_tb.v", testbench(ports, stimulus, outputs, timing))) {
        r.log = "cannot write to " + work_dir;
        return r;
    }
    std::error_code ec;
    // A file left by an earlier run in this directory must not be read as the result of this one.
    // That there is none to remove is no error.
    fs::remove(dir / "response.raw", ec);
    std::vector<std::string> args = timing.compile_flags;
    // The -s option names the root module, so unused modules among the sources, such as cell
    // models, are not elaborated as further tops.
    for (const char* a : {"-o", "tarnu_tb.vvp", "-s", "tarnu_tb", "tarnu_tb.v"}) args.push_back(a);
    // The compiler runs in work_dir, where a relative source path would no longer resolve.
    for (const auto& src : sources) args.push_back(fs::absolute(src).string());
    RunResult compile = run_program(iverilog, args, work_dir, kToolTimeoutSeconds);
    r.log = compile.output;
    if (compile.exit_code != 0) {
        r.log = "iverilog failed:\n" + r.log;
        return r;
    }
    RunResult run = run_program(vvp, {"-n", "tarnu_tb.vvp"}, work_dir, kToolTimeoutSeconds);
    r.log += run.output;
    if (run.exit_code != 0) {
        r.log = "vvp failed:\n" + r.log;
        return r;
    }

    Response resp;
    resp.top = ports.top;
    resp.outputs = outputs;
    std::istringstream raw(read_text_file((dir / "response.raw").string()));
    std::string line;
    while (std::getline(raw, line)) {
        std::vector<std::string> w = split_words(line);
        if (w.size() != outputs.size()) {
            r.log += "\nunexpected response line: " + line;
            return r;
        }
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (static_cast<int>(w[k].size()) != outputs[k].width()) {
                r.log += "\nresponse value of " + outputs[k].name + " has the wrong width: " + line;
                return r;
            }
            for (char& b : w[k])
                if (b != '0' && b != '1') b = 'x';  // x and z: unknown
        }
        resp.values.push_back(std::move(w));
    }
    // A $finish inside the design can end the run early without a failing exit code, so the number
    // of samples is checked as well.
    if (resp.values.size() != stimulus.values.size()) {
        r.log += "\nthe simulation wrote " + std::to_string(resp.values.size()) + " of " +
                 std::to_string(stimulus.values.size()) + " cycles";
        return r;
    }
    if (!write_file(dir / "response.txt", format_response(resp))) {
        r.log += "\ncannot write response.txt";
        return r;
    }
    // Set by hand because the text form does not carry it; sample_name needs it to tell cycle and
    // phase.
    resp.phases = stimulus.phases;
    r.response = std::move(resp);
    r.ok = true;
    return r;
}

// Collects the outputs in port order as simulate does and passes a default SimTiming.
// simulate_cached relies on both texts being the same for its key.
std::string cycle_testbench(const ModulePorts& ports, const Stimulus& stimulus) {
    std::vector<Port> outputs;
    for (const Port& p : ports.ports)
        if (p.dir == PortDir::Output) outputs.push_back(p);
    return testbench(ports, stimulus, outputs, {});
}

// Simulates only when no kept response fits the key. Failed runs are not kept, so they are tried
// again on the next call. On a hit work_dir receives stimulus.txt and response.txt, but neither
// the testbench nor the raw output.
SimResult simulate_cached(const std::vector<std::string>& sources, const ModulePorts& ports,
                          const Stimulus& stimulus, const std::string& work_dir) {
    std::vector<std::string> texts;
    for (const auto& src : sources) {
        texts.push_back(read_text_file(src));
        // a source that reads other files (or none at all) is simulated each time
        const std::string& t = texts.back();
        // The key covers only the texts listed here. A file read from inside a source could change
        // the result while the key stayed the same.
        if (t.empty() || t.find("`include") != std::string::npos || t.find("$readmem") != std::string::npos ||
            t.find("$fopen") != std::string::npos)
            return simulate(sources, ports, stimulus, work_dir);
    }
    // The leading text belongs to the key, so raising its number makes all earlier entries
    // unreachable. That is needed when the meaning of a kept result changes without a change in
    // the other parts.
    CacheKey k;
    k.add("simulate 2").add(tool_identity(find_program("iverilog"))).add(tool_identity(find_program("vvp")));
    // the testbench as simulate() writes it, so that a change of it is a new entry
    k.add(cycle_testbench(ports, stimulus)).add(format_stimulus(stimulus)).add(ports.top);
    for (const auto& t : texts) k.add(t);
    const std::string key = "sim_" + k.hex();
    const fs::path cached = fs::path(cache_root()) / key;
    // Taken before the lookup and alive until the return, so it also spans the simulation and the
    // storing of its result.
    const CacheLock lock(key);
    SimResult r;
    if (read_kept_response(cached.string(), stimulus, r.response)) {
        r.ok = true;
        write_file(fs::path(work_dir) / "stimulus.txt", format_stimulus(stimulus));
        write_file(fs::path(work_dir) / "response.txt", format_response(r.response));
        return r;
    }
    r = simulate(sources, ports, stimulus, work_dir);
    if (r.ok) keep_response(cached.string(), r.response);
    return r;
}

// An entry counts only if its ok file exists, its text parses and its number of samples fits the
// stimulus. Otherwise it is a miss, and out stays untouched.
bool read_kept_response(const std::string& entry, const Stimulus& stimulus, Response& out) {
    std::error_code ec;
    if (!fs::exists(fs::path(entry) / "ok", ec)) return false;
    std::string error;
    Response r;
    if (!parse_response(read_text_file((fs::path(entry) / "response.txt").string()), r, error) ||
        r.values.size() != stimulus.values.size())
        return false;
    r.phases = stimulus.phases;
    out = std::move(r);
    return true;
}

// Writes to a directory named after the process and renames it at the end, so a reader finds
// either no entry or a whole one. If a write or the rename fails, the temporary directory is
// removed and nothing is reported; the caller still has its response.
void keep_response(const std::string& entry, const Response& response) {
    std::error_code ec;
    const fs::path tmp = entry + ".tmp" + std::to_string(::getpid());
    fs::create_directories(tmp, ec);
    if (!ec && write_file(tmp / "response.txt", format_response(response)) && write_file(tmp / "ok", "ok\n"))
        fs::rename(tmp, entry, ec);
    if (fs::exists(tmp, ec)) fs::remove_all(tmp, ec);
}

// Gives the model files for simulating a Xilinx netlist: a filtered copy of the Yosys models,
// written to dir, and the block RAM models of the corpus. The list is empty when the Yosys models
// cannot be read or the copy cannot be written.
std::vector<std::string> xilinx_cell_models(const std::string& dir) {
    // beside the installed yosys: <prefix>/bin/yosys -> <prefix>/share/yosys
    fs::path models = "/usr/share/yosys/xilinx/cells_sim.v";
    const std::string yosys = yosys_program();
    std::error_code ec;
    if (!yosys.empty()) {
        fs::path p = fs::path(yosys).parent_path().parent_path() / "share" / "yosys" / "xilinx" / "cells_sim.v";
        if (fs::exists(p, ec)) models = p;
    }
    const std::string text = read_text_file(models.string());
    if (text.empty()) return {};
    // drop the modules that the block RAM models replace
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    bool skipping = false;
    while (std::getline(in, line)) {
        // The match is on text at the start of a line, and skipping ends with the next line that
        // begins with endmodule. Left in, these modules would clash with the ones in the second
        // file.
        if (!skipping && (line.rfind("module RAMB18E1", 0) == 0 || line.rfind("module RAMB36E1", 0) == 0))
            skipping = true;
        if (!skipping) out << line << '\n';
        if (skipping && line.rfind("endmodule", 0) == 0) skipping = false;
    }
    const fs::path copy = fs::path(dir) / "xilinx_cells_sim.v";
    if (!write_file(copy, out.str())) return {};
    return {copy.string(), corpus_dir() + "/xilinx_bram_sim.v"};
}

std::vector<std::string> generic_cell_models() { return {corpus_dir() + "/generic_cells_sim.v"}; }

namespace {

// Values are compared by column, so order, names and widths must agree. The bounds are not
// compared: 7:0 and 0:7 pass as equal.
bool same_ports(const Response& ref, const Response& got) {
    if (ref.outputs.size() != got.outputs.size()) return false;
    for (std::size_t k = 0; k < ref.outputs.size(); ++k)
        if (ref.outputs[k].name != got.outputs[k].name || ref.outputs[k].width() != got.outputs[k].width())
            return false;
    return true;
}

// An x in e accepts any bit, while an x in g against 0 or 1 is a difference. The arguments cannot
// be swapped: 1x against 10 agrees, 10 against 1x does not.
bool value_differs(const std::string& e, const std::string& g) {
    if (e.size() != g.size()) return true;
    for (std::size_t b = 0; b < e.size(); ++b)
        if (e[b] != 'x' && e[b] != g[b]) return true;
    return false;
}

// At four phases sample 9 is cycle 2 phase 1.
std::string sample_name(const Response& r, std::size_t sample) {
    if (r.phases <= 1) return "cycle " + std::to_string(sample);
    const auto p = static_cast<std::size_t>(r.phases);
    return "cycle " + std::to_string(sample / p) + " phase " + std::to_string(sample % p);
}

}  // namespace

// Differences come in sample order, then port order. The first one beyond max_reported adds the
// dots and ends the search, so the list can be one longer than the limit and its size is no count
// of all differences.
std::vector<std::string> compare_responses(const Response& ref, const Response& got, std::size_t max_reported) {
    std::vector<std::string> diffs;
    if (!same_ports(ref, got)) return {"the output ports differ"};
    if (ref.values.size() != got.values.size())
        return {"cycle count differs: " + std::to_string(ref.values.size()) + " against " +
                std::to_string(got.values.size())};
    for (std::size_t c = 0; c < ref.values.size(); ++c) {
        for (std::size_t k = 0; k < ref.outputs.size(); ++k) {
            const std::string& e = ref.values[c][k];
            const std::string& g = got.values[c][k];
            if (!value_differs(e, g)) continue;
            if (diffs.size() < max_reported)
                diffs.push_back(sample_name(ref, c) + " output " + ref.outputs[k].name + ": expected " + e +
                                ", got " + g);
            else if (diffs.size() == max_reported) {
                diffs.push_back("...");
                return diffs;
            }
        }
    }
    return diffs;
}

// Counts samples, so several wrong outputs in one sample count once. Responses that do not fit
// together count as wrong in every sample, and as 1 at least, so that an empty reference does not
// look like a match.
std::size_t count_differences(const Response& ref, const Response& got) {
    if (!same_ports(ref, got) || ref.values.size() != got.values.size()) return std::max<std::size_t>(ref.values.size(), 1);
    std::size_t n = 0;
    for (std::size_t c = 0; c < ref.values.size(); ++c)
        for (std::size_t k = 0; k < ref.outputs.size(); ++k)
            if (value_differs(ref.values[c][k], got.values[c][k])) {
                ++n;
                break;
            }
    return n;
}

// Totals run over all samples, setup included. An output whose total is 0 was unknown throughout.
std::vector<std::size_t> defined_bits(const Response& r) {
    std::vector<std::size_t> n(r.outputs.size(), 0);
    for (const auto& line : r.values)
        for (std::size_t k = 0; k < line.size() && k < n.size(); ++k)
            for (char b : line[k]) n[k] += (b == '0' || b == '1');
    return n;
}

// The shares leave out the setup samples, while the search for stuck bits covers the whole run.
// With 18 setup cycles at two phases the shares start at sample 36.
Definedness definedness(const Response& r, int setup_cycles) {
    Definedness d;
    const std::size_t first = static_cast<std::size_t>(std::max(setup_cycles, 0)) * static_cast<std::size_t>(std::max(r.phases, 1));
    std::size_t all_bits = 0, all_defined = 0;
    for (std::size_t k = 0; k < r.outputs.size(); ++k) {
        const Port& p = r.outputs[k];
        const std::size_t w = static_cast<std::size_t>(p.width());
        std::vector<bool> zero(w, false), one(w, false);
        std::size_t bits = 0, defined = 0;
        for (std::size_t c = 0; c < r.values.size(); ++c) {
            const std::string& v = r.values[c][k];
            for (std::size_t b = 0; b < v.size() && b < w; ++b) {
                zero[b] = zero[b] || v[b] == '0';
                one[b] = one[b] || v[b] == '1';
                if (c < first) continue;
                ++bits;
                defined += v[b] == '0' || v[b] == '1';
            }
        }
        // When setup takes up the whole run nothing is counted, and the share is 0 rather than a
        // division by zero.
        d.share.push_back(bits > 0 ? static_cast<double>(defined) / static_cast<double>(bits) : 0.0);
        all_bits += bits;
        all_defined += defined;
        for (std::size_t b = 0; b < w; ++b) {
            // the string holds the left index first
            const int index = !p.is_vector() ? -1 : p.left >= p.right ? p.left - static_cast<int>(b) : p.left + static_cast<int>(b);
            const std::string name = p.name + (index >= 0 ? "[" + std::to_string(index) + "]" : "");
            // A bit that was x throughout is listed twice, as never 0 and as never 1.
            if (!zero[b]) d.stuck.push_back(name + " never 0");
            if (!one[b]) d.stuck.push_back(name + " never 1");
        }
    }
    d.overall = all_bits > 0 ? static_cast<double>(all_defined) / static_cast<double>(all_bits) : 0.0;
    return d;
}

// keep holds the numbers of the columns that stay, and each value line is cut down by the same
// numbers, so ports and values remain aligned. Names that match no output have no effect.
Response without_outputs(const Response& r, const std::set<std::string>& ports) {
    Response out;
    out.top = r.top;
    std::vector<size_t> keep;
    for (size_t k = 0; k < r.outputs.size(); ++k)
        if (ports.count(r.outputs[k].name) == 0) {
            keep.push_back(k);
            out.outputs.push_back(r.outputs[k]);
        }
    for (const auto& line : r.values) {
        std::vector<std::string> v;
        for (size_t k : keep) v.push_back(line[k]);
        out.values.push_back(std::move(v));
    }
    return out;
}

}  // namespace TestSupport
