// Walk of one routed connection from the sink input back to its driver over
// the driver's route records: one element per passed resource, and the
// multiplexer settings the configuration will carry.
#include <algorithm>
#include <cstdlib>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_fabric.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

using Lib_fpga::Troute_rec;
using Lib_fpga::el_CP_lines;
using Lib_fpga::el_IM;
using Lib_fpga::el_KPE_RAM;
using Lib_fpga::el_OM;
using Lib_fpga::el_SBbig;
using Lib_fpga::el_SBbig_chg;
using Lib_fpga::el_SBdrv;
using Lib_fpga::el_SBsml;
using Lib_fpga::el_SBsml_chg;

namespace {

// Traces a routed connection backwards from its sink to its driver, adding a delay element for the
// resources it passes and storing multiplexer selects in the fabric tables. route_walk is the
// entry and expects state.from_net, state.to_net and state.cur_plane to be set. Walk::mode picks
// the path: nothing, one special element, carry lines, or input multiplexers followed by switch
// boxes and the output multiplexer. cur_pos and state.cur_plane say where the walk stands, and a
// route record is used if it fits them. Problems collect as bits in state.error, which end the
// loops.
Tdel_rec tmpl(const char* name, int32_t v = 0) {
    Tdel_rec r;
    r.name.set(name);
    r.val.rise = {v, v, v};
    r.val.fall = {v, v, v};
    return r;
}

// Element templates; their addresses identify them when carry passes merge.
const std::array<Tdel_rec, 8> del_inp{tmpl("in1"),       tmpl("in2"),       tmpl("in3"),       tmpl("in4"),
                                      tmpl("in_diag12"), tmpl("in_diag34"), tmpl("in_p_chng"), tmpl("in_p_chng")};
// Indexed by plane - 9, so the order must follow planes 9 to 12.
const std::array<Tdel_rec, 4> del_KPE_out_mux{tmpl("KPE_out_9"), tmpl("KPE_out_10"), tmpl("KPE_out_11"),
                                              tmpl("KPE_out_12")};
// Indexed by the select of a small switch box, 0 to 3. The entry for a signal coming from the KPE
// carries a delay value of 10; the others start at 0.
const std::array<Tdel_rec, 4> del_sb_sml{tmpl("sb_sml_KPE", 10), tmpl("sb_sml_dchng"), tmpl("sb_sml_2"),
                                         tmpl("sb_sml_4")};
// The same for a big switch box, whose select runs from 0 to 7.
const std::array<Tdel_rec, 8> del_sb_big{tmpl("sb_big_KPE", 10), tmpl("sb_big_dchng"), tmpl("sb_big_2"),
                                         tmpl("sb_big_4"),       tmpl("sb_big_8"),     tmpl("sb_big_12"),
                                         tmpl("sb_big_16"),      tmpl("sb_big_20")};
// Indexed by the select in the centre of a switch box. Entries 5 and 7 share a name but are
// separate objects, one for the change to the lower plane and one for the change to the higher
// plane.
const std::array<Tdel_rec, 8> del_sb_dir_chng{tmpl("sb_dchng_1"),  tmpl("sb_dchng_2"), tmpl("sb_dchng_3"),
                                              tmpl("sb_dchng_4"),  tmpl("sb_dchng_34"), tmpl("sb_p_chng"),
                                              tmpl("sb_dchng_12"), tmpl("sb_p_chng")};

int32_t inv_of(Lib_fpga::TCDF_elem k) { return path_inv_elem[static_cast<size_t>(k)]; }

// Pins count from 1, so row 0 is not a pin's list. A row without even its header entry is reported
// as null, which lets count_of read entry 0 of what it gets.
const Lib_fpga::T_route_row* row_of(const Lib_fpga::T_route_arr& a, int32_t o) {
    if (o < 1 || static_cast<size_t>(o) >= a.size() || a[static_cast<size_t>(o)].empty()) return nullptr;
    return &a[static_cast<size_t>(o)];
}
int32_t count_of(const Lib_fpga::T_route_row* r) {
    // The header's x holds the number of records. It is held between 0 and the last valid index,
    // so a walk that starts at this number stays inside the row.
    return r == nullptr ? 0 : std::clamp<int32_t>((*r)[0].x, 0, static_cast<int32_t>(r->size()) - 1);
}

// Hands out a reference into the fabric table, so callers set selects in place. Coordinates, plane
// (0 to 12) and direction (0 to 4, with 0 as the centre) are checked first because the inner index
// operations do not check them.
Fpga_generic::TSB_rec& sb(int32_t x, int32_t y, int32_t plane, int32_t dir) {
    auto& g = Fpga_generic::state.fabric.nets_SB_arr;
    if (!g.contains(x, y) || plane < 0 || plane > 12 || dir < 0 || dir > 4)
        throw Exceptions::RangeError("switch box x" + std::to_string(x) + "y" + std::to_string(y) + " plane " +
                                     std::to_string(plane) + " dir " + std::to_string(dir) + " outside the table");
    return g(x, y)[static_cast<size_t>(plane)][static_cast<size_t>(dir)];
}

std::string net_text() {
    return std::to_string(state.from_net[0]) + "_" + std::to_string(state.from_net[1]) + " -> " +
           std::to_string(state.to_net[0]) + "/" + std::to_string(state.to_net[1]);
}

// A multiplexer that an earlier walk set otherwise: the routing changed under
// the timing step without the router releasing it.
[[noreturn]] void mux_conflict(const std::string& what, int32_t x, int32_t y, int32_t plane, int32_t old_sel,
                               int32_t new_sel) {
    Console::writeln("FATAL ERROR: SDF Generation: " + what + " " + Strings_::pos_string(x, y) + " plane " +
                     std::to_string(plane) + " is set to " + std::to_string(old_sel) + ", net from " + net_text() +
                     " needs " + std::to_string(new_sel));
    Caeconst::halt_procedure(5);
}

// Walk state of one connection.
struct Walk {
    // route_walk fills these fields by position in a brace list, so their order must not change
    // without changing that list as well.
    TFPGA_sdf& sdf;
    Fpga_generic::TFPGA_generic& m;
    // outline and outpin name the driver, netindex and p the sink input.
    int32_t outline, outpin, netindex, p;
    Lib_fpga::TKPE_Elem& D;
    Lib_fpga::Tpos cur_pos{};
    // Set by cp_walk when the carry line goes on over switch boxes. routed then skips the input
    // multiplexers, and sb_walk skips its check of the entry direction.
    bool add_normal_routing = false;
    // Direction of the last input multiplexer record as stored, not translated, so that sb_walk
    // can compare it with the direction of its first record.
    int32_t cur_dir_inp = 0;

