// The LUT replacement on small converter netlists built in memory: reduction,
// splitting, the nets built from the table expressions, the reports and the
// fan-in statistic. The built nets are evaluated against the LUT's INIT.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/_lut.h"
#include "convert/convert_fixture.h"
#include "convert/fpga_convert_lut.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/temp_dir.h"

namespace {

namespace FC = Fpga_convert;
using M = Caeconst::Tsource_lib_mode;
using Caeconst::Tnetline;

// Constant references are compared as whole words before a line number or an inversion is taken
// from a reference, so value() and describe() test for them first.
constexpr int32_t k0 = Newnet::const0;
constexpr int32_t k1 = Newnet::const1;
// Top bit of a reference word; when set, the reader sees the inverted output of the line it names.
constexpr uint32_t inv_bit = 0x80000000u;

// Expected first line of a report entry: the netline number formatted to width 10, two blanks,
// then the text of the cell.
std::string report_text(int32_t line, const std::string& rest) { return Strings_::frstr(line, 10) + "  " + rest + "\n"; }

// Builds small netlists cell by cell, runs the LUT functions on them and reads the outcome back
// from the sinks. The netlist, the component array and the Lut tables are global state, so each
// test starts from fresh(). The order of the input() calls fixes the variables: the first input is
// A and bit 0 of the row number, the second is B and bit 1, and so on.
struct LutStage : TestSupport::ConvertTest {
    static void SetUpTestSuite() { Lut::init(); }
    void SetUp() override {
        ConvertTest::SetUp();
        fresh();
    }
    void TearDown() override {
        Lut::reset();
        ConvertTest::TearDown();
    }

    // An empty store of the Vivado mode with the positions of the stage set.
    void fresh() {
        // The steps depend on each other: everything is reset first, then mode and library are
        // chosen, and the positions are set last because value() compares them with row numbers of
        // the library just copied. A test that changes the library afterwards cannot rely on these
        // positions.
        TestSupport::reset_netlist_state();
        FC::reset();
        Lut::reset();
        Caeconst::state.source_lib_mode = M::is_YoSys;
        Lib_x_convert::copy_lib(Lib_x_convert::T_lib_type::Vivado);
        FC::set_LUT_positions(FC::lut_names(M::is_YoSys));
        clear_store();
    }
    // A new empty store; library and positions stay.
    void clear_store() {
        // Component l is stored at index l of array_comp, and lines start at 1, so the new array
        // begins with one placeholder element. The inputs list is emptied too, as its line numbers
        // belong to the old store.
        auto& st = FC::state;
        st.Net = std::make_shared<Caeconst::Tnetmain>();
        st.array_comp.assign(1, Fkt_ag::TComponent{});
        st.save_net_arr.clear();
        st.added_netlines = 0;
        st.komp_anz = 0;
        Newnet::reset();
        inputs.clear();
    }

    static Caeconst::Tnetmain& net() { return *FC::state.Net; }
    static int32_t row(const std::string& name) { return FC::GETKOMPPOS(name, Lib_x_convert::state.l_X_CONVERT); }
    // Never fails on a bad line: a free line gives "free" and an unknown library row gives "row
    // N", so these texts appear in the test message.
    static std::string lib_name(int32_t line) {
        const Tnetline* nl = net().netline(line);
        if (nl == nullptr) return "free";
        // The library row sits in the upper half of the word two places behind the last input. For
        // a cell of three inputs that is word 5.
        const auto r = static_cast<uint32_t>((*nl)[static_cast<size_t>((*nl)[0]) + 2]) >> 16;
        const auto& tab = Lib_x_convert::state.l_X_CONVERT.NameTab;
        if (r >= tab.size() || tab[r].empty()) return "row " + std::to_string(r);
        return tab[r][0].Name;
    }

