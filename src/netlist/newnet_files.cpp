// The internal netlist files: loading the .net file into the store, and
// writing .net, .id and .pos.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Newnet {

using Caeconst::IDkomp;

namespace {

// Second word of the constant driver's groups; GenIDArray recognizes the line by the upper half
// 0xBFFF.
constexpr int32_t power_type = static_cast<int32_t>(0xBFFF0001u);
// Bit 31 of a reference, above the line number and pin, marks it as inverted.
constexpr uint32_t inv_bit = 0x80000000u;
constexpr int32_t max_signal_id = 0xFFFF;  // signal ids are 16 bits in the type word

// Callers set errno to 0 before the file operation, so that a value left by an earlier call is not
// reported.
uint16_t errno_code() { return Outerror::io_code_from_errno(errno); }

// The files hold little-endian integers.
int32_t from_le(const unsigned char* b) {
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int. FC FF FF FF reads as -4.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}
// Lowest byte first, the inverse of from_le: -2 is written as FE FF FF FF.
void put_le(std::vector<unsigned char>& out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>((u >> (8 * k)) & 0xFF));
}

// unique_ptr calls this only for a non-null pointer, so a failed fopen needs no special case.
// Where the result of fclose matters, the code releases the pointer first and closes it itself.
struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Reports a malformed netlist file and leaves an empty store behind.
bool load_failed(Tnetmain& net, const std::string& file, int64_t offset, const std::string& what) {
    // The offset is in bytes. The result is false on every path, so the loader can return this
    // call directly.
    Console::writeln("FATAL ERROR: netlist file " + file + ", offset " + std::to_string(offset) + ": " + what);
    net.clear();
    state.endnetindex = 0;
    state.firstsignetindex = 0;
    state.Pnetline.reset();
    return false;
}

}  // namespace

// ---- Loading ----

namespace {

// The library row of a cell name (letter case ignored), or 0.
int32_t find_component(const std::string& name, const Libconst::TLib& lib) {
    // Row 0 is not searched, which leaves 0 free to mean absent; the first matching row wins.
    const std::string want = Strings_::lower(name);
    const auto column = static_cast<size_t>(lib.Vendor);
    for (int32_t p = 1; p <= lib.Name_cnt; ++p)
        if (Strings_::lower(lib.NameTab[static_cast<size_t>(p)][column].Name) == want) return p;
    return 0;
}

// The keys are matched exactly as written, in upper case, while the library lookup that follows
// ignores case.
const std::map<std::string, std::string>& wide_gates() {
    // Wide gates of any input count take the type of a two-input cell.
    static const std::map<std::string, std::string> wide{{"XOR", "EXO"}, {"AND", "AN2"}, {"OR", "OR2"},
                                                         {"DS4", "DS4T1"}};
    return wide;
}

}  // namespace

// Besides returning the row, this fills the shared NameTabEntry, from which Get_Component and
// GetNewNet read the pin data. The next call overwrites it, so it has to be read at once.
int32_t SearchComponent(const std::string& name, const Libconst::TLib& lib) {
    if (const int32_t p = find_component(name, lib); p > 0) {
        Fpga_utils::Gen_NameTabEntry(p, lib, 0, Libconst::state.NameTabEntry);
        return p;
    }
    Outerror::Write_ERROR(37, Outerror::level_fatal, 0, "S", name);
    Caeconst::halt_internal("FATAL ERROR: Component " + name + " was not found!");
}

int32_t Get_Component(const std::string& name, const Libconst::TLib& lib, int32_t& k) {
    const auto& wide = wide_gates();
    if (auto it = wide.find(name); it != wide.end()) {
        // A wide gate gets eight inputs whatever its two-input row says; those that no fan-out
        // entry names stay 0, which means open.
        k = 8;
        return SearchComponent(it->second, lib);
    }
    int32_t t = SearchComponent(name, lib);
    k = Libconst::state.NameTabEntry.Inp;
    // The additions stack: a name with both IOBF and LVDS gets the row's input count plus 2.
    if (contains(name, "IOBF")) {
        k += 1;  // the pad side of a bidirectional buffer
        if (contains(name, "LVDS")) k += 1;
    }
    return t;
}

