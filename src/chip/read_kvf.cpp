/*
 * Reads a KVF constraint file into the shared state: pins with their IO parameters, defaults, chip
 * size, device and preplaced elements. Lines are joined until a ";" completes a statement, which
 * is normalized and handed to the handler of its leading keyword; the handlers eat the text from
 * the front. Errors print a message and set a bit in state.error while reading goes on, so one run
 * can report several. The sizes are checked once the whole file is read, and read_constraints_file
 * halts if an error bit is set. Statements that place elements need the netlist loaded first, as
 * their index is checked against it.
 */
#include "chip/read_kvf.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Read_kvf {

namespace {

using Lib_fpga::Tpin;
using Strings_::lower;
using Strings_::Trim;
using Strings_::upper;

constexpr std::string_view _loc = "loc";
constexpr std::string_view _pin_name = "pin_name";
constexpr std::string_view _default_GPIO = "default_GPIO";
constexpr std::string_view _size = "size";
constexpr std::string_view _kpe = "kpe";
constexpr std::string_view _device = "device";
// take_item looks for these parameter words, down to v_io, in lowered text without lowering the
// word itself, so they must be written in lower case here. default_GPIO may be mixed because
// starts_ci lowers both sides.
constexpr std::string_view _PU = "pullup";
constexpr std::string_view _PD = "pulldown";
constexpr std::string_view _slew = "slew";
constexpr std::string_view _drive_strength = "drive";
constexpr std::string_view _schmitt_trigger = "schmitt_trigger";
constexpr std::string_view _keeper = "keeper";
constexpr std::string_view _delay_IBF = "delay_ibf";
constexpr std::string_view _delay_OBF = "delay_obf";
constexpr std::string_view _FF_IBF = "ff_ibf";
constexpr std::string_view _FF_OBF = "ff_obf";
constexpr std::string_view _LVDS_boost = "lvds_boost";
constexpr std::string_view _LVDS_term = "lvds_rterm";
constexpr std::string_view _V_IO = "v_io";
// Lower case, because device_statement searches the lowered statement for it.
constexpr std::string_view device_prefix = "ruzi1z";

constexpr auto npos = std::string::npos;

// Reports at the line read last and records the error bit, but does not stop: the caller must
// return by itself if it cannot go on.
void fatal(const std::string& text, int32_t bit) {
    Console::writeln("FATAL ERROR (" + std::to_string(state.fehlerzeile) + "): " + text);
    state.error |= bit;
}

bool starts_ci(std::string_view text, std::string_view kw) {
    return text.size() >= kw.size() && lower(text.substr(0, kw.size())) == lower(kw);
}

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The keyword as a word of its own at the front of the text: Pin_input is
// no Pin_in statement.
bool starts_kw(std::string_view text, std::string_view kw) {
    return starts_ci(text, kw) && (text.size() == kw.size() || !ident_char(text[kw.size()]));
}

// For errors that belong to another line than the current one, such as the size checks made after
// the file is read.
void fatal_at(int64_t line, const std::string& text, int32_t bit) {
    Console::writeln("FATAL ERROR (" + std::to_string(line) + "): " + text);
    state.error |= bit;
}

// Statement keywords, for the hints of the messages.
constexpr std::string_view statement_list =
    "Pin_in, Pin_out, Pin_triout, Pin_inout, Pin_not_used, default_GPIO, size, kpe or device";

// Text that could not be read; a statement keyword in it means the ";"
// before it is missing.
void not_processed(const std::string& text) {
    std::string line = "Could not process KVF parameter: " + text;
    // One keyword found is enough for the hint, so the loop stops at the first and the message
    // carries the hint once.
    const std::string low = lower(text);
    for (std::string_view kw : {"pin_", "default_gpio", "size", "kpe ", "device"})
        if (low.find(kw) != npos) {
            line += " (a statement without its \";\" before it?)";
            break;
        }
    fatal(line, err_statement);
}

// Removes n characters from the front, then trims.
void drop(std::string& t, size_t n) { t = Trim(std::string_view(t).substr(std::min(n, t.size()))); }

// Tabs become blanks, runs of blanks one blank; no blank after "(" or before
// ")" and ";".
std::string normalize(std::string_view s) {
    std::string out;
    for (char c : Trim(s)) {
        if (c == '\t') c = ' ';
        if (c == ' ') {
            // A blank is skipped at the front, after another blank and after "(", so at most one
            // blank can stand before the next character.
            if (out.empty() || out.back() == ' ' || out.back() == '(') continue;
        } else if ((c == ')' || c == ';') && !out.empty() && out.back() == ' ') {
            // Removing one blank is enough, since runs are already reduced: "size  x = 40 ;"
            // becomes "size x = 40;".
            out.pop_back();
        }
        out += c;
    }
    return out;
}

// Leading decimal digits as a number; at most 999999 (larger values are
// equally out of every range here). Empty when the text has no leading digit.
std::optional<int32_t> leading_number(std::string_view t, size_t* used = nullptr) {
    size_t i = 0;
    int32_t v = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        // The cap is applied at each digit, so the product stays below 10 million and int32_t
        // cannot overflow however long the number is.
        v = std::min(v * 10 + (t[i] - '0'), 999999);
        ++i;
    }
    // Counts all digits, also those beyond the cap, so the caller can look at what follows the
    // number.
    if (used) *used = i;
    if (i == 0) return std::nullopt;
    return v;
}

