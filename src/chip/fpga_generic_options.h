// Option variables of the run (their initial values are the defaults) and the
// option table that ties each to its command-line names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver/get_opt.h"

namespace Fpga_generic {

struct Options {
    bool _help = false;
    std::string _input_file_str;
    std::string _output_file_str;
    bool _quadratic = true;
    bool _pll_glb = true;
    bool _horizontal = false;
    bool _map_XOR_ADDF = true;
    bool _map_DS_ADDF = true;
    bool _compact = true;
    bool _locate_KPE_inpin = false;
    bool _locate_KPE_outpin = false;
    bool _write_cdf = true;
    bool _write_pin_file = true;
    bool _write_place_file = true;
    bool _skew_iteration = true;
    bool _use_CP_en_clk = true;
    bool _big_gates_cp_lines = false;
    bool _combine_ADDF = true;
    bool _use_dual_KPEs = true;
    bool _use_ZEDE_size = true;
    bool _use_CFG_gpios = false;
    std::string _pBox_XaYaXbYb;
    bool _area = false;
    bool _speed = false;
    bool _crossref = false;
    bool _verbose = false;
    int32_t GPIO_strength = 0;
    bool _2_cicle_cfg = true;
    bool _cl_cfg = false;
    bool _cl_cfg_xy = false;
    int32_t FPGA_mode = 3;
    bool _use_extracted_timing = true;
    double _skew_factor = 0.8;
    bool _delete_latch = true;
    bool _delete_FF = true;
    int32_t _m_spi_mode = 0;
    bool _reduce_power = true;
    bool _use_CP_clks_bottom = false;
    bool _use_CP_clks_bottom_chain = false;
    int32_t _clk_gl_offs = 0;
    int32_t FPGA_time_mode = 3;
    int32_t _timing_path_cnt = 0;
    bool _fast_sim = true;
    int32_t _s_spi_mode = 0;
    int32_t _device_A = 1;
    bool _debug = false;
    bool _icarus_sdf = false;
    std::string _libname = "zede";
    std::string _kvf_file_str;
    bool _crc = true;
    bool _reconfig_en = false;
    bool _reduce_double_identical_function = true;
    bool _pll_lock_req = true;

    // set by the driver when the SPI master or slave mode option is given
    bool _m_spi_set = false;
    bool _s_spi_set = false;
};
inline Options options;
inline void reset_options() { options = Options{}; }

// Row 0 holds the number of rows (53) in `no`; rows 1..53 are the options.
extern const std::vector<Get_opt::TOption> options_array;

}  // namespace Fpga_generic