    // A component line of a library cell with open inputs.
    static int32_t cell(const std::string& lib, int32_t n, const std::string& typ = "") {
        // New cells go behind the last line, so cells are numbered in the order of their creation
        // and a freed line is not reused here.
        const int32_t l = Newnet::state.endnetindex + 1;
        // Layout of a cell with n inputs: word 0 holds n, words 1 to n the input references, word
        // n + 1 the cell's own line shifted by 9, word n + 2 the library row shifted by 16, word n
        // + 3 the closing -4. Two inputs therefore need six words. The inputs stay 0, which means
        // open.
        auto nl = std::make_shared<Tnetline>(static_cast<size_t>(n) + 4, 0);
        (*nl)[0] = n;
        (*nl)[static_cast<size_t>(n) + 1] = l << 9;
        (*nl)[static_cast<size_t>(n) + 2] = row(lib) << 16;
        (*nl)[static_cast<size_t>(n) + 3] = -4;
        Newnet::Replace_Net(net(), l, nl);
        auto& st = FC::state;
        st.array_comp.resize(static_cast<size_t>(l) + 1);
        Fkt_ag::TComponent c;
        c.typ = typ.empty() ? lib : typ;
        c.nr = l;
        // The offset of 100 keeps the source line distinct from the netline, so a message that
        // mixes up the two numbers fails its test.
        c.quellzeile = 100 + l;
        st.array_comp[static_cast<size_t>(l)] = c;
        // Element 0 and komp_anz both carry the number of the last component and have to grow with
        // every new cell, as do the two index limits below.
        st.array_comp[0].nr = l;
        st.komp_anz = l;
        Newnet::state.endnetindex = l;
        Newnet::state.firstsignetindex = l + 1;
        return l;
    }
    // Connects the output of one line to an input of another. It goes through Insert_Pinref_net
    // instead of writing the word itself, because references are kept at both ends and
    // consistent() would report a one-sided one.
    static void connect(int32_t from, int32_t to, int32_t input, bool inverted = false) {
        const auto r = static_cast<uint32_t>(from << 9) | (inverted ? inv_bit : 0u);
        Reduce::Insert_Pinref_net(net(), to, input, static_cast<int32_t>(r));
    }
    // A constant has no driving line and so no reference to keep at the other end; writing the
    // word is enough.
    static void tie(int32_t to, int32_t input, int32_t konst) {
        (*net().netline(to))[static_cast<size_t>(input)] = konst;
    }
    // A LUT cell of n inputs ("LUTn" as Yosys names it), INIT as given.
    static int32_t lut(int32_t n, uint64_t init, bool with_init = true) {
        // Two names are involved: the library cell "V_LUT3" decides the row in the netline, while
        // the component type is the plain "LUT3".
        const int32_t l = cell("V_LUT" + std::to_string(n), n, "LUT" + std::to_string(n));
        // Without INIT the parameter list stays empty, which is the case the stage warns about.
        // The value is stored as given, even when it has more bits than the cell has rows.
        if (with_init) {
            Fkt_ag::TParam p;
            p.name = "#";
            p.typ_str = ".INIT";
            p.wert = init;
            std::ostringstream text;
            text << "64'h" << std::hex << init;
            p.wert_str = text.str();
            FC::state.array_comp[static_cast<size_t>(l)].param.push_back(p);
        }
        return l;
    }
    // The position in the inputs list, not the line number, decides which letter and which truth
    // table bit this input gets.
    int32_t input() {
        inputs.push_back(cell("V_IPAD", 0));
        return inputs.back();
    }
    // A LUT with its own inputs (or constants: ties[k] = k0 / k1) and one sink.
    struct Built {
        int32_t lut = 0;
        int32_t sink = 0;
    };
    // Tied pins get no input cell, so the variables count the free pins only: with three pins and
    // pin 2 tied, pin 1 is A and pin 3 is B. The 0 stored in ins for a tied pin keeps index k - 1
    // matching pin k.
    Built lut_with_sink(int32_t n, uint64_t init, const std::map<int32_t, int32_t>& ties = {}) {
        std::vector<int32_t> ins;
        for (int32_t k = 1; k <= n; ++k) ins.push_back(ties.count(k) ? 0 : input());
        Built b;
        b.lut = lut(n, init);
        for (int32_t k = 1; k <= n; ++k) {
            if (ties.count(k))
                tie(b.lut, k, ties.at(k));
            else
                connect(ins[static_cast<size_t>(k - 1)], b.lut, k);
        }
        // The sink gives the LUT a reader. When the LUT's line is removed, the sink's input 1
        // still shows what took its place.
        b.sink = cell("V_OBUF", 1);
        connect(b.lut, b.sink, 1);
        return b;
    }
    // reduce_LUT and gen_LUT as the stage runs them.
    static FC::T_LUT_work replace(int32_t comp, std::ostream* report = nullptr) {
        // The work record owns its stream, but that stream writes into the caller's buffer, so the
        // caller's report must outlive any further writing through the returned record. gen_LUT
        // continues with what reduce_LUT left in w, which fixes the order of the two calls.
        FC::T_LUT_work w;
        if (report != nullptr) w.report = std::make_unique<std::ostream>(report->rdbuf());
        w.comp = comp;
        FC::reduce_LUT(w);
        FC::gen_LUT(w);
        return w;
    }

    // Truth table of a reference over the input lines (input k of `inputs` is
    // bit k - 1 of the row number); generic cells only.
    uint64_t value(int32_t ref, std::string& fault, int depth = 0) const {
        // One bit per input combination: two inputs give four rows and the mask 0xF. Six inputs
        // fill the whole word and are handled apart, since shifting a 64-bit value by 64 is
        // undefined.
        const uint64_t all = inputs.size() >= 6 ? ~uint64_t{0} : (uint64_t{1} << (1u << inputs.size())) - 1;
        if (ref == k0) return 0;
        if (ref == k1) return all;
        const uint64_t inv = (static_cast<uint32_t>(ref) & inv_bit) ? all : 0;
        const int32_t l = Fpga_utils::line(ref);
        // Inputs end the descent and stand for their column of the truth table. With two inputs A
        // is 0xA and B is 0xC; an inverted A is 0xA ^ 0xF = 0x5.
        for (size_t k = 0; k < inputs.size(); ++k)
            if (inputs[k] == l) return (FC::LUT_value_masks[k + 1] & all) ^ inv;
        const Tnetline* nl = net().netline(l);
        if (l == 0 || nl == nullptr || depth > 40) {
            fault = "open or free line " + std::to_string(l);
            return 0;
        }
        const int32_t r = static_cast<int32_t>(static_cast<uint32_t>((*nl)[static_cast<size_t>((*nl)[0]) + 2]) >> 16);
        std::array<uint64_t, 6> x{};
        const int32_t n = (*nl)[0];
        if (n < 1 || n > 6) fault = "inputs of line " + std::to_string(l);
        for (int32_t k = 1; k <= n && k <= 6; ++k)
            x[static_cast<size_t>(k - 1)] = value((*nl)[static_cast<size_t>(k)], fault, depth + 1);
        uint64_t v = 0;
        const auto& st = FC::state;
        // AND has to start from all ones, while OR and XOR start from the 0 already in v.
        if (r == st.AND_pos.PosID) {
            v = all;
            for (int32_t k = 0; k < n; ++k) v &= x[static_cast<size_t>(k)];
        } else if (r == st.OR_pos.PosID || r == st.XOR_pos.PosID) {
            for (int32_t k = 0; k < n; ++k) v = r == st.OR_pos.PosID ? v | x[static_cast<size_t>(k)] : v ^ x[static_cast<size_t>(k)];
        } else if (r == st.MX2_pos.PosID && n == 3) {
            // Input 1 selects: at 1 the cell passes input 2, at 0 it passes input 3.
            v = (x[0] & x[1]) | (~x[0] & x[2]);
        } else if (r == st.MX4_pos.PosID && n == 6) {
            // Input 1 is the low and input 2 the high select bit, followed by the data for 0 to 3.
            // With input 1 at 1 and input 2 at 0 the cell passes input 4.
            v = (~x[1] & ~x[0] & x[2]) | (~x[1] & x[0] & x[3]) | (x[1] & ~x[0] & x[4]) | (x[1] & x[0] & x[5]);
        } else {
            // A LUT cell left in the net ends up here as well, so an incomplete replacement shows
            // as a fault and not just as a wrong table.
            fault = "cell " + lib_name(l) + " at line " + std::to_string(l);
        }
        // Inverting the select inputs with ~ sets bits above the last row; the mask removes them
        // before the result is compared.
        return (v ^ inv) & all;
    }
    // Truth table seen at the sink's input over all input combinations.
    uint64_t table_at(int32_t sink, std::string& fault) const { return value((*net().netline(sink))[1], fault); }
    // Structure of what a reference reads: inputs as A, B, ..., cells with
    // their inputs, "~" for inversion.
    std::string describe(int32_t ref) const {
        // Unlike value() this has no depth bound, so it must not be called on a net with a loop.
        // It shows the order of the pins and where inversions sit, which a truth table cannot
        // tell.
        if (ref == k0) return "0";
        if (ref == k1) return "1";
        const std::string inv = (static_cast<uint32_t>(ref) & inv_bit) ? "~" : "";
        const int32_t l = Fpga_utils::line(ref);
        for (size_t k = 0; k < inputs.size(); ++k)
            if (inputs[k] == l) return inv + static_cast<char>('A' + k);
        const Tnetline* nl = net().netline(l);
        if (nl == nullptr) return inv + "?";
        std::string s = inv + lib_name(l) + "(";
        for (int32_t k = 1; k <= (*nl)[0]; ++k) s += (k > 1 ? "," : "") + describe((*nl)[static_cast<size_t>(k)]);
        return s + ")";
    }
    std::string sink_reads(int32_t sink) const { return describe((*net().netline(sink))[1]); }
    // An empty string means that the references agree at both ends; otherwise the text describes
    // the mismatch and appears in the failed assertion.
    static std::string consistent() { return TestSupport::check_two_way(net(), Newnet::state.endnetindex); }

