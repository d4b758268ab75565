/*
 * Defines the constant tables that describe the FPGA cells: component pins, cell names with their
 * replacements, configuration values of the logic element functions, and I/O buffers. The
 * component library is computed by build_fpga when the program starts, so initializers of globals
 * in other source files cannot count on it being filled. The other tables are written out as
 * lists. Position carries meaning in them, with numbers in one table matching rows of another, so
 * a row put in the middle shifts everything behind it.
 */
#include "netlist/_lib_fpga.h"

#include <sstream>
#include <string>
#include <vector>

namespace Lib_fpga {

namespace {

// Source form of one library row. A null pins pointer means that the text is composed in
// build_fpga, whereas an empty string means a row without pins.
struct Row {
    const char* name;
    int32_t inp;
    uint32_t op;
    const char* pins;  // blank-separated
};

// Each dash comes with a blank in front, so the pieces can be joined directly: 3 gives " - - -".
std::string dashes(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += " -";
    return s;
}

Libconst::TLib build_fpga() {
    const std::string in8 = "IN1 IN2 IN3 IN4 IN5 IN6 IN7 IN8";
    // Each component takes two rows of the same name, the first with 24 pins and op 0x80, the
    // second with the remaining pins and op 0. inp is the position of kpe_cfg counted across both
    // rows: in KPE_CP it is the fifth pin of the second row, 24 + 5 = 29.
    const std::vector<Row> rows = {
        {"", 0, 0x0, ""},
        {"KPE_OUT12", 20, 0x80,
         "IN1 IN2 IN3 IN4 IN5 IN6 IN7 IN8 CLK EN SR CINX CINY1 CINY2 PINX PINY1 PINY2 RAM_I1 RAM_I2 "
         "kpe_cfg OUT1 OUT2 COUTX COUTY1"},
        {"KPE_OUT12", 20, 0x0, "COUTY2 POUTX POUTY1 POUTY2 RAM_O1 RAM_O2"},
        {"KPE_C_1", 20, 0x80,
         "IN1 IN2 IN3 IN4 IN5 IN6 IN7 IN8 - - - CINX CINY1 - PINX PINY1 - - - kpe_cfg OUT - COUTX COUTY1"},
        {"KPE_C_1", 20, 0x0, "- - - - - -"},
        {"KPE_C_2", 20, 0x80,
         "IN1 IN2 IN3 IN4 IN5 IN6 IN7 IN8 - - - CINX CINY1 - PINX PINY1 - - - kpe_cfg - OUT COUTX COUTY1"},
        {"KPE_C_2", 20, 0x0, "- - - - - -"},
        {"KPE_S_1", 24, 0x80,
         "- - - - - - - - CLK EN SR - - CINY2 - - PINY2 RAM_I - CP_O - D_IN - kpe_cfg"},
        {"KPE_S_1", 24, 0x0, "OUT - - - - - - - - -"},
        {"KPE_S_2", 24, 0x80,
         "- - - - - - - - CLK EN SR - - CINY2 - - PINY2 - RAM_I - CP_O - D_IN kpe_cfg"},
        {"KPE_S_2", 24, 0x0, "- OUT - - - - - - - -"},
        {"KPE_COMP", 26, 0x80, nullptr},
        {"KPE_COMP", 26, 0x0, "COMB2 kpe_cfg COMP_OUT - - - - - - -"},
        {"KPE_CP", 29, 0x80, nullptr},
        {"KPE_CP", 29, 0x0,
         "- OUT1 OUT2 COMP_OUT kpe_cfg - - COUTX COUTY1 COUTY2 POUTX POUTY1 POUTY2 RAM_O1 RAM_O2"},
    };
    const std::string comp1 = dashes(23) + " COMB1";
    const std::string cp1 = dashes(11) + " CINX CINY1 CINY2 PINX PINY1 PINY2" + dashes(7);

    Libconst::TLib lib;
    // The number of rows without the empty row 0. It is written by hand and has to follow the list
    // above, while NameTab takes its size from it.
    lib.Name_cnt = 14;
    lib.Vendor_cnt = 1;
    lib.Vendor = 0;
    lib.NameTab.assign(rows.size(), std::vector<Libconst::TComp>(1));
    for (size_t r = 0; r < rows.size(); ++r) {
        Libconst::TComp& c = lib.NameTab[r][0];
        c.Name = rows[r].name;
        c.Inp = rows[r].inp;
        c.Op = static_cast<int32_t>(rows[r].op);
        c.Gc = r == 0 ? 0 : 1;
        // Rows 11 and 13 have null pins: 11 is the first row of KPE_COMP, and the other case is
        // KPE_CP. Rows inserted before them require a new number here.
        std::string pins = rows[r].pins ? rows[r].pins : (r == 11 ? comp1 : cp1);
        std::istringstream in(pins);
        std::string p;
        // Pins are numbered from 1. A dash is stored like a name and so holds its position; words
        // beyond TPins_count are dropped without a message.
        size_t k = 1;
        while (in >> p && k <= Libconst::TPins_count) c.P[k++] = p;
    }
    return lib;
}

using P8 = std::array<std::string, 9>;

}  // namespace

const Libconst::TLib l_FPGA = build_fpga();

// The fifth value is the row of the base cell: mostly the row's own position, but DRSE in row 13
// points to DRS in 11 and NO in row 34 to OR in 1; Carry and Bridge have 0. The fourth value
// matches a position in the configuration tables below, such as 33 for CY in n_KPE_c_arr or 14 for
// KV_SERDES in n_KPE_s_arr. Moving rows in any of these tables means adapting these numbers. Pin
// names start at index 1. Too many rows fail to compile, but missing ones are silently filled with
// empty entries.
const std::array<TNameReplTabEntry, NameReplTab_count + 1> NameReplTab = {{
    {},
    {"OR", "OR", 0x20010, 1, 1, 0, 0, P8{}},
    {"AN", "AN", 0x10010, 2, 2, 0, 0, P8{}},
    {"EXO", "XO", 0x40010, 3, 3, 0, 0, P8{}},
    {"DS", "DS", 0x80000, 7, 4, 0, 3, P8{"", "S", "B", "A", "Y"}},
    {"", "DS3", 0x80000, 0, 5, 0, 5, P8{}},
    {"DS4", "DS4", 0x80000, 9, 6, 0, 6, P8{}},
    {"D", "D", 0x2020, 1, 7, 0, 2, P8{"", "D", "CK", "Q", "QB"}},
    {"DLT", "DLT", 0x2020, 3, 8, 0, 2, P8{"", "D", "G", "Q", "QB"}},
    {"DR", "DR", 0x2020, 1, 9, 0, 3, P8{"", "RB", "D", "CK", "Q", "QB"}},
    {"DLTR", "DLTR", 0x2020, 3, 10, 0, 3, P8{"", "D", "G", "RB", "Q", "QB"}},
    {"DRS", "DRS", 0x20, 4, 11, 0, 4, P8{"", "SB", "RB", "D", "CK", "Q", "QB"}},
    {"DLTRS", "DLTRS", 0x20, 5, 12, 0, 4, P8{"", "D", "G", "RB", "SB", "Q", "QB"}},
    {"DRSE", "DRS", 0x20, 4, 11, 0, 5, P8{"", "SB", "RB", "D", "CK", "EN", "Q", "QB"}},
    {"DLTRSE", "DLTRS", 0x20, 5, 12, 0, 5, P8{"", "D", "G", "RB", "SB", "EN", "Q", "QB"}},
    {"DST", "DST", 0x2020, 6, 15, 0, 3, P8{"", "SB", "D", "CK", "Q", "QB"}},
    {"ADDF", "ADDF", 0x100000, 13, 16, 0, 3, P8{"", "A", "B", "CI", "CO", "S"}},
    {"ANDCY", "ANDCY", 0x100000, 13, 17, 0, 3, P8{"", "A", "B", "CI", "CO", "S"}},
    {"FPGA_RAM", "FPGA_RAM", 0x2000000, 8, 18, 1, 255, P8{}},
    {"DCM", "DCM", 0x4000000, 9, 19, 2, 7, P8{}},
    {"KV_PLL", "KV_PLL", 0x4000000, 10, 20, 2, 20, P8{}},
    {"KV_SERDES", "KV_SERDES", 0x10000000, 14, 21, 6, 20, P8{}},
    {"KV_FREQ_CNT", "KV_FREQ_CNT", 0x20000000, 15, 22, 7, 1, P8{"", "CLK_IN"}},
    {"KV_CFG_CTRL", "KV_CFG_CTRL", 0x20000000, 16, 23, 8, 1, P8{}},
    {"KV_USR_RSTN", "KV_USR_RSTN", 0x20000000, 17, 24, 9, 1, P8{}},
    {"MULT", "KV_MULT", 0x20000000, 17, 25, 10, 2, P8{}},
    {"KV_IO_SEL", "KV_IO_SEL", 0x20000000, 18, 26, 11, 2, P8{}},
    {"GLBOUT", "GLBOUT", 0x8000000, 11, 27, 4, 20, P8{}},
    {"CLKIN", "CLKIN", 0, 12, 28, 5, 1, P8{"", "A", "Y"}},
    {"BUFG", "BUFG", 0, 13, 29, 3, 1, P8{"", "A", "Y"}},
    {"CY", "CY", 0x100000, 33, 30, 0, 3, P8{"", "A", "B", "CI", "CO", "S"}},
    {"L2T4", "L2T4", 0, 37, 31, 0, 3, P8{"", "A", "B", "CI", "CO", "S"}},
    {"L2T5", "L2T5", 0, 38, 32, 0, 3, P8{"", "A", "B", "CI", "CO", "S"}},
    {"FPGA_FIFO", "FPGA_FIFO", 0x2000000, 8, 33, 1, 255, P8{}},
    {"NO", "OR", 0x20018, 0, 1, 0, 0, P8{"", "Y"}},
    {"NA", "AN", 0x10018, 0, 2, 0, 0, P8{"", "Y"}},
    {"EXN", "XO", 0x40018, 0, 3, 0, 0, P8{"", "Y"}},
    {"DSN", "DS", 0x80008, 0, 4, 0, 0, P8{"", "YB"}},
    {"DS4T", "DS4", 0x80000, 0, 6, 0, 0, P8{"", "Y"}},
    {"DN", "D", 0x28, 0, 7, 0, 0, P8{"", "CKB"}},
    {"DXLT", "DLT", 0x28, 0, 8, 0, 0, P8{"", "GB"}},
    {"Carry", "", 0, 25, 0, 0, 4, P8{"", "I0", "I1", "I2", "I3", "O"}},
    {"Bridge", "", 0, 26, 0, 0, 5, P8{"", "I0", "I1", "I2", "I3", "IC", "O"}},
}};

namespace {
// The value 16 with the top bit set as well, which makes it negative as a signed number. The cast
// states the conversion openly, because a braced initializer refuses a constant that does not fit.
constexpr int32_t c1 = static_cast<int32_t>(0x80000010u);
// Fills unused positions so that the entries behind them keep their index.
const TKPEconf c_empty{"", "", 0, false, 0, 16};
}  // namespace

// Looked up by position: OR is 1, ADDF 13, CY 33, and the placeholders at 29, 31 and 32 keep the
// later entries in place. MX2a and MX4a have equal values, as do MX2b and MX4b, so the
// configuration value alone does not identify a function.
const std::array<TKPEconf, 39> n_KPE_c_arr = {{
    {"", "_", 0, false, 0, 0},
    {"OR", "OR", 1, false, 0xEEEEEEE, 16},
    {"AND", "AND", 1, false, 0x8888888, c1},
    {"XOR", "XOR", 1, false, 0x6666666, 16},
    {"ANDOR", "ANOR", 2, false, 0xE777777, 16},
    {"ORAND", "ORA", 2, false, 0x888EEEE, c1},
    {"ICOMP", "ICMP", 2, false, 0x8889999, 16},
    {"MX2a", "MX2", 256, false, 0x400C008800, 16},
    {"MX2b", "MX2", 512, false, 0x400A000088, 16},
    {"MX4a", "MX4", 256, false, 0x400C008800, 16},
    {"MX4b", "MX4", 512, false, 0x400A000088, 16},
    {"MX8", "MX8", 0, false, 0, 0},
    {"ANDXOR", "AXOR", 2, false, 0x6667777, 16},
    {"ADDF", "ADDF", 2, true, 0x1006668888, 16},
    {"ADDF2", "ADDF2", 6, true, 0x200C668888, 16},
    {"ADDFx", "ADDFx", 2, true, 0x1006666666, 16},
    {"ADDF2x", "ADF2x", 6, true, 0x200C666666, 16},
    {"MULT", "MULT", 0, true, 0x3F0C668888, 16},
    {"MULTFa", "M_Fa", 0, true, 0x3704A60CCC, 16},
    {"MULTFb", "M_Fb", 0, true, 0x370EA60CCC, 16},
    {"0", "0", 1, false, 0xFFFF, 16},
    {"1", "1", 1, false, 0xFFFFFFF, 16},
    {"C_MUX", "C_MUX", 22, true, 0x1000C08888, 16},
    {"C_MUXOR", "CMXOR", 22, true, 0x100A666666, 16},
    {"C_OR", "C_OR", 22, true, 0x100DA1EEEE, 16},
    {"C_XOR", "C_XOR", 1, true, 0x1006666666, 16},
    {"C_CAT", "C_CAT", 22, true, 0x600CC08888, 16},
    {"Route1", "C_R1", 18, true, 0x500C660666, 16},
    {"Route2", "C_R2", 18, true, 0x500C660666, 16},
    c_empty,
    {"CP_route", "CP", 0, true, 0, 16},
    c_empty,
    c_empty,
    {"CY", "CY", 8, true, 0x1006CC8888, 16},
    {"CY2", "CY2", 12, true, 0x200CCC8888, 16},
    {"CYx", "CYx", 8, true, 0x1006CC6666, 16},
    {"CY2x", "CY2x", 12, true, 0x200CCC6666, 16},
    {"L2T4", "L2T4", 0, false, 0, 16},
    {"L2T5", "L2T5", 0, false, 0, 16},
}};

namespace {
// Sets the values that are alike in the whole sequential table, leaving the names and, where
// needed, the configuration bits.
TKPEconf seq(const char* name, const char* sn, uint64_t conf = 0) { return {name, sn, 0, false, conf, 0}; }
}  // namespace

// Three entries stand on each line, so line n, counted from 0, begins at index 3n: DCM is 9 and
// C_0_1 is 24. The blank entries at 7 and 19 to 23 hold positions. Both latch entries, L and LRS,
// share the bit 0x100000.
const std::array<TKPEconf, 33> n_KPE_s_arr = {{
    seq("", "_"),          seq("D", "D"),          seq("T", "T"),
    seq("L", "L", 0x100000), seq("DRS", "DRS"),    seq("LRS", "LRS", 0x100000),
    seq("DST", "DST", 0x200000), seq("", "_"),     seq("RAM", "RAM"),
    seq("DCM", "DCM"),     seq("KV_PLL", "PLL"),   seq("GLBOUT", "GLBOU"),
    seq("CLKIN", "CLKIN"), seq("BUFG", "BUFG"),    seq("SERDES", "SERDE"),
    seq("FREQ_CNT", "FCNT"), seq("CFG_CTRL", "C_CTR"), seq("USR_RSTN", "C_END"),
    seq("IO_SEL", "IO_SE"), seq("", "_"),          seq("", "_"),
    seq("", "_"),          seq("", "_"),           seq("", "_"),
    seq("C_0_1", "C_0_1"), seq("Carry", "carry"),  seq("Bridge", "bridg"),
    seq("COUT1", "1COUT"), seq("COUT2", "2COUT"),  seq("POUT1", "1POUT"),
    seq("POUT2", "2POUT"), seq("RAM_I1", "RAMI1"), seq("RAM_I2", "RAMI2"),
}};

// Some values need more than 32 bits, such as 0x18050000000 for O_MUX, so code that combines them
// has to work in 64 bits.
const std::array<TKPEconf, 8> n_KPE_co_arr = {{
    {"", "_", 1, false, 0, 0},
    {"O_0", "_0_", 0, true, 0xF0000000, 0},
    {"O_1", "_1_", 0, true, 0, 0},
    {"O_O1", "O0", 0, true, 0x50000000, 0},
    {"O_O2", "O1", 0, true, 0x30000000, 0},
    {"O_MUX", "O_MUX", 0, true, 0x18050000000, 0},
    {"O_OR", "O_OR", 0, true, 0x80A0000000, 0},
    {"O_OR2", "O_OR2", 0, true, 0x80E0000000, 0},
}};

// The index is a sum of properties: 1 for input, 2 for output, 4 for tristate and 8 for LVDS. IOBF
// is 1 + 2 + 4 = 7 and LVDS_TOBF is 8 + 4 + 2 = 14; combinations without a buffer stay empty.
const std::array<io_rec, 16> IO_arr = {{
    {},
    {"IBF", 1},
    {"OBF", 1},
    {},
    {},
    {},
    {"TOBF", 2},
    {"IOBF", 3},
    {},
    {"LVDS_IBF", 2},
    {"LVDS_OBF", 1},
    {},
    {},
    {},
    {"LVDS_TOBF", 3},
    {"LVDS_IOBF", 4},
}};

}  // namespace Lib_fpga
