// The pre-placement timing estimate on every corpus design (Yosys's Xilinx
// flow, the whole program with +sp): every clock with clock paths reports
// its leading path before the progress line; with delay data whose arcs
// are all A, estimates P (carry and propagate inputs their own), setup S and
// skew factor 1, every reported path is A + the sum of (estimate + A) over
// its steps + S; and the weights left for the placer cover every reduced
// path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "delay_gen.h"
#include "driver/tarnu.h"
#include "support/forwarding_phases.h"
#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"
#include "timing/fpga_sdf.h"

namespace {

using namespace TestSupport;

constexpr int32_t A = 100, P = 300, carry = 40, prop = 60, S = 70;

int32_t estimate(int32_t input) {
    if (input >= 12 && input <= 14) return carry;
    if (input >= 15 && input <= 17) return prop;
    return P;
}

// Keeps what the pre-placement step printed and checks what it left.
class Watched : public ForwardingPhases {
public:
    std::shared_ptr<const Lib_fpga::Tdel_all_rec> data;  // replaces the delay file when set
    std::string text;  // the step's output
    std::vector<std::string> faults;
    int32_t reduced = 0, clk_paths = 0;
    Fpga_generic::TFPGA_generic* model = nullptr;
    bool estimated_before_place = false;

    void place(const std::string& stem) override {
        estimated_before_place = !text.empty();
        real_->place(stem);
    }

    void sta_pre_place() override {
        if (data) Lib_fpga::state.Pdel_file = data;
        {
            Console::Capture cap;
            try {
                real_->sta_pre_place();
            } catch (...) {
                text = cap.text();
                Console::write(text);
                throw;
            }
            text = cap.text();
        }
        Console::write(text);
        model = Tarnu::state.FPGA.get();
        check_weights();
    }

private:
    void check_weights() {
        const auto& lp = Tarnu::state.longest_paths;
        const auto& m = *model;
        clk_paths = Lib_fpga::path_count(Fpga_generic::state.longest_path_arr_clk);
        reduced = lp[0][0][0];
        int32_t top = 0;
        for (int32_t r = 1; r <= reduced; ++r) {
            const auto& a = lp[static_cast<size_t>(r)];
            top = std::max(top, a[0][1]);
            for (int32_t j = 1; j <= a[0][0]; ++j) {
                const int32_t e = a[static_cast<size_t>(j)][0], p = a[static_cast<size_t>(j)][1];
                const auto& w = m.KPE_array.at(static_cast<size_t>(e)).p_inp_weight;
                if (!w || (*w)[static_cast<size_t>(p)] < a[0][1])
                    faults.push_back("input " + std::to_string(e) + "/" + std::to_string(p) + " below weight " +
                                     std::to_string(a[0][1]));
            }
        }
        if (m.max_global_weight != top)
            faults.push_back("max_global_weight " + std::to_string(m.max_global_weight) + " for " +
                             std::to_string(top));
    }
};

class StaPreCorpus : public ::testing::TestWithParam<std::string> {
protected:
    FlowResult flow;
    std::unique_ptr<TempDir> dir;

    void SetUp() override {
        if (yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
        dir = std::make_unique<TempDir>("sta_pre_" + GetParam());
        flow = xilinx_flow(corpus_design(GetParam()), GetParam(), dir->sub("yosys"));
        ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    }
    int run(Watched& phases, std::vector<std::string> extra, std::string& out) {
        std::vector<std::string> args{"tarnu", "-i", flow.netlist, "-o", dir->sub("run") + "/" + GetParam(),
                                      "-lib", "auto", "+sp"};
        args.insert(args.end(), extra.begin(), extra.end());
        Console::Capture cap;
        const int code = Tarnu::program_block(args, phases);
        out = cap.text();
        return code;
    }
};

TEST_P(StaPreCorpus, EveryClockReportsItsLeadingPathBeforePlacement) {
    auto phases = std::make_unique<Watched>();
    std::string out;
    int code = run(*phases, {}, out);
    if (code == 100) {  // the skew repair gave up: not this step's concern
        phases = std::make_unique<Watched>();
        code = run(*phases, {"-s"}, out);
    }
    ASSERT_EQ(code, 0) << log_tail(out);
    const std::string& text = phases->text;
    const size_t time = text.rfind("Time (s):");
    ASSERT_NE(time, std::string::npos) << text;
    size_t reports = 0;
    for (size_t at = text.find("Longest Path from "); at != std::string::npos; at = text.find("Longest Path from ", at + 1))
        ++reports;
    EXPECT_EQ(reports > 0, phases->clk_paths > 0) << text;
    EXPECT_EQ(text.find("Longest Path from ", time), std::string::npos) << "reports come before the progress line";
    EXPECT_EQ(phases->faults, std::vector<std::string>{});
    EXPECT_TRUE(phases->estimated_before_place);
}

TEST_P(StaPreCorpus, LeadingPathsAreTheSumOfEstimatesArcsAndSetup) {
    auto data = std::make_shared<Lib_fpga::Tdel_all_rec>();
    Delay_gen::fill_preplace(*data, A, P, carry, prop, S);
    Watched phases;
    phases.data = data;
    std::string out;
    const int code = run(phases, {"-sf", "1.0", "-s"}, out);
    ASSERT_EQ(code, 0) << log_tail(out);
    ASSERT_NE(phases.model, nullptr);
    // later analyses replace the clock paths: the steps come from the
    // printed rows of the step's reports
    const std::vector<std::string> ls = lines_of(phases.text);
    int32_t checked = 0;
    for (size_t k = 0; k < ls.size(); ++k) {
        if (ls[k].rfind("Longest Path from ", 0) != 0) continue;
        const size_t d = ls[k].find(" Delay: ");
        ASSERT_NE(d, std::string::npos) << ls[k];
        const int32_t delay = std::stoi(ls[k].substr(d + 8));
        // step rows: "<elem>_<pin> ... -> <elem>/<input> ..." up to the setup row
        size_t r = k + 1;
        while (r < ls.size() && ls[r] != "Path details:") ++r;
        ASSERT_LT(r, ls.size());
        int32_t steps = 0, sum = A + S;
        for (++r; r < ls.size() && ls[r].find("Setup D") == std::string::npos; ++r) {
            const size_t arrow = ls[r].find(" -> ");
            if (arrow == std::string::npos || ls[r].find("CLK -> Q") != std::string::npos) continue;
            const size_t slash = ls[r].find('/', arrow);
            ASSERT_NE(slash, std::string::npos) << ls[r];
            const int32_t input = std::stoi(ls[r].substr(slash + 1));
            sum += estimate(input) + A;
            ++steps;
        }
        EXPECT_GT(steps, 0) << ls[k];
        EXPECT_EQ(delay, sum) << ls[k] << " with " << steps << " steps";
        ++checked;
    }
    EXPECT_EQ(checked > 0, phases.clk_paths > 0) << phases.text;
}

INSTANTIATE_TEST_SUITE_P(Corpus, StaPreCorpus,
                         ::testing::Values("counter", "adder8", "subtractor", "comparator", "fsm", "shift_reg", "alu",
                                           "mux_tree", "lfsr_crc", "regfile", "latch_user", "hier_clock", "bram_delay",
                                           "bram_rom"),
                         [](const auto& info) { return info.param; });

}  // namespace