    // Only the data pin, input 1, is driven; the other pins stay open.
    int32_t flipflop(int32_t drv, const std::string& lib = "V_FDRE", int32_t n = 4) {
        const int32_t ff = cell(lib, n);
        connect(drv, ff, 1);
        return ff;
    }
    // A chain of k one-input LUTs on a new input; returns the last.
    int32_t chain(int32_t k) {
        // INIT 2 sets row 1 alone, so each LUT passes its input on and the chain adds depth
        // without adding leaves.
        int32_t last = input();
        for (int32_t i = 0; i < k; ++i) {
            const int32_t l = lut(1, 2);
            connect(last, l, 1);
            last = l;
        }
        return last;
    }
    // The wording starts with "Entire" in the dedicated count as well; just the headline of the
    // statistic tells the two apart. The tests on V_FDRE cells also expect the default kind X_FF.
    static std::string fanin_line(int32_t h, int32_t ff, int32_t drv, const std::string& kind = "X_FF") {
        return "Entire LUT Logic fanin " + Strings_::frstr(h, 5) + " pre Flip-Flop " + kind + Strings_::frstr(ff, 10) +
               " starting at" + Strings_::frstr(drv, 10) + "\n";
    }
    static std::string loop_line(int32_t ff, int32_t drv) {
        return "WARNING: Possible combinatorial loop pre Flip-Flop X_FF" + Strings_::frstr(ff, 10) + " starting at" +
               Strings_::frstr(drv, 10) + "\n";
    }
    // One line of the statistic: n flip-flops have a cone with fan-in h. The tests expect these
    // lines in ascending order of h.
    static std::string times(int32_t n, int32_t h) {
        return Strings_::frstr(n, 10) + " times LUT-Logic-Fanin " + Strings_::frstr(h, 5) + " found\n";
    }

