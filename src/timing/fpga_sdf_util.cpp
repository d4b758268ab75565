// Utilization of the placed and routed design: the counting of the final
// timing run, the "Utilization Report" table and the verbose breakdown.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/newnet.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

using Fpga_generic::TFPGA_generic;
using Strings_::frealstr;
using Strings_::rstr;

// Counts what the placed design occupies and prints the result as two reports.
// get_utilization_statistic resets state.util and fills it from the site grid, the global output
// line, the RAM positions and the pin table, so it has to run before either writer. count_site
// sorts the two halves of a site by their output bits and type words and passes I/O cells to
// count_io_buffer. The short report prints used against available, while the verbose one also
// derives the logic totals and stores them back into state.util.
constexpr int32_t seq_carry = 25;
constexpr int32_t seq_bridge = 26;

// Register kind of half 1, from bits 6 to 11 of the type word. For example 0x0640 gives 25. The
// shift runs on the unsigned value because a type word can have its top bit set.
int32_t seq_kind_a(int32_t w) { return static_cast<int32_t>((static_cast<uint32_t>(w) >> 6) & 0x3Fu); }
// The same six-bit field for half 2, in bits 22 to 27: 0x06400000 gives 25 (seq_carry) and
// 0x06800000 gives 26 (seq_bridge).
int32_t seq_kind_b(int32_t w) { return static_cast<int32_t>((static_cast<uint32_t>(w) >> 22) & 0x3Fu); }

// Kinds not listed count as no register. That covers the 0 of an empty half and the carry and
// bridge marks, so count_site passes both halves without testing them.
void count_register(Tutil_counters& c, int32_t kind) {
    if (kind == 1 || kind == 4 || kind == 6) ++c.cnt_DFF;
    if (kind == 3 || kind == 5) ++c.cnt_DLT;
}

void count_io_buffer(Tutil_counters& c, int32_t w) {
    // Bit 3 marks a differential pair, which takes two pads but is one buffer: w = 9 raises
    // cnt_LVDS_IBF by 1 and cnt_all_IOs by 2. The pads are added even if the low three bits match
    // no case.
    const bool lvds = (w & 8) != 0;
    c.cnt_all_IOs += lvds ? 2 : 1;
    switch (w & 7) {
        case 1: ++(lvds ? c.cnt_LVDS_IBF : c.cnt_IBF); break;
        case 2: ++(lvds ? c.cnt_LVDS_OBF : c.cnt_OBF); break;
        case 6: ++(lvds ? c.cnt_LVDS_TOBF : c.cnt_TOBF); break;
        case 7: ++(lvds ? c.cnt_LVDS_IOBF : c.cnt_IOBF); break;
        default: break;
    }
}

// Inputs 1..8 of the element that a signal drives (not open, not constant).
int32_t connected_logic_inputs(const Caeconst::Tnetline& S) {
    // Entry 0 holds the input count. Capping it at 8 keeps the result between 0 and 8, which
    // count_site uses as an array index.
    const int32_t n = std::min(S.empty() ? 0 : S[0], 8);
    int32_t t = 0;
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) < S.size(); ++i)
        if (!Newnet::is_open_or_const(S[static_cast<size_t>(i)])) ++t;
    return t;
}