namespace {

// The name records up to the end record: every name is a known cell type, a
// port with a name of its own, or a signal. A fault is reported naming the
// file and the record; false then.
bool check_names(Getsig::TIdFile& names, const std::string& shown, const Libconst::TLib& lib) {
    auto fault = [&](int32_t k, const std::string& what) {
        // Records count from 0 and take 85 bytes each, so record 3 is reported at offset 255.
        Console::writeln("FATAL ERROR: name file " + shown + ", record " + std::to_string(k) + " (offset " +
                         std::to_string(int64_t{85} * k) + "): " + what);
        return false;
    };
    std::map<std::string, int32_t> ports;  // port name -> its record
    for (int32_t k = 0; k < names.filesize(); ++k) {
        IDkomp rec;
        if (const uint16_t res = names.read(k, rec); res != 0) {
            Outerror::IoResFileError(res, Outerror::level_error, 0, shown);
            return fault(k, "the record cannot be read");
        }
        // The record named by a single blank ends the list, and records behind it are not checked.
        // A file without one is accepted after its last record.
        if (rec.name == " ") return true;
        if (rec.name.empty()) return fault(k, "the name is empty");
        const auto first = static_cast<unsigned char>(rec.name[0]);
        // A first byte below 10 is a marker and not part of the name. Without a marker the name
        // has to be a cell, looked up under its two-input name for a wide gate, as Get_Component
        // does.
        if (first >= 10) {
            const auto w = wide_gates().find(rec.name);
            if (find_component(w != wide_gates().end() ? w->second : rec.name, lib) == 0)
                return fault(k, "Component " + rec.name + " was not found! (no cell of the library has this name)");
        } else if (first == 5) {
            const std::string port = rec.name.substr(1);
            if (port.empty() || port == " ") return fault(k, "a port record without a name");
            // emplace keeps the first entry on a repeat, so the report can name the record that
            // had the port name first. The marker is not part of the key.
            if (const auto [it, fresh] = ports.emplace(port, k); !fresh)
                return fault(k, "port name " + port + " repeats the name of record " + std::to_string(it->second));
        }
    }
    return true;
}

}  // namespace

