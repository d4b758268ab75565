// Pad assignment of one die: the pin array tied to the port signal lines,
// the pin constraints of the KVF file with their LVDS checks, free pads for
// displaced pins, and the IO attributes of every pin.
//
// A pin has its pad on one die only: the first die, in die order, that the
// constraints or a free pad give it. Later dies leave it alone.
#include <algorithm>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"
#include "place/fpga_place_pads.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;
using Fpga_generic::TFPGA_generic;

// The constraint pass compares these spellings exactly, case included. A match skips the package
// table and takes ser_clk_pad directly, so the pin has no package pin number from a lookup.
const std::string ser_clk = "SER_CLK";
const std::string ser_clk_n = "SER_CLK_N";
// Separate bits, ORed into Read_kvf::state.error together with those of the constraint pass.
// place_IOs tests the sum after the checks, so one run can report several pins before it stops.
constexpr int32_t lvds_conflict = 2, not_a_pad = 0x10, not_b_pad = 0x20, pair_mismatch = 0x40;

[[noreturn]] void name_stop(const std::string& name, const std::string& text) {
    Console::writeln();
    Console::writeln(Strings_::rstr(name, 10) + text);
    Caeconst::halt_procedure(3);
}

bool is_lvds(const Tpin& r) { return (r.pin_type & Lib_fpga::io_lvds) != 0; }
// Position 0,0 is the mark for "not on this die", and later steps pass over such a pin. A real die
// therefore needs a nonzero x or y.
bool on_die(const Tpin& r) { return r.die.x != 0 || r.die.y != 0; }
// Record 0 is a header whose pin_die_no holds the number of pins; the pins start at index 1. The
// size limits the result: a stored count of 5 in an array of 4 elements gives 3.
int32_t pin_count(const Tpin_array& pins) {
    return pins.empty() ? 0 : std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
}
bool buffer_placed_before(const Tpin& r) {
    const auto b = static_cast<size_t>(Fpga_utils::line(r.netref_buf));
    return b > 0 && b < state.buffer_placed.size() && state.buffer_placed[b];
}

// Port names of the signal lines, lower case, each to its first line.
void index_ports(const TFPGA_generic& m) {
    // The index is built once per die: place_IOs clears the flag before the ports are matched, and
    // the many name searches after that share one pass over the signal lines.
    if (state.port_lines_valid) return;
    auto& index = state.port_lines;
    index.clear();
    for (int32_t l = Newnet::component_end(); l <= Newnet::state.endnetindex; ++l) {
        // With n = S[0] inputs, S[n + 1] holds the line's own reference, S[n + 2] the name id in
        // its low 16 bits, and S[n + 3] the first load. The size test ensures that the name word
        // exists.
        const Caeconst::Tnetline* S = m.Net->netline(l);
        if (S == nullptr || (*S)[0] < 0 || static_cast<size_t>((*S)[0]) + 2 >= S->size()) continue;
        const auto id = static_cast<int32_t>(static_cast<uint32_t>((*S)[static_cast<size_t>((*S)[0]) + 2]) & 0xFFFFu);
        Caeconst::IDkomp rec;
        // Name ids count from 1 and file records from 0, hence id - 1.
        const uint16_t res = Getsig::state.idhelp.read(id - 1, rec);
        if (res != 0) {
            Outerror::IoResFileError(res, Outerror::level_fatal, 0, Getsig::state.idhelp.path());
            continue;
        }
        // A leading character 5 marks the name of a port. The mark is cut off before the name is
        // stored, so searches use the plain name.
        if (rec.name.empty() || rec.name[0] != '\x05') continue;
        // emplace leaves an existing entry alone, so of two lines with the same lower-case name
        // the one with the lower number stays.
        index.emplace(Strings_::lower(rec.name.substr(1, 255)), l);
    }
    state.port_lines_valid = true;
}

}  // namespace

// ---- pads of the die being processed ----

namespace {
size_t buffer_of(const Tpin& r) { return static_cast<size_t>(Fpga_utils::line(r.netref_buf)); }
}  // namespace

