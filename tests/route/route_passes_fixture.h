// A placed device-1 design routed in the router's run order: sink inputs
// requested, the connection list built, alternatives and majority planes
// given, output multiplexers reserved, the list sorted, then the passes.
#pragma once
#include <string>
#include <vector>

#include "route_xy_fixture.h"

namespace TestSupport {

struct PassesTest : XyTest {
    // The lines' sites also enter the site grid (half 1, or half 2 when taken).
    Fpga_route::TFPGA_route& start_placed(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
                                          const std::map<int32_t, Tpos>& at) {
        start_xy(lines, conns, at);
        model->Init_pos_arr(model->KPEpos);
        for (const auto& [l, p] : at) {
            auto& site = model->KPEpos(p.x, p.y);
            (site[0] == 0 ? site[0] : site[1]) = l;
        }
        return R();
    }
    // Alternatives, majority planes and reserved output multiplexers.
    void prepare() {
        R().get_all_nets(Fpga_route::state.netconarr);
        R().calc_altpins_con();
        R().route_pre_distribution();
        R().sort_netindex_FO(Fpga_route::state.netconarr);
    }
    // prepare and the passes; the exit code (-1: none) and the output.
    Run route_all() {
        return run([&] {
            prepare();
            R().route_connections();
        });
    }
    static std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
        std::vector<std::string> v;
        for (const std::string& l : lines_of(text))
            if (l.find(part) != std::string::npos) v.push_back(l);
        return v;
    }
    // The output of pass k alone (between the "mode:" lines of k - 1 and k).
    static std::string pass_text(const std::string& text, int32_t k) {
        const std::string open = k == 1 ? "" : "mode:" + std::to_string(k - 1) + "\n";
        const size_t a = open.empty() ? 0 : text.find(open);
        if (a == std::string::npos) return {};
        const size_t from = a + open.size();
        const size_t b = text.find("mode:" + std::to_string(k) + "\n", from);
        return b == std::string::npos ? std::string{} : text.substr(from, b - from);
    }
};

}  // namespace TestSupport
