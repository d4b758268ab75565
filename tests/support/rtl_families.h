// RTL of generated designs shared by the tests and the routing benchmark,
// for Yosys to synthesise. Header-only.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/design_families.h"

namespace TestSupport {

// "a ^ b ^ c", or "0" for no words.
inline std::string xor_fold(const std::vector<std::string>& words) {
    std::string s;
    for (size_t k = 0; k < words.size(); ++k) s += (k ? " ^ " : "") + words[k];
    return s.empty() ? "0" : s;
}

// A chain of 32 registers of 8 bits loaded from an input while enabled, and
// n readers, each selecting one register by its own counter and registering
// it; the readers' words are XORed. About 400 KPEs a reader: the select
// lines' fan-out packs a compact placement beyond what its switch boxes carry.
inline std::string widemux_rtl(int n) {
    std::ostringstream s;
    s << "module widemux(input clk, input rst, input en, input [7:0] din, input [4:0] step, output [7:0] dout);\n";
    s << "  (* ram_style = \"logic\" *) reg [7:0] r [0:31];\n  integer i;\n";
    s << "  always @(posedge clk) if (en) begin r[0] <= din; for (i = 1; i < 32; i = i + 1) r[i] <= r[i - 1]; end\n";
    std::vector<std::string> outs;
    for (int k = 0; k < n; ++k) {
        s << "  reg [4:0] a" << k << ";\n  reg [7:0] o" << k << ";\n";
        s << "  always @(posedge clk) begin a" << k << " <= rst ? 5'd" << k % 32 << " : a" << k << " + (step ^ 5'd"
          << families_detail::mix(static_cast<uint64_t>(k)) % 32 << "); o" << k << " <= r[a" << k << "]; end\n";
        outs.push_back("o" + std::to_string(k));
    }
    s << "  assign dout = " << xor_fold(outs) << ";\nendmodule\n";
    return s.str();
}

}  // namespace TestSupport