// Cuts the item of the keyword out of the text, with the "|" (or else the
// ";") that ends it. False when the keyword is not in the text.
bool take_item(std::string& text, std::string_view kw, std::string& item) {
    // The keyword may stand anywhere in the text, so parameters can come in any order. From
    // "pullup=true | slew=fast;" the word slew cuts out "slew=fast" and leaves "pullup=true |",
    // from which pullup then takes the rest.
    const auto p = lower(text).find(kw);
    if (p == npos) return false;
    auto e = text.find('|', p);
    if (e == npos) e = text.find(';', p);
    const size_t end = e == npos ? text.size() : e;
    item = Trim(std::string_view(text).substr(p, end - p));
    // The separator goes with the item; the min keeps the start within the text when the item ran
    // to its end.
    text = Trim(text.substr(0, p) + text.substr(std::min(end + 1, text.size())));
    return true;
}

// Text after the item's "=", trimmed; the whole item when it has none.
std::string item_value(const std::string& item) {
    const auto eq = item.find('=');
    return eq == npos ? item : Trim(std::string_view(item).substr(eq + 1));
}

bool holds(std::string_view s, std::string_view a) { return s.find(a) != std::string_view::npos; }

// On/off value: a bare keyword is on; otherwise the value must hold one of
// the words for on or for off.
void get_switch(const std::string& item, int32_t& field, std::initializer_list<std::string_view> on,
                std::initializer_list<std::string_view> off) {
    // Without "=" the keyword alone switches the property on, so "| pullup;" means the same as "|
    // pullup=true;".
    if (item.find('=') == npos) {
        field = 1;
        return;
    }
    const std::string v = lower(item_value(item));
    auto any = [&v](std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(), [&v](std::string_view w) { return holds(v, w); });
    };
    // The words for on are tried before those for off. A value that holds none of them is an error
    // and leaves the field unchanged.
    if (any(on))
        field = 1;
    else if (any(off))
        field = 0;
    else
        fatal(item + " not allowed!", err_attrib);
}

void get_tag(const std::string& item, int32_t& field) { get_switch(item, field, {"true", "1"}, {"false", "0"}); }

void get_slew_tag(const std::string& item, int32_t& field) {
    get_switch(item, field, {"fast", "true", "1"}, {"slow", "false", "0"});
}

// Delay-line setting: the value's leading digits; a bare keyword is 0.
void get_delay_value(const std::string& item, int32_t& field) {
    if (item.find('=') == npos) {
        field = 0;
        return;
    }
    if (auto v = leading_number(item_value(item)))
        field = *v;
    else
        fatal(item + " not allowed!", err_attrib);
}

