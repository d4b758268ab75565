// The tagged delay data (every value names its table and index) loaded as
// the run's data base, through a file as a run would read it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "chip/fpga_generic_delay.h"
#include "common/fpga_utils.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "delay_gen.h"
#include "netlist/_lib_fpga.h"
#include "netlist/save_cdf.h"
#include "output/verilog.h"
#include "support/run_tarnu.h"
#include "timing/fpga_sdf.h"

namespace TestSupport {

inline std::shared_ptr<const Lib_fpga::Tdel_all_rec> tagged_delay_data() {
    static std::shared_ptr<const Lib_fpga::Tdel_all_rec> data = [] {
        auto rec = std::make_unique<Lib_fpga::Tdel_all_rec>();
        Delay_gen::fill_tagged(*rec);
        const std::string dir = make_temp_dir("tagged");
        const std::string path = dir + "/tagged.dly";
        EXPECT_TRUE(Delay_gen::write_zlib(path, Delay_gen::image(*rec)));
        auto loaded = std::make_shared<Lib_fpga::Tdel_all_rec>();
        EXPECT_TRUE(Fpga_sdf::read_delay_file(path, *loaded));
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return std::shared_ptr<const Lib_fpga::Tdel_all_rec>(std::move(loaded));
    }();
    return data;
}

// The units a timing step reads and writes, back at their start; with
// loaded the tagged data are the run's delay data base.
inline void reset_timing_units(bool loaded) {
    Lib_fpga::reset();
    Fpga_sdf::reset();
    Verilog::reset();
    Fpga_utils::reset();
    Save_cdf::reset();
    Outfiles::reset();
    Outerror::reset();
    if (loaded) Lib_fpga::state.Pdel_file = tagged_delay_data();
}

// A term of an expected delay: +1 or -1 times an entry of the data base.
struct Term {
    int sign;
    const Lib_fpga::Tdel_rec* e;
};
inline Lib_fpga::T_delay sum_of(const std::vector<Term>& terms) {
    Lib_fpga::T_delay d{};
    for (const Term& t : terms) {
        if (t.sign > 0) Fpga_generic::add_delays(d, t.e->val, false);
        else Fpga_generic::sub_delays(d, t.e->val, false);
    }
    return d;
}

}  // namespace TestSupport