    // One list serves all loads of the output pin, so a record must belong to this connection and
    // stand at the current position. An x of -10 marks a record that is not to be used.
    bool matches(const Troute_rec& r) const {
        return r.x != -10 && m.Check_con(state.con, r.con_arr) > 0 && r.x == cur_pos.x && r.y == cur_pos.y;
    }
    // First record to look at: the connection's own last record through the
    // index of a long list, else the end of the list.
    int32_t start(const Lib_fpga::T_route_row* R, const Lib_fpga::TBox<Lib_fpga::T_hash_arr>& hash) const {
        const int32_t n = count_of(R);
        // Short lists are scanned from the end. Above 100 records an index gives the starting
        // point; the same limit decides in cp_walk and routed whether the index gets built.
        if (n <= 100) return n;
        const Fpga_utils::Tarr* idx = route_index(hash, outpin);
        // an index not built in this step may point at records of an older routing
        if (idx == nullptr || (*idx)[0] == 0) return n;
        // Slot 0 of the index tells whether it is filled, so connection 5 is found in slot 6. The
        // sum is made in 64 bits to avoid overflow. A connection outside the index gives 0, which
        // makes the calling walk find nothing and fail.
        const int64_t k = static_cast<int64_t>(state.con) + 1;
        if (state.con < 0 || k >= static_cast<int64_t>(idx->size())) return 0;
        return std::min((*idx)[static_cast<size_t>(k)], n);
    }
    Lib_fpga::Tpos pos_to(int32_t c) const {
        const auto& row = D.p_netline_arr[static_cast<size_t>(outpin)];
        if (c < 0 || static_cast<size_t>(c) >= row.size()) return {};
        return row[static_cast<size_t>(c)].pos_to;
    }
    void add(const Tdel_rec& r, int32_t sel, int32_t x, int32_t y, int32_t plane, int32_t dir, int32_t inv,
             Lib_fpga::TCDF_elem k) {
        sdf.add_del_arr(r, sel, x, y, plane, dir, inv, k);
    }
    void fail_now(int32_t flag) {
        state.error |= flag;
        sdf.stop_on_walk_error();
    }