// Runs in stages: check the name records, read the file as words, build one netline per line with
// all inputs open, check that every name was used, then fill the inputs from the fan-out entries.
// The file holds groups of header, signal id, entries and -2, and ends with -1; it carries no
// driver references, so the last stage is what connects the lines. After each failure the store is
// empty.
bool GetNewNet(TPnetmain& net, std::FILE* f, const std::string& file, Getsig::TIdFile& names,
               const Libconst::TLib& lib, const std::string& names_shown) {
    state.firstsignetindex = 0;
    state.endnetindex = 0;
    net = std::make_shared<Tnetmain>();
    Tnetmain& store = *net;
    if (!check_names(names, names_shown.empty() ? names.path() : names_shown, lib)) {
        store.clear();
        state.Pnetline.reset();
        return false;
    }

    // The whole file as integers.
    std::vector<unsigned char> bytes;
    {
        // Memory follows the file's real size: a device or a pipe that never
        // ends, or a file that grows while it is read, is refused.
        struct stat sb {};
        if (::fstat(fileno(f), &sb) != 0 || !S_ISREG(sb.st_mode))
            return load_failed(store, file, 0, "it is no regular file");
        const auto limit = static_cast<size_t>(sb.st_size);
        std::vector<unsigned char> buf(1 << 16);
        size_t got;
        // fread may fail without setting errno, so an old value is cleared first.
        errno = 0;
        while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
            // Tested before the append, so the buffer never grows beyond the size taken at the
            // start.
            if (bytes.size() + got > limit)
                return load_failed(store, file, static_cast<int64_t>(limit), "the file grows while it is read");
            bytes.insert(bytes.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
        }
        if (std::ferror(f)) {
            Outerror::IoResFileError(errno_code(), Outerror::level_error, 0, file);
            return load_failed(store, file, static_cast<int64_t>(bytes.size()), "read error");
        }
    }
    if (bytes.empty()) return load_failed(store, file, 0, "the file is empty");
    const size_t nwords = bytes.size() / 4;
    std::vector<int32_t> w(nwords);
    for (size_t k = 0; k < nwords; ++k) w[k] = from_le(bytes.data() + 4 * k);
    bytes.clear();
    // clear alone keeps the capacity; this gives the memory back before the netlines are built.
    bytes.shrink_to_fit();
    auto offset = [](size_t word) { return static_cast<int64_t>(word) * 4; };

    // Word position of each line's first header, for reports on its entries.
    std::vector<uint32_t> line_start;
    // Type and input count per name record, looked up once per name.
    std::vector<std::pair<int32_t, int32_t>> by_name(static_cast<size_t>(names.filesize()) + 1, {-1, 0});

    // Outputs per name record: a signal line has one, a cell those of its library row.
    std::vector<int32_t> outputs_of(static_cast<size_t>(names.filesize()) + 1, 1);
    // Name records some line names: the writer makes a record only for a line it writes.
    std::vector<char> named(static_cast<size_t>(names.filesize()) + 1, 0);
    size_t pos = 0;
    int32_t cur = 0;  // line being built
    int32_t last_pin = 0;  // output of the line's last group (a header pin 0 is output 1)
    int32_t groups = 0;
    int32_t outputs = 1;
    Tnetline buf;
    auto finish = [&]() {
        // The entry loop below ends a group only on -2, so the last word here is that -2, and it
        // becomes the end of the netline.
        buf.back() = -4;
        auto nl = std::make_shared<Tnetline>(buf);
        Caeconst::Tline& l = store[cur];
        l.mem = 4 * static_cast<int32_t>(nl->size());
        l.p = std::move(nl);
        // Lines come in rising order, so the line just finished is the highest so far.
        state.endnetindex = cur;
    };
    // The writer gives a line a group for each of its outputs, also for one
    // without sinks (the constant driver both, constant 0 and 1): a line that
    // lacks one lost a record.
    // (The block RAM and FIFO rows end in cascade outputs, which a line
    // holds groups for only as far as it uses them.)
    bool open_tail = false;
    // Output numbers rise strictly within a line, so the last number equals the count of groups
    // only when none was skipped: groups for outputs 1 and 3 give last_pin 3 and groups 2.
    auto whole = [&] { return last_pin == groups && (groups >= outputs || open_tail); };
    auto gap = [&] {
        return "line " + std::to_string(cur) + " has no group of output " +
               std::to_string(last_pin != groups ? groups : groups + 1) + " (" + std::to_string(outputs) +
               (outputs == 1 ? " output" : " outputs") + "): a record is missing";
    };
    for (;;) {
        if (pos >= nwords) return load_failed(store, file, offset(nwords), "the end marker is missing");
        const int32_t h = w[pos];
        if (h == -1) break;
        // Lines count from 1, so a header below 512 names no line; a negative word other than the
        // -1 end marker is no header either.
        if (h < 0 || (h >> 9) == 0)
            return load_failed(store, file, offset(pos), "bad output header " + std::to_string(h));
        const int32_t L = h >> 9;
        if (pos + 1 >= nwords) return load_failed(store, file, offset(nwords), "the file ends inside a group");
        if (L != cur) {
            // A finished line is not opened again, so its groups must stand together. Skipped line
            // numbers are allowed and stay free in the store.
            if (L < cur)
                return load_failed(store, file, offset(pos),
                                   "line " + std::to_string(L) + " follows line " + std::to_string(cur));
            // A new line number is the first sign that the previous line is complete, so it is
            // checked and stored here, before cur changes.
            if (cur != 0 && !whole())
                return load_failed(store, file, offset(line_start[static_cast<size_t>(cur)]), gap());
            if (cur != 0) finish();
            cur = L;
            if (line_start.size() <= static_cast<size_t>(L)) line_start.resize(static_cast<size_t>(L) + 1, 0);
            line_start[static_cast<size_t>(L)] = static_cast<uint32_t>(pos);
            const int32_t s = w[pos + 1];
            // Id 0 names nothing, the id must fit the 16 bits it has in the type word, and record
            // s - 1 must exist.
            if (s < 1 || s > max_signal_id || s > names.filesize())
                return load_failed(store, file, offset(pos + 1),
                                   "signal id " + std::to_string(s) + " is not in the name file");
            named[static_cast<size_t>(s)] = 1;
            IDkomp rec;
            uint16_t res = names.read(s - 1, rec);
            if (res != 0) Outerror::IoResFileError(res, Outerror::level_error, 0, names.path());
            int32_t t = 0;
            int32_t k = 0;
            if (!rec.name.empty() && static_cast<unsigned char>(rec.name[0]) >= 10) {
                auto& known = by_name[static_cast<size_t>(s)];
                // -1 marks a name not looked up yet. Many lines share a cell type, and the lookup
                // compares against the library row by row.
                if (known.first < 0) {
                    const auto w = wide_gates().find(rec.name);
                    // Tested ahead of Get_Component, which would stop the program for an unknown
                    // name where the loader has to return false.
                    if (find_component(w != wide_gates().end() ? w->second : rec.name, lib) == 0)
                        return load_failed(store, file, offset(pos + 1),
                                           "signal id " + std::to_string(s) + " names " + rec.name +
                                               ", which is no cell of the library");
                    known.first = Get_Component(rec.name, lib, known.second);
                    // Get_Component has just filled this shared entry. The output count uses the
                    // row's own Inp and not the returned count, which is raised for wide gates and
                    // bidirectional buffers; with 7 entries in P and 4 inputs it is 1.
                    const auto& e = Libconst::state.NameTabEntry;
                    outputs_of[static_cast<size_t>(s)] =
                        std::max(1, static_cast<int32_t>(e.P.size()) - 2 - e.Inp);
                }
                t = known.first;
                k = known.second;
            } else {
                // The first line whose name is no cell starts the signal lines. Its type stays 0,
                // and this nonzero index is what component_end relies on.
                if (state.firstsignetindex == 0) state.firstsignetindex = L;
                k = rec.anzahl == 1 ? 0 : 1;  // an input port has no driver inside
            }
            const std::string& row = lib.NameTab[static_cast<size_t>(t)][0].Name;
            open_tail = row == "FPGA_RAM" || row == "FPGA_FIFO";
            // All inputs start as 0, open, and the last stage fills them. For two inputs the
            // buffer begins [2][0][0][header][type word].
            buf.assign(static_cast<size_t>(k) + 1, 0);
            buf[0] = k;
            buf.push_back(h);
            // The file has only the signal id here; the library row goes into the upper half. Row
            // 3 with id 7 gives 196615.
            buf.push_back(t * 65536 + s);
            last_pin = 0;
            groups = 0;
            outputs = outputs_of[static_cast<size_t>(s)];
        } else {
            // Later groups keep the bare signal id as their second word; only the first group
            // carries the type.
            buf.push_back(h);
            buf.push_back(w[pos + 1]);
        }
        // the groups of a line name its outputs in rising order, none beyond them
        groups += 1;
        // A header pin of 0 stands for output 1, so 0 followed by 1 is refused as a repeat.
        const int32_t pin = std::max(h & 511, 1);
        if (pin <= last_pin)
            return load_failed(store, file, offset(pos),
                               "output header " + std::to_string(h) + " names output " + std::to_string(pin) +
                                   " of line " + std::to_string(L) + " after output " + std::to_string(last_pin));
        // Groups beyond the library's count pass as long as they continue without a hole: with 2
        // outputs, a third group may name output 3 but not 4.
        if (pin > std::max(outputs, groups))
            return load_failed(store, file, offset(pos),
                               "output header " + std::to_string(h) + " names output " + std::to_string(pin) +
                                   " of line " + std::to_string(L) + ", which has " + std::to_string(outputs) +
                                   (outputs == 1 ? " output" : " outputs"));
        last_pin = pin;
        pos += 2;
        for (;;) {
            if (pos >= nwords) return load_failed(store, file, offset(nwords), "the file ends inside a group");
            const int32_t e = w[pos++];
            // The -2 is stored along with the entries, as later walks and finish depend on it.
            buf.push_back(e);
            if (e == -2) break;
            // Either value inside a group would be taken for an end mark: -4 would cut the netline
            // short for every later walk.
            if (e == -1 || e == -4)
                return load_failed(store, file, offset(pos - 1), "bad fan-out entry " + std::to_string(e));
        }
    }
    // No further header follows the last line, so its check and its storing are repeated here.
    if (cur != 0 && !whole())
        return load_failed(store, file, offset(line_start[static_cast<size_t>(cur)]), gap());
    if (cur != 0) finish();
    // A record cut out with every group of its line leaves its name unused:
    // a port, a cell type or the constant driver.
    for (int32_t r = 1; r <= names.filesize(); ++r) {
        IDkomp rec;
        // The end record needs no line, and nothing behind it is looked at.
        if (names.read(r - 1, rec) != 0 || rec.name == " ") break;
        if (named[static_cast<size_t>(r)] != 0) continue;
        const bool port = !rec.name.empty() && static_cast<unsigned char>(rec.name[0]) < 10;
        return load_failed(store, file, offset(pos),
                           "no line names record " + std::to_string(r) + " of the name file (" +
                               (port ? "port " + rec.name.substr(1) : "cell type " + rec.name) +
                               "): the records of its line are missing");
    }

    // Inputs from the fan-out entries; the constant driver becomes constants.
    for (int32_t L = 1; L <= state.endnetindex; ++L) {
        // Line numbers that the file skipped have no netline.
        Tnetline* nl = store.netline(L);
        if (nl == nullptr) continue;
        // The cursor shares ownership, so the netline stays alive even when its line is deleted at
        // the end of this round.
        state.Pnetline = store[L].p;
        Tnetline& S = *nl;
        const auto n = static_cast<size_t>(S[0]);
        // The first group's second word sits at n + 2, and its upper half is the library row.
        const auto type = static_cast<uint32_t>(S[n + 2]) >> 16;
        const bool power = Strings_::lower(lib.NameTab[type][0].Name).find("power") != std::string::npos;
        const size_t start = line_start[static_cast<size_t>(L)];
        size_t k = n + 1;
        while (k < S.size()) {
            const int32_t header = S[k];
            // the constant a group of the constant driver gives: its output, not its place
            const bool one = Fpga_utils::Pin(header & 511) == 2;
            for (k += 2; S[k] != -2 && S[k] != -4; ++k) {
                const int32_t e = S[k];
                const int32_t M = Fpga_utils::line(e);
                const int32_t pin = Fpga_utils::Pin(e & 511);
                // The file lacks the input count and the n inputs, so entry n + 1 of the netline
                // is the word at start. With n = 2 and start = 10, entry 5 is word 12, offset 48.
                const int64_t at = offset(start + (k - n - 1));
                Tnetline* sink = store.netline(M);
                if (sink == nullptr)
                    return load_failed(store, file, at, "fan-out entry names line " + std::to_string(M) +
                                                            ", which the netlist does not hold");
                if (pin > (*sink)[0])
                    return load_failed(store, file, at,
                                       "fan-out entry names input " + std::to_string(pin) + " of line " +
                                           std::to_string(M) + ", which has " + std::to_string((*sink)[0]) +
                                           " inputs");
                // Every input was created as 0, so a nonzero value means that an earlier entry has
                // already set it. This keeps each input to one driver.
                int32_t& in = (*sink)[static_cast<size_t>(pin)];
                if (in != 0)
                    return load_failed(store, file, at,
                                       "input " + std::to_string(pin) + " of line " + std::to_string(M) +
                                           " is driven twice");
                // In the file the inversion is marked on the fan-out entry; in the store it
                // belongs to the input's reference, so it moves across here.
                const uint32_t inv = static_cast<uint32_t>(e) & inv_bit;
                // An inverted constant turns into the other one: 16 with bit 31 flipped is
                // 0x80000010, the constant 1.
                if (power) {
                    in = static_cast<int32_t>(static_cast<uint32_t>(one ? const1 : const0) ^ inv);
                } else {
                    in = static_cast<int32_t>(static_cast<uint32_t>(header) | inv);
                    // The entry loses its mark once the input carries it, the same form
                    // Remove_Invert_Output restores after a save.
                    S[k] = static_cast<int32_t>(static_cast<uint32_t>(e) & ~inv_bit);
                }
            }
            // The inner loop stops on an end mark: -4 finishes the line, while -2 is stepped over
            // to the next header.
            if (S[k] == -4) break;
            ++k;
        }
        // The sinks now hold constants and no reference to this line, so it can go. The highest
        // line number is left unchanged.
        if (power) Del_net_line(store, L);
    }
    return true;
}