// Looks the mark up by buffer line, so it survives the rebuilding of the pin array for a later
// die. A line beyond the end of the vector was not marked.
bool displaced(const Tpin& r) {
    const size_t b = buffer_of(r);
    return b < state.displaced.size() && state.displaced[b];
}
// The vector grows on demand; the lines skipped by the growth are filled with false. Nothing here
// takes a mark back.
void set_displaced(const Tpin& r) {
    const size_t b = buffer_of(r);
    if (b >= state.displaced.size()) state.displaced.resize(b + 1, false);
    state.displaced[b] = true;
}

// Turns the package table around. The table lists the die pins of a package pin, while the
// placement asks for the package pin of a pad. It must run before bonded_package_pin is used for
// this die, and match_ports later copies current_die into the pins.
void prepare_die(Tpos die_xy) {
    state.current_die = die_xy;
    state.pad_package.assign(static_cast<size_t>(pad_count()) + 1, 0);
    const auto& t = Fpga_generic::state.package_pad_pos_arr;
    for (size_t i = 1; i < t.size(); ++i) {
        const auto& list = t[i].pin_die_list;
        for (size_t k = 1; k < list.size(); ++k) {
            const auto& d = list[k];
            if (d.die_x != die_xy.x || d.die_y != die_xy.y) continue;
            // The first package pin found for a pad is kept, which is the lowest number since i
            // ascends. An entry of 0 means that the pad is not bonded on this die.
            if (d.pin_die > 0 && static_cast<size_t>(d.pin_die) < state.pad_package.size() &&
                state.pad_package[static_cast<size_t>(d.pin_die)] == 0)
                state.pad_package[static_cast<size_t>(d.pin_die)] = static_cast<int32_t>(i);
        }
    }
}

// Element 0 of the pad table carries the count in pad_no, and the pads are numbered from 1. An
// empty table gives 0, so loops from 1 to the count do not run.
int32_t pad_count() {
    const auto& a = Fpga_generic::state.pad_pos_arr;
    return a.empty() ? 0 : std::min<int32_t>(a[0].pad_no, static_cast<int32_t>(a.size()) - 1);
}

// Returns a reference, so the empty result has to be a static string; a local one would be gone
// when the caller reads it.
const std::string& pad_name(int32_t pad) {
    static const std::string none;
    const auto& a = Fpga_generic::state.pad_pos_arr;
    return pad > 0 && pad <= pad_count() ? a[static_cast<size_t>(pad)].gpio_name : none;
}

// A linear search with exact comparison; the lowest matching pad number is returned. LVDS code
// uses it to get from a swapped name back to a pad.
int32_t pad_of_name(const std::string& name) {
    for (int32_t p = 1; p <= pad_count(); ++p)
        if (pad_name(p) == name) return p;
    return 0;
}

const std::string& package_name(int32_t pck) {
    static const std::string none;
    const auto& t = Fpga_generic::state.package_pad_pos_arr;
    return pck > 0 && static_cast<size_t>(pck) < t.size() ? t[static_cast<size_t>(pck)].pin_pck_name : none;
}

int32_t bonded_package_pin(int32_t pad) {
    return pad > 0 && static_cast<size_t>(pad) < state.pad_package.size() ? state.pad_package[static_cast<size_t>(pad)]
                                                                          : 0;
}

// Numbers outside the table are ignored, so a failed search result does not write out of range.
// Number 0 sets slot 0, which belongs to no pad, since pads start at 1.
void mark_pad(int32_t pad) {
    if (pad >= 0 && static_cast<size_t>(pad) < state.used_pins.size()) state.used_pins[static_cast<size_t>(pad)] = 1;
}
// The counterpart of mark_pad. It clears the flag without looking at who holds the pad, so the
// caller must own it or be giving it up.
void free_pad(int32_t pad) {
    if (pad >= 0 && static_cast<size_t>(pad) < state.used_pins.size()) state.used_pins[static_cast<size_t>(pad)] = 0;
}
bool pad_used(int32_t pad) {
    return pad >= 0 && static_cast<size_t>(pad) < state.used_pins.size() && state.used_pins[static_cast<size_t>(pad)] != 0;
}

// Pins needed is the number of IO buffer records, the same difference that sizes the pin array, so
// an LVDS pair counts once here.
void pin_count_too_high(const TFPGA_generic& m) {
    Console::writeln();
    Console::writeln("FATAL ERROR: Pin count to high:   Pins needed: " + std::to_string(m.Pin_cnt - m.LVDS_cnt) +
                     ", Pins available: " + std::to_string(m.IOsize));
    Caeconst::halt_procedure(3);
}