    // Returns 0 for ordinary routing, 1 for carry or propagate lines, 2 and 3 for a single special
    // element and -1 for nothing to record. Later tests override earlier ones, so their order
    // matters: a sink with special_comp 2 fed from pin 9 of a plain driver first gets 3 and then
    // ends at -1.
    int32_t mode() {
        const auto& S = m.KPE_array.at(static_cast<size_t>(netindex));
        auto hard = [](int32_t k) { return k == 1 || k == 2 || k == 6 || k == 7 || k == 8 || k == 9; };
        int32_t mode = 0;
        if (p >= 12 && p <= 17 && D.p_CP_arr && !D.p_CP_arr->empty() && (*D.p_CP_arr)[0][0].x >= outpin &&
            count_of(row_of(*D.p_CP_arr, outpin)) >= 1)
            mode = 1;
        if (hard(D.special_comp) && (p == 18 || p == 19)) mode = 2;
        if (hard(S.special_comp)) {
            mode = -1;
            if (D.special_comp == 0 && (outpin == 9 || outpin == 10)) mode = 3;
        }
        // A side effect besides the result: state.con_glbout is set here for each connection, and
        // the next test already reads it.
        state.con_glbout = D.special_comp == 4;
        if (S.special_comp == 11 &&
            (state.con_glbout || outpin == 9 || outpin == 10 || (p == 9 && D.special_comp == -10)))
            mode = -1;
        if (S.special_comp == 2 || netindex == m.glbout || netindex == m.clkin) mode = -1;
        return mode;
    }

    // Carry and propagate lines; true when the walk goes on over switch boxes.
    bool cp_walk() {
        const auto& del = del_file();
        const auto& tile = del.KPE_del_tile_arr[Lib_fpga::ROUTING];
        state.ref_net = Tnet{netindex, p};
        const Lib_fpga::T_route_row* R = row_of(*D.p_CP_arr, outpin);
        // The index has to exist before start asks for it, and state.con has to be known before
        // pos_to and start use it.
        if (count_of(R) > 100) sdf.Init_hash_arr(outline, outpin, *D.p_CP_arr, D.p_hash_CP_arr);
        state.con = m.search_con(state.from_net, state.ref_net);
        cur_pos = pos_to(state.con);
        bool found = false;
        // The first record is compared with direction 2, since there is no earlier record to take
        // a direction from.
        int32_t prev_dir = 2;
        int32_t i = start(R, D.p_hash_CP_arr);
        state.p_last_del_rec = nullptr;
        while (i > 0 && state.error == 0) {
            const Troute_rec& r = (*R)[static_cast<size_t>(i)];
            if (r.inpin != state.cur_plane) {
                --i;
                continue;
            }
            // Record 1 takes the plain carry or propagate path element where later records take
            // the tile's own entry, for attributes 0, 2, 10 and 12.
            const bool clk_routing = i > 1;
            if (!matches(r)) {
                --i;
                continue;
            }
            found = true;
            int32_t attrib_i = r.attrib;
            if (r.inpin == 13) {
                add(del.del_CP_carry_path, 0, r.x, r.y - 1, 13, 0, 0, el_CP_lines);
            } else if (r.inpin == 16) {
                add(del.del_CP_prop_path, 0, r.x, r.y - 1, 16, 0, 0, el_CP_lines);
            } else if (r.inpin == 12 || r.inpin == 14 || r.inpin == 15 || r.inpin == 17) {
                // A change of direction selects the element one number lower: attribute 3 on plane
                // 14 becomes 2 on plane 12. The next line can still replace this with 0, because
                // it tests the stored attribute.
                if (prev_dir != r.dir) --attrib_i;
                if ((r.attrib == 3 || r.attrib == 13) && pos_to(state.con).x == pos_to(0).x) attrib_i = 0;
                // Holds while the element of this record is added and is cleared again at the end
                // of the pass.
                state.is_CP_line = attrib_i == 0 || attrib_i == 2 || attrib_i == 4 || attrib_i == 10 ||
                                   attrib_i == 11 || attrib_i == 14;
                const Tdel_rec* e = nullptr;
                int32_t plane = 0;
                switch (attrib_i) {
                    case 0: e = clk_routing ? &tile[14][5] : &del.del_CP_carry_path, plane = 14; break;
                    case 1: e = &tile[12][5], plane = 12; break;
                    case 2: e = clk_routing ? &tile[12][3] : &del.del_CP_carry_path, plane = 12; break;
                    case 3: e = &tile[14][3], plane = 14; break;
                    case 4: e = &del.del_bot_couty2; break;
                    case 5: e = &del.del_bot_glb_couty2; break;
                    case 6: e = &del.del_bot_SB_couty2; break;
                    case 7: e = &del.del_left_couty2; break;
                    case 8: e = &del.del_left_glb_couty2; break;
                    case 9: e = &del.del_left_SB_couty2; break;
                    case 10: e = clk_routing ? &tile[17][8] : &del.del_CP_prop_path, plane = 17; break;
                    case 11: e = &tile[15][8], plane = 15; break;
                    case 12: e = clk_routing ? &tile[15][6] : &del.del_CP_prop_path, plane = 15; break;
                    case 13: e = &tile[17][6], plane = 17; break;
                    case 14: e = &del.del_bot_pouty2; break;
                    case 15: e = &del.del_bot_glb_pouty2; break;
                    case 16: e = &del.del_bot_SB_pouty2; break;
                    case 17: e = &del.del_left_pouty2; break;
                    case 18: e = &del.del_left_glb_pouty2; break;
                    case 19: e = &del.del_left_SB_pouty2; break;
                    case 100: e = &del.del_CP_clkin, plane = 14; break;
                    case 110: e = &del.del_CP_enin, plane = 17; break;
                    default: break;
                }
                // Numbers without a case leave e null. No element is added then, but the position
                // below still moves.
                if (e != nullptr) add(*e, 0, r.x, r.y, plane, 0, 0, el_CP_lines);
                add_normal_routing = false;
                // The move follows the stored attribute, not the adjusted attrib_i, which serves
                // to choose the delay element. The step leads to the position where the next
                // record must stand, one row down or one column to the left. Attributes 6 and 16
                // stay in place and hand over to the switch boxes.
                switch (r.attrib) {
                    case 0: case 10: case 100: case 110: --cur_pos.y; break;
                    case 1: case 2: case 3: case 4: case 11: case 12: case 13: case 14: --cur_pos.x; break;
                    case 6: case 16: add_normal_routing = true; break;
                    default: break;
                }
            }
            state.is_CP_line = false;
            prev_dir = r.dir;
            // A set end flag means the path is finished early, so the switch box walk is dropped
            // too. Otherwise prev leads to the next record towards the driver, and 0 ends the
            // chain.
            if (state.end_add_del_arr) {
                add_normal_routing = false;
                i = 0;
            } else {
                i = r.prev;
            }
        }
        if (!found) fail_now(1);
        return add_normal_routing && state.error == 0;
    }