// ---- Saving ----

namespace {

// Collects names in order of first appearance, each once. ids belongs to the caller and must
// already hold its unused entry 0, so that the first name gets id 1.
struct IdTable {
    std::vector<IDkomp>& ids;
    std::map<std::string, int32_t> index;  // name -> entry of ids

    int32_t insert(const std::string& name, uint32_t count) {
        if (auto it = index.find(name); it != index.end()) {
            // The count rises with each further line of the same name: three lines of one cell
            // type leave 3.
            ids[static_cast<size_t>(it->second)].anzahl += 1;
            return it->second;
        }
        if (name.size() > static_cast<size_t>(Caeconst::IDkomp_name_max)) {
            Console::writeln("FATAL ERROR: Name " + name + " is longer than " +
                             std::to_string(Caeconst::IDkomp_name_max) + " characters");
            Caeconst::halt_procedure(10);
        }
        // The position in ids is the signal id, so the list may not grow past the 16 bits the type
        // word has for it.
        const auto next = static_cast<int32_t>(ids.size());
        if (next > max_signal_id) {
            Console::writeln("FATAL ERROR: More than " + std::to_string(max_signal_id) +
                             " names: a signal id has 16 bits");
            Caeconst::halt_procedure(10);
        }
        const char first = name.empty() ? '\0' : name[0];
        // Only names marked 5 or 6 start with the count handed in; all others start at 1 for the
        // line being entered.
        ids.push_back(IDkomp{name, first == '\x05' || first == '\x06' ? count : 1u});
        index.emplace(name, next);
        return next;
    }
};

void Fill_POWER_line(Tnetmain& net, int32_t L) {
    Tnetline nl{0};
    for (int32_t m = 1; m <= 2; ++m) {
        if (m == 2) nl.push_back(-2);
        nl.push_back(L * 512 + m);
        nl.push_back(power_type);
        const int32_t c = m == 1 ? const0 : const1;
        for (int32_t l = 1; l <= state.endnetindex; ++l) {
            const Tnetline* S = net.netline(l);
            if (S == nullptr || l == L) continue;
            for (int32_t i = 1; i <= (*S)[0]; ++i)
                if ((*S)[static_cast<size_t>(i)] == c) nl.push_back(l * 512 + i);
        }
    }
    nl.push_back(-4);
    Replace_Net(net, L, std::make_shared<Tnetline>(std::move(nl)));
}

// Marks the fan-out entry of the inverted input i of line l at its driver,
// as a search from the input finds it: the first entry naming the input in the
// first output group with the input's output pin.
void mark_inverted_input(Tnetmain& net, int32_t l, int32_t i, int32_t r) {
    // A driver line or entry that is absent stops the program, since the inversion would otherwise
    // be missing from the written file.
    const int32_t D = Fpga_utils::line(r);
    Tnetline* Dn = net.netline(D);
    size_t k = 0;
    bool found = false;
    if (Dn != nullptr) {
        for (k = static_cast<size_t>(Search_output(*Dn, Fpga_utils::Pin(r & 511))) + 2;
             (*Dn)[k] != -2 && (*Dn)[k] != -4; ++k) {
            // Bit 31 is masked off so that an entry already marked still compares equal.
            const int32_t e = (*Dn)[k] & 0x7FFFFFFF;
            found = Fpga_utils::line(e) == l && Fpga_utils::Pin(e & 511) == i;
            if (found) break;
        }
    }
    if (!found)
        Caeconst::halt_internal("FATAL internal ERROR: fan-out entry of input " + std::to_string(i) + " of line " +
                                std::to_string(l) + " at line " + std::to_string(D) + " not found");
    (*Dn)[k] = static_cast<int32_t>(static_cast<uint32_t>((*Dn)[k]) | inv_bit);
}

// Constant 1 has bit 31 set too but refers to no driver, so constants are ruled out first.
bool inverted_input(int32_t r) { return !is_open_or_const(r) && (static_cast<uint32_t>(r) & inv_bit); }

// Marks on the driver's fan-out entry every input that receives it inverted.
// One pass over the drivers' entries marks what a search from each inverted
// input would find; an input left without its mark is then searched for
// (and reported) as such a search does.
void Move_Input_Invert_Output(Tnetmain& net) {
    const int32_t end = state.endnetindex;
    // first_input[l] counts the inputs of all lines below l, which gives input i of line l the
    // slot first_input[l] + i - 1 in marked. Lines with 2, 0 and 3 inputs start at 0, 2 and 2, and
    // the total 5 stands at end + 1.
    std::vector<size_t> first_input(static_cast<size_t>(end) + 2, 0);
    for (int32_t l = 1; l <= end; ++l) {
        const Tnetline* S = net.netline(l);
        first_input[static_cast<size_t>(l) + 1] = first_input[static_cast<size_t>(l)] + (S ? static_cast<size_t>((*S)[0]) : 0);
    }
    std::vector<char> marked(first_input[static_cast<size_t>(end) + 1], 0);
    std::vector<int32_t> pins;  // output pins of the groups seen on the driver
    for (int32_t D = 1; D <= end; ++D) {
        Tnetline* Dn = net.netline(D);
        if (Dn == nullptr) continue;
        pins.clear();
        size_t k = static_cast<size_t>((*Dn)[0]) + 1;
        while (k + 1 < Dn->size()) {
            const int32_t pin = Fpga_utils::Pin((*Dn)[k] & 511);
            // a search by output pin stops at the first group with that pin
            const bool searched = std::find(pins.begin(), pins.end(), pin) == pins.end();
            pins.push_back(pin);
            for (k += 2; k < Dn->size() && (*Dn)[k] != -2 && (*Dn)[k] != -4; ++k) {
                // The entries of a repeated group are passed over without marking, but the walk
                // still has to reach its end mark.
                if (!searched) continue;
                const int32_t e = (*Dn)[k] & 0x7FFFFFFF;
                const int32_t l = Fpga_utils::line(e);
                const int32_t i = Fpga_utils::Pin(e & 511);
                const Tnetline* S = l <= end ? net.netline(l) : nullptr;
                // An entry that leads to no existing input is skipped here; an inverted input left
                // without a mark is dealt with by the last loop.
                if (S == nullptr || i > (*S)[0]) continue;
                const int32_t r = (*S)[static_cast<size_t>(i)];
                // The input must refer back to this very line and output pin; otherwise the entry
                // does not carry its connection.
                if (!inverted_input(r) || Fpga_utils::line(r) != D || Fpga_utils::Pin(r & 511) != pin) continue;
                char& done = marked[first_input[static_cast<size_t>(l)] + static_cast<size_t>(i) - 1];
                // When an input is listed twice, only its first entry is marked, as
                // mark_inverted_input would do.
                if (done) continue;
                done = 1;
                (*Dn)[k] = static_cast<int32_t>(static_cast<uint32_t>((*Dn)[k]) | inv_bit);
            }
            if (k >= Dn->size() || (*Dn)[k] == -4) break;
            ++k;
        }
    }
    for (int32_t l = 1; l <= end; ++l) {
        const Tnetline* S = net.netline(l);
        if (S == nullptr) continue;
        for (int32_t i = 1; i <= (*S)[0]; ++i) {
            const int32_t r = (*S)[static_cast<size_t>(i)];
            // Searches only for inputs the pass above did not reach; for a consistent store it
            // finds none.
            if (inverted_input(r) && !marked[first_input[static_cast<size_t>(l)] + static_cast<size_t>(i) - 1])
                mark_inverted_input(net, l, i, r);
        }
    }
}

// Clears bit 31 on all fan-out entries, so that the store again marks inversion at the inputs
// alone. The walk starts behind the first header and its second word.
void Remove_Invert_Output(Tnetmain& net) {
    for (int32_t l = 1; l <= state.endnetindex; ++l) {
        Tnetline* S = net.netline(l);
        if (S == nullptr) continue;
        for (size_t k = static_cast<size_t>((*S)[0]) + 3; k < S->size() && (*S)[k] != -4;) {
            // End marks are tested before the mask, as -2 and -4 have bit 31 set themselves. Three
            // steps skip the mark, the next header and its second word, which must keep all its
            // bits.
            if ((*S)[k] == -2) {
                k += 3;
                continue;
            }
            (*S)[k] &= 0x7FFFFFFF;
            ++k;
        }
    }
}

}  // namespace

