/*
 * Answers questions about netlist elements, such as cell type, instance name and parameter values,
 * from the .refcomp and .refparam text files beside the run's input files. Most reading goes
 * through for_each_line, which warns when a file cannot be opened; two lookups open the file
 * themselves to stay silent. Results are kept in state.ref: the type dictionary is filled on the
 * first lookup, and the parameter list is loaded once and sorted by element so that it can be
 * searched. The record arrays hold their count in slot 0 and their entries from index 1. The last
 * functions turn a text of configuration values into a byte array that also starts with its
 * length.
 */
#include "chip/fpga_generic_ref.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "common/outerror.h"
#include "common/sort_generic.h"
#include "common/strings_.h"
#include "netlist/caeconst.h"

namespace Fpga_generic {

namespace {

// Reads the text file line by line (a trailing carriage return dropped), after
// reporting the result of opening it; false when it could not be opened.
bool for_each_line(const std::string& name, const std::function<void(int32_t, const std::string&)>& fn) {
    // Cleared first, so that an error left by an earlier call is not reported as the reason for a
    // failed open.
    errno = 0;
    std::ifstream in(name);
    if (!in) {
        // the run goes on without what the file tells: a warning, once per file
        const int err = errno;
        Outerror::state.IoRes = Outerror::io_code_from_errno(err);
        // insert tells whether the name is new; a second failed open of the same file still
        // returns false and sets IoRes, but prints nothing.
        if (state.ref.unread.insert(name).second)
            Console::writeln("WARNING: Cannot read the reference file " + name + ": " +
                             (err != 0 ? std::string(std::strerror(err)) : std::string("it cannot be opened")) +
                             "; the cell names and parameters of the Verilog import are not known");
        return false;
    }
    Outerror::state.IoRes = 0;
    std::string line;
    int32_t no = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        fn(++no, line);
    }
    // getline also ends the loop on a read error, which looks like the end of the file unless
    // bad() is asked. The lines before the error have already gone to fn.
    if (in.bad()) Outerror::IoResFileError(Outerror::io_read_error, Outerror::level_fatal, 0, name);
    return true;
}

// Reference files are written by the converter of this run; a line that does
// not have their form cannot be matched to the netlist.
[[noreturn]] void malformed(const std::string& name, int32_t no, const std::string& text) {
    Console::writeln("FATAL ERROR: Malformed line " + std::to_string(no) + " in " + name + ": " + text);
    Caeconst::halt_procedure(Caeconst::phase_import);
}

// Length of the run of decimal digits at the start of s.
size_t digit_run(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i;
}

// The decimal number that is all of s; false when s is empty, holds another
// character or does not fit.
bool decimal(std::string_view s, int32_t& value) {
    if (s.empty() || digit_run(s) != s.size()) return false;
    int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        // Tested after each digit, so v stays far below the int64_t limit however long the digit
        // string is.
        if (v > INT32_MAX) return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

// The count stored in slot 0, limited to the entries really held, so that a loop from 1 to the
// result stays inside the vector. An empty vector or a negative count gives 0.
int32_t count_of(const Tparam_arr& a) {
    if (a.empty()) return 0;
    const int32_t n = a[0].netindex;
    const int32_t held = static_cast<int32_t>(a.size()) - 1;
    return n < 0 ? 0 : (n > held ? held : n);
}

// Creates slot 0 when the vector is empty, then renews the count there; an entry pushed without
// this step would be invisible to count_of.
void append(Tparam_arr& a, Tparam_rec rec) {
    if (a.empty()) a.resize(1);
    a.push_back(std::move(rec));
    a[0].netindex = static_cast<int32_t>(a.size()) - 1;
}

// The entries of list, to keep appends free of duplicates without a scan.
std::set<int32_t> entries_of(Tarr_lint& list) {
    if (list.empty()) Fpga_utils::init_arr(list);
    std::set<int32_t> seen;
    for (int32_t i = 1; i <= list[0] && i < static_cast<int32_t>(list.size()); ++i) seen.insert(list[i]);
    return seen;
}

// seen must have been made by entries_of from the same list, and both grow together here; an entry
// added to the list by another way would not be recognised as a duplicate.
void add_unique(Tarr_lint& list, std::set<int32_t>& seen, int32_t e) {
    if (seen.insert(e).second) Fpga_utils::add_arr(list, e);
}

// The flag is set even when the file could not be read: the parameters then stay empty for the run
// instead of the file being tried at each lookup.
void ensure_param_arr(TFPGA_generic& model) {
    if (state.ref.param_arr_generated) return;
    model.get_REFPARAM_file();
    state.ref.param_arr_generated = true;
}

}  // namespace

std::string ref_file_name(std::string_view ext) {
    // beside the internal files read: a run from .net/.id/.pos may write its
    // results under another name
    return state.input_file_path + state.input_file_name + std::string(ext);
}

// True when a belongs after b: by element number, then by text. The sort and the search in
// get_REFPARAM_arr must use this same order.
bool sort_param_arr_cmp(const Tparam_rec& a, const Tparam_rec& b) {
    if (a.netindex != b.netindex) return a.netindex > b.netindex;
    return a.param_str > b.param_str;  // std::string compares code units
}

bool sort_refcomp_arr_cmp(const Trefcomp_rec& a, const Trefcomp_rec& b) { return a.netindex > b.netindex; }

// ---- .refcomp ----

void TFPGA_generic::get_REFCOMP_file() {
    // Emptied before the file is opened, so after a failed read no entry of an earlier one
    // remains.
    auto& r = state.ref;
    r.refcomp_dict.clear();
    r.refcomp_names.clear();
    const std::string name = ref_file_name(".refcomp");
    const bool read = for_each_line(name, [&](int32_t no, const std::string& raw) {
        const std::string t = Strings_::lrtrim(raw);
        if (t.empty()) return;
        std::vector<std::string_view> fields;
        std::string_view rest(t);
        while (!rest.empty()) {
            const size_t b = rest.find(' ');
            fields.push_back(rest.substr(0, b));
            if (b == std::string_view::npos) break;
            rest.remove_prefix(b);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
        int32_t key = 0;
        if (fields.size() < 3 || !decimal(fields[1], key)) malformed(name, no, t);
        r.refcomp_dict[key] = std::string(fields[2]);
        if (fields.size() >= 5) {
            // the instance name is the rest of the line (an escaped name ends in its blank)
            const size_t at = static_cast<size_t>(fields[4].data() - t.data());
            std::string src(fields[0]);
            if (src.size() > 2 && src.front() == '(' && src.back() == ')') src = src.substr(1, src.size() - 2);
            r.refcomp_names[key] = std::string(fields[2]) + " " + Strings_::rtrim(t.substr(at)) + " (line " + src + ")";
        }
    });
    // Set only after a successful read, so a later lookup tries a missing file again;
    // for_each_line keeps the warning to one.
    if (read) r.refcomp_dict_generated = true;
}

std::string TFPGA_generic::refcomp_name(int32_t element) {
    auto& r = state.ref;
    // only for a message: a missing file is no second warning
    if (!r.refcomp_dict_generated && !std::ifstream(ref_file_name(".refcomp"))) return {};
    if (!r.refcomp_dict_generated) get_REFCOMP_file();
    const auto it = r.refcomp_names.find(element);
    return it == r.refcomp_names.end() ? std::string() : it->second;
}

// Stops the run when the element has no entry, which is also the outcome when the file could not
// be read. Use refcomp_name where a missing entry is acceptable.
std::string TFPGA_generic::search_REFCOMP_file(int32_t element) {
    auto& r = state.ref;
    if (!r.refcomp_dict_generated) get_REFCOMP_file();
    const auto it = r.refcomp_dict.find(element);
    if (it == r.refcomp_dict.end()) {
        Console::writeln("FATAL ERROR: Element " + std::to_string(element) + " not found in " +
                         ref_file_name(".refcomp"));
        Caeconst::halt_procedure(Caeconst::phase_import);
    }
    return it->second;
}

// Adds to list the elements whose line contains type. The match is a plain substring of the whole
// line, so "AND2" also selects a "NAND2" line. The result tells whether the file could be read,
// not whether something matched; existing entries of list are kept.
bool TFPGA_generic::search_REFCOMP_file(const std::string& type, Tarr_lint& list) {
    const std::string name = ref_file_name(".refcomp");
    std::set<int32_t> seen;
    bool seeded = false;  // the list is touched only once the file is open
    const bool read = for_each_line(name, [&](int32_t no, const std::string& raw) {
        if (!seeded) {
            seen = entries_of(list);
            seeded = true;
        }
        std::string t = Strings_::lrtrim(raw);
        if (t.find(type) == std::string::npos) return;
        // Drops the leading source mark: "(12) 7 AND2 x top" becomes "7 AND2 x top", so the
        // element number stands first.
        const size_t p = t.find(')');
        if (p != std::string::npos) t = Strings_::lrtrim(std::string_view(t).substr(p + 1));
        int32_t e = 0;
        if (!decimal(std::string_view(t).substr(0, digit_run(t)), e)) malformed(name, no, raw);
        if (Net == nullptr || Net->netline(e) == nullptr) return;  // removed since the conversion
        add_unique(list, seen, e);
    });
    // An open file without a line never reaches the callback, so the list gets its count slot
    // here.
    if (read && list.empty()) Fpga_utils::init_arr(list);
    return read;
}

// Rebuilds refcomp_arr from the file at each call, in file order and unsorted. Unlike
// get_REFCOMP_file it skips lines of a single field instead of stopping the run.
bool load_refcomp_arr() {
    auto& arr = state.ref.refcomp_arr;
    arr.assign(1, Trefcomp_rec{});
    const std::string name = ref_file_name(".refcomp");
    return for_each_line(name, [&](int32_t no, const std::string& raw) {
        std::string t = Strings_::lrtrim(raw);
        const size_t p = t.find(')');
        if (p != std::string::npos) t = Strings_::lrtrim(std::string_view(t).substr(p + 1));
        const size_t b = t.find(' ');
        if (b == std::string::npos) return;
        Trefcomp_rec rec;
        if (!decimal(std::string_view(t).substr(0, b), rec.netindex)) malformed(name, no, raw);
        const std::string rest = Strings_::lrtrim(std::string_view(t).substr(b + 1));
        const size_t b2 = rest.find(' ');
        rec.comp_type = rest.substr(0, b2);
        if (b2 != std::string::npos) {
            const std::string after = Strings_::lrtrim(std::string_view(rest).substr(b2 + 1));
            // Only the last word is taken as the name: for "7 AND2 x top u1" comp_name is "u1",
            // while refcomp_names keeps "top u1".
            const size_t last = after.rfind(' ');
            rec.comp_name = last == std::string::npos ? after : after.substr(last + 1);
        }
        arr.push_back(std::move(rec));
        arr[0].netindex = static_cast<int32_t>(arr.size()) - 1;
    });
}

// Collects the bus names of port records that carry a range. " #input[0:7] a[3]" yields "a", and
// the other bits of that bus fall together in the set. The bounds themselves are not compared. A
// file that cannot be opened gives an empty set without a warning.
std::set<std::string> ascending_port_buses() {
    std::set<std::string> buses;
    std::ifstream in(ref_file_name(".refcomp"));
    std::string raw;
    while (std::getline(in, raw)) {
        // a port record: ... <origin> #input[0:7] <bit name>
        const size_t t = raw.find(" #");
        if (t == std::string::npos) continue;
        const size_t open = raw.find('[', t), blank = raw.find(' ', t + 1);
        // A bracket after the blank belongs to the bit name, not to the port mark, so the record
        // has no range.
        if (open == std::string::npos || blank == std::string::npos || open > blank) continue;
        const std::string name = Strings_::lrtrim(std::string_view(raw).substr(blank));
        const size_t bit = name.find('[');
        if (bit != std::string::npos && bit > 0) buses.insert(name.substr(0, bit));
    }
    return buses;
}

// ---- .refparam ----

void TFPGA_generic::get_REFPARAM_file() {
    auto& arr = state.ref.param_arr;
    arr.assign(1, Tparam_rec{});
    const std::string name = ref_file_name(".refparam");
    const bool read = for_each_line(name, [&](int32_t no, const std::string& raw) {
        const std::string t = Strings_::lrtrim(raw);
        const size_t d = digit_run(t);
        Tparam_rec rec;
        // "7 WIDTH 8" becomes element 7 with the text "WIDTH 8". A line without leading digits is
        // no error: it is stored with the default netindex. Only a number too large for int32_t is
        // malformed.
        if (d > 0 && !decimal(std::string_view(t).substr(0, d), rec.netindex)) malformed(name, no, t);
        rec.param_str = Strings_::lrtrim(std::string_view(t).substr(d));
        append(arr, std::move(rec));
    });
    // get_REFPARAM_arr needs this order: it searches by OnSorted and expects the entries of one
    // element side by side.
    if (read) Sort_generic::QuickSort(arr, 1, count_of(arr), sort_param_arr_cmp);
}

// Replaces result by the parameters of element and returns false when there are none. result must
// not be state.ref.param_arr itself, since it is emptied before that array is read.
bool TFPGA_generic::get_REFPARAM_arr(int32_t element, Tparam_arr& result) {
    ensure_param_arr(*this);
    result.assign(1, Tparam_rec{});
    const Tparam_arr& arr = state.ref.param_arr;
    const int32_t count = count_of(arr);
    if (count == 0) return false;
    int32_t i = Sort_generic::OnSorted(arr, Tparam_rec{element, ""}, 1, count, sort_param_arr_cmp);
    // The search may land inside the element's group, so step back to its first entry. The bound i
    // > 1 keeps the walk off slot 0, whose netindex is the count and could equal element by
    // chance.
    if (arr[i].netindex == element)
        while (i > 1 && arr[i - 1].netindex == element) --i;
    for (; i <= count && arr[i].netindex == element; ++i) append(result, arr[i]);
    return count_of(result) > 0;
}

std::string TFPGA_generic::get_PARAM(std::string_view key, const Tparam_arr& arr) {
    const int32_t count = count_of(arr);
    for (int32_t i = 1; i <= count; ++i) {
        const std::string& s = arr[i].param_str;
        // The blank after the key must be there, so key "WIDTH" finds "WIDTH 8" and returns "8",
        // but does not match "WIDTH_A 4". The first match wins, and a parameter without a value
        // counts as not found.
        if (s.size() > key.size() && s.compare(0, key.size(), key) == 0 && s[key.size()] == ' ')
            return Strings_::lrtrim(std::string_view(s).substr(key.size()));
    }
    return "";
}

std::string TFPGA_generic::get_REFPARAM(int32_t element, std::string_view key) {
    // Holds the parameters of the last element asked for, recognised by its first entry, so that
    // several keys of one element cost one search. An element without parameters leaves it empty
    // and is searched again each time.
    Tparam_arr& cached = state.ref.net_param_arr;
    if (count_of(cached) > 0 && cached[1].netindex == element) return get_PARAM(key, cached);
    if (get_REFPARAM_arr(element, cached)) return get_PARAM(key, cached);
    return "";
}

// Looks for name anywhere in the parameter text, key or value alike, and lists each element once
// however many of its parameters match. Unlike the type search, it does not ask whether the
// element still exists in the netlist.
void TFPGA_generic::search_REFPARAM(std::string_view name, Tarr_lint& list) {
    ensure_param_arr(*this);
    std::set<int32_t> seen = entries_of(list);
    const Tparam_arr& arr = state.ref.param_arr;
    const int32_t count = count_of(arr);
    for (int32_t i = 1; i <= count; ++i)
        if (arr[i].param_str.find(name) != std::string::npos) add_unique(list, seen, arr[i].netindex);
}

// ---- configuration parameters ----

std::string next_cfg_item(std::string& rest) {
    // Cuts at the first separator and shortens rest by it: "12 34" returns "12" and leaves "34".
    // The caller loops until rest is empty.
    const size_t sep = rest.find_first_of(" ,.:;");
    std::string item;
    if (sep == std::string::npos || sep + 1 == rest.size()) {
        item = Strings_::lrtrim(rest);
        rest.clear();
    } else {
        item = Strings_::lrtrim(std::string_view(rest).substr(0, sep));
        rest = Strings_::lrtrim(std::string_view(rest).substr(sep + 1));
    }
    return item;
}

// Fills bytes[1..len] from the text and puts len in bytes[0], which is why len may not exceed 255.
// Values without a quote are read as hexadecimal. With len 4, "12 ABCD" gives 4, 12, CD, AB, 0
// (hex): places without a value stay 0. Values beyond len are ignored.
void ParStr2cfg_arr(std::string_view text, int32_t len, Lib_fpga::Tbyte_arr& bytes) {
    if (len < 0 || len > 255) throw Exceptions::RangeError("configuration length " + std::to_string(len));
    const size_t n = static_cast<size_t>(len);
    // Only ever grown; in a longer array the bytes after index len keep their old values.
    if (bytes.size() < n + 1) bytes.resize(n + 1);
    for (size_t i = 1; i <= n; ++i) bytes[i] = 0;
    bytes[0] = static_cast<uint8_t>(len);

    std::string rest(text);
    int32_t i = 1;
    while (i <= len && !rest.empty()) {
        std::string item = next_cfg_item(rest);
        if (item.find('\'') == std::string::npos) item = "'h" + item;
        // The length of the text, not the value, decides: "'hFF" has four characters and fills one
        // byte, "'h00FF" fills two, FF and then 00.
        const bool wide = item.size() > 4;
        uint64_t value = 0;
        Strings_::get_value(item, value);
        if (wide && value > 0xFFFF) {
            Console::writeln("FATAL ERROR: Configuration value " + item + " does not fit in 16 bits");
            throw Exceptions::RangeError("configuration value " + item);
        }
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(value & 0xFF);
        if (wide) {
            ++i;
            // The low byte comes first; when it took the last place, the high byte is dropped
            // rather than written past len.
            if (i <= len) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((value >> 8) & 0xFF);
        }
        ++i;
    }
}

}  // namespace Fpga_generic
