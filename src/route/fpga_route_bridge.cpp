// Bridge demand of the pre-route transformation: which sinks a driver's
// group position does not serve, and the bridges that carry them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/kpe_pin_sym.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/fanout_index.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

// Type word of a bridge: a KPE whose second half routes one input through
// (sequential kind Bridge), no other kind.
constexpr int32_t bridge_word = Lib_fpga::kpe_word(0, 0, 0, 0, Lib_fpga::ks_Bridge);
// The sequential kind has to land in exactly these bits of the type word. If kpe_word ever packs
// its fields differently, the build stops here instead of writing netlines with another meaning.
static_assert(static_cast<uint32_t>(bridge_word) == 0xC6800000u);

// True when either of the two low bits of place_attrib is set.
bool fixed(const Lib_fpga::TKPE_Elem& r) { return (r.place_attrib & 3) != 0; }

// Class 1..4 of a data input 1..8; 0 for any other pin.
int32_t input_class(int32_t p) { return p >= 1 && p <= 8 ? ((p - 1) % 4) + 1 : 0; }

// The inputs on which a sink may take the signal of its input p: p and the
// other input of its class.
Tinp_set class_inputs(int32_t p) {
    // Input 6 yields {6, 2} and input 3 yields {3, 7}. A pin outside 1..8 yields the empty set, so
    // a sink on a control pin never matches a class in KPEs_Calculate_Bridges.
    Tinp_set k;
    if (p >= 1 && p <= 4) k.set(static_cast<size_t>(p)).set(static_cast<size_t>(p + 4));
    if (p >= 5 && p <= 8) k.set(static_cast<size_t>(p)).set(static_cast<size_t>(p - 4));
    return k;
}

// Lowest site of the 2x2 group holding coordinate v.
int32_t group_origin(int32_t v) { return ((v - 1) & ~1) + 1; }

// Counts a new bridge into one statistics vector at the sink's pin.
void tally(Lib_fpga::TKPE_i& v, int32_t p) {
    // Slot 0 is the running total, so a pin beyond the vector still counts there.
    if (p >= 0 && p < Lib_fpga::KPE_i_size) ++v[static_cast<size_t>(p)];
    ++v[0];
}

// The vector grows to xsize + 1 on demand and never shrinks. Slot 0 is the total and also takes a
// column that has no slot of its own.
void count_column(std::vector<int32_t>& cnt, int32_t x, int32_t xsize) {
    if (cnt.size() < static_cast<size_t>(xsize) + 1) cnt.resize(static_cast<size_t>(xsize) + 1);
    if (x >= 1 && static_cast<size_t>(x) < cnt.size()) ++cnt[static_cast<size_t>(x)];
    ++cnt[0];
}

}  // namespace