// Drive strength code of a whole number of mA, optionally followed by "mA".
int32_t drive_value_code(std::string_view value) {
    size_t used = 0;
    const auto n = leading_number(value, &used);
    // What follows the digits must be empty or "mA" in any case: "9mA" and "9 mA" give
    // drive_code(9) = 2, while "9.5" leaves ".5" and gives -1. Without digits the result is -1
    // too.
    const std::string unit = lower(Trim(value.substr(used)));
    return n && (unit.empty() || unit == "ma") ? drive_code(*n) : -1;
}

void get_drive(const std::string& item, int32_t& field) {
    const std::string v = item_value(item);
    const int32_t code = drive_value_code(v);
    // A refused strength leaves the field at the value it had.
    if (code < 0)
        fatal("DRIVE = " + v + " not allowed!", err_drive);
    else
        field = code;
}

void get_voltage(const std::string& item, Lib_fpga::TReal48& field) {
    // take_item cuts the item from the keyword on, so skipping the keyword's length leaves the
    // value: "v_io = 1.8" is searched as " = 1.8". At most ten characters are looked at.
    field = get_IO_voltage(std::string_view(item).substr(std::min(_V_IO.size(), item.size()), 10));
    // -1 is get_IO_voltage's answer for an unknown voltage; the field has already taken it at this
    // point.
    if (field.value() == -1.0) {
        Console::writeln();
        fatal("IO Voltage not allowed!", err_attrib);
    }
}

// The line counter is 64 bits wide but the pin record takes 32, so a larger number is held at
// INT32_MAX.
int32_t line32() { return static_cast<int32_t>(std::min<int64_t>(state.fehlerzeile, INT32_MAX)); }

// ---- statements ----

void pin_statement(std::string& text) {
    auto& arr = state.kvf_record.kvf_pin_array;
    // Entry 0 holds the defaults, and its pin_die_no serves as the count of pins; real pins start
    // at index 1.
    const int32_t cnt = ++arr[0].pin_die_no;
    arr.resize(static_cast<size_t>(cnt) + 1);
    // Taken only after the resize, which may move the array and would leave an earlier reference
    // dangling.
    Tpin& pin = arr[static_cast<size_t>(cnt)];
    Fpga_generic::init_pin_GPIO(pin);
    pin.pin_type = 0;

    bool notused = false;
    std::string_view kw;
    if (starts_kw(text, Lib_fpga::_pin_inout)) {
        kw = Lib_fpga::_pin_inout;
        pin.pin_type = 7;
    } else if (starts_kw(text, Lib_fpga::_pin_in)) {
        kw = Lib_fpga::_pin_in;
        pin.pin_type = 1;
    } else if (starts_kw(text, Lib_fpga::_pin_out)) {
        kw = Lib_fpga::_pin_out;
        pin.pin_type = 2;
    } else if (starts_kw(text, Lib_fpga::_pin_out_tri)) {
        kw = Lib_fpga::_pin_out_tri;
        pin.pin_type = 6;
    } else {
        // kvf_constraints calls this only for one of the five pin keywords, so what is left here
        // is the unused pin.
        kw = Lib_fpga::_notused_pin;
        notused = true;
    }
    drop(text, kw.size());

    std::string name;
    if (notused) {
        // The file reader cuts each line at "#", so a net name from the file cannot collide with
        // this one.
        name = "#notused";
    } else {
        get_name(text, name);
        // A missing name does not end the statement, so errors in the location are reported as
        // well.
        if (name.empty()) fatal("Net or Pin Name not found", err_no_name);
    }
    if (starts_ci(text, _loc)) {
        drop(text, _loc.size());
    } else if (starts_ci(text, _pin_name)) {
        drop(text, _pin_name.size());
    } else {
        // The new entry remains in the array and in the count after this return; the error bit is
        // what keeps read_constraints_file from going on with it.
        fatal("Pin Location not found", err_no_loc);
        return;
    }
    if (text.empty() || text[0] != '=') {
        fatal("Token \"=\" not found", err_no_loc);
        return;
    }
    drop(text, 1);
    std::string loc;
    get_name(text, loc);
    // Upper case lets the test for a pin used twice ignore how the location was typed; net names
    // are compared as written.
    loc = upper(loc);
    if (loc.empty()) {
        fatal("Pin Location not found", err_no_loc);
        return;
    }

    // An inout pin carries its name on both sides, an input only in iname, the output types only
    // in oname. The duplicate test below therefore looks at both fields.
    if (notused || pin.pin_type == 7) {
        pin.iname = name;
        pin.oname = name;
    } else if (pin.pin_type == 1) {
        pin.iname = name;
    } else {
        pin.oname = name;
    }
    pin.package_io_name = loc;
    pin.fehlerzeile_i = line32();

    // Starts at 1 to pass over the defaults and ends before the new pin, which would match itself.
    // Unused pins share one name, so only their location is compared.
    for (int32_t i = 1; i < cnt; ++i) {
        const Tpin& other = arr[static_cast<size_t>(i)];
        if (other.package_io_name == loc) fatal("Pin " + loc + " already located!", err_loc_twice);
        if (!notused && !name.empty() && (other.iname == name || other.oname == name))
            fatal("Pin " + name + " already located!", err_name_twice);
    }
    get_GPIO_Param(pin, text);
    check_params_error(pin, false);
}

