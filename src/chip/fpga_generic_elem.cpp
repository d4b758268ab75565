// Element records: reset, new lines with their records, deep copies, and
// small services on element lines.
#include <algorithm>
#include <string>
#include <utility>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "netlist/_lib_fpga.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

using Lib_fpga::TKPE_Elem;

// -2 closes an output group that is followed by another, -4 closes the last one and with it the
// line.
bool is_group_end(int32_t v) { return v == -2 || v == -4; }

using Newnet::netline_of;

// True when output group k of S has at least one fan-out slot (an empty slot 0 counts).
bool output_drives(const Caeconst::Tnetline& S, int32_t k) {
    // Search_output gives the group's first slot; the type word comes next, and the fan-out slots
    // start two further on.
    const int32_t h = Newnet::Search_output(S, k);
    return static_cast<size_t>(h) + 2 < S.size() && !is_group_end(S[static_cast<size_t>(h) + 2]);
}


}  // namespace

// Grows the array when needed, which can move the records: take references to them only after this
// call.
void TFPGA_generic::Init_KPE_array(int32_t i) {
    if (i < 0) Caeconst::halt_internal("FATAL internal ERROR: element record " + std::to_string(i) + " not found");
    if (static_cast<size_t>(i) >= KPE_array.size()) KPE_array.resize(static_cast<size_t>(i) + 1);
    Lib_fpga::reset_KPE_Elem(KPE_array[static_cast<size_t>(i)]);
}

int32_t TFPGA_generic::Insert_netline(int32_t t, int32_t s, int32_t v, int32_t f, int32_t n, int32_t& last,
                                      int32_t m) {
    // The output number shares a word with the line number and has nine bits, hence the limit of
    // 511.
    if (n < 0 || f < 0 || m < 1 || m > 511)
        Caeconst::halt_internal("FATAL internal ERROR: netline shape n" + std::to_string(n) + " f" +
                                std::to_string(f) + " m" + std::to_string(m) + " not found");
    const int32_t e = Reduce::get_blank_netline(*Net, s);

    auto S = std::make_shared<Caeconst::Tnetline>();
    S->reserve(static_cast<size_t>(n) + static_cast<size_t>(f) + 3 * static_cast<size_t>(m) + 2);
    S->push_back(n);
    // v reaches only the first eight inputs; those from the ninth on start as constant 0.
    for (int32_t i = 1; i <= n; ++i) S->push_back(i <= 8 ? v : Newnet::const0);
    for (int32_t j = 1; j <= m; ++j) {
        // A sole output is numbered 0, several are numbered from 1.
        S->push_back(e * 512 + (m == 1 ? 0 : j));
        S->push_back(t);
        if (j < m) S->push_back(-2);
    }
    last = static_cast<int32_t>(S->size());  // the first fan-out slot of the last output
    S->insert(S->end(), static_cast<size_t>(f), 0);
    S->push_back(-4);
    Newnet::Replace_Net(*Net, e, std::move(S));

    // records beyond the signal lines stay; the array only grows
    const size_t want = static_cast<size_t>(Newnet::component_end()) + 10;
    if (KPE_array.size() < want) KPE_array.resize(want);
    // Saved before Init_KPE_array resets the record, because a fixed site has to survive the reuse
    // of a line.
    const int32_t attrib = rec(e).place_attrib;
    const Tpos pos = rec(e).place_pos;
    Init_KPE_array(e);
    TKPE_Elem& r = rec(e);
    if ((attrib & 3) == 3) {  // a fixed site stays with the line
        r.place_attrib = attrib;
        r.place_pos = pos;
    }
    const auto w = static_cast<uint32_t>(t);
    // If either half is of kind 24 or 26 the element counts as having one input, whatever n says.
    const bool one_input = seq_kind(w, 1) == 24 || seq_kind(w, 1) == 26 || seq_kind(w, 2) == 24 || seq_kind(w, 2) == 26;
    r.FI = one_input ? 1 : n;
    r.FI_comb = r.FI;
    // Only reserves the list; the new line has no source output to record yet.
    if (options._crossref) Init_CRF_net(e, 1);
    return e;
}

void TFPGA_generic::copy_KPE_array(int32_t from, int32_t to) {
    const TKPE_Elem& src = rec(from);
    TKPE_Elem& dst = rec(to);
    dst = src;  // every list is copied; the RAM parameters stay shared
    // Dropped so that the copy does not start with STA and hash data belonging to the source
    // element.
    dst.p_STA_minmax_arr.reset();
    dst.p_hash_mux.reset();
    dst.p_hash_netline_arr.reset();
    dst.p_hash_CP_arr.reset();
    dst.p_hash_route_mux_arr.reset();
    dst.p_hash_inp_mux_arr.reset();
}

int32_t TFPGA_generic::KPE_type_val(int32_t e) const {
    const Caeconst::Tnetline& S = netline_of(*Net, e);
    // Behind the count and the inputs come the first output's number and then its type word: with
    // 8 inputs it is at index 10.
    const size_t k = static_cast<size_t>(S[0]) + 2;
    if (S[0] < 0 || k >= S.size())
        Caeconst::halt_internal("FATAL internal ERROR: type word of line " + std::to_string(e) + " not found");
    return S[k];
}

