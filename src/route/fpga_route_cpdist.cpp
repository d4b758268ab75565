// The most used clock, and its dominant enable, reach their registers over
// the second vertical carry (clock, input 14) and propagate (enable, input 17)
// lines of a box of KPEs instead of the switch boxes. The signal runs along a
// row below the box (fed by an intake KPE or the left edge) or along the
// bottom edge, then up one column per sink column; the hops are kept in the
// driver's CP list like the single carry hops.
#include <algorithm>
#include <climits>
#include <utility>
#include <unordered_map>

#include "common/console.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

constexpr uint64_t bit(int32_t b) { return uint64_t{1} << b; }

constexpr int32_t route_through_type = static_cast<int32_t>(0xC000001Eu);
constexpr int32_t intake_type = static_cast<int32_t>(0xC0020002u);

bool is_element(int32_t e) { return e > 0 && e < Fpga_generic::no_site; }

// The intake input class 1..4 of a group value, as the edge records encode it ((g - 1) and 3).
int32_t intake_group(int32_t g) { return g >= 1 ? (g - 1) % 4 + 1 : 1; }

int32_t& input_word(Caeconst::Tnetline& nl, int32_t pin) { return nl.at(static_cast<size_t>(pin)); }

// Appends an edge configuration record (count in entry 0's side).
void append_edge(Fpga_generic::Tedge_arr& a, const Fpga_generic::Tedge_rec& r) {
    if (a.empty()) a.resize(1);
    const int32_t n = std::clamp<int32_t>(a[0].side, 0, static_cast<int32_t>(a.size()) - 1);
    a.resize(static_cast<size_t>(n) + 1);
    a.push_back(r);
    a[0].side = n + 1;
}

}  // namespace

void Save_Gen_CP_array(const Lib_fpga::T_box& box, int32_t netindex, int32_t outpin, int32_t inpin, int32_t newinpin,
                       int32_t en_net, int32_t en_out, int32_t enpin, int32_t newenpin, bool left_x1_in,
                       bool bottom_y1_in, Tpos CP_intake_pos, Tpos left_CP_route_pos) {
    State::TCP_saved& s = state.cp_saved;
    s.s_box = box;
    s.s_netindex = netindex;
    s.s_outpin = outpin;
    s.s_inpin = inpin;
    s.s_newinpin = newinpin;
    s.s_en_net = en_net;
    s.s_en_out = en_out;
    s.s_enpin = enpin;
    s.s_newenpin = newenpin;
    s.s_left_x1_in = left_x1_in;
    s.s_bottom_y1_in = bottom_y1_in;
    s.s_CP_intake_pos = CP_intake_pos;
    s.s_left_CP_route_pos = left_CP_route_pos;
    s.s_used = true;
}

void TFPGA_route::Search_CLK_KPE_rectangel(Lib_fpga::T_box& box, int32_t clk_no, int32_t pin) {
    Fpga_generic::TFPGA_generic& m = model();
    if (m.clk_array.empty() || m.clk_array[0].netref < 1) return;
    if (clk_no < 1 || static_cast<size_t>(clk_no) >= m.clk_array.size()) return;
    const int32_t ref = m.clk_array[static_cast<size_t>(clk_no)].netref;
    const int32_t d = ref / 512, o = ref % 512;
    box.low = {INT_MAX, INT_MAX};
    box.high = {0, 0};
    const Lib_fpga::TKPE_Elem& D = elem(d);
    for (int32_t c = 1, n = sinks_of(D, o); c <= n; ++c) {
        const Tnetref& r = D.p_netline_arr[static_cast<size_t>(o)][static_cast<size_t>(c)];
        if (r.refpin == pin) Fpga_generic::resize_box(r.pos_to, box);
    }
    while (box.low.y >= 2 && box.low.x <= box.high.x) {
        bool taken = false;
        for (int32_t x = box.low.x; x <= box.high.x && !taken; ++x) {
            if (!m.KPEpos.contains(x, box.low.y - 1)) continue;
            for (const int32_t e : m.KPEpos(x, box.low.y - 1))
                if (is_element(e) && elem(e).route != 0) taken = true;
        }
        if (!taken) break;
        --box.low.y;
    }
}