    void inp_walk() {
        const Lib_fpga::T_route_row* R = row_of(D.p_inp_mux_arr, outpin);
        bool any = false;
        int32_t i = start(R, D.p_hash_inp_mux_arr);
        while (i > 0 && state.error == 0) {
            const Troute_rec& r = (*R)[static_cast<size_t>(i)];
            if (r.inpin != state.cur_plane || !matches(r)) {
                --i;
                continue;
            }
            any = true;
            // The translated direction is both the select to store and the index into del_inp, so
            // it must lie in 0 to 7 before it is used.
            const int32_t cur_dir = trans_dir(r.dir);
            if (cur_dir < 0 || cur_dir > 7) {
                state.error |= 2;
                break;
            }
            auto& K = Fpga_generic::state.fabric.KPE_inp_pos;
            if (!K.contains(r.x, r.y)) {
                state.error |= 8;
                break;
            }
            auto& I = K(r.x, r.y).inp[static_cast<size_t>(state.cur_plane)];
            // The multiplexer must be assigned to the driver being traced. The bit lets this pass
            // finish and then ends the loop.
            if (I.net != state.from_net) state.error |= 8;
            // -1 means not set yet. Another connection of the net may share the multiplexer and
            // ask for the same select, but a different one stops the run.
            if (I.conf_i_mux != -1 && I.conf_i_mux != cur_dir)
                mux_conflict("input multiplexer", r.x, r.y, state.cur_plane, I.conf_i_mux, cur_dir);
            I.conf_i_mux = cur_dir;
            add(del_inp[static_cast<size_t>(cur_dir)], cur_dir, r.x, r.y, state.cur_plane, 0, inv_of(el_IM), el_IM);
            // A position with a switch box is left by two steps and one without by a single step:
            // from x = 7 with a box, direction 0 leads to x = 5. The diagonal cases move by one on
            // both axes whatever offs is.
            const int32_t offs = Fpga_generic::SB_exists(r.x, r.y) ? 2 : 1;
            switch (cur_dir) {
                case 0: cur_pos.x -= offs; break;
                case 1: cur_pos.y -= offs; break;
                case 2: cur_pos.x += offs; break;
                case 3: cur_pos.y += offs; break;
                case 4: --cur_pos.x, --cur_pos.y; break;
                case 5: ++cur_pos.x, ++cur_pos.y; break;
                // The last two directions change the plane and keep the position, so the next
                // record must stand here on the new plane.
                case 6: state.cur_plane = Fpga_generic::alt_plane[1][static_cast<size_t>(state.cur_plane)]; break;
                default: state.cur_plane = Fpga_generic::alt_plane[2][static_cast<size_t>(state.cur_plane)]; break;
            }
            cur_dir_inp = r.dir;
            i = r.prev;
        }
        // An empty result stops the run at once, as the switch box walk could not know where to
        // start.
        if (!any) fail_now(1);
    }