// ---- the step ----

std::string TFPGA_place::LVDS_gpioname_swap_AB(const std::string& inname) {
    // Gives the name of the other leg of an LVDS pair by changing the letter before the bracket.
    // 'A' is 0x41 and 'B' is 0x42, and XOR with 3 turns one into the other: "X_A[3]" becomes
    // "X_B[3]". Without a bracket the last character is changed; a name that starts with the
    // bracket comes back as it was. Applying it twice restores the input.
    std::string s = inname;
    if (s.empty()) return s;
    const size_t bracket = s.find('[');
    const size_t at = bracket == std::string::npos ? s.size() - 1 : (bracket == 0 ? std::string::npos : bracket - 1);
    if (at != std::string::npos) s[at] = static_cast<char>(static_cast<unsigned char>(s[at]) ^ 3u);
    return s;
}

// Finds a port without regard to case. net_ref is 0 when there is no such port, and then
// buffer_ref and io_type keep what the caller had, so net_ref must be tested first. A hit also
// updates the placement attributes of the connected buffer, so this is more than a lookup.
void TFPGA_place::Search_pin_name(const std::string& name, int32_t& net_ref, int32_t& buffer_ref, int32_t& io_type) {
    TFPGA_generic& m = *nl;
    net_ref = 0;
    index_ports(m);
    const auto it = state.port_lines.find(Strings_::lower(name));
    if (it == state.port_lines.end()) return;
    const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, it->second);
    const auto n = static_cast<size_t>(S[0]);
    if (S[n + 3] == -4) {  // no load: an output port, driven by its buffer
        io_type = 2;
        buffer_ref = n >= 1 ? S[1] : 0;
    } else {
        // A port line with a load is an input of the design, and its first load is taken as the
        // buffer.
        io_type = 1;
        buffer_ref = S[n + 3];
    }
    const int32_t b = Newnet::is_open_or_const(buffer_ref) ? 0 : Fpga_utils::line(buffer_ref);
    if (b > 0 && m.Net->netline(b) != nullptr) {
        const int32_t w = m.KPE_type_val(b);
        const Lib_fpga::TypeForm f = Lib_fpga::type_form(w);
        if (f == Lib_fpga::TypeForm::generic || f == Lib_fpga::TypeForm::io_buffer) {
            Libconst::TNameTabEntry entry;
            Reduce::GetnameTabEntry(Lib_fpga::generic_row(w), 0, entry, Lib_generic::l_generic);
            // Bits 8 to 10 of the cell's table entry are added to the buffer's attributes; the
            // bits already set there stay.
            m.KPE_array[static_cast<size_t>(b)].place_attrib |= entry.Op & 0x700;
        }
    }
    // Written last, from the slot after the inputs: the line's own reference, which callers store
    // as the net of the pin.
    net_ref = S[n + 1];
}

// Looks from start to the last pad and then once more from pad 1, so a free pad below start is
// found too. With start 8 and free pads 3 and 10 the result is 10; with pad 3 alone it is 3. The
// result 0 means that no pad fits. Nothing is marked here; the caller does that.
int32_t TFPGA_place::Search_unused_pin(int32_t start, bool lvds) const {
    const int32_t n = pad_count();
    auto usable = [&](int32_t p) {
        if (pad_used(p) || bonded_package_pin(p) == 0) return false;
        if (!lvds) return true;
        // A pair is searched by its A leg: the name must be of type A, and the B pad of the same
        // name must exist, be free and be bonded. Returning a B pad would put the legs the wrong
        // way round.
        if (pad_name(p).find("_A[") == std::string::npos) return false;
        const int32_t b = pad_of_name(LVDS_gpioname_swap_AB(pad_name(p)));
        return b > 0 && !pad_used(b) && bonded_package_pin(b) != 0;
    };
    for (int32_t p = std::max(start, 1); p <= n; ++p)
        if (usable(p)) return p;
    for (int32_t p = 1; p <= n; ++p)
        if (usable(p)) return p;
    return 0;
}