    // Lines of the input cells in the order of their creation; entry k is the letter 'A' + k and
    // bit k of the row number.
    std::vector<int32_t> inputs;
};

// Every function of two to four inputs goes through its table text and comes
// out as a net that computes it, with the two-way references intact.
TEST_F(LutStage, EveryFunctionOfTwoToFourInputsIsBuiltRight) {
    Console::Capture cap;
    for (int32_t n = 2; n <= 4; ++n) {
        // n inputs have 2^n rows and so 2^(2^n) functions: 16, 256 and 65536. In batches of 64 the
        // last group takes 1024 stores instead of one per function.
        const uint64_t count = uint64_t{1} << (1u << n);
        const uint64_t batch = 64;  // cells sharing one store and its inputs
        for (uint64_t first = 0; first < count; first += batch) {
            clear_store();
            for (int32_t k = 0; k < n; ++k) input();
            std::vector<std::pair<uint64_t, Built>> cells;
            for (uint64_t f = first; f < count && f < first + batch; ++f) {
                Built b;
                b.lut = lut(n, f);
                // The cells of a batch share their inputs, so lut_with_sink, which makes new ones
                // for each cell, does not fit here. It also leaves exactly n variables, so the
                // table read back can be compared with f directly.
                for (int32_t k = 1; k <= n; ++k) connect(inputs[static_cast<size_t>(k - 1)], b.lut, k);
                b.sink = cell("V_OBUF", 1);
                connect(b.lut, b.sink, 1);
                cells.emplace_back(f, b);
            }
            // The whole batch is replaced before the first check, so damage that one replacement
            // does to the net of a neighbour is found too.
            for (const auto& [f, b] : cells) replace(b.lut);
            for (const auto& [f, b] : cells) {
                std::string fault;
                const uint64_t got = table_at(b.sink, fault);
                ASSERT_EQ(fault, "") << "LUT" << n << " " << std::hex << f;
                ASSERT_EQ(got, f) << "LUT" << n << " " << std::hex << f << " " << sink_reads(b.sink);
            }
            ASSERT_EQ(consistent(), "") << "LUT" << n << " from " << std::hex << first;
            cap.clear();
        }
    }
}

TEST_F(LutStage, FiveAndSixInputFunctionsSplitAroundTheirSelects) {
    Console::Capture cap;
    // The fixed seed makes the random functions the same in each run, so a failure can be
    // repeated.
    std::mt19937_64 rng(20240501);
    // Chosen for their shape: 0xF0F0F0F0 is input 3 alone, 0x96696996 the XOR of five inputs,
    // 0xFFFF0000 input 5 alone, 0x00000001 true only when the inputs are all 0, and
    // 0x8000000000000000 the AND of six inputs. The two plain constants are included as well.
    std::vector<std::pair<int32_t, uint64_t>> cases = {
        {5, 0xF0F0F0F0}, {5, 0x96696996}, {5, 0xFFFF0000}, {5, 0x00000001}, {5, 0xFFFFFFFF}, {5, 0},
        {6, 0x6996966996696996ull}, {6, 0xFF00FF00FF00FF00ull}, {6, 0x8000000000000000ull},
        {6, 0xFFFFFFFF00000000ull}, {6, 0x0123456789ABCDEFull}};
    for (int k = 0; k < 300; ++k) cases.emplace_back(5, rng() & 0xFFFFFFFFu);
    for (int k = 0; k < 300; ++k) cases.emplace_back(6, rng());
    for (const auto& [n, f] : cases) {
        clear_store();
        const Built b = lut_with_sink(n, f);
        replace(b.lut);
        std::string fault;
        // A five-input table has 32 rows; for six inputs the shift would be by 64, so the full
        // mask is written out.
        const uint64_t mask = n == 6 ? ~uint64_t{0} : (uint64_t{1} << 32) - 1;
        if (net().netline(b.lut) != nullptr) {
            // functions of all their inputs keep the cell's line as DS or DS4
            const std::string kind = lib_name(b.lut);
            EXPECT_TRUE(kind == "DS" || kind == "DS4") << kind;
        }
        ASSERT_EQ(table_at(b.sink, fault) & mask, f & mask) << n << " " << std::hex << f << " " << sink_reads(b.sink);
        ASSERT_EQ(fault, "");
        ASSERT_EQ(consistent(), "") << std::hex << f;
        cap.clear();
    }
}

// Feeds hand-written expressions straight to gen_LUT_NET, so the INIT of the cell plays no part
// and forms can be tested that no table text needs to contain.
TEST_F(LutStage, ExpressionsBecomeTheirGates) {
    struct Case {
        int32_t n;
        std::string expr;
        std::string sink;  // what the sink reads afterwards
        int32_t nodes;
    };
    // Lower case letters are inverted inputs, and "/" with a backslash inverts the chain between
    // them. The first alternative behind "?" belongs to select 0: "A?B:c" gives B for A = 0, and
    // as DS passes input 3 at select 0, the result is DS(A,~C,B). The four alternatives of "AB?"
    // follow A as the low and B as the high bit, in the order of the DS4 data pins.
    const std::vector<Case> cases = {
        {2, "AB", "AND(A,B)", 1},
        {2, "/AB\\", "~AND(A,B)", 1},
        {3, "(A^B)c", "AND(XOR(A,B),~C)", 2},
        {3, "A?B:c", "DS(A,~C,B)", 1},
        {3, "AB?C:c:c:0", "DS4(A,B,C,~C,~C,0)", 1},
        {4, "AB?CD:CD:0:1", "DS4(A,B,AND(C,D),AND(C,D),0,1)", 2},
        {4, "(b)(d+c)", "AND(~B,OR(~D,~C))", 2},
        {4, "/ab\\+C+D", "OR(~AND(~A,~B),C,D)", 2},
        {4, "D?(AB?C:c:c:0):ABC", "DS(D,AND(A,B,C),DS4(A,B,C,~C,~C,0))", 3},
    };
    for (const Case& c : cases) {
        fresh();
        const Built b = lut_with_sink(c.n, 0);
        FC::T_LUT_work w;
        w.comp = b.lut;
        w.line = b.lut;
        Tnetline& nl = *net().netline(b.lut);
        // Saves the input references by pin number before the loop clears them from the line; the
        // builder takes the letters of the expression from this copy.
        w.inp.assign(nl.begin(), nl.begin() + c.n + 1);
        for (int32_t k = 1; k <= c.n; ++k) {
            // The reference is removed at the driver first and the word cleared afterwards. The
            // builder then starts from a line with open inputs, and no driver keeps a reference to
            // a pin that has been given up.
            Reduce::Delete_input_ref(net(), nl, k);
            nl[static_cast<size_t>(k)] = 0;
        }
        // The builder works on the string itself and shrinks it to a single character, so it gets
        // a copy and the case keeps its text for the messages.
        std::string expr = c.expr;
        FC::gen_LUT_NET(w, expr, b.lut);
        EXPECT_EQ(sink_reads(b.sink), c.sink) << c.expr;
        // Nodes are counted per gate built: the last case needs the AND, the DS4 and the DS, which
        // makes 3.
        EXPECT_EQ(w.node_cnt, c.nodes) << c.expr;
        EXPECT_EQ(expr.size(), 1u);
        EXPECT_EQ(consistent(), "") << c.expr;
        if (c.expr == "AB?CD:CD:0:1") {
            const Tnetline& ds4 = *net().netline(b.lut);
            // The printed form cannot tell one AND read twice from two equal ones; equal reference
            // words can.
            EXPECT_EQ(ds4[3], ds4[4]) << "the AND of CD is built once";
        }
    }
}

TEST_F(LutStage, MalformedExpressionsStop) {
    // In turn: "+" mixed with "^", AND mixed with "+" without a group, a multiplexer without ":",
    // and a two-select form with two of its four alternatives.
    for (const std::string expr : {"A+B^C", "AB+C", "A?B", "AB?C:D"}) {
        fresh();
        const Built b = lut_with_sink(3, 0);
        FC::T_LUT_work w;
        w.line = b.lut;
        // Word 0 is the input count and the three pins are open; the texts are rejected for their
        // form, so no real drivers are needed.
        w.inp.assign({3, 0, 0, 0});
        std::string e = expr;
        Console::Capture cap;
        try {
            FC::gen_LUT_NET(w, e, b.lut);
            ADD_FAILURE() << expr << " was accepted";
        } catch (const Caeconst::Stop& s) {
            EXPECT_EQ(s.code, 10) << expr;
        }
        // The spelling is that of the program's message and has to match it exactly.
        EXPECT_NE(cap.text().find("ERROR: unexpectet character in boolean expression"), std::string::npos) << expr;
    }
}

TEST_F(LutStage, CellsOfNoOrOneInputDisappear) {
    struct Case {
        int32_t n;
        uint64_t init;
        std::map<int32_t, int32_t> ties;
        std::string sink;
        std::string report;
    };
    // With input 2 tied to 0, INIT 0x8 can no longer reach row 3 and becomes 0. In the last case
    // 0xFF00 depends on input 4 alone: the sink reads D, but the report says A because the
    // remaining input has moved to pin 1 by then.
    const std::vector<Case> cases = {
        {1, 1, {}, "~A", "LUT1   1  a       deleted"},
        {1, 2, {}, "A", "LUT1   2  A       deleted"},
        {1, 0, {}, "0", "LUT0   0  _0_       deleted"},
        {1, 3, {}, "1", "LUT0   1  _1_       deleted"},
        {1, 2, {{1, k1}}, "1", "LUT0   1  _1_       deleted"},
        {2, 0x8, {{2, k0}}, "0", "LUT0   0  _0_       deleted"},
        {4, 0xFF00, {}, "D", "LUT1   2  A       deleted"},
    };
    for (const Case& c : cases) {
        fresh();
        const Built b = lut_with_sink(c.n, c.init, c.ties);
        std::ostringstream report;
        Console::Capture cap;
        replace(b.lut, &report);
        EXPECT_EQ(sink_reads(b.sink), c.sink) << c.report;
        // The cell's line is freed, and the sink takes over the input, its inversion or the
        // constant directly.
        EXPECT_EQ(net().netline(b.lut), nullptr) << c.report;
        EXPECT_EQ(report.str(), report_text(b.lut, c.report)) << c.report;
        EXPECT_EQ(consistent(), "") << c.report;
    }
}

TEST_F(LutStage, ReductionDropsUnusedAndConstantInputs) {
    struct Case {
        std::string what;
        int32_t n;
        uint64_t init;
        std::map<int32_t, int32_t> ties;
        int32_t inputs_after;
        std::string message;  // "" : no reduction line
    };
    // The fourth table has two equal halves, so input 6 has no effect, yet the cell is expected to
    // keep six inputs and print nothing. The next case shows that a constant input does leave a
    // LUT6.
    const std::vector<Case> cases = {
        {"input 4 alone", 4, 0xFF00, {}, 1, "LUT4 reduced to LUT1"},
        {"input 2 tied to 1", 2, 0x8, {{2, k1}}, 1, "LUT2 reduced to LUT1"},
        {"all inputs matter", 3, 0x96, {}, 3, ""},
        {"six inputs, one unused", 6, 0x9669699696696996ull, {}, 6, ""},
        {"six inputs, one constant", 6, 0x0123456789ABCDEFull, {{3, k0}}, 5, "LUT6 reduced to LUT5"},
    };
    for (const Case& c : cases) {
        fresh();
        const Built b = lut_with_sink(c.n, c.init, c.ties);
        Console::Capture cap;
        FC::T_LUT_work w;
        w.comp = b.lut;
        FC::reduce_LUT(w);
        EXPECT_EQ(w.inputs, c.inputs_after) << c.what;
        EXPECT_EQ((*net().netline(b.lut))[0], c.inputs_after) << c.what;
        EXPECT_EQ(lib_name(b.lut), "V_LUT" + std::to_string(c.inputs_after)) << c.what;
        if (c.message.empty())
            EXPECT_EQ(cap.text(), "") << c.what;
        else
            EXPECT_EQ(cap.text(), "(" + std::to_string(100 + b.lut) + ") " + c.message + "   netline: " +
                                      std::to_string(b.lut) + "\n")
                << c.what;
        // The INIT stored with the component has to follow the reduction, or later readers would
        // combine the old table with the new, shorter input list.
        EXPECT_EQ(FC::state.array_comp[static_cast<size_t>(b.lut)].param[0].wert, w.lut_value) << c.what;
        EXPECT_EQ(consistent(), "") << c.what;
        // the function of the reduced cell is unchanged
        FC::gen_LUT(w);
        std::string fault;
        const uint64_t rows = uint64_t{1} << inputs.size();
        // Derives the expected table from the original INIT. Each row k of the free inputs is
        // spread over the original pins, with tied pins adding their constant and not using up a
        // bit of k. For INIT 0x8 with input 2 tied to 1, k = 1 becomes row 3, which is set, and k
        // = 0 becomes row 2, which is not, so want is 2, the table of A.
        uint64_t want = 0;
        for (uint64_t k = 0; k < rows; ++k) {
            uint64_t full = 0;  // input combination of the original cell
            size_t next = 0;
            for (int32_t i = 1; i <= c.n; ++i) {
                uint64_t bit = c.ties.count(i) ? (c.ties.at(i) == k1) : ((k >> next++) & 1u);
                full |= bit << (i - 1);
            }
            if ((c.init >> full) & 1u) want |= uint64_t{1} << k;
        }
        EXPECT_EQ(table_at(b.sink, fault), want) << c.what;
        EXPECT_EQ(fault, "") << c.what;
    }
}

TEST_F(LutStage, InitValuesBeyondTheCellAndMissingOnesWarn) {
    {
        // Only the low four bits count: 0xF8 leaves 0x8, the AND of both inputs.
        const Built b = lut_with_sink(2, 0xF8);  // bits above the four rows of a LUT2
        Console::Capture cap;
        replace(b.lut);
        EXPECT_NE(cap.text().find("WARNING: (" + std::to_string(100 + b.lut) + ") LUT2 netline " +
                                  std::to_string(b.lut) + ": INIT bits above its 4 rows are ignored"),
                  std::string::npos)
            << cap.text();
        std::string fault;
        EXPECT_EQ(table_at(b.sink, fault), 0x8u);
    }
    fresh();
    // The second half needs a cell without INIT, which lut_with_sink cannot build, so it is put
    // together by hand.
    const int32_t a = input();
    const int32_t l = lut(2, 0, false);
    connect(a, l, 1);
    connect(a, l, 2);
    const int32_t sink = cell("V_OBUF", 1);
    connect(l, sink, 1);
    Console::Capture cap;
    replace(l);
    EXPECT_NE(cap.text().find("WARNING: (" + std::to_string(100 + l) + ") LUT2 netline " + std::to_string(l) +
                              " has no INIT value; taken as constant 0"),
              std::string::npos)
        << cap.text();
    EXPECT_EQ(sink_reads(sink), "0");
    EXPECT_EQ(consistent(), "");
}

// An open input reads 0, as in the expressions of the smaller cells: it
// leaves the cell like a constant 0, also where another input moves past it.
TEST_F(LutStage, OpenInputsLeaveTheCellAsConstantZero) {
    const int32_t a = input();
    // Pins 2 and 3 stay open. 0x0F is 1 in rows 0 to 3, where input 3 is 0, so reading the open
    // pin as 0 makes the cell constant 1. A is the sole variable, which gives two rows and the
    // expected table 0x3.
    const int32_t l = lut(3, 0x0F);  // not input 3, which is open as input 2: constant 1
    connect(a, l, 1);
    const int32_t sink = cell("V_OBUF", 1);
    connect(l, sink, 1);
    Console::Capture cap;
    const FC::T_LUT_work w = replace(l);
    EXPECT_EQ(w.inputs, 0) << cap.text();
    EXPECT_EQ(consistent(), "");
    std::string fault;
    EXPECT_EQ(table_at(sink, fault), 0x3u) << cap.text();
    EXPECT_EQ(fault, "");
}

TEST_F(LutStage, SplitChoosesTheCheapestSelects) {
    uint64_t lo = 0;
    uint64_t hi = 0;
    // The first result collects the rows where the chosen input is 0, the second those where it is
    // 1, each packed into half the size. 0xCCCCCCCC repeats 1100, so the rows with input 2 at 0
    // are all 0 and the sixteen others are all 1.
    FC::split_LUT(0xCCCCCCCC, 2, lo, hi, 5);  // input 2 alone
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0xFFFFu);
    FC::split_LUT(0x8000000000000000ull, 6, lo, hi, 6);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0x80000000u);

    FC::T_LUT_arr parts;
    // Element 0 is not a part: a five-input split yields the two parts at indexes 1 and 2, for
    // select 0 and select 1.
    FC::optimized_split_LUT(0xF0F0F0F0, 5, parts);  // input 3 alone: both parts constant
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].inpin, 3);
    EXPECT_EQ(parts[1].complexity, -2);
    EXPECT_EQ(parts[1].bool_str, "0");
    EXPECT_EQ(parts[2].bool_str, "1");

    // ABCDEF costs the same on every pair of selects: the first pair wins
    FC::optimized_split_LUT(0x8000000000000000ull, 6, parts);
    // The four parts of a two-select split are at indexes 3 to 6. The last one belongs to both
    // selects at 1, and its letters are counted anew over the four inputs left, so CDEF of the
    // cell reads ABCD.
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts[1].inpin, 1);
    EXPECT_EQ(parts[3].inpin, 1);
    EXPECT_EQ(parts[6].bool_str, "ABCD");
    EXPECT_EQ(parts[3].complexity, 4 + 3 * (1 - 2) - 4);

    // a cell that is one of its five inputs becomes DS(not x, 0, 1) and no new line survives
    const Built b = lut_with_sink(5, 0xF0F0F0F0);
    Console::Capture cap;
    // Remembers the last line before the replacement, so that the loop below can check that lines
    // taken for the parts have been freed again. Constant parts must not raise a usage count in
    // the LUT4 table either.
    const int32_t lines_before = Newnet::state.endnetindex;
    replace(b.lut);
    EXPECT_EQ(sink_reads(b.sink), "DS(~C,0,1)");
    for (int32_t l = Newnet::component_end() - 1; l > lines_before; --l) EXPECT_EQ(net().netline(l), nullptr) << l;
    for (const auto& row : Lut::state.LUT4) EXPECT_EQ(row.cnt, 0) << row.f_nr;
}