    void sb_walk() {
        const Lib_fpga::T_route_row* R = row_of(D.p_route_mux_arr, outpin);
        // Records of the global output are accepted on whatever plane they stand, since its walk
        // does not follow cur_plane.
        const bool glb = m.glbout > 0 && outline == m.glbout;
        bool first = true, found = false;
        int32_t i = start(R, D.p_hash_route_mux_arr);
        while (i > 0 && state.error == 0) {
            // Reset for each record, so the value after the loop tells whether the chain was
            // followed to its end. A lost chain scans down to 0 without a match and is reported
            // after the loop.
            found = false;
            const Troute_rec& r = (*R)[static_cast<size_t>(i)];
            if ((r.inpin != state.cur_plane && !glb) || !matches(r)) {
                --i;
                continue;
            }
            // The first switch box must drive the direction from which the input multiplexer takes
            // its signal.
            if (!add_normal_routing && first && cur_dir_inp >= 1 && cur_dir_inp <= 4 && cur_dir_inp != r.dir)
                state.error |= 0x200;
            first = false;
            found = true;
            int32_t mux_sel = -1, offs = 0;
            Lib_fpga::Tpos pos_offs{0, 0};
            const bool big = Fpga_generic::SB_big_exists(r.x, r.y);
            if (r.prev != 0) {
                const Troute_rec& q = (*R)[static_cast<size_t>(std::clamp(r.prev, 0, count_of(R)))];
                // Points from this box to the one that feeds it. offs is the sum of both
                // distances, so a source at x + 4 gives {4, 0} and 4. A diagonal step also has a
                // sum of 2, like a straight step of two, and is therefore tested before the table
                // is searched.
                pos_offs = {q.x - r.x, q.y - r.y};
                offs = std::abs(pos_offs.x) + std::abs(pos_offs.y);
                if (offs == 0) mux_sel = 0;
                else if (pos_offs.x == 1 && pos_offs.y == 1) mux_sel = 5;
                else if (pos_offs.x == -1 && pos_offs.y == -1) mux_sel = 7;
                else {
                    const auto& T = big ? Fpga_generic::MUX_offs_big : Fpga_generic::MUX_offs_sml;
                    for (int32_t j = 2; j <= 7 && mux_sel < 0; ++j)
                        if (T[static_cast<size_t>(j)] == offs) mux_sel = j;
                    if (mux_sel < 0) state.error |= 4;
                }
            } else {
                // Without a previous record the driver itself feeds this box, so the driver noted
                // in the fabric must be the traced net. The select is 1, or 7 for the global
                // output.
                const Tnet drv = sb(r.x, r.y, r.inpin, r.dir).KPE_drive_out;
                mux_sel = (m.glbout > 0 && drv[0] == m.glbout) ? 7 : 1;
                if (drv != state.from_net) {
                    Console::writeln(Strings_::frstr(drv[0], 5) + Strings_::frstr(drv[1], 5));
                    Console::writeln("outline: " + Strings_::frstr(state.from_net[0], 5) +
                                     Strings_::frstr(state.from_net[1], 5) + "   netline: " +
                                     Strings_::frstr(state.ref_net[0], 5) + Strings_::frstr(state.ref_net[1], 5));
                    state.error |= 0x40;
                }
            }
            // record 0 is the list's header: the driver itself, no direction
            const int32_t prev_dir0 = r.prev > 0 ? (*R)[static_cast<size_t>(std::min(r.prev, count_of(R)))].dir : 0;
            if (r.dir == 0) {
                Fpga_generic::TSB_rec& S = sb(r.x, r.y, r.inpin, 0);
                const Lib_fpga::TCDF_elem SB_type = big ? el_SBbig_chg : el_SBsml_chg;
                int32_t prev_dir = prev_dir0;
                bool plane_changed = false;
                // Two centre records at the same position on neighbouring planes mean a plane
                // change inside the box. From plane 6 to plane 5 the select is 5, from plane 6 to
                // plane 7 it is 7, and the walk goes on in the new plane.
                if (prev_dir == 0 && r.prev != 0) {
                    const Troute_rec& q = (*R)[static_cast<size_t>(r.prev)];
                    if (q.x == r.x && q.y == r.y && (q.inpin == r.inpin - 1 || q.inpin == r.inpin + 1)) {
                        const int32_t mux_sel2 = q.inpin == r.inpin - 1 ? 5 : 7;
                        const int32_t next_plane = q.inpin == r.inpin - 1 ? state.cur_plane - 1 : state.cur_plane + 1;
                        if (S.conf_sb_mux != -1 && S.conf_sb_mux != mux_sel2)
                            mux_conflict("switch box", r.x, r.y, r.inpin, S.conf_sb_mux, mux_sel2);
                        S.conf_sb_mux = mux_sel2;
                        add(del_sb_dir_chng[static_cast<size_t>(mux_sel2)], mux_sel2, r.x, r.y, r.inpin, 0,
                            inv_of(SB_type), SB_type);
                        state.cur_plane = next_plane;
                        plane_changed = next_plane >= 1 && next_plane <= 12;
                    }
                }
                // A centre fed from no side takes its source from mux_sel: 1 for the driver, 5 or
                // 7 for the diagonals. Subtracting 1 gives the select, so {1, 1} ends as select 4
                // and {-1, -1} as 6, while a feeding direction 3 gives 2.
                if (prev_dir == 0) prev_dir = mux_sel;
                if (S.net != state.from_net) state.error |= 0x10;
                const int32_t mux_sel2 = prev_dir - 1;
                // after a plane change the select belongs to the centre of the
                // plane the walk went on to, where its record stands, not to the
                // centre that takes the other plane
                (plane_changed ? sb(r.x, r.y, state.cur_plane, 0) : S).conf_sb_mux = mux_sel2;
                const int32_t diag_inv = (mux_sel2 >= 4 && mux_sel2 <= 7) ? ex_0_1(inv_of(SB_type)) : inv_of(SB_type);
                // a plane change inside the box leaves no select here
                if (mux_sel2 >= 0 && mux_sel2 <= 7)
                    add(del_sb_dir_chng[static_cast<size_t>(mux_sel2)], mux_sel2, r.x, r.y, state.cur_plane, 0,
                        diag_inv, SB_type);
            } else {
                Fpga_generic::TSB_rec& T = sb(r.x, r.y, r.inpin, r.dir);
                // mux_sel is 1 for the driver and 0 for the same box, while the element tables
                // list the KPE first and the direction change second. ex_0_1 sits between the two
                // numberings.
                const int32_t mux_sel2 = ex_0_1(mux_sel);
                bool dir_change = true;
                const Fpga_generic::TSB_rec& C = sb(r.x, r.y, r.inpin, 0);
                // A signal that turns must come through the centre of this box, so that centre has
                // to belong to the same net. Bit 1 of attrib exempts a multiplexer from the test.
                if ((T.attrib & 2) == 0 && r.dir != prev_dir0) {
                    dir_change = false;
                    if (prev_dir0 == 0) {
                        if (C.net != state.from_net) {
                            Console::writeln("FATAL ERROR: direction change mux is blocked by the wrong net!");
                            Caeconst::halt_procedure(5);
                        }
                        dir_change = true;
                    }
                }
                if (!dir_change) {
                    // reported and passed over: the walk needs no answer to go on
                    Console::writeln("Error: direction change is failed  ");
                    Console::writeln("outline: " + std::to_string(outline) + "  CD_MUX outline: " +
                                     std::to_string(C.net[0]));
                }
                if (T.conf_sb_mux != -1 && T.conf_sb_mux != mux_sel2)
                    mux_conflict("switch box", r.x, r.y, r.inpin, T.conf_sb_mux, mux_sel2);
                T.conf_sb_mux = mux_sel2;
                const Lib_fpga::TCDF_elem SB_type = Fpga_generic::SB_big_exists(cur_pos.x, cur_pos.y) ? el_SBbig : el_SBsml;
                const Tdel_rec* e = nullptr;
                // A select outside the table's range adds no element, though it has already been
                // stored above.
                if (big && mux_sel2 >= 0 && mux_sel2 <= 7) e = &del_sb_big[static_cast<size_t>(mux_sel2)];
                if (!big && mux_sel2 >= 0 && mux_sel2 <= 3) e = &del_sb_sml[static_cast<size_t>(mux_sel2)];
                if (e != nullptr) add(*e, mux_sel2, r.x, r.y, state.cur_plane, r.dir, inv_of(SB_type), SB_type);
                // Wires of 8 or more from a big box pass an extra driver in the box that feeds
                // them, so a second element is added at the source position.
                if (!state.end_add_del_arr && SB_type == el_SBbig && offs >= 8) {
                    const Lib_fpga::Tpos drv{cur_pos.x + pos_offs.x, cur_pos.y + pos_offs.y};
                    int32_t tx = 0, ty = 0, ox = 0, oy = 0;
                    Fpga_generic::xy2tile_pos(drv.x, drv.y, tx, ty, ox, oy);
                    // The sign is turned so that the distance runs from the source to this box. A
                    // source at x + 12 gives -12, which inverts when tx is 5 to 8 and does not
                    // when it is 1 to 4.
                    const int32_t drv_offs = -(pos_offs.x + pos_offs.y);
                    const int32_t t = pos_offs.x != 0 ? tx : ty;
                    const bool low = t >= 1 && t <= 4, high = t >= 5 && t <= 8;
                    const int32_t drv_inv =
                        ((low && (drv_offs == -20 || drv_offs == -8 || drv_offs == 8 || drv_offs == 12)) ||
                         (high && (drv_offs == -12 || drv_offs == -8 || drv_offs == 8 || drv_offs == 20)))
                            ? 1
                            : 0;
                    add(del_file().del_sb_drv, 1, drv.x, drv.y, state.cur_plane, r.dir, drv_inv, el_SBdrv);
                    sb(drv.x, drv.y, r.inpin, r.dir).conf_sb_drive = 1;
                }
            }
            // Steps to the source box, where the next record must match. At the last record the
            // offset is {0, 0} and the walk stays at the box the driver feeds.
            cur_pos = {cur_pos.x + pos_offs.x, cur_pos.y + pos_offs.y};
            i = state.end_add_del_arr ? 0 : r.prev;
        }
        if (!found && state.error == 0) fail_now(1);
    }