// e1 and e2 are the elements on the two halves of one site; the same number in both means one
// element fills the site. An empty half is treated as having type word 0 and no outputs.
void count_site(TFPGA_generic& m, Tutil_counters& c, int32_t e1, int32_t e2) {
    if (e1 >= Fpga_generic::no_site || e2 >= Fpga_generic::no_site || (e1 == 0 && e2 == 0)) return;
    if (e1 > 0 || e2 > 0) ++c.numb_kpe_used;
    const int32_t w1 = e1 > 0 ? m.KPE_type_val(e1) : 0;
    const int32_t w2 = e2 > 0 ? m.KPE_type_val(e2) : 0;
    const uint32_t o1 = e1 > 0 ? m.KPE_outputs_vector(*m.Net, e1) & 3u : 0u;
    const uint32_t o2 = e2 > 0 ? m.KPE_outputs_vector(*m.Net, e2) & 3u : 0u;
    // An I/O cell has bit 30 set and bit 31 clear, hence the sign test. An empty half 1 has w1 =
    // 0, so e1 > 0 holds here and the decrement takes back exactly the increment made above.
    if (w1 >= 0 && (w1 & 0x40000000) != 0) {
        count_io_buffer(c, w1);
        --c.numb_kpe_used;
        return;
    }
    // The o2 of such an element is 3 as well, so the half-2 branch below does not count it a
    // second time.
    if (e1 == e2 && o1 == 3u) ++c.cnt_combseq;
    if (o1 == 1u) {
        ++c.cnt_comb;
        if (e2 == 0) ++c.cnt_comb_only;
    }
    if (o2 == 2u) {
        // A half-2 element keeps its kinds in the half-2 fields, bridge and
        // carry marks included.
        const int32_t s = seq_kind_b(w2);
        if (s == seq_bridge) {
            ++c.cnt_bridge;
            ++(e1 <= 0 ? c.cnt_bridge_only : c.over_comb_bridge);
        } else if (s == seq_carry) {
            if (e1 <= 0) ++c.cnt_carry_only;
        } else {
            ++c.cnt_seq;
            ++(e1 <= 0 ? c.cnt_seq_only : c.over_comb_seq);
        }
    }
    // An element on both halves gives the same word twice, but each call reads a different field,
    // so one site can add two registers.
    count_register(c, seq_kind_a(w1));
    count_register(c, seq_kind_b(w2));
    if (e1 > 0) {
        // t is 0 when all inputs are open or constant. Slot 0 is filled but left out of the later
        // sums, so numb_kpe_comb can be smaller than cnt_comb.
        const auto t = static_cast<size_t>(connected_logic_inputs(Newnet::netline_of(*m.Net, e1)));
        if (o1 == 3u) ++c.cnt_kpe_combseq[t];
        if (o1 == 1u) ++c.cnt_kpe_comb[t];
    }
}

// Output groups of the line that drive at least one load, walked in the
// order they stand (the group numbers need not run without gaps).
int32_t driving_groups(const Caeconst::Tnetline& S) {
    const auto size = static_cast<int32_t>(S.size());
    int32_t k = 0;
    // The output groups start right after the S[0] inputs. The bound i + 1 < size ensures that
    // header and type word both exist before the loads are scanned.
    for (int32_t i = S.empty() ? size : S[0] + 1; i + 1 < size;) {
        int32_t j = i + 2;  // after the header and the type word
        while (j < size && S[static_cast<size_t>(j)] != -2 && S[static_cast<size_t>(j)] != -4) ++j;
        // A load stands before the separator if j has moved. In {1, 40, 1, 0, 57, -2, 2, 0, -4}
        // the first group drives 57 and the second drives nothing, so the result is 1.
        if (j > i + 2) ++k;
        if (j >= size || S[static_cast<size_t>(j)] == -4) break;
        i = j + 1;
    }
    return k;
}

