// Flip-flops and latches into 11-input KPE register lines: data on 1, clock
// or gate on 9, enable (or set) on 10, set or reset on 11. Registers held in
// a constant state and transparent latches are removed under their options.
#include <array>
#include <string>
#include <utility>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "reduce/reduce.h"

namespace Fpga_map {

using namespace detail;
using Fpga_utils::line;
namespace L = Lib_fpga;

namespace {

// Old input numbers feeding the register inputs 1, 9, 10 and 11 by row; 0 on
// input 10 means the enable taken from the fifth input, else constant 1; 0 on
// input 11 constant 1.
struct Placement {
    int32_t row;
    std::array<int32_t, 4> from;  // for inputs 1, 9, 10, 11
};
constexpr std::array<Placement, 7> placements{{
    {L::rr_D, {1, 2, 0, 0}},
    {L::rr_DLT, {1, 2, 0, 0}},
    {L::rr_DR, {2, 3, 0, 1}},
    {L::rr_DLTR, {1, 2, 0, 3}},
    {L::rr_DRS, {3, 4, 1, 2}},
    {L::rr_DLTRS, {1, 2, 4, 3}},
    {L::rr_DST, {2, 3, 0, 1}},
}};

const Placement* placement_of(int32_t row) {
    for (const Placement& p : placements)
        if (p.row == row) return &p;
    return nullptr;
}

// Rows whose kind is a hard block, an adder or a multiplier: left for other steps.
bool passed_over(int32_t kind) { return (kind >= 8 && kind <= 11) || kind == 13 || kind == 14 || kind == 16 || kind == 17; }

// The fan-out entry (line, input) goes from the driver of ref.
void drop_entry(Tnetmain& net, int32_t ref, int32_t entry) {
    if (!is_real(ref)) return;
    Tnetline* D = net.netline(line(ref));
    if (D == nullptr) return;
    for (size_t k = static_cast<size_t>((*D)[0]) + 3; k < D->size() && (*D)[k] != -4; ++k) {
        if ((*D)[k] == -2) {
            k += 2;
            continue;
        }
        if ((*D)[k] == entry) {
            Newnet::l_del(*D, static_cast<int32_t>(k));
            return;
        }
    }
}

}  // namespace

// Simplifies a register whose set or reset is tied; may remove it or change
// its row. The netline has no enable input any more. A set held active makes
// the register constant 1 only without a live reset: the reset wins. Without
// may_remove only inputs tied inactive go: the register stays, held or not.
void TFPGA_map::Reduce_DRS_DLTRS(int32_t e, int32_t& row, bool& removed, bool may_remove) {
    Tnetmain& net = *nl->Net;
    Tnetline& S = Newnet::netline_of(net, e);
    auto constant = [&](int32_t c) {
        Reduce::Del_Comp_const(net, e, c);
        removed = true;
    };
    removed = false;
    if (row == L::rr_DR) {
        if (may_remove && S[1] == const0) constant(const0);
    } else if (row == L::rr_DRS) {  // SB, RB, D, CK
        const int32_t sb = S[1], rb = S[2];
        if (may_remove && rb == const0) {
            constant(const0);
        } else if (may_remove && sb == const0 && rb == const1) {  // a live reset still wins over the set
            constant(const1);
        } else if (sb == const1 && rb == const1) {
            Reduce::Delete_input(net, S, 1);
            Reduce::Delete_input(net, S, 1);
            row = L::rr_D;
        } else if (rb == const1) {
            Reduce::Delete_input(net, S, 2);
            row = L::rr_DST;
        } else if (sb == const1) {
            Reduce::Delete_input(net, S, 1);
            row = L::rr_DR;
        }
    } else if (row == L::rr_DLTRS) {  // D, G, RB, SB
        const int32_t rb = S[3], sb = S[4];
        if (may_remove && rb == const0) {
            constant(const0);
        } else if (may_remove && sb == const0 && rb == const1) {
            constant(const1);
        } else if (sb == const1) {
            Reduce::Delete_input(net, S, 4);
            row = L::rr_DLTR;
        }
    }
}

std::string TFPGA_map::register_name(int32_t e, int32_t row) {
    const std::string named = nl->refcomp_name(e);
    return named.empty() ? L::NameReplTab[static_cast<size_t>(row)].Name + " " + std::to_string(e) : named;
}

// An open set or reset would hold the register set or reset for good (an open
// input reads 0), where a simulation of the source reads it as inactive: no
// device can follow both.
void TFPGA_map::stop_on_open_set_reset(int32_t e, int32_t row) {
    const Tnetline& S = Newnet::netline_of(*nl->Net, e);
    const Placement& p = *placement_of(row);
    for (const int32_t k : {p.from[2], p.from[3]}) {
        if (k < 1 || k > S[0] || !Newnet::is_open_or_const(S[static_cast<size_t>(k)]) ||
            is_const(S[static_cast<size_t>(k)]))
            continue;
        const std::string& pin = L::NameReplTab[static_cast<size_t>(row)].P[static_cast<size_t>(k)];
        Console::writeln("FATAL ERROR: The asynchronous " + std::string(pin == "SB" ? "set " : "reset ") + pin +
                         " of " + register_name(e, row) +
                         " is not connected (an undriven net or an x or z constant): an open input reads 0 and "
                         "would hold the register " + (pin == "SB" ? "set" : "reset") +
                         "; drive it or tie it to its inactive level");
        Caeconst::halt_procedure(Caeconst::phase_map);
    }
}

// An open enable would keep the register from ever loading (an open input
// reads 0); taking it as no enable would load on every clock, where a
// simulation of the source never loads: the run stops as for a set or reset.
void TFPGA_map::stop_on_open_enable(int32_t e, int32_t row) {
    // named by the pin of the source cell
    const std::string name = register_name(e, row);
    const std::string type = name.substr(0, name.find(' '));
    const std::string pin = type == "LDCE"                            ? "gate enable GE"
                            : type.size() == 4 && type.starts_with("FD") ? "clock enable CE"
                                                                         : "enable E";
    Console::writeln("FATAL ERROR: The " + pin + " of " + name +
                     " is not connected (an undriven net or an x or z constant): an open input reads 0 and would "
                     "never let the register load; drive it or tie it to 1");
    Caeconst::halt_procedure(Caeconst::phase_map);
}

void TFPGA_map::map_seq() {
    Tnetmain& net = *nl->Net;
    const auto& opt = Fpga_generic::options;
    Libconst::TNameTabEntry entry;
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        if (net.netline(e) == nullptr) continue;
        int32_t kind = 0;
        const int32_t index = Reduce::TabIndex(type_word(Newnet::netline_of(net, e)), kind);
        if (kind == 0) {
            Reduce::GetnameTabEntry(index, 0, entry, Lib_generic::l_generic);
            if (entry.Name != "POWER" && opt._debug)
                Console::writeln(Strings_::frstr(e, 6) + Strings_::rstr(entry.Name, 10) + ": not maped into KPE");
            continue;
        }
        int32_t row = index;
        if (kind != 1 || row <= 6 || row > L::NameReplTab_count) continue;
        if (passed_over(L::NameReplTab[static_cast<size_t>(row)].KPE)) continue;
        // a row without a register placement is left as it is, enable and all
        if (placement_of(row) == nullptr) continue;
        stop_on_open_set_reset(e, row);

        // the enable of a five-input register goes to input 10
        int32_t enable = 0;
        {
            Tnetline& S = Newnet::netline_of(net, e);
            if (S[0] == 5) {
                const int32_t r = S[5];
                if (r == 0) stop_on_open_enable(e, row);
                if (r != const1 && r != 0) {
                    enable = r;
                    Tnetline& same = S;
                    Reduce::Change_Pinref(net, S, 5, same, 10);
                }
                Newnet::l_del(S, 5);
                S[0] = 4;
            }
        }
        // Without the option no register is removed, but a set or reset tied
        // inactive still goes where an enable needs input 10: a plain
        // register with an enable must map.
        const bool set_reset = row == L::rr_DRS || row == L::rr_DLTRS;
        if (opt._delete_FF || (enable != 0 && set_reset)) {
            bool removed = false;
            Reduce_DRS_DLTRS(e, row, removed, opt._delete_FF);
            if (removed) {
                drop_entry(net, enable, e * 512 + 10);
                Newnet::Write_out("FF " + Strings_::fstr(e) + " with clamping deleted!\n\r");
                continue;
            }
        }
        const Tnetline S = Newnet::netline_of(net, e);
        // a latch always open; one whose enable was taken is not
        bool clamped = false;
        if (enable == 0) {
            if (row == L::rr_DLT) clamped = S[2] == const1;
            if (row == L::rr_DLTR) clamped = S[2] == const1 && S[3] == const1;
            if (row == L::rr_DLTRS) clamped = S[2] == const1 && S[3] == const1 && S[4] == const1;
        }
        const bool keep = (nl->KPE_array[static_cast<size_t>(e)].place_attrib & kept_bit) != 0;
        if (opt._delete_latch && clamped && !keep) {
            Reduce::DeChain(net, 1, e, false);
            if (is_real(S[1])) nl->Calc_FO_FI_net(line(S[1]));
            Newnet::Del_net_line(net, e);
            Newnet::Write_out("Latch " + Strings_::fstr(e) + " with clamped G deleted!\n\r");
            continue;
        }

        const Placement& p = *placement_of(row);
        Tnetline fresh(12, 0);
        fresh[0] = 11;
        fresh.push_back(e * 512 + 1);
        fresh.push_back(L::register_word(row));
        fresh.insert(fresh.end(), S.begin() + S[0] + 3, S.end());  // the old output groups, sinks and all
        Tnetline old = S;
        auto place = [&](int32_t to, int32_t from) {
            if (from == 0) return;
            Reduce::Change_Pinref(net, old, from, fresh, to);
            fresh[static_cast<size_t>(to)] = old[static_cast<size_t>(from)];
        };
        place(1, p.from[0]);
        place(9, p.from[1]);
        place(10, p.from[2]);
        place(11, p.from[3]);
        if (p.from[2] == 0) fresh[10] = enable != 0 ? enable : const1;
        if (p.from[3] == 0) fresh[11] = const1;
        if ((row == L::rr_DRS || row == L::rr_DLTRS) && enable != 0) {
            Console::writeln("DRS or DLTRS " + Strings_::fstr(e) + " not combineable with enable!" + " (" +
                             register_name(e, row) +
                             ": a register with a live set, a live reset and an enable does not fit one KPE)");
            Caeconst::halt_procedure(Caeconst::phase_map);
        }
        Newnet::Replace_Net(net, e, std::make_shared<Tnetline>(std::move(fresh)));
        Reduce::Korr_Output_refs(net, Newnet::netline_of(net, e));
        nl->Calc_FO_FI_net(e);
        nl->KPE_array[static_cast<size_t>(e)].special_comp = L::sc_logic;
    }
}

}  // namespace Fpga_map
