// The compact-mode improvement: on a pad-heavy design it runs until an
// iteration gains less than the 1.02 factor; on a design with few fixed
// elements it does nothing and prints nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "place/place_fixture.h"

namespace {

using namespace TestPlace;

std::vector<double> values_after(const std::string& text, const std::string& label) {
    std::vector<double> v;
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
        v.push_back(std::stod(text.substr(at + label.size())));
    return v;
}

struct ImproveTest : PlaceTest {
    // n inputs and n outputs, each output from a gate on two inputs far apart
    void pads(int32_t n) {
        MappedDesign d;
        std::vector<Ref> in;
        for (int32_t k = 0; k < n; ++k) in.push_back(d.in("i" + std::to_string(k)));
        for (int32_t k = 0; k < n; ++k)
            d.out("o" + std::to_string(k),
                  d.gate(k % 2 ? 2 : 3, {open_in, open_in, open_in, open_in, in[static_cast<size_t>(k)],
                                         in[static_cast<size_t>((k + n / 2) % n)], open_in, open_in}));
        build(d);
    }
    // a chain of n gates between one input and one output
    void logic(int32_t n) {
        MappedDesign d;
        Ref prev = d.in("a");
        for (int32_t k = 0; k < n; ++k) prev = d.gate(3, {open_in, open_in, open_in, open_in, prev, open_in, open_in, open_in});
        d.out("q", prev);
        build(d);
    }
};

TEST_F(ImproveTest, RunsOnPadHeavyDesignsUntilTheGainIsSmall) {
    pads(24);
    Fpga_generic::options._verbose = true;
    int code = -1;
    const std::string out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    const auto before = values_after(out, "\nNetlength before improve: ");
    const auto after = values_after(out, "\nNetlength after improve: ");
    ASSERT_EQ(before.size(), 1u) << out;
    ASSERT_GE(after.size(), 1u) << out;
    EXPECT_LT(out.find("Netlength before improve: "), out.find("Netlength after improve: "));
    // every iteration but the last gained more than the factor
    double prev = before[0];
    for (size_t i = 0; i < after.size(); ++i) {
        if (i + 1 < after.size()) EXPECT_LT(1.02 * after[i], prev) << out;
        else EXPECT_GE(1.02 * after[i], prev) << out;
        prev = after[i];
    }
    for (const auto& f : check()) ADD_FAILURE() << f;
}

TEST_F(ImproveTest, NothingBelowAFifthFixed) {
    logic(40);
    Fpga_generic::options._verbose = true;
    int code = -1;
    const std::string out = place_all(&code);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(out.find("Netlength before improve:"), std::string::npos);
    EXPECT_EQ(out.find("Netlength after improve:"), std::string::npos);
}

}  // namespace