void count_rams(const TFPGA_generic& m, Tutil_counters& c) {
    const Fpga_generic::Tram_pos_arr& r = m.ram_pos_arr;
    // Entry 0 is a header with the number of entries; the cap keeps a larger number inside the
    // array.
    const int32_t cnt = r.empty() ? 0 : std::min<int32_t>(r[0].RAM_no, static_cast<int32_t>(r.size()) - 1);
    // Entries k and k + 1 are the two halves of one block. The nets 5, 5, 7, 9, 0, 8 give one 40K
    // block and three 20K halves, and cnt_RAMs_util rises by 3.
    for (int32_t k = 1; k <= cnt; k += 2) {
        const int32_t A = r[static_cast<size_t>(k)].net;
        const int32_t B = k + 1 <= cnt ? r[static_cast<size_t>(k) + 1].net : 0;
        if (A < 1) {
            if (B > 0) {
                ++c.cnt_RAMs_20K;
                ++c.cnt_RAMs_util;
            }
        } else if (A == B) {
            // The parameters tell a FIFO from a plain 40K RAM; without a parameter record the
            // block counts as RAM.
            const Lib_fpga::Tram_params_AB* p = static_cast<size_t>(A) < m.KPE_array.size()
                                                     ? m.KPE_array[static_cast<size_t>(A)].p_ram_params_AB.get()
                                                     : nullptr;
            const bool fifo = p != nullptr && (p->cfg_fifo_sync_enable > 0 || p->cfg_fifo_async_enable > 0);
            ++(fifo ? c.cnt_FIFOs_40K : c.cnt_RAMs_40K);
            ++c.cnt_RAMs_util;
        } else {
            ++c.cnt_RAMs_20K;
            ++c.cnt_RAMs_util;
            if (B > 0) ++c.cnt_RAMs_20K;
        }
    }
}

void count_io_registers(const TFPGA_generic& m, Tutil_counters& c) {
    if (m.Pin_array == nullptr || m.Pin_array->empty()) return;
    const Lib_fpga::Tpin_array& pins = *m.Pin_array;
    const int32_t n = std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        const Lib_fpga::Tpin& p = pins[static_cast<size_t>(i)];
        // An input DDR cell counts as two registers and an output one as one, so a pin with both
        // adds 3 to the register total of the short report.
        if (p.IDDR > 0) c.cnt_IDDR += 2;
        if (p.ODDR > 0) c.cnt_ODDR += 1;
        for (const Lib_fpga::Tnetout* r : {&p.net_FF_IBF1, &p.net_FF_IBF2})
            if ((*r)[0] > 0) ++c.cnt_FF_IBF;
        for (const Lib_fpga::Tnetout* r : {&p.net_FF_OBF1, &p.net_FF_OBF2})
            if ((*r)[0] > 0) ++c.cnt_FF_OBF;
    }
}

// ---- text ----

// 100 * used / available with one decimal; 0.0 when nothing is available.
std::string percent(double used, double available) {
    return frealstr(available == 0 ? 0.0 : 100.0 * used / available, 0, 1);
}

void table_line(const std::string& label, const std::string& used, int32_t available, const std::string& pct) {
    Console::writeln(label + rstr(used, 10) + " / " + rstr(std::to_string(available), 6) + "  (" + rstr(pct, 5) +
                     " %)");
}
void table_line(const std::string& label, int32_t used, int32_t available) {
    table_line(label, std::to_string(used), available, percent(used, available));
}
void sub_line(const std::string& label, int32_t value) { Console::writeln(label + rstr(std::to_string(value), 10)); }

const char* const rule = " -----------------------------------------------";

// The device's dies; a device number outside the table has none.
int32_t device_dies() {
    const int32_t d = Fpga_generic::options._device_A;
    if (d < 0 || d > Lib_fpga::max_device) return 0;
    return Lib_fpga::RUZI1Z[static_cast<size_t>(d)].Dies;
}

// n / 2 to the nearest integer, halves to even.
int32_t half_to_even(int32_t n) {
    // 5 gives q = 2, which is even and stays; 7 gives q = 3, which is odd and becomes 4. For -7
    // the truncated q is -3 and the step goes to -4.
    const int32_t q = n / 2;
    return n % 2 == 0 || q % 2 == 0 ? q : q + (n > 0 ? 1 : -1);
}

// A blank and the ':' right-aligned in width (the "%12s", "%7s", "%s" fields).
std::string colon(uint8_t width) { return " " + rstr(":", width); }
std::string num(int32_t v, uint8_t width) { return rstr(std::to_string(v), width); }
// Unlike percent this divides without a test, so callers must exclude a total of 0; io_pct and
// kpe_pct do that below.
std::string p41(double used, double total) { return rstr(frealstr(100.0 * used / total, 0, 1), 4); }

}  // namespace

