// IO parameters of pins: filling by precedence, direction checks and the
// parameters of the Verilog IO buffers.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "chip/read_kvf.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/caeconst.h"

namespace Read_kvf {

namespace {

using Lib_fpga::Tpin;
using Lib_fpga::Tpin_array;

// These bits of pin_type are tested one by one, so a value of 3 is a pin with both directions and
// gets the treatment of each.
constexpr int32_t in_bit = 1, out_bit = 2, tri_bit = 4, lvds_bit = 8;

// Only -1 means unset. An explicit 0 counts as set, so it blocks a later default and can conflict
// with the netlist.
bool is_set(int32_t v) { return v != -1; }

// Pins 1..count of the array, the count bounded by the array.
int32_t pin_count(const Tpin_array& pins) {
    // Without this return pins[0] would not exist, and the clamp below would get an upper bound of
    // -1 under its lower bound of 0.
    if (pins.empty()) return 0;
    // Element 0 is no pin: its pin_die_no holds the number of pins, which is why the loops over
    // pins start at 1.
    return std::clamp<int32_t>(pins[0].pin_die_no, 0, static_cast<int32_t>(pins.size()) - 1);
}

// Does not return, and callers rely on that: they go on to store the value without a return of
// their own after a conflict.
[[noreturn]] void stop(const std::string& line) {
    Console::writeln();
    Console::writeln(line);
    Caeconst::halt_procedure(10);
}

// Turns a drive code back into its current for messages, so code 3 prints as "12 mA"; any other
// number is printed as it is.
std::string mA_text(int32_t drive) {
    static constexpr const char* t[] = {"3 mA", "6 mA", "9 mA", "12 mA"};
    return drive >= 0 && drive <= 3 ? t[drive] : std::to_string(drive);
}

// A number of the Verilog netlist: a sized literal (1'b1) or plain decimal.
bool buffer_number(std::string_view value, int32_t& out) {
    uint64_t v = 0;
    if (!Strings_::verilog_value(value, v)) {
        // At most nine digits pass, so the conversion below can neither throw nor exceed the
        // int32_t range.
        if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        v = std::stoull(std::string(value));
    }
    // A large literal is capped at INT32_MAX. A bare cast could make it negative, and -1 would
    // then read as unset.
    out = static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX));
    return true;
}

// Drive code of 3, 6, 9 or 12 (mA) as a whole number; -1 otherwise.
int32_t buffer_drive_code(std::string_view value) {
    std::string v = Strings_::Trim(value);
    // Drops the unit in any letter case: "12 mA" becomes "12" and then code 3. The size test keeps
    // a text that is nothing but the unit from becoming empty.
    if (v.size() > 2 && Strings_::lower(v.substr(v.size() - 2)) == "ma") v = Strings_::Trim(v.substr(0, v.size() - 2));
    int32_t n = 0;
    return buffer_number(v, n) ? drive_code(n) : -1;
}

// The input and output parameters of dst still unset, taken from src.
void fill_input(const Tpin& src, Tpin& dst) {
    // set_default writes only to fields that are still -1, so whichever source is applied first
    // wins and later ones just fill the gaps.
    set_default(src.PU, dst.PU);
    set_default(src.PD, dst.PD);
    set_default(src.Keeper, dst.Keeper);
    set_default(src.Schmitt, dst.Schmitt);
    set_default(src.delay_IBF, dst.delay_IBF);
    set_default(src.FF_IBF, dst.FF_IBF);
}

void fill_output(const Tpin& src, Tpin& dst) {
    set_default(src.drive, dst.drive);
    set_default(src.slew, dst.slew);
    set_default(src.delay_OBF, dst.delay_OBF);
    set_default(src.FF_OBF, dst.FF_OBF);
}

}  // namespace

// A bidirectional pin passes both direction tests and takes input and output parameters alike.
// Parameters of a direction the die pin lacks are not copied, so they are not reported for that
// pin later either.
void set_GPIO(const Tpin& src, Tpin& dst) {
    if (dst.pin_type & in_bit) fill_input(src, dst);
    if (dst.pin_type & out_bit) fill_output(src, dst);
    if (dst.pin_type & lvds_bit) {
        set_default(src.l_boost, dst.l_boost);
        set_default(src.l_term, dst.l_term);
    }
    // Copied even when no parameter was taken, because check_params_error prints this line number
    // at the head of its messages.
    dst.fehlerzeile_i = src.fehlerzeile_i;
}