void TFPGA_route::Gen_CP_array(const Lib_fpga::T_box& box, int32_t netindex, int32_t outpin, int32_t inpin,
                               int32_t newinpin, bool left_x1_in, bool bottom_y1_in, Tpos CP_intake_pos,
                               Tpos left_CP_route_pos) {
    Fpga_generic::TFPGA_generic& m = model();
    Caeconst::Tnetmain& net = *m.Net;
    const int32_t base = newinpin == 17 ? 10 : 0;
    const bool glb_driver = netindex == m.glbout && netindex > 0;
    // The records of the list built before give their storage to the new hops.
    auto& spare = state.cp_spare;
    spare.clear();
    size_t spare_next = 0;
    if (const Lib_fpga::TKPE_Elem& D = elem(netindex); D.p_CP_arr && static_cast<size_t>(outpin) < D.p_CP_arr->size()) {
        auto& old = (*elem(netindex).p_CP_arr)[static_cast<size_t>(outpin)].vec();
        for (size_t i = 1; i < old.size(); ++i) spare.push_back(std::move(old[i]));
    }
    Init_CP_arr(netindex, outpin);

    // the row
    int32_t row_y = 0, row_x0 = 0, kind = 2, dir = 1;
    if (bottom_y1_in) {
        row_x0 = left_CP_route_pos.x;
        kind = (glb_driver && !Fpga_generic::options._use_CP_clks_bottom_chain) ? 5 : 4;
        dir = 2;
    } else {
        row_y = CP_intake_pos.y;
        row_x0 = CP_intake_pos.x + 1;
    }

    // working grid over the box and the row: the hop at each site that passes
    // the signal on (a flat table: it is asked once per row of every sink)
    const int32_t gx0 = std::min(box.low.x, row_x0), gy0 = std::min(box.low.y, row_y);
    const int32_t gx1 = std::max(box.high.x, gx0), gy1 = std::max(box.high.y, row_y);
    const size_t gw = static_cast<size_t>(gx1 - gx0 + 1);
    std::vector<int32_t>& grid = state.cp_grid;
    grid.assign(gw * static_cast<size_t>(gy1 - gy0 + 1), 0);
    auto cell = [&](int32_t x, int32_t y) -> int32_t& {
        return grid.at(static_cast<size_t>(y - gy0) * gw + static_cast<size_t>(x - gx0));
    };
    auto grid_at = [&](int32_t x, int32_t y) {
        return x < gx0 || x > gx1 || y < gy0 || y > gy1 ? 0 : cell(x, y);
    };
    // Per column the highest row up to which every cell from the box's lowest
    // row on holds a hop: a sink's walk up its column starts above it.
    std::vector<int32_t>& col_top = state.cp_col_top;
    col_top.assign(gw, box.low.y - 1);
    auto extend_top = [&](int32_t x) {
        int32_t& t = col_top.at(static_cast<size_t>(x - gx0));
        while (t + 1 >= box.low.y && t + 1 <= gy1 && cell(x, t + 1) != 0) ++t;
    };

    auto list = [&]() -> std::vector<Troute_rec>& {
        return (*elem(netindex).p_CP_arr)[static_cast<size_t>(outpin)].vec();
    };
    std::vector<Troute_rec>* L = &list();
    // a hop record with an empty connection list, from the spare ones first
    auto fresh_hop = [&]() {
        Troute_rec h = spare_next < spare.size() ? std::move(spare[spare_next++]) : Troute_rec{};
        h.con_arr.assign(1, 0);
        h.prev = 0;
        return h;
    };
    auto append = [&](Troute_rec&& r) {
        L->push_back(std::move(r));
        (*L)[0].x = static_cast<int32_t>(L->size()) - 1;
        return (*L)[0].x;
    };

    int32_t R = 0;
    for (int32_t x = row_x0; x <= box.high.x; ++x) {
        Troute_rec h = fresh_hop();
        h.x = x;
        h.y = row_y;
        h.dir = dir;
        h.inpin = newinpin;
        h.attrib = kind + base;
        h.prev = R;
        h.driver_dist = x - CP_intake_pos.x;
        R = append(std::move(h));
        cell(x, row_y) = R;
    }
    if (R > 0) {
        int32_t first = -1;
        if (bottom_y1_in) first = glb_driver ? 5 : 6;
        else if (left_x1_in) first = glb_driver ? 8 : 9;
        if (first >= 0) (*L)[1].attrib = first + base;
    }
    for (int32_t x = gx0; x <= gx1; ++x) extend_top(x);
    auto row_hop_at = [&](int32_t x) { return (R > 0 && x >= row_x0 && x - row_x0 + 1 <= R) ? x - row_x0 + 1 : 0; };

    int32_t handled = 0;
    std::vector<std::pair<int32_t, int32_t>> moved;  // (connection entered, sink line)
    const int32_t n = sinks_of(elem(netindex), outpin);
    for (int32_t k = 1; k <= n; ++k) {
        const Tnetref r = elem(netindex).p_netline_arr[static_cast<size_t>(outpin)][static_cast<size_t>(k)];
        if (r.refpin != inpin || !Fpga_generic::check_in_box(box, r.pos_to)) continue;
        const int32_t s = r.refline;
        ++handled;
        if (Newnet::netline_of(net, s).at(0) < 19)
            Newnet::Insert_inputs(net, s, 19 - Newnet::netline_of(net, s).at(0));
        if (inpin != newinpin) {
            Caeconst::Tnetline& S = Newnet::netline_of(net, s);
            Reduce::Move_Pinref(net, S, inpin, S, newinpin);
        }
        const bool inverted = (static_cast<uint32_t>(input_word(Newnet::netline_of(net, s), newinpin)) & 0x80000000u) != 0;
        uint64_t& rb = elem(s).route;
        if (newinpin == 17) rb |= bit(23) | (inverted ? bit(10) | bit(11) : 0);
        else rb |= bit(22) | (inverted ? bit(8) | bit(9) : 0);
        elem(netindex).p_netline_arr[static_cast<size_t>(outpin)][static_cast<size_t>(k)].clk_cnt = 1;
        L = &list();  // fetched again past the netlist edits

        // the sink's column, from the box's lowest row up to the sink; the
        // filled cells below the column's top only pass the walk on
        const int32_t x = r.pos_to.x;
        int32_t cur = 0, end_hop = 0, y0 = box.low.y;
        if (const int32_t t = std::min(col_top.at(static_cast<size_t>(x - gx0)), r.pos_to.y - 1); t >= box.low.y) {
            cur = cell(x, t);
            y0 = t + 1;
        }
        for (int32_t y = y0; y <= r.pos_to.y; ++y) {
            const bool at_sink = y == r.pos_to.y;
            if (!at_sink) {
                if (const int32_t g = grid_at(x, y); g != 0) {
                    cur = g;
                    continue;
                }
            }
            Troute_rec h = fresh_hop();
            h.x = x;
            h.y = y;
            h.dir = 2;
            h.inpin = newinpin;
            h.attrib = (at_sink ? 100 : 0) + base;
            if (cur != 0) {
                h.prev = cur;
                h.driver_dist = (*L)[static_cast<size_t>(cur)].driver_dist + 1;
            } else {
                h.driver_dist = y - box.high.y;
                if (const int32_t rh = row_hop_at(x); rh != 0) {
                    h.prev = rh;
                    h.driver_dist += (*L)[static_cast<size_t>(rh)].driver_dist;
                }
            }
            cur = append(std::move(h));
            if (at_sink) end_hop = cur;
            else cell(x, y) = cur;
        }
        extend_top(x);
        // every hop on the way back to the first row hop serves this sink
        const int32_t entry = (left_x1_in || bottom_y1_in) ? k : handled;
        if (left_x1_in || bottom_y1_in) moved.emplace_back(k, s);
        for (int32_t i = end_hop; i != 0;) {
            Troute_rec& h = L->at(static_cast<size_t>(i));
            h.con_arr.push_back(entry);
            h.con_arr[0] = static_cast<int32_t>(h.con_arr.size()) - 1;
            if (h.prev >= i) break;
            i = h.prev;
        }
    }
    if (n >= 1 && !elem(netindex).p_netline_arr[static_cast<size_t>(outpin)][1].routed) {
        m.get_netindex_data(netindex, 0, 0);
        // The rebuilt list shows the moved pins and may order them otherwise
        // (a sink that takes the net on another pin too, as a clock that is
        // also its enable): the hops name the connections as now numbered.
        if (inpin != newinpin && !moved.empty()) renumber_CP_cons(netindex, outpin, newinpin, moved);
    }
}

