// The pin array of a die: one record per IO buffer of the design with its
// port names, and a first choice of package pins spread evenly over the
// package.
#include <algorithm>
#include <cmath>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"
#include "place/fpga_place_pads.h"

namespace Fpga_place {

namespace {

using Fpga_generic::TFPGA_generic;

// The port name of the signal line that reference ref names; "" for any
// other line.
std::string port_name(const TFPGA_generic& m, int32_t ref) {
    // Ports are signal lines, which start at component_end; a reference to a component or to a
    // constant has no port name. The remaining tests are those of the port index: a readable name
    // record that starts with the mark character 5.
    if (Newnet::is_open_or_const(ref)) return {};
    const int32_t l = Fpga_utils::line(ref);
    if (l < Newnet::component_end()) return {};
    const Caeconst::Tnetline* S = m.Net->netline(l);
    if (S == nullptr || (*S)[0] < 0 || static_cast<size_t>((*S)[0]) + 2 >= S->size()) return {};
    const auto id = static_cast<int32_t>(static_cast<uint32_t>((*S)[static_cast<size_t>((*S)[0]) + 2]) & 0xFFFFu);
    Caeconst::IDkomp rec;
    const uint16_t res = Getsig::state.idhelp.read(id - 1, rec);
    if (res != 0) {
        Outerror::IoResFileError(res, Outerror::level_fatal, 0, Getsig::state.idhelp.path());
        return {};
    }
    if (rec.name.empty() || rec.name[0] != '\x05') return {};
    return rec.name.substr(1, 255);
}

// The first load of output o; 0 when the output has none or does not exist.
int32_t first_load(const Caeconst::Tnetline& S, int32_t o) {
    if (Newnet::Cnt_out(&S) < o) return 0;
    const auto h = static_cast<size_t>(Newnet::Search_output(S, o));
    // The first load stands two words after the start of the output entry. The codes -2 and -4,
    // and an entry cut short, are turned into 0, so port_name receives a plain reference or
    // nothing.
    const int32_t w = h + 2 < S.size() ? S[h + 2] : -4;
    return w == -2 || w == -4 ? 0 : w;
}

// Inputs are numbered from 1 and S[0] is their count; a number outside that range gives 0 and so
// an empty port name.
int32_t input_ref(const Caeconst::Tnetline& S, int32_t i) {
    return i >= 1 && i <= S[0] ? S[static_cast<size_t>(i)] : 0;
}

[[noreturn]] void internal_error() {
    Console::writeln("FATAL ERROR: internal error");
    Caeconst::halt_procedure(3);
}

}  // namespace

// Package pin of the pin leg with running number k: the whole part of k * factor, plus 1. With
// factor 1.5 the numbers 0, 1, 2, 3 give the package pins 1, 2, 4, 5.
int32_t spread_pin(int32_t k, double factor) {
    // factor = m * 2^(e - 53) with an integer m below 2^53; k stays far below
    // 2^11, so k * m is exact in 64 bits and so is the truncated quotient.
    int exp = 0;
    // frexp splits factor into a fraction from 0.5 up to 1 and a power of two. For 1.5 that is
    // 0.75 and exp 1, so the shift below is 52; k = 3 gives 2.25 * 2^53, shifted to 4, and the
    // result is 5.
    const double frac = std::frexp(factor, &exp);
    const auto mant = static_cast<uint64_t>(std::ldexp(frac, 53));
    const uint64_t prod = static_cast<uint64_t>(k) * mant;
    const int shift = 53 - exp;
    uint64_t t = 0;
    // Shifting a 64 bit value by 64 or more is undefined in C++, so for a tiny factor t stays 0.
    if (shift < 0)
        t = prod << (-shift);
    else if (shift < 64)
        t = prod >> shift;
    return static_cast<int32_t>(t) + 1;
}

// Cuts the name at the tag that marks the input side of a bidirectional port: "data#_I" becomes
// "data". Without the tag find gives npos, and the whole name is returned.
std::string TFPGA_place::remove_inp_tag(const std::string& instr) { return instr.substr(0, instr.find("#_I")); }

// Tells whether two pads are the legs of one pair by comparing their names with the letter before
// the bracket blanked. On success pin1 is the A leg, for which the arguments are swapped if
// needed. On failure they stay as they were, and callers use that to try the next pair.
bool TFPGA_place::same_LVDS_buffer(int32_t& pin1, int32_t& pin2) const {
    const std::string& name1 = pad_name(pin1);
    std::string a = name1, b = pad_name(pin2);
    const size_t bracket = a.find('[');
    if (bracket != std::string::npos && bracket > 0) {
        a[bracket - 1] = ' ';
        if (b.size() >= bracket) b[bracket - 1] = ' ';
    }
    if (a != b) return false;
    if (name1.find("_A[") == std::string::npos) std::swap(pin1, pin2);
    return true;
}

void TFPGA_place::Gen_Pin_array(Tpos die_xy) {
    TFPGA_generic& m = *nl;
    prepare_die(die_xy);
    state.used_pins.assign(std::max<size_t>(200, static_cast<size_t>(pad_count()) + 1), 0);
    Tpin_array& pins = state.die_pins;
    pins.clear();
    m.Pin_array = &pins;

    // Pin_cnt counts both legs of a pair, while a record holds both, so LVDS_cnt is taken off.
    const int32_t n = m.Pin_cnt - m.LVDS_cnt;
    if (n <= 0) {
        Console::writeln();
        Console::writeln("FATAL ERROR: No Input or Output pin found!");
        Caeconst::halt_procedure(3);
    }
    pins.assign(static_cast<size_t>(n) + 1, Tpin{});
    for (size_t i = 1; i < pins.size(); ++i) Fpga_generic::init_pin_GPIO(pins[i]);

    int32_t count = 0;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        const Caeconst::Tnetline* P = m.Net->netline(e);
        if (P == nullptr) continue;
        const Caeconst::Tnetline& S = *P;
        const int32_t w = m.KPE_type_val(e);
        if (Lib_fpga::type_form(w) != Lib_fpga::TypeForm::io_buffer) continue;
        // The array was sized from n, so one buffer more than counted would be written past its
        // end.
        if (++count > n) Caeconst::halt_internal("FATAL internal ERROR: IO buffer count of line " + std::to_string(e));
        Tpin& r = pins[static_cast<size_t>(count)];
        r.pin_type = Lib_fpga::io_kind(w);
        r.netref_buf = e * 512;  // the port matching names the buffer pin
        const bool lvds = (r.pin_type & Lib_fpga::io_lvds) != 0;
        // The low three bits give the direction: 1 is an input, 2 and 6 are outputs, 7 is
        // bidirectional. In the last case the pad side input follows the first two inputs and the
        // pad side outputs start at number 2.
        switch (r.pin_type & 7) {
            case 1:
                r.iname = port_name(m, input_ref(S, 1));
                if (lvds) r.inameB = port_name(m, input_ref(S, 2));
                break;
            case 2:
            case 6:
                r.oname = port_name(m, first_load(S, 1));
                if (lvds) r.onameB = port_name(m, first_load(S, 2));
                break;
            case 7:
                if (!lvds && S[0] == 3) r.iname = remove_inp_tag(port_name(m, input_ref(S, 3)));
                if (lvds && S[0] == 4) {
                    r.iname = remove_inp_tag(port_name(m, input_ref(S, 3)));
                    r.inameB = remove_inp_tag(port_name(m, input_ref(S, 4)));
                }
                r.oname = port_name(m, first_load(S, 2));
                if (lvds) r.onameB = port_name(m, first_load(S, 3));
                break;
            default: break;
        }
    }
    pins[0].pin_die_no = count;

