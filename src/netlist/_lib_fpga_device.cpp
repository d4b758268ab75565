/*
 * Builds the constant tables that describe the device packages and how KPE outputs reach switch
 * boxes. Each described device passes through one helper that turns brace lists into arrays
 * counted from 1, and a range-checked query tells whether its row gives a chip size. The plane
 * table is derived from the two box tables for planes 1 to 8 and from fixed patterns for planes 9
 * to 12.
 */
#include "netlist/_lib_fpga_device.h"

#include <initializer_list>

namespace Lib_fpga {

namespace {

using Rows = std::initializer_list<const char*>;

// The counters are incremented before each store, so element 0 of the gap and pin arrays stays
// unused. Callers must stay within two gaps, four sides and ten rows per side.
Tvireon_pins device(int32_t dies, int32_t dx, int32_t dy, const char* name, int32_t gpio, int32_t xs,
                    int32_t ys, int32_t sites, std::initializer_list<T_box> gaps,
                    std::initializer_list<Rows> sides, const char* not_exist) {
    Tvireon_pins d;
    d.Dies = dies;
    d.die_size_x = dx;
    d.die_size_y = dy;
    d.name = name;
    d.gpio_pins = gpio;
    d.xsize = xs;
    d.ysize = ys;
    d.KPE_size = sites;
    for (const T_box& b : gaps) d.d2d_forbidden_arr[static_cast<size_t>(++d.d2d_forbidden_cnt)] = b;
    size_t side = 0;
    for (const Rows& rows : sides) {
        ++side;
        size_t row = 0;
        for (const char* r : rows) d.pins[side][++row] = r;
    }
    d.pins_not_exist = not_exist;
    return d;
}

std::array<Tvireon_pins, max_device + 1> build_devices() {
    std::array<Tvireon_pins, max_device + 1> t{};
    for (int32_t k = 0; k <= max_device; ++k) t[static_cast<size_t>(k)].Dies = k;
    t[0] = device(1, 1, 1, "Die", 162, 160, 128, 20480, {},
                  {{"1A.E1", "1A.E2"}, {"1A.N1", "1A.N2"}, {"1A.W1", "1A.W2"}, {"1A.S1", "1A.S2", "1A.S3"}}, "");
    t[1] = device(1, 1, 1, "RUZI1Z1", 162, 160, 128, 20480, {},
                  {{"1A.N1", "1A.N2"}, {"1A.E1", "1A.E2"}, {"1A.S3", "1A.S1", "1A.S2"}, {"1A.W1", "1A.W2"}}, "");
    // Two dies of 128 rows and the gap of rows 129 to 132 give 260 rows. The site count leaves the
    // gap out: 2 * 160 * 128 = 40960.
    t[2] = device(2, 1, 2, "RUZI1Z2", 162, 160, 260, 40960, {{{1, 129}, {160, 132}}},
                  {{"1B.N1", "1B.N2"},
                   {"1A.E1,1B.E1", "1A.E2"},
                   {"1A.S3", "1A.N1,1B.S1", "1A.S2"},
                   {"1A.W1", "1A.W2,1B.W2"}},
                  "");
    t[4] = device(4, 2, 2, "RUZI1Z4", 154, 324, 260, 81920, {{{1, 129}, {324, 132}}, {{161, 1}, {164, 260}}},
                  {{"1B.N1", "1B.N2"},
                   {"1A.E1,1B.E1,2A.E1,2B.E1", "2A.N1,2B.S1"},
                   {"1A.S3", "1A.N1,1B.S1", "1A.S2"},
                   {"1A.W1", "1A.W2,1B.W2,2A.W2,2B.W2"}},
                  "IO_SB_A0,IO_SB_B0,IO_SB_A1,IO_SB_B1,IO_SB_A2,IO_SB_B2,IO_SB_A3,IO_SB_B3");
    t[9] = device(9, 3, 3, "RUZI1Z9", 400, 0, 0, 0, {}, {}, "");
    t[16] = device(16, 4, 4, "RUZI1Z16", 400, 0, 0, 0, {}, {}, "");
    t[25] = device(25, 5, 5, "RUZI1Z25", 600, 0, 0, 0, {}, {}, "");
    t[30] = device(30, 5, 6, "RUZI1Z30", 600, 0, 0, 0, {}, {}, "");
    return t;
}

TKPE_SB_in_arr build_KPE_SB_in_arr() {
    TKPE_SB_in_arr a{};
    for (size_t p = 1; p <= 8; ++p) {
        // Plane 1 sets [1][1][2] to 1 and [1][1][1] to 2; its other group positions stay 0.
        a[p][static_cast<size_t>(SB_1_1[p]._4group)][static_cast<size_t>(SB_1_1[p].output)] = 1;
        a[p][static_cast<size_t>(SB_2_2[p]._4group)][static_cast<size_t>(SB_2_2[p].output)] = 2;
    }
    // planes 9 to 12 carry the output multiplexers: every output reaches a box
    const std::array<int32_t, 8> odd = {2, 1, 2, 1, 1, 2, 1, 2};   // planes 9, 11
    const std::array<int32_t, 8> even = {1, 2, 1, 2, 2, 1, 2, 1};  // planes 10, 12
    // Position and output are flattened into one index: g 3 and o 2 give 5, which reads 2 on
    // planes 9 and 11 and 1 on planes 10 and 12.
    for (size_t p = 9; p <= 12; ++p)
        for (size_t g = 1; g <= 4; ++g)
            for (size_t o = 1; o <= 2; ++o) a[p][g][o] = (p % 2 ? odd : even)[(g - 1) * 2 + (o - 1)];
    return a;
}

}  // namespace

const std::array<Tvireon_pins, max_device + 1> RUZI1Z = build_devices();

bool in_RUZI1Z_devices(int32_t d) {
    for (int32_t k : {0, 1, 2, 4, 9, 16, 25, 30})
        if (d == k) return true;
    return false;
}

// Devices 9, 16, 25 and 30 pass in_RUZI1Z_devices but have zero sizes, so they give false here.
// The range test must come before the table is indexed.
bool has_chip_size(int32_t d) {
    return d >= 0 && d <= max_device && RUZI1Z[static_cast<size_t>(d)].xsize > 0 &&
           RUZI1Z[static_cast<size_t>(d)].ysize > 0;
}

const std::array<TSB_out, 9> SB_1_1 = {{
    {},
    {1, 1, 2, 1},
    {1, 2, 1, 2},
    {2, 1, 2, 3},
    {2, 2, 1, 4},
    {1, 1, 1, 1},
    {1, 2, 2, 2},
    {2, 1, 1, 3},
    {2, 2, 2, 4},
}};

const std::array<TSB_out, 9> SB_2_2 = {{
    {},
    {1, 1, 1, 1},
    {1, 2, 2, 2},
    {2, 1, 1, 3},
    {2, 2, 2, 4},
    {1, 1, 2, 1},
    {1, 2, 1, 2},
    {2, 1, 2, 3},
    {2, 2, 1, 4},
}};

const TKPE_SB_in_arr KPE_SB_in_arr = build_KPE_SB_in_arr();

}  // namespace Lib_fpga
