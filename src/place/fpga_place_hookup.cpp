// IO cells next to their pads: what an output buffer sends out and the
// enable of a tristate buffer come from a direct output of a KPE beside the
// pad, IO registers are flagged, and the buffers and those KPEs are fixed.
#include <string>

#include "chip/fpga_generic.h"
#include "common/sort_generic.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "place/fpga_place.h"
#include "place/fpga_place_net.h"
#include "place/fpga_place_pads.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;
using Fpga_generic::TFPGA_generic;

constexpr int32_t direct_kpe_word = static_cast<int32_t>(0xC0020000u);  // half 2: AND
// The low two bits (0x8003 & 3 = 3) are the ones improve_place tests: an element carrying them
// counts as fixed and is not moved.
constexpr int32_t io_site = 0x8003;

// Position (0, 0) stands for no die. hookup writes it into records without a die pad number, so
// both hookup and fix_pins pass over them.
bool on_die(const Tpin& r) { return r.die.x != 0 || r.die.y != 0; }
// Element 0 carries the number of records in its pin_die_no. Cutting it to size - 1 keeps loops
// from 1 to count inside the array.
int32_t pin_count(const Tpin_array& pins) {
    return pins.empty() ? 0 : std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
}

// The generic cell of a line's type word (generic or IO buffer form); false
// for other forms.
bool generic_cell(const TFPGA_generic& m, int32_t line, Libconst::TNameTabEntry& entry) {
    if (line <= 0 || m.Net->netline(line) == nullptr) return false;
    const int32_t w = m.KPE_type_val(line);
    const Lib_fpga::TypeForm f = Lib_fpga::type_form(w);
    if (f != Lib_fpga::TypeForm::generic && f != Lib_fpga::TypeForm::io_buffer) return false;
    Fpga_utils::Gen_NameTabEntry(Lib_fpga::generic_row(w), Lib_generic::l_generic, 0, entry);
    return true;
}

// Input number of the first input pin whose name begins with prefix; 0 when none.
int32_t input_named(const Libconst::TNameTabEntry& entry, const std::string& prefix) {
    // Bounded by the cell's input count and by the name list, whichever ends first. With several
    // matching names the lowest input number wins.
    for (int32_t k = 1; k <= entry.Inp && static_cast<size_t>(k) < entry.P.size(); ++k)
        if (entry.P[static_cast<size_t>(k)].rfind(prefix, 0) == 0) return k;
    return 0;
}

// S[0] is the number of inputs. An index outside 1..S[0] gives 0, so callers may pass the 0 that
// input_named returns for a missing pin.
int32_t input_ref(const Caeconst::Tnetline& S, int32_t i) {
    return i >= 1 && i <= S[0] ? S[static_cast<size_t>(i)] : 0;
}

// The mapper lists line x as an IO register (its list ascends).
bool listed_io_register(int32_t x) {
    const Fpga_utils::Tarr& io_regs = Reduce::state.FFs_GPIO_arr;
    if (x <= 0 || io_regs.empty() || io_regs[0] < 1) return false;
    const int32_t i = Sort_generic::OnSorted(io_regs, x, 1, io_regs[0], Reduce::search_int_cmp);
    // The search yields an index whether or not x is there, so the comparison decides membership.
    return io_regs[static_cast<size_t>(i)] == x;
}

// Half `half` of KPE d holds a D or DRS flip-flop that is always enabled: it
// may move into an IO cell.
bool io_register_slot(const TFPGA_generic& m, int32_t d, int32_t half) {
    const int32_t w = m.KPE_type_val(d);
    if (!Lib_fpga::is_kpe_word(w)) return false;
    const uint32_t s = Fpga_generic::seq_kind(static_cast<uint32_t>(w), half);
    // Input 10 is the enable, and it must be tied to constant 1. A flip-flop with a real enable
    // signal is refused.
    return (s == 1 || s == 4) && input_ref(Newnet::netline_of(*m.Net, d), 10) == Newnet::const1;
}