void set_default_notset_GPIO(const Tpin& def, Tpin_array& pins) {
    // A record with any other name leaves the pins untouched.
    if (def.package_io_name != "default") return;
    for (int32_t i = 1; i <= pin_count(pins); ++i) {
        Tpin& p = pins[static_cast<size_t>(i)];
        const bool in = p.pin_type & in_bit, out = p.pin_type & out_bit;
        if (p.pin_type & lvds_bit) {
            // an LVDS pad takes no pull, keeper, Schmitt, drive or slew default
            if (in) {
                set_default(def.delay_IBF, p.delay_IBF);
                set_default(def.FF_IBF, p.FF_IBF);
            }
            if (out) {
                set_default(def.delay_OBF, p.delay_OBF);
                set_default(def.FF_OBF, p.FF_OBF);
                // The boost default goes to LVDS outputs only, while the termination default below
                // goes to LVDS pins of either direction.
                set_default(def.l_boost, p.l_boost);
            }
            set_default(def.l_term, p.l_term);
        } else {
            if (in) fill_input(def, p);
            if (out) fill_output(def, p);
        }
    }
}

void check_params_GPIO(const Tpin_array& pins) {
    for (int32_t i = 1; i <= pin_count(pins); ++i) check_params_error(pins[static_cast<size_t>(i)], true);
}

// Prints a message for each misfit and goes on, so one run shows them all; the only lasting effect
// is the err_attrib bit in the shared error word. The tests ask whether a field is set, not
// whether it is nonzero, so an explicit 0 in the wrong direction is reported too. With lvds_check
// false, the tests for LVDS parameters on a pin without lvds_bit are skipped.
void check_params_error(const Tpin& pin, bool lvds_check) {
    const std::string head = "FATAL ERROR (" + std::to_string(pin.fehlerzeile_i) + "): ";
    auto report = [&head](const std::string& text) {
        Console::writeln(head + text);
        state.error |= err_attrib;
    };
    const bool in = pin.pin_type & in_bit, out = pin.pin_type & out_bit;
    const bool tri = pin.pin_type & tri_bit, lvds = pin.pin_type & lvds_bit;
    const std::string at_input = " defined at input buffer!", at_output = " defined at output buffer!";

    if (pin.PU == 1 && pin.PD == 1) report("PULLUP and PULLDOW set!");
    if (!out) {
        if (is_set(pin.delay_IBF) && !Delay_valid(pin.delay_IBF)) report("delay_ibf illegal value!");
        if (is_set(pin.l_boost)) report("lvds_boost" + at_input);
        if (is_set(pin.drive)) report("DRIVE" + at_input);
        if (is_set(pin.slew)) report("SLEW" + at_input);
    }
    if (!in) {
        if (is_set(pin.delay_OBF) && !Delay_valid(pin.delay_OBF)) report("delay_obf illegal value!");
        // A tri-state output may carry a pull resistor, so pull settings are reported only for
        // outputs without that bit.
        if (!tri) {
            if (is_set(pin.PU)) report("pullup" + at_output);
            if (is_set(pin.PD)) report("pulldown" + at_output);
        }
        if (is_set(pin.Keeper)) report("keeper" + at_output);
        if (is_set(pin.Schmitt)) report("schmitt_trigger" + at_output);
    }
    // The range tests above run only when one direction is missing, so a pin with both needs its
    // own.
    if (in && out) {
        // a bidirectional pad has both delay lines, with the same 4-bit range
        if (is_set(pin.delay_IBF) && !Delay_valid(pin.delay_IBF)) report("delay_ibf illegal value!");
        if (is_set(pin.delay_OBF) && !Delay_valid(pin.delay_OBF)) report("delay_obf illegal value!");
    }
    if (lvds_check && !lvds) {
        if (is_set(pin.l_boost)) report("lvds_boost" + at_input);
        if (is_set(pin.l_term)) report("lvds_rterm" + at_input);
    }
    if (!in) {
        if (is_set(pin.delay_IBF)) report("DELAY_IBF" + at_output);
        if (is_set(pin.FF_IBF)) report("FF_IBF" + at_output);
    }
    if (!out) {
        if (is_set(pin.delay_OBF)) report("DELAY_OBF" + at_input);
        if (is_set(pin.FF_OBF)) report("FF_OBF" + at_input);
    }
}

// Turns each parameter still at -1 into 0. This has to come after the defaults and
// check_params_error: afterwards every field counts as set, so no default would be taken and each
// parameter of a missing direction would be reported.
void set_noset_0_GPIO_pin(Tpin& pin) {
    for (int32_t* v : {&pin.drive, &pin.slew, &pin.PU, &pin.PD, &pin.Keeper, &pin.Schmitt, &pin.delay_IBF,
                       &pin.delay_OBF, &pin.FF_IBF, &pin.FF_OBF, &pin.l_boost, &pin.l_term})
        set_notset(*v);
}

void set_noset_0_GPIO(Tpin_array& pins) {
    for (int32_t i = 1; i <= pin_count(pins); ++i) set_noset_0_GPIO_pin(pins[static_cast<size_t>(i)]);
}

