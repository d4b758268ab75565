// Checks a finished placement without the placer's code or the chip model's
// element operations. The sites come from the placement CDF file (its site
// records and the positions of its connection records); what no file
// carries (the full type word, input references with their inversion bit,
// flip-flop init, area) comes from the placed netlist.
//
// Faults reported:
// - a placed element (area > 0) not on exactly one site, a logic element
//   outside the chip or on a die-gap site (the pad of a die edge that faces
//   another die lies on gap coordinates without a site record: its
//   connections give its site);
// - two elements in one slot (an element whose connections name a site whose
//   slot holds another one);
// - a shared site whose pair may not share a KPE, by the sharing rules as
//   this check derives them: input groups, register kinds, inputs 9, 10, 11,
//   14, 17, init bit 4, the bridge input, whole-KPE elements alone, and
//   registers with controls of the same kind;
// - an element fixed before the placement (KVF, pads) off its site;
// - connection records whose positions disagree with the site records;
// - a connection KPE of the clock network (user clock and feedback inputs
//   of the GLBOUT block, user reference, lock reset and set-select inputs of
//   a PLL) not fixed in its half of its site;
// - an IO_SEL element off the site of the pad buffer it serves, a KPE that
//   forwards a fabric clock to it (input 5) not fixed in half 1 of a site
//   next to that pad, a DDR select (input 11) not from a fixed KPE in its
//   half of one of the IO banks' DDR-select sites;
// - an adder chain not standing as one run up a column in carry order
//   (element r at (x, y0 + r - 1)), or a chain element left movable;
// - a RAM or FIFO element not fixed on a block anchor (device 1: x = 33 +
//   32 k, y = 1 + 16 r), two on one anchor, a connected block pin not served
//   by a fixed interface KPE at anchor + its table offset in its half (input
//   from output 9 / 10 of a KPE, output into input 18 / 19), a global clock
//   on a pin other than CLOCK1..4;
// - a multiplier array not standing as one rigid block (cell of row r,
//   column c at (xl + c - 1, yl + r - 2)), a cell left movable, or the adder
//   chain of its last column outside that column;
// - a connected pin of a SERDES, configuration-control or user-reset block
//   not served by a KPE fixed in its half of the pin's site.
//
// Quality: the half-perimeter wire length of every net from the connection
// records, and the same for random legal placements made by permuting the
// contents of the sites that hold no fixed element (the mean of
// random_draws permutations from one seeded generator).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_elem.h"
#include "netlist/caeconst.h"
#include "support/cdf_reader.h"

namespace TestSupport {

// What the check needs of one netlist line.
struct PlacedElement {
    bool exists = false;
    int32_t word = 0;             // type word
    std::vector<int32_t> inputs;  // references, index 1..n
    int32_t ff_init = 0;
    int32_t area = 0;
    int32_t special = 0;  // hard-block code; < 0 IO buffers
    bool fixed = false;   // fixed when the facts were taken
    int32_t clock_no = 0;  // global clock number of a PLL
    int32_t site_x = 0, site_y = 0;  // place_pos: a RAM block's anchor
};

struct FixedSite {
    int32_t element = 0;
    int32_t x = 0, y = 0;
};

struct PlacementFacts {
    std::vector<PlacedElement> elements;  // by line, entry 0 unused
    std::vector<FixedSite> fixed;         // sites that had to be kept
    int32_t device = 1;                   // for its die-gap rectangles
    // adder chains in carry order, from the chain number and rank of each element
    std::vector<std::vector<int32_t>> chains;
    // multiplier arrays: cells[r][c] the line of row r, column c (from 1; 0
    // empty), chain the number of the adder chain of the last column, 0 none
    struct MultBlock {
        std::vector<std::vector<int32_t>> cells;
        int32_t columns = 0;
        int32_t chain = 0;
    };
    std::vector<MultBlock> mults;
};

// Facts of lines 1 .. first_signal - 1 of a placed store.
PlacementFacts placement_facts(const Caeconst::Tnetmain& net, const Lib_fpga::TKPE_array& records,
                               int32_t first_signal, int32_t device);
// The elements fixed at this moment (before the placement), with their sites.
std::vector<FixedSite> fixed_sites(const Caeconst::Tnetmain& net, const Lib_fpga::TKPE_array& records,
                                   int32_t first_signal);

// The multiplier faults alone (part of check_placement).
std::vector<std::string> check_mult_blocks(const CdfFile& cdf, const PlacementFacts& facts);

// The interface KPEs of the SERDES, configuration-control and user-reset
// blocks alone (part of check_placement).
std::vector<std::string> check_interface_kpes(const CdfFile& cdf, const PlacementFacts& facts);
// The RAM faults alone (part of check_placement).
std::vector<std::string> check_ram_blocks_placed(const CdfFile& cdf, const PlacementFacts& facts);

// The faults found; empty when the placement is legal.
std::vector<std::string> check_placement(const CdfFile& cdf, const PlacementFacts& facts);

// May l1 in half 1 and l2 in half 2 stand on one site?
bool may_share(const PlacedElement& l1, const PlacedElement& l2);

struct WireLength {
    double placed = 0;  // the placement of the file
    double random = 0;  // mean over permutations of the movable site contents
    int32_t movable = 0;  // sites whose contents were permuted
};
constexpr int32_t random_draws = 32;
WireLength wire_length(const CdfFile& cdf, const PlacementFacts& facts, uint32_t seed = 1);

// The sites a readable netlist dump with placed positions (+d) gives its
// components, and the wire length of the file's nets at those sites (of the
// elements the file has site records for).
std::map<int32_t, std::pair<int32_t, int32_t>> dump_sites(const std::string& text);
double wire_length_at(const CdfFile& cdf, const std::map<int32_t, std::pair<int32_t, int32_t>>& sites);

}  // namespace TestSupport