void default_statement(std::string& text) {
    Tpin& def = state.kvf_record.kvf_pin_array[0];
    // The count of pins lives in this same entry, so it is saved across the initialization;
    // otherwise a default_GPIO statement after some pins would lose them.
    const int32_t cnt = def.pin_die_no;
    Fpga_generic::init_pin_GPIO(def);
    def.pin_die_no = cnt;
    // Besides serving as a name, this marks that a default statement was read;
    // read_constraints_statements tests for it.
    def.package_io_name = "default";
    drop(text, _default_GPIO.size());
    get_GPIO_Param(def, text);
    def.fehlerzeile_i = line32();
}

// The largest chip of the device table: no size or position goes beyond it.
Lib_fpga::Tpos largest_chip() {
    Lib_fpga::Tpos m{0, 0};
    for (int32_t d = 0; d <= Lib_fpga::max_device; ++d) {
        // Width and height are maximized separately, so the result may combine the width of one
        // device with the height of another.
        if (!Lib_fpga::has_chip_size(d)) continue;
        m.x = std::max(m.x, Lib_fpga::RUZI1Z[static_cast<size_t>(d)].xsize);
        m.y = std::max(m.y, Lib_fpga::RUZI1Z[static_cast<size_t>(d)].ysize);
    }
    return m;
}

void size_statement(std::string& text) {
    drop(text, _size.size());
    int axis = 0;
    if (!text.empty()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        // For "size x = 40;" the text here is "x = 40;": axis becomes 1, the letter is dropped,
        // then the "=", and "40" before the ";" is converted.
        axis = c == 'x' ? 1 : c == 'y' ? 2 : 0;
        drop(text, 1);
    }
    int32_t v = 0;
    std::string rest;
    bool ok = axis != 0 && !text.empty() && text[0] == '=';
    if (ok) {
        drop(text, 1);
        auto e = text.find('|');
        if (e == npos) e = text.find(';');
        ok = Strings_::TryStrToInt(Trim(std::string_view(text).substr(0, e)), v);
        // Nothing may follow the value, so text after a "|" is kept to be reported below, even
        // when the value itself is accepted.
        if (e != npos && text[e] == '|') rest = Trim(std::string_view(text).substr(e + 1));
    }
    // With no valid axis this picks the height, but then ok is false and the limit is not used.
    const int32_t most = axis == 1 ? largest_chip().x : largest_chip().y;
    if (!ok) {
        fatal("Size Value not found", err_size);
    } else if (v < 1 || v > most) {
        fatal(std::string("Size Value ") + (axis == 1 ? "x" : "y") + "=" + std::to_string(v) +
                  " not allowed! (1 to " + std::to_string(most) + ")",
              err_size);
    } else {
        (axis == 1 ? state.kvf_record.kvf_xsize : state.kvf_record.kvf_ysize) = v;
        (axis == 1 ? state.size_x_line : state.size_y_line) = state.fehlerzeile;
    }
    if (!rest.empty() && rest != ";") not_processed(rest);
}

