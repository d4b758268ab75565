// Consistency test of the placed netlist against the grid, run by the
// router: positions, shared inputs, reachable sources, carry lines, output
// use against the element's type.
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

// Tests both top bits, so a type word with just one of them set, such as 0x80000000, does not
// count.
bool is_kpe_line(uint32_t t) { return (t & 0xC0000000u) == 0xC0000000u; }

// Writes the message and ends the run with code 4, so the netlist test stops at its first
// mismatch.
[[noreturn]] void stop(const std::string& line) {
    Console::writeln(line);
    Caeconst::halt_procedure(4);
}

std::string w8(int32_t v) { return Strings_::frstr(v, 8); }

}  // namespace

// Checks where the inputs of one element come from. S[0] is the input count, S[1] up to S[S[0]]
// are the references, and the type word stands two places after the last input. Position errors
// are collected, so one run reports them for all inputs before it halts.
void TFPGA_generic::Test_references(int32_t netindex, int32_t mode) {
    const Caeconst::Tnetline& S = Newnet::netline_of(*Net, netindex);
    if (!is_kpe_line(static_cast<uint32_t>(S[static_cast<size_t>(S[0]) + 2]))) return;
    bool error = false;
    for (int32_t i = 1; i <= S[0]; ++i) {
        const int32_t ref = S[static_cast<size_t>(i)];
        if (!input_used(ref)) continue;
        const int32_t r = Fpga_utils::line(ref);
        // The low nine bits of a reference are the output number on the driving component.
        const int32_t p = ref & 511;
        // Must come before KPE_array is indexed, because r is taken from the netlist unchecked.
        if (r < 1 || r >= static_cast<int32_t>(KPE_array.size()) || Net->netline(r) == nullptr) {
            Console::writeln("FATAL ERROR: netliste inconsistent: Component " + std::to_string(r) +
                             " used at component " + std::to_string(netindex) + " input " + std::to_string(i) +
                             " does not exist");
            continue;
        }
        const Lib_fpga::TKPE_Elem& src = KPE_array[static_cast<size_t>(r)];
        if (src.special_comp != 0) continue;
        // Inputs from 12 up are not bound to a group position. They are only refused when output 1
        // or 2 of a source whose add_chn_r is not 1 drives them.
        if (i >= 12) {
            if ((p == 1 || p == 2) && src.add_chn_r != 1) {
                Console::writeln("ERROR: Component " + std::to_string(netindex) + " cannot drive Input: I" +
                                 std::to_string(i) + " Referenz: " + std::to_string(r));
                error = true;
            }
            continue;
        }
        if ((src.place_attrib & 0x700) != 0 || (mode & 2) == 0) continue;
        // The source's group position decides which inputs it reaches: input 3 accepts positions 3
        // and 7, input 6 accepts 6 and 2, and inputs 9 to 11 accept any of 1 to 8.
        const int32_t pos = KPEinput_4group(r);
        bool allowed = false;
        if (i <= 4) allowed = pos == i || pos == i + 4;
        else if (i <= 8) allowed = pos == i || pos == i - 4;
        else allowed = pos >= 1 && pos <= 8;
        if (!allowed && src.mult_pos.x == 0 && src.mult_pos.y == 0) {
            Console::writeln("ERROR: Component " + std::to_string(r) + " on group position [" + std::to_string(pos) +
                             "] cannot drive Input: I" + std::to_string(i) + " of " + std::to_string(netindex));
            error = true;
        }
    }
    if (error) Caeconst::halt_procedure(4);
}