void TFPGA_route::renumber_CP_cons(int32_t netindex, int32_t outpin, int32_t newinpin,
                                   const std::vector<std::pair<int32_t, int32_t>>& moved) {
    const auto& refs = elem(netindex).p_netline_arr[static_cast<size_t>(outpin)];
    std::unordered_map<int32_t, int32_t> now;  // sink line -> its connection on the CP pin
    for (int32_t k = 1; k <= sinks_of(elem(netindex), outpin); ++k)
        if (refs[static_cast<size_t>(k)].refpin == newinpin) now.emplace(refs[static_cast<size_t>(k)].refline, k);
    std::unordered_map<int32_t, int32_t> to;  // connection entered -> connection now
    for (const auto& [k, sink] : moved)
        if (const auto it = now.find(sink); it != now.end() && it->second != k) to.emplace(k, it->second);
    if (to.empty()) return;
    auto& L = (*elem(netindex).p_CP_arr)[static_cast<size_t>(outpin)];
    for (size_t i = 1; i < L.size(); ++i) {
        auto& C = L[i].con_arr;
        const int32_t cnt = C.empty() ? 0 : C[0];
        for (int32_t j = 1; j <= cnt; ++j)
            if (const auto it = to.find(C[static_cast<size_t>(j)]); it != to.end()) C[static_cast<size_t>(j)] = it->second;
        std::sort(C.begin() + 1, C.begin() + 1 + cnt);
    }
}

