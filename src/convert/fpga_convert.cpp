// Conversion driver of the Verilog import: file names, statement loop, the
// sequence of conversion stages, the error report and the read-back.
#include "convert/fpga_convert.h"

#include <cerrno>
#include <fstream>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "convert/_lib_x_convert.h"
#include "netlist/_lib_generic.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "reduce/reduce_unused.h"

namespace Fpga_convert {

namespace {

// Splits a file name into path (with its "/"), name and extension.
void split_name(const std::string& full, std::string& path, std::string& name, std::string& ext) {
    // The directory is cut off first, so that a dot in it is not taken for the extension:
    // "a.b/top.v" gives "a.b/", "top" and ".v". A part that is absent comes back empty.
    const auto slash = full.rfind('/');
    path = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    name = slash == std::string::npos ? full : full.substr(slash + 1);
    const auto dot = name.rfind('.');
    ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (dot != std::string::npos) name.resize(dot);
}

void print_time() {
    Fpga_utils::print_elapsed("Time (s):");
    Console::writeln();
}

// One pass of the statement loop; false when the loop ends.
bool next_statement() {
    // A pass handles either the clock buffer left pending by the pass before or the next statement
    // of the file. The pending one goes first: the preceding statement now drives the INPUT_ net,
    // and the buffer connects that to the old name.
    auto& st = state;
    bool inserted = false;
    if (st.insert_bufg) {
        st.zeile = "BUFG INSERTED_BUFG" + std::to_string(st.bufg_cnt) + " (.A(INPUT_" + st.old_out_str + "), .O(" +
                   st.old_out_str + "));";
        st.insert_bufg = false;
        inserted = true;
    } else if (!get_input_line_semicolon(st.zeile)) {
        // fehler is set even when some text was left over. If that text is endmodule, the test
        // after EXTRACT_KOMP puts it back to 0 and the loop ends without an error.
        st.fehler = 1;
        if (st.zeile.empty())
            parse_stop(static_cast<int32_t>(st.eingabe_file_zeile), "Unexpected end of file: endmodule missing");
    }
    // A global clock buffer follows every vendor clock multiplexer and clock buffer.
    if (!inserted && (st.zeile.find("X_BUFGMUX") != std::string::npos ||
                      st.zeile.find("X_CKBUF") != std::string::npos)) {
        // With bufg_cnt at 0, "X_CKBUF u (.I(a), .O(clk));" becomes "X_CKBUF u (.I(a),
        // .O(INPUT_clk));" and the next pass supplies "BUFG INSERTED_BUFG1 (.A(INPUT_clk),
        // .O(clk));". Readers of clk therefore need no change. The text after the net is replaced
        // by "));", which fits a statement whose .O pin comes last. Without a complete .O(...) the
        // statement stays as it is.
        const auto o = st.zeile.find(".O");
        const auto a = o == std::string::npos ? o : st.zeile.find('(', o);
        const auto b = a == std::string::npos ? a : st.zeile.find(')', a);
        if (b != std::string::npos) {
            st.old_out_str = st.zeile.substr(a + 1, b - a - 1);
            const auto q = st.zeile.find("(" + st.old_out_str + ")");
            st.zeile = st.zeile.substr(0, q + 1) + "INPUT_" + st.old_out_str + "));";
            st.insert_bufg = true;
            st.bufg_cnt += 1;
        }
    }
    if (st.zeile.find("X_SUH") != std::string::npos) {
        st.ok = true;
    } else {
        st.ok = EXTRACT_KOMP(st.zeile);
        st.dauer += 1;
        if (st.zeile == "endmodule") st.fehler = 0;
        if (st.dauer % 500 == 0) {
            Console::write(".");
            Console::flush();
        }
    }
    return st.zeile != "endmodule" && st.ok && st.fehler == 0;
}

}  // namespace

// The argument is a mask, not a bit number: 4 sets bit 2, for which FEHLERAUSGABE prints the
// message at index 2, that the file could not be opened. Bits of several calls collect in fehler,
// while the global counter rises by one per call.
void ERROR_COUNT(uint64_t mask) {
    state.fehler |= mask;
    Caeconst::state.global_error_cnt += 1;
}

void FEHLERAUSGABE() {
    for (int k = 0; k < 16; ++k)
        if (state.fehler & (uint64_t{1} << k)) Console::writeln(Fkt_ag::FehlerMeldung[static_cast<size_t>(k)]);
}

// The file heading is printed only while file_named is unset, so later messages follow without it.
// Setting cause_named keeps x_convert from adding the generic error texts to a message that
// already tells the cause.
void parse_message(int32_t line, const std::string& text) {
    auto& st = state;
    if (!st.file_named) {
        Console::writeln();
        Console::writeln("In file " + st.input_file_path + st.input_file_name + st.input_file_ext + ":");
        st.file_named = true;
    }
    Console::writeln();
    Console::writeln("FATAL ERROR: (" + std::to_string(line) + "): " + text);
    st.cause_named = true;
}

std::string rtl_hint() {
    return "The file holds behavioural Verilog (RTL); tarnu reads a synthesised netlist of one flattened module: "
           "synthesise the design first (Yosys: synth -flatten with the generic cell map, or synth_xilinx -flatten "
           "-nolutram -nosrl -nodsp and -lib xvivado)";
}

void parse_stop(int32_t line, const std::string& text) {
    parse_message(line, text);
    Caeconst::halt_procedure(10);
}

void PRINT_STATISTICS() {
    const auto mode = Caeconst::state.source_lib_mode;
    Console::writeln();
    Console::writeln("found components:");
    for (int32_t i = 1; i <= state.lauf_ID; ++i) {
        const auto& rec = state.array_id[static_cast<size_t>(i)];
        if (rec.anzahl == 0) continue;
        // rfind with start 0 tests for a prefix only, so outside the comment-aware modes just the
        // names beginning with X_ are listed.
        const bool show = comment_aware(mode) ? rec.name.find('\x05') == std::string::npos
                                              : rec.name.rfind("X_", 0) == 0;
        if (!show) continue;
        Console::writeln(Strings_::rstr(rec.name, 15) + Strings_::frstr(static_cast<uint64_t>(rec.anzahl), 10));
    }
    // A Yosys netlist read with -lib auto: its carry blocks become gates, where
    // the Vivado library mode extracts adders for the carry chains.
    if (state.lib_detected && mode == Caeconst::Tsource_lib_mode::is_YoSys) {
        uint64_t carry4 = 0;
        for (int32_t i = 1; i <= state.lauf_ID; ++i)
            if (state.array_id[static_cast<size_t>(i)].name == "CARRY4") carry4 += state.array_id[static_cast<size_t>(i)].anzahl;
        if (carry4 > 0)
            Console::writeln("WARNING: " + std::to_string(carry4) +
                             " CARRY4 cells become gates; -lib xvivado puts them on carry chains");
    }
    Console::writeln();
}

namespace {

// Whether a text file holds an always block: behavioural Verilog.
bool holds_always_block(const std::string& name) {
    std::ifstream f(name);
    for (std::string line; std::getline(f, line);)
        for (const char* k : {"always", "always_ff", "always_comb", "always_latch"})
            if (find_token(line, k, true) != std::string::npos) return true;
    return false;
}

}  // namespace

bool read_netlist(const std::string& libname) {
    auto& st = state;
    st.restline.clear();
    st.ok = false;
    std::string lib = libname;
    st.lib_detected = Strings_::lower(libname).empty() || Strings_::lower(libname) == "auto";
    if (!CHECK_FILE(lib)) {
        // Later tests overwrite earlier reasons, so the last one that applies is told: an unknown
        // keyword wins over a binary line, and that over an empty file. The missing signature
        // cannot meet any of these, since unsigned_text asks for automatic detection, at least one
        // line read and no binary line.
        std::string why = "no module with an instance statement found";
        if (st.eingabe_file_zeile == 0 && Caeconst::state.source_lib_mode != Caeconst::Tsource_lib_mode::undefined)
            why = "the file is empty";
        if (st.binary_line != 0)
            why = "line " + std::to_string(st.binary_line) + " holds bytes that are no text";
        const std::string k = Strings_::lower(libname);
        if (!k.empty() && k != "auto" && k != "zede" && k != "xise" && k != "xvivado" && k != "yvivado")
            why = "unknown library keyword " + libname + " (option -lib)";
        const bool unsigned_text = (k.empty() || k == "auto") && st.detect_state == 0 && st.eingabe_file_zeile > 0 &&
                                   st.binary_line == 0;
        if (unsigned_text)
            why = "no tool signature found (a line naming Yosys, Xilinx, Korvane or ZEDE before the module "
                  "line), so the library cannot be detected; choose it with -lib zede, -lib yvivado, "
                  "-lib xvivado or -lib xise";
        Console::writeln();
        Console::writeln("FATAL ERROR: " + st.input_file_path + st.input_file_name + st.input_file_ext + ": " + why);
        st.cause_named = true;
        if (st.binary_line == 0 && holds_always_block(st.input_file_path + st.input_file_name + st.input_file_ext))
            Console::writeln(rtl_hint());
        // the file may well be Verilog: only the missing signature is told
        if (unsigned_text) Caeconst::halt_procedure(100);
        // 2 stands for bit 1 of the error mask. As cause_named is already set, x_convert returns
        // the value to its caller without printing the generic text for it.
        st.fehler += 2;
        return false;
    }
    // sized from the declarations, as the pin arrays grow with the design
    const auto guess = static_cast<size_t>(st.array_end);
    // Only capacity is set aside, and the vectors can still grow past it: array_end = 100 gives
    // room for 1050, 550 and 350 entries.
    st.array_ein.reserve(10 * guess + 50);
    st.array_aus.reserve(5 * guess + 50);
    st.array_comp.reserve(3 * guess + 50);
    st.comp_not_found = false;
    while (next_statement()) {
    }
    Console::writeln();
    Console::writeln(std::to_string(st.eingabe_file_zeile) + " Lines read");
    check_one_module();
    // The errors of the loop are judged only here, after the line count and check_one_module. One
    // whose cause was already told just stops; any other is reported with the line held in
    // fehlerzeile.
    if (st.comp_not_found) Caeconst::halt_procedure(10);
    if (st.fehler != 0) {
        // the statement's own message has told the cause
        if (st.cause_named) Caeconst::halt_procedure(10);
        parse_stop(static_cast<int32_t>(st.fehlerzeile), "Problem Parsing Input Line");
    }
    return true;
}

namespace {

void stage(const char* name, bool always) {
    if (always || state._verbose) Console::writeln(name);
}

}  // namespace

// The steps hand their results on through the shared state: pins and components are prepared,
// signals become nets, MAKE_NET builds st.Net, and the reductions at the end work on that net.
// Tables are released once their last reader is done, so a step moved further down may find them
// empty.
void build_stages() {
    auto& st = state;
    using M = Caeconst::Tsource_lib_mode;
    const M mode = Caeconst::state.source_lib_mode;
    check_instance_names();
    REPLACE_ASSIGNS_fast(0);
    stage("RESIZE_INTRRNAL_ARRAYS", false);
    RESIZE_INTRRNAL_ARRAYS();
    stage("MOVE_PARAMS", false);
    MOVE_PARAMS();
    REPLACE_ASSIGNS_fast(1);
    stage("SORT_COPY", false);
    // the pad combination is the only reader of the sorted copies
    SORT_COPY(mode == M::is_ISE ? Tsorted::copies : Tsorted::none);
    if (mode == M::is_ISE) {
        stage("COMBINE_PAD2BUFFER", true);
        COMBINE_PAD2BUFFER();
    }
    std::vector<Twire>().swap(st.array_ein_sort);
    std::vector<Twire>().swap(st.array_aus_sort);
    // The first signal index is the one after the last component, 121 with komp_anz = 120. It is
    // taken after the pads are combined and before SIGNAL2NET, and both states get the same
    // number.
    Newnet::state.firstsignetindex = st.komp_anz + 1;
    st.wire_firstsig = st.komp_anz + 1;
    stage("SIGNAL2NET", false);
    SIGNAL2NET();
    read_through_output_buffers();
    check_pad_buffers();
    check_buffer_loops();
    stage("SORT_COPY", false);
    SORT_COPY(Tsorted::orders);
    stage("MAKE_ID", false);
    MAKE_ID();
    PRINT_STATISTICS();
    stage("MAKE_NET", false);
    MAKE_NET();
    // swap with empties: `= {}` would keep the capacity to the end of the import
    std::vector<int32_t>().swap(st.array_ein_order);
    std::vector<int32_t>().swap(st.array_aus_order);
    st.input_file.reset();
    // Set for the stages that follow; write_ASCII_netlist turns it off again just before the
    // read-back.
    Newnet::state.quiet = true;

    stage("REMOVE_UNUSED", true);
    int32_t total = 0;
    // n starts at 1 only to enter the loop. Passes repeat until one reports nothing removed:
    // counts of 5, 2 and 0 end the loop with a total of 7.
    for (int32_t n = 1; n > 0;) {
        n = 0;
        Reduce::Delete_NoOut_Except(*st.Net, st.except_type, n);
        total += n;
    }
    Console::writeln(Strings_::frstr(total, 10) + " unused Components removed");
    stage("REMOVE_BUF_INV", true);
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    int32_t n = 0;
    Reduce::Delete_Buffer_Inv(*st.Net, n, false, lib);
    Console::writeln(Strings_::frstr(n, 10) + " BUF removed");
    n = 0;
    Reduce::Delete_Buffer_Inv(*st.Net, n, true, lib);
    Console::writeln(Strings_::frstr(n, 10) + " INV removed");
}

void run_stages() {
    auto& st = state;
    using M = Caeconst::Tsource_lib_mode;
    const M mode = Caeconst::state.source_lib_mode;
    build_stages();
    stage("SAVE REFCOMP", false);
    SAVE_REFCOMP();
    stage("WRITE_REFWIRE", false);
    WRITE_REFWIRE();
    // the pin tables are read for the last time above; the replacement stages
    // peak on top of them otherwise
    std::vector<Twire>{Twire{}}.swap(st.array_ein);
    std::vector<Twire>{Twire{}}.swap(st.array_aus);
    stage("WRITE_REFPARAM", false);
    WRITE_REFPARAM();
    stage("REPLACE_LUTS", true);
    REPLACE_LUTS();
    stage("REPLACE_OTHERS", true);
    REPLACE_OTHERS();
    Console::writeln(std::to_string(st.added_netlines) + " new components inserted");
    // Done before WRITE_REFCOMP and SAVE_NET, so that both come after the correction.
    if (mode == M::is_ISE) correct_LVDS_IOBF();
    stage("WRITE_REFCOMP", true);
    WRITE_REFCOMP();
    stage("SAVE_NET", true);
    SAVE_NET();
}

// Checks the result by reading it back: the .id records are copied one by one into an .idh file,
// GetNewNet reads the .net file with that copy, and the net is then printed as a listing. Both
// output files must be there by now, and x_convert calls this only when no error bit is set.
void write_ASCII_netlist() {
    auto& st = state;
    const std::string stem = st.output_file_path + st.output_file_name;
    auto& gs = Getsig::state;
    const std::string id_name = stem + ".id";
    const std::string idh_name = stem + ".idh";
    const std::string net_name = stem + ".net";
    bool ok = false;
    // Cleared beforehand, so that a failure that leaves errno alone is not reported with the code
    // of some earlier call.
    errno = 0;
    if (gs.idfil.reset(id_name, true) != 0) Outfiles::fail(id_name, "open", errno);
    errno = 0;
    if (gs.idhelp.rewrite(idh_name) != 0) Outfiles::fail(idh_name, "create", errno);
    Outfiles::created(idh_name);
    for (int32_t k = 0; k < gs.idfil.filesize(); ++k) {
        errno = 0;
        if (gs.idfil.read(k, gs.id) != 0) Outfiles::fail(id_name, "read", errno);
        if (gs.idhelp.write(k, gs.id) != 0) Outfiles::fail(idh_name, "write", errno);
    }
    gs.idfil.close();
    {
        errno = 0;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(net_name.c_str(), "rb"), &std::fclose);
        if (!f) Outfiles::fail(net_name, "open", errno);
        {
            Newnet::state.quiet = false;
            if (Newnet::GetNewNet(st.Net, f.get(), net_name, gs.idhelp, Lib_generic::l_generic, id_name)) {
                // The listing decides only whether its own message appears; ok follows from the
                // read-back alone.
                if (Netprint::only_PrintNet(*st.Net, stem + "_x_convert"))
                    Console::writeln("ASCII netlist generated: " + stem + "_x_convert" + ".prn");
                gs.idhelp.erase();
                Outfiles::finished(idh_name);
                ok = true;
            } else {
                Outerror::Write_ERROR(13, Outerror::level_fatal, 0, "S", net_name);
            }
        }
    }
    // The files just written must read back; anything else is a failed conversion.
    if (!ok) {
        Console::writeln("FATAL ERROR: The converted netlist " + net_name + " could not be read back");
        // x_convert has printed its error texts by now, so this bit shows only in the returned
        // error and in the skipped call of Outfiles::keep_all.
        st.fehler |= 1;
    }
}

