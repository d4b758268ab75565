#include "support/placement_check.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

namespace TestSupport {

namespace {

using Site = std::pair<int32_t, int32_t>;

std::string at(Site s) { return "(" + std::to_string(s.first) + ", " + std::to_string(s.second) + ")"; }

bool kpe_word(int32_t w) { return (static_cast<uint32_t>(w) & 0xC0000000u) == 0xC0000000u; }
uint32_t field(int32_t w, int shift) { return (static_cast<uint32_t>(w) >> shift) & 0x3Fu; }
uint32_t c1(int32_t w) { return field(w, 0); }
uint32_t s1(int32_t w) { return field(w, 6); }
uint32_t c2(int32_t w) { return field(w, 16); }
uint32_t s2(int32_t w) { return field(w, 22); }
bool whole(int32_t w) { return (static_cast<uint32_t>(w) & 0x20000000u) != 0; }

int32_t input(const PlacedElement& e, int32_t k) {
    return k >= 1 && static_cast<size_t>(k) < e.inputs.size() ? e.inputs[static_cast<size_t>(k)] : 0;
}
bool connected(int32_t ref) { return ref != 0 && ref != 16 && ref != static_cast<int32_t>(0x80000010u); }
bool group(const PlacedElement& e, int32_t first) {
    for (int32_t k = first; k < first + 4; ++k)
        if (connected(input(e, k))) return true;
    return false;
}
int32_t input_count(const PlacedElement& e) { return e.inputs.empty() ? 0 : static_cast<int32_t>(e.inputs.size()) - 1; }

// Register kinds two halves may hold together, and those whose controls must agree.
bool shared_register(uint32_t s) { return (s >= 1 && s <= 6) || s == 24; }
bool controlled_register(uint32_t s) { return s == 1 || (s >= 3 && s <= 6); }

// The rectangles between the dies of a device.
std::vector<std::pair<Site, Site>> die_gaps(int32_t device) {
    if (device == 2) return {{{1, 129}, {160, 132}}};
    if (device == 4) return {{{1, 129}, {324, 132}}, {{161, 1}, {164, 260}}};
    return {};
}

}  // namespace

bool may_share(const PlacedElement& a, const PlacedElement& b) {
    const int32_t wa = a.word, wb = b.word;
    if (whole(wa) || whole(wb)) return false;
    // an element with parts in both halves fills its site
    if (c2(wa) || s2(wa) || c1(wb) || s1(wb)) return false;
    if (c1(wa) && c2(wb)) {
        const bool a_low = group(a, 1), a_high = group(a, 5), b_low = group(b, 1), b_high = group(b, 5);
        const bool a_low_b_high = !a_high && !b_low;  // a on 1-4 at most, b on 5-8 at most
        const bool a_high_b_low = !a_low && !b_high;
        if (!a_low_b_high && !a_high_b_low) return false;
    }
    if (s1(wa) && s2(wb) && s1(wa) != 31 && s2(wb) != 32) {
        if (!shared_register(s1(wa)) || !shared_register(s2(wb))) return false;
        const int32_t n = std::min(input_count(a), input_count(b));
        for (const int32_t k : {9, 10, 11, 14, 17})
            if (k <= n && input(a, k) != input(b, k)) return false;
        if ((a.ff_init & 0x10) && (b.ff_init & 0x10) && a.ff_init != b.ff_init) return false;
    }
    if (s2(wb)) {
        for (int32_t k = 1; k <= 8; ++k) {
            if (!connected(input(b, k))) continue;
            if (connected(input(a, k))) return false;
            break;
        }
    }
    if (controlled_register(s1(wa)) && controlled_register(s2(wb))) {
        if (s1(wa) != s2(wb)) return false;
        for (int32_t k = 9; k <= 11; ++k)
            if (input(a, k) != input(b, k)) return false;
    }
    return true;
}

PlacementFacts placement_facts(const Caeconst::Tnetmain& net, const Lib_fpga::TKPE_array& records,
                               int32_t first_signal, int32_t device) {
    PlacementFacts f;
    f.device = device;
    f.elements.resize(static_cast<size_t>(std::max(first_signal, 1)));
    for (int32_t l = 1; l < first_signal; ++l) {
        const Caeconst::Tnetline* S = net.netline(l);
        if (S == nullptr || S->empty()) continue;
        PlacedElement& e = f.elements[static_cast<size_t>(l)];
        const int32_t n = (*S)[0];
        e.exists = true;
        e.inputs.assign(S->begin(), S->begin() + std::min<int64_t>(n + 1, static_cast<int64_t>(S->size())));
        e.inputs[0] = 0;
        e.word = static_cast<size_t>(n) + 2 < S->size() ? (*S)[static_cast<size_t>(n) + 2] : 0;
        const Lib_fpga::TKPE_Elem& r = records.at(static_cast<size_t>(l));
        e.ff_init = r.FF_init;
        e.area = r.area;
        e.special = r.special_comp;
        e.clock_no = r.glb_clk_no;
        e.site_x = r.place_pos.x;
        e.site_y = r.place_pos.y;
        e.fixed = (r.place_attrib & 3) != 0;
        if (r.add_chn_c > 0 && r.add_chn_r > 0) {
            if (f.chains.size() <= static_cast<size_t>(r.add_chn_c)) f.chains.resize(static_cast<size_t>(r.add_chn_c) + 1);
            auto& c = f.chains[static_cast<size_t>(r.add_chn_c)];
            if (c.size() <= static_cast<size_t>(r.add_chn_r)) c.resize(static_cast<size_t>(r.add_chn_r) + 1, 0);
            c[static_cast<size_t>(r.add_chn_r)] = l;
        }
    }
    // rank 0 stays unused
    for (auto& c : f.chains)
        if (!c.empty()) c.erase(c.begin());
    return f;
}

std::vector<FixedSite> fixed_sites(const Caeconst::Tnetmain& net, const Lib_fpga::TKPE_array& records,
                                   int32_t first_signal) {
    std::vector<FixedSite> v;
    for (int32_t l = 1; l < first_signal; ++l) {
        if (net.netline(l) == nullptr) continue;
        const Lib_fpga::TKPE_Elem& r = records.at(static_cast<size_t>(l));
        if ((r.place_attrib & 3) == 0 || r.area <= 0) continue;
        v.push_back({l, r.place_pos.x, r.place_pos.y});
    }
    return v;
}

namespace {

struct Layout {
    std::map<int32_t, std::set<Site>> sites_of;       // element -> site records naming it
    std::map<Site, std::pair<int32_t, int32_t>> slots;  // site -> its two slots
    std::map<int32_t, std::set<Site>> conn_pos;       // element -> positions its connections give
};

Layout layout_of(const CdfFile& cdf) {
    Layout l;
    for (const CdfSite& s : cdf.sites) {
        const Site p{s.x, s.y};
        l.slots[p] = {s.layer1, s.layer2};
        if (s.layer1 > 0) l.sites_of[s.layer1].insert(p);
        if (s.layer2 > 0) l.sites_of[s.layer2].insert(p);
    }
    for (const auto& list : cdf.lists) {
        if (list.size() < 3) continue;
        l.conn_pos[list[0].from_line].insert({list[0].x, list[0].y});
        l.conn_pos[list[2].to_line].insert({list[2].x, list[2].y});
    }
    return l;
}

}  // namespace

std::vector<std::string> check_placement(const CdfFile& cdf, const PlacementFacts& facts) {
    std::vector<std::string> faults;
    const Layout l = layout_of(cdf);
    const auto gaps = die_gaps(facts.device);
    auto in_gap = [&](Site p) {
        for (const auto& [lo, hi] : gaps)
            if (p.first >= lo.first && p.first <= hi.first && p.second >= lo.second && p.second <= hi.second)
                return true;
        return false;
    };
    auto element = [&](int32_t e) -> const PlacedElement* {
        return e > 0 && static_cast<size_t>(e) < facts.elements.size() && facts.elements[static_cast<size_t>(e)].exists
                   ? &facts.elements[static_cast<size_t>(e)]
                   : nullptr;
    };

    auto gap_pad = [&](int32_t e) {
        const PlacedElement* pe = element(e);
        if (pe == nullptr || (static_cast<uint32_t>(pe->word) & 0xC0000000u) != 0x40000000u) return false;
        const auto c = l.conn_pos.find(e);
        return c != l.conn_pos.end() && c->second.size() == 1 && in_gap(*c->second.begin());
    };
    for (size_t e = 1; e < facts.elements.size(); ++e) {
        const PlacedElement& pe = facts.elements[e];
        // logic elements and IO buffers; hard blocks have steps of their own
        const bool io = (static_cast<uint32_t>(pe.word) & 0xC0000000u) == 0x40000000u;
        if (!pe.exists || pe.area <= 0 || pe.special > 0 || (!kpe_word(pe.word) && !io)) continue;
        const int32_t id = static_cast<int32_t>(e);
        const auto it = l.sites_of.find(id);
        // pads on a die edge that faces another die lie on gap coordinates,
        // which have no site records
        if (it == l.sites_of.end() && io && gap_pad(id)) continue;
        if (it == l.sites_of.end()) {
            const auto c = l.conn_pos.find(id);
            if (c != l.conn_pos.end() && !c->second.empty() && l.slots.count(*c->second.begin()))
                faults.push_back("two elements in one slot at " + at(*c->second.begin()) + ": element " +
                                 std::to_string(id) + " is not in its site record");
            else
                faults.push_back("element " + std::to_string(id) + " is on no site");
            continue;
        }
        if (it->second.size() > 1) {
            faults.push_back("element " + std::to_string(id) + " is on " + std::to_string(it->second.size()) +
                             " sites");
            continue;
        }
        const Site p = *it->second.begin();
        if (kpe_word(pe.word)) {
            if (p.first < 1 || p.first > cdf.width || p.second < 1 || p.second > cdf.height)
                faults.push_back("element " + std::to_string(id) + " at " + at(p) + " is outside the chip");
            else if (in_gap(p))
                faults.push_back("element " + std::to_string(id) + " at " + at(p) + " is on a die-gap site");
        }
        const auto c = l.conn_pos.find(id);
        if (c != l.conn_pos.end())
            for (const Site& q : c->second)
                if (q != p)
                    faults.push_back("connections of element " + std::to_string(id) + " name " + at(q) +
                                     ", its site record " + at(p));
    }

    for (const auto& [p, s] : l.slots) {
        const auto [a, b] = s;
        if (a <= 0 || b <= 0 || a == b) continue;
        const PlacedElement* ea = element(a);
        const PlacedElement* eb = element(b);
        if (ea == nullptr || eb == nullptr) {
            faults.push_back("site " + at(p) + " names an element that does not exist");
            continue;
        }
        if (!may_share(*ea, *eb))
            faults.push_back("site " + at(p) + ": elements " + std::to_string(a) + " and " + std::to_string(b) +
                             " may not share a KPE");
    }

    for (const FixedSite& f : facts.fixed) {
        const auto it = l.sites_of.find(f.element);
        const Site want{f.x, f.y};
        if (it == l.sites_of.end() && gap_pad(f.element)) {
            if (*l.conn_pos.at(f.element).begin() != want)
                faults.push_back("fixed element " + std::to_string(f.element) + " is not on its site " + at(want));
            continue;
        }
        if (it == l.sites_of.end() || it->second.size() != 1 || *it->second.begin() != want)
            faults.push_back("fixed element " + std::to_string(f.element) + " is not on its site " + at(want));
    }

    // Connection KPEs of the clock network at their fixed sites: the user
    // clock g (GLBOUT input 20 + g) from output 9 of a KPE in half 1 of
    // (1, 129 - g), the fabric feedback of block g (input 24 + g) from
    // output 10 in half 2 there; a PLL's user reference, lock reset and
    // set-select inputs (3, 4, 5) from output 9 in half 1 of (1, 125 - n),
    // (1, 121 - n) and (1, 117 - n), n its clock number.
    auto connection = [&](const std::string& what, int32_t ref, int32_t pin, int32_t half, Site want) {
        const int32_t k = static_cast<int32_t>((static_cast<uint32_t>(ref) & 0x7FFFFFFFu) >> 9);
        const PlacedElement* pe = element(k);
        if (pe == nullptr || !kpe_word(pe->word) || (ref & 511) != pin) {
            faults.push_back(what + " does not come from output " + std::to_string(pin) + " of a KPE");
            return;
        }
        if (!pe->fixed) faults.push_back(what + ": connection KPE " + std::to_string(k) + " is not fixed");
        const auto s = l.slots.find(want);
        if (s == l.slots.end() || (half == 1 ? s->second.first : s->second.second) != k)
            faults.push_back(what + ": connection KPE " + std::to_string(k) + " is not in half " +
                             std::to_string(half) + " of " + at(want));
    };
    auto is_signal = [](int32_t ref) { return ref != 0 && ref != 16 && ref != static_cast<int32_t>(0x80000010u); };
    for (size_t e = 1; e < facts.elements.size(); ++e) {
        const PlacedElement& pe = facts.elements[e];
        if (!pe.exists || pe.clock_no < 0) continue;
        auto input = [&](size_t k) { return k < pe.inputs.size() ? pe.inputs[k] : 0; };
        if (pe.special == 4) {
            for (int32_t g = 1; g <= 4; ++g) {
                if (is_signal(input(static_cast<size_t>(20 + g))))
                    connection("user clock " + std::to_string(g), input(static_cast<size_t>(20 + g)), 9, 1,
                               {1, 129 - g});
                if (is_signal(input(static_cast<size_t>(24 + g))))
                    connection("feedback of block " + std::to_string(g), input(static_cast<size_t>(24 + g)), 10, 2,
                               {1, 129 - g});
            }
        } else if (pe.special == 2 && (static_cast<uint32_t>(pe.word) & 0x1FFFFFFFu) == 20) {
            const int32_t n = pe.clock_no;
            const std::array<int32_t, 3> y{125 - n, 121 - n, 117 - n};
            for (size_t k = 3; k <= 5; ++k)
                if (is_signal(input(k)))
                    connection("input " + std::to_string(k) + " of PLL " + std::to_string(e), input(k), 9, 1,
                               {1, y[k - 3]});
        }
    }

    // IO_SEL elements at the site of the pad buffer they serve; the KPE that
    // forwards a fabric clock to input 5 fixed in half 1 next to that pad;
    // the DDR-select KPE of input 11 fixed in its half of a bank's site.
    auto line_of = [](int32_t ref) { return static_cast<int32_t>((static_cast<uint32_t>(ref) & 0x7FFFFFFFu) >> 9); };
    std::map<int32_t, int32_t> buffer_of;  // IO_SEL -> pad buffer
    for (size_t e = 1; e < facts.elements.size(); ++e) {
        const PlacedElement& pe = facts.elements[e];
        if (!pe.exists || (static_cast<uint32_t>(pe.word) & 0xC0000000u) != 0x40000000u) continue;
        for (int32_t k = 1; k <= 2; ++k) {
            const int32_t d = line_of(input(pe, k));
            const PlacedElement* pd = element(d);
            if (pd != nullptr && pd->special == 11) buffer_of[d] = static_cast<int32_t>(e);
        }
    }
    for (size_t e = 1; e < facts.elements.size(); ++e) {
        const PlacedElement& pe = facts.elements[e];
        if (!pe.exists || pe.special != 11) continue;
        const int32_t id = static_cast<int32_t>(e);
        const std::string what = "IO_SEL " + std::to_string(id);
        int32_t b = buffer_of.count(id) ? buffer_of[id] : 0;
        if (b == 0 && is_signal(input(pe, 9))) b = line_of(input(pe, 9));
        const PlacedElement* pb = element(b);
        if (pb == nullptr || (static_cast<uint32_t>(pb->word) & 0xC0000000u) != 0x40000000u) {
            faults.push_back(what + " serves no pad buffer");
            continue;
        }
        std::optional<Site> pad;
        if (const auto it = l.sites_of.find(b); it != l.sites_of.end() && it->second.size() == 1)
            pad = *it->second.begin();
        else if (const auto c = l.conn_pos.find(b); c != l.conn_pos.end() && c->second.size() == 1)
            pad = *c->second.begin();
        if (!pad) {
            faults.push_back(what + ": its pad buffer " + std::to_string(b) + " has no site");
            continue;
        }
        if (const auto c = l.conn_pos.find(id); c != l.conn_pos.end())
            for (const Site& q : c->second)
                if (q != *pad)
                    faults.push_back(what + " at " + at(q) + ", its pad buffer " + std::to_string(b) + " at " +
                                     at(*pad));
        if (is_signal(input(pe, 5))) {
            const int32_t k = line_of(input(pe, 5));
            const auto it = l.sites_of.find(k);
            const PlacedElement* pk = element(k);
            if (pk == nullptr || !kpe_word(pk->word) || (input(pe, 5) & 511) != 9)
                faults.push_back(what + ": the fabric clock does not come from output 9 of a KPE");
            else if (!pk->fixed)
                faults.push_back(what + ": clock-forwarding KPE " + std::to_string(k) + " is not fixed");
            else if (it == l.sites_of.end() || it->second.size() != 1 ||
                     std::abs(it->second.begin()->first - pad->first) + std::abs(it->second.begin()->second - pad->second) != 1 ||
                     l.slots.at(*it->second.begin()).first != k)
                faults.push_back(what + ": clock-forwarding KPE " + std::to_string(k) +
                                 " is not in half 1 of a site next to its pad " + at(*pad));
        }
        if (is_signal(input(pe, 11))) {
            static const std::array<std::array<int32_t, 3>, 9> banks{{{97, 128, 1},
                                                                      {97, 128, 2},
                                                                      {160, 65, 1},
                                                                      {160, 65, 2},
                                                                      {1, 65, 1},
                                                                      {1, 65, 2},
                                                                      {96, 1, 1},
                                                                      {96, 1, 2},
                                                                      {48, 1, 1}}};
            const int32_t k = line_of(input(pe, 11));
            const int32_t pin = input(pe, 11) & 511;
            const PlacedElement* pk = element(k);
            bool ok = pk != nullptr && kpe_word(pk->word) && pk->fixed && (pin == 9 || pin == 10);
            if (ok) {
                ok = false;
                for (const auto& bank : banks) {
                    const auto s = l.slots.find({bank[0], bank[1]});
                    if (bank[2] == pin - 8 && s != l.slots.end() && (pin == 9 ? s->second.first : s->second.second) == k)
                        ok = true;
                }
            }
            if (!ok)
                faults.push_back(what + ": the DDR select does not come from a fixed KPE in its half of a bank's site");
        }
    }

    for (size_t c = 0; c < facts.chains.size(); ++c) {
        const auto& chain = facts.chains[c];
        if (chain.empty()) continue;
        const std::string name = "adder chain " + std::to_string(c);
        std::optional<Site> start;
        for (size_t r = 0; r < chain.size(); ++r) {
            const int32_t e = chain[r];
            const PlacedElement* pe = element(e);
            if (e <= 0 || pe == nullptr) {
                faults.push_back(name + " has no element at rank " + std::to_string(r + 1));
                break;
            }
            if (!pe->fixed) faults.push_back(name + ": element " + std::to_string(e) + " is not fixed");
            const auto it = l.sites_of.find(e);
            if (it == l.sites_of.end() || it->second.size() != 1) break;  // reported above
            const Site p = *it->second.begin();
            if (!start) start = Site{p.first, p.second - static_cast<int32_t>(r)};
            const Site want{start->first, start->second + static_cast<int32_t>(r)};
            if (p != want)
                faults.push_back(name + ": element " + std::to_string(e) + " (rank " + std::to_string(r + 1) +
                                 ") at " + at(p) + ", its run needs " + at(want));
        }
    }
    for (std::string& f : check_mult_blocks(cdf, facts)) faults.push_back(std::move(f));
    for (std::string& f : check_interface_kpes(cdf, facts)) faults.push_back(std::move(f));
    for (std::string& f : check_ram_blocks_placed(cdf, facts)) faults.push_back(std::move(f));
    return faults;
}

namespace {

// nets: driver output -> the elements it reaches
std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> nets_of(const CdfFile& cdf) {
    std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> nets;
    for (const auto& list : cdf.lists) {
        if (list.empty()) continue;
        const CdfConn& c = list[0];
        nets[{c.from_line, c.from_pin}].insert(c.from_line);
        nets[{c.from_line, c.from_pin}].insert(c.to_line);
    }
    return nets;
}

double hpwl_of(const std::map<std::pair<int32_t, int32_t>, std::set<int32_t>>& nets,
               const std::map<int32_t, Site>& where) {
    double sum = 0;
    for (const auto& [key, members] : nets) {
        int32_t lx = 1 << 30, ly = 1 << 30, hx = -(1 << 30), hy = -(1 << 30);
        for (const int32_t e : members) {
            const auto it = where.find(e);
            if (it == where.end()) continue;
            lx = std::min(lx, it->second.first);
            hx = std::max(hx, it->second.first);
            ly = std::min(ly, it->second.second);
            hy = std::max(hy, it->second.second);
        }
        if (hx >= lx) sum += (hx - lx) + (hy - ly);
    }
    return sum;
}

}  // namespace

std::map<int32_t, std::pair<int32_t, int32_t>> dump_sites(const std::string& text) {
    std::map<int32_t, Site> sites;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t eol = text.find('\n', at);
        std::string l = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        if (eol == std::string::npos) break;
        at = eol + 1;
    }
    // " x<X>y<Y>----  n ..." and on the next line the component's own reference
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        const size_t bar = l.find("----");
        const size_t x = l.rfind(" x", bar);
        if (bar == std::string::npos || x == std::string::npos) continue;
        const size_t y = l.find('y', x);
        if (y == std::string::npos || y > bar) continue;
        try {
            const int32_t line = std::stoi(lines[i + 1]);
            sites[line] = {std::stoi(l.substr(x + 2, y - x - 2)), std::stoi(l.substr(y + 1, bar - y - 1))};
        } catch (const std::exception&) {
        }
    }
    return sites;
}

