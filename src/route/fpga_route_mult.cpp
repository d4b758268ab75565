// The fixed internal routing of multiplier arrays: every KPE of an array's
// first row hands its outputs to its east and north-east neighbours over a
// fixed pattern of switch-box, input and output multiplexers, and the
// signal runs on along the diagonals over the input multiplexers alone.
// The connections are laid before the detailed router and marked fixed.
#include <array>
#include <string>

#include "netlist/netline_edit.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Fills the two position arguments of route_report that these connections have no use for.
constexpr Tpos pos0{0, 0};

// One step of a fixed pattern: a switch-box multiplexer (at P or at the next
// box east), a KPE input multiplexer of the target, or the KPE output
// multiplexer of the pattern's plane; b is what a refusal adds to the error.
struct Tmult_step {
    enum Kind : uint8_t { mux_P, mux_P2, inp, outmux } kind;
    int32_t a = 0;  // plane (multiplexers) or input multiplexer (0: the sink pin)
    int32_t d = 0;  // direction (multiplexers) or route value (inputs)
    bool f = false;
    int32_t b = 0;
};
// Plane p0 picks the output multiplexer position P from which the steps are counted, and it is
// also the plane on which the drive mark is set once the steps are done.
struct Tmult_pattern {
    int32_t p0 = 0;
    std::vector<Tmult_step> steps;
};

using S = Tmult_step;

// Per group position 1..4 and pair k = 1..3: the plane the output leaves on
// and the steps of the pattern, in order.
const std::array<std::array<Tmult_pattern, 3>, 4>& mult_patterns() {
    // Indexed by group position minus 1 and pair minus 1, and built once on first use. Position 2
    // with pair 3, for example, leaves on plane 10. The steps must keep their order, because each
    // is laid as the continuation of the one before.
    static const std::array<std::array<Tmult_pattern, 3>, 4> t = {{
        {{{5, {{S::mux_P, 5, 1, true, 4}, {S::inp, 0, 1, false, 2}}},
          {1, {{S::mux_P, 1, 1, true, 4}, {S::inp, 0, 1, false, 8}}},
          {12,
           {{S::outmux, 12, 0, false, 0},
            {S::mux_P, 12, 1, true, 16},
            {S::mux_P2, 12, 1, false, 16},
            {S::mux_P2, 12, 0, false, 16},
            {S::mux_P2, 12, 3, false, 16},
            {S::inp, 12, 3, false, 32},
            {S::inp, 4, 8, false, 32},
            {S::inp, 8, 7, false, 32}}}}},
        {{{6,
           {{S::mux_P, 6, 1, true, 16},
            {S::mux_P, 6, 0, true, 1},
            {S::mux_P, 5, 0, false, 1},
            {S::mux_P, 5, 1, false, 16},
            {S::mux_P2, 5, 1, false, 16},
            {S::mux_P2, 5, 0, false, 16},
            {S::mux_P2, 5, 3, false, 16},
            {S::inp, 0, 3, false, 2}}},
          {2,
           {{S::mux_P, 2, 1, true, 16},
            {S::mux_P, 2, 0, true, 1},
            {S::mux_P, 1, 0, false, 1},
            {S::mux_P, 1, 1, false, 16},
            {S::mux_P2, 1, 1, false, 16},
            {S::mux_P2, 1, 0, false, 16},
            {S::mux_P2, 1, 3, false, 16},
            {S::inp, 0, 3, false, 2}}},
          {10,
           {{S::outmux, 10, 0, false, 0},
            {S::mux_P, 10, 1, true, 16},
            {S::mux_P, 10, 0, false, 16},
            {S::mux_P, 10, 2, false, 16},
            {S::inp, 10, 2, false, 32},
            {S::inp, 12, 7, false, 32},
            {S::inp, 4, 8, false, 32},
            {S::inp, 8, 7, false, 32}}}}},
        {{{7,
           {{S::mux_P, 7, 1, true, 16},
            {S::mux_P, 7, 0, false, 1},
            {S::mux_P, 6, 0, false, 1},
            {S::mux_P, 5, 0, false, 1},
            {S::mux_P, 5, 1, false, 4},
            {S::inp, 0, 1, false, 2}}},
          {3,
           {{S::mux_P, 3, 1, true, 16},
            {S::mux_P, 3, 0, false, 4},
            {S::mux_P, 2, 0, false, 4},
            {S::mux_P, 1, 0, false, 4},
            {S::mux_P, 1, 1, false, 4},
            {S::inp, 0, 1, false, 8}}},
          {9,
           {{S::outmux, 9, 0, false, 0},
            {S::mux_P, 9, 1, true, 16},
            {S::inp, 9, 1, false, 32},
            {S::inp, 12, 8, false, 32},
            {S::inp, 4, 8, false, 32},
            {S::inp, 8, 7, false, 32}}}}},
        {{{8,
           {{S::mux_P, 8, 1, true, 16},
            {S::mux_P, 8, 0, false, 1},
            {S::mux_P, 7, 0, false, 1},
            {S::mux_P, 6, 0, false, 1},
            {S::mux_P, 5, 0, false, 1},
            {S::mux_P, 5, 1, false, 4},
            {S::inp, 0, 1, false, 2}}},
          {4,
           {{S::mux_P, 4, 1, true, 16},
            {S::mux_P, 4, 0, false, 4},
            {S::mux_P, 3, 0, false, 4},
            {S::mux_P, 2, 0, false, 4},
            {S::mux_P, 1, 0, false, 4},
            {S::mux_P, 1, 1, false, 4},
            {S::inp, 0, 1, false, 8}}},
          {8,
           {{S::mux_P, 8, 1, true, 16},
            {S::mux_P2, 8, 1, false, 16},
            {S::mux_P2, 8, 0, false, 16},
            {S::mux_P2, 8, 2, false, 16},
            {S::inp, 8, 2, false, 32}}}}},
    }};
    return t;
}