// The bits of mode select checks: 1 position against grid, 2 input sources, 4 inputs shared by the
// two halves of a site, 8 carry lines. The fan-out and type checks at the end run in every mode.
// Calc_FO_FI goes first because those two read FO.
void TFPGA_generic::Test_references_netlist(int32_t mode) {
    Calc_FO_FI();
    const int32_t end = Newnet::state.endnetindex;
    for (int32_t i = 1; i <= end; ++i) {
        const Caeconst::Tnetline* Sp = Net->netline(i);
        if (Sp == nullptr) continue;
        const Caeconst::Tnetline& S = *Sp;
        const auto t = static_cast<uint32_t>(S[static_cast<size_t>(S[0]) + 2]);
        if (!is_kpe_line(t)) continue;
        const Lib_fpga::TKPE_Elem& r = KPE_array[static_cast<size_t>(i)];
        if (r.area == 0) continue;
        const Tpos pp = r.place_pos;
        const bool on_grid = pp.x >= 1 && pp.y >= 1 && pp.x <= xsize && pp.y <= ysize;
        // An element off the grid gets {0, 0}. As i starts at 1, it then matches neither half,
        // which stops the run under mode bit 1.
        const T2lint site = on_grid ? KPEpos(pp.x, pp.y) : T2lint{0, 0};
        const int32_t p1 = site[0], p2 = site[1];
        if ((mode & 1) && p1 != i && p2 != i)
            stop("FATAL ERROR: Wrong Position (KPE_array <> KPEpos) net:" + w8(i));
        // Needs two different elements on the site, both numbered below no_site. When i is the
        // half 2 element, it is compared with itself and passes, so the real comparison happens
        // when i is in half 1.
        if ((mode & 4) && ((p1 == i && p2 > 0) || (p2 == i && p1 > 0)) && p1 != p2 && p1 < no_site &&
            p2 < no_site) {
            const Caeconst::Tnetline& L2 = Newnet::netline_of(*Net, p2);
            int32_t k = 0;
            // Only the first used input among 1 to 8 of the half 2 element is compared.
            for (int32_t j = 1; j <= 8 && j <= L2[0]; ++j)
                if (input_used(L2[static_cast<size_t>(j)])) {
                    k = j;
                    break;
                }
            if (k > 0) {
                const int32_t x = L2[static_cast<size_t>(k)];
                const int32_t y = k <= S[0] ? S[static_cast<size_t>(k)] : 0;
                // A half 2 element of kind 26 fed by its own half 1 partner may differ from it at
                // this input.
                const bool bridge = Fpga_utils::line(x) == p1 && seq_kind(static_cast<uint32_t>(KPE_type_val(p2)), 2) == 26;
                if (input_used(y) && Fpga_utils::line(y) != Fpga_utils::line(x) && !bridge)
                    stop("FATAL ERROR: Missmatch Input " + std::to_string(k) + " at x" + std::to_string(pp.x) + "y" +
                         std::to_string(pp.y) + " comb/seq Part: KPEs:" + w8(p1) + w8(p2));
            }
        }
        if (mode & 2) Test_references(i, mode);
        if (mode & 8) {
            // Carry inputs 12 to 17 must come from outputs 3 to 8 in the same order, so input 12
            // needs output 3 and input 17 needs output 8.
            for (int32_t k = 12; k <= S[0] && k <= 17; ++k) {
                const int32_t ref = S[static_cast<size_t>(k)];
                if (!input_used(ref)) continue;
                const int32_t p = ref & 511;
                if (p != k - 9)
                    stop("FATAL ERROR: Missmatch at CP lines: Input " + std::to_string(k) + " of component " +
                         std::to_string(i) + " is not connected to output " + std::to_string(p) + " of component " +
                         std::to_string(Fpga_utils::line(ref)));
            }
        }
        const int32_t o = Newnet::Cnt_out(&S);
        // Outputs from 3 up may drive one input at most. Outputs 9 and 10 are exempt if
        // ddr_pos_arr lists them as a driver; its entry 0 holds the count in x.
        for (int32_t k = 3; k <= o; ++k) {
            if (FO(i, k) <= 1) continue;
            bool ddr = false;
            if (k == 9 || k == 10) {
                const auto& d = state.ddr_pos_arr;
                for (int32_t j = 1; j <= d[0].x && j < static_cast<int32_t>(d.size()); ++j)
                    if (d[static_cast<size_t>(j)].KPE_drv == Lib_fpga::Tnet{i, k}) ddr = true;
            }
            if (!ddr)
                stop("FATAL ERROR: Missmatch at CP lines: Output " + std::to_string(k) + " of component " +
                     std::to_string(i) + " drives more than one Input");
        }
        const bool carry = (t & 0xF000u) != 0;
        auto no_sink = [&](int32_t k) { return FO(i, k) == 0; };
        bool mismatch = false;
        // An element with any of type bits 12 to 15 set must use output 6 or 7.
        if (carry && o >= 7 && no_sink(6) && no_sink(7)) mismatch = true;
        if (p1 == i && (t & 0xFFFu) != 0 && o >= 1 && no_sink(1) && !carry && o >= 10 && no_sink(3) && no_sink(4) &&
            no_sink(9) && no_sink(10))
            mismatch = true;
        const uint32_t s2 = seq_kind(t, 2);
        if (p2 == i && (t & 0x0FFF0000u) != 0 && o >= 2 && no_sink(2) &&
            (s2 == 1 || s2 == 3 || s2 == 4 || s2 == 5 || s2 == 6 || s2 == 8))
            mismatch = true;
        // Elements with a positive mult_pos coordinate are exempt from the type check.
        if (mismatch && r.mult_pos.x <= 0 && r.mult_pos.y <= 0)
            stop("FATAL ERROR: Missmatch between KPE type and outputs used at component " + std::to_string(i));
    }
}

}  // namespace Fpga_generic
