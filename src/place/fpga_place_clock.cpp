// The global clock network of pre-placement: the mapper's global buffers and
// PLL or DCM elements become the GLBOUT block (the four global clocks), the
// CLKIN block (dedicated clock pins) and connection elements at the fixed
// PLL-signal sites, with the configuration words of the three kinds.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/caeconst.h"
#include "netlist/fanout_index.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"

namespace Fpga_place {

namespace {

using Caeconst::Tnetline;
using Fpga_generic::options;
using Fpga_generic::TFPGA_generic;
using Fpga_utils::line;

// A reference packs the line number times 512 with the pin in the low nine bits, as in L * 512 +
// out.
inline int32_t pin_of(int32_t ref) { return Fpga_utils::Pin(ref & 0x1FF); }
inline bool is_signal(int32_t ref) { return !Newnet::is_open_or_const(ref); }

Lib_fpga::TKPE_Elem& elem(TFPGA_generic& m, int32_t L) { return m.KPE_array.at(static_cast<size_t>(L)); }

// Returns 0, which is_signal treats as open, for an input number outside 1..S[0], so callers need
// not check the count.
int32_t input_of(const TFPGA_generic& m, int32_t L, int32_t k) {
    const Tnetline& S = Newnet::netline_of(*m.Net, L);
    return k >= 1 && k <= S[0] ? S[static_cast<size_t>(k)] : 0;
}

// Changes only the reading side. The load list of the driver must be brought in line separately,
// through the Reduce calls or Insert_output next to the uses of this helper.
void set_input(TFPGA_generic& m, int32_t L, int32_t k, int32_t ref) {
    Newnet::netline_of(*m.Net, L).at(static_cast<size_t>(k)) = ref;
}

// The primitive-table kind of line L (DCM, KV_PLL, GLBOUT, ...); 0 for any other line.
int32_t primitive_kind(const TFPGA_generic& m, int32_t L) {
    if (L <= 0 || m.Net->netline(L) == nullptr) return 0;
    const auto w = static_cast<uint32_t>(m.KPE_type_val(L));
    // Only a type word with bit 31 set and bit 30 clear names a row of the primitive table, in its
    // low 16 bits. Rows outside 1..NameReplTab_count also give 0.
    if ((w & 0x80000000u) == 0 || (w & 0x40000000u) != 0) return 0;
    const auto row = static_cast<int32_t>(w & 0xFFFFu);
    if (row < 1 || row > Lib_fpga::NameReplTab_count) return 0;
    return Lib_fpga::NameReplTab[static_cast<size_t>(row)].KPE;
}

// The loads of output o of L (fan-out references).
std::vector<int32_t> loads_of(const TFPGA_generic& m, int32_t L, int32_t o) {
    std::vector<int32_t> v;
    const Tnetline& S = Newnet::netline_of(*m.Net, L);
    // An output the line does not have yields an empty list. The loads run up to the marker -2 or
    // -4 and are returned as a copy, so a caller can edit the net while it goes through them.
    if (Newnet::Cnt_out(&S) < o) return v;
    for (size_t i = static_cast<size_t>(Newnet::Search_output(S, o)) + 2; i < S.size() && S[i] != -2 && S[i] != -4;
         ++i)
        v.push_back(S[i]);
    return v;
}

void dump(TFPGA_generic& m, const std::string& suffix) {
    if (!options._debug) return;
    const auto& g = Fpga_generic::state;
    Netprint::only_PrintNet(*m.Net, g.output_file_path + g.output_file_name + suffix);
}

[[noreturn]] void stop(const std::string& text, int32_t code, bool blank_line) {
    if (blank_line) Console::writeln();
    Console::writeln(text);
    Caeconst::halt_procedure(code);
}

// A PLL's feedback enters only through the global clock block (from a
// global clock, or from the fabric through its USR_FB input); without a
// BUFG there is no such block and no route to the feedback pin.
void need_feedback_path(const TFPGA_generic& m, int32_t L, const std::string& pin) {
    if (m.glbout == 0)
        stop("FATAL ERROR: Input " + pin + " of net " + std::to_string(L) + " must have BUFG connection", 3, true);
}

// A BUFG gives way to a direct connection from its driver to its loads.
void bypass_bufg(TFPGA_generic& m, int32_t b) {
    if (b <= 0 || m.Net->netline(b) == nullptr) return;
    // The driver's line is read before the buffer is taken apart, since its fan-out has to be
    // recalculated after the deletion.
    const int32_t d = line(input_of(m, b, 1));
    Tnetline& B = Newnet::netline_of(*m.Net, b);
    // An end marker directly at the first load position means that the buffer has no loads. Then
    // just its input is detached; otherwise DeChain joins driver and loads.
    if (B[static_cast<size_t>(Newnet::Search_output(B, 1)) + 2] == -4 ||
        B[static_cast<size_t>(Newnet::Search_output(B, 1)) + 2] == -2)
        Reduce::Delete_input(*m.Net, B, 1);
    else
        Reduce::DeChain(*m.Net, 1, b, false);
    Newnet::Del_net_line(*m.Net, b);
    if (d >= 1 && m.Net->netline(d) != nullptr) m.Calc_FO_FI_net(d);
}

}  // namespace

bool TFPGA_place::check_IO_drv(int32_t L, int32_t input, int32_t& index) const {
    const TFPGA_generic& m = *nl;
    // On true the caller gets in index the row of the clock pin, 0..6. A driver that is the GLBOUT
    // block also counts as a dedicated source and leaves index at 0.
    index = 0;
    const int32_t r = input_of(m, L, input);
    if (!is_signal(r)) return false;
    const int32_t d = line(r);
    if (primitive_kind(m, d) == Lib_fpga::ks_GLBOUT) return true;
    const auto w = static_cast<uint32_t>(m.KPE_type_val(d));
    if ((w & 0x80000000u) != 0 || (w & 0x40000000u) == 0 || (w & 1u) == 0) return false;
    if (m.Pin_array == nullptr) return false;
    // the pin record of this input buffer
    const Tpin_array& pins = *m.Pin_array;
    const int32_t count = pins.empty() ? 0 : std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
    for (int32_t i = 1; i <= count; ++i) {
        const Tpin& p = pins[static_cast<size_t>(i)];
        // The first named pin record whose buffer is line d decides: if its gpio_name is not among
        // the clock pins, the answer is false without looking at further records.
        if (p.iname.empty() || line(p.netref_buf) != d) continue;
        // the empty rows of the table name no pin
        for (int32_t j = 0; j <= 6; ++j) {
            const std::string& name = Fpga_generic::clkin_pin_arr[static_cast<size_t>(j)];
            if (!name.empty() && p.gpio_name == name) {
                index = j;
                return true;
            }
        }
        return false;
    }
    return false;
}

void TFPGA_place::cfg_glbout(int32_t glb, int32_t ref, int32_t bufg) {
    TFPGA_generic& m = *nl;
    const Tnetline& G = Newnet::netline_of(*m.Net, m.glbout);
    // The clock's input is found by its reference, so ref must already stand on an input of the
    // GLBOUT block when this is called.
    int32_t k = 0;
    for (int32_t i = 1; i <= G[0] && k == 0; ++i)
        if (G[static_cast<size_t>(i)] == ref) k = i;
    Fpga_generic::Tglb_rec& rec = Fpga_generic::state.glb_mux_arr[static_cast<size_t>(glb)];
    bool found = false;
    for (int32_t l = 0; l <= 8 && !found; ++l)
        if (k != 0 && rec.inp[static_cast<size_t>(l)] == k) {
            rec.cfg = l;
            found = true;
        }
    // a select left from another clock would route the wrong signal
    if (!found)
        stop("FATAL INTERNAL ERROR: BUFG net " + std::to_string(bufg) + " of global clock " + std::to_string(glb) +
                 " is driven by no input of its clock multiplexer",
             2, false);
    // Each global clock owns 16 bits of the route word, with the select ORed together with 16.
    // Clock 2 with select 3 adds 19 << 16 = 0x130000. The bits are ORed in, so a select must not
    // be written twice with different values.
    elem(m, m.glbout).route |= (static_cast<uint64_t>(rec.cfg) | 16u) << (16 * (glb - 1));
}

// Nothing is inserted if the output has no loads or feeds only the GLBOUT block, whose inputs are
// wired directly.
void TFPGA_place::Insert_o_noglb(const std::string& name, int32_t L, int32_t output, int32_t number) {
    TFPGA_generic& m = *nl;
    // one connection element takes every fabric load of the output at once
    for (int32_t ref : loads_of(m, L, output))
        if (m.glbout == 0 || line(ref) != m.glbout) {
            m.Insert_pll_o(name, L, output, number);
            return;
        }
}

// Wires the phase outputs of the PLLs and DCMs to the GLBOUT inputs. Each global clock has five
// consecutive inputs: four phases and a fifth for a clock pin, which gen_glb_clkin_plls fills
// later.
void TFPGA_place::connect_plls_glbout() {
    TFPGA_generic& m = *nl;
    const int32_t n = m.plls.empty() ? 0 : m.plls[0].net;
    if (m.glbout == 0 && n == 0) return;
    if (m.glbout == 0) return;  // nothing to wire without the block
    const auto& g = Fpga_generic::state;
    // the output numbers of the four phases: CLK0, CLK90, CLK180, CLK270
    auto phases = [](const Libconst::TNameTabEntry& entry) {
        std::array<int32_t, 4> rec{};
        static const std::array<const char*, 4> names{"CLK0", "CLK90", "CLK180", "CLK270"};
        // An empty pin name ends the outputs of a table entry. Output numbers start at 1, so a 0
        // left in rec means that the phase was not found.
        for (int32_t o = 1; !entry.pin(static_cast<size_t>(entry.Inp + o)).empty(); ++o)
            for (size_t j = 0; j < 4; ++j)
                if (entry.pin(static_cast<size_t>(entry.Inp + o)) == names[j]) rec[j] = o;
        for (int32_t v : rec)
            if (v == 0) stop("FATAL INTERNAL ERROR: not all Phaseclocks found", 2, false);
        return rec;
    };
    // without a PLL the mapping may have described neither cell
    const std::array<int32_t, 4> dcm = n > 0 ? phases(g.dcm_NameTabEntry) : std::array<int32_t, 4>{};
    const std::array<int32_t, 4> pll = n > 0 ? phases(g.PLL_NameTabEntry) : std::array<int32_t, 4>{};

    std::array<int32_t, 5> slot{};
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t c = elem(m, m.plls[static_cast<size_t>(i)].net).glb_clk_no;
        if (c >= 1 && c <= 4) slot[static_cast<size_t>(c)] = i;
    }
    for (int32_t k = 1; k <= 20; ++k) {
        // Splits the input number into clock and position. Input 7 gives clock 2 and position 2,
        // so it takes the CLK90 output of the PLL on clock 2.
        const int32_t b = (k - 1) / 5 + 1;
        const int32_t j = (k - 1) % 5 + 1;
        // A clock without a PLL gets constant 0 on all five inputs. If a clock pin or the fabric
        // drives this clock, the needed input is overwritten or another one used later.
        if (slot[static_cast<size_t>(b)] == 0) {
            set_input(m, m.glbout, k, Newnet::const0);
            continue;
        }
        if (j == 5) continue;
        const int32_t L = m.plls[static_cast<size_t>(slot[static_cast<size_t>(b)])].net;
        const bool is_dcm = primitive_kind(m, L) == Lib_fpga::ks_DCM;
        const int32_t out = (is_dcm ? dcm : pll)[static_cast<size_t>(j - 1)];
        set_input(m, m.glbout, k, L * 512 + out);
        // Enters the GLBOUT input in the PLL's load list, so that both ends of the connection
        // agree.
        Newnet::Insert_output(*m.Net, L, m.glbout * 512 + k, out);
    }
    m.Calc_FO_FI_net(m.glbout);
    dump(m, "_glb");
}