TEST_F(LutStage, ReportLinesByInputCount) {
    struct Case {
        int32_t n;
        uint64_t value;
        std::string expr;
        std::string line;
    };
    // The digits follow the table size: 1, 2, 4, 8 and 16 hex digits for two to six inputs, padded
    // with zeros. Cells with fewer than two inputs are marked as deleted instead. The two blanks
    // before the expression stay even when it is empty.
    const std::vector<Case> cases = {
        {0, 1, "_1_", "LUT0   1  _1_       deleted"},
        {1, 2, "A", "LUT1   2  A       deleted"},
        {2, 0x6, "A^B", "LUT2  6  A^B"},
        {3, 0x6, "c(A^B)", "LUT3  06  c(A^B)"},
        {4, 0xF888, "(AB)+(CD)", "LUT4  F888  (AB)+(CD)"},
        {5, 0x1234ABCD, "", "LUT5  1234ABCD  "},
        {6, 0xABC, "", "LUT6  0000000000000ABC  "},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        FC::T_LUT_work w;
        w.report = std::make_unique<std::ostream>(out.rdbuf());
        FC::write_lut_net(w, 42, c.n, c.value, c.expr);
        EXPECT_EQ(out.str(), report_text(42, c.line)) << c.n;
    }
    std::ostringstream out;
    FC::T_LUT_work w;
    w.report = std::make_unique<std::ostream>(out.rdbuf());
    // Seven inputs fit no cell, and nothing is written at all.
    FC::write_lut_net(w, 42, 7, 0, "");
    EXPECT_EQ(out.str(), "");
}

