/*
 * Renders the netlist as readable text and puts fan-out lists into ascending order. PrintNet walks
 * a netline from its input count to the closing -4 and passes the words to RefStr and
 * PrintNet_legend for the columns. only_PrintNet_pos wraps that in a file and turns a failed write
 * into a warning, so the run goes on without the dump. The sorting functions rely on the same word
 * layout and reorder the netline in place, so a dump shows sorted sinks only if they ran before
 * it.
 */
#include "netlist/netprint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/outfiles.h"

#include <charconv>
#include <fstream>
#include <string>

#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/sort_generic.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/newnet.h"

namespace Netprint {

namespace {

std::string real_text(double v) {
    char buf[64];
    // Without a precision argument to_chars writes the shortest digits that read back as the same
    // double; 64 bytes hold them, so the error code needs no test.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The result is a reference, so a row past the table yields the static empty string and not a
// temporary that would dangle.
template <size_t N>
const std::string& table_name(const std::array<Lib_fpga::TKPEconf, N>& table, uint32_t row) {
    static const std::string none;
    return row < N ? table[row].name : none;
}

std::string position_text(int32_t line, bool print_pre_pos, bool print_place_pos) {
    if (!print_pre_pos && !print_place_pos) return {};
    const auto& st = Newnet::state;
    // Signal lines begin at firstsignetindex and get no position; a value of 0 there switches the
    // test off.
    if (st.firstsignetindex > 0 && line >= st.firstsignetindex) return {};
    Lib_fpga::Tpos_db pre;
    Lib_fpga::Tpos place;
    if (!Lib_fpga::element_positions(line, pre, place)) return {};
    std::string text;
    if (print_pre_pos) text += " x" + real_text(pre.x) + "y" + real_text(pre.y);
    if (print_place_pos) text += " x" + Strings_::fstr(place.x) + "y" + Strings_::fstr(place.y);
    return text;
}

void check(std::ostream& out) {
    if (!out) throw Exceptions::InOutError("write to the netlist dump failed");
}

}  // namespace

std::string RefStr(int32_t ref) {
    if (ref == 0) return "  _d_  ";
    // The constants are compared as whole words before the split into line and pin, otherwise they
    // would print like ordinary references.
    if (ref == Newnet::const0) return "  _0_  ";
    if (ref == Newnet::const1) return "  _1_  ";
    std::string s = (static_cast<uint32_t>(ref) & 0x80000000u) ? "*" : " ";
    s += Strings_::fstr(Fpga_utils::line(ref));
    const int32_t pin = ref & 511;
    s += pin != 0 ? "/" + Strings_::flstr(pin, 3) : "    ";
    return s;
}

std::string KPE_legend(int32_t KPE_type) {
    // The fields are rows into the tables: bits 0-5, 6-11 and 12-15, then a second pair at 16-21
    // and 22-27. Type 0x00020041 gives the rows 1, 1, 0, 2 and 0.
    const auto t = static_cast<uint32_t>(KPE_type);
    return "C_" + table_name(Lib_fpga::n_KPE_c_arr, t & 0x3F) + "/" + table_name(Lib_fpga::n_KPE_s_arr, (t >> 6) & 0x3F) +
           "/" + table_name(Lib_fpga::n_KPE_co_arr, (t >> 12) & 0xF) + "/" +
           table_name(Lib_fpga::n_KPE_c_arr, (t >> 16) & 0x3F) + "/" +
           table_name(Lib_fpga::n_KPE_s_arr, (t >> 22) & 0x3F);
}

std::string PrintNet_legend(int32_t referenz, int32_t in_cnt) {
    const auto w = static_cast<uint32_t>(referenz);
    // Bits 31 and 30 select the decoding: both set is a mapped KPE, none a library row or signal
    // id, bit 31 alone a primitive and bit 30 alone an IO kind. A row outside its table leaves the
    // column blank.
    const bool b31 = w & 0x80000000u;
    const bool b30 = w & 0x40000000u;
    if (b31 && b30) return KPE_legend(referenz) + " ";
    std::string text;
    if (!b31 && !b30) {
        const uint32_t row = (w >> 16) & 0x3FFF;
        if ((w >> 16) & 0x1FFF) {
            const auto& lib = Lib_generic::l_generic;
            if (row <= static_cast<uint32_t>(lib.Name_cnt)) text = lib.NameTab[row][0].Name;
        } else {
            Caeconst::IDkomp rec;
            // Ids count from 1 but records from 0, and the first character of the stored name is
            // not printed.
            if (Getsig::state.idhelp.read(static_cast<int32_t>(w & 0xFFFF) - 1, rec) == 0 && !rec.name.empty())
                text = rec.name.substr(1);
        }
    } else if (b31) {
        if (((w >> 16) & 0x1FFF) == 0x1FFF) {
            text = "POWER";
        } else {
            const uint32_t row = w & 0x3F;
            if (row >= 1 && row <= static_cast<uint32_t>(Lib_fpga::NameReplTab_count)) {
                const auto& r = Lib_fpga::NameReplTab[row];
                text = r.repl_name;
                if (r.Op & 0x10) text += Strings_::fstr(in_cnt);
            }
        }
    } else {
        const uint32_t code = w & 0x1FFF;
        if (code < Lib_fpga::IO_arr.size()) text = Lib_fpga::IO_arr[code].name;
    }
    return Strings_::lstr(text, 9) + " ";
}

void PrintNet(Caeconst::Tnetmain& net, std::ostream& out, bool with_inputs, bool print_pre_pos,
              bool print_place_pos) {
    const std::string br = Fpga_utils::slineBreak();
    Strings_::write_header(out, "EN", "FPGA netlist writer", "// ",
                           Strings_::lrtrim(Strings_::program_version.substr(7)), "internal Format");
    out << br;
    check(out);
    const std::string blanks19(19, ' ');
    const std::string blanks10(10, ' ');
    for (int32_t i = 1; i <= Newnet::state.endnetindex; ++i) {
        const Caeconst::Tnetline* p = net.netline(i);
        if (p == nullptr) continue;
        const Caeconst::Tnetline& N = *p;
        const int32_t n = N[0];
        int32_t outputs = 1;
        // g is the index of the current group's type word. With n = 2 the output's own reference
        // is word 3, the type word 4, and the sinks start at word 5.
        int32_t g = n + 2;
        std::string block;
        // Without inputs the walk starts at the first output's own reference, so the count and the
        // input words are never visited.
        for (int32_t k = with_inputs ? 0 : n + 1; static_cast<size_t>(k) < N.size() && N[static_cast<size_t>(k)] != -4;
             ++k) {
            const int32_t v = N[static_cast<size_t>(k)];
            if (k == 0) block += position_text(i, print_pre_pos, print_place_pos) + "----" + Strings_::frstr(n, 6);
            if (k >= 1 && k <= n) block += Strings_::rstr(RefStr(v), 9);
            if (k == n + 1 && with_inputs) block += br;
            if (k > n && k != g && v != -2) block += Strings_::rstr(RefStr(v), 9);
            if (k == g) block += outputs == 1 ? PrintNet_legend(v, n) : blanks10;
            if (v == -2) {
                ++outputs;
                block += br;
                // After the separator come the next output's own reference and its type word,
                // hence two words on; that type column stays blank because the legend is printed
                // for the first output only.
                g = k + 2;
            }
            // Breaks after five sinks: with g = 4 the fifth is word 9, and 9 - 4 - 1 = 4. The 19
            // blanks span the reference and type columns. Words before g give a negative remainder
            // and never match.
            if ((k - g - 1) % 5 == 4) block += br + blanks19;
        }
        block += br;
        out << block;
        check(out);
    }
    // Buffered text may fail only when it is flushed, so the stream is tested once more.
    out.flush();
    check(out);
}

bool only_PrintNet(Caeconst::Tnetmain& net, const std::string& InName) {
    return only_PrintNet_pos(net, InName, false, false);
}

namespace {

// A dump is no result of the run: one that cannot be written is skipped.
bool dump_skipped(const std::string& name, const std::string& action, int err) {
    Outfiles::finished(name);
    // Only a file this run has opened is removed; after a failed create nothing was written.
    if (action == "write") std::remove(name.c_str());
    const std::string reason = err > 0 ? std::strerror(err) : "the data could not be written completely";
    Console::writeln("WARNING: Cannot " + action + " " + name + ": " + reason + "; the dump is skipped");
    return false;
}

}  // namespace

bool only_PrintNet_pos(Caeconst::Tnetmain& net, const std::string& InName, bool print_pre_pos,
                       bool print_place_pos) {
    const std::string name = InName + ".prn";
    // Cleared so that an error left by an earlier call is not reported as the reason.
    errno = 0;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out) return dump_skipped(name, "create", errno);
    Outfiles::created(name);
    try {
        PrintNet(net, out, true, print_pre_pos, print_place_pos);
    } catch (const Exceptions::InOutError&) {
        // Saved before close, which may change errno; the file is closed before dump_skipped
        // removes it.
        const int err = errno;
        out.close();
        return dump_skipped(name, "write", err);
    }
    errno = 0;
    out.close();
    if (!out) return dump_skipped(name, "write", errno);
    Outfiles::finished(name);
    return true;
}

// Sorts between the separators only, so each sink stays with its output. With n = 2 the first list
// starts at word 5; if -2 is word 7, adding 3 skips it, the own reference and the type word, and
// the next list starts at word 10.
void sort_out_nets(Caeconst::Tnetline& nl) {
    auto k = static_cast<int32_t>(nl[0]) + 3;
    int32_t start = k;
    while (static_cast<size_t>(k) < nl.size()) {
        if (nl[static_cast<size_t>(k)] == -2 || nl[static_cast<size_t>(k)] == -4) {
            Sort_generic::QuickSort(nl, start, k - 1, sort_nets_cmp);
            if (nl[static_cast<size_t>(k)] == -4) break;
            k += 3;
            start = k;
            continue;
        }
        ++k;
    }
}

void sort_out_nets_all(Caeconst::Tnetmain& net) {
    for (int32_t l = 1; l <= Newnet::state.endnetindex; ++l)
        if (Caeconst::Tnetline* nl = net.netline(l)) sort_out_nets(*nl);
}

}  // namespace Netprint