void TFPGA_route::Check_en_CP_lines(const Lib_fpga::T_box& box, int32_t& en, int32_t& en_out) {
    Fpga_generic::TFPGA_generic& m = model();
    en = 0;
    en_out = 0;
    std::vector<std::pair<int32_t, int32_t>> counts;  // (reference, uses) in order found
    std::unordered_map<int32_t, size_t> at;
    for (int32_t x = box.low.x; x <= box.high.x; ++x)
        for (int32_t y = box.low.y; y <= box.high.y; ++y) {
            if (!m.KPEpos.contains(x, y)) continue;
            for (const int32_t e : m.KPEpos(x, y)) {
                if (!is_element(e)) continue;
                const Caeconst::Tnetline* nl = m.Net->netline(e);
                if (nl == nullptr || (*nl)[0] < 10) continue;
                const int32_t ref = (*nl)[10];
                if (Newnet::is_open_or_const(ref)) continue;
                const int32_t key = static_cast<int32_t>(static_cast<uint32_t>(ref) & 0x7FFFFFFFu);
                const auto [it, fresh] = at.emplace(key, counts.size());
                if (fresh) counts.emplace_back(key, 0);
                ++counts[it->second].second;
            }
        }
    size_t best = counts.size();
    for (size_t i = 0; i < counts.size(); ++i)
        if (best == counts.size() || counts[i].second > counts[best].second) best = i;
    if (best == counts.size()) return;
    const int32_t cnt = counts[best].second;
    if (cnt >= 10 && cnt > static_cast<int32_t>(counts.size()) / 10) {
        en = Fpga_utils::line(counts[best].first);
        en_out = Fpga_utils::Pin(counts[best].first & 0x1FF);
    }
}

void TFPGA_route::Insert_CP_x_to_y_KPEs(const Lib_fpga::T_box& box, int32_t en, Tpos row_start) {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t y = row_start.y;
    for (int32_t x = row_start.x; x <= box.high.x; ++x) {
        if (!m.KPEpos.contains(x, y)) continue;
        const Fpga_generic::T2lint site = m.KPEpos(x, y);
        int32_t e = is_element(site[0]) ? site[0] : (is_element(site[1]) ? site[1] : 0);
        if (site[0] >= Fpga_generic::no_site) continue;  // no site here
        if (e == 0) {
            int32_t last = 0;
            e = m.Insert_netline(route_through_type, Newnet::component_end() - 1, Newnet::const0, 0, 19, last, 1);
            m.KPEpos(x, y)[0] = e;
            Lib_fpga::TKPE_Elem& E = elem(e);
            E.place_pos = {x, y};
            E.pre_pos = {static_cast<double>(x), static_cast<double>(y)};
            E.place_type = 1;
            E.special_comp = 0;
        }
        Lib_fpga::TKPE_Elem& E = elem(e);
        E.place_attrib |= 3;
        E.route |= bit(44) | bit(45) | bit(50);
        if (en > 0) E.route |= bit(44) | bit(46) | bit(53);
        m.Calc_FO_FI_net(e);
    }
}

namespace {

// Moves the fan-out entries of (d, o) into pin from d's netline to the end of
// the group of output `to` of line t, and points those sinks' inputs at (t, to).
void Move_CP_output_lines(Caeconst::Tnetmain& net, int32_t d, int32_t o, int32_t pin, int32_t t, int32_t to) {
    auto D = std::make_shared<Caeconst::Tnetline>(Newnet::netline_of(net, d));
    int32_t count = 0;
    const auto from = static_cast<size_t>(Newnet::Search_output(*D, o) + 2);
    const auto end = static_cast<size_t>(Newnet::Search_end_output(*D, o, count));
    std::vector<int32_t> moved;
    Caeconst::Tnetline kept(D->begin(), D->begin() + static_cast<std::ptrdiff_t>(from));
    for (size_t i = from; i < end; ++i) {
        const int32_t w = (*D)[i];
        if (Fpga_utils::Pin(w & 0x1FF) == pin) moved.push_back(w);
        else kept.push_back(w);
    }
    kept.insert(kept.end(), D->begin() + static_cast<std::ptrdiff_t>(end), D->end());
    Newnet::Replace_Net(net, d, std::make_shared<Caeconst::Tnetline>(std::move(kept)));

    auto T = std::make_shared<Caeconst::Tnetline>(Newnet::netline_of(net, t));
    T->insert(T->begin() + Newnet::Search_end_output(*T, to, count), moved.begin(), moved.end());
    Newnet::Replace_Net(net, t, std::move(T));
    for (const int32_t w : moved) {
        int32_t& in = input_word(Newnet::netline_of(net, Fpga_utils::line(w)), pin);
        in = static_cast<int32_t>((static_cast<uint32_t>(in) & 0x80000000u) | static_cast<uint32_t>(t * 512 + to));
    }
}

}  // namespace