TEST_F(LutStage, VerboseReportNamesSelectsAndParts) {
    FC::state._verbose = true;
    const Built b = lut_with_sink(6, 0x8000000000000000ull);
    std::ostringstream out;
    Console::Capture cap;
    replace(b.lut, &out);
    const std::string lead(11, ' ');
    // Selects are reported from 0, so I0 and I1 are inputs 1 and 2. D0 to D3 are the parts in the
    // order of the select values, and only D3, with both selects at 1, is not constant. Its ABCD
    // is the AND(C,D,E,F) read by the sink below.
    EXPECT_EQ(out.str(), report_text(b.lut, "LUT6  8000000000000000  ") + lead + "   S0 I0\n" + lead + "   S1 I1\n" +
                             lead + "   D0  0000  0\n" + lead + "   D1  0000  0\n" + lead + "   D2  0000  0\n" +
                             lead + "   D3  8000  ABCD\n");
    EXPECT_EQ(sink_reads(b.sink), "DS4(A,B,0,0,0,AND(C,D,E,F))");
}

// Shared LUT logic is a leaf in the dedicated count and unfolded in the
// entire one; a LUT of constants has fan-in 0 and the listing still ends.
TEST_F(LutStage, FaninOfTheLutConesInFrontOfFlipFlops) {
    const int32_t a = input();
    const int32_t b = input();
    // Read by both la and lb, which makes it shared logic.
    const int32_t shared = lut(2, 6);
    connect(a, shared, 1);
    connect(b, shared, 2);
    const int32_t la = lut(2, 8);
    connect(a, la, 1);
    connect(shared, la, 2);
    const int32_t lb = lut(2, 8);
    connect(shared, lb, 1);
    connect(b, lb, 2);
    // Both pins are tied to constants, so the cone has no leaves and its fan-in is 0.
    const int32_t konst = lut(2, 1);
    tie(konst, 1, k0);
    tie(konst, 2, k1);
    const int32_t ff1 = flipflop(la);
    const int32_t ff2 = flipflop(lb);
    const int32_t ff3 = flipflop(konst);
    flipflop(a);  // no LUT in front: not analysed
    const int32_t open = cell("V_FDRE", 4);  // open data input: skipped
    (void)open;

    Console::Capture cap;
    // The second argument chooses the dedicated count. Each cone then has two leaves, an input and
    // the shared LUT.
    FC::check_LUTandFF_vivado(false, true);
    EXPECT_EQ(cap.text(), fanin_line(2, ff1, la) + fanin_line(2, ff2, lb) + fanin_line(0, ff3, konst) +
                              "FANIN statistics of dedicated LUT-Logic in front of FF\n" + times(1, 0) + times(2, 2));
    cap.clear();
    FC::check_LUTandFF_vivado(false, false);
    // Unfolding the shared LUT replaces one leaf by a and b. Input a is then reached twice from la
    // and counted twice, which gives 3: the count is over paths, not over distinct inputs.
    EXPECT_EQ(cap.text(), fanin_line(3, ff1, la) + fanin_line(3, ff2, lb) + fanin_line(0, ff3, konst) +
                              "FANIN statistics of entire LUT-Logic in front of FF\n" + times(1, 0) + times(2, 3));
    cap.clear();
    // With the first argument true the listing and the statistic are left out; without verbose
    // mode nothing remains to print.
    FC::check_LUTandFF_vivado(true, false);
    EXPECT_EQ(cap.text(), "");
}