void TFPGA_sdf::get_utilization_statistic() {
    TFPGA_generic& m = *nl;
    Tutil_counters& c = state.util;
    // Starting from a fresh record lets a repeated call count anew instead of adding to the last
    // result. The logic totals are reset too, until write_utilization_statistic computes them.
    c = Tutil_counters{};
    // The range goes one position beyond 1..xsize and 1..ysize on each side; contains drops
    // positions the grid does not hold.
    for (int32_t x = 0; x <= m.xsize + 1; ++x)
        for (int32_t y = 0; y <= m.ysize + 1; ++y)
            if (m.KPEpos.contains(x, y)) count_site(m, c, m.KPEpos(x, y)[0], m.KPEpos(x, y)[1]);
    for (size_t t = 1; t <= 8; ++t) {
        c.numb_kpe_combined += c.cnt_kpe_combseq[t];
        c.numb_kpe_comb += c.cnt_kpe_comb[t];
    }
    if (m.glbout > 0) c.cnt_GLBs = driving_groups(Newnet::netline_of(*m.Net, m.glbout));
    count_rams(m, c);
    count_io_registers(m, c);
}

void TFPGA_sdf::write_short_utilization_statistic() {
    const TFPGA_generic& m = *nl;
    const Tutil_counters& c = state.util;
    const int32_t S = c.cnt_IBF + c.cnt_OBF + c.cnt_TOBF + c.cnt_IOBF;
    const int32_t L = c.cnt_LVDS_IBF + c.cnt_LVDS_OBF + c.cnt_LVDS_TOBF + c.cnt_LVDS_IOBF;
    // Pads in use: 10 single-ended buffers and 3 pairs take 10 + 2 * 3 = 16.
    const int32_t G = S + 2 * L;
    const int32_t R = c.cnt_FF_IBF + c.cnt_FF_OBF + c.cnt_IDDR + c.cnt_ODDR;
    const int32_t D = device_dies();
    const int32_t plls = m.plls.empty() ? 0 : m.plls[0].net;

    Console::writeln("Utilization Report");
    Console::writeln();
    table_line(" KPEs             ", c.numb_kpe_used, m.KPEsize);
    Console::writeln(rule);
    table_line("   KPE Registers  ", c.cnt_DFF + c.cnt_DLT, 2 * m.KPEsize);
    sub_line("     Flip-flops   ", c.cnt_DFF);
    sub_line("     Latches      ", c.cnt_DLT);
    Console::writeln();
    table_line(" GPIOs            ", G, m.IOsize);
    Console::writeln(rule);
    table_line("   Single-ended   ", S, m.IOsize);
    sub_line("     IBF          ", c.cnt_IBF);
    sub_line("     OBF          ", c.cnt_OBF);
    sub_line("     TOBF         ", c.cnt_TOBF);
    sub_line("     IOBF         ", c.cnt_IOBF);
    // the pairs against half the pads, unrounded
    table_line("   LVDS pairs     ", std::to_string(L), half_to_even(m.IOsize), percent(2.0 * L, m.IOsize));
    sub_line("     IBF          ", c.cnt_LVDS_IBF);
    sub_line("     OBF          ", c.cnt_LVDS_OBF);
    sub_line("     TOBF         ", c.cnt_LVDS_TOBF);
    sub_line("     IOBF         ", c.cnt_LVDS_IOBF);
    Console::writeln();
    table_line(" GPIO Registers   ", R, 2 * m.IOsize);
    Console::writeln(rule);
    sub_line("   FF_IBF         ", c.cnt_FF_IBF);
    sub_line("   FF_OBF         ", c.cnt_FF_OBF);
    sub_line("   IDDR           ", c.cnt_IDDR);
    sub_line("   ODDR           ", c.cnt_ODDR);
    Console::writeln();
    // A block counts once here whether one or both halves are used. Two dies give 64 blocks or 128
    // halves; with 0 dies percent prints 0.0 instead of dividing.
    table_line(" Block RAMs       ", " " + frealstr(c.cnt_RAMs_util, 0, 1), 32 * D, percent(c.cnt_RAMs_util, 32 * D));
    Console::writeln(rule);
    table_line("   BRAM_20K       ", c.cnt_RAMs_20K, 64 * D);
    table_line("   BRAM_40K       ", c.cnt_RAMs_40K, 32 * D);
    table_line("   FIFO_40K       ", c.cnt_FIFOs_40K, 32 * D);
    Console::writeln();
    table_line(" PLLs             ", plls, 4);
    table_line(" GLBs             ", c.cnt_GLBs, 4);
    table_line(" SerDes           ", m.serdes > 0 ? 1 : 0, 1);
    if (m.cfg_ctrl > 0) table_line(" CFG_CTRL         ", 1, 1);
    if (m.cfg_end > 0) table_line(" USR_RSTN         ", 1, 1);
}