void GenIDArray(Tnetmain& net, std::vector<IDkomp>& ids, std::vector<int32_t>& numbers,
                std::vector<IDkomp>& src_names, const Libconst::TLib& lib) {
    numbers.assign(static_cast<size_t>(state.endnetindex) + 1, 0);
    // Free lines and the constant driver keep the number 0 from the line above; entry 0 holds the
    // line count.
    numbers[0] = state.endnetindex;
    ids.assign(1, IDkomp{});
    if (!src_names.empty()) src_names[0] = IDkomp{};
    IdTable table{ids, {}};
    // Entered first, so POWER always has id 1, the number Save_ORNA_Netlist gives the driver line.
    table.insert("POWER", 1);
    for (int32_t l = 1; l <= state.endnetindex; ++l) {
        const Tnetline* S = net.netline(l);
        if (S == nullptr) continue;
        const int32_t w = (*S)[static_cast<size_t>((*S)[0]) + 2];
        const uint32_t h = static_cast<uint32_t>(w) >> 16;
        if (h == 0xBFFF) continue;  // the constant driver
        // A nonzero value in the low 13 bits of the type means a cell, named by its library row;
        // otherwise the low half of the word is the id of a signal name. Either index is checked
        // before its table is read.
        if ((h & 0x1FFF) != 0) {
            if (h > static_cast<uint32_t>(lib.Name_cnt))
                Caeconst::halt_internal("FATAL internal ERROR: cell type " + std::to_string(h) + " of line " +
                                        std::to_string(l) + " not found");
            numbers[static_cast<size_t>(l)] = table.insert(lib.NameTab[h][0].Name, 0);
        } else {
            const auto s = static_cast<size_t>(w & 0xFFFF);
            if (s == 0 || s >= src_names.size())
                Caeconst::halt_internal("FATAL internal ERROR: name " + std::to_string(s) + " of line " +
                                        std::to_string(l) + " not found");
            numbers[static_cast<size_t>(l)] = table.insert(src_names[s].name, src_names[s].anzahl);
        }
    }
    // The blank name goes in behind the table and not through insert, so it takes no part in the
    // counting; readers of the name file stop at it.
    ids.push_back(IDkomp{" ", 0});
}