// Recomputes the bridge demand per output from the input loads in p_I_out. Slots 1..4 count the
// loaded inputs of a class that the driver's group position g misses, and slot 0 counts the
// classes concerned, which is the number of bridges needed. With g = 1 and load on inputs 2, 6 and
// 3, class 2 gets 2, class 3 gets 1 and slot 0 gets 2.
void TFPGA_route::KPEs_Bridges(int32_t netindex, int32_t /*n*/) {
    Fpga_generic::TFPGA_generic& m = model();
    Lib_fpga::TKPE_Elem& E = elem(netindex);
    const int32_t outs = E.p_netline_arr[0][0].refline;
    if (E.p_B_pos[0][0] < outs || E.p_B_pos.size() < static_cast<size_t>(outs) + 1) {
        if (E.p_B_pos.size() < static_cast<size_t>(outs) + 1) E.p_B_pos.resize(static_cast<size_t>(outs) + 1);
        E.p_B_pos[0][0] = outs;
    }
    // IO outputs and the multiplier's edge keep whatever they had
    if ((E.place_attrib & 0x200) != 0 || E.mult_pos.x == 1) return;
    // The global output net gets its demand cleared and never set, so it receives no bridges.
    const bool glb = m.glbout > 0 && netindex == m.glbout;
    for (int32_t o = 1; o <= outs; ++o) {
        auto& B = E.p_B_pos[static_cast<size_t>(o)];
        // bridge_cnt is a sum over the nets' demands, kept by difference. The old share has to
        // come off before the assign wipes it; otherwise a repeated call for the same net would
        // count it twice.
        bridge_cnt -= B[0];
        B.assign(Lib_fpga::KPE_i_size, 0);
        if (glb) continue;
        const int32_t g = m.KPEinput_4group(netindex);
        if (static_cast<size_t>(o) < E.p_I_out.size()) {
            const auto& I = E.p_I_out[static_cast<size_t>(o)];
            for (int32_t j = 1; j <= 8; ++j) {
                if (I[static_cast<size_t>(j)] <= 0 || j == g || j == g + 4) continue;
                const auto k = static_cast<size_t>(input_class(j));
                // Just the first loaded input of a class raises the bridge count, because inputs k
                // and k + 4 can share one bridge.
                if (B[k] == 0) ++B[0];
                ++B[k];
            }
        }
        bridge_cnt += B[0];
        if (Fpga_generic::options._verbose && B[0] > 0) {
            std::string s = "bridge: ";
            s += fixed(E) ? "F" : " ";
            s += Strings_::frstr(netindex, 6) + "   " + Strings_::fstr(B[0]) + "   ";
            for (size_t k = 1; k <= 8; ++k) s += Strings_::frstr(B[k], 2);
            s += Strings_::frstr(bridge_cnt, 10);
            Console::writeln();
            Console::write(s);
        }
    }
}

// Tries to avoid bridges by moving the driver to the group position that serves most of its sinks.
// This is considered just for a net with demand whose demanding outputs serve no sink directly.
// True tells the caller that a move was attempted and the demand needs recomputing.
bool TFPGA_route::KPEs_remove_multiple_bridging(int32_t netindex) {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t g = m.KPEinput_4group(netindex);
    // a chain member moved alone would break its carry or propagate line
    if (m.fixed_for_moves(netindex)) return false;
    const Lib_fpga::TKPE_Elem& E = elem(netindex);
    const auto outs = static_cast<int32_t>(E.p_B_pos.size()) - 1;
    bool demand = false;
    for (int32_t o = 1; o <= outs; ++o) {
        if (E.p_B_pos[static_cast<size_t>(o)][0] <= 0) continue;
        demand = true;
        if (static_cast<size_t>(o) >= E.p_I_out.size() || g < 1 || g > 4) continue;
        const auto& I = E.p_I_out[static_cast<size_t>(o)];
        // part of the load is served directly already
        if (I[static_cast<size_t>(g)] > 0 || I[static_cast<size_t>(g + 4)] > 0) return false;
    }
    if (!demand) return false;
    // Counted before the classes are compared, so a net that ends up staying in place is included.
    ++non_success_cnt;

    // Slot 0 collects pins that are not data inputs. The search for the best class starts at 1 and
    // so ignores them.
    std::array<int32_t, 5> per_class{};
    const Caeconst::Tnetline& D = Newnet::netline_of(*m.Net, netindex);
    // Starts behind the inputs at the first output. An output has two leading words, then its
    // fan-out entries; -2 separates it from the next output and -4 ends the netline.
    for (size_t i = static_cast<size_t>(D[0]) + 1; i + 1 < D.size();) {
        for (i += 2; i < D.size() && D[i] != -2 && D[i] != -4; ++i)
            ++per_class[static_cast<size_t>(input_class(Fpga_utils::Pin(D[i] & 0x1FF)))];
        if (i >= D.size() || D[i] == -4) break;
        ++i;
    }
    int32_t best = 1;
    // The strict comparison keeps the lowest class on a tie: counts 3, 5, 5, 0 select class 2.
    for (int32_t k = 2; k <= 4; ++k)
        if (per_class[static_cast<size_t>(k)] > per_class[static_cast<size_t>(best)]) best = k;
    const int32_t own = g >= 1 && g <= 4 ? per_class[static_cast<size_t>(g)] : 0;
    // A move needs a real gain. With those counts and g = 3, the own class already has 5 sinks, so
    // the driver stays.
    if (per_class[static_cast<size_t>(best)] <= own) return false;
    bool found = false;
    Move_KPE_to4group(netindex, best, found);
    return true;  // the demand is recomputed whether or not a site was found
}