void x_convert(const std::string& input, const std::string& output, const std::string& libname, bool debug,
               bool verbose, int32_t& error) {
    // Read before reset() and written back after it, so that this line number outlasts the fresh
    // start of the state.
    const uint64_t fehlerzeile = state.fehlerzeile;
    reset();
    auto& st = state;
    st.fehlerzeile = fehlerzeile;
    st._debug = debug;
    st._verbose = verbose;
    Caeconst::state.source_lib_mode = Caeconst::Tsource_lib_mode::undefined;
    Lib_x_convert::reset();

    split_name(input, st.input_file_path, st.input_file_name, st.input_file_ext);
    split_name(output, st.output_file_path, st.output_file_name, st.output_file_ext);
    // Without an output name both path and name come from the input, so "d/top.v" alone gives
    // files with the stem "d/top".
    if (st.output_file_name.empty()) {
        st.output_file_path = st.input_file_path;
        st.output_file_name = st.input_file_name;
    }
    // The lambda gives the early exits a common way out: a return leaves only the conversion
    // itself, and the report, the error value and the time below still follow.
    [&] {
        if (st.input_file_name.empty() || st.output_file_name.empty()) {
            Console::writeln("FATAL ERROR: In- and Output parameters incomplete");
            st.fehler = 1;
            return;
        }
        if (debug)
            Console::writeln("Compile Time: " +
                             Fpga_utils::get_compile_date_and_time(Fpga_utils::program_file()));
        Console::writeln("X_CONVERT Netlist Converter");
        auto file = std::make_unique<std::ifstream>(st.input_file_path + st.input_file_name + st.input_file_ext);
        if (!*file) {
            ERROR_COUNT(4);
            return;
        }
        st.input_file = std::move(file);
        if (read_netlist(libname)) run_stages();
    }();

    Console::writeln();
    // after a message that told the cause, the generic error texts would only
    // point elsewhere (a format fault, line 0)
    if (!st.cause_named) {
        FEHLERAUSGABE();
        // Only masks 1..127, that is bits 0 to 6 alone, are reported with a line. A mask such as
        // 130 = 128 + 2 prints its texts without one.
        if (st.fehler > 0 && st.fehler < 128)
            Console::writeln("ERROR is in or short before line: " + std::to_string(st.fehlerzeile));
    }
    Console::writeln("Conversion finished!");
    if (st.fehler == 0) write_ASCII_netlist();
    // the import's files are its result only when it succeeded
    if (st.fehler == 0) Outfiles::keep_all();
    error = static_cast<int32_t>(st.fehler);
    print_time();
}

}  // namespace Fpga_convert
