// Pieces of the logic-cell arc model shared by the whole-cell model and the
// per-part model of the fast-simulation form: the kind sets, the working
// record of one call, the type-word decoding and the corrections applied at
// the end.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "chip/fpga_generic_delay.h"
#include "netlist/_lib_fpga.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf::Kpe_arc {

using Lib_fpga::TKPE_func;

inline bool in_set(int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t s : set)
        if (s == v) return true;
    return false;
}
inline bool RK(int32_t s) { return in_set(s, {1, 3, 4, 5, 6}); }
inline bool FK(int32_t s) { return in_set(s, {1, 4, 6}); }
inline bool LK(int32_t s) { return in_set(s, {3, 5}); }
inline bool G(int32_t c) { return in_set(c, {1, 2, 3, 4, 5, 6, 12, 18, 19}); }
inline bool A1(int32_t c) { return in_set(c, {13, 15, 33, 35}); }
inline bool A2(int32_t c) { return in_set(c, {14, 16, 34, 36}); }
inline bool A(int32_t c) { return A1(c) || A2(c); }
inline bool C(int32_t c) { return in_set(c, {22, 23, 24, 25, 26}); }

// The type-word fields after folding, with the latch offset and the
// function field.
struct Fields {
    int32_t c1 = 0, s1 = 0, co = 0, c2 = 0, s2 = 0;
    bool b29 = false;
    int32_t l10 = 0;
    int32_t F = 0;
};

// One call's working state: the selected entry, the redirections and the
// corrections to apply at the end.
struct Arc {
    Arc(const Tdel_all_rec& d_, uint64_t route_, const Tdel_rec& start) : d(d_), route(route_), del(start) {}
    const Tdel_all_rec& d;
    uint64_t route;
    Tdel_rec del;
    int32_t code = 0;
    Tdel_rec mod_del_in, mod_del_out, mode_del_comb_out;
    int32_t mod_in = 0, mod_out = 0;

    bool bit(int n) const { return (route >> n) & 1u; }
    const Tdel_rec& T(TKPE_func f, int32_t i, int32_t o) const { return d.KPE_del_tile_arr[f][i][o]; }
    const Tdel_rec& M(int32_t k) const { return d.del_KPE_timing_mod[k]; }
    void sel(const Tdel_rec& e, int32_t c) {
        del = e;
        code = c;
    }
    void sel_plus(const Tdel_rec& e, const Tdel_rec& plus, int32_t c) {
        sel(e, c);
        Fpga_generic::add_delays(del.val, plus.val, false);
    }
    void sel_prefixed(const Tdel_rec& e, int32_t k, int32_t c) {
        sel(e, c);
        change_KPE_c_C_name(del, k);
    }
};

// Clears the result record (the caller's cnt stays) and decodes the type
// word; false when the arc asks for the output of an empty half.
bool begin(int32_t out_pin, int32_t KPE_type, uint64_t route, Tdel_rec& delay, Fields& f);
// The redirection corrections start from the data base's zero record.
void reset_mods(Arc& a);
// Computes outputs 3..10 on OUT1 or OUT2 with the output correction; the
// output the arc is then taken to.
int32_t redirect_output(Arc& a, const Fields& f, int32_t out);
// The entry of a combinational kind k from input in to OUT1/OUT2 (out);
// false when the kind has no block of its own.
bool comb_out_entry(Arc& a, int32_t k, int32_t in, int32_t out);
// The multiplier slice's arc (kind 17 in half 1).
void multiplier(Arc& a, int32_t in, int32_t out);
// Copies the selection into delay and applies the corrections (the output
// part subtracted, the register correction, the output and input
// redirections); nothing when the code is below 1 or the entry is unnamed.
void assemble(const Arc& a, const Tdel_rec& del_mod, Tdel_rec& delay);

}  // namespace Fpga_sdf::Kpe_arc