double wire_length_at(const CdfFile& cdf, const std::map<int32_t, std::pair<int32_t, int32_t>>& sites) {
    // the elements the file places, as for the file's own figure
    const Layout l = layout_of(cdf);
    std::map<int32_t, Site> placed;
    for (const auto& [e, s] : sites)
        if (l.sites_of.count(e)) placed[e] = s;
    return hpwl_of(nets_of(cdf), placed);
}

WireLength wire_length(const CdfFile& cdf, const PlacementFacts& facts, uint32_t seed) {
    const Layout l = layout_of(cdf);
    std::map<int32_t, Site> pos;
    for (const auto& [e, s] : l.sites_of) pos[e] = *s.begin();
    const auto nets = nets_of(cdf);
    auto hpwl = [&](const std::map<int32_t, Site>& where) { return hpwl_of(nets, where); };
    WireLength w;
    w.placed = hpwl(pos);

    std::set<int32_t> fixed;
    for (const FixedSite& f : facts.fixed) fixed.insert(f.element);
    std::vector<Site> movable;
    std::vector<std::pair<int32_t, int32_t>> contents;
    for (const auto& [p, s] : l.slots) {
        if (fixed.count(s.first) || fixed.count(s.second)) continue;
        if (p.first < 1 || p.first > cdf.width || p.second < 1 || p.second > cdf.height) continue;
        movable.push_back(p);
        contents.push_back(s);
    }
    // One permutation is a noisy baseline on small designs (a single draw can
    // land in the lucky tail); the mean of several is what random costs.
    std::mt19937 rng(seed);
    double sum = 0;
    for (int32_t draw = 0; draw < random_draws; ++draw) {
        for (size_t i = contents.size(); i > 1; --i) std::swap(contents[i - 1], contents[rng() % i]);
        std::map<int32_t, Site> shuffled = pos;
        for (size_t i = 0; i < movable.size(); ++i) {
            if (contents[i].first > 0) shuffled[contents[i].first] = movable[i];
            if (contents[i].second > 0) shuffled[contents[i].second] = movable[i];
        }
        sum += hpwl(shuffled);
    }
    w.random = sum / random_draws;
    w.movable = static_cast<int32_t>(movable.size());
    return w;
}

}  // namespace TestSupport