// Narrows the bridge's free inputs by one sink, and is called once per moved sink so the
// restrictions add up. A sink whose inputs can be exchanged leaves the set alone; another one cuts
// it to the two inputs of its class. I_free[0] then counts the free classes over inputs 1..4,
// since 5..8 mirror them.
void TFPGA_route::Update_I_free_set(Lib_fpga::TKPE_i_list& I_free, int32_t /*bridgeline*/, int32_t refline,
                                    int32_t refpin, const Tinp_set& k_inp) {
    const Caeconst::Tnetline& S = Newnet::netline_of(*model().Net, refline);
    // The type word is the second word of the sink's first output, behind the S[0] inputs.
    const size_t at = static_cast<size_t>(S[0]) + 2;
    const auto w = at < S.size() ? static_cast<uint32_t>(S[at]) : 0u;
    int32_t half = 1;
    if (refpin >= 1 && refpin <= 4) {
        // With type_in8 set, inputs 1-4 are judged by half 1, like inputs 5-8.
        if ((w & Lib_fpga::type_in8) == 0) half = 2;  // half 2 owns inputs 1-4
    } else if (refpin < 5 || refpin > 8) {
        half = 0;
    }
    // as the pin exchanges see the kind: a gate beside a carry unit is not free
    const bool interchangeable =
        half != 0 && Lib_fpga::is_kpe_word(static_cast<int32_t>(w)) &&
        (Kpe_pin_sym::pin_sym(static_cast<int32_t>(w), half) & 1) != 0;
    if (!interchangeable)
        for (size_t i = 1; i <= 8; ++i)
            if (!k_inp[i]) I_free[i] = 0;
    int32_t free_cnt = 0;
    for (size_t i = 1; i <= 4; ++i)
        if (I_free[i] > 0) ++free_cnt;
    I_free[0] = free_cnt;
}