void TFPGA_route::Insert_CP_intake(int32_t d, int32_t o, int32_t en, int32_t en_out, Tpos intake, Tpos /*row_start*/) {
    Fpga_generic::TFPGA_generic& m = model();
    Caeconst::Tnetmain& net = *m.Net;
    int32_t last = 0;
    const int32_t t = m.Insert_netline(intake_type, Newnet::component_end() - 1, Newnet::const0, 0, 19, last, 6);
    {
        Lib_fpga::TKPE_Elem& T = elem(t);
        T.place_pos = intake;
        T.pre_pos = {static_cast<double>(intake.x), static_cast<double>(intake.y)};
        T.place_type = 3;
        T.special_comp = 0;
        T.place_attrib |= 3;
        T.route = bit(48);
    }
    m.KPEpos(intake.x, intake.y) = {t, t};

    auto feed = [&](int32_t drv, int32_t out, int32_t first_const, int32_t cp_out, int32_t pin) {
        // An input buffer's group comes from its majority plane and can lie
        // above 4 (an enable on plane 10 gives 6): folded into 1..4, so the
        // signal stays on its own half's AND inputs and never reaches 9..11.
        const int32_t g = intake_group(drv == m.glbout ? out : m.KPEinput_4group(drv));
        for (int32_t i = first_const; i < first_const + 4; ++i) input_word(Newnet::netline_of(net, t), i) = Newnet::const1;
        Move_CP_output_lines(net, drv, out, pin, t, cp_out);
        Reduce::Insert_Pinref_net(net, t, (first_const == 5 ? 4 : 0) + g, drv * 512 + out);
        m.Calc_FO_FI_net(drv);
        m.get_netindex_data(drv, 0, 0);
    };
    feed(d, o, 5, 3, 14);
    m.clk_array[1].netref = t * 512 + 3;
    state.cp_saved.s_netindex = t;
    state.cp_saved.s_outpin = 3;
    if (en > 0) {
        elem(t).route |= bit(51);
        feed(en, en_out, 1, 6, 17);
        state.cp_saved.s_en_net = t;
        state.cp_saved.s_en_out = 6;
    }
    m.Calc_FO_FI_net(t);
    m.get_netindex_data(t, 0, 0);
    Set_routed(t, 3, 14);
    if (en > 0) Set_routed(t, 6, 17);

    // the trees were generated on the drivers; the intake drives them now
    auto move_cp = [&](int32_t drv, int32_t out, int32_t cp_out) {
        Lib_fpga::T_route_row tree;
        if (elem(drv).p_CP_arr && static_cast<size_t>(out) < elem(drv).p_CP_arr->size())
            tree = (*elem(drv).p_CP_arr)[static_cast<size_t>(out)];
        Init_CP_arr(t, cp_out);
        if (!tree.empty()) (*elem(t).p_CP_arr)[static_cast<size_t>(cp_out)] = std::move(tree);
        Init_CP_arr(drv, out);
    };
    move_cp(d, o, 3);
    if (en > 0) move_cp(en, en_out, 6);
}