    void out_mux() {
        const int32_t plane = state.cur_plane;
        // Other planes have no output multiplexer, and the element table is indexed by plane - 9.
        if (plane < 9 || plane > 12) return;
        const Tdel_arr& A = state.del_arr;
        // Entry 0 of del_arr is a header that keeps the number of elements in val.rise[0].
        const int32_t n = A.empty() ? 0 : A[0].val.rise[0];
        if (n >= 1) {
            int32_t k = n;
            // An output multiplexer element at the end is stepped over to reach the switch box
            // before it. That box must use select 0, the input from the KPE; anything else sets an
            // error unless the driver is the global output.
            if (A[static_cast<size_t>(n)].con_type == el_OM && n >= 2) k = n - 1;
            if (A[static_cast<size_t>(k)].conf_mux != 0) {
                if (m.glbout > 0 && outline == m.glbout) return;
                state.error |= 0x80;
            }
        }
        // only a logic cell has output multiplexers
        const uint32_t type = static_cast<uint32_t>(m.KPE_type_val(outline));
        if ((type & 0xC0000000u) != 0xC0000000u) return;
        cur_pos = D.place_pos;
        m.KPE_to_SB_OUTMUX_pos(cur_pos.x, cur_pos.y, outpin, plane, cur_pos.x, cur_pos.y);
        auto& grid = Fpga_generic::state.fabric.KPE_OUTMUX_arr;
        if (!grid.contains(cur_pos.x, cur_pos.y)) {
            state.error |= 0x80;
            return;
        }
        auto& O = grid(cur_pos.x, cur_pos.y)[plane];
        const int32_t i = m.Check_con_OUTMUX(state.con, O.con_arr);
        // A connection that is not listed at this multiplexer leaves its select untouched.
        if (i < 1) return;
        if (O.con_arr[static_cast<size_t>(i)].net != state.from_net) state.error |= 0x80;
        const int32_t KPE_input = m.KPEinput_4group(outline);
        // The table stores the input counted from 0, while the element gets it counted from 1:
        // input 3 is stored as 2. A differing earlier value sets an error bit here instead of
        // stopping at once, and is then overwritten.
        if (O.conf_out_mux != -1 && O.conf_out_mux != KPE_input - 1) state.error |= 0x100;
        O.conf_out_mux = KPE_input - 1;
        // An element of this type at the end means the multiplexer is already recorded, so no
        // second one is added; the select has still been stored.
        if (n >= 1 && A[static_cast<size_t>(n)].con_type == el_OM) return;
        add(del_KPE_out_mux[static_cast<size_t>(plane - 9)], KPE_input, cur_pos.x, cur_pos.y, plane, 0, inv_of(el_OM),
            el_OM);
    }

