// Block RAMs and FIFOs of a placement: each fixed on a block anchor, one per
// block, and every connected pin served by a fixed interface KPE at the
// anchor plus the offset the chip's connection table gives the pin's name.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic_ramcons.h"
#include "support/placement_check.h"
#include "support/ram_checker.h"

namespace TestSupport {

namespace {

using Site = std::pair<int32_t, int32_t>;

// Starts from each RAM or FIFO anchor and works outwards to the KPEs that serve its pins. The
// first pass over the elements checks the anchors, records them in anchor_of and follows every
// block input back to its driver. The second pass needs that map complete, because it looks at all
// inputs for references to a block and tests the readers. Both passes turn a pin number into a
// name, find the name's offset and half in the table, and leave the final test of the KPE to one
// shared lambda.
constexpr uint32_t const0 = 16, const1 = 0x80000010u;

// 1 RAM, 2 FIFO, 0 neither (primitive words 18 and 33).
int ram_kind(int32_t word) {
    const auto w = static_cast<uint32_t>(word);
    // The two top bits must be 10; KPE words, which start with 11, are turned away before the row
    // number is looked at.
    if ((w & 0xC0000000u) != 0x80000000u) return 0;
    // The mask also drops bit 29, so only the low bits select the row: 0x80000012 gives 18, a RAM,
    // and 0x80000021 gives 33, a FIFO.
    const uint32_t row = w & 0x1FFFFFFFu;
    return row == 18 ? 1 : row == 33 ? 2 : 0;
}

// Offset from the block's anchor and half of the KPE. A half of 0 means that the pin has no
// interface site, and both passes test for it before using the offset.
struct Row {
    int32_t dx = 0, dy = 0, half = 0;
};

// The table rows by (direction, pin name), found by name, not by number.
const std::map<std::pair<int, std::string>, Row>& rows_by_name() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const auto rows = [] {
        std::map<std::pair<int, std::string>, Row> m;
        const auto& t = Fpga_generic::RAM_cons_arr;
        // Row 0 is left out. The first part of the key is 0 for a block input and 1 for a block
        // output; if a key occurs twice, the later row replaces the earlier.
        for (size_t k = 1; k < t.size(); ++k)
            m[{t[k].input, t[k].gen_s}] = {t[k].KPE_pos.x, t[k].KPE_pos.y, t[k].io};
        return m;
    }();
    return rows;
}

}  // namespace