// Depth 17 counts 10000; cones past it, loops and reconvergent cones of more
// than 10000 paths are warned about (verbose only) and finish quickly.
TEST_F(LutStage, DeepConesAndLoopsAreWarnedAbout) {
    // Verbose has to be on for the warnings expected below; the end of the test turns it off and
    // expects silence.
    FC::state._verbose = true;
    const int32_t c16 = chain(16);
    const int32_t ff16 = flipflop(c16);
    const int32_t c17 = chain(17);
    const int32_t ff17 = flipflop(c17);
    // two leaves beyond depth 16
    const int32_t in = input();
    // With the sixteen LUTs stacked on it this cell lies at depth 17, and both its pins count as
    // too deep. Their sum exceeds 10000, so a warning replaces the fan-in line, whereas the single
    // leaf of chain(17) stops at exactly 10000 and is still listed.
    const int32_t two = lut(2, 6);
    connect(in, two, 1);
    connect(in, two, 2);
    int32_t top = two;
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t l = lut(1, 1);
        connect(top, l, 1);
        top = l;
    }
    const int32_t ff_two = flipflop(top);
    // sixteen levels of LUT6 each reading the level below six times: 6^16 paths
    int32_t level = input();
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t l = lut(6, 0x8000000000000000ull);
        // Six references to one line make it a shared leaf, so the dedicated count stops at 6. The
        // entire count would follow 6^16, about 2.8 * 10^12, paths and finishes only because it
        // gives up beyond 10000.
        for (int32_t k = 1; k <= 6; ++k) connect(level, l, k);
        level = l;
    }
    const int32_t ff_wide = flipflop(level);
    // a combinational loop through the flip-flop's driver (two sinks: a leaf
    // in the dedicated count)
    const int32_t la = lut(2, 6);
    const int32_t lb = lut(1, 1);
    connect(in, la, 1);
    connect(lb, la, 2);
    connect(la, lb, 1);
    const int32_t ff_loop = flipflop(la);

    Console::Capture cap;
    FC::check_LUTandFF_vivado(false, true);
    // The cone that is warned about is missing from the statistic: five flip-flops give four
    // entries. Fan-in 1 occurs twice, for the chain of 16 and for the loop, whose driver is itself
    // shared and counts as one leaf.
    EXPECT_EQ(cap.text(), fanin_line(1, ff16, c16) + fanin_line(10000, ff17, c17) + loop_line(ff_two, top) +
                              fanin_line(6, ff_wide, level) + fanin_line(1, ff_loop, la) +
                              "FANIN statistics of dedicated LUT-Logic in front of FF\n" + times(2, 1) +
                              times(1, 6) + times(1, 10000));
    cap.clear();
    FC::check_LUTandFF_vivado(true, false);
    // The two chains produce no warning: neither depth 16 nor a single path at the 10000 limit
    // goes beyond it.
    EXPECT_EQ(cap.text(), loop_line(ff_two, top) + loop_line(ff_wide, level) + loop_line(ff_loop, la));
    cap.clear();
    FC::state._verbose = false;
    FC::check_LUTandFF_vivado(true, false);
    EXPECT_EQ(cap.text(), "");
}