    void routed() {
        if (add_normal_routing) {
            const Lib_fpga::T_route_row* R = row_of(D.p_route_mux_arr, outpin);
            if (count_of(R) < 1) {
                fail_now(1);
                return;
            }
            // Coming from a carry line there is no input multiplexer to give the plane, so the
            // first record supplies it. The position then moves down by at most four rows to reach
            // a switch box.
            state.cur_plane = (*R)[1].inpin;
            for (int32_t g = 0; g < 4 && !Fpga_generic::SB_exists(cur_pos.x, cur_pos.y); ++g) --cur_pos.y;
            state.con = 0;
        } else {
            state.ref_net = Tnet{netindex, p};
            // Both indexes are prepared before the walks, because start reads them for long lists.
            if (count_of(row_of(D.p_inp_mux_arr, outpin)) > 100)
                sdf.Init_hash_arr(outline, outpin, D.p_inp_mux_arr, D.p_hash_inp_mux_arr);
            if (count_of(row_of(D.p_route_mux_arr, outpin)) > 100)
                sdf.Init_hash_arr(outline, outpin, D.p_route_mux_arr, D.p_hash_route_mux_arr);
            state.con = m.search_con(state.from_net, state.ref_net);
            cur_pos = pos_to(state.con);
            inp_walk();
            // An error or an early end makes the switch box walk pointless, as the position is no
            // longer the start of one.
            if (state.error != 0 || state.end_add_del_arr) return;
        }
        sb_walk();
        if (state.error != 0) return;
        out_mux();
    }
};

}  // namespace