// Returns 0 for a place outside the array or beyond the end of a shorter column. Callers can thus
// step past the edge, and first_con_to turns the 0 into no connection.
int32_t cell(const Fpga_generic::Tmult_rec& M, int32_t c, int32_t r) {
    if (c < 0 || r < 0 || static_cast<size_t>(c) >= M.mult_KPEs.size()) return 0;
    const auto& col = M.mult_KPEs[static_cast<size_t>(c)];
    return static_cast<size_t>(r) < col.size() ? col[static_cast<size_t>(r)] : 0;
}

// The first connection of output o of E into line m (0: none).
int32_t first_con_to(const Lib_fpga::TKPE_Elem& E, int32_t o, int32_t m) {
    // Needed because cell returns 0 for a missing neighbour, which must not be matched against the
    // fan-out list.
    if (m <= 0) return 0;
    for (int32_t a = 1, n = sinks_of(E, o); a <= n; ++a)
        if (E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(a)].refline == m) return a;
    return 0;
}

// From the last entry down, the first whose first connection is n (0: none).
int32_t last_entry_of(const Lib_fpga::T_route_arr& lists, int32_t o, int32_t n) {
    if (o < 1 || static_cast<size_t>(o) >= lists.size() || lists[static_cast<size_t>(o)].empty()) return 0;
    const auto& L = lists[static_cast<size_t>(o)];
    const int32_t cnt = std::min<int32_t>(L[0].x, static_cast<int32_t>(L.size()) - 1);
    // Element 0 of con_arr is its count, so ca[1] is the first connection. With three entries
    // whose first connections are 1, 2 and 1, looking for 1 gives entry 3, the one added last.
    for (int32_t i = cnt; i >= 1; --i) {
        const auto& ca = L[static_cast<size_t>(i)].con_arr;
        if (ca.size() > 1 && ca[1] == n) return i;
    }
    return 0;
}