bool SaveNewNet(Tnetmain& net, std::FILE* file, const std::vector<int32_t>& numbers) {
    std::vector<unsigned char> out;
    out.reserve(1 << 18);
    bool ok = true;
    auto flush = [&]() {
        // A short write is remembered and the loop goes on, so the caller learns of it from the
        // result.
        if (!out.empty() && std::fwrite(out.data(), 1, out.size(), file) != out.size()) ok = false;
        out.clear();
    };
    for (int32_t l = 1; l <= state.endnetindex; ++l) {
        TPnetline held = net[l].p;
        if (!held) continue;
        state.Pnetline = held;
        const Tnetline& S = *held;
        const int32_t id = numbers.at(static_cast<size_t>(l));
        // Starts behind the inputs, which are not written because the loader derives them from the
        // entries. The loop relies on the -4 being the last entry, as Replace_Net leaves it.
        for (size_t k = static_cast<size_t>(S[0]) + 1; k < S.size();) {
            put_le(out, S[k]);  // header
            // Each group gets the id from numbers in place of its second word; the type is looked
            // up again from the name when loading.
            put_le(out, id);
            for (k += 2; S[k] != -2 && S[k] != -4; ++k) put_le(out, S[k]);
            // The -4 is written as -2 too: in the file a new line shows by its header, and the end
            // by -1.
            put_le(out, -2);
            ++k;
        }
        // Written out once at least 262144 bytes have gathered, and only between lines.
        if (out.size() >= (1 << 18)) flush();
    }
    put_le(out, -1);
    put_le(out, -1);
    flush();
    return ok;
}