// Signal lines moved up by delta from old_first: the references of the pin
// records follow them.
void shift_signal_refs(int32_t old_first, int32_t delta) {
    auto shift = [&](int32_t& ref) {
        if (Newnet::is_open_or_const(ref) || Fpga_utils::line(ref) < old_first) return;
        ref = static_cast<int32_t>(static_cast<uint32_t>(ref) + (static_cast<uint32_t>(delta) << 9));
    };
    auto shift_all = [&](Tpin_array& pins) {
        for (Tpin& r : pins) {
            shift(r.netref_in);
            shift(r.netref_out);
            shift(r.netref_buf);
            shift(r.netref_outsig);
            shift(r.netref_en);
            shift(r.netref_clk);
        }
    };
    shift_all(state.die_pins);
    for (auto& column : state.pin_die_arrays)
        for (auto& pins : column) shift_all(pins);
}

}  // namespace

// Puts a new KPE between the driver in netref and input inpin of line bufindex, unless the driver
// may stand beside the pad itself. netref is read and written: after an insertion it names output
// 10 of the new KPE. An open or constant netref has no driver line, yet still gets a KPE, with
// that value on its input 1.
void TFPGA_place::check_add_direct(int32_t bufindex, int32_t inpin, int32_t& netref) {
    TFPGA_generic& m = *nl;
    const int32_t d = Newnet::is_open_or_const(netref) ? 0 : Fpga_utils::line(netref);
    const int32_t p = Fpga_utils::Pin(netref & 0x1FF);
    if (d != 0 && (p == 9 || p == 10)) return;  // already a direct output
    // An inverted connection keeps its direct KPE: a pad input has no
    // inverter, so only the KPE's input can carry the inversion.
    const bool inverted = (static_cast<uint32_t>(netref) & 0x80000000u) != 0;
    if (d != 0 && !inverted && options._locate_KPE_outpin && d < Newnet::component_end() &&
        Lib_fpga::is_kpe_word(m.KPE_type_val(d))) {
        const int32_t c1 = Lib_fpga::kpe_kinds(m.KPE_type_val(d)).c1;
        const bool adder = (c1 >= 13 && c1 <= 16) || (c1 >= 33 && c1 <= 36);
        // Applies with the option KPE_outpin. An adder, or an output with further loads, does not
        // qualify and gets a separate KPE.
        if (!adder && m.FO(d, p) == 1) return;  // the driver itself stands next to the pad
    }
    // the driver's load entry of this input, found before any line moves
    size_t load_at = 0;
    if (d != 0) {
        const Caeconst::Tnetline& D = Newnet::netline_of(*m.Net, d);
        // After an output's position come its type word and then its loads, hence + 2. The values
        // -2 and -4 end the load list.
        for (size_t k = static_cast<size_t>(Newnet::Search_output(D, p)) + 2; k < D.size(); ++k) {
            if (D[k] == -2 || D[k] == -4) break;
            if (Fpga_utils::line(D[k]) == bufindex) {
                load_at = k;
                break;
            }
        }
    }
    const int32_t old_first = Newnet::state.firstsignetindex;
    int32_t slot = 0;
    const int32_t e = m.Insert_netline(direct_kpe_word, Newnet::component_end() - 1, 0, 1, 19, slot, 10);
    // The insertion can push the signal lines up, which would leave stored pin references naming
    // the wrong lines. The old first index was saved beforehand to measure the move.
    if (Newnet::state.firstsignetindex != old_first && old_first > 0)
        shift_signal_refs(old_first, Newnet::state.firstsignetindex - old_first);
    Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
    r.special_comp = 0;
    m.KPE_cnt += 1;
    m.KPE_out1_cnt += 1;

    Caeconst::Tnetline& E = Newnet::netline_of(*m.Net, e);
    // Both ends of the new connection are written by hand. With e = 700, bufindex = 40 and inpin =
    // 1, the KPE's load entry becomes 40 * 512 + 1 = 20481 and the buffer input becomes 700 * 512
    // + 10 = 358410.
    E[static_cast<size_t>(slot)] = bufindex * 512 + inpin;
    Newnet::netline_of(*m.Net, bufindex)[static_cast<size_t>(inpin)] = e * 512 + 10;
    E[1] = netref;
    // The half is an AND, so constant 1 on the other three inputs lets input 1 pass unchanged.
    // Input 1 keeps the inversion bit of netref.
    E[2] = E[3] = E[4] = Newnet::const1;
    // The driver's old load entry is redirected to the KPE's input 1, so the driver's load count
    // does not change.
    if (d != 0 && load_at != 0) Newnet::netline_of(*m.Net, d)[load_at] = e * 512 + 1;
    netref = e * 512 + 10;
    m.Calc_FO_FI_net(e);
    auto& tab = r.p_netline_arr;
    if (tab.size() > 1 && tab[1].size() > 0) tab[1][0].refline = 1;
    // This flag goes with output 10. Output 9 uses 0x40000, and Implement_IO_sel_DDR exchanges the
    // two when it moves an output.
    r.route |= 0x80000;
}

