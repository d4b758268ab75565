// Device pin records, the result record of the constraints file and the
// 48-bit real in which IO voltages are held.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/_lib_fpga_pos.h"

namespace Lib_fpga {

// A real in the 48-bit format (sign, 39-bit fraction with a hidden leading 1,
// 8-bit exponent). Voltages are compared and printed from the held value, so
// 1.2 is held as 1.2000000000007276 and 1.8 as 1.7999999999992724.
class TReal48 {
public:
    TReal48() = default;
    // Rounds to the nearest value of the format; magnitudes below its range
    // become 0, magnitudes above it are a range error.
    explicit TReal48(double v);
    double value() const { return v_; }
    // As the run-time library writes an unformatted real: 23 characters, a
    // blank or "-", one digit, ".", 14 digits, "E", a sign and four exponent
    // digits (" 1.79999999999927E+0000" for 1.8).
    std::string str() const;
    bool operator==(const TReal48&) const = default;

private:
    double v_ = 0.0;
};

// Net references of one IO register.
using Tnetout = std::array<int32_t, 3>;

struct Tpin {
    Tpos die;
    int32_t pin_die_no = 0;  // element 0 of a pin array: the pin count
    int32_t pin_pck_no = 0;
    std::string iname;
    std::string oname;
    std::string gpio_name;        // die pad name; characters 6 and 7 name the bank
    std::string package_io_name;  // "default" in a default record
    int32_t pin_die_noB = 0;      // second pad of an LVDS pair
    int32_t pin_pck_noB = 0;
    std::string inameB;
    std::string onameB;
    std::string gpio_nameB;
    std::string package_io_nameB;
    int32_t preplaced = 0;
    int32_t preplacedB = 0;
    int32_t side = 0;  // 1 east, 2 north, 3 west, 4 south
    int32_t netref_in = 0;
    int32_t netref_out = 0;
    int32_t netref_outsig = 0;
    int32_t netref_en = 0;
    int32_t netref_clk = 0;
    int32_t netref_buf = 0;  // the IO buffer whose parameters apply
    Tpos pos_pin;
    Tpos pos_in;
    Tpos pos_out;
    Tpos pos_en;
    Tpos pos_clk;
    int32_t pin_type = 0;  // 1 input, 2 output, 4 tristate, 8 LVDS
    int32_t IDDR = 0;
    int32_t ODDR = 0;
    int32_t IO_SEL_net = 0;
    int32_t IO_SEL_clk_net = 0;
    int32_t data_OUT_from = 0;
    int32_t en_OUT_from = 0;
    Tnetout net_FF_OBF1{};
    Tnetout net_FF_OBF2{};
    Tnetout net_FF_IBF1{};
    Tnetout net_FF_IBF2{};
    int32_t FF_in_path = 0;
    int32_t clk_in_source = 0;
    int32_t clk_in_inv = 0;
    int32_t FF_out_path = 0;
    int32_t clk_out_source = 0;
    int32_t clk_out_inv = 0;
    // IO parameters; -1 (-1.0 for V_IO) = not set
    int32_t drive = 0;  // 0..3 = 3, 6, 9, 12 mA
    int32_t slew = 0;   // 1 fast, 0 slow
    int32_t PU = 0;
    int32_t PD = 0;
    int32_t Keeper = 0;
    int32_t Schmitt = 0;
    int32_t l_boost = 0;
    int32_t l_term = 0;
    TReal48 V_IO;
    int32_t delay_IBF = 0;  // 0..15
    int32_t delay_OBF = 0;
    int32_t FF_IBF = 0;
    int32_t FF_OBF = 0;
    int32_t fehlerzeile_i = 0;  // constraints-file line of the parameters, 0 if none
    int32_t mark = 0;
};

// Element 0 holds the count in pin_die_no; the pins are 1..count.
using Tpin_array = std::vector<Tpin>;
using TPpin_array = Tpin_array*;

// A record named "default" with every other field 0.
Tpin make_default_pin_record();

// Statement keywords of the pin statements (also written by the pin file).
inline constexpr std::string_view _pin_in = "Pin_in";
inline constexpr std::string_view _pin_out = "Pin_out";
inline constexpr std::string_view _pin_out_tri = "Pin_triout";
inline constexpr std::string_view _pin_inout = "Pin_inout";
inline constexpr std::string_view _notused_pin = "Pin_not_used";

struct Tkvf_record {
    bool kvf_file_exists = false;
    bool kvf_file_ok = false;
    int32_t kvf_pin_cnt = 0;
    int32_t kvf_xsize = 0;  // 0 when the file gives no size
    int32_t kvf_ysize = 0;
    Tpin_array kvf_pin_array;
};

}  // namespace Lib_fpga
