// IO cells become mapped IO-buffer lines with active-high enables.
#include <gtest/gtest.h>

#include <string>

#include "map_fixture.h"

namespace {

using namespace TestMap;
using namespace Lib_fpga;

// Adds nothing to the fixture; it gives the IO tests a suite of their own. They check the type
// word, the IO mark in the record and the enable reference of a buffer line.
struct IoMap : MapTest {};

TEST_F(IoMap, IoCellsAreMarkedAndTheirEnablesTurnActiveHigh) {
    struct Case {
        std::string cell;
        int32_t kind;  // IO kind of the word
        bool enable_inverted;
    };
    const Case cases[] = {
        {"IBF", io_input, false},
        {"OBF", io_output, false},
        {"TOBF", io_output | io_tristate, false},
        {"TOBF", io_output | io_tristate, true},
        {"IOBF", io_input | io_output | io_tristate, false},
        {"LVDS_IBF", io_lvds | io_input, false},
        {"LVDS_OBF", io_lvds | io_output, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell + (c.enable_inverted ? " with an inverted enable" : ""));
        next_case();
        Design d;
        const Src a = d.input("a"), en = d.input("en");
        const bool tristate = (c.kind & io_tristate) != 0;
        const bool lvds_in = c.cell == "LVDS_IBF";
        // A tristate cell takes data and enable, the LVDS input takes a signal and its complement,
        // the others one input. IOBF has two outputs, and the second one drives y.
        Src buf = tristate  ? d.generic(c.cell, {a, c.enable_inverted ? ~en : en}, c.cell == "IOBF" ? 2 : 1)
                  : lvds_in ? d.generic(c.cell, {a, ~a})
                            : d.generic(c.cell, {a});
        d.output("y", c.cell == "IOBF" ? buf.out(2) : buf);
        build(d);
        // Word and enable are saved now because finish() maps the IO cells here and rewrites both.
        const int32_t before_word = word(1);
        const int32_t before_enable = tristate ? nl(1)[2] : 0;
        Console::Capture cap;
        finish();
        EXPECT_EQ(word(1), io_buffer_word(before_word, c.kind));
        EXPECT_EQ(type_form(word(1)), TypeForm::io_buffer);
        EXPECT_EQ(rec(1).special_comp, sc_io_buffer);
        // Starts at -1, so the 0 expected below must have been written by the lookup.
        int32_t kind = -1;
        EXPECT_EQ(Reduce::TabIndex(word(1), kind), generic_row(before_word));
        EXPECT_EQ(kind, 0) << "it still decodes as its generic cell";
        if (tristate) {
            // The top bit of a reference is its inversion, so en becomes ~en and ~en becomes en.
            // The XOR is done unsigned because the mask does not fit a signed 32-bit value.
            EXPECT_EQ(nl(1)[2], static_cast<int32_t>(static_cast<uint32_t>(before_enable) ^ 0x80000000u));
        }
        expect_mapped_correctly();
    }
}

TEST_F(IoMap, AnOpenEnableStaysOpenAndOtherCellsKeepTheirWord) {
    Design d;
    const Src a = d.input("a");
    const Src t = d.generic("TOBF", {a, open_input});
    d.output("y", d.generic("BUFG", {a}));
    d.output("z", t);
    build(d, false);
    const int32_t bufg = word(2);
    // Called alone, so the checks see what this step does and nothing later. An open input is the
    // reference 0; flipping its top bit would turn it into a nonzero one.
    mapper->map_io();
    EXPECT_EQ(nl(1)[2], 0);
    EXPECT_EQ(word(2), bufg);
    EXPECT_EQ(rec(2).special_comp, -1);
}

}  // namespace