void TFPGA_route::Config_bottom(const Lib_fpga::T_box& box, int32_t d, int32_t o, int32_t en, int32_t en_out) {
    Fpga_generic::TFPGA_generic& m = model();
    const int32_t glb = m.glbout;
    // a feed from a fabric driver to the bottom edge below the box's first column
    auto feed = [&](int32_t drv, int32_t out) {
        const Lib_fpga::TKPE_Elem& D = elem(drv);
        const Tpos from = D.p_netline_arr.size() > static_cast<size_t>(out) && !D.p_netline_arr[static_cast<size_t>(out)].empty()
                              ? D.p_netline_arr[static_cast<size_t>(out)][0].pos_to
                              : D.place_pos;
        const Tpos to = Fpga_generic::SB_exists(box.low.x, -1) ? Tpos{box.low.x, -1} : Tpos{box.low.x, 0};
        state.mux_limit_cnt = 100000;
        // the feed serves no connection of the output: it starts a chain of its own
        {
            Lib_fpga::TKPE_Elem& E = elem(drv);
            E.c_con_idx = 0;
            E.c_mux_prev = 0;
            E.c_in_mux_prev = 0;
            TRouteList L(m, drv, out, false);
            L.at(0).y = L.count() + 1;
            L.at(0).prev = 0;
        }
        Tpos d_pos, e_pos;
        int32_t m_cnt = 0;
        const int32_t plane = m.KPEinput_4group(drv);
        // A driver whose own box is the edge box (a pad below the column)
        // needs no run: it turns there into the edge, as every feed ends
        // (going down). The segment search leaves runs of no length out.
        auto turn_in_own_box = [&] {
            T_drive_arr& drive = state.drive_KPE_arr;
            if (drive.empty()) drive.resize(1);
            Tpos amin, amax;
            gen_drive(drv, out, from, to, plane, drive, amin, amax, 0);
            int32_t sb_cnt = 0;
            for (int32_t k = 1; k <= drive[0].x && static_cast<size_t>(k) < drive.size(); ++k) {
                const Troute_rec e = drive[static_cast<size_t>(k)];
                if (Tpos{e.x, e.y} != to) continue;
                std::vector<int32_t> dirs{e.dir};
                if (e.dir != 4) dirs.insert(dirs.end(), {0, 4});
                bool free = true;
                for (const int32_t d : dirs) free = free && test_mux_and_glb(drv, out, to.x, to.y, plane, d, sb_cnt);
                if (!free) continue;
                sb_rec(to.x, to.y, plane, e.dir).KPE_drive_out = Tnet{drv, out};
                for (const int32_t d : dirs) set_mux_and_glb(drv, out, to.x, to.y, plane, d, true, sb_cnt);
                return true;
            }
            return false;
        };
        if (!route_segment_opt(from, to, d_pos, e_pos, plane, drv, out, -1, 9, false, m_cnt) && !turn_in_own_box())
            route_stop("FATAL ERROR: Routing to bottom_edge for net" + std::to_string(drv) + " output " +
                       std::to_string(out) + " failed");
    };
    if (d != glb) feed(d, o);
    if (en > 0 && en != glb) feed(en, en_out);
    for (int32_t x = box.low.x; x <= box.high.x; ++x) {
        Fpga_generic::Tedge_rec r;
        r.x = x;
        r.y = -1;
        r.side = 4;
        if (d == glb) {
            r.edge_cfg |= (static_cast<uint64_t>(o - 1) & 3u) << 22 | bit(39) | bit(40);
        } else if (x == box.low.x) {
            r.edge_cfg |= bit(39) | (static_cast<uint64_t>(m.KPEinput_4group(d) - 1) & 3u) << 16;
        } else {
            r.edge_cfg |= bit(46);
        }
        if (en > 0) {
            if (en == glb) r.edge_cfg |= (static_cast<uint64_t>(en_out - 1) & 3u) << 30 | bit(42) | bit(43);
            else if (x == box.low.x) r.edge_cfg |= bit(42) | (static_cast<uint64_t>(m.KPEinput_4group(en) - 1) & 3u) << 24;
            else r.edge_cfg |= bit(47);
        }
        append_edge(model().edge_arr, r);
    }
}

void TFPGA_route::Config_left_bottem_access(const Lib_fpga::T_box& box, int32_t o, int32_t en, int32_t en_out) {
    Fpga_generic::Tedge_rec r;
    r.x = -1;
    r.y = box.low.y - 1;
    r.side = 3;
    r.edge_cfg = (static_cast<uint64_t>(o - 1) & 3u) << 6 | bit(17) | bit(18);
    if (en > 0 && en == model().glbout) r.edge_cfg |= (static_cast<uint64_t>(en_out - 1) & 3u) << 14 | bit(20) | bit(21);
    append_edge(model().edge_arr, r);
}

void TFPGA_route::check_MULT_CP() {
    Fpga_generic::TFPGA_generic& m = model();
    const auto& arr = Fpga_generic::state.CP_forbidden_x_arr;
    if (arr.empty()) return;
    const int32_t cols = std::min<int32_t>(arr[0], static_cast<int32_t>(arr.size()) - 1);
    for (int32_t x = 1; x <= cols; ++x) {
        const int32_t low = arr[static_cast<size_t>(x)];
        if (low <= 0) continue;
        for (int32_t y = low + 1; y <= m.ysize; ++y) {
            if (!m.KPEpos.contains(x, y)) continue;
            const Fpga_generic::T2lint site = m.KPEpos(x, y);
            for (int32_t half = 1; half <= 2; ++half) {
                const int32_t e = site[static_cast<size_t>(half - 1)];
                if (!is_element(e)) continue;
                const Caeconst::Tnetline* nl = m.Net->netline(e);
                if (nl == nullptr) continue;
                const uint32_t k = Fpga_generic::seq_kind(static_cast<uint32_t>(m.KPE_type_val(e)), half);
                if (k != 1 && (k < 3 || k > 6)) continue;
                for (const int32_t pin : {14, 17})
                    if ((*nl)[0] >= pin && Fpga_utils::line((*nl)[static_cast<size_t>(pin)]) > 0)
                        route_stop(
                            "FATAL ERROR: CP-lines in Multiplier cannot be used for CLK; please switch off using "
                            "CP-lines for CLK (-cCP)");
            }
        }
    }
}

