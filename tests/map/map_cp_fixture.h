// Shared fixture of the wide-gate and OR-chain tests (option gate_CP on):
// the printed text of a run, the chain and OR-chain checkers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "map_fixture.h"

namespace TestMap {

struct CpMapTest : MapTest {
    std::string printed;
    void SetUp() override {
        MapTest::SetUp();
        Fpga_generic::options._big_gates_cp_lines = true;
    }
    // Runs f with the console captured into printed (kept also when f stops).
    void run(const std::function<void()>& f) {
        Console::Capture cap;
        struct Keep {
            Console::Capture& c;
            std::string& to;
            ~Keep() { to = c.text(); }
        } keep{cap, printed};
        f();
    }
    void map_all() { run([&] { mapper->map(); }); }
    std::vector<int32_t> chain(int32_t c) {
        const auto& row = model->adder_chains.at(static_cast<size_t>(c));
        return std::vector<int32_t>(row.begin() + 1, row.end());
    }
    int32_t chain_count() { return model->adder_chains.empty() ? 0 : model->adder_chains[0][0]; }
    void expect_chains_legal() {
        for (const auto& f : TestSupport::check_adder_chains(net(), Newnet::component_end(), model->KPE_array,
                                                             model->adder_chains))
            ADD_FAILURE() << f;
        for (const auto& f : TestSupport::check_comb_chains(net(), Newnet::component_end(), model->adder_chains,
                                                            model->comb_chains))
            ADD_FAILURE() << f;
    }
};

}  // namespace TestMap