void TFPGA_place::check_FF_OBF(int32_t netref, int32_t& FF_OBF) const {
    const TFPGA_generic& m = *nl;
    const int32_t d = component_of(netref);
    const int32_t p = Fpga_utils::Pin(netref & 0x1FF);
    // The flag is only ever raised here. Direct outputs 9 and 10 are turned away, so the call must
    // come before check_add_direct rewrites the reference.
    if (FF_OBF >= 1 || d == 0 || (p != 1 && p != 2)) return;
    // the component that output came from; without a cross-reference entry there is no IO register
    const auto* cross = m.KPE_array[static_cast<size_t>(d)].p_out_crossref.get();
    if (cross == nullptr || static_cast<size_t>(p) >= cross->size()) return;
    // The mapper's list is searched with the line from the cross-reference, while the flip-flop
    // test looks at the present KPE d, with output number p used as the half.
    if (listed_io_register((*cross)[static_cast<size_t>(p)].net[0]) && io_register_slot(m, d, p)) FF_OBF = 1;
}

// Leaves FF_IBF alone when it is already set or when the reference leads to no component. hookup
// calls it just for a buffer output with a single load.
void TFPGA_place::check_FF_IBF(int32_t netref, int32_t& FF_IBF) const {
    const int32_t d = component_of(netref);
    if (FF_IBF >= 1 || d == 0) return;
    if (listed_io_register(d) && io_register_slot(*nl, d, 1)) FF_IBF = 1;
}

