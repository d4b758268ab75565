// Every cell the netlist writer can name (the logic element of the fabric
// library and every named cell of the generic library's fabric column) is
// instantiated once as the writer writes it: every pin connected by name, bus
// pins as concatenations, the configuration pin as its parameter with the
// value width the writer prints. Icarus compiles it against the simulation
// library without an error or a warning.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "simlib/kpe_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

using namespace TestSupport;

namespace {

// The parameter value the writer prints for a configuration pin.
std::string cfg_value(const std::string& pin) {
    const std::string p = Strings_::lower(pin);
    if (p == "kpe_cfg") return "80'h00_C000_0000_0C00_FFFF";
    if (p == "buf_cfg" || p == "io_sel_cfg") return "72'h000001000000010010";
    if (p == "ram_cfg") return "216'h00_05_00_00_00_00_00_00_00_18_18_00_00_13_13_00_00_00_00_13_13_00_13_13_00_00_00";
    if (p == "pll_cfg" || p == "serdes_cfg") return "16'hAB_12";
    if (p == "glbout_cfg") return "64'h0000_0000_0000_0010";
    if (p == "clkin_cfg") return "32'h0302_0100";
    if (p == "dcm_cfg") return "96'h000000000000000000000000";
    return "";
}

std::string ident(const std::string& name) {
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_')) return "\\" + name + " ";
    return name;
}

struct Cell {
    std::string name;
    Libconst::TNameTabEntry entry;
};

// The cells by name; rows that share a name share the module.
std::vector<Cell> writer_cells() {
    std::vector<Cell> cells;
    Cell kpe;
    Fpga_utils::Gen_NameTabEntry(1, Lib_fpga::l_FPGA, 0, kpe.entry);
    kpe.name = kpe.entry.Name;
    cells.push_back(kpe);
    const Libconst::TLib& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt && static_cast<size_t>(r) < lib.NameTab.size(); ++r) {
        const Libconst::TComp& c = lib.NameTab[static_cast<size_t>(r)][Libconst::ZEDE_KPE];
        if (c.Name.empty() || c.Name == "KPE_" || c.Name == "POWER") continue;
        // a continuation row carries the name of its first row
        if (r > 1 && (static_cast<uint32_t>(lib.NameTab[static_cast<size_t>(r) - 1][Libconst::ZEDE_KPE].Op) &
                      Libconst::op_continued))
            continue;
        Cell cell;
        Fpga_utils::Gen_NameTabEntry(r, lib, Libconst::ZEDE_KPE, cell.entry);
        cell.name = c.Name;
        cells.push_back(cell);
    }
    return cells;
}

// One instance as the writer writes it.
std::string instance(const Cell& c, size_t n, std::ostringstream& wires) {
    const Libconst::TNameTabEntry& e = c.entry;
    std::string clause;
    const std::string last = e.pin(static_cast<size_t>(e.Inp));
    if (e.Inp > 0 && Strings_::lower(last).find("cfg") != std::string::npos && c.name != "KV_CFG_CTRL" &&
        c.name != "KV_USR_RSTN") {
        std::string upper = last;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        clause = "#(." + upper + " (" + cfg_value(last) + ")";
        if (c.name == "KPE_OUT12") clause += ", .INIT(1'h1)";
        if (c.name == "FPGA_RAM")
            for (int i = 0; i < 128; ++i) {
                char row[8];
                std::snprintf(row, sizeof row, "%.2X", i);
                clause += ",\n             .INIT_" + std::string(row) + "(320'h" + std::string(80, i % 2 ? 'a' : '5') + ")";
            }
        clause += ") ";
    }
    // bus members (NAME[k]) join into one concatenation, in pin order
    struct Conn {
        std::string pin;
        bool bus = false;
        std::vector<std::string> nets;
    };
    std::vector<Conn> conns;
    for (size_t k = 1; k < e.P.size() && !e.P[k].empty(); ++k) {
        const std::string& pin = e.P[k];
        if (pin == "-" || (static_cast<int32_t>(k) == e.Inp && !clause.empty())) continue;
        const std::string net = "n" + std::to_string(n) + "_" + std::to_string(k);
        wires << "    wire " << net << ";\n";
        const size_t br = pin.find('[');
        const std::string base = br == std::string::npos ? pin : pin.substr(0, br);
        if (br != std::string::npos && !conns.empty() && conns.back().bus && conns.back().pin == base) {
            conns.back().nets.push_back(net);
            continue;
        }
        conns.push_back({base, br != std::string::npos, {net}});
    }
    std::string text = c.name + " " + clause + "_a" + std::to_string(n) + " (";
    for (size_t k = 0; k < conns.size(); ++k) {
        const auto& [pin, bus, nets] = conns[k];
        text += (k ? ", ." : ".") + ident(pin) + "(";
        if (!bus) {
            text += nets[0];
        } else {
            text += "{";
            for (size_t j = 0; j < nets.size(); ++j) text += (j ? ", " : "") + nets[j];
            text += "}";
        }
        text += ")";
    }
    return text + " );\n";
}

TEST(SimlibCells, EveryCellTheWriterNamesCompiles) {
    const std::string iverilog = find_program("iverilog");
    if (iverilog.empty()) GTEST_SKIP() << "iverilog not installed";
    const std::vector<Cell> cells = writer_cells();
    std::set<std::string> names;
    for (const Cell& c : cells) names.insert(c.name);
    // the cells of a mapped design are among them
    for (const char* must : {"KPE_OUT12", "KPE_IBF", "KPE_OBF", "KPE_TOBF", "KPE_IOBF", "KPE_LVDS_IOBF", "FPGA_RAM",
                             "FPGA_FIFO", "KV_PLL", "GLBOUT", "CLKIN", "KV_SERDES", "KV_IO_SEL", "DCM", "KV_FREQ_CNT",
                             "KV_CFG_CTRL", "KV_USR_RSTN", "MULT", "KPE_IDDR", "KPE_ODDR"})
        EXPECT_EQ(names.count(must), 1u) << must;

    TempDir dir("simlib_cells");
    std::ostringstream wires, body;
    for (size_t n = 0; n < cells.size(); ++n) body << "    " << instance(cells[n], n, wires);
    {
        std::ofstream f(dir.path() + "/all.v");
        f << "`timescale 1ps/1ps\nmodule all_cells;\n" << wires.str() << body.str() << "endmodule\n";
    }
    std::vector<std::string> args = {"-Wall", "-o", "all.vvp", "all.v"};
    for (const std::string& f : SimlibTest::simlib_files()) args.push_back(f);
    const RunResult r = run_program(iverilog, args, dir.path(), 300);
    EXPECT_EQ(r.exit_code, 0) << log_tail(r.output);
    // no port, parameter or width complaint, no warning at all
    EXPECT_EQ(r.output, "") << log_tail(r.output);
}

}  // namespace
