// Fabric coordinates and the tables in which the routers keep the occupation
// of the routing resources: switch-box multiplexers per position, plane and
// direction, the input multiplexers of every KPE position and the output
// multiplexers at switch-box positions; with the geometry helpers that
// placement, routing, timing and configuration share.
//
// KPE sites are 1..xsize by 1..ysize, the IO ring is 0 and size + 1, the
// switch-box ring reaches -1 and size + 2. A switch box stands where x + y is
// even. The tables are sized from the chip when the router sets them up; a
// cell of them is made when the router first reaches it (TSparseGrid), so a
// small design pays for the part of the device it uses.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "chip/fpga_generic_grid.h"
#include "chip/fpga_generic_sparse.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_elem.h"

namespace Fpga_generic {

using Lib_fpga::Tnet;
using Lib_fpga::TKPE_i;
using Lib_fpga::planes;

// One switch-box multiplexer.
struct TSB_rec {
    Tnet net{};  // occupying net; net[0] = -1 where no switch box stands
    Tnet maze_net{};
    Tnet KPE_out{};
    Tnet KPE_drive_out{};
    int32_t attrib = 0;  // kept by a reset
    int32_t conf_sb_mux = 0;   // -1 = not configured
    int32_t conf_sb_drive = 0; // -1 = not configured
    int32_t mux_arr_idx = 0;
    int64_t maze_nr = 0;
    int32_t quiet = 0;
};
using Tdir_arr = std::array<TSB_rec, 5>;            // directions 0..4
using TSB_planes = std::array<Tdir_arr, planes + 1>;  // planes 0..12

// One input multiplexer of a KPE position.
struct TKPE_inp {
    Tnet net{};
    Tnet net_i{};  // net the multiplexer is reserved for
    int32_t attrib = 0;
    int32_t mux = 0;  // kept by a reset
    int32_t conf_i_mux = 0;  // -1 = not configured
    int32_t inp_mux_arr_idx = 0;  // kept by a reset
    int32_t con_to_inp = 0;       // kept by a reset
    // [0][0] free count of the multiplexer; [p][0], [p][1] per plane 1..12
    std::array<std::array<int32_t, 2>, planes + 1> free_arr{};
    int32_t quiet = 0;
};

// What the free-input tests read of an input multiplexer, beside its record:
// they test far more inputs than a route takes, and the record is 150 bytes
// of a 2 KB position while here a plane's positions lie next to each other.
// net, net_i and free_rel (free_arr[0][0] - max_free_cnt) follow the record,
// made or not, by sync_inp_hot wherever it changes; a maze search's
// reservation of the input is kept here only. All zero is a reset input.
struct TKPE_inp_hot {
    Tnet net{};
    Tnet net_i{};
    int32_t free_rel = 0;
    int32_t resv_cnt = 0;
    Tnet maze_net{};
    int64_t maze_nr = 0;
};

// What the routers' tests of a switch-box multiplexer read, beside its
// record: a plane's positions lie 4 KB apart in the records and the wave and
// the line routers test far more multiplexers than they take, here 24 bytes
// a multiplexer, a plane's positions next to each other. net0_rel is net[0]
// less its start (-1 where no switch box stands, else 0); it and the other
// fields follow the record, made or not, by sync_SB_hot wherever it changes.
// All zero is a record as it starts.
struct TSB_hot {
    int32_t net0_rel = 0;
    int32_t net1 = 0;
    Tnet KPE_out{};
    int32_t mux_arr_idx = 0;
    int32_t attrib = 0;
};
using TSB_hot_dirs = std::array<TSB_hot, 5>;  // directions 0..4

// A switch box stands where x + y is even.
inline bool SB_exists(int32_t x, int32_t y) { return (static_cast<int64_t>(x) + y) % 2 == 0; }
// net[0] of a switch-box multiplexer at (x, y) as it starts.
inline int32_t SB_start_net0(int32_t x, int32_t y) { return SB_exists(x, y) ? 0 : -1; }

struct TKPE_pos {
    std::array<TKPE_inp, planes + 1> inp{};  // index 0 carries no multiplexer
    TKPE_i cnt_arr{};
    int32_t max_cnt = 0;
    int32_t max_inp = 0;
};

struct Tcon_rec {
    Tnet net{};
    int32_t con = 0;
};
// Element 0's net[0] holds the count.
using Tcon_arr = std::vector<Tcon_rec>;

// One KPE output multiplexer.
struct TKPE_out_rec {
    int32_t KPEplane = 0;
    int32_t conf_out_mux = 0;  // -1 = not configured
    int32_t coll_cnt = 0;
    int32_t repl_cnt = 0;
    Tcon_arr con_arr;
    int32_t quiet = 0;  // kept by a reset
};

// The output multiplexers of one position, planes 9..12.
struct TKPE_out_planes {
    std::array<TKPE_out_rec, 4> rec{};
    TKPE_out_rec& operator[](int32_t plane) { return rec[slot(plane)]; }
    const TKPE_out_rec& operator[](int32_t plane) const { return rec[slot(plane)]; }

private:
    static size_t slot(int32_t plane);
};

// The power reduction's byte per multiplexer: whether it carries a net,
// whether it is quiet, and the selection the reduction gave it.
namespace Quiet_mark {
inline constexpr uint8_t used = 1;
inline constexpr uint8_t quiet = 2;
inline constexpr uint8_t given = 4;  // made quiet by the reduction, its selection in bits 4..6
uint8_t set(uint8_t b, int32_t conf);
inline int32_t conf(uint8_t b) { return (b >> 4) & 7; }
}  // namespace Quiet_mark

// The bytes over the whole device, also where no table cell was made; the
// configuration reads the selections through conf_sb_mux, conf_i_mux and
// conf_out_mux. A table's reset drops its bytes.
struct TQuietMarks {
    TGrid<std::array<uint8_t, (planes + 1) * 5>> sb;  // [plane * 5 + direction], bounds of nets_SB_arr
    TGrid<std::array<uint8_t, planes + 1>> inp;       // bounds of KPE_inp_pos
    TGrid<std::array<uint8_t, 4>> out;                // [plane - 9], bounds of KPE_OUTMUX_arr
};

// The unit's fabric tables.
struct FabricTables {
    TSparseGrid<TSB_planes> nets_SB_arr;          // -1..xs + 2 by -1..ys + 2
    TSparseGrid<TKPE_pos> KPE_inp_pos;            // 0..xs + 2 by 0..ys + 2
    std::array<TZeroGrid<TKPE_inp_hot>, planes + 1> inp_hot;  // [i](x, y), bounds of KPE_inp_pos
    std::array<TZeroGrid<TSB_hot_dirs>, planes + 1> SB_hot;   // [plane](x, y)[dir], bounds of nets_SB_arr
    TSparseGrid<TKPE_out_planes> KPE_OUTMUX_arr;  // 0..xs by 0..ys
    int32_t max_free_cnt = 0;                     // set by the router's start-up
    TQuietMarks quiet_marks;
};

// Lengths of the connections arriving at inputs 0..7 of a switch-box
// multiplexer; 10000: no such input.
inline constexpr std::array<int32_t, 8> MUX_offs_big = {1, 0, 2, 4, 8, 12, 16, 20};
inline constexpr std::array<int32_t, 8> MUX_offs_sml = {1, 0, 2, 4, 10000, 10000, 10000, 10000};
inline constexpr std::array<int32_t, 8> MUX_offs = MUX_offs_big;
inline constexpr std::array<int32_t, 3> alt_dir = {0, 7, 8};
// [1][p]: partner plane of p; [2][p]: the output-multiplexer plane of p.
inline constexpr std::array<std::array<int32_t, 20>, 3> alt_plane = {{
    {},
    {0, 5, 6, 7, 8, 1, 2, 3, 4, 11, 12, 9, 10, 0, 0, 0, 0, 0, 0, 0},
    {0, 9, 10, 11, 12, 9, 10, 11, 12, 12, 11, 10, 9, 0, 0, 0, 0, 0, 0, 0},
}};

bool SB_big_exists(int32_t x, int32_t y);
// 1 (odd x, odd y), 2 (odd x, even y), 3 (even x, odd y), 4 (even, even);
// x or y <= 0 counts as odd.
int32_t KPEinput_4group_pos(int32_t x, int32_t y);
// Lower-left member of the 2x2 group of (x, y).
Lib_fpga::Tpos group_odd_corner(int32_t x, int32_t y);
// Position 1..8 inside the 8x8 tile (tx, ty) and the tile's first column and row (ox, oy).
void xy2tile_pos(int32_t x, int32_t y, int32_t& tx, int32_t& ty, int32_t& ox, int32_t& oy);
// Switch box reached by output out (1, 2) of the KPE at (x, y) on plane 1..12;
// other planes leave sx, sy unchanged; an output that reaches none stops the run.
void KPE_to_SB_OUTMUX_pos(int32_t x, int32_t y, int32_t out, int32_t plane, int32_t& sx, int32_t& sy);

void init_all_OUTMUX(int32_t xs, int32_t ys);
void init_out_mux(int32_t x, int32_t y, int32_t plane);
void init_all_KPE_inp_pos_SBs(int32_t xs, int32_t ys);
void init_KPE_inp_pos(int32_t x, int32_t y, int32_t i);
// Brings inp_hot[i](x, y) in step with the input's record.
void sync_inp_hot(int32_t x, int32_t y, int32_t i);
void init_nets_SB(int32_t x, int32_t y, int32_t plane, int32_t dir);
// Brings SB_hot[plane](x, y)[dir] in step with the multiplexer's record.
void sync_SB_hot(int32_t x, int32_t y, int32_t plane, int32_t dir);

// The power reduction's bytes from the tables: made cells as they are, the
// others as they start or as an earlier reduction left them (then true).
bool take_quiet_marks();
// Writes the reduction's selections into the made cells.
void put_quiet_marks();
// Configured selections (-1: none) as the configuration reads them: the
// reduction's where it gave one, else the table's; outside a table -1.
int32_t conf_sb_mux(int32_t x, int32_t y, int32_t plane, int32_t dir);
int32_t conf_i_mux(int32_t x, int32_t y, int32_t i);
int32_t conf_out_mux(int32_t x, int32_t y, int32_t plane);

// Next offset of the square spiral around the origin; start with
// x = y = 0, dx = 1, dy = 0, r = 0.
void next_spiral(int32_t& x, int32_t& y, int32_t& dx, int32_t& dy, int32_t& r);

void resize_box(Lib_fpga::Tpos pos, Lib_fpga::T_box& box);
bool check_in_box(const Lib_fpga::T_box& box, Lib_fpga::Tpos pos);
int32_t box_size(const Lib_fpga::T_box& box);
// The zero box and area 0 when the boxes do not overlap.
void calc_overlap(const Lib_fpga::T_box& b1, const Lib_fpga::T_box& b2, Lib_fpga::T_box& ov, int32_t& area);
Lib_fpga::Tpos_db distance(Lib_fpga::Tpos_db p1, Lib_fpga::Tpos_db p2);
double manh_dist(Lib_fpga::Tpos_db p1, Lib_fpga::Tpos_db p2);

}  // namespace Fpga_generic