// Works through one array of pin records: first the connections of the buffer, then the pad data
// and the sites for buffer, data, enable and clock. fix_pins uses these references and positions,
// so it has to run afterwards.
void TFPGA_place::hookup(Tpin_array& pins, Tpos die_xy) {
    TFPGA_generic& m = *nl;
    const int32_t count = pin_count(pins);
    for (int32_t i = 1; i <= count; ++i) {
        Tpin& r = pins[static_cast<size_t>(i)];
        if (r.pin_die_no == 0) {
            r.die = {0, 0};
            continue;
        }
        if (!on_die(r)) continue;
        const int32_t b = Fpga_utils::line(r.netref_buf);
        Libconst::TNameTabEntry entry;
        if (generic_cell(m, b, entry)) {
            if (r.pin_type & Lib_fpga::io_output) {
                if (options._compact) m.KPE_array[static_cast<size_t>(b)].place_attrib |= 0x2000;
                const int32_t a = input_named(entry, "A");
                r.netref_outsig = input_ref(Newnet::netline_of(*m.Net, b), a);
                // Must precede check_add_direct below, since the register is recognised by output
                // 1 or 2 of its KPE and the reference names output 10 afterwards.
                check_FF_OBF(r.netref_outsig, r.FF_OBF);
                // an ODDR before the buffer gets its data inputs from direct outputs too
                const int32_t dd = component_of(r.netref_outsig);
                Libconst::TNameTabEntry oddr;
                if (dd != 0 && generic_cell(m, dd, oddr) && Strings_::lower(oddr.Name) == "oddr") {
                    for (int32_t k : {2, 3}) {
                        // A local copy is enough: check_add_direct writes the new reference into
                        // the ODDR's input itself, and the pin record has no field for it.
                        int32_t ref = input_ref(Newnet::netline_of(*m.Net, dd), k);
                        check_add_direct(dd, k, ref);
                    }
                }
                if (a > 0) check_add_direct(b, a, r.netref_outsig);
            }
            if (r.pin_type & Lib_fpga::io_tristate) {
                const int32_t ck = input_named(entry, "CK");
                r.netref_en = input_ref(Newnet::netline_of(*m.Net, b), ck);
                if (ck > 0) check_add_direct(b, ck, r.netref_en);
            }
            if (r.pin_type & Lib_fpga::io_input) {
                if (options._compact) m.KPE_array[static_cast<size_t>(b)].place_attrib |= 0x1000;
                const Caeconst::Tnetline& B = Newnet::netline_of(*m.Net, b);
                int32_t sinks = 0, sink = 0;
                for_each_load(B, [&](int32_t ref, int32_t o) {
                    if (o != 1) return;
                    ++sinks;
                    sink = ref;
                });
                // With a second load the unregistered pad value is needed elsewhere too, so just a
                // sole sink is considered.
                if (sinks == 1) check_FF_IBF(sink, r.FF_IBF);
            }
        }
        // Cleared first, so a pin without a port name, or SER_CLK, ends with no positions from an
        // earlier pass.
        r.pos_in = r.pos_out = r.pos_en = r.pos_clk = {0, 0};
        if ((!r.iname.empty() || !r.oname.empty()) && r.gpio_name != "SER_CLK") {
            Fpga_generic::Search_pck_die_pad(r.package_io_name, die_xy, r.pin_die_no);
            r.pin_pck_no = bonded_package_pin(r.pin_die_no);
            r.package_io_name = package_name(r.pin_pck_no);
            r.pin_pck_noB = bonded_package_pin(r.pin_die_noB);
            r.package_io_nameB = package_name(r.pin_pck_noB);
            // at() throws when the pad number lies outside the table.
            const Fpga_generic::Tpad_pos_rec& pad = Fpga_generic::state.pad_pos_arr.at(static_cast<size_t>(r.pin_die_no));
            r.side = pad.side;
            r.gpio_name = pad.gpio_name;
            if (r.pin_die_noB > 0) r.gpio_nameB = pad_name(r.pin_die_noB);
            r.pos_pin = Fpga_generic::get_io_pos(die_xy, pad.pad_pos);
            r.pos_out = r.pos_en = r.pos_clk = r.pos_pin;
            // Output, enable and clock start from the same pad position, and the pin steps one
            // site along the axis given by the side. On side 1, position (1, 10) gives pos_out (1,
            // 10), pos_pin (2, 10) and, from the step below, pos_en (1, 11).
            switch (r.side) {
                case 1: r.pos_pin.x += 1; break;
                case 2: r.pos_pin.y += 1; break;
                case 3: r.pos_pin.x -= 1; break;
                case 4: r.pos_pin.y -= 1; break;
                default: break;
            }
            // The enable gets the neighbouring site along the edge, so its KPE and the data KPE do
            // not compete for one site.
            if (r.side == 1 || r.side == 3)
                r.pos_en.y += 1;
            else if (r.side == 2 || r.side == 4)
                r.pos_en.x += 1;
            // Copied before pos_out may be cleared below, so a pin with netref_out 0 still keeps
            // its input position.
            if (r.pin_type & Lib_fpga::io_input) r.pos_in = r.pos_out;
        }
        if (r.netref_out == 0) r.pos_out = {0, 0};
        if (r.netref_clk == 0) r.pos_clk = {0, 0};
    }
}

// Pins each buffer to its pad and the drivers of its data and enable to the sites hookup chose.
// Those drivers are normally the direct KPEs that hookup put in.
void TFPGA_place::fix_pins(Tpin_array& pins) {
    TFPGA_generic& m = *nl;
    const int32_t count = pin_count(pins);
    for (int32_t i = 1; i <= count; ++i) {
        Tpin& r = pins[static_cast<size_t>(i)];
        if (!on_die(r)) continue;
        const int32_t b = Fpga_utils::line(r.netref_buf);
        if (b != 0) {
            Lib_fpga::TKPE_Elem& e = m.KPE_array[static_cast<size_t>(b)];
            e.place_attrib |= io_site;
            TFPGA_generic::add_fix_list(m.fix_list, b);
            // The input position comes first because hookup clears pos_out for a pin with
            // netref_out 0.
            const Tpos at = r.pos_in.x != 0 || r.pos_in.y != 0 ? r.pos_in : r.pos_out;
            // pre_pos gets the site beside the pad, while place_pos gets the pad position itself,
            // one step away.
            e.pre_pos = {static_cast<double>(at.x), static_cast<double>(at.y)};
            e.place_pos = r.pos_pin;
            m.Set_data_out_from(b, r);
        }
        int32_t error = 0;
        if (r.netref_outsig != 0) m.locate(Fpga_utils::line(r.netref_outsig), r.pos_out, io_site, error);
        if (r.netref_en != 0) m.locate(Fpga_utils::line(r.netref_en), r.pos_en, io_site, error);
    }
}

}  // namespace Fpga_place