// Ties the records of Gen_Pin_array to the nets, stopping the run when a port is missing or has
// the wrong direction. Then it takes out the pins that already have a pad on an earlier die. The
// constraint pass and fix_up rely on die, netref_buf and pin_type as they are left here.
void TFPGA_place::match_ports(Tpin_array& pins) {
    TFPGA_generic& m = *nl;
    const int32_t count = pin_count(pins);
    for (int32_t i = 1; i <= count; ++i) {
        Tpin& r = pins[static_cast<size_t>(i)];
        // Each pin starts out as belonging to this die; the exclusion below, the constraints or
        // fix_up set it back to 0,0.
        r.die = state.current_die;
        if (r.iname.empty() && r.oname.empty()) continue;
        int32_t net_ref = 0, buffer_ref = 0, io_type = 0;
        if (!r.iname.empty()) {
            // A bidirectional pin has the same port name in iname and oname, and its input side is
            // stored in the netlist with the tag "#_I". A pin "data" with both names set is
            // searched as "data#_I" here and as "data" below.
            Search_pin_name(r.oname.empty() ? r.iname : r.iname + "#_I", net_ref, buffer_ref, io_type);
            if (net_ref == 0) name_stop(r.iname, " not found as Signal Name!");
            if (io_type != 1) name_stop(r.iname, " is no Input!");
            r.netref_in = net_ref;
            r.netref_buf = buffer_ref;
        }
        if (!r.oname.empty()) {
            Search_pin_name(r.oname, net_ref, buffer_ref, io_type);
            if (net_ref == 0) name_stop(r.oname, " not found as Signal Name!");
            if (io_type != 2) name_stop(r.oname, " is no Output!");
            r.netref_out = net_ref;
            // For a bidirectional pin this replaces the reference from the input side, so the
            // buffer is the one that drives the output port.
            r.netref_buf = buffer_ref;
        }
        r.pin_type = Lib_fpga::io_kind(m.KPE_type_val(Fpga_utils::line(r.netref_buf)));
    }
    // pins that an earlier die took stay there
    bool excluded = false;
    for (int32_t i = 1; i <= count; ++i) {
        Tpin& r = pins[static_cast<size_t>(i)];
        if (!buffer_placed_before(r)) continue;
        r.die = {0, 0};
        r.pin_die_no = r.pin_die_noB = 0;
        excluded = true;
    }
    if (excluded) {
        // Gen_Pin_array marked pads for the excluded pins as well. Clearing the table and marking
        // it again from the remaining pins gives those pads back, which matters as soon as fix_up
        // looks for a free one.
        std::fill(state.used_pins.begin(), state.used_pins.end(), 0);
        for (int32_t i = 1; i <= count; ++i) {
            const Tpin& r = pins[static_cast<size_t>(i)];
            if (!on_die(r)) continue;
            mark_pad(r.pin_die_no);
            if (r.pin_die_noB > 0) mark_pad(r.pin_die_noB);
        }
    }
}

