// The program block and the run sequence: options, input, load, and the one
// place-and-route pass with the skew repair between timing analyses.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chip/fpga_generic.h"
#include "driver/fpga_kvf.h"
#include "driver/fpga_net.h"
#include "map/fpga_map.h"
#include "netlist/_lib_fpga.h"
#include "output/fpga_cfg.h"
#include "place/fpga_place.h"
#include "route/fpga_route.h"
#include "timing/fpga_sdf.h"

namespace Tarnu {

inline constexpr int32_t max_skew_iteration = 20;

struct State {
    std::unique_ptr<Fpga_generic::TFPGA_generic> FPGA;  // the chip model of the run
    std::unique_ptr<Fpga_kvf::TFPGA_kvf> FPGAc;
    std::unique_ptr<Fpga_map::TFPGA_map> FPGAm;
    std::unique_ptr<Fpga_place::TFPGA_place> FPGAp;
    std::unique_ptr<Fpga_route::TFPGA_route> FPGAr;
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> FPGAs;
    std::unique_ptr<Fpga_net::TFPGA_net> FPGAn;
    std::unique_ptr<Fpga_cfg::TFPGA_cfg> FPGAb;
    int32_t skew_cnt = 0;                   // repair passes of the skew repair
    std::array<std::string, 2> mode_given;  // "-om: 0", "-tm: 4": the delay file modes as last written
    Lib_fpga::Tpath_arr2 longest_paths;     // of the pre-placement timing estimate
};
inline State state;
inline void reset() { state = State{}; }

// The phase calls of the place-and-route pass. The run uses the real phase
// objects; tests put doubles in their place.
class Phases {
public:
    virtual ~Phases() = default;
    virtual void create_model() = 0;
    // named: the file was named on the command line (else it is the default name)
    virtual void read_constraints(const std::string& kvf_name, bool named) = 0;
    virtual void map() = 0;
    virtual void place_pre(const std::string& stem) = 0;
    virtual void sta_pre_place() = 0;
    virtual void place(const std::string& stem) = 0;
    virtual void route(const std::string& stem) = 0;
    virtual void timing_create() = 0;
    // A timing run; returns the number of skew warnings it left.
    virtual int32_t timing_run(const std::string& stem, bool final) = 0;
    virtual void route_clk_skew() = 0;
    virtual void route_clk_skew_CP(int32_t k) = 0;
    virtual void reposition_clk_skew() = 0;
    virtual void route_data_skew() = 0;
    virtual void insert_KPEs_skew() = 0;
    virtual void reduce_power() = 0;
    virtual void netlist(const std::string& stem) = 0;
    virtual void sdf_fast(const std::string& stem) = 0;
    virtual void config(const std::string& stem) = 0;
};

// The phases of a real run, on the objects of State.
std::unique_ptr<Phases> make_run_phases();

// The steps of the skew repair.
struct SkewRepairSteps {
    std::function<int32_t()> timing_run;  // returns the skew-warning count
    std::function<void()> route_clk_skew;
    std::function<void(int32_t)> route_clk_skew_CP;
    std::function<void()> reposition_clk_skew;
    std::function<void()> route_data_skew;
    std::function<void()> insert_KPEs_skew;
};

// Repairs skew while warnings remain, starting from n warnings; counts the
// passes in skew_cnt and stops the run when max_skew_iteration is reached.
void skew_repair(int32_t n, const SkewRepairSteps& steps, int32_t& skew_cnt);

// Place box text "x1 y1 x2 y2" with its separators; false on a syntax error.
bool parse_place_box(std::string_view value, Lib_fpga::T_box& box);

// True when the input names a Verilog netlist (extension ".v", any case).
bool is_verilog_name(const std::string& name);

void main_opt();
void main_init();
void FPGA_run(Phases& phases);
void Kern_run(Phases& phases);

// Runs the whole program and returns the process exit code.
int program_block(const std::vector<std::string>& args);
int program_block(const std::vector<std::string>& args, Phases& phases);

}  // namespace Tarnu