bool TFPGA_route::CP_tree_on_sites(const Lib_fpga::T_box& box, bool bottom, Tpos intake) const {
    const Fpga_generic::TFPGA_generic& m = model();
    auto exists = [&](int32_t x, int32_t y) {
        if (!m.KPEpos.contains(x, y)) return true;
        const Fpga_generic::T2lint s = m.KPEpos(x, y);
        return s[0] < Fpga_generic::no_site && s[1] < Fpga_generic::no_site;
    };
    // the columns rise from the row (or the bottom edge) through the box
    for (int32_t x = box.low.x; x <= box.high.x; ++x)
        for (int32_t y = bottom ? 1 : box.low.y; y <= box.high.y; ++y)
            if (!exists(x, y)) return false;
    if (!bottom)
        for (int32_t x = intake.x + 1; x <= box.high.x; ++x)
            if (intake.y < 1 || !exists(x, intake.y)) return false;
    return true;
}

void TFPGA_route::preroute_CP_CLK_EN_lines() {
    Fpga_generic::TFPGA_generic& m = model();
    state.cp_saved.s_used = false;
    if (m.clk_array.size() < 2 || m.clk_array[0].netref < 1) return;
    const Fpga_generic::Tclk_ref& c = m.clk_array[1];
    if (c.cnt < 10 || c.clk_box.high.x < 1) return;
    Lib_fpga::T_box box = c.clk_box;
    const int32_t d = c.netref / 512, o = c.netref % 512;

    int32_t en = 0, en_out = 0;
    Check_en_CP_lines(box, en, en_out);
    // a clock that is also the registers' main enable keeps its enables on
    // ordinary routes: one output holds one CP tree, and the enable's would
    // replace the clock's
    if (en == d && en_out == o) en = en_out = 0;
    bool left = box.low.x == 1;
    const bool bottom = Fpga_generic::options._use_CP_clks_bottom || box.low.y == 1;
    // On the bottom edge a fabric clock and a fabric enable each take the
    // edge wire of their driver's plane group, which a cell's output cannot
    // leave: on the same group they would need the one wire, and the enable
    // keeps its ordinary routes
    if (bottom && en > 0 && d != m.glbout && en != m.glbout && m.KPEinput_4group(d) == m.KPEinput_4group(en))
        en = en_out = 0;
    // the intake: the first free site left of the box on the row below it
    Tpos intake{0, box.low.y - 1};
    if (!bottom) {
        for (int32_t x = box.low.x - 1; x >= 1; --x)
            if (m.KPEpos.contains(x, intake.y) && m.KPEpos(x, intake.y)[0] == 0 && m.KPEpos(x, intake.y)[1] == 0) {
                intake.x = x;
                break;
            }
    }
    // Carry lines run only between cell sites: a tree whose row or columns
    // would pass the gap between two dies leaves the clock to the switch boxes.
    if (!CP_tree_on_sites(box, bottom, intake)) {
        if (Fpga_generic::options._verbose)
            Console::writeln("CP-lines for CLK not used: the tree would cross the gap between dies");
        return;
    }
    state.glb_use_CP_clks_bottom = bottom;

    if (bottom) {
        box.low.y = 1;
        Gen_CP_array(box, d, o, 9, 14, left, true, {0, 0}, box.low);
        if (en > 0) Gen_CP_array(box, en, en_out, 10, 17, left, true, {0, 0}, box.low);
        Set_routed(d, o, 14);
        if (en > 0) Set_routed(en, en_out, 17);
        Save_Gen_CP_array(box, d, o, 9, 14, en, en_out, 10, 17, left, true, {0, 0}, box.low);
        Config_bottom(box, d, o, en, en_out);
    } else {
        if (intake.x == 0) left = true;
        const Tpos row_start{intake.x + 1, intake.y};
        Insert_CP_x_to_y_KPEs(box, en, row_start);
        Gen_CP_array(box, d, o, 9, 14, left, false, intake, row_start);
        if (en > 0) Gen_CP_array(box, en, en_out, 10, 17, left, false, intake, row_start);
        Set_routed(d, o, 14);
        if (en > 0) Set_routed(en, en_out, 17);
        Save_Gen_CP_array(box, d, o, 9, 14, en, en_out, 10, 17, left, false, intake, row_start);
        if (!left) Insert_CP_intake(d, o, en, en_out, intake, row_start);
        else Config_left_bottem_access(box, o, en, en_out);
    }
    if (Fpga_generic::options._debug)
        Netprint::only_PrintNet(*m.Net, Fpga_generic::state.output_file_path + Fpga_generic::state.output_file_name + "_cp");
    check_MULT_CP();
}