    // even spread over the package pins
    const int32_t io = m.IOsize;
    double factor = static_cast<double>(io) / static_cast<double>(m.Pin_cnt);
    // With 3 or fewer package pins to spare, or too few, the pins are packed without gaps. A
    // factor below 1 would give two pins the same number: 0.8 maps both k = 0 and k = 1 to package
    // pin 1.
    if (io - 3 <= m.Pin_cnt) factor = 1.0;
    bool overflow = false;
    int32_t k = 0;
    for (int32_t i = 1; i <= count && !overflow; ++i) {
        Tpin& r = pins[static_cast<size_t>(i)];
        r.pin_pck_no = spread_pin(k, factor);
        if (r.pin_pck_no > io) {
            overflow = true;
            break;
        }
        ++k;
        if ((r.pin_type & Lib_fpga::io_lvds) == 0) continue;
        // A pair needs two package pins, so it cannot start on the last one.
        if (r.pin_pck_no == io) r.pin_pck_no = io - 1;
        r.pin_die_no = Fpga_generic::Search_die_pin(r.pin_pck_no, die_xy);
        r.pin_die_noB = Fpga_generic::LVDS_Bpin(r.pin_die_no);
        // The names differ when the spread hit the second leg of one pair. Moving up by one pad
        // must then reach the next pair; otherwise the tables do not fit.
        if (!same_LVDS_buffer(r.pin_die_no, r.pin_die_noB)) {
            r.pin_die_no += 1;
            r.pin_die_noB += 1;
            if (!same_LVDS_buffer(r.pin_die_no, r.pin_die_noB)) internal_error();
        }
        ++k;
        // The legs may have moved or changed places, so the package pins are read back from the
        // pads.
        r.pin_pck_no = bonded_package_pin(r.pin_die_no);
        r.pin_pck_noB = bonded_package_pin(r.pin_die_noB);
        if (r.pin_pck_no > io || r.pin_pck_noB > io) overflow = true;
    }
    if (overflow) {
        // again, letting a single pin take the package pin a moved pair left free
        bool overflow2 = false;
        // The package pin that a moved pair skipped. If a pair moves from 4 to 5, the next single
        // pin takes 4 and does not advance k. A second move before that replaces the remembered
        // pin.
        int32_t gap = 0;
        k = 0;
        for (int32_t i = 1; i <= count && !overflow2; ++i) {
            Tpin& r = pins[static_cast<size_t>(i)];
            const bool lvds = (r.pin_type & Lib_fpga::io_lvds) != 0;
            if (gap >= 1 && !lvds) {
                r.pin_pck_no = gap;
                gap = 0;
                continue;
            }
            r.pin_pck_no = spread_pin(k, factor);
            if (r.pin_pck_no > io) {
                overflow2 = true;
                break;
            }
            ++k;
            if (!lvds) continue;
            r.pin_pck_noB = Fpga_generic::LVDS_Bpin(r.pin_pck_no);
            if (!same_LVDS_buffer(r.pin_pck_no, r.pin_pck_noB)) {
                gap = r.pin_pck_no;
                r.pin_pck_no += 1;
                r.pin_pck_noB += 1;
                if (!same_LVDS_buffer(r.pin_pck_no, r.pin_pck_noB)) internal_error();
            }
            ++k;
            if (r.pin_pck_no > io || r.pin_pck_noB > io) overflow2 = true;
        }
        if (overflow2) pin_count_too_high(m);
    }

    for (int32_t i = 1; i <= count; ++i) {
        Tpin& r = pins[static_cast<size_t>(i)];
        r.pin_die_no = Fpga_generic::Search_die_pin(r.pin_pck_no, die_xy);
        r.pin_die_noB = Fpga_generic::Search_die_pin(r.pin_pck_noB, die_xy);
        // a pad that an earlier record holds (a moved LVDS pair) is not given twice
        if ((r.pin_die_no > 0 && pad_used(r.pin_die_no)) || (r.pin_die_noB > 0 && pad_used(r.pin_die_noB))) {
            // Both legs are dropped even when one collides, since a pair cannot be split. The
            // displaced mark lets fix_up look for a free pad on this die at once.
            r.pin_die_no = r.pin_die_noB = 0;
            r.pin_pck_no = r.pin_pck_noB = 0;
            set_displaced(r);
        }
        // Marking after the test means that the earlier record keeps a contested pad.
        mark_pad(r.pin_die_no);
        if (r.pin_die_noB > 0) mark_pad(r.pin_die_noB);
        r.package_io_name = package_name(r.pin_pck_no);
        r.package_io_nameB = package_name(r.pin_pck_noB);
    }
}

}  // namespace Fpga_place