// The reference r of line L enters through CLKIN input idx + 1 and L takes
// CLKIN output g.
void TFPGA_place::clkin_reference(int32_t L, int32_t input, int32_t idx, int32_t g) {
    TFPGA_generic& m = *nl;
    if (m.clkin == 0) m.insert_CLKIN();
    const int32_t r = input_of(m, L, input);
    const int32_t at = idx + 1;
    const int32_t held = input_of(m, m.clkin, at);
    Tnetline& S = Newnet::netline_of(*m.Net, L);
    // A CLKIN input serves several readers of one clock pin. The first one brings its reference
    // along; a later one with the same reference repeats the step, which can leave duplicate loads
    // on the driver. The end of gen_glb_clkin_plls removes them.
    if (!is_signal(held) || held == r) {
        set_input(m, m.clkin, at, r);
        Tnetline& C = Newnet::netline_of(*m.Net, m.clkin);
        Reduce::Change_Pinref(*m.Net, S, input, C, at);
    } else {
        // the input already takes another driver: this one no longer lists L
        Reduce::Delete_input_ref(*m.Net, S, input);
    }
    Newnet::Insert_output(*m.Net, m.clkin, L * 512 + input, g);
    set_input(m, L, input, m.clkin * 512 + g);
    // Each CLKIN output has an 8-bit field with the index of the chosen input. Index 2 for output
    // 3 adds 2 << 16 = 0x20000.
    elem(m, m.clkin).route |= static_cast<uint64_t>(static_cast<uint32_t>(idx) << (8 * (g - 1)));
}