void TFPGA_route::Gen_CP_array_after_move(const std::vector<int32_t>& moved) {
    const State::TCP_saved& s = state.cp_saved;
    if (!s.s_used) return;
    Fpga_generic::TFPGA_generic& m = model();
    std::vector<std::pair<int32_t, int32_t>> trees = {{s.s_netindex, s.s_outpin}};
    if (s.s_en_net > 0) trees.emplace_back(s.s_en_net, s.s_en_out);
    if (m.clk_array.size() >= 2 && m.clk_array[1].netref > 0)
        trees.emplace_back(m.clk_array[1].netref / 512, m.clk_array[1].netref % 512);
    bool touched = false;
    for (const auto& [d, o] : trees) {
        // a rebuild over an unrouted first connection rebuilds the sink lists
        const Lib_fpga::TKPE_Elem& D = elem(d);
        if (static_cast<size_t>(o) >= D.p_netline_arr.size() || sinks_of(D, o) < 1 ||
            !D.p_netline_arr[static_cast<size_t>(o)][1].routed)
            touched = true;
    }
    for (const int32_t e : moved) {
        if (touched) break;
        for (const auto& [d, o] : trees) touched = touched || e == d;
        const Caeconst::Tnetline* nl = m.Net->netline(e);
        if (nl == nullptr) continue;
        // a reference to output 0 stands for output 1
        for (int32_t i = 1; i <= (*nl)[0] && !touched; ++i) {
            const int32_t ref = (*nl)[static_cast<size_t>(i)];
            if (Newnet::is_open_or_const(ref)) continue;
            for (const auto& [d, o] : trees)
                if (Fpga_utils::line(ref) == d && Fpga_utils::Pin(ref & 0x1FF) == o) touched = true;
        }
    }
    if (touched || m.clk_array.size() < 2) {
        Gen_CP_array_again();
        return;
    }
    // the box as the rebuild would find it (the skew repairs read it too)
    Search_CLK_KPE_rectangel(m.clk_array[1].clk_box, 1, 14);
    const Lib_fpga::T_box found = m.clk_array[1].clk_box;
    if (found.high.x < 1) return;
    if (found.low.x != s.s_box.low.x || !(found.high == s.s_box.high)) {
        Gen_CP_array_again();
        return;
    }
    // the same sinks at the same sites in the same box: the hops stand
    Set_routed(s.s_netindex, s.s_outpin, s.s_newinpin);
    if (s.s_en_net > 0) Set_routed(s.s_en_net, s.s_en_out, s.s_newenpin);
}

void TFPGA_route::Gen_CP_array_again() {
    State::TCP_saved& s = state.cp_saved;
    if (!s.s_used) return;
    Fpga_generic::TFPGA_generic& m = model();
    if (m.clk_array.size() < 2) return;
    Search_CLK_KPE_rectangel(m.clk_array[1].clk_box, 1, 14);
    // the lower row stays where the first build put its feed
    const Lib_fpga::T_box found = m.clk_array[1].clk_box;
    if (found.high.x < 1) return;
    s.s_box.low.x = found.low.x;
    s.s_box.high = found.high;
    Gen_CP_array(s.s_box, s.s_netindex, s.s_outpin, s.s_newinpin, s.s_newinpin, s.s_left_x1_in, s.s_bottom_y1_in,
                 s.s_CP_intake_pos, s.s_left_CP_route_pos);
    if (s.s_en_net > 0)
        Gen_CP_array(s.s_box, s.s_en_net, s.s_en_out, s.s_newenpin, s.s_newenpin, s.s_left_x1_in, s.s_bottom_y1_in,
                     s.s_CP_intake_pos, s.s_left_CP_route_pos);
    Set_routed(s.s_netindex, s.s_outpin, s.s_newinpin);
    if (s.s_en_net > 0) Set_routed(s.s_en_net, s.s_en_out, s.s_newenpin);
}

}  // namespace Fpga_route
