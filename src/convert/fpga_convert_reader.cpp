// Statement reader and library-mode detection of the Verilog import.
#include <string>
#include <vector>

#include "common/console.h"
#include "common/strings_.h"
#include "convert/_lib_x_convert.h"
#include "convert/fpga_convert.h"

namespace Fpga_convert {

namespace {

using M = Caeconst::Tsource_lib_mode;

// The backslash is not included, so escaped identifiers need their own handling wherever names are
// scanned.
bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The cast matters where char is signed: bytes from 128 up would be negative there and count as
// blanks.
bool space_char(char c) { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 32; }

// Blanks and control characters off both ends.
std::string trim(std::string_view s) {
    size_t a = 0;
    size_t e = s.size();
    while (a < e && space_char(s[a])) ++a;
    while (e > a && space_char(s[e - 1])) --e;
    return std::string(s.substr(a, e - a));
}


// Tabs become blanks, runs of blanks one blank, and no blank stays after "("
// or before ")" and ";", except the blank that ends an escaped identifier.
std::string normal_form(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool keep_blank = false;  // the last blank ends an escaped identifier
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // An escaped identifier is copied untouched, since brackets and semicolons in it belong to
        // the name. The inner loop stops on the white space that ends it, the outer loop steps
        // over that, and exactly one blank is written instead. So "( \a ) ;" becomes "(\a );".
        if (c == '\\') {
            while (i < s.size() && !space_char(s[i])) out += s[i++];
            out += ' ';
            keep_blank = true;
            continue;
        }
        if (c == '\t') c = ' ';
        if (space_char(c)) {
            // The skip leaves keep_blank as it is, so several blanks after an escaped identifier
            // still keep one before a ")".
            if (!out.empty() && (out.back() == ' ' || out.back() == '(')) continue;
            c = ' ';
        } else if ((c == ')' || c == ';') && !out.empty() && out.back() == ' ' && !keep_blank) {
            out.pop_back();
        }
        out += c;
        keep_blank = false;
    }
    return trim(out);
}

// Removes block comments; open tells whether one continues from an earlier line.
std::string strip_block_comments(const std::string& line, bool& open) {
    std::string s = line;
    if (open) {
        // Within a comment quotes and backslashes mean nothing, so a plain search finds its end.
        const auto e = s.find("*/");
        if (e == std::string::npos) return {};
        s.erase(0, e + 2);
        open = false;
    }
    for (;;) {
        const auto b = find_token(s, "/*", false);
        if (b == std::string::npos) return s;
        const auto e = s.find("*/", b + 2);
        if (e == std::string::npos) {
            open = true;
            s.resize(b);
            return s;
        }
        s.replace(b, e + 2 - b, " ");
    }
}

// An unknown keyword gives undefined; CHECK_FILE then still loads a default library but returns
// false.
M keyword_mode(const std::string& lib) {
    const std::string k = Strings_::lower(lib);
    if (k == "zede") return M::is_ZEDE_Vireon;
    if (k == "xise") return M::is_ISE;
    if (k == "xvivado") return M::is_Vivado;
    if (k == "yvivado") return M::is_YoSys;
    return M::undefined;
}

// All reading goes through here, so that eingabe_file_zeile stays in step with the file for the
// messages.
bool read_raw_line(std::string& line) {
    auto& st = state;
    if (!st.input_file || !std::getline(*st.input_file, line)) return false;
    // Done before the control character test, or each line of a CR LF file would count as binary.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    st.eingabe_file_zeile += 1;
    // Only the first such line is remembered; 0 means that none was seen. Tab, form feed and
    // vertical tab are accepted.
    if (st.binary_line == 0)
        for (char c : line)
            if ((static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\f' && c != '\v') || c == '\x7f') {
                st.binary_line = st.eingabe_file_zeile;
                break;
            }
    return true;
}

}  // namespace

std::string mode_name(Caeconst::Tsource_lib_mode m) {
    switch (m) {
        case M::is_ISE: return "ISE";
        case M::is_Vivado: return "Vivado";
        case M::is_YoSys: return "YoSys";
        case M::is_ZEDE: return "ZEDE";
        case M::is_ZEDE_Vireon: return "ZEDE_Vireon";
        default: return "undefined";
    }
}

// Scans from the left and jumps over escaped identifiers and strings, so a pattern starting inside
// them is not found. With word set, the match must also have no identifier character on either
// side: "module" is not found in "endmodule".
size_t find_token(std::string_view line, std::string_view pat, bool word) {
    const size_t n = line.size();
    for (size_t i = 0; i < n;) {
        const char c = line[i];
        if (line.compare(i, pat.size(), pat) == 0 &&
            (!word || ((i == 0 || !ident_char(line[i - 1])) &&
                       (i + pat.size() >= n || !ident_char(line[i + pat.size()])))))
            return i;
        if (c == '\\') {  // escaped identifier: up to the next white space
            while (i < n && !space_char(line[i])) ++i;
        } else if (c == '"') {
            // An unclosed string runs to the end of the line; i may then pass n by one, which ends
            // the outer loop.
            ++i;
            while (i < n && line[i] != '"') ++i;
            ++i;
        } else if (word && ident_char(c)) {
            while (i < n && ident_char(line[i])) ++i;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

std::string verilog_backslash_blank(const std::string& name) {
    if (name.empty() || name[0] != '\\') return name;
    // The result has a blank ending the escaped part: "\a" becomes "\a " and "\d[3]" becomes
    // "\d[3] ". In "\d [3]" the blank already stands before the index, so nothing is added.
    std::string r = name;
    if (r.back() != ' ' && r.back() != ']') r += ' ';
    if (r.back() == ']' && r.find(' ') == std::string::npos) r += ' ';
    return r;
}

namespace {

// A raw line without comments, directives and initial blocks, trimmed.
// False when the whole line goes.
bool clean_line(std::string& line, bool aware) {
    auto& st = state;
    if (aware) {
        // Comments go first, so that words inside them cannot start or end an initial block.
        // st.in_comment carries an open comment over to the next line.
        line = strip_block_comments(line, st.in_comment);
        // Inside an initial block lines are dropped until one holds the word "end"; the text after
        // that word is processed further.
        if (st.in_initial) {
            const auto e = find_token(line, "end", true);
            if (e == std::string::npos) return false;
            line.erase(0, e + 3);
            st.in_initial = false;
        }
        const auto ib = find_token(line, "initial", true);
        if (ib != std::string::npos && trim(line.substr(ib + 7)).rfind("begin", 0) == 0) {
            // Without an "end" on the same line the block continues, and the flag makes the next
            // calls skip it. The line is cut at "initial" in both cases.
            if (find_token(line.substr(ib), "end", true) == std::string::npos) st.in_initial = true;
            line.resize(ib);
        }
    }
    // Here the rest of the line goes, in every mode. A line cut down to nothing still returns
    // true; the callers cope with empty text.
    for (std::string_view cut : {"initial", "//", "`"}) {
        const auto p = find_token(line, cut, cut == "initial");
        if (p != std::string::npos) line.resize(p);
    }
    line = trim(line);
    // Drops lines that consist of an attribute. The length test keeps "(*)" out, where one star
    // would count for both the opening and the closing.
    return !(aware && line.size() > 3 && line.starts_with("(*") &&
             (line.substr(line.size() - 2) == "*)" || line.substr(line.size() - 2) == "*/"));
}

// The name a module statement declares.
std::string module_word(std::string_view statement) {
    auto p = find_token(statement, "module", true);
    if (p == std::string_view::npos) return {};
    std::string_view rest = statement.substr(p + 6);
    while (!rest.empty() && space_char(rest.front())) rest.remove_prefix(1);
    // An escaped name keeps its backslash and ends before the blank, so it may hold characters
    // that would end a plain name.
    if (!rest.empty() && rest.front() == '\\') return std::string(rest.substr(0, rest.find(' ')));
    size_t e = 0;
    while (e < rest.size() && ident_char(rest[e])) ++e;
    return std::string(rest.substr(0, e));
}

// The names of the module header's port list (module m(a, b, y);). A port
// declared inside the header (module m(input a, ...)) is refused: the ports
// are read from the input, output and inout statements only.
void read_header_ports(const std::string& statement) {
    auto& st = state;
    const auto open = statement.find('(');
    const auto close = statement.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return;
    const std::string list = statement.substr(open + 1, close - open - 1);
    size_t start = 0;
    // i runs one past the last character so that the final item is closed as well: "a, b" yields
    // its items at i = 1 and i = 4.
    for (size_t i = 0; i <= list.size(); ++i) {
        // A comma in an escaped name separates nothing. The blank that normal_form keeps before
        // ")" lets the scan stop short of the list's end, so an escaped name in last place is
        // still closed and recorded.
        if (i < list.size() && list[i] == '\\') {
            while (i < list.size() && list[i] != ' ') ++i;
            continue;
        }
        if (i < list.size() && list[i] != ',') continue;
        const std::string item = trim(std::string_view(list).substr(start, i - start));
        start = i + 1;
        // The character after the direction word is tested too, so a port called input_a is taken
        // as a name.
        const std::string low = Strings_::lower(item);
        for (const char* dir : {"input", "output", "inout"})
            if (low.starts_with(dir) && (low.size() == std::string_view(dir).size() || !ident_char(low[std::string_view(dir).size()])))
                parse_stop(static_cast<int32_t>(st.fehlerzeile),
                           "Port " + item + " is declared in the module header; declare the ports with input, "
                           "output and inout statements after the header");
        // a port expression (.a(x), {a, b}) names no port of its own
        if (is_identifier(item))
            st.header_ports.emplace_back(verilog_backslash_blank(item), static_cast<int32_t>(st.fehlerzeile));
    }
}

// Every port of the header has its direction: a port without one would
// reach the placement as a pad without a buffer.
void check_header_ports() {
    // CHECK_FILE calls this at the first cell instance, so directions have to be declared before
    // it. The message points to the line of the header, which was stored with the name.
    auto& st = state;
    for (const auto& [name, line] : st.header_ports)
        if (!st.declared_ports.count(name))
            parse_stop(line, "Port " + Strings_::rtrim(name) +
                                 " of the module header has no input, output or inout declaration");
}

// Skips the blanks of the pending text; true when text is left.
bool pending_text() {
    // Text that is used up is cleared and its position set back to 0, which tells the readers to
    // fetch the next physical line.
    auto& st = state;
    while (st.restline_pos < st.restline.size() && space_char(st.restline[st.restline_pos])) ++st.restline_pos;
    if (st.restline_pos < st.restline.size()) return true;
    st.restline.clear();
    st.restline_pos = 0;
    return false;
}

}  // namespace

// A physical line is cleaned once; the statements it holds are then taken
// from it one by one by position, so a line of many statements reads in
// linear time.
bool get_input_line_semicolon(std::string& s) {
    // Returns true with one statement in normal form, ending in its semicolon, and false at
    // "endmodule" or when no line is left. For the line "a; b;" the first call gives "a;" and the
    // second takes "b;" from the pending text without reading the file.
    auto& st = state;
    const bool aware = comment_aware(Caeconst::state.source_lib_mode);
    s.clear();
    bool result = false;
    for (;;) {
        if (!pending_text()) {
            std::string line;
            if (!read_raw_line(line)) {
                // Text without a closing semicolon is still delivered at the end of the file. As
                // result is set by an empty cleaned line too, trailing blank lines can give one
                // true with an empty s before the next call returns false.
                if (result) s = normal_form(s);
                return result;
            }
            if (!clean_line(line, aware)) continue;
            st.restline = std::move(line);
            st.restline_pos = 0;
            st.restline_zeile = st.eingabe_file_zeile;
            result = true;
            if (!pending_text()) continue;
        }
        const std::string_view t = std::string_view(st.restline).substr(st.restline_pos);
        // Messages refer to the line where the statement begins, so later pieces of it leave the
        // number alone.
        if (s.empty()) st.fehlerzeile = st.restline_zeile;
        result = true;
        const auto semi = find_token(t, ";", false);
        if (semi != std::string::npos) {
            // The line break counts as a blank, so words on both sides of it do not grow together;
            // normal_form removes any surplus.
            s += ' ';
            s += t.substr(0, semi + 1);
            st.restline_pos += semi + 1;
            s = normal_form(s);
            return true;
        }
        s += ' ';
        s += t;
        // "endmodule" has no semicolon of its own, so it has to end the statement by itself;
        // otherwise reading would go on into the text behind the module.
        const bool end = find_token(t, "endmodule", true) != std::string::npos;
        st.restline.clear();
        st.restline_pos = 0;
        if (end) {
            s = trim(s);
            return false;
        }
    }
}

void check_one_module() {
    auto& st = state;
    const bool aware = comment_aware(Caeconst::state.source_lib_mode);
    // The module already read counts as the first entry, so any further one makes the list too
    // long.
    std::vector<std::string> modules{st.module_name};
    std::string line;
    // what is left of the file after the module's end (or its first fault)
    for (bool more = pending_text(); more || read_raw_line(line); more = false) {
        // The pending text was cleaned when it was read, so only lines fetched here pass through
        // clean_line. It is used in the first round only.
        if (more) {
            line = st.restline.substr(st.restline_pos);
            st.restline.clear();
            st.restline_pos = 0;
        } else if (!clean_line(line, aware)) {
            continue;
        }
        for (size_t p = find_token(line, "module", true); p != std::string::npos;) {
            const std::string name = module_word(std::string_view(line).substr(p));
            modules.push_back(name.empty() ? "(no name)" : name);
            // The search resumes behind the word just found, so several modules on one line are
            // all counted.
            const size_t q = find_token(std::string_view(line).substr(p + 6), "module", true);
            p = q == std::string::npos ? q : p + 6 + q;
        }
    }
    if (modules.size() < 2) return;
    std::string list;
    for (const auto& m : modules) list += (list.empty() ? "" : ", ") + m;
    Console::writeln();
    Console::writeln("FATAL ERROR: " + st.input_file_path + st.input_file_name + st.input_file_ext + " holds " +
                     std::to_string(modules.size()) + " modules (" + list +
                     "); tarnu reads one flattened module (Yosys: synth -flatten, synth_xilinx -flatten)");
    // Further modules end the program with code 10.
    Caeconst::halt_procedure(10);
}

// Runs in steps held by state_no: 0 looks for a mark of the source tool, 1 for the module line, 2
// for the module statement, and 3 reads declarations. It returns true only when the first cell
// instance is reached, and that statement is then pending for the next get_input_line_semicolon
// call.
bool CHECK_FILE(std::string& lib) {
    auto& st = state;
    auto& mode = Caeconst::state.source_lib_mode;
    int state_no = 0;
    st.array_end = 2;
    std::string raw;
    const std::string k = Strings_::lower(lib);
    if (k != "auto" && !k.empty()) {
        mode = keyword_mode(lib);
        // A known keyword skips the scan; no line has been read then, and raw stays empty.
        if (mode != M::undefined) state_no = 2;
    } else {
        while (state_no < 2 && read_raw_line(raw)) {
            const std::string low = Strings_::lower(raw);
            if (state_no == 0) {
                // The first match decides and is provisional: "Xilinx" gives ISE here, and a later
                // line with "vivado" changes it to Vivado.
                if (raw.find("Xilinx") != std::string::npos)
                    mode = M::is_ISE;
                else if (low.find("yosys") != std::string::npos)
                    mode = M::is_YoSys;
                else if (low.find("korvane") != std::string::npos || low.find("zede") != std::string::npos)
                    mode = M::is_ZEDE;
                if (mode != M::undefined) state_no = 1;
                continue;
            }
            // These tests run on every line up to and including the module line, so the last name
            // seen wins.
            if (low.find("vireon") != std::string::npos) mode = M::is_ZEDE_Vireon;
            if (low.find("vivado") != std::string::npos) mode = M::is_Vivado;
            if (find_token(raw, "module", true) != std::string::npos &&
                find_token(raw, "endmodule", true) == std::string::npos &&
                !(mode == M::is_Vivado && raw.find("IOBUF_") != std::string::npos))
                state_no = 2;
        }
    }
    // Must come before copy_lib, which picks its table by mode. The table is thus loaded even when
    // the function returns false right after.
    if (mode == M::undefined) mode = M::is_ZEDE_Vireon;
    st.detect_state = state_no;
    using Lib_x_convert::T_lib_type;
    Lib_x_convert::copy_lib(vivado_table(mode)               ? T_lib_type::Vivado
                            : mode == M::is_ZEDE_Vireon      ? T_lib_type::ZEDE_Vireon
                                                             : T_lib_type::ISE);
    if (state_no < 2) return false;
    Console::writeln();
    Console::writeln("Library Mode used: " + mode_name(mode));
    // The scan has already consumed the module line, so it goes back as pending text; otherwise
    // the module statement would lose its start. clean_line changes raw before it is copied.
    st.restline = clean_line(raw, comment_aware(mode)) ? raw : std::string();
    st.restline_pos = 0;
    st.restline_zeile = st.eingabe_file_zeile;
    std::string s;
    for (;;) {
        // The module or the file ended before a cell instance appeared.
        if (!get_input_line_semicolon(s)) return false;
        const std::string t = Strings_::lower(s);
        if (s.starts_with("assign")) Get_assign_list(s);
        // Until the module statement is found, everything but assign statements is passed over.
        if (state_no == 2) {
            if (t.starts_with("module")) {
                state_no = 3;
                st.module_name = module_word(s);
                read_header_ports(s);
            }
            continue;
        }
        if (t.starts_with("input") || t.starts_with("output") || t.starts_with("inout")) {
            std::string decl = s;
            Get_signal(decl);
        } else if (t.starts_with("wire") || t.starts_with("reg ") || t.starts_with("reg[")) {
            Get_wire(s);
        } else if (comment_aware(mode) ? t.find("(.") != std::string::npos
                                       : t.starts_with("x_") || t.starts_with("kv_")) {
            // Cell instances are known by a named connection "(." in the comment-aware modes, and
            // by the type prefix x_ or kv_ in the others.
            check_header_ports();
            // Hand the statement back, together with what followed it on its line.
            st.restline = pending_text() ? s + " " + st.restline.substr(st.restline_pos) : s;
            st.restline_pos = 0;
            // The text handed back takes the line number where the statement began, so that
            // reading it again reports the same line.
            st.restline_zeile = st.fehlerzeile;
            return true;
        }
    }
}

}  // namespace Fpga_convert