// Turns the demand left by KPEs_Bridges into bridge netlines. Per output and class it moves the
// matching sinks from the driver's fan-out to a new bridge, rewires their inputs and places the
// bridge near them. The bridges are appended to bridge_arr, whose element 0 holds their number in
// netindex.
void TFPGA_route::KPEs_Calculate_Bridges(int32_t netindex, Tbridge_arr& bridge_arr) {
    Fpga_generic::TFPGA_generic& m = model();
    Caeconst::Tnetmain& net = *m.Net;
    const int32_t d = netindex;
    if (m.KPE_array.size() < static_cast<size_t>(Newnet::component_end()) + 10)
        m.KPE_array.resize(static_cast<size_t>(Newnet::component_end()) + 100);
    if (bridge_arr.empty()) bridge_arr.resize(1);

    // Statistics of a new bridge by its driver and first sink (chain member or not).
    auto insert_statistics = [&](int32_t s, int32_t p) {
        const Lib_fpga::TKPE_Elem& Dr = elem(d);
        const Lib_fpga::TKPE_Elem& Si = elem(s);
        const bool dc = Dr.add_chn_c > 0, sc = Si.add_chn_c > 0;
        if (!dc && !sc) {
            tally(bridge_nrm_nrm_cnt, p);
        } else if (dc && sc) {
            tally(bridge_add_add_cnt, p);
        } else if (!dc) {
            tally(bridge_nrm_add_cnt, p);
            if (fixed(Dr)) tally(bridge_nrm_add_fix_cnt, p);
            if (Fpga_generic::options._verbose) {
                Console::writeln();
                Console::writeln(Strings_::frstr(d, 10) + Strings_::frstr(Dr.add_chn_c, 6) +
                                 Strings_::frstr(Dr.place_pos.x, 4) + Strings_::frstr(s, 20) +
                                 Strings_::frstr(Si.add_chn_c, 6) + Strings_::frstr(Si.place_pos.x, 4));
            }
        } else {
            tally(bridge_add_nrm_cnt, p);
        }
    };

    const int32_t outs = Newnet::Cnt_out(net.netline(d));
    for (int32_t o = 1; o <= outs; ++o) {
        // KPEs_Bridges fills just the slots up to 4, so j also names the class here, and 5..8 fall
        // through the demand test.
        for (int32_t j = 1; j <= 8; ++j) {
            {
                const Lib_fpga::TKPE_Elem& E = elem(d);
                if (static_cast<size_t>(o) >= E.p_B_pos.size()) break;
                const auto& B = E.p_B_pos[static_cast<size_t>(o)];
                if (B[0] <= 0) break;
                if (B[static_cast<size_t>(j)] <= 0) continue;
            }
            Caeconst::Tnetline& D = Newnet::netline_of(net, d);
            const int32_t g = m.KPEinput_4group(d);
            const auto h = static_cast<size_t>(Newnet::Search_output(D, o));
            // Saved because it becomes the bridge's input entry, naming the driver's output as
            // source.
            const int32_t header = D[h];
            int64_t sum_x = 0, sum_y = 0;
            int32_t n = 0, b = 0;
            Tpos last;
            std::vector<int32_t> moved;  // the bridge's fan-out entries
            // One pass over the output's fan-out: kept entries move down over
            // the ones that went to the bridge, as deleting them one by one would.
            size_t r = h + 2, w = h + 2;
            while (r < D.size() && D[r] != -2 && D[r] != -4) {
                const int32_t ref = D[r];
                const int32_t s = Fpga_utils::line(ref), p = Fpga_utils::Pin(ref & 0x1FF);
                const Tinp_set k_inp = class_inputs(p);
                const Tpos at = s < Newnet::component_end() ? elem(s).place_pos : Tpos{};
                // A sink stays with the driver if it is no component, lies outside the core or
                // takes its signal in another class. The component test comes first, as such lines
                // have no element to ask for a position.
                if (s >= Newnet::component_end() || !m.check_on_die_core(at.x, at.y) || !k_inp[static_cast<size_t>(j)]) {
                    D[w++] = ref;
                    ++r;
                    continue;
                }
                sum_x += at.x;
                sum_y += at.y;
                ++n;
                last = at;
                ++r;
                // The bridge is created at the first sink that really moves, so a demand without a
                // matching sink uses up no netline.
                if (n == 1) {
                    b = Reduce::get_blank_netline(net, Newnet::component_end() - 1);
                    m.Init_KPE_array(b);
                    Lib_fpga::TKPE_Elem& Br = elem(b);
                    Br.special_comp = 0;
                    const int32_t cnt = bridge_arr[0].netindex;
                    if (bridge_arr.size() < static_cast<size_t>(cnt) + 2) bridge_arr.resize(static_cast<size_t>(cnt) + 2);
                    bridge_arr[static_cast<size_t>(cnt) + 1] = Tbridge{};
                    bridge_arr[static_cast<size_t>(cnt) + 1].netindex = b;
                    bridge_arr[0].netindex = cnt + 1;
                    Br.p_netline_arr.resize(3);
                    Br.p_netline_arr[0][0].refline = 2;
                    Br.p_netline_arr[1][0].refline = 0;
                    Br.p_netline_arr[2][0].refline = 1;
                    Br.FI = 1;
                    Br.FI_comb = 0;
                    // Starts with all eight inputs free; Update_I_free_set then takes away what
                    // the sinks do not allow.
                    Br.I_free.assign(Lib_fpga::KPE_i_size, 0);
                    for (size_t i = 1; i <= 8; ++i) Br.I_free[i] = 1;
                    // References pack line * 512 + pin: bridge 20 at input 3 is 10243. Since r has
                    // already passed the moved sink, this write cannot hit an unread entry.
                    D[w++] = b * 512 + g;  // the driver now feeds input g of the bridge
                }
                Update_I_free_set(elem(b).I_free, b, s, p, k_inp);
                Caeconst::Tnetline& S = Newnet::netline_of(net, s);
                // Both ends of a connection must agree before it is rewired. The range test runs
                // first so that no entry behind the inputs is read as a source.
                if (p > S[0] || Fpga_utils::line(S[static_cast<size_t>(p)]) != d)
                    route_stop("FATAL ERROR: Bridge sink " + std::to_string(s) + " input " + std::to_string(p) +
                               " is not driven by " + std::to_string(d));
                const int32_t old = S[static_cast<size_t>(p)];
                // Replaces the source by output 2 of the bridge but keeps the top bit of the old
                // entry.
                S[static_cast<size_t>(p)] = static_cast<int32_t>((static_cast<uint32_t>(old) & 0x80000000u) |
                                                                 static_cast<uint32_t>(b * 512 + 2));
                moved.push_back(s * 512 + p);
                if (n == 1) insert_statistics(s, p);
            }
            // Closes the gap left by the moved sinks. For fan-out A, B, C, D with B and D moved,
            // the driver keeps A, bridge, C and one entry is erased. A single moved sink is
            // replaced in place and leaves no gap.
            if (w < r) D.erase(D.begin() + static_cast<std::ptrdiff_t>(w), D.begin() + static_cast<std::ptrdiff_t>(r));
            if (n == 0) continue;
            // The driver's fan-out has changed, so what the index holds for it no longer applies.
            Fanout_index::forget(d);

            // Eight inputs with just input g connected, an output 1 without load, and output 2
            // with the moved sinks. The 15 reserved words are the count, the inputs, five output
            // words and the end mark.
            auto L = std::make_shared<Caeconst::Tnetline>();
            L->reserve(moved.size() + 15);
            L->push_back(8);
            for (int32_t i = 1; i <= 8; ++i) L->push_back(i == g ? header : 0);
            L->insert(L->end(), {b * 512 + 1, bridge_word, -2, b * 512 + 2, bridge_word});
            L->insert(L->end(), moved.begin(), moved.end());
            L->push_back(-4);
            const int32_t size_bytes = 4 * static_cast<int32_t>(L->size());
            Newnet::Replace_Net(net, b, std::move(L));
            // sized from the driver's buffer, as a netline that may still grow
            net[b].mem = std::max(net[d].mem + 80, size_bytes);
            m.Calc_FO_FI_net(b);

            Lib_fpga::TKPE_Elem& Br = elem(b);
            if (Fpga_generic::options._verbose && Br.I_free[0] > 1) Console::write(" Flexbridge: " + Strings_::frstr(b, 8));
            Br.place_type = 2;
            // The bridge goes to the 2x2 group around the mean sink position, and its class
            // selects the site within the group. Sinks at (5,3) and (8,4) average to (6,3), the
            // group starts at (5,3), and class 3 gives (6,3).
            int32_t x = group_origin(static_cast<int32_t>(sum_x / n));
            int32_t y = group_origin(static_cast<int32_t>(sum_y / n));
            const int32_t cls = input_class(j);
            if (cls == 2 || cls == 4) ++y;
            if (cls == 3 || cls == 4) ++x;
            Br.place_pos = {x, y};
            if (m.BRpos.contains(x, y)) m.BRpos(x, y)[1] = b;
            // Set after Calc_FO_FI_net, so these values stand: output 2 carries n sinks.
            Br.p_netline_arr[2][0].refline = n;
            Br.FI = 1;
            // Both bounds start at the position of the last moved sink.
            Br.bridge_pos_low = last;
            Br.bridge_pos_high = last;
            // One free class means the bridge is tied to its input position; two or more count as
            // flexible.
            count_column(Br.I_free[0] < 2 ? state.x_bridge_cnt : state.x_fl_bridge_cnt, x, m.xsize);
        }
    }
}

}  // namespace Fpga_route
