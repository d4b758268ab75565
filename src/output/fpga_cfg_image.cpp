/*
 * Turns the placed and routed model into latch bytes, one image entry per 2x2 group, stored at the
 * group's coordinates plus one. init_CFG has to run first, since it sets the core size that the
 * loops and the core test depend on. Gen_CFG_array then sorts the edge records, walks the groups
 * at odd coordinates and lets the fill helpers each write their own range of an entry. Order
 * matters there: output multiplexer bits are ORed into bytes that the site step assigns, and a big
 * switch box may set drive bits in the entry of another group. Inconsistencies in the model end
 * the run with a message.
 */
#include "output/fpga_cfg_image.h"

#include <algorithm>
#include <string>

#include "chip/fpga_generic_fabric.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"
#include "netlist/netprint_cfg.h"
#include "output/fpga_cfg_state.h"

namespace Fpga_cfg {

namespace {

using Fpga_generic::TFPGA_generic;
using Lib_fpga::Tpos;
using Strings_::fstr;

// Slot values from this number upward are not element numbers and must not be used as an index.
constexpr int32_t unusable_slot = 2000000000;
constexpr int32_t exit_config = 6;
constexpr int32_t exit_combine = 10;

// An element number of a site slot; marks and unusable slots are no element.
bool is_elem(int32_t e) { return e > 0 && e < unusable_slot; }

[[noreturn]] void stop(const std::string& line, int32_t code) {
    Console::writeln(line);
    Caeconst::halt_procedure(code);
}

std::string pos_xy(Tpos p) { return "(" + fstr(p.x) + ":" + fstr(p.y) + ")"; }

// The reference is taken from P straight after the test, so this relies on halt_internal not
// returning.
const Caeconst::Tnetline& netline_of(const TFPGA_generic& nl, int32_t e) {
    const Caeconst::Tnetline* P = nl.Net ? nl.Net->netline(e) : nullptr;
    if (P == nullptr) Caeconst::halt_internal("FATAL internal ERROR: netline of element " + fstr(e) + " not found");
    return *P;
}

// The static empty array gives callers a valid reference when the model has no pins; they must
// then test for empty before reading element 0.
const Lib_fpga::Tpin_array& pins_of(const TFPGA_generic& nl) {
    static const Lib_fpga::Tpin_array no_pins;
    return nl.Pin_array ? *nl.Pin_array : no_pins;
}

// A multiplexer setting as it enters the image: -1 (not used) gives no bits.
uint32_t setting(int32_t v) { return v == -1 ? 0u : static_cast<uint32_t>(v); }

int32_t sb_mux(Tpos sb, int32_t plane, int32_t d) { return Fpga_generic::conf_sb_mux(sb.x, sb.y, plane, d); }
// A position outside the table yields -1, the same value that fill_big_sb skips as "no drive".
int32_t sb_drive(Tpos sb, int32_t plane, int32_t d) {
    const auto& t = Fpga_generic::state.fabric.nets_SB_arr;
    if (!t.contains(sb.x, sb.y)) return -1;
    return t(sb.x, sb.y)[static_cast<size_t>(plane)][static_cast<size_t>(d)].conf_sb_drive;
}
int32_t in_mux(int32_t x, int32_t y, int32_t n) { return Fpga_generic::conf_i_mux(x, y, n); }
int32_t out_mux(int32_t x, int32_t y, int32_t q) { return Fpga_generic::conf_out_mux(x, y, q); }

// Rounds down to an even number for negative values too: 7 becomes 6 and -1 becomes -2. Rounding
// -1 to 0 would make a target beyond the rim look like a valid image index.
int32_t even_floor(int32_t v) { return v >= 0 ? v - v % 2 : -((-v + 1) / 2 * 2); }

// Latch byte k (1..112) of an image entry.
uint8_t& latch(TCFG_latches& e, int32_t k) { return e.CFG_latches.at(static_cast<size_t>(k)); }

// Takes image indexes, which are coordinates plus one, and gives nullptr outside the image.
TCFG_latches* entry_at(int32_t i, int32_t j) {
    auto& cfg = state.CFG;
    if (i < 0 || j < 0 || static_cast<size_t>(i) >= cfg.size() || static_cast<size_t>(j) >= cfg[static_cast<size_t>(i)].size())
        return nullptr;
    return &cfg[static_cast<size_t>(i)][static_cast<size_t>(j)];
}

// p is the site's place in the group, 0 to 3. Each site owns ten bytes, seven combinational and
// then three sequential: p = 2 fills latches 21 to 27 and 28 to 30, and its input multiplexers
// take 53 to 58.
void fill_core_site(TCFG_latches& E, int32_t X, int32_t Y, int32_t p) {
    uint64_t seq = 0, comb = 0;
    int32_t code = 0;
    Gen_combined_cfg(X, Y, true, seq, comb, code);
    if (seq != 0 || comb != 0) {
        for (int32_t b = 0; b < 7; ++b) latch(E, 10 * p + 1 + b) = static_cast<uint8_t>(comb >> (8 * b));
        for (int32_t b = 0; b < 3; ++b) latch(E, 10 * p + 8 + b) = static_cast<uint8_t>(seq >> (8 * b));
    }
    E.FF_init[static_cast<size_t>(p)] = code;
    // Two selections share a byte, the odd input in bits 0 to 2 and the even one in bits 3 to 5: 5
    // and 2 give 5 + 16 = 21. Bits 6 and 7 stay free for fill_out_mux.
    for (int32_t m = 0; m <= 5; ++m)
        latch(E, 41 + 6 * p + m) =
            static_cast<uint8_t>(setting(in_mux(X, Y, 2 * m + 1)) | (setting(in_mux(X, Y, 2 * m + 2)) << 3));
}

void fill_rim_site(const TFPGA_generic& nl, TCFG_latches& E, int32_t X, int32_t Y, int32_t l, int32_t k) {
    // Coordinate -1 has no slot of its own and looks up the element at 0, so both sites of a low
    // rim group can find the same element and write the same bytes.
    const int32_t Xp = X == -1 ? 0 : X;
    const int32_t Yp = Y == -1 ? 0 : Y;
    const int32_t n = nl.KPEpos.contains(Xp, Yp) ? nl.KPEpos(Xp, Yp)[0] : 0;
    if (is_elem(n)) {
        Lib_fpga::Tbyte_arr b;
        Netprint::Gen_Buffer_CFG(netline_of(nl, n), nl.KPE_array, pins_of(nl), b);
        // Element 0 of b is skipped, and the bound keeps a longer array from running past the 112
        // latches.
        for (size_t i = 1; i < b.size() && i <= 112; ++i) E.CFG_latches[i] = b[i];
    }
    const auto& edges = nl.edge_arr;
    if (edges.empty()) return;
    // The side field of record 0 holds the number of records. It is clamped so that a negative or
    // too large count cannot lead outside the vector.
    const size_t count = std::min(static_cast<size_t>(std::max(edges[0].side, 0)), edges.size() - 1);
    const Fpga_generic::Tedge_rec key{X, Y, 0, 0};
    const auto first = edges.begin() + 1, last = first + static_cast<std::ptrdiff_t>(count);
    // The binary search needs the ascending order that Gen_CFG_array sets up beforehand.
    // sort_edge_arr_cmp means "greater", so its arguments are swapped to get "less". Of several
    // records for one site, the first is used.
    const auto it = std::lower_bound(first, last, key, [](const auto& a, const auto& b) { return sort_edge_arr_cmp(b, a); });
    if (it == last || it->x != X || it->y != Y) return;
    // Sides 1 to 3 take three bytes per site and side 4 takes six; another value writes nothing.
    // The second site follows the first, so side 4 uses latches 14 to 19 and then 20 to 25.
    const int32_t size = it->side >= 1 && it->side <= 3 ? 3 : it->side == 4 ? 6 : 0;
    const int32_t offs = l == 2 || k == 2 ? size : 0;
    for (int32_t b = 0; b < size; ++b) latch(E, 14 + offs + b) = static_cast<uint8_t>(it->edge_cfg >> (8 * b));
}

void fill_big_sb(TCFG_latches& E, Tpos big) {
    // Five selections of three bits fill 15 bits, stored in two bytes. Each pair of planes has
    // five latches, with the middle one left for the drives: plane 3 goes to 70 and 71, plane 4 to
    // 73 and 74.
    for (int32_t p = 1; p <= 12; ++p) {
        uint32_t v = 0;
        for (int32_t d = 0; d <= 4; ++d) v |= setting(sb_mux(big, p, d)) << (3 * d);
        const int32_t b = 65 + 5 * ((p + 1) / 2 - 1) + (p % 2 == 0 ? 3 : 0);
        latch(E, b) = static_cast<uint8_t>(v);
        latch(E, b + 1) = static_cast<uint8_t>(v >> 8);
    }
    int32_t tx = 0, ty = 0, ox = 0, oy = 0;
    Fpga_generic::xy2tile_pos(big.x, big.y, tx, ty, ox, oy);
    const bool core = check_on_die_core_cfg(big.x, big.y);
    for (int32_t k = 1; k <= 6; ++k)
        for (int32_t i = 0; i <= 1; ++i)
            for (int32_t d = 1; d <= 4; ++d) {
                const int32_t drive = sb_drive(big, 2 * k - 1 + i, d);
                if (drive == -1) continue;
                Tpos t = big;
                int32_t dd = d;
                if (core) {
                    // In the core, a drive whose target lies four sites away within the tile is
                    // stored with that box, under the opposite direction. With tx = 3, direction 1
                    // goes to x + 4 as direction 3. Otherwise the drive stays with its own box.
                    if (d == 1 && tx <= 4) t.x = big.x + 4, dd = 3;
                    else if (d == 2 && ty <= 4) t.y = big.y + 4, dd = 4;
                    else if (d == 3 && tx >= 5) t.x = big.x - 4, dd = 1;
                    else if (d == 4 && ty >= 5) t.y = big.y - 4, dd = 2;
                }
                // Possible when a core size is even but no multiple of 8:
                // the drive would land beyond the image.
                TCFG_latches* target = entry_at(even_floor(t.x + 1), even_floor(t.y + 1));
                if (target == nullptr)
                    stop("FATAL ERROR: Big Switch box " + pos_xy(big) + " drives outside the configuration image",
                         exit_config);
                // ORed because several boxes can set bits in one latch, and the target group may
                // be filled before or after this one. Plane 4 (k = 2, i = 1) stored as direction 3
                // sets bit 6 of latch 72.
                latch(*target, 67 + 5 * (k - 1)) |=
                    static_cast<uint8_t>(static_cast<uint32_t>(drive) << (4 * i + dd - 1));
            }
}

void fill_small_sb(TCFG_latches& E, Tpos small) {
    // Direction 0 has three bits and the others two, 11 in all, within a 12-bit slot per plane. An
    // odd and an even plane make three bytes: planes 3 and 4 go to latches 98 to 100. The shift by
    // 24 then empties w for the next pair.
    static constexpr int32_t dir_shift[5] = {0, 3, 5, 7, 9};
    uint64_t w = 0;
    for (int32_t p = 1; p <= 12; ++p) {
        const int32_t offs = p % 2 == 0 ? 12 : 0;
        for (int32_t d = 0; d <= 4; ++d) w |= static_cast<uint64_t>(setting(sb_mux(small, p, d))) << (offs + dir_shift[d]);
        if (p % 2 == 0) {
            const int32_t c = 95 + 3 * (p / 2 - 1);
            for (int32_t b = 0; b < 3; ++b) latch(E, c + b) = static_cast<uint8_t>(w >> (8 * b));
            w >>= 24;
        }
    }
}

// Puts the two-bit output selections into bits 6 and 7 of latches 55 to 58 and 61 to 64, whose
// lower bits hold input selections. It must run after fill_core_site, which assigns whole bytes
// and would wipe these bits.
void fill_out_mux(TCFG_latches& E, int32_t x, int32_t y) {
    const struct {
        int32_t x, y, base;
    } sites[2] = {{x, y, 55}, {x + 1, y + 1, 61}};
    for (const auto& s : sites)
        for (int32_t q = 9; q <= 12; ++q) {
            const int32_t v = out_mux(s.x, s.y, q);
            if (v != -1) latch(E, s.base + q - 9) |= static_cast<uint8_t>(static_cast<uint32_t>(v) << 6);
        }
}

// A group of the core that the design and the routing left alone: no site
// in use, no table cell made, no selection other than 0 or none. Its entry
// stays blank, as filling it would leave it; drives of other boxes may still
// be ORed into it.
bool plain_group(const TFPGA_generic& nl, int32_t x, int32_t y) {
    const auto& f = Fpga_generic::state.fabric;
    const auto& q = f.quiet_marks;
    // A mark counts only if its given flag is set and its selection is not 0, since a selection of
    // 0 leaves the same bits as none.
    auto zero_selections = [](const auto& bytes, size_t from) {
        for (size_t k = from; k < bytes.size(); ++k)
            if ((bytes[k] & Fpga_generic::Quiet_mark::given) != 0 && Fpga_generic::Quiet_mark::conf(bytes[k]) != 0)
                return false;
        return true;
    };
    for (int32_t dx = 0; dx <= 1; ++dx)
        for (int32_t dy = 0; dy <= 1; ++dy) {
            const int32_t X = x + dx, Y = y + dy;
            // A group with a site off the core is never plain, so the rim is always filled. The
            // next line also rejects marks such as -1, because they too can produce latch bits.
            if (!check_on_die_core_cfg(X, Y) || !nl.KPEpos.contains(X, Y)) return false;
            if (nl.KPEpos(X, Y)[0] != 0 || nl.KPEpos(X, Y)[1] != 0) return false;
            if (f.KPE_inp_pos.contains(X, Y) && f.KPE_inp_pos.made(X, Y)) return false;
            if (q.inp.contains(X, Y) && !zero_selections(q.inp(X, Y), 0)) return false;
        }
    for (const Tpos b : {Tpos{x, y}, Tpos{x + 1, y + 1}}) {
        if (f.nets_SB_arr.contains(b.x, b.y) && f.nets_SB_arr.made(b.x, b.y)) return false;
        if (f.KPE_OUTMUX_arr.contains(b.x, b.y) && f.KPE_OUTMUX_arr.made(b.x, b.y)) return false;
        if (q.sb.contains(b.x, b.y) && !zero_selections(q.sb(b.x, b.y), 0)) return false;
        if (q.out.contains(b.x, b.y) && !zero_selections(q.out(b.x, b.y), 0)) return false;
    }
    return true;
}

}  // namespace

// The four extra rows and columns cover coordinates -1 to size + 2. Element 0 of each entry is the
// byte count, so latch numbers can be used directly as indexes.
void init_CFG(int32_t xsize, int32_t ysize) {
    state.xsize_i = xsize;
    state.ysize_i = ysize;
    TCFG_latches blank;
    blank.CFG_latches.assign(113, 0);
    blank.CFG_latches[0] = 112;
    state.CFG.assign(static_cast<size_t>(std::max(xsize + 4, 0)),
                     std::vector<TCFG_latches>(static_cast<size_t>(std::max(ysize + 4, 0)), blank));
}

bool check_on_die_core_cfg(int32_t x, int32_t y) {
    return x >= 1 && x <= state.xsize_i && y >= 1 && y <= state.ysize_i;
}

bool sort_edge_arr_cmp(const Fpga_generic::Tedge_rec& a, const Fpga_generic::Tedge_rec& b) {
    return a.x > b.x || (a.x == b.x && a.y > b.y);
}

void check_SB_positions(Tpos big, Tpos small) {
    if (!Fpga_generic::SB_big_exists(big.x, big.y))
        stop("FATAL ERROR: Big Switch box on wrong position " + pos_xy(big), exit_config);
    if (!Fpga_generic::SB_exists(small.x, small.y) || Fpga_generic::SB_big_exists(small.x, small.y))
        stop("FATAL ERROR: Small Switch box on wrong position " + pos_xy(small), exit_config);
}

// The outputs are cleared first, so a site off the core or outside the table reports all zero.
// Each slot's element is encoded separately and the two results are then merged.
void Gen_combined_cfg(int32_t x, int32_t y, bool use_inp_inv, uint64_t& cfg_seq, uint64_t& cfg_comb,
                      int32_t& FF_init) {
    cfg_seq = 0;
    cfg_comb = 0;
    FF_init = 0;
    if (!check_on_die_core_cfg(x, y)) return;
    const TFPGA_generic& nl = *Lib_fpga::state.nl_global;
    if (!nl.KPEpos.contains(x, y)) return;
    const int32_t A = nl.KPEpos(x, y)[0];
    const int32_t B = nl.KPEpos(x, y)[1];
    // A slot marked -1 yields a fixed combinational word, with the sequential word and init code
    // left at 0.
    if (A == -1) {
        cfg_comb = 0x3f600000000000ull;
        return;
    }
    uint64_t seq[2] = {0, 0}, comb[2] = {0, 0};
    int32_t code[2] = {0, 0};
    const int32_t e[2] = {A, B};
    for (int32_t s = 0; s < 2; ++s) {
        if (!is_elem(e[s])) continue;
        Netprint::Gen_KPE_CFG(netline_of(nl, e[s]), nl.KPE_array, use_inp_inv, false, seq[s], comb[s]);
        code[s] = nl.KPE_array.at(static_cast<size_t>(e[s])).FF_init;
    }
    FF_init = code[0] | code[1];
    // Two init codes conflict only when both have bit 16 set and differ: 16 with 17 stops the run,
    // while 16 with 0 simply gives 16.
    if ((code[0] & code[1] & 16) != 0 && code[0] != code[1])
        stop("FATAL ERROR: Initialization conflict of two FFs/Latches in one KPE nets: " + fstr(A) + " " + fstr(B) +
                 " at position x" + fstr(x) + "y" + fstr(y),
             exit_combine);
    if (is_elem(A) && is_elem(B) && A != B) {
        const auto t1 = static_cast<uint32_t>(nl.KPE_type_val(A));
        const auto t2 = static_cast<uint32_t>(nl.KPE_type_val(B));
        bool shared = false;
        // If both elements have type bits within the same one of these four masks, they compete
        // for that part of the KPE and are accepted only if KPE_match agrees.
        for (uint32_t mask : {0x3fu, 0x3f0000u, 0xfc0u, 0xfc00000u}) shared = shared || ((t1 & mask) && (t2 & mask));
        if (shared && !nl.KPE_match(A, B))
            stop("FATAL ERROR: Components are not combinable: Nets: " + fstr(A) + " " + fstr(B) + " at position (" +
                     fstr(x) + ":" + fstr(y) + ")",
                 exit_combine);
        // M keeps bits 39 and up, which are ORed from both elements. The low 39 bits come from the
        // element that has the tested type bits, or stay zero if neither has.
        constexpr uint64_t M = 0xffffff8000000000ull;
        const bool low1 = (t1 & 0x3fu) != 0;
        const bool high2 = (t2 & 0x3f0000u) != 0;
        if (!low1 && high2) {
            cfg_comb = (comb[0] & M) | comb[1];
        } else if (low1 && !high2) {
            cfg_comb = comb[0] | (comb[1] & M);
        } else if (!low1 && !high2) {
            cfg_comb = (comb[0] & M) | (comb[1] & M);
        } else {
            // Both elements need the low bits here, so the masks split bits 0 to 38 without
            // overlap; bits 0 to 7 come from B, for instance, and 8 to 15 from A.
            cfg_comb = (comb[0] & 0xfffffffcf0f0ff00ull) | (comb[1] & 0xffffff830f0f00ffull);
            if (nl.KPE_array.at(static_cast<size_t>(A)).inv_LUT_out & 1) cfg_comb ^= 0x0f000000ull;
        }
        // Bits 3, 4, 16 and 18 are taken from A only, bits 5, 6, 17 and 19 from B only, and the
        // others are ORed.
        cfg_seq = (seq[0] & 0xf5ff9full) | (seq[1] & 0xfaffe7ull);
    } else {
        cfg_comb = comb[0] | comb[1];
        cfg_seq = seq[0] | seq[1];
    }
}

void Gen_CFG_array() {
    TFPGA_generic& nl = *Lib_fpga::state.nl_global;
    auto& edges = nl.edge_arr;
    if (!edges.empty()) {
        const size_t count = std::min(static_cast<size_t>(std::max(edges[0].side, 0)), edges.size() - 1);
        // Ascending order by x, then y, which the search in fill_rim_site depends on. Record 0
        // holds the count and must stay in front.
        std::stable_sort(edges.begin() + 1, edges.begin() + 1 + static_cast<std::ptrdiff_t>(count),
                         [](const auto& a, const auto& b) { return sort_edge_arr_cmp(b, a); });
    }
    for (int32_t y = -1; y <= state.ysize_i + 2; ++y) {
        if (y % 2 == 0) continue;
        for (int32_t x = -1; x <= state.xsize_i + 2; ++x) {
            if (x % 2 == 0) continue;
            TCFG_latches* E = entry_at(x + 1, y + 1);
            // Skipping a plain group also skips its switch-box position check.
            if (E == nullptr || plain_group(nl, x, y)) continue;
            for (int32_t k = 1; k <= 2; ++k)
                for (int32_t l = 1; l <= 2; ++l) {
                    const int32_t X = x - 1 + l, Y = y - 1 + k;
                    const int32_t p = Fpga_generic::KPEinput_4group_pos(l, k) - 1;
                    if (check_on_die_core_cfg(X, Y))
                        fill_core_site(*E, X, Y, p);
                    else
                        fill_rim_site(nl, *E, X, Y, l, k);
                }
            Tpos big{x, y}, small{x, y};
            if (Fpga_generic::SB_big_exists(x, y))
                small = {x + 1, y + 1};
            else
                big = {x + 1, y + 1};
            check_SB_positions(big, small);
            fill_big_sb(*E, big);
            fill_small_sb(*E, small);
            // Runs last, on top of the input selections written above.
            if (check_on_die_core_cfg(x, y)) fill_out_mux(*E, x, y);
        }
    }
    const auto& pins = pins_of(nl);
    bool missing = false;
    if (!pins.empty()) {
        const size_t count = std::min(static_cast<size_t>(std::max(pins[0].pin_die_no, 0)), pins.size() - 1);
        // Every pin without mark 1 is listed before the run stops, so one run reports them all.
        for (size_t i = 1; i <= count; ++i)
            if (pins[i].mark != 1) {
                Console::writeln("FATAL ERROR: " + pins[i].gpio_name + " not found!");
                missing = true;
            }
    }
    if (missing) Caeconst::halt_procedure(exit_config);
}

}  // namespace Fpga_cfg