// The count kept in entry 0 is also the index of the output's last entry, which is how
// preroute_MULT uses it.
int32_t list_count(const Lib_fpga::T_route_arr& lists, int32_t o) {
    if (o < 1 || static_cast<size_t>(o) >= lists.size() || lists[static_cast<size_t>(o)].empty()) return 0;
    return lists[static_cast<size_t>(o)][0].x;
}

}  // namespace

// For each first-row KPE, up to three pairs are laid by pattern, and each pair is then extended
// along its diagonal. The fields c_con_idx, c_mux_prev and c_in_mux_prev of the element carry the
// current connection and the predecessor entries from step to step, so they have to be set before
// the multiplexers are.
void TFPGA_route::preroute_MULT() {
    Fpga_generic::TFPGA_generic& m = model();
    if (m.mults.empty()) return;
    const int32_t count = std::min<int32_t>(m.mults[0].netindex, static_cast<int32_t>(m.mults.size()) - 1);
    for (int32_t i = 1; i <= count; ++i) {
        Fpga_generic::Tmult_rec& M = m.mults[static_cast<size_t>(i)];
        // Lowers the last row the diagonals run to, so a size of 9 ends them at row 8. The change
        // is made in the stored record and remains there, so the method relies on running once for
        // an array.
        if (M.b_extended) M.b_KPE_size -= 1;
        for (int32_t j = 5; j <= M.a_KPE_size; ++j) {
            const int32_t e = cell(M, j, 1);
            if (e <= 0) continue;
            Lib_fpga::TKPE_Elem& E = elem(e);
            const int32_t g = m.KPEinput_4group(e);
            // Belongs to the KPE, not to the pair: without it each further pair would toggle the
            // inversion again and undo it.
            bool inverted = false;
            // Pair 1 takes output 1 to cell (j, 2), pair 2 takes output 2 to the same cell, and
            // pair 3 takes output 2 to (j + 1, 2). Column 5 lays only pair 3.
            for (int32_t k = (j == 5 ? 3 : 1); k <= 3; ++k) {
                const int32_t o = k == 1 ? 1 : 2;
                const int32_t target = k == 3 ? cell(M, j + 1, 2) : cell(M, j, 2);
                int32_t error = 0;
                // Each pair starts a new chain, so the predecessors left by the previous pair must
                // not be carried into it.
                E.c_mux_prev = 0;
                E.c_in_mux_prev = 0;
                // Without a connection to the target the pattern is left out, yet the diagonal
                // below is still tried, as the output may feed cells further along.
                if (const int32_t A = first_con_to(E, o, target); A > 0) {
                    E.c_con_idx = A;
                    const int32_t G = E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(A)].refpin;
                    const Tmult_pattern& pat = mult_patterns()[static_cast<size_t>(g - 1)][static_cast<size_t>(k - 1)];
                    Tpos P;
                    m.KPE_to_SB_OUTMUX_pos(E.place_pos.x, E.place_pos.y, o, pat.p0, P.x, P.y);
                    // Switch boxes lie two positions apart within a row, so this is the next one
                    // to the east.
                    const Tpos P2{P.x + 2, P.y};
                    const Tpos at = elem(target).place_pos;
                    if (g == 4 && !inverted) {
                        // the array's position-4 members drive their neighbours inverted
                        Caeconst::Tnetline* S = m.Net->netline(e);
                        // The inversion flag and the netlist are changed together, since one
                        // without the other would alter the logic. Output 2 is always included;
                        // output 1 joins only when the first pair laid is pair 1. In column 5,
                        // which begins with pair 3, output 2 alone is inverted.
                        E.inv_LUT_out ^= 2;
                        Reduce::Invert_Output(*m.Net, *S, 2);
                        if (k == 1) {
                            E.inv_LUT_out ^= 1;
                            Reduce::Invert_Output(*m.Net, *S, 1);
                        }
                        inverted = true;
                    }
                    for (const Tmult_step& s : pat.steps) {
                        // Group position 2 and b = 16 give 36. Refusals are combined with OR, not
                        // added: in position 1, the codes 14 and 12 together still read 14.
                        const int32_t refused = 10 * g + s.b;
                        switch (s.kind) {
                            case Tmult_step::mux_P:
                            case Tmult_step::mux_P2: {
                                const Tpos Q = s.kind == Tmult_step::mux_P ? P : P2;
                                // A refused multiplexer is left as it is and the walk goes on, so
                                // the error reported at the end covers all the steps of the
                                // pattern.
                                if (test_mux(e, o, Q.x, Q.y, s.a, s.d))
                                    set_mux(e, o, Q.x, Q.y, s.a, s.d, s.f);
                                else
                                    error |= refused;
                                break;
                            }
                            case Tmult_step::inp: {
                                // Pin 0 in a pattern stands for the pin the netlist connects,
                                // while other numbers name an input multiplexer the signal passes
                                // on its way.
                                const int32_t in = s.a == 0 ? G : s.a;
                                if (test_input_mux(e, o, at.x, at.y, in))
                                    set_input_mux(e, o, at.x, at.y, in, s.d);
                                else
                                    error |= refused;
                                break;
                            }
                            case Tmult_step::outmux:
                                set_KPE_OUTMUX(e, o, A, P.x, P.y, s.a);
                                break;
                        }
                    }
                    sb_rec(P.x, P.y, pat.p0, 1).KPE_drive_out = Tnet{e, o};
                    route_report(e, o, A, 0, 0, E.place_pos, at, pos0, pos0, Troute_mode::MULT_);
                    if (error != 0) mult_stop(e, o, error);
                }
                // the diagonal chains start at what the pair laid
                const int32_t n = k == 3 ? 2 : 1;
                if (const int32_t x = last_entry_of(E.p_inp_mux_arr, o, n); x > 0) E.c_in_mux_prev = x;
                if (const int32_t x = last_entry_of(E.p_route_mux_arr, o, n); x > 0) E.c_mux_prev = x;
                for (int32_t r = 3; r <= M.b_KPE_size; ++r) {
                    // Continues the line from the pair's own target, which the same formulas give
                    // for r = 2. With j = 6, pairs 1 and 2 go from (6, 2) to (7, 3) and (8, 4),
                    // while pair 3 goes from (7, 2) to (8, 3) and (9, 4).
                    const int32_t d = k == 3 ? cell(M, j + r - 1, r) : cell(M, j + r - 2, r);
                    const int32_t A = first_con_to(E, o, d);
                    // A gap does not end the chain; later cells on the diagonal are still looked
                    // at.
                    if (A == 0) continue;
                    E.c_con_idx = A;
                    const int32_t G = E.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(A)].refpin;
                    const Tpos at = elem(d).place_pos;
                    if (test_input_mux(e, o, at.x, at.y, G))
                        set_input_mux(e, o, at.x, at.y, G, 12);
                    else
                        error |= 51;
                    // No switch box is set for a diagonal sink. The index of the output's last
                    // route entry is handed over with A, so this must follow the pattern that laid
                    // those entries.
                    Correct_mux_con(e, o, list_count(E.p_route_mux_arr, o), A);
                    route_report(e, o, A, 0, 0, E.place_pos, at, pos0, pos0, Troute_mode::MULT_);
                    if (error != 0) mult_stop(e, o, error);
                }
            }
        }
    }
}

// Names the output as element_output, so element 12, output 2 and error 36 read "12_2 error: 36".
void TFPGA_route::mult_stop(int32_t e, int32_t o, int32_t error) {
    route_stop("FATAL internal ERROR: " + std::to_string(e) + "_" + std::to_string(o) + " error: " +
               std::to_string(error));
}

}  // namespace Fpga_route
