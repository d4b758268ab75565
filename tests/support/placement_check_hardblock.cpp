// Interface KPEs of the SERDES, configuration-control and user-reset blocks:
// every connected block input comes, without inversion, from the dedicated
// output (9 in half 1, 10 in half 2) of a KPE fixed in that half of the
// pin's site, and every load of a block output is the dedicated input (18 or
// 19) of the KPE fixed at that output's site. SERDES sites are the device
// table's positions from (1, 121); configuration-control inputs DATA[7..0]
// at (1, 16..9), CLK, EN, VALID at (1, 6..8), RECFG at (1, 5), half 1; the
// user reset's output at (1, 66), half 2.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic_serdescons.h"
#include "support/placement_check.h"

namespace TestSupport {

namespace {

using Site = std::pair<int32_t, int32_t>;
// Turns a hard block's pin number into the slot where its interface KPE must sit and compares that
// slot with the placement. A Want is such a slot; the lookup functions return one, or an empty
// optional that the check reports as a pin without an interface site. check_interface_kpes first
// walks the blocks' own inputs, then searches the inputs of all elements for loads of block
// outputs, and both passes end in the same test of the KPE. Faults are gathered as text, so one
// bad pin does not keep the others from being checked.
struct Want {
    Site site;
    int32_t half = 0;
};

// These are compared with PlacedElement::special, not with the primitive word.
constexpr int32_t code_serdes = 6, code_cfg_ctrl = 8, code_usr_rstn = 9;

std::string at(Site s) { return "(" + std::to_string(s.first) + ", " + std::to_string(s.second) + ")"; }

// Site of SERDES pin k: input (dir 0) or output (dir 1), from the device rows.
std::optional<Want> serdes_site(int32_t dir, int32_t k) {
    // Row 0 is skipped, and the first row that matches both direction and pin decides.
    for (size_t m = 1; m < Fpga_generic::SERDES_cons_arr.size(); ++m) {
        const auto& r = Fpga_generic::SERDES_cons_arr[m];
        // KPE_pos is an offset from (1, 121): an offset of (8, 3) gives site (9, 124). The row's
        // io is taken as the half.
        if (r.input == dir && r.SERDES_pin == k) return Want{{r.KPE_pos.x + 1, r.KPE_pos.y + 121}, r.io};
    }
    return std::nullopt;
}

std::optional<Want> block_input_site(int32_t special, int32_t k) {
    if (special == code_serdes) return serdes_site(0, k);
    // The pin counts up while y counts down: k = 1 gives (1, 16), k = 8 gives (1, 9).
    if (special == code_cfg_ctrl && k >= 1 && k <= 8) return Want{{1, 17 - k}, 1};
    if (special == code_cfg_ctrl && k >= 9 && k <= 11) return Want{{1, k - 3}, 1};
    if (special == code_cfg_ctrl && k == 12) return Want{{1, 5}, 1};
    return std::nullopt;
}

// Configuration control has no case here, so a signal load on one of its outputs is reported as
// having no interface site.
std::optional<Want> block_output_site(int32_t special, int32_t o) {
    if (special == code_serdes) return serdes_site(1, o);
    if (special == code_usr_rstn && o == 1) return Want{{1, 66}, 2};
    return std::nullopt;
}

std::string block_name(int32_t special, size_t e) {
    const char* kind = special == code_serdes ? "SERDES " : special == code_cfg_ctrl ? "configuration control " : "user reset ";
    return kind + std::to_string(e);
}

}  // namespace

std::vector<std::string> check_interface_kpes(const CdfFile& cdf, const PlacementFacts& facts) {
    std::vector<std::string> faults;
    auto is_block = [](int32_t sp) { return sp == code_serdes || sp == code_cfg_ctrl || sp == code_usr_rstn; };
    bool any = false;
    for (const PlacedElement& pe : facts.elements) any = any || (pe.exists && is_block(pe.special));
    if (!any) return faults;

    // Layer 1 of a site record is half 1 and layer 2 is half 2, which is how the KPE's half is
    // tested below.
    std::map<Site, std::pair<int32_t, int32_t>> slots;
    for (const CdfSite& s : cdf.sites) slots[{s.x, s.y}] = {s.layer1, s.layer2};
    auto element = [&](int32_t e) -> const PlacedElement* {
        return e > 0 && static_cast<size_t>(e) < facts.elements.size() && facts.elements[static_cast<size_t>(e)].exists
                   ? &facts.elements[static_cast<size_t>(e)]
                   : nullptr;
    };
    // The KPE fixed in the wanted slot; a fault naming `what` otherwise.
    auto interface_kpe = [&](const std::string& what, int32_t k, const Want& w) {
        const PlacedElement* pe = element(k);
        // Both top bits must be set for a KPE word; a word starting 0x8 or 0x4 is another kind of
        // element.
        if (pe == nullptr || (static_cast<uint32_t>(pe->word) & 0xC0000000u) != 0xC0000000u) {
            faults.push_back(what + ": element " + std::to_string(k) + " is no KPE");
            return;
        }
        // This does not return, so a KPE that is both movable and misplaced yields two faults.
        if (!pe->fixed) faults.push_back(what + ": interface KPE " + std::to_string(k) + " is not fixed");
        const auto s = slots.find(w.site);
        // A site without a record counts as a wrong position, the same as a record that holds
        // another element in that half.
        if (s == slots.end() || (w.half == 1 ? s->second.first : s->second.second) != k)
            faults.push_back(what + ": interface KPE " + std::to_string(k) + " is not in half " +
                             std::to_string(w.half) + " of " + at(w.site));
    };
    // An input of 0 is unconnected, 16 and 0x80000010 are constants; none of them needs an
    // interface KPE.
    auto is_signal = [](int32_t ref) { return ref != 0 && ref != 16 && ref != static_cast<int32_t>(0x80000010u); };

    for (size_t e = 1; e < facts.elements.size(); ++e) {
        const PlacedElement& pe = facts.elements[e];
        if (!pe.exists || !is_block(pe.special)) continue;
        for (size_t k = 1; k < pe.inputs.size(); ++k) {
            const int32_t ref = pe.inputs[k];
            if (!is_signal(ref)) continue;
            const std::string what = "input " + std::to_string(k) + " of " + block_name(pe.special, e);
            const auto w = block_input_site(pe.special, static_cast<int32_t>(k));
            if (!w) {
                faults.push_back(what + " has no interface site");
                continue;
            }
            const auto u = static_cast<uint32_t>(ref);
            // A reference is line * 512 + output, with the top bit for inversion. 4617 is 9 * 512
            // + 9, output 9 of element 9, which suits half 1; with the top bit set it is refused.
            if ((u & 511u) != static_cast<uint32_t>(8 + w->half) || (u & 0x80000000u) != 0) {
                faults.push_back(what + " does not come from output " + std::to_string(8 + w->half) +
                                 " of its interface KPE");
                continue;
            }
            interface_kpe(what, static_cast<int32_t>((u & 0x7FFFFFFFu) >> 9), *w);
        }
    }
    // loads of the block outputs
    for (size_t l = 1; l < facts.elements.size(); ++l) {
        const PlacedElement& load = facts.elements[l];
        if (!load.exists) continue;
        for (size_t k = 1; k < load.inputs.size(); ++k) {
            const int32_t ref = load.inputs[k];
            if (!is_signal(ref)) continue;
            // The inversion bit is dropped here, so an inverted load is judged by its position
            // alone.
            const auto u = static_cast<uint32_t>(ref) & 0x7FFFFFFFu;
            const int32_t b = static_cast<int32_t>(u >> 9);
            const PlacedElement* block = element(b);
            if (block == nullptr || !is_block(block->special)) continue;
            const int32_t o = static_cast<int32_t>(u & 511u);
            const std::string what = "output " + std::to_string(o) + " of " +
                                     block_name(block->special, static_cast<size_t>(b)) + " (load " +
                                     std::to_string(l) + " input " + std::to_string(k) + ")";
            const auto w = block_output_site(block->special, o);
            if (!w) {
                faults.push_back(what + " has no interface site");
                continue;
            }
            // Half 1 asks for input 18 and half 2 for input 19. A load on another input is
            // reported and its site is not tested.
            if (k != static_cast<size_t>(17 + w->half)) {
                faults.push_back(what + " is not the input " + std::to_string(17 + w->half) + " of its interface KPE");
                continue;
            }
            // For an output the load itself is the interface KPE, so l is passed, not the driver.
            interface_kpe(what, static_cast<int32_t>(l), *w);
        }
    }
    return faults;
}

}  // namespace TestSupport
