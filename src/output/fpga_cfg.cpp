/*
 * Runs the configuration step: it builds the latch image, then writes one command stream in two
 * parallel forms, a commented text file and a raw byte file. Gen_cfg drives the step and repeats
 * the stream in its short form when debugging is on. Write_cfg_file opens both files, lets
 * Fill_cfg_file emit the commands in their fixed order, and closes them with checks. The streams,
 * their names and the running address live in the shared state, which the TFPGA_cfg constructor
 * resets, so an object must be created before Gen_cfg can run.
 */
#include "output/fpga_cfg.h"

#include <cerrno>
#include <cstring>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"
#include "output/fpga_cfg_hard.h"
#include "output/fpga_cfg_image.h"

namespace Fpga_cfg {

TFPGA_cfg::TFPGA_cfg(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    // created once per run: the unit starts from its initial state
    reset();
    Lib_fpga::state.nl_global = nl_;
    // With a null model the arrays are not sized here, and Fill_cfg_file later treats the design
    // as having no SERDES.
    if (auto* g = nl_.get()) init_CFG(g->xsize, g->ysize);
}

void TFPGA_cfg::Gen_cfg(const std::string& InName) {
    const auto& o = Fpga_generic::options;
    Console::writeln();
    Console::writeln("CFG-File Generation");
    state.addr = 0;
    // a master mode without a payload form would stop the stream half written
    if (!o._s_spi_set && o._m_spi_mode / 20 == 1) check_m_spi_mode(o._m_spi_mode);
    // The image has to be complete before the first stream is written, because both the full and
    // the short stream are produced from the same state.
    Gen_CFG_array();
    Write_cfg_file(InName, false);
    if (o._debug) Write_cfg_file(InName, true);
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
}

namespace {

std::string text_name(const std::string& InName, bool min) { return InName + (min ? ".cfg.min" : ".cfg"); }
std::string bit_name(const std::string& InName, bool min) { return InName + (min ? ".cfg.bit.min" : ".cfg.bit"); }

void check_written(std::ostream& f, const std::string& name) {
    if (!f) throw Exceptions::InOutError("write to the configuration file " + name + " failed");
}

// Names the stream file whose write failed (the byte file is written first).
[[noreturn]] void write_failed() {
    // Saved first, because the calls that follow may change errno.
    const int err = errno;
    const bool bits = !state.cfg_bit_file.good();
    Outfiles::fail(bits ? state.cfg_bit_file_name : state.cfg_file_name, "write", err);
}

}  // namespace

bool Write_new_cfg_file(const std::string& InName, bool min) {
    auto& f = state.cfg_file;
    // the full stream left its exception mask on the object: a failed open
    // must come back as false, not as an exception
    f.exceptions(std::ios::goodbit);
    // The same object serves the full and the short stream, and opening a stream that is still
    // open would fail. Clearing afterwards drops error bits left from earlier use.
    if (f.is_open()) f.close();
    f.clear();
    state.cfg_file_name = text_name(InName, min);
    // Zeroed so that the caller's message cannot show the reason of some older error.
    errno = 0;
    f.open(state.cfg_file_name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!f) return false;
    Outfiles::created(state.cfg_file_name);
    f.exceptions(std::ios::failbit | std::ios::badbit);  // a failed write ends the run
    return true;
}

bool Gen_cfg_bit_file(const std::string& InName, bool min) {
    auto& f = state.cfg_bit_file;
    // Same sequence as in Write_new_cfg_file: the mask goes off before close and open, and is set
    // again only once the file is open.
    f.exceptions(std::ios::goodbit);
    if (f.is_open()) f.close();
    f.clear();
    state.cfg_bit_file_name = bit_name(InName, min);
    errno = 0;
    f.open(state.cfg_bit_file_name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!f) return false;
    Outfiles::created(state.cfg_bit_file_name);
    f.exceptions(std::ios::failbit | std::ios::badbit);
    return true;
}

void Write_cfg_file(const std::string& InName, bool min) {
    // the message names the file that failed, also for the short stream, and the reason
    const auto not_created = [](const std::string& name) {
        // Taken before any console output can overwrite it.
        const int err = errno;
        Console::writeln("FATAL ERROR: File " + name + " could not be created! (" +
                         (err > 0 ? std::strerror(err) : "reason unknown") + ")");
        Caeconst::halt_procedure(6);
    };
    if (!Write_new_cfg_file(InName, min)) not_created(text_name(InName, min));
    if (!Gen_cfg_bit_file(InName, min)) not_created(bit_name(InName, min));
    auto& f = state.cfg_file;
    // a failed write (a full disk) stops the step naming the file and the reason
    try {
        Strings_::write_header(f, "EN", "Config File Data for FPGA programming" + InName, "// ",
                               Strings_::program_version, "CFG");
        writeln_cfg();
        Fill_cfg_file(min);
        write_cfg("// end of cfg file");
        // Forces buffered text out while still inside the try block. The byte file is not flushed
        // here, so its last bytes go out at its own close, which is why the state is checked again
        // after each close.
        f.flush();
        check_written(f, state.cfg_file_name);
        check_written(state.cfg_bit_file, state.cfg_bit_file_name);
        f.close();
        check_written(f, state.cfg_file_name);
        state.cfg_bit_file.close();
        check_written(state.cfg_bit_file, state.cfg_bit_file_name);
    } catch (const std::ios_base::failure&) {
        write_failed();
    } catch (const Exceptions::InOutError&) {
        write_failed();
    }
    Outfiles::finished(state.cfg_file_name);
    Outfiles::finished(state.cfg_bit_file_name);
}

int32_t final_cfg_status(bool reconfig, bool has_serdes) {
    // The parts share no bits, so adding them equals setting them: with both options the result is
    // 19 + 12 + 64 = 95 (0x5F).
    int32_t s = 19;
    if (reconfig) s += 4 + 8;
    if (has_serdes) s += 64;
    return s;
}

void Fill_cfg_file(bool min) {
    const auto& o = Fpga_generic::options;
    Write_CMD_PATH(16);
    Write_clear(o._cl_cfg, o._cl_cfg_xy);
    if (!o._s_spi_set) {
        const int32_t v = o._m_spi_mode;
        // Integer division selects ranges: 10 to 19 puts the mode command between two flash
        // commands, 20 to 39 writes the mode command alone, and other values write neither. Mode
        // 25 gives 25 / 10 = 2 and 25 / 20 = 1, so it takes the second branch.
        if (v / 10 == 1) {
            Write_CMD_FLASH(0, 0x06, {});
            Write_CMD_CFGMODE(v);
            Write_CMD_FLASH(0, 0x04, {});
        } else if (v / 20 == 1) {
            Write_CMD_CFGMODE(v);
        }
    }
    if (!o._crc) Write_CMD_CFGMODE(0);
    if (o._s_spi_set) Write_CMD_SLAVE_MODE(o._s_spi_mode);
    PLL_setup();
    Write_RAMs();
    Fill_RAMs();
    Fill_cfg_file_no_multiple(min);
    Write_SERDES();
    if (o._use_CFG_gpios) Write_CMD_CHG_STATUS(1, 0, 1);
    const auto* g = Lib_fpga::state.nl_global.get();
    // Comes last, after RAM, latch and SERDES data, and sends all 12 status bytes, whereas the
    // GPIO change above sends just one.
    Write_CMD_CHG_STATUS(final_cfg_status(o._reconfig_en, g != nullptr && g->serdes > 0), 0, 12);
}

void Fill_cfg_file_no_multiple(bool min) {
    // The short stream leaves out the latch frames written below; the other commands are the same.
    if (min) return;
    // Either three passes, numbered 1 to 3, or a single pass numbered 10.
    if (Fpga_generic::options._2_cicle_cfg) {
        Write_all_Latches_multiple(1, false, true);
        Write_all_Latches_multiple(2, false, true);
        Write_all_Latches_multiple(3, false, true);
    } else {
        Write_all_Latches_multiple(10, false, true);
    }
}

}  // namespace Fpga_cfg
