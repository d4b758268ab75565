// The CDF connection file: a packed binary description of the placed design
// (project record, title, one record per occupied cell site) followed by one
// list per connection of the routing elements it passes, with their delays.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_delay.h"
#include "netlist/_lib_fpga_elem.h"

namespace Fpga_generic {
class TFPGA_generic;
}

namespace Save_cdf {

enum TCDF_types : uint8_t { hCDF_proj = 1, hCDF_str = 2, hCDF_KPE = 3, hCDF_conn = 4 };

enum TCDF_elem : uint8_t {
    el_None = 0,
    el_KPE = 1,
    el_SBsml = 2,
    el_SBbig = 3,
    el_OM = 4,
    el_IM = 5,
    el_IO = 6,
    el_SBsml_chg = 7,
    el_SBbig_chg = 8,
    el_SBdrv = 9,
    el_KPE_RAM = 10,
    el_CP_lines = 11,
    el_GLBOUT = 14,
    el_IO_SEL = 15,
};

inline constexpr size_t buffer_size = 1200000;
inline constexpr size_t flush_limit = 1000000;
inline constexpr int32_t conn_size = 61;
// Records per list: the list length must stay below 32,768 bytes.
inline constexpr int32_t max_conn_records = 537;

struct State {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::vector<uint8_t> CDF_BaseMem;  // pending bytes of the file
    size_t CDF_ChunkPtr = 0;           // header of the list being written
    std::unique_ptr<std::FILE, Closer> CDF_Filehandle;
    std::string CDF_name;
    int32_t CDF_StrID = 0;
    bool start_of_chunk = true;
    int32_t chunk_records = 0;  // records of the open list
};
inline State state;
inline void reset() { state = State{}; }

// Creates stem + ".cdf" and writes the project record, the title and the
// cell-site records.
void Save_CDF_file(const Fpga_generic::TFPGA_generic& model, const std::string& stem);
// Appends one routing element to the open connection list, opening one when
// none is open; a list that is full is closed and continued in a new one.
void WriteOne_CDF_Conn(TCDF_elem elem, const Lib_fpga::Tnet& from_net, const Lib_fpga::Tnet& to_net, int32_t con,
                       const Lib_fpga::T_delay& del_val, int32_t muxcfg, int32_t plane, int32_t pos_x, int32_t pos_y);
void EndOf_CDF_ConnList();
// Writes what is pending and closes the file.
void Save_CDF_Epilog();
void Write_CDF_header(uint16_t length, TCDF_types type);
void Write_CDF_string(uint16_t id, const std::string& text);
int32_t GetUnique_CDF_string();
void WriteAll_CDF_KPE(const Fpga_generic::TFPGA_generic& model);

}  // namespace Save_cdf
