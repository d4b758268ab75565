// Adder chains placed by the pre-placement and the placement, as the mapper
// leaves them (carry out on COUTY1 into the next element's CINY1): every
// carry connection is prerouted on its line and stays so through the
// router's rebuild of the fan-out lists. (The placement does not yet put
// every data connection on its input's class, so the passes are not run.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"
#include "route/fpga_route.h"
#include "support/netlist_state.h"
#include "support/route_check.h"

namespace {

using namespace TestPlace;

struct ChainRouteTest : PlaceTest {
    std::vector<std::vector<int32_t>> chains;  // lines in carry order

    // An adder element: sum on output 1, carry out on output 4, carry in on 13.
    static Ref adder(MappedDesign& d, const Ref& a, const Ref& b, const Ref& cin) {
        std::vector<Ref> in(13, open_in);
        in[4] = a;
        in[5] = b;
        in[12] = cin;
        return d.comp(kpe_word(13), in, 13, 4);
    }
    // Chains of the given lengths adding two inputs; each chain's sums feed
    // the next chain's second operand, the last sums go to an output.
    void design(const std::vector<int32_t>& lengths) {
        MappedDesign d;
        const Ref a = d.in("a"), b = d.in("b");
        std::vector<std::vector<Ref>> refs;
        for (size_t c = 0; c < lengths.size(); ++c) {
            std::vector<Ref> ch;
            Ref carry = open_in;
            for (int32_t r = 0; r < lengths[c]; ++r) {
                const Ref op = c > 0 && static_cast<size_t>(r) < refs[c - 1].size() ? refs[c - 1][static_cast<size_t>(r)] : b;
                const Ref g = d.gate(2, {open_in, open_in, open_in, open_in, a, op, one, one});
                const Ref e = adder(d, g, op, carry);
                carry = e.out(4);
                ch.push_back(e);
            }
            refs.push_back(ch);
        }
        Ref acc = refs.back()[0];
        for (size_t r = 1; r < refs.back().size(); ++r)
            acc = d.gate(3, {open_in, open_in, open_in, open_in, acc, refs.back()[r], one, one});
        d.out("s", acc);
        build(d);
        int32_t longest = 0;
        for (const auto& ch : refs) {
            std::vector<int32_t> lines;
            for (const Ref& e : ch) lines.push_back(e.node);
            chains.push_back(lines);
            longest = std::max(longest, static_cast<int32_t>(lines.size()));
        }
        model->adder_chains.assign(1, {static_cast<int32_t>(chains.size()), longest});
        for (size_t c = 0; c < chains.size(); ++c) {
            std::vector<int32_t> row{static_cast<int32_t>(chains[c].size())};
            for (size_t r = 0; r < chains[c].size(); ++r) {
                row.push_back(chains[c][r]);
                rec(chains[c][r]).add_chn_c = static_cast<int32_t>(c) + 1;
                rec(chains[c][r]).add_chn_r = static_cast<int32_t>(r) + 1;
            }
            model->adder_chains.push_back(row);
        }
    }
};

TEST_F(ChainRouteTest, CarryConnectionsPreroutedAndKeptThroughARebuild) {
    design({8, 5});
    int code = -1;
    const std::string placed = place_all(&code);
    ASSERT_EQ(code, -1) << placed;

    Fpga_route::reset();
    Fpga_route::TFPGA_route r{Fpga_generic::PTFPGA_generic(&model)};
    const int32_t end = Newnet::component_end();
    TestSupport::RouteCheckOptions o;
    o.lines_end = end;
    o.max_free_cnt = Fpga_route::state.max_free_cnt;
    int32_t carry = 0, open = 0;
    std::string after_preroute;
    auto count = [&] {
        carry = open = 0;
        for (const auto& ch : chains)
            for (size_t k = 0; k + 1 < ch.size(); ++k) {
                const auto& row = rec(ch[k]).p_netline_arr[4];
                for (int32_t c = 1; c <= row[0].refline; ++c) {
                    ++carry;
                    open += row[static_cast<size_t>(c)].routed && row[static_cast<size_t>(c)].fix_routed ? 0 : 1;
                }
            }
    };
    const std::string out = run(
        [&] {
            r.init_SB_routings();
            r.get_all_connections();
            r.set_all_KPE_inp_pos();
            Fpga_generic::options._verbose = true;
            r.preroute_CP_lines();
            Fpga_generic::options._verbose = false;
            count();
            after_preroute = TestSupport::check_routes(*model, o);
        },
        &code);
    Fpga_generic::options._verbose = false;
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(carry, 7 + 4);
    EXPECT_EQ(open, 0);
    size_t lines = 0;
    for (size_t at = out.find("CP-Connect:"); at != std::string::npos; at = out.find("CP-Connect:", at + 1)) ++lines;
    EXPECT_EQ(lines, 11u);
    EXPECT_EQ(after_preroute, "");
    r.get_all_connections();
    count();
    EXPECT_EQ(open, 0);
    EXPECT_EQ(TestSupport::check_routes(*model, o), "");
}

}  // namespace