// Applies the constraints in list order. Each is resolved to a pad of this die, then to a pin of
// the design, and the pin is moved there. A pin that held the pad before loses it and is marked as
// displaced, which leaves it to fix_up to find another one. Errors are collected and do not end
// the loop.
void TFPGA_place::constraint_pass(Tpin_array& pins, Tpos die_xy) {
    const Tpin_array& kvf = nl->kvf_record.kvf_pin_array;
    const int32_t count = pin_count(pins);
    const int32_t kvf_count = pin_count(kvf);
    int32_t& error = Read_kvf::state.error;
    Console::writeln();
    Console::writeln("Pins are placed from " + options._kvf_file_str + " file");
    for (int32_t k = 1; k <= kvf_count; ++k) {
        const Tpin& c = kvf[static_cast<size_t>(k)];
        int32_t pad = 0, pck = 0;
        if (c.package_io_name == ser_clk || c.package_io_name == ser_clk_n) {
            pad = ser_clk_pad;
        } else {
            Fpga_generic::Search_pinno_package(c.package_io_name, die_xy, pad, pck);
            // The value -1 is an error and sets bit 1; 0 is no error and is dealt with below, once
            // the pin is known.
            if (pad == -1) {
                error |= 1;
                continue;
            }
        }
        int32_t j = 0;
        bool leg2 = false;
        // Both names must agree, so a bidirectional pin needs both in the constraint. The first
        // hit ends the loop through j.
        for (int32_t i = 1; i <= count && j == 0; ++i) {
            const Tpin& r = pins[static_cast<size_t>(i)];
            if (r.iname == c.iname && r.oname == c.oname) j = i;
        }
        // Runs when no first leg matched: the constraint may name the second leg of an LVDS pin.
        // leg2 then directs the writes below to the B fields of the same record.
        for (int32_t i = 1; i <= count && j == 0; ++i) {
            const Tpin& r = pins[static_cast<size_t>(i)];
            if (is_lvds(r) && r.inameB == c.iname && r.onameB == c.oname) {
                j = i;
                leg2 = true;
            }
        }
        if (j == 0) {
            // a port without an IO buffer: the constraint cannot take effect
            Console::writeln("FATAL ERROR (" + std::to_string(c.fehlerzeile_i) + "): IO signal name in KVF file \"" +
                             (c.iname.empty() ? c.oname : c.iname) + "\" not found among the IO pins of the design");
            error |= Read_kvf::err_design;
            continue;
        }
        Tpin& r = pins[static_cast<size_t>(j)];
        if (buffer_placed_before(r)) continue;
        if (pad == 0) {  // a package pin of another die
            if (on_die(r)) {
                // The pads from the even spread go back to the free ones, so other pins of this
                // die can use them.
                if (r.pin_die_no > 0) free_pad(r.pin_die_no);
                if (r.pin_die_noB > 0) free_pad(r.pin_die_noB);
                r.pin_die_no = r.pin_die_noB = 0;
            }
            r.die = {0, 0};
            continue;
        }
        r.die = die_xy;  // the last constraint of the pin wins
        if (pad == ser_clk_pad) {
            // The package name written here is what fix_up tests to skip the pin; its table
            // lookups would otherwise overwrite the fixed pad number.
            if (!leg2) {
                r.pin_die_no = ser_clk_pad;
                r.gpio_name = ser_clk;
                r.package_io_name = ser_clk;
                r.preplaced = 1;
            } else {
                r.pin_die_noB = ser_clk_pad;
                r.gpio_nameB = ser_clk_n;
                r.package_io_nameB = ser_clk_n;
                r.preplacedB = 1;
            }
            continue;
        }
        // A reference to the field of the chosen leg: assigning the pad below changes the record,
        // so the old number has to be saved first.
        int32_t& die_no = leg2 ? r.pin_die_noB : r.pin_die_no;
        const int32_t old = die_no;
        die_no = pad;
        (leg2 ? r.gpio_nameB : r.gpio_name) = pad_name(pad);
        (leg2 ? r.pin_pck_noB : r.pin_pck_no) = pck;
        (leg2 ? r.package_io_nameB : r.package_io_name) = package_name(pck);
        (leg2 ? r.preplacedB : r.preplaced) = 1;
        // When the pin already had this pad from the spread there is nothing to free or take.
        // Otherwise, with pin 2 moving from pad 9 to pad 5 that pin 1 holds, pad 9 becomes free,
        // pad 5 stays marked, and pin 1 ends up with pad 0 and the displaced mark.
        if (old != pad) {
            if (old > 0) free_pad(old);
            mark_pad(pad);
            for (int32_t i = 1; i <= count; ++i) {
                if (i == j) continue;
                Tpin& o = pins[static_cast<size_t>(i)];
                if (!on_die(o)) continue;
                const bool a = o.pin_die_no == pad, b = o.pin_die_noB == pad;
                if (!a && !b) continue;
                set_displaced(o);
                if (a) {
                    o.pin_die_no = 0;
                    o.gpio_name.clear();
                }
                if (b) {
                    o.pin_die_noB = 0;
                    o.gpio_nameB.clear();
                }
                // Ending at the first holder relies on a pad having at most one.
                break;
            }
        }
        Read_kvf::set_GPIO(c, r);
    }
    // Record 0 is the header with the count, and under the package name "default" it also carries
    // default attributes. They are applied after the loop, when the attributes of the single
    // constraints are already in the pins.
    if (pin_count(kvf) >= 0 && !kvf.empty() && kvf[0].package_io_name == "default")
        Read_kvf::set_default_notset_GPIO(kvf[0], pins);
}