// The sizes of the file, once it is read: both or none, even, and not below
// the device's own size, whose frame holds the pads.
void check_sizes() {
    const auto& r = state.kvf_record;
    // A line number above 0 marks a size that was read and accepted; size_statement leaves it at 0
    // for a refused value.
    const bool has_x = state.size_x_line > 0, has_y = state.size_y_line > 0;
    if (!has_x && !has_y) return;
    if (has_x != has_y) {
        // Reported at the line of the size that is present, since the other has none.
        fatal_at(has_x ? state.size_x_line : state.size_y_line,
                 std::string("Chip size needs both size x and size y; size ") + (has_x ? "y" : "x") + " is missing",
                 err_size);
        return;
    }
    if (r.kvf_xsize % 2 != 0)
        fatal_at(state.size_x_line, "X Size " + std::to_string(r.kvf_xsize) + " is not a multiple of 2", err_size);
    if (r.kvf_ysize % 2 != 0)
        fatal_at(state.size_y_line, "Y Size " + std::to_string(r.kvf_ysize) + " is not a multiple of 2", err_size);
    const int32_t device = Fpga_generic::options._device_A;
    // The device table is indexed only after device_error has accepted the number. As this runs
    // after the last statement, a device line may stand after the size lines.
    if (!Fpga_generic::device_error(device).empty()) return;
    const Lib_fpga::Tvireon_pins& dev = Lib_fpga::RUZI1Z[static_cast<size_t>(device)];
    if (r.kvf_xsize < dev.xsize || r.kvf_ysize < dev.ysize)
        fatal_at(std::max(state.size_x_line, state.size_y_line),
                 "Chip size " + std::to_string(r.kvf_xsize) + " x " + std::to_string(r.kvf_ysize) +
                     " is smaller than the size " + std::to_string(dev.xsize) + " x " + std::to_string(dev.ysize) +
                     " of device " + dev.name + ", whose IO pads lie on its frame",
                 err_size);
}

// The value text at the front of t (up to a blank, "|" or ";"), removed.
std::string take_token(std::string& t) {
    // A "|" or ";" that ends the token stays at the front of the text for the caller; with no end
    // mark the whole text is the token.
    const auto e = t.find_first_of(" |;");
    std::string tok = t.substr(0, e);
    drop(t, tok.size());
    return tok;
}