TEST_F(LutStage, IseFlipFlopsWithSynchronousSetAndReset) {
    // Mode and library are changed after fresh() has set up Vivado, before the first cell is made,
    // since cell() looks up its row in the library current at that moment.
    Caeconst::state.source_lib_mode = M::is_ISE;
    Lib_x_convert::copy_lib(Lib_x_convert::T_lib_type::ISE);
    const int32_t a = input();
    const int32_t l = cell("X_LUT2", 2, "X_LUT2");
    connect(a, l, 1);
    connect(a, l, 2);
    const int32_t sff = flipflop(l, "X_SFF", 7);
    // Input 6 is driven by a line and produces the SSET message; input 7 is tied to a constant and
    // produces none.
    connect(a, sff, 6);
    tie(sff, 7, k1);
    const int32_t ff = flipflop(l, "X_FF", 5);
    Console::Capture cap;
    FC::check_LUTandFF(false, true);
    // The LUT drives two flip-flops and is therefore a leaf with fan-in 1 for both. The SSET
    // message comes in this count as well as in the entire one below, where both pins of the LUT
    // are followed and give 2.
    EXPECT_EQ(cap.text(), "SSET at " + std::to_string(sff) + " driven by " + std::to_string(a) + "\n" +
                              fanin_line(1, sff, l, "X_SFF") + fanin_line(1, ff, l) +
                              "FANIN statistics of dedicated LUT-Logic in front of FF\n" + times(2, 1));
    cap.clear();
    FC::check_LUTandFF(false, false);
    EXPECT_EQ(cap.text(), "SSET at " + std::to_string(sff) + " driven by " + std::to_string(a) + "\n" +
                              fanin_line(2, sff, l, "X_SFF") + fanin_line(2, ff, l) +
                              "FANIN statistics of entire LUT-Logic in front of FF\n" + times(2, 2));
}

// The whole stage on a store where a removed LUT cell's line number is free:
// the new lines of a split take it and must not be replaced as a LUT again.
TEST_F(LutStage, StageReplacesEachCellOnceAndWritesItsFiles) {
    const TestSupport::TempDir dir("lut_stage");
    FC::state.output_file_path = dir.path() + "/";
    FC::state.output_file_name = "d";
    FC::state._verbose = true;
    const Built six = lut_with_sink(6, 0x0123456789ABCDEFull);
    const Built two = lut_with_sink(2, 0x6);
    // Created last and then deleted from the netlist alone: its component entry still names a LUT2
    // with an INIT, so the entry by itself does not prove that the line holds a LUT.
    const int32_t removed = lut(2, 0x8);
    Newnet::Del_net_line(net(), removed);
    Console::Capture cap;
    FC::REPLACE_LUTS();
    EXPECT_TRUE(Newnet::state.quiet);
    const std::string report = TestSupport::read_file(dir.path() + "/d_lut_report.txt");
    // Position 0 is required because the LUT6 has the lowest line of the cells and must be
    // reported first.
    EXPECT_EQ(report.find(report_text(six.lut, "LUT6  0123456789ABCDEF  ")), 0u) << report;
    EXPECT_NE(report.find(report_text(two.lut, "LUT2  6  A^B")), std::string::npos) << report;
    EXPECT_EQ(report.find(Strings_::frstr(removed, 10) + "  LUT"), std::string::npos) << report;
    // The removed LUT2 must not be counted, so the statistic shows one LUT2 and a total of two.
    EXPECT_NE(cap.text().find("LUT statistics:\n         1 LUT2\n         1 LUT6\n  --------------\n         2 LUTs\n\n"),
              std::string::npos)
        << cap.text();
    EXPECT_EQ(TestSupport::read_file(dir.path() + "/d_lut3.txt"), " Gesamt:    0 DS4:     0\n");
    // The LUT4 listing depends on which selects the split chooses, so just the presence of the
    // totals line is checked.
    EXPECT_NE(TestSupport::read_file(dir.path() + "/d_lut4.txt").find(" Gesamt:"), std::string::npos);
    EXPECT_EQ(Lut::state.LUT2[6].cnt, 1);
    std::string fault;
    // The list also holds the two inputs of the LUT2. value() can represent six variables in 64
    // rows, so it is cut down before the table is read.
    inputs.resize(6);  // the LUT6 inputs
    EXPECT_EQ(table_at(six.sink, fault), 0x0123456789ABCDEFull);
    EXPECT_EQ(fault, "");
    // Goes over the component lines after the stage: each is either free or a cell known to the
    // library whose name does not contain "LUT".
    for (int32_t l = 1; l < Newnet::component_end(); ++l)
        EXPECT_TRUE(lib_name(l) == "free" || (row(lib_name(l)) > 0 && lib_name(l).find("LUT") == std::string::npos))
            << l << " " << lib_name(l);
    EXPECT_EQ(consistent(), "");
}

}  // namespace