// Completes the pads of the pins that are on this die. A pin without a pad gets a free one, waits
// for a later die, or ends the run on the last die. An LVDS pin with one leg gets the other by
// name. With lvds_checks set, the pair is then checked for type and number.
void TFPGA_place::fix_up(Tpin_array& pins, Tpos die_xy, bool lvds_checks) {
    TFPGA_generic& m = *nl;
    int32_t& error = Read_kvf::state.error;
    const int32_t count = pin_count(pins);
    for (int32_t i = 1; i <= count; ++i) {
        Tpin& r = pins[static_cast<size_t>(i)];
        if (!on_die(r) || r.package_io_name == ser_clk) continue;
        const bool lvds = is_lvds(r);
        if (r.pin_die_no == 0 || (lvds && r.pin_die_noB == 0)) {
            if (r.pin_die_no == 0 && r.pin_die_noB == 0) {
                // a pin whose package pin has no pad here waits for its die
                if (!displaced(r) && !state.last_die) {
                    r.die = {0, 0};
                    continue;
                }
                // Starting at the pad of the previous record keeps neighbours close. For i = 1
                // this reads the header, whose field is the pin count; that is usable as a start
                // too, because the search wraps round.
                const int32_t start = pins[static_cast<size_t>(i - 1)].pin_die_no;
                const int32_t pad = Search_unused_pin(start, lvds);
                if (pad == 0) {
                    // no free pad here: a later die takes the pin
                    if (state.last_die) pin_count_too_high(m);
                    r.die = {0, 0};
                    continue;
                }
                r.pin_die_no = pad;
                r.gpio_name = pad_name(pad);
                r.pin_pck_no = bonded_package_pin(pad);
                r.package_io_name = package_name(r.pin_pck_no);
                // The B pad is 0 at this point, so these two lines clear the B side. An LVDS pin
                // gets its B pad and package pin in the next step.
                r.pin_pck_noB = bonded_package_pin(r.pin_die_noB);
                r.package_io_nameB = package_name(r.pin_pck_noB);
            }
            if (lvds) {
                const bool a_present = r.pin_die_no != 0;
                const int32_t present = a_present ? r.pin_die_no : r.pin_die_noB;
                // The missing leg follows from the present one through its name: if the present
                // pad is "X_B[2]", the partner is the pad named "X_A[2]". The result is 0 when
                // this die has no such pad.
                const int32_t partner = pad_of_name(LVDS_gpioname_swap_AB(pad_name(present)));
                const int32_t pck = bonded_package_pin(partner);
                if (a_present) {
                    r.pin_die_noB = partner;
                    r.gpio_nameB = pad_name(partner);
                    r.pin_pck_noB = pck;
                } else {
                    r.pin_die_no = partner;
                    r.gpio_name = pad_name(partner);
                    r.pin_pck_no = pck;
                }
                const bool a_taken = pad_used(r.pin_die_no), b_taken = pad_used(r.pin_die_noB);
                if (a_taken || b_taken) {
                    Console::writeln("FATAL ERROR: LVDS Buffer pad at " +
                                     pad_name(b_taken ? r.pin_die_noB : r.pin_die_no) + " of signal " + r.iname +
                                     " has conflict with other IO pad");
                    error |= lvds_conflict;
                }
            }
            // The marks come after the conflict test; set before it, they would make a pad just
            // found by the search look taken.
            mark_pad(r.pin_die_no);
            if (r.pin_die_noB > 0) mark_pad(r.pin_die_noB);
        }
        // A leg on the SER_CLK pad is exempt from the A and B naming checks.
        if (lvds_checks && lvds && r.pin_die_no != ser_clk_pad && r.pin_die_noB != ser_clk_pad) {
            // The names are read again from the pad numbers, so the checks and messages refer to
            // the pads as they now stand.
            r.gpio_name = pad_name(r.pin_die_no);
            if (r.gpio_name.find("_A[") == std::string::npos) {
                Console::writeln("FATAL ERROR: LVDS Buffer pad at " + r.gpio_name + " of signal " + r.iname +
                                 " must be pad of type A");
                error |= not_a_pad;
            }
            r.gpio_nameB = pad_name(r.pin_die_noB);
            if (r.gpio_nameB.find("_B[") == std::string::npos) {
                Console::writeln("FATAL ERROR: LVDS Buffer pad at " + r.gpio_nameB + " of signal " + r.iname +
                                 " must be pad of type B");
                error |= not_b_pad;
            }
            // The position after the bracket is taken from the A name and used for both, so the
            // names must be equally long up to there. "X_A[3]" with "X_B[4]" compares '3' with '4'
            // and sets pair_mismatch. A name that is too short yields '\0'.
            const size_t at = r.gpio_name.find('[');
            const size_t n = at == std::string::npos ? 0 : at + 1;
            const char a = n < r.gpio_name.size() ? r.gpio_name[n] : '\0';
            const char b = n < r.gpio_nameB.size() ? r.gpio_nameB[n] : '\0';
            if (a != b) {
                Console::writeln("FATAL ERROR: LVDS Buffer pad pair at " + r.gpio_name + " and " + r.gpio_nameB +
                                 " does not match");
                error |= pair_mismatch;
            }
        }
        // From here the package pin decides: pad numbers and package names are derived from it
        // again, for pins that kept their spread position as well. A step that changes a pad must
        // therefore set pin_pck_no or pin_pck_noB too.
        r.pin_die_no = Fpga_generic::Search_die_pin(r.pin_pck_no, die_xy);
        r.pin_die_noB = Fpga_generic::Search_die_pin(r.pin_pck_noB, die_xy);
        r.package_io_name = package_name(r.pin_pck_no);
        r.package_io_nameB = package_name(r.pin_pck_noB);
    }
}