void TFPGA_sdf::write_utilization_statistic() {
    const TFPGA_generic& m = *nl;
    Tutil_counters& c = state.util;
    using Console::writeln;

    struct InputBlock {
        const char* name;
        uint8_t width;  // of the input number, so every block's ':' lines up
        const std::array<int32_t, 13>* a;
        const std::array<int32_t, 13>* b;
        int32_t total;
    };
    // Name length plus width is 20 in each row (11 + 9, 8 + 12, 16 + 4); a new row must keep that
    // sum to stay aligned.
    const InputBlock blocks[] = {
        {"KPE_COMBSEQ", 9, &c.cnt_kpe_combseq, nullptr, c.numb_kpe_combined},
        {"KPE_COMB", 12, &c.cnt_kpe_comb, nullptr, c.numb_kpe_comb},
        {"KPE COMBSEQ+COMB", 4, &c.cnt_kpe_combseq, &c.cnt_kpe_comb, c.numb_kpe_combined + c.numb_kpe_comb},
    };
    for (const InputBlock& b : blocks) {
        for (size_t k = 1; k <= 8; ++k) {
            const int32_t n = (*b.a)[k] + (b.b ? (*b.b)[k] : 0);
            writeln("KPE_USAGE_INPUT - " + std::string(b.name) + " " + num(static_cast<int32_t>(k), b.width) +
                    "/8 : " + num(n, 5) + " / " + num(b.total, 6) + "   ( " + rstr(percent(n, b.total), 4) + "%)");
        }
        writeln();
    }

    // Both values are divisors below. If either is 0, the lines stop after the opening bracket.
    const bool io_pct = c.cnt_all_IOs != 0 && m.IOsize != 0;
    std::string l =
        "IO_USAGE             " + colon(12) + "  " + num(c.cnt_all_IOs, 5) + " / " + num(m.IOsize, 5) + "    ( ";
    if (io_pct) l += p41(c.cnt_all_IOs, m.IOsize) + "%) of all IOs";
    writeln(l);
    struct Kind {
        const char* name;
        int32_t count;
        bool lvds;
    };
    const Kind kinds[] = {
        {"IBF  ", c.cnt_IBF, false},           {"OBF  ", c.cnt_OBF, false},
        {"TOBF ", c.cnt_TOBF, false},          {"IOBF ", c.cnt_IOBF, false},
        {"LVDS_IBF  ", c.cnt_LVDS_IBF, true},  {"LVDS_OBF  ", c.cnt_LVDS_OBF, true},
        {"LVDS_TOBF ", c.cnt_LVDS_TOBF, true}, {"LVDS_IOBF ", c.cnt_LVDS_IOBF, true},
    };
    for (const Kind& k : kinds) {
        l = "IO_USAGE_TYPE - " + std::string(k.name) + colon(k.lvds ? 7 : 12) + "  " + num(k.count, 5) +
            " / " + num(k.lvds ? m.IOsize / 2 : m.IOsize, 5) + "    ( ";
        if (io_pct)
            l += p41(k.count, m.IOsize) + "%) of all IOs    ( " + p41(k.count, c.cnt_all_IOs) + "%) of used IOs";
        writeln(l);
    }
    const std::pair<const char*, int32_t> regs[] = {
        {"FF_IBF    ", c.cnt_FF_IBF},
        {"FF_OBF    ", c.cnt_FF_OBF},
        {"FF_IDDR   ", c.cnt_IDDR},
        {"FF_ODDR   ", c.cnt_ODDR}};
    for (const auto& [name, count] : regs)
        writeln("IO_USAGE_REGS - " + std::string(name) + colon(7) + "  " + num(count, 5) + " / " + num(m.IOsize, 5));
    // With combseq 10, comb_only 30, seq 20 and bridge 15 this is max(40, 45) = 45, and the
    // variant without bridges is max(40, 30) = 40.
    c.numb_kpe_logic = std::max(c.cnt_combseq + c.cnt_comb_only, c.cnt_combseq + c.cnt_seq + c.cnt_bridge);
    c.numb_kpe_logic_wo_bridges = std::max(c.cnt_combseq + c.cnt_comb_only, c.cnt_combseq + c.cnt_seq);
    writeln();

    const bool kpe_pct = c.numb_kpe_used != 0 && m.KPEsize != 0;
    auto kpe_line = [&](const std::string& label, int32_t count) {
        std::string t = label + colon(0) + "  " + num(count, 5) + " / " + num(m.KPEsize, 5) + "    ( ";
        if (kpe_pct)
            t += p41(count, m.KPEsize) + "%) of all KPEs   ( " + p41(count, c.numb_kpe_used) + "%) of occupied KPEs";
        writeln(t);
    };
    const std::pair<const char*, int32_t> phys[] = {
        {"KPE_COMB_ONLY  ", c.cnt_comb_only},  {"KPE_SEQ_ONLY   ", c.cnt_seq_only},
        {"KPE_BRIDGE_ONLY", c.cnt_bridge_only}, {"KPE_CARRY_ONLY ", c.cnt_carry_only},
        {"KPE_COMB+SEQ   ", c.over_comb_seq},  {"KPE_COMB+BRIDGE", c.over_comb_bridge},
        {"KPE_COMBSEQ    ", c.cnt_combseq}};
    for (const auto& [name, count] : phys) kpe_line("KPE_USAGE_PHYS - " + std::string(name), count);
    writeln();
    const std::pair<const char*, int32_t> logic[] = {{"KPE_COMB      ", c.cnt_comb},
                                                     {"KPE_SEQ       ", c.cnt_seq},
                                                     {"KPE_COMBSEQ   ", c.cnt_combseq},
                                                     {"KPE_BRIDGE    ", c.cnt_bridge}};
    for (const auto& [name, count] : logic) kpe_line("KPE_USAGE_LOGIC - " + std::string(name), count);
    writeln();

    auto overall = [&](const char* label, int32_t value, const char* closing) {
        std::string t = std::string(label) + colon(0) + "  " + num(value, 5) + " / " + num(m.KPEsize, 5) + "    ( ";
        if (kpe_pct) t += p41(value, m.KPEsize) + closing;
        writeln(t);
    };
    overall("KPE_USAGE_OVERALL               ", c.numb_kpe_used, "%) of all KPEs occupied");
    overall("KPE_USAGE_LOGIC                 ", c.numb_kpe_logic, "%) of all KPEs used for customer logic");
    // The extra line appears when bridges raised the total, as with 45 against 40.
    if (c.numb_kpe_logic_wo_bridges != c.numb_kpe_logic)
        overall("KPE_USAGE_LOGIC_W/O_BRIDGES     ", c.numb_kpe_logic_wo_bridges,
                "%) of all KPEs used for customer logic without Routing Bridges");
}

}  // namespace Fpga_sdf