// Recounts from zero over all lines whose two top type bits are set. Each of these needs a place
// type already; 0 halts.
void TFPGA_generic::KPE_number_used() {
    KPE_out1_cnt = KPE_out2_cnt = KPE_out12_cnt = KPE_cnt = max_BR_cnt = 0;
    const int32_t end = Newnet::component_end();
    for (int32_t k = 1; k < end; ++k) {
        if (Net->netline(k) == nullptr) continue;
        const auto t = static_cast<uint32_t>(KPE_type_val(k));
        if ((t & 0xC0000000u) != 0xC0000000u) continue;
        switch (rec(k).place_type) {
            case 1:
            case -1: ++KPE_out1_cnt; break;
            case 2: ++KPE_out2_cnt; break;
            case 3:
                ++KPE_out12_cnt;
                // Counts elements that take both halves although one of the two 12-bit kind fields
                // is empty.
                if ((t & 0xFFFu) == 0 || ((t >> 16) & 0xFFFu) == 0) ++max_BR_cnt;
                break;
            case 0:
                Caeconst::halt_internal("FATAL internal ERROR: place type of KPE element " + std::to_string(k) +
                                        " not found");
            default: break;
        }
    }
    // An element using only half 1 can share a cell with one using only half 2, so the larger
    // count decides. Example: 10, 6 and 4 for both halves give 14 cells.
    KPE_cnt = std::max(KPE_out1_cnt, KPE_out2_cnt) + KPE_out12_cnt;
}

uint32_t TFPGA_generic::KPE_outputs_vector(Caeconst::Tnetmain& store, int32_t e) const {
    const Caeconst::Tnetline& S = netline_of(store, e);
    // The result has 32 bits, so later outputs are not reported. Output k sets bit k - 1: outputs
    // 1 and 3 in use give 5.
    const int32_t n = std::min(Newnet::Cnt_out(&S), 32);
    uint32_t bits = 0;
    for (int32_t k = 1; k <= n; ++k)
        if (output_drives(S, k)) bits |= 1u << (k - 1);
    return bits;
}

// Type words of other classes leave name as it was, so the caller's previous value remains.
void TFPGA_generic::gen_KPE_name(int32_t t, std::string& name) const {
    const auto w = static_cast<uint32_t>(t);
    if ((w & 0xC0000000u) == 0xC0000000u) {
        name = Lib_fpga::l_FPGA.NameTab[1][0].Name;
    } else if ((w & 0xC0000000u) == 0x40000000u) {
        const uint32_t code = w & 0x1FFFu;
        // A code beyond the IO table gives the bare prefix "KPE_".
        name = "KPE_" + (code < Lib_fpga::IO_arr.size() ? Lib_fpga::IO_arr[code].name : std::string());
        if (name.size() > 14) name.resize(14);
    }
}

// Makes the list of line with at least 11 entries, entry 0 holding the highest index: 2 outputs
// give 11 entries and the value 10. Unless only allocation is asked for, each output in use is
// recorded as its own source.
void TFPGA_generic::Init_CRF_net(int32_t line, int32_t alloc_only) {
    if (line < 1) return;
    const Caeconst::Tnetline* S = Net->netline(line);
    const int32_t n = Newnet::Cnt_out(S);
    Lib_fpga::Tcross_arr& list = rec(line).p_out_crossref.emplace(static_cast<size_t>(std::max(11, n + 1)));
    list[0].net[0] = static_cast<int32_t>(list.size()) - 1;
    if (alloc_only != 0 || S == nullptr) return;
    const auto w = static_cast<uint32_t>((*S)[static_cast<size_t>((*S)[0]) + 2]);
    // With the top bit set the cell number is the low 29 bits, otherwise bits 16 to 28.
    const int32_t cell = static_cast<int32_t>((w & 0x80000000u) ? (w & 0x1FFFFFFFu) : ((w >> 16) & 0x1FFFu));
    for (int32_t k = 1; k <= n; ++k)
        if (output_drives(*S, k)) list[static_cast<size_t>(k)] = {{line, k}, cell, 0};
}

// Records are indexed by line number, so they have to move along when lines are inserted. A
// position past the end has nothing to shift.
void TFPGA_generic::shift_KPE_records(int32_t first, int32_t a) {
    if (a <= 0 || first < 0 || static_cast<size_t>(first) >= KPE_array.size()) return;
    KPE_array.insert_reset(static_cast<size_t>(first), static_cast<size_t>(a));
}

}  // namespace Fpga_generic

namespace Lib_fpga {

// On false both positions are left untouched, so the caller must test the result before using
// them.
bool element_positions(int32_t line, Tpos_db& pre_pos, Tpos& place_pos) {
    const Fpga_generic::TFPGA_generic* m = state.nl_global.get();
    if (m == nullptr || line < 0 || static_cast<size_t>(line) >= m->KPE_array.size()) return false;
    const TKPE_Elem& r = std::as_const(m->KPE_array)[static_cast<size_t>(line)];
    pre_pos = r.pre_pos;
    place_pos = r.place_pos;
    return true;
}

void shift_element_records(int32_t first, int32_t a) {
    if (Fpga_generic::TFPGA_generic* m = state.nl_global.get()) m->shift_KPE_records(first, a);
}

}  // namespace Lib_fpga

namespace Reduce {

void Del_cross(int32_t a) {
    Fpga_generic::TFPGA_generic* m = Lib_fpga::state.nl_global.get();
    if (!Fpga_generic::options._crossref || m == nullptr || a < 0 ||
        static_cast<size_t>(a) >= m->KPE_array.size())
        return;
    const auto& box = std::as_const(m->KPE_array)[static_cast<size_t>(a)].p_out_crossref;
    if (!box) return;
    // Clears the nets of outputs 1 to 7 only; entry 0 with the list size stays, and so do the
    // component type and inversion.
    for (size_t k = 1; k <= 7 && k < box->size(); ++k) (*box)[k].net = Lib_fpga::net0;
}

}  // namespace Reduce