void kpe_statement(std::string& text) {
    // The full statement is kept for the message on success, as the text is eaten piece by piece
    // from here on.
    state.KPE_zeile = text;
    const auto b = text.find(' ');
    if (b == npos) {
        fatal("Place Value not found", err_place);
        return;
    }
    drop(text, b + 1);
    int32_t v = 0;
    std::optional<int32_t> index, x, y;
    if (Strings_::TryStrToInt(take_token(text), v)) index = v;
    if (holds(lower(text), "pos")) {
        // Two passes take the coordinates in either order. From "posx=3 posy=4 keep;" the first
        // yields x = 3, the second y = 4, and "keep;" is left. The same axis given twice leaves
        // the other empty and fails below.
        for (int pass = 0; pass < 2; ++pass) {
            if (!starts_ci(text, "pos")) continue;
            drop(text, 3);
            const char axis = text.empty() ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            drop(text, 1);
            if (!text.empty() && text[0] == '=') drop(text, 1);
            const bool ok = Strings_::TryStrToInt(take_token(text), v);
            if (ok && axis == 'x') x = v;
            if (ok && axis == 'y') y = v;
        }
    }
    if (!index || !x || !y) {
        fatal("Place Value not found", err_place);
        return;
    }
    // The index must name an element of the loaded netlist; this also bounds the resize of
    // KPE_array_kvf below.
    if (*index < 1 || *index > Newnet::state.endnetindex) {
        fatal("Place Value netindex " + std::to_string(*index) + " does not exist!", err_place);
        return;
    }
    // Measured against the largest chip rather than the chosen device, which a later statement may
    // still set.
    if (*x < 1 || *y < 1 || *x > largest_chip().x || *y > largest_chip().y) {
        fatal("Place Value x=" + std::to_string(*x) + " y=" + std::to_string(*y) + " not allowed!", err_place);
        return;
    }
    const bool keep = starts_kw(text, "keep");
    if (keep) drop(text, 4);
    if (!text.empty() && text != ";") {
        not_processed(text);
        return;
    }
    Console::writeln("Preplaced: " + state.KPE_zeile);
    auto& a = state.KPE_array_kvf;
    // The array is indexed by netindex and grows to the highest index named; entries between hold
    // default values.
    if (a.size() <= static_cast<size_t>(*index)) a.resize(static_cast<size_t>(*index) + 1);
    Tkvf_place& p = a[static_cast<size_t>(*index)];
    p.place_pos = {*x, *y};
    // The attributes are added, not replaced: a second statement for the same element moves it but
    // keeps an earlier keep.
    p.place_attrib |= kpe_attrib;
    if (keep) p.place_attrib |= kpe_keep;
}

void device_statement(const std::string& text) {
    const std::string low = lower(text);
    // The prefix may stand anywhere in the statement, so "device = RUZI1Z5;" and "device RUZI1Z5;"
    // both give 5.
    const auto p = low.find(device_prefix);
    const auto n = p == npos ? std::nullopt : leading_number(std::string_view(low).substr(p + device_prefix.size()));
    if (!n) {
        fatal("Device name RUZI1Z<number> not found", err_device);
        return;
    }
    const std::string e = Fpga_generic::device_error(*n);
    // The option changes only for an accepted number; otherwise the device set before stays in
    // force.
    if (!e.empty())
        fatal(e, err_device);
    else
        Fpga_generic::options._device_A = *n;
}

bool has_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A dot counts only after the last "/": "dir.v1/top" has no extension and becomes
    // "dir.v1/top.kvf".
    return dot != npos && (name.find('/', dot) == npos);
}

}  // namespace

int32_t drive_code(int32_t mA) {
    // Only these four strengths exist; -1 makes get_drive report the value.
    switch (mA) {
        case 3: return 0;
        case 6: return 1;
        case 9: return 2;
        case 12: return 3;
        default: return -1;
    }
}

Lib_fpga::TReal48 get_IO_voltage(std::string_view text) {
    auto has = [text](std::string_view a, std::string_view b) { return holds(text, a) || holds(text, b); };
    double v = -1.0;
    // Decimal point and comma are both accepted. The tests do not exclude each other, so if
    // several voltages appear in the text the last match wins.
    if (has("1.2", "1,2")) v = 1.2;
    if (has("1.8", "1,8")) v = 1.8;
    if (has("2.5", "2,5")) v = 2.5;
    return Lib_fpga::TReal48(v);
}

void get_name(std::string& text, std::string& name) {
    name.clear();
    // Quotes allow blanks in a name. If the closing quote is missing only the opening one is
    // removed and the name stays empty, which the callers report as not found.
    if (!text.empty() && text[0] == '"') {
        const auto close = text.find('"', 1);
        if (close == npos) {
            drop(text, 1);
            return;
        }
        name = text.substr(1, close - 1);
        drop(text, close + 1);
        return;
    }
    // an unquoted name ends at a blank, or at the ";" that ends the statement
    name = text.substr(0, text.find_first_of(" ;"));
    drop(text, name.size());
}