void TFPGA_place::pll_feedback(int32_t L, int32_t g) {
    TFPGA_generic& m = *nl;
    if (m.glbout == 0) return;
    const int32_t r = input_of(m, L, 2);
    const int32_t q = pin_of(r);
    // Feedback from a global clock is recognised by its driver being the GLBOUT block. This works
    // only after the BUFG outputs have been moved there, so PLLs are handled after the BUFGs.
    if (line(r) == m.glbout) {
        Reduce::Delete_input_ref(*m.Net, Newnet::netline_of(*m.Net, L), 2);
        Newnet::Insert_output(*m.Net, m.glbout, L * 512 + 2, g + 4);
        set_input(m, L, 2, m.glbout * 512 + g + 4);
        // The number of the fed-back clock, less one, goes to bit 8 and up of the PLL's 16-bit
        // field. PLL 2 fed by clock 3 adds 2 << 24 and reads GLBOUT output 6.
        elem(m, m.glbout).route |= static_cast<uint64_t>(q - 1) << (16 * (g - 1) + 8);
    } else {
        // Feedback from the fabric enters at GLBOUT inputs 25..28, one per clock, behind the
        // five-input groups in 1..20 and the USR_GLB inputs in 21..24.
        Reduce::Move_Pinref(*m.Net, Newnet::netline_of(*m.Net, L), 2, Newnet::netline_of(*m.Net, m.glbout), g + 24);
        m.Insert_pll_i("USR_FB", m.glbout, g + 24, g);
        elem(m, m.glbout).route |= uint64_t{0x400} << (16 * (g - 1));
    }
}