// Changes the store for the time of the save and then takes the changes back: the constant driver
// is added and removed, and inversion marks are set on and cleared from the fan-out entries.
// src_names is indexed by signal id, and its entry 0 is blanked.
void Save_ORNA_Netlist(Tnetmain& net, const std::string& name, std::vector<IDkomp>& src_names,
                       const Libconst::TLib& lib) {
    const std::string net_name = name + ".net";
    const std::string id_name = name + ".id";
    // Tested before any file is created, so a netlist too large for .pos leaves no partial set
    // behind.
    check_pos_size(name + ".pos", state.endnetindex);
    errno = 0;
    File netfile(std::fopen(net_name.c_str(), "wb"));
    if (!netfile) Outfiles::fail(net_name, "create", errno);
    Outfiles::created(net_name);
    Getsig::TIdFile idfile;
    errno = 0;
    if (idfile.rewrite(id_name) != 0) Outfiles::fail(id_name, "create", errno);
    Outfiles::created(id_name);

    const int32_t power = Reduce::get_blank_netline(net, 1);
    // The driver must be in place before the ids are made and the groups written, since its groups
    // are the file's only record of constant inputs.
    Fill_POWER_line(net, power);
    std::vector<IDkomp> ids;
    std::vector<int32_t> numbers;
    GenIDArray(net, ids, numbers, src_names, lib);
    // GenIDArray passes over the driver line, so its number is set here to the id of POWER.
    numbers[static_cast<size_t>(power)] = 1;
    // Id k becomes record k - 1, the offset that GetNewNet applies when reading.
    for (size_t k = 1; k < ids.size(); ++k) {
        errno = 0;
        if (idfile.write(static_cast<int32_t>(k) - 1, ids[k]) != 0) Outfiles::fail(id_name, "write", errno);
        if (ids[k].name == " ") break;
    }
    errno = 0;
    if (idfile.close() != 0) Outfiles::fail(id_name, "write", errno);

    // Must come before SaveNewNet: the file holds no inputs, so the fan-out entries are the only
    // place that can carry an inversion.
    Move_Input_Invert_Output(net);
    errno = 0;
    if (!SaveNewNet(net, netfile.get(), numbers)) Outfiles::fail(net_name, "write", errno);
    // Buffered data may reach the disk only on closing, so a failure here counts as a write error.
    // release keeps the Closer from closing the file again.
    if (std::fclose(netfile.release()) != 0) Outfiles::fail(net_name, "write", errno);
    Remove_Invert_Output(net);
    Del_net_line(net, power);
    Save_POS_File(name, state.endnetindex);
}

