// The whole-program function check on a design it must pass in both forms.
#include "support/function_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

TEST(FunctionCheck, CounterEqualInBothForms) {
    const TempDir dir("function_check");
    FunctionCase c;
    c.rtl = corpus_design("counter");
    c.top = "counter";
    c.cycles = 120;
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    ASSERT_EQ(r.forms.size(), 2u);
    EXPECT_TRUE(r.equal()) << r.report();
}

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

// The RTL's response lives in the build tree between runs: it is taken from
// there only for the same RTL, files, cell models and Icarus. Another version
// of Icarus (a wrapper on PATH that names another version) and the vendor
// cell models beside the RTL make new entries; the same case reads its entry.
TEST(FunctionCheck, CachedRtlResponseFollowsTheModelsAndTheSimulatorVersion) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const TempDir dir("function_cache");
    const std::string cache = dir.sub("cache");
    const ScopedEnv cache_env("TARNU_YOSYS_CACHE", cache);
    auto entries = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(cache))
            if (e.is_directory() && e.path().filename().string().rfind("rtl_", 0) == 0) ++n;
        return n;
    };
    FunctionCase c;
    c.rtl = corpus_design("counter");
    c.top = "counter";
    c.cycles = 40;
    c.forms = {};  // the RTL's response alone
    auto run = [&](const std::string& tag) {
        const FunctionResult r = check_function(c, dir.sub(tag));
        EXPECT_TRUE(r.failure.empty()) << tag << ": " << r.failure;
    };
    run("first");
    EXPECT_EQ(entries(), 1);
    run("again");
    EXPECT_EQ(entries(), 1) << "the same case simulated anew";
    c.flow = SynthFlow::Vendor;
    run("vendor");
    EXPECT_EQ(entries(), 2) << "the vendor cell models are not in the key";
    c.flow = SynthFlow::Xilinx;

    const std::string bin = dir.sub("bin");
    const std::string wrapper = bin + "/iverilog";
    std::ofstream(wrapper) << "#!/bin/sh\n"
                           << "if [ \"$1\" = -V ]; then echo 'Icarus Verilog version 0.0 (wrapped)'; exit 0; fi\n"
                           << "exec " << find_program("iverilog") << " \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    const ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));
    ASSERT_EQ(find_program("iverilog"), wrapper);
    run("wrapped");
    EXPECT_EQ(entries(), 3) << "Icarus's version is not in the key";
}