void TFPGA_place::gen_glb_clkin_plls() {
    TFPGA_generic& m = *nl;
    const auto& gs = Fpga_generic::state;
    const int32_t n = m.bufgs.empty() ? 0 : m.bufgs[0].net;
    // Without the pll_glb option the buffers are dissolved into plain connections and neither
    // block is built.
    if (n >= 1 && !options._pll_glb) {
        for (int32_t i = 1; i <= n; ++i) bypass_bufg(m, m.bufgs[static_cast<size_t>(i)].net);
        return;
    }
    if (n >= 1) {
        m.insert_glbout();
        connect_plls_glbout();
    }
    // There are four global clocks, so buffers from the fifth on become plain connections. The
    // bound n stays as read while the stored count shrinks, so the later loop over bufgs[0].net
    // sees only those that remain.
    for (int32_t i = 5; i <= n; ++i) {
        bypass_bufg(m, m.bufgs[static_cast<size_t>(i)].net);
        --m.bufgs[0].net;
        m.bufgs[static_cast<size_t>(i)].net = -1;
    }
    dump(m, "_pll_anf");

    for (int32_t i = 1; i <= m.bufgs[0].net; ++i) {
        const int32_t b = m.bufgs[static_cast<size_t>(i)].net;
        const int32_t g = elem(m, b).glb_clk_no;
        const int32_t r = input_of(m, b, 1);
        const int32_t d = line(r);
        const int32_t p = pin_of(r);
        const int32_t kind = is_signal(r) ? primitive_kind(m, d) : 0;
        int32_t idx = 0;
        // Outputs 3 to 6 of a PLL or DCM are already on the GLBOUT inputs through
        // connect_plls_glbout, so only the buffer's loads have to move to global clock g.
        if ((kind == Lib_fpga::ks_DCM || kind == Lib_fpga::ks_KV_PLL) && p >= 3 && p <= 6) {
            Reduce::Move_Output(*m.Net, b, 1, m.glbout, g);
        } else if (check_IO_drv(b, 1, idx)) {
            clkin_reference(b, 1, idx, g);
            // Read again because clkin_reference has just replaced the buffer's input by a CLKIN
            // output. That output goes to the fifth input of the clock's group, input 10 for clock
            // 2.
            const int32_t ref = input_of(m, b, 1);
            set_input(m, m.glbout, 5 * g, ref);
            Reduce::Change_Pinref(*m.Net, Newnet::netline_of(*m.Net, b), 1, Newnet::netline_of(*m.Net, m.glbout),
                                  5 * g);
            Reduce::Move_Output(*m.Net, b, 1, m.glbout, g);
        } else {
            // Any other source comes from the fabric through a connection element and uses GLBOUT
            // input g + 20, one of 21..24.
            m.Insert_pll_i("USR_GLB", b, 1, g);
            set_input(m, m.glbout, g + 20, input_of(m, b, 1));
            Reduce::Change_Pinref(*m.Net, Newnet::netline_of(*m.Net, b), 1, Newnet::netline_of(*m.Net, m.glbout),
                                  g + 20);
            Reduce::Move_Output(*m.Net, b, 1, m.glbout, g);
        }
        // Has to stand between wiring the GLBOUT input and detaching the buffer: the select is
        // looked up by the reference that the buffer still holds.
        cfg_glbout(g, input_of(m, b, 1), b);
        Reduce::Delete_input_ref(*m.Net, Newnet::netline_of(*m.Net, b), 1);
        Newnet::Del_net_line(*m.Net, b);
    }
    dump(m, "_bufg_del");

    for (int32_t i = 1; i <= (m.plls.empty() ? 0 : m.plls[0].net); ++i) {
        const int32_t L = m.plls[static_cast<size_t>(i)].net;
        const int32_t g = elem(m, L).glb_clk_no;
        const bool is_dcm = primitive_kind(m, L) == Lib_fpga::ks_DCM;
        Lib_fpga::TKPE_Elem& e = elem(m, L);
        e.route |= 0x43;
        const bool fed_back = e.p_cfg_arr && e.p_cfg_arr->size() > 7 && ((*e.p_cfg_arr)[7] & 0x40) != 0;
        // The lock request bit is left out when bit 0x40 is set in element 7 of the configuration
        // array. A missing or shorter array counts as not set.
        if (options._pll_lock_req && !fed_back) e.route |= 0x80;
        if (!is_dcm) {
            const Libconst::TNameTabEntry& entry = gs.PLL_NameTabEntry;
            // Ordered by output number: entry o - 1 belongs to output o for 1 to 6. Output 7 gets
            // no connection element and may feed only the GLBOUT block.
            static const std::array<const char*, 7> out_sig{"usr_pll_lo_steady",      "usr_pll_locked",
                                                             "CLOCK270_BEFORE_CLKMUX", "CLOCK180_BEFORE_CLKMUX",
                                                             "CLOCK90_BEFORE_CLKMUX",  "CLOCK0_BEFORE_CLKMUX", ""};
            for (int32_t o = 1; !entry.pin(static_cast<size_t>(entry.Inp + o)).empty(); ++o) {
                if (o <= 6) {
                    Insert_o_noglb(out_sig[static_cast<size_t>(o - 1)], L, o, g);
                } else if (o == 7) {
                    for (int32_t ref : loads_of(m, L, 7))
                        if (m.glbout == 0 || line(ref) != m.glbout)
                            stop("FATAL ERROR: Output " + entry.pin(static_cast<size_t>(entry.Inp + 7)) + " of net " +
                                     std::to_string(L) + " must have BUFG connection",
                                 3, true);
                }
            }
            for (int32_t k = 1; k <= entry.Inp; ++k) {
                const int32_t r = input_of(m, L, k);
                // Tested before the skip below, since a constant 1 is no signal and would
                // otherwise leave no trace in the route word.
                if (k == 5 && r == Newnet::const1) elem(m, L).route |= 0x08;
                if (!is_signal(r)) continue;
                int32_t idx = 0;
                switch (k) {
                case 1: {
                    if (!check_IO_drv(L, 1, idx))
                        stop("FATAL ERROR: Input " + entry.pin(1) + " of net " + std::to_string(L) +
                                 " must have dedicated CLK pin connection",
                             3, true);
                    clkin_reference(L, 1, idx, g);
                    break;
                }
                case 2:
                    need_feedback_path(m, L, entry.pin(2));
                    pll_feedback(L, g);
                    break;
                case 3:
                    m.Insert_pll_i("usr_clk_ref", L, 3, g);
                    elem(m, L).route |= 0x20;
                    break;
                case 4: m.Insert_pll_i("usr_lo_steady_reset", L, 4, g); break;
                case 5:
                    m.Insert_pll_i("usr_set_sel", L, 5, g);
                    elem(m, L).route |= 0x10;
                    break;
                default: break;
                }
            }
        } else {
            const Libconst::TNameTabEntry& entry = gs.dcm_NameTabEntry;
            for (int32_t o = 1; !entry.pin(static_cast<size_t>(entry.Inp + o)).empty(); ++o) {
                // The DCM lists its phases in falling order on outputs 8 to 11, so output 8 takes
                // the 270 degree signal and output 11 the 0 degree one.
                static const std::array<const char*, 4> phase_sig{"CLOCK270_BEFORE_CLKMUX", "CLOCK180_BEFORE_CLKMUX",
                                                                   "CLOCK90_BEFORE_CLKMUX", "CLOCK0_BEFORE_CLKMUX"};
                if (o == 2) Insert_o_noglb("usr_pll_locked_o", L, 2, g);
                if (o >= 8 && o <= 11) Insert_o_noglb(phase_sig[static_cast<size_t>(o - 8)], L, o, g);
            }
            for (int32_t k = 1; k <= entry.Inp; ++k) {
                if (!is_signal(input_of(m, L, k))) continue;
                int32_t idx = 0;
                if (k == 1) {
                    if (check_IO_drv(L, 1, idx)) {
                        clkin_reference(L, 1, idx, g);
                    } else {
                        Tnetline& S = Newnet::netline_of(*m.Net, L);
                        // A DCM clock that does not come from a clock pin is moved to input 4, the
                        // one used for fabric clocks, and input 1 is set to constant 0. When the
                        // loop reaches k = 4 it finds this signal but does nothing for that
                        // number.
                        Reduce::Move_Pinref(*m.Net, S, 1, S, 4);
                        set_input(m, L, 1, Newnet::const0);
                        m.Insert_pll_i("usr_clk_ref", L, 4, g);
                        elem(m, L).route |= 0x20;
                    }
                } else if (k == 2) {
                    need_feedback_path(m, L, entry.pin(2));
                    pll_feedback(L, g);
                } else if (k == 5) {
                    m.Insert_pll_i("usr_lo_steady_reset", L, 5, g);
                }
            }
        }
    }
    dump(m, "_clkin");

    if (m.clkin != 0) {
        const int32_t inputs = Newnet::netline_of(*m.Net, m.clkin)[0];
        for (int32_t k = 1; k <= inputs; ++k) {
            const int32_t r = input_of(m, m.clkin, k);
            if (!is_signal(r)) continue;
            // The load list is edited in place below, so anything the fan-out index holds for this
            // line has to be dropped first.
            Fanout_index::forget(line(r));
            Tnetline& D = Newnet::netline_of(*m.Net, line(r));
            const size_t first = static_cast<size_t>(Newnet::Search_output(D, pin_of(r))) + 2;
            // Each load is compared with those before it, and the first copy stays. After a
            // deletion i is not advanced, because the next load has moved into its place.
            for (size_t i = first + 1; i < D.size() && D[i] != -2 && D[i] != -4;) {
                bool dup = false;
                for (size_t j = first; j < i && !dup; ++j) dup = D[j] == D[i];
                if (dup)
                    Newnet::l_del(D, static_cast<int32_t>(i));
                else
                    ++i;
            }
            m.Calc_FO_FI_net(line(r));
        }
    }
    if (m.glbout != 0) {
        m.Calc_FO_FI_net(m.glbout);
        dump(m, "_pll");
    }
}

}  // namespace Fpga_place
