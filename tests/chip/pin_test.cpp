/*
 * Checks the number format and the texts of IO voltages, how a voltage is read from free text, and
 * which fields of a pin record a reset touches. Expected voltages are the stored, rounded values,
 * so they can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/exceptions.h"
#include "common/strings_.h"

namespace {

using Lib_fpga::TReal48;

TEST(PinRecords, VoltagesAreHeldInTheFortyEightBitFormat) {
    // With 39 fraction bits the format has steps of about 1.8e-12 between 1 and 2, so 1.2 is
    // stored some 7e-13 too high and 1.8 the same amount too low; 2.5 fits exactly.
    EXPECT_EQ(TReal48(1.2).value(), 1.2000000000007276);
    EXPECT_EQ(TReal48(1.8).value(), 1.7999999999992724);
    EXPECT_EQ(TReal48(2.5).value(), 2.5);
    EXPECT_EQ(TReal48(-1.0).value(), -1.0);
    EXPECT_EQ(TReal48(0.0).value(), 0.0);
    EXPECT_EQ(TReal48(-1.2).value(), -1.2000000000007276);
    EXPECT_EQ(TReal48(1e-40).value(), 0.0);  // below the format's range
    // Too large a value throws, while one too small quietly becomes 0. The next line, about
    // 1.3e38, still fits.
    EXPECT_THROW(TReal48(1e39), Exceptions::RangeError);
    EXPECT_EQ(TReal48(std::ldexp(1.0, 126) * 1.5).value(), std::ldexp(1.0, 126) * 1.5);
    EXPECT_NE(TReal48(1.2), TReal48(1.8));
}

TEST(PinRecords, PrintedVoltages) {
    struct Case {
        double v;
        const char* text;
        const char* short_text;
    };
    // The stored 0.05 is slightly above one half of the last decimal, so it rounds up to 0.1. The
    // width of 3 is a minimum: 1234.5 is not cut.
    for (const Case& c : {Case{2.5, " 2.50000000000000E+0000", "2.5"}, Case{1.8, " 1.79999999999927E+0000", "1.8"},
                          Case{1.2, " 1.20000000000073E+0000", "1.2"}, Case{-1.0, "-1.00000000000000E+0000", "-1.0"},
                          Case{0.0, " 0.00000000000000E+0000", "0.0"}, Case{1234.5, " 1.23450000000000E+0003", "1234.5"},
                          Case{0.05, " 5.00000000000114E-0002", "0.1"}}) {
        EXPECT_EQ(TReal48(c.v).str(), c.text) << c.v;
        EXPECT_EQ(Strings_::frealstr(TReal48(c.v).value(), 3, 1), c.short_text) << c.v;
    }
}

TEST(PinRecords, IoVoltageText) {
    struct Case {
        const char* text;
        double v;
    };
    // Point and comma both count as the decimal sign, and 2.5 wins over 1.2 in either order. Text
    // without a known voltage gives -1.0; LVCMOS12 has no decimal sign.
    for (const Case& c : {Case{"1.8V", 1.7999999999992724}, Case{"1,8", 1.7999999999992724}, Case{"LVCMOS12", -1.0},
                          Case{"1.2 or 2.5", 2.5}, Case{"2,5 1.2", 2.5}, Case{"1.2", 1.2000000000007276},
                          Case{"3.3", -1.0}, Case{"", -1.0}})
        EXPECT_EQ(Read_kvf::get_IO_voltage(c.text).value(), c.v) << c.text;
}

TEST(PinRecords, FreshPinRecord) {
    Lib_fpga::Tpin p;
    p.pin_die_no = 7;
    p.iname = "a";
    p.drive = 2;
    p.clk_in_source = 3;
    p.net_FF_OBF2 = {1, 2, 3};
    p.fehlerzeile_i = 9;
    p.pin_die_noB = 11;
    p.pin_pck_noB = 12;
    p.package_io_nameB = "B12";
    p.pos_pin = {4, 5};
    Fpga_generic::init_pin_GPIO(p);
    EXPECT_EQ(p.pin_die_no, 0);
    EXPECT_EQ(p.iname, "");
    // Here -1 means not set, since 0 could be a real setting.
    for (int32_t v : {p.drive, p.slew, p.PU, p.PD, p.Keeper, p.Schmitt, p.l_boost, p.l_term, p.delay_IBF, p.delay_OBF,
                      p.FF_IBF, p.FF_OBF})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(p.V_IO.value(), -1.0);
    EXPECT_EQ(p.clk_in_source, 0);
    EXPECT_EQ(p.net_FF_OBF2, (Lib_fpga::Tnetout{0, 0, 0}));
    EXPECT_EQ(p.fehlerzeile_i, 0);
    // The reset leaves the fields of the B side and the pin position alone, so a caller reusing a
    // record must set them itself.
    EXPECT_EQ(p.pin_die_noB, 11);
    EXPECT_EQ(p.pin_pck_noB, 12);
    EXPECT_EQ(p.package_io_nameB, "B12");
    EXPECT_EQ(p.pos_pin, (Lib_fpga::Tpos{4, 5}));
}

}  // namespace