void get_GPIO_Param(Tpin& pin, std::string text) {
    // Works on its own copy: each known parameter is cut out together with its separator, and
    // whatever remains at the end was not recognized.
    text = Trim(text);
    if (text.empty() || text == ";") return;
    if (text[0] != '|') {
        not_processed(text);
        return;
    }
    drop(text, 1);
    std::string item;
    if (take_item(text, _PU, item)) get_tag(item, pin.PU);
    if (take_item(text, _PD, item)) get_tag(item, pin.PD);
    if (take_item(text, _slew, item)) get_slew_tag(item, pin.slew);
    if (take_item(text, _drive_strength, item)) get_drive(item, pin.drive);
    if (take_item(text, _schmitt_trigger, item)) get_tag(item, pin.Schmitt);
    if (take_item(text, _keeper, item)) get_tag(item, pin.Keeper);
    if (take_item(text, _delay_IBF, item)) get_delay_value(item, pin.delay_IBF);
    if (take_item(text, _delay_OBF, item)) get_delay_value(item, pin.delay_OBF);
    if (take_item(text, _FF_IBF, item)) get_tag(item, pin.FF_IBF);
    if (take_item(text, _FF_OBF, item)) get_tag(item, pin.FF_OBF);
    if (take_item(text, _LVDS_boost, item)) get_tag(item, pin.l_boost);
    if (take_item(text, _LVDS_term, item)) get_tag(item, pin.l_term);
    if (take_item(text, _V_IO, item)) get_voltage(item, pin.V_IO);
    if (!text.empty() && text != ";") not_processed(text);
}

bool get_input_line_semicolon(std::istream& eingabe, std::string& text) {
    text.clear();
    bool got = false;
    for (;;) {
        std::string line;
        // Text from pending has already lost its comments and does not advance the line counter,
        // so errors in it still name the right line.
        if (!state.pending.empty()) {
            // the next statement on the line of the last one
            line = std::move(state.pending);
            state.pending.clear();
        } else {
            if (!std::getline(eingabe, line)) break;
            ++state.eingabe_file_zeile;
            state.fehlerzeile = state.eingabe_file_zeile;
            // Comments go before the search for ";", so a semicolon inside a comment does not end
            // a statement.
            if (const auto c = line.find("//"); c != npos) line.erase(c);
            if (const auto c = line.find('#'); c != npos) line.erase(c);
            line = Trim(line);
        }
        // The blank keeps the last word of one line apart from the first of the next; normalize
        // later removes the one at the front.
        text += ' ';
        text += line;
        got = true;
        if (const auto semi = text.find(';'); semi != npos) {
            // For "size x=40; size y=60;" this call returns the first statement and the next call
            // takes "size y=60;" from pending.
            state.pending = Trim(std::string_view(text).substr(semi + 1));
            text = normalize(std::string_view(text).substr(0, semi + 1));
            return true;
        }
        // Reached only while the gathered text has no ";", so endmodule ends the file without
        // needing one.
        if (const auto end = text.find("endmodule"); end != npos) {
            // the file ends here; what stands before it and after it is read by no statement
            if (const std::string before = Trim(std::string_view(text).substr(0, end)); !before.empty())
                fatal("Statement without \";\" before \"endmodule\": " + normalize(before), err_statement);
            // The first line with real text after endmodule is reported, then the loop stops, so a
            // long tail gives a single message.
            while (std::getline(eingabe, line)) {
                ++state.eingabe_file_zeile;
                if (const auto c = line.find("//"); c != npos) line.erase(c);
                if (const auto c = line.find('#'); c != npos) line.erase(c);
                if (Trim(line).empty()) continue;
                fatal_at(state.eingabe_file_zeile, "Text after \"endmodule\" is not read: " + Trim(line),
                         err_statement);
                break;
            }
            text.clear();
            return false;
        }
    }
    // an unterminated rest at the end of the file
    text = normalize(text);
    if (text.empty()) return false;
    fatal("Statement without \";\" at the end of the file: " + text, err_statement);
    text.clear();
    // The text is empty now but the result is true: the caller passes it to kvf_constraints, which
    // ignores it, and the next call returns false at the end of the file.
    return got;
}

