// The phases of a real run, each passed on unchanged: a test derives from it
// and overrides only the phases it watches, calling the real one through real_.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "chip/fpga_generic_moves.h"
#include "driver/tarnu.h"
#include "netlist/caeconst.h"

namespace TestSupport {

class ForwardingPhases : public Tarnu::Phases {
public:
    void create_model() override { real_->create_model(); }
    void read_constraints(const std::string& kvf, bool named) override { real_->read_constraints(kvf, named); }
    void map() override { real_->map(); }
    void place_pre(const std::string& stem) override { real_->place_pre(stem); }
    void sta_pre_place() override { real_->sta_pre_place(); }
    void place(const std::string& stem) override { real_->place(stem); }
    void route(const std::string& stem) override { real_->route(stem); }
    void timing_create() override { real_->timing_create(); }
    int32_t timing_run(const std::string& stem, bool final) override { return real_->timing_run(stem, final); }
    void route_clk_skew() override { real_->route_clk_skew(); }
    void route_clk_skew_CP(int32_t k) override { real_->route_clk_skew_CP(k); }
    void reposition_clk_skew() override { real_->reposition_clk_skew(); }
    void route_data_skew() override { real_->route_data_skew(); }
    void insert_KPEs_skew() override { real_->insert_KPEs_skew(); }
    void reduce_power() override { real_->reduce_power(); }
    void netlist(const std::string& stem) override { real_->netlist(stem); }
    void sdf_fast(const std::string& stem) override { real_->sdf_fast(stem); }
    void config(const std::string& stem) override { real_->config(stem); }

protected:
    std::unique_ptr<Tarnu::Phases> real_ = Tarnu::make_run_phases();
};

// A run that ends after a phase: the phases after it do nothing, so a test
// that reads only what the import, the mapping or the placement leaves does
// not route, time and write the rest (Last::all: every phase runs).
class PhasesUntil : public ForwardingPhases {
public:
    enum class Last { import, map, place, all };
    explicit PhasesUntil(Last last) : last_(last) {}
    void set_last(Last last) { last_ = last; }

    void map() override {
        if (last_ >= Last::map) real_->map();
    }
    void place_pre(const std::string& stem) override {
        if (last_ >= Last::place) real_->place_pre(stem);
    }
    void sta_pre_place() override {
        if (last_ >= Last::place) real_->sta_pre_place();
    }
    void place(const std::string& stem) override {
        if (last_ >= Last::place) real_->place(stem);
    }
    void route(const std::string& stem) override {
        if (last_ == Last::all) real_->route(stem);
    }
    void timing_create() override {
        if (last_ == Last::all) real_->timing_create();
    }
    int32_t timing_run(const std::string& stem, bool final) override {
        return last_ == Last::all ? real_->timing_run(stem, final) : 0;
    }
    void reduce_power() override {
        if (last_ == Last::all) real_->reduce_power();
    }
    void netlist(const std::string& stem) override {
        if (last_ == Last::all) real_->netlist(stem);
    }
    void sdf_fast(const std::string& stem) override {
        if (last_ == Last::all) real_->sdf_fast(stem);
    }
    void config(const std::string& stem) override {
        if (last_ == Last::all) real_->config(stem);
    }

private:
    Last last_;
};

// The real phases; the routing step runs with or without the site moves
// before routing, and the run ends after it.
class RouteOnly : public ForwardingPhases {
public:
    explicit RouteOnly(bool moves) : moves_(moves) {}
    bool routed = false;
    void route(const std::string& stem) override {
        struct Flag {
            explicit Flag(bool off) { Fpga_generic::moves_state.test_no_moves = off; }
            ~Flag() { Fpga_generic::moves_state.test_no_moves = false; }
        } flag(!moves_);
        real_->route(stem);
        routed = true;
        throw Caeconst::Stop{0};
    }

private:
    bool moves_;
};

}  // namespace TestSupport
