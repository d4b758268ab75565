// The index the router keeps beside its route lists: for every connection of
// a net output, the entries of its route and input lists whose connection
// lists hold it, and for every output multiplexer in use, which connections
// it serves. A trunk entry of a high fan-out net lists thousands of
// connections in routing order, so finding a connection by scanning the lists
// or walking the tree down from its top is linear in the fan-out; with the
// index rip-up, joining and chain correction touch only the connection's own
// entries, and the lists keep exactly the order and contents they would have
// without it.
//
// The router unit keeps the index in step with every change it makes. On use
// an index whose list no longer has the entry count it was built for is
// rebuilt from the list. Code outside the unit that edits route or input
// lists, their connection lists or output-multiplexer records in place, or
// moves them between elements or positions, calls drop_con_index (or
// drop_all_con_index) afterwards.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "netlist/_lib_fpga_elem.h"

namespace Fpga_route {

// One route or input list of a net output.
struct TConList {
    // of_con[c]: the entries whose connection list holds c, once per time it is listed.
    std::vector<std::vector<int32_t>> of_con;
    int32_t synced = -1;  // the list's entry count when last in step; -1: not built
    bool usable = true;   // false when a list holds a connection the index cannot
};

struct TConOutput {
    TConList route;
    TConList inp;
};

// One output multiplexer: the net output of its first entry, whether every
// entry belongs to it, and how often each connection is listed.
struct TConOutmux {
    Lib_fpga::Tnet owner{};
    int32_t synced = -1;
    bool pure = true;
    std::unordered_map<int32_t, int32_t> cons;
};

struct TConIndex {
    std::unordered_map<uint64_t, TConOutput> outputs;  // by net output
    std::unordered_map<uint64_t, TConOutmux> outmux;   // by position and plane
};

// Forget what the index knows of the lists of one element (all its outputs),
// or of everything, the output multiplexers included; what is forgotten is
// rebuilt from the tables when next needed.
void drop_con_index(int32_t netindex);
void drop_all_con_index();

}  // namespace Fpga_route