void kvf_constraints(std::string& text) {
    text = Trim(text);
    // Empty statements are not counted, so a stray ";" before a module header does not stop the
    // header from being the first statement.
    if (text.empty() || text == ";") return;
    ++state.statements;
    for (std::string_view kw : {Lib_fpga::_pin_in, Lib_fpga::_pin_out, Lib_fpga::_pin_out_tri,
                                Lib_fpga::_pin_inout, Lib_fpga::_notused_pin})
        if (starts_kw(text, kw)) return pin_statement(text);
    if (starts_kw(text, _default_GPIO)) return default_statement(text);
    // Tested as a bare prefix, unlike the other keywords, so that "sizex=40;" works as well as
    // "size x=40;".
    if (starts_ci(text, _size)) return size_statement(text);
    if (starts_kw(text, _kpe)) return kpe_statement(text);
    if (starts_kw(text, _device)) return device_statement(text);
    // a file may open like a Verilog module: its header names the design and has no effect
    if (state.statements == 1 && starts_kw(text, "module")) return;
    // Long text is cut to 77 characters plus three dots, 80 in all, to keep the message readable.
    const std::string shown = text.size() > 80 ? text.substr(0, 77) + "..." : text;
    fatal("Unknown statement: " + shown + " (a statement begins with " + std::string(statement_list) + ")",
          err_statement);
}

std::string constraints_file_name(const std::string& name) { return has_extension(name) ? name : name + ".kvf"; }

bool read_constraints_statements(const std::string& name, bool must_exist) {
    // All results and counters of an earlier read are reset first, so errors or pins of one file
    // do not carry over to the next. The device option is not among them.
    state.error = 0;
    state.kvf_record = Lib_fpga::Tkvf_record{};
    state.KPE_array_kvf.clear();
    state.eingabe_file_zeile = 0;
    state.fehlerzeile = 0;
    state.pending.clear();
    state.size_x_line = state.size_y_line = 0;
    state.statements = 0;

    const std::string file = constraints_file_name(name);
    std::error_code ec;
    std::ifstream eingabe;
    // a device or a pipe would never end: only a regular file is read
    const std::string why = Outfiles::input_problem(file);
    if (why.empty()) eingabe.open(file);
    if (!eingabe.is_open()) {
        // Only a file that does not exist may be passed over, and only when must_exist is false;
        // one that exists but cannot be opened halts the program.
        if (!must_exist && !std::filesystem::exists(file, ec)) return false;
        Console::writeln("FATAL ERROR: KVF file " + file + " could not be opened: " +
                         (why.empty() ? "it cannot be read" : why));
        Caeconst::halt_procedure(10);
    }
    auto& rec = state.kvf_record;
    // Index 0 belongs to no element, as kpe_statement accepts indices from 1 on.
    state.KPE_array_kvf.assign(1, Tkvf_place{});
    rec.kvf_file_exists = true;
    // Entry 0 must exist before the first statement, because pin_statement and default_statement
    // both use it at once.
    rec.kvf_pin_array.assign(1, Tpin{});
    rec.kvf_pin_array[0].pin_die_no = 0;

    std::string text;
    while (get_input_line_semicolon(eingabe, text)) kvf_constraints(text);
    check_sizes();

    if (rec.kvf_xsize >= 8 && rec.kvf_ysize >= 1) rec.kvf_file_ok = true;
    const Tpin& def = rec.kvf_pin_array[0];
    // Pins or a default statement are enough to accept the file without any size; the count is
    // then copied out of entry 0.
    if (def.pin_die_no >= 1 || def.package_io_name == "default") {
        rec.kvf_file_ok = true;
        rec.kvf_pin_cnt = def.pin_die_no;
    }
    return true;
}

void read_constraints_file(const std::string& name, bool must_exist) {
    read_constraints_statements(name, must_exist);
    // Halting only here lets all statements be checked first. An optional file that is missing
    // leaves error at 0, so the program goes on.
    if (state.error != 0) Caeconst::halt_procedure(10);
}

}  // namespace Read_kvf
