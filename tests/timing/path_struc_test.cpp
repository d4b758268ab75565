// The .path_struc file: visible clock paths with node tags and adder marks,
// the common header, the weight histogram and the reduced paths with the
// weight, fan-out and drive distance of each input; its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "output/verilog.h"
#include "sta_fixture.h"

namespace {

using namespace TestSupport;
using Lib_fpga::Tnet_seq;
using Lib_fpga::Tnet_seq_arr;

// Lines of the file split into the part before the header, the six header
// lines and the part after it.
struct Sections {
    std::string before, after;
    std::vector<std::string> header;
};
Sections split(const std::string& text) {
    Sections s;
    size_t at = 0;
    while (at < text.size() && text.compare(at, 3, "// ") != 0) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    s.before = text.substr(0, at);
    for (int i = 0; i < 6 && at < text.size(); ++i) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        s.header.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    s.after = text.substr(at);
    return s;
}

// Start flip-flop 101 drives adder element 117 (input 2), which drives 118
// (input 1); 118 feeds the end element 120 (input 3) and 119 (input 1), so
// the output of 118 has fan-out 2 and that of 117 fan-out 1.
struct PathStruc : StaTest {
    void make() {
        add(101, ff_word, 0, {16}, {{117 * 512 + 2}});
        add(117, lut_word, 0, {16, 101 * 512 + 1}, {{118 * 512 + 1}});
        add(118, lut_word, 0, {117 * 512 + 1}, {{120 * 512 + 3, 119 * 512 + 1}});
        add(119, lut_word, 0, {118 * 512 + 1});
        add(120, ff_word, 0, {16, 16, 118 * 512 + 1});
        build({});
        model->Calc_FO_FI();
        rec(117).add_chn_c = 1;
    }
    // A clock path with its node list: nodes as (element, pin, tag).
    static Lib_fpga::T_STA_rec path(int32_t idx, int32_t weight, const std::vector<Tnet_seq>& nodes,
                                    bool hide = false) {
        Lib_fpga::T_STA_rec p;
        p.idx = idx;
        p.hide = hide;
        p.n.push_back({static_cast<int32_t>(nodes.size()), weight, 0});
        p.n.insert(p.n.end(), nodes.begin(), nodes.end());
        return p;
    }
    void clock_paths(const std::vector<Lib_fpga::T_STA_rec>& paths) {
        auto& a = Fpga_generic::state.longest_path_arr_clk;
        Lib_fpga::init_path_arr(a);
        a.insert(a.end(), paths.begin(), paths.end());
        a[0].clk_ref = static_cast<int32_t>(paths.size());
    }
    // Weight and drive distance of input p of element e.
    void weight(int32_t e, int32_t p, int32_t w, int32_t d) {
        auto& W = rec(e).p_inp_weight;
        auto& D = rec(e).p_drive_dist;
        if (!W) W.emplace(20, 0);
        if (!D) D.emplace(20, 0);
        (*W)[static_cast<size_t>(p)] = w;
        (*D)[static_cast<size_t>(p)] = d;
    }
    static Tnet_seq_arr reduced(int32_t weight, int32_t idx, const std::vector<Tnet_seq>& nodes) {
        Tnet_seq_arr r{{static_cast<int32_t>(nodes.size()), weight, idx}};
        r.insert(r.end(), nodes.begin(), nodes.end());
        return r;
    }
    static Lib_fpga::Tpath_arr2 reduced_paths(const std::vector<Tnet_seq_arr>& paths) {
        Lib_fpga::Tpath_arr2 a{{{static_cast<int32_t>(paths.size()), 0, 0}}};
        a.insert(a.end(), paths.begin(), paths.end());
        return a;
    }
    std::string file() const { return dir.path() + "/out.path_struc"; }
    Sections write(const Lib_fpga::Tpath_arr2& longest, const Lib_fpga::Tarr_lint& hist) {
        sdf->Printfile_sta_struct(longest, hist);
        EXPECT_TRUE(std::filesystem::exists(file()));
        return split(read_file(file()));
    }
};

void expect_header(const Sections& s) {
    ASSERT_EQ(s.header.size(), 6u);
    const std::vector<std::string> starts{"// " + std::string(Strings_::rights_text),
                                          "//  Longest Path Statistics     Version: 1.0",
                                          "//  Compile Time: ",
                                          "//  Program Run:  ",
                                          "//  Program Call: ",
                                          "//  File Type:    path_struc"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(s.header[i].rfind(starts[i], 0), 0u) << s.header[i];
    EXPECT_EQ(s.header[5], starts[5]);
}

const std::string flow_head =
    "\n"
    "<-- Signal flow direction <--\n"
    " length     net/input,path_weight,drive_dist\n";

// Path 2 and the reduced path of weight 7 are the layouts the file is known
// by; path 3 is hidden and must not appear, path 1 carries an idx wider than
// its field.
TEST_F(PathStruc, SectionsOfVisiblePathsHistogramAndReducedPaths) {
    make();
    clock_paths({
        path(1234567, 3, {{119, 1, 0}, {118, 1, 0}, {117, 2, 0}, {101, 1, 0}}),
        path(15, 3, {{120, 3, 0}, {118, 1, 1}, {117, 2, 1}, {101, 1, 0}}),
        path(16, 3, {{120, 3, 2}, {118, 1, 1}, {117, 2, 1}, {101, 1, 2}}, true),
    });
    weight(120, 3, 7, 3);
    weight(118, 1, 7, 2);
    weight(117, 2, 7, 1);
    weight(119, 1, 2, 1);
    const auto longest = reduced_paths({
        reduced(7, 15, {{120, 3, 0}, {118, 1, 0}, {117, 2, 0}}),
        reduced(2, 16, {{119, 1, 0}}),
    });
    const Sections s = write(longest, {3, 0, 5, 2});

    EXPECT_EQ(s.before,
              "     1  idx:1234567  #   4/   3    119/1   ---<    118/1   ---<    117/2   ---a    101_1   ---<\n"
              "     2  idx:    15  #   4/   3    120/3   ---<    118/1     1<    117/2     1a    101_1   ---<\n");
    expect_header(s);
    EXPECT_EQ(s.after,
              "\n"
              "Path Statistics\n"
              "       0       1       2       3\n"
              "       3       0       5       2\n" +
                  flow_head +
                  "     3/7    120/3 , w7    118/1, FO:2 , w7 d2    117/2, FO:1 , w7 d1 \n"
                  "     1/2    119/1 , w2 \n");
    EXPECT_EQ(Fpga_utils::state.device, Fpga_utils::_file);
}

// Values wider than their fields are written in full: a tag, a node count
// and weight, a reduced path's weight, fan-out and drive distance.
TEST_F(PathStruc, WideNumbersAreNotCut) {
    make();
    clock_paths({path(3, 12345, {{118, 1, 1234567}, {117, 1, 0}})});
    rec(118).p_netline_arr[1][0].refline = 123;  // fan-out of 118's output
    weight(120, 3, 45, 11);
    weight(118, 1, 45, 10);
    const Sections s = write(reduced_paths({reduced(45, 3, {{120, 3, 0}, {118, 1, 0}})}), {});
    EXPECT_EQ(s.before, "     1  idx:     3  #   2/12345    118/11234567<    117_1   ---a\n");
    expect_header(s);
    EXPECT_EQ(s.after, flow_head + "     2/45   120/3 , w45   118/1, FO:123, w45d10\n");
}

// Nothing to report: no clock path, an empty histogram and no reduced path
// (as the estimate leaves them, or never filled) still give a file with the
// header and the titles of the reduced paths.
TEST_F(PathStruc, EmptyEstimateStillWritesTheFile) {
    make();
    for (const auto& longest : {reduced_paths({}), Lib_fpga::Tpath_arr2{}}) {
        clock_paths({});
        const Sections s = write(longest, {});
        EXPECT_EQ(s.before, "");
        expect_header(s);
        EXPECT_EQ(s.after, flow_head);
    }
    // only hidden paths: section A stays empty as well
    clock_paths({path(4, 2, {{118, 1, 0}, {117, 2, 0}}, true)});
    const Sections s = write(reduced_paths({}), {});
    EXPECT_EQ(s.before, "");
    EXPECT_EQ(s.after, flow_head);
}

// A file that cannot be created, or whose later lines cannot be written,
// stops the run with a line naming the file and the reason (the running
// phase's exit code); a file whose lines were lost is not left behind.
TEST_F(PathStruc, FileThatCannotBeCreatedOrWrittenIsAnIoError) {
    make();
    clock_paths({path(15, 1, {{118, 1, 0}, {117, 2, 0}})});
    const auto longest = reduced_paths({reduced(1, 15, {{118, 1, 0}})});
    std::filesystem::create_directory(file());
    {
        Console::Capture cap;
        EXPECT_THROW(sdf->Printfile_sta_struct(longest, {1, 1}), Caeconst::Stop);
        EXPECT_NE(cap.text().find("FATAL ERROR: Cannot create " + file()), std::string::npos) << cap.text();
    }
    std::filesystem::remove(file());

    std::filesystem::create_symlink("/dev/full", file());
    Console::Capture cap;
    EXPECT_THROW(sdf->Printfile_sta_struct(longest, {1, 1}), Caeconst::Stop);
    EXPECT_NE(cap.text().find("FATAL ERROR: Cannot write " + file()), std::string::npos) << cap.text();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file())));
}

}  // namespace