// Takes one parameter text such as ".DRIVE 12", strips the dot and tries the known keys in turn;
// the first match handles the value and returns. Text without a leading dot and unknown keys leave
// the pin unchanged.
void get_check_buffer_param(int32_t e, std::string_view param, Tpin& pin) {
    const std::string signal = pin.oname.empty() ? pin.iname : pin.oname;
    const std::string comp = " for signal " + signal + " component " + std::to_string(e);
    std::string t = Strings_::Trim(param);
    if (t.empty() || t[0] != '.') return;
    t.erase(0, 1);
    // The word anywhere in the text, key or value, means the netlist makes no statement, so the
    // pin keeps what it has.
    if (t.find("UNDEFINED") != std::string::npos) return;

    // The value when the text is the key (a whole word) and its value.
    std::string value;
    auto key = [&t, &value](std::string_view k) {
        // The character after the key must be a blank or the end, so "PIN_NAME" does not match
        // "PIN_NAME_P". A match also leaves the trimmed rest in value, which the rules below read;
        // they must therefore run right after a successful key call.
        if (t.compare(0, k.size(), k) != 0 || (t.size() > k.size() && t[k.size()] != ' ')) return false;
        value = Strings_::Trim(std::string_view(t).substr(k.size()));
        return true;
    };
    // Numeric rule: fills an unset field, a different set value is a conflict.
    auto numeric = [&](std::string_view k, int32_t& field) {
        int32_t v = 0;
        // A value that is no number is passed over without a message, and the field keeps its
        // state.
        if (!buffer_number(value, v)) return;
        // With the field at -1, 1'b1 stores 1. With the field already 1, another 1 passes and 0
        // stops the run.
        if (!is_set(field))
            field = v;
        else if (field != v)
            stop("FATAL ERROR: IO buffer" + comp + " has " + std::string(k) +
                 " parameter conflict between Verilog netlist and KVF file");
    };
    auto pin_name = [&](std::string& target) {
        // Tested before the upper-casing below and in this exact spelling; the pin keeps a
        // location it already has.
        if (value == "UNPLACED") return;
        // locations compare in upper case, as the constraints file stores them
        value = Strings_::upper(value);
        if (!target.empty() && target != value)
            stop("FATAL ERROR: IO name " + value + " from Verilog netlist does not match " + target + " from KVF file");
        target = value;
    };

    // An LVDS pin has two pads and so two names. A plain PIN_NAME on such a pin matches no key
    // here or below and is ignored.
    if (pin.pin_type & lvds_bit) {
        if (key("PIN_NAME_P")) return pin_name(pin.package_io_name);
        if (key("PIN_NAME_N")) return pin_name(pin.package_io_nameB);
    } else if (key("PIN_NAME")) {
        return pin_name(pin.package_io_name);
    }
    if (key("DRIVE")) {
        const int32_t code = buffer_drive_code(value);
        if (code < 0) stop("FATAL ERROR: Output Buffer drive strength " + value + comp + " is not valid");
        // The comparison is between codes, not texts, so "12" and "12 mA" both agree with a stored
        // 3.
        if (is_set(pin.drive) && pin.drive != code)
            stop("FATAL ERROR: Output Buffer drive strength " + value + comp + " does not match " + mA_text(pin.drive) +
                 " from KVF file");
        pin.drive = code;
        return;
    }
    // The table pairs each key with a pointer to the pin's own field, so numeric fills the pin
    // directly.
    for (auto [k, field] : {std::pair<std::string_view, int32_t*>{"SLEW", &pin.slew},
                            {"PULLUP", &pin.PU},
                            {"PULLDOWN", &pin.PD},
                            {"SCHMITT_TRIGGER", &pin.Schmitt},
                            {"KEEPER", &pin.Keeper}})
        if (key(k)) return numeric(k, *field);
    if (key("V_IO")) {
        const Lib_fpga::TReal48 v = get_IO_voltage(value);
        // -1.0 is both the answer for a text that names no voltage and the mark of an unset V_IO,
        // so it must never be stored as a real value.
        if (v.value() == -1.0) stop("FATAL ERROR: IO Voltage parameter " + value + comp + " is not valid");
        if (pin.V_IO.value() != -1.0 && !(pin.V_IO == v))
            stop("FATAL ERROR: IO Voltage " + value + comp + " from Verilog netlist does not match " + pin.V_IO.str() +
                 " from KVF file");
        pin.V_IO = v;
        return;
    }
    // These follow the same fill-or-conflict rule. Whether the parameter suits the pin's direction
    // is not tested here; check_params_error does that.
    for (auto [k, field] : {std::pair<std::string_view, int32_t*>{"LVDS_BOOST", &pin.l_boost},
                            {"LVDS_RTERM", &pin.l_term},
                            {"DELAY_IBF", &pin.delay_IBF},
                            {"DELAY_OBF", &pin.delay_OBF},
                            {"FF_IBF", &pin.FF_IBF},
                            {"FF_OBF", &pin.FF_OBF}})
        if (key(k)) return numeric(k, *field);
}

}  // namespace Read_kvf