void check_pos_size(const std::string& pos_name, int32_t n) {
    // Rounds n + 2 records up to whole blocks of 128 bytes; 200 bytes, for example, take 2. The
    // 64-bit product cannot overflow for any n.
    const int64_t blocks = ((static_cast<int64_t>(n) + 2) * Caeconst::TransRecord_size + 127) / 128;
    if (blocks <= 0xFFFF) return;
    const int64_t most = (0xFFFF * int64_t{128}) / Caeconst::TransRecord_size - 2;
    Console::writeln("FATAL ERROR: " + pos_name + ": a netlist of " + std::to_string(n) +
                     " lines is larger than the .pos file can count (its 16-bit block count holds at most " +
                     std::to_string(most) + " lines)");
    Caeconst::halt_procedure(10);
}

bool Save_POS_File(const std::string& name, int32_t n) {
    const std::string pos_name = name + ".pos";
    check_pos_size(pos_name, n);
    errno = 0;
    File f(std::fopen(pos_name.c_str(), "wb"));
    if (!f) Outfiles::fail(pos_name, "create", errno);
    Outfiles::created(pos_name);
    std::vector<unsigned char> data;
    data.reserve(static_cast<size_t>(n + 2) * Caeconst::TransRecord_size);
    auto put = [&](const Caeconst::TransRecord& rec) {
        auto b = Caeconst::encode_TransRecord(rec);
        data.insert(data.end(), b.begin(), b.end());
    };
    const int64_t blocks = ((static_cast<int64_t>(n) + 2) * Caeconst::TransRecord_size + 127) / 128;
    Caeconst::TransRecord head = Caeconst::transdummy;
    // The first record's name field carries the block count, low byte first: 300 blocks give the
    // bytes 2C 01.
    head.blkname = {static_cast<char>(blocks & 0xFF), static_cast<char>((blocks >> 8) & 0xFF)};
    put(head);
    Caeconst::TransRecord rec = Caeconst::transdummy;
    rec.pn = 1;
    for (int32_t i = 1; i <= n; ++i) {
        rec.blkname = Strings_::frstr(i, 5);
        put(rec);
    }
    errno = 0;
    bool written = std::fwrite(data.data(), 1, data.size(), f.get()) == data.size();
    // fclose stands first in the condition, so the file is closed even when the write fell short.
    if (std::fclose(f.release()) != 0 || !written) Outfiles::fail(pos_name, "write", errno);
    // After an error reported earlier in the run the .pos file is removed again, and the result is
    // still true.
    if (Outerror::state.error || Outerror::state.fatal) {
        std::remove(pos_name.c_str());
        return true;
    }
    errno = 0;
    File tail(std::fopen(pos_name.c_str(), "ab"));
    if (!tail) Outfiles::fail(pos_name, "open", errno);
    // Fills the last 128-byte block with zeros: 300 bytes need 84 to reach 384. The outer
    // remainder gives 0 instead of 128 when the size is already a multiple. The netlist name and a
    // zero byte follow behind the blocks.
    std::vector<unsigned char> pad((128 - data.size() % 128) % 128, 0);
    pad.insert(pad.end(), name.begin(), name.end());
    pad.push_back(0);
    bool ok = std::fwrite(pad.data(), 1, pad.size(), tail.get()) == pad.size();
    // Closes first and then combines the results, so the file is closed after a failed write as
    // well.
    ok = std::fclose(tail.release()) == 0 && ok;
    if (!ok) Outfiles::fail(pos_name, "write", errno);
    return true;
}

}  // namespace Newnet
