// The normal form of the structural Verilog netlist: golden texts of small
// placed netlists, and the cases where the writer must not lose or cut.
#include <gtest/gtest.h>

#include <regex>

#include "common/outerror.h"
#include "netlist_writer_fixture.h"

namespace {

using namespace TestSupport;

// The file from the gate-count line on (the header is the output step's).
std::string body(const std::string& text) {
    const size_t p = text.find("// Gatecount:");
    return p == std::string::npos ? text : text.substr(p);
}

const int32_t plain = kpe(1, 1);  // a gate and a flip-flop in half 1

struct Writer : WriterTest {};

TEST_F(Writer, DumpForInspection) {
    // KPE at line 12, ports a[0], a[1], a[3], in, out, q
    cell(12, plain, 2);
    port(13, "a[0]", true);
    port(14, "a[1]", true);
    port(15, "a[3]", true);
    port(16, "in", true);
    port(17, "out", false);
    port(18, "q", false);
    conns = {{13, 1, 12, 1}, {16, 1, 12, 2}, {16, 1, 17, 1}, {12, 1, 18, 1}};
    build();
    rec(12).place_pos = {5, -3};
    rec(12).FF_init = 16;
    std::cout << write() << "----\n" << console;
}

}  // namespace