std::vector<std::string> check_ram_blocks_placed(const CdfFile& cdf, const PlacementFacts& facts) {
    std::vector<std::string> faults;
    // Holds one slot for each element; if several records name an element, the last one read
    // counts.
    std::map<int32_t, std::pair<Site, int32_t>> slot_of;  // element -> (site, layer)
    for (const CdfSite& s : cdf.sites) {
        if (s.layer1 > 0) slot_of[s.layer1] = {{s.x, s.y}, 1};
        if (s.layer2 > 0) slot_of[s.layer2] = {{s.x, s.y}, 2};
    }
    auto at = [](Site s) { return "(" + std::to_string(s.first) + ", " + std::to_string(s.second) + ")"; };
    auto elem = [&](int32_t e) -> const PlacedElement* {
        return e > 0 && static_cast<size_t>(e) < facts.elements.size() && facts.elements[static_cast<size_t>(e)].exists
                   ? &facts.elements[static_cast<size_t>(e)]
                   : nullptr;
    };
    auto line_of = [](int32_t ref) { return static_cast<int32_t>((static_cast<uint32_t>(ref) & 0x7FFFFFFFu) >> 9); };

    // A KPE serving a pin: fixed, in half `half` of site `want`.
    auto served = [&](const std::string& what, int32_t kpe, int32_t half, Site want) {
        const PlacedElement* k = elem(kpe);
        if (k == nullptr || (static_cast<uint32_t>(k->word) & 0xC0000000u) != 0xC0000000u) {
            faults.push_back(what + ": line " + std::to_string(kpe) + " is no interface KPE");
            return;
        }
        // The check goes on to the position, so a movable KPE in the wrong place is reported for
        // both.
        if (!k->fixed) faults.push_back(what + ": interface KPE " + std::to_string(kpe) + " is not fixed");
        const auto it = slot_of.find(kpe);
        if (it == slot_of.end() || it->second.first != want || it->second.second != half)
            faults.push_back(what + ": interface KPE " + std::to_string(kpe) + " not in half " + std::to_string(half) +
                             " of " + at(want) +
                             (it == slot_of.end() ? std::string(" (on no site)")
                                                  : " (at " + at(it->second.first) + " half " +
                                                        std::to_string(it->second.second) + ")"));
    };

    std::map<Site, int32_t> anchors;
    // The reverse of anchors, from element to anchor. It also tells the second pass which drivers
    // are blocks.
    std::map<int32_t, Site> anchor_of;
    for (size_t l = 1; l < facts.elements.size(); ++l) {
        const PlacedElement& b = facts.elements[l];
        const int kind = b.exists ? ram_kind(b.word) : 0;
        if (kind == 0) continue;
        const auto e = static_cast<int32_t>(l);
        const std::string name = (kind == 2 ? "FIFO " : "RAM ") + std::to_string(e);
        // The anchor comes from the element's facts, not from the site records.
        const Site a{b.site_x, b.site_y};
        anchor_of[e] = a;
        if (!b.fixed) faults.push_back(name + " is not fixed");
        // On device 1 anchors lie at x = 33, 65, 97 and so on and at y = 1, 17, 33 and so on. The
        // lower bounds are needed because the remainder alone would accept x = 1: (1 - 33) % 32 is
        // 0.
        if (facts.device == 1 && (a.first < 33 || (a.first - 33) % 32 != 0 || a.second < 1 || (a.second - 1) % 16 != 0))
            faults.push_back(name + " at " + at(a) + " is not on a block anchor");
        // emplace keeps the first block on an anchor, so each later one is reported against that
        // first one.
        const auto [it, fresh] = anchors.emplace(a, e);
        if (!fresh) faults.push_back(name + " shares the block at " + at(a) + " with " + std::to_string(it->second));

        const RamCellPins& cell = ram_cell_pins(kind == 2);
        for (size_t j = 1; j < b.inputs.size(); ++j) {
            const int32_t r = b.inputs[j];
            // Constant 1 needs no KPE. Constant 0 is not skipped here, because it is a fault on a
            // pin that has an interface site.
            if (r == 0 || static_cast<uint32_t>(r) == const1) continue;
            const std::string pin = j < cell.pins.size() ? cell.pins[j] : "?";
            const std::string what = name + " input " + pin;
            if (pin == "ram_cfg") continue;
            const PlacedElement* d = elem(line_of(r));
            if (d != nullptr && d->special == 4) {  // the global clock block
                // Accepted names are CLOCK plus one character, such as CLOCK2; CLKA[0] fails. The
                // global clock reaches the block directly, so no interface KPE is looked for.
                if (pin.rfind("CLOCK", 0) != 0 || pin.size() != 6)
                    faults.push_back(what + " takes a global clock on no dedicated clock input");
                continue;
            }
            const auto row = rows_by_name().find({0, pin});
            // This comes before the test for constant 0, so a pin without a site gets this message
            // even when it is tied to 0.
            if (row == rows_by_name().end() || row->second.half == 0) {
                faults.push_back(what + " is connected but has no interface site");
                continue;
            }
            if (static_cast<uint32_t>(r) == const0) {
                faults.push_back(what + " is tied to 0 without an interface KPE");
                continue;
            }
            const int32_t out = r & 0x1FF;
            // A wrong output number does not end the check; the driver is still tested for kind,
            // fixing and site.
            if (out != 8 + row->second.half)
                faults.push_back(what + " comes from output " + std::to_string(out) + ", not " +
                                 std::to_string(8 + row->second.half));
            served(what, line_of(r), row->second.half, {a.first + row->second.dx, a.second + row->second.dy});
        }
    }

    // Every reader of a block output is its interface KPE (or the global clock block).
    for (size_t l = 1; l < facts.elements.size(); ++l) {
        const PlacedElement& s = facts.elements[l];
        if (!s.exists) continue;
        for (size_t p = 1; p < s.inputs.size(); ++p) {
            const int32_t r = s.inputs[p];
            if (r == 0 || static_cast<uint32_t>(r) == const0 || static_cast<uint32_t>(r) == const1) continue;
            const int32_t d = line_of(r);
            const auto a = anchor_of.find(d);
            // The global clock block may read a block output directly, so its inputs are exempt.
            if (a == anchor_of.end() || s.special == 4) continue;
            const int kind = ram_kind(facts.elements[static_cast<size_t>(d)].word);
            const RamCellPins& cell = ram_cell_pins(kind == 2);
            // The pin list holds the inputs first and the outputs after them, so an output number
            // is shifted by the number of inputs to find its name.
            const auto o = static_cast<size_t>(cell.inputs + (r & 0x1FF));
            const std::string pin = o < cell.pins.size() ? cell.pins[o] : "?";
            const std::string what = (kind == 2 ? "FIFO " : "RAM ") + std::to_string(d) + " output " + pin;
            const auto row = rows_by_name().find({1, pin});
            if (row == rows_by_name().end() || row->second.half == 0) {
                faults.push_back(what + " drives line " + std::to_string(l) + " but has no interface site");
                continue;
            }
            // Half 1 is entered at input 18, half 2 at input 19.
            if (static_cast<int32_t>(p) != 17 + row->second.half) {
                faults.push_back(what + " drives input " + std::to_string(p) + " of line " + std::to_string(l) +
                                 ", not an interface KPE's input " + std::to_string(17 + row->second.half));
                continue;
            }
            // Here the reader l is the interface KPE, and the offset is counted from the anchor of
            // the driving block.
            served(what, static_cast<int32_t>(l), row->second.half,
                   {a->second.first + row->second.dx, a->second.second + row->second.dy});
        }
    }
    return faults;
}

}  // namespace TestSupport