// Runs once per die. It builds the pin array with a first spread, ties it to the nets, applies the
// constraints or just completes the spread, fills in the IO attributes, connects the pins, and at
// the end records which buffers now have a pad. That record, the displaced marks and the shortened
// constraint list carry over to the next die.
void TFPGA_place::place_IOs(Tpos die_xy) {
    TFPGA_generic& m = *nl;
    Lib_fpga::Tkvf_record& kvf = m.kvf_record;
    const bool valid = kvf.kvf_file_exists && kvf.kvf_file_ok;
    Tpin_array& list = kvf.kvf_pin_array;
    if (valid) {
        for (int32_t k = 1; k <= pin_count(list);) {
            if (list[static_cast<size_t>(k)].iname != "#notused") {
                ++k;
                continue;
            }
            int32_t pad = 0, pck = 0;
            Fpga_generic::Search_pinno_package(list[static_cast<size_t>(k)].package_io_name, die_xy, pad, pck);
            // After the erase the next entry stands at index k, so k is not advanced. The count in
            // the header must go down with it, since pin_count reads it there.
            list.erase(list.begin() + k);
            list[0].pin_die_no -= 1;
        }
    }
    if (list.empty()) list.resize(1);
    // Makes sure that the header exists, and drops elements beyond the stored count.
    list.resize(static_cast<size_t>(std::max(pin_count(list), 0)) + 1);

    Gen_Pin_array(die_xy);
    Tpin_array& pins = state.die_pins;
    state.port_lines_valid = false;  // signal lines move when new lines are made
    match_ports(pins);

    Read_kvf::state.error = 0;
    if (!valid) {
        // Without a valid constraint file the drive strength comes from the command options. It
        // has to be in the default record before that record is applied to the pins below.
        Lib_fpga::state.default_pin_record.drive = options.GPIO_strength;
        fix_up(pins, die_xy, false);  // only pins that the spread could not give a pad of their own
    } else {
        constraint_pass(pins, die_xy);
        fix_up(pins, die_xy, true);
        Read_kvf::check_params_GPIO(pins);
        // The stop comes after the parameter check, so messages about pads and about parameters
        // appear in the same run.
        if (Read_kvf::state.error > 0) Caeconst::halt_procedure(3);
    }
    m.read_constraints_param(pins);
    Read_kvf::set_default_notset_GPIO(Lib_fpga::state.default_pin_record, pins);
    Read_kvf::set_noset_0_GPIO(pins);

    hookup(pins, die_xy);
    fix_pins(pins);
    const int32_t count = pin_count(pins);
    // Done last because match_ports and constraint_pass read these flags to skip pins of earlier
    // dies; set sooner, they would exclude this die's own pins. A pin left at die 0,0 gets no
    // flag, so a later die can still take it.
    for (int32_t i = 1; i <= count; ++i) {
        const Tpin& r = pins[static_cast<size_t>(i)];
        const auto b = static_cast<size_t>(Fpga_utils::line(r.netref_buf));
        if (!on_die(r) || b == 0) continue;
        if (b >= state.buffer_placed.size()) state.buffer_placed.resize(b + 1, false);
        state.buffer_placed[b] = true;
    }
}

}  // namespace Fpga_place