// Does nothing while no bit is set, so it can be called at any point. The bits are printed as one
// decimal number: 0x10 and 0x80 together show as 144. The plane printed is the one where the walk
// stood.
void TFPGA_sdf::stop_on_walk_error() {
    if (state.error == 0) return;
    Console::writeln();
    Console::writeln("FATAL ERROR: SDF Generation: net from " + std::to_string(state.from_net[0]) + "_" +
                     std::to_string(state.from_net[1]) + " -> " + std::to_string(state.to_net[0]) + "/" +
                     std::to_string(state.cur_plane) + "   Error: " + std::to_string(state.error));
    Caeconst::halt_procedure(5);
}

void TFPGA_sdf::route_walk(int32_t netindex, int32_t p, int32_t x, int32_t y) {
    // Error bits are only ever added during a walk, so they must be cleared before each
    // connection.
    state.con = 0;
    state.error = 0;
    const int32_t outline = state.from_net[0], outpin = state.from_net[1];
    // The driver number indexes KPE_array below, so numbers outside the component lines, such as
    // ports, are stopped here with their own message.
    if (outline < 1 || outline >= Newnet::component_end()) {
        Console::writeln("FATAL ERROR: SDF Generation: input " + std::to_string(netindex) + "/" + std::to_string(p) +
                         " is driven by the port line " + std::to_string(outline));
        Caeconst::halt_procedure(5);
    }
    Walk w{*this, *nl, outline, outpin, netindex, p, nl->KPE_array.at(static_cast<size_t>(outline)), {x, y}};
    const int32_t mode = w.mode();
    if (mode == 2 || mode == 3) {
        // A special element needs no walk. Entry 1 of the driver's pin supplies the position, and
        // one element stands for the whole connection.
        state.con = 1;
        const Lib_fpga::Tpos at = w.pos_to(1);
        const Tdel_rec& e = mode == 3 ? del_file().KPE_del_tile_arr[Lib_fpga::ARBLUT][18][9] : del_file().del_special_RAM_I;
        add_del_arr(e, 0, at.x, at.y, 0, 0, 0, el_KPE_RAM);
        return;
    }
    if (mode == -1) return;
    // If cp_walk returns false, the carry lines covered the whole path. If it returns true,
    // add_normal_routing is set and routed continues from the position reached.
    if (mode == 1 && !w.cp_walk()) return;
    w.routed();
}

}  // namespace Fpga_sdf
