/*
 * Follows a memory's start contents from the Verilog source to the bits of a block image and
 * reports the words that differ. rtl_memory_words has Icarus run the design and dump the memory as
 * text, one word per line. compare_contents takes those words, asks fabric_bit_of where each bit
 * should lie and image_bit what is stored there. ram_half_of derives the half argument of both
 * layout functions from the configuration bytes.
 */
#include "support/ram_contents.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_tarnu.h"

namespace TestSupport {

namespace fs = std::filesystem;

bool rtl_memory_words(const std::string& rtl, const std::string& top, const std::string& memory,
                      const std::string& dir, std::vector<std::string>& words, std::string& error) {
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    if (iverilog.empty() || vvp.empty()) {
        error = "iverilog not installed";
        return false;
    }
    fs::create_directories(dir);
    // The dump waits until time 1, when the initial blocks have filled the memory at time 0.
    std::ofstream(dir + "/contents_tb.v") << "module tarnu_contents_tb;\n  " << top << " dut ();\n"
                                          << "  initial begin\n    #1 $writememb(\"contents.txt\", dut." << memory
                                          << ");\n    $finish;\n  end\nendmodule\n";
    const RunResult comp = run_program(iverilog, {"-o", "contents.vvp", "contents_tb.v", rtl}, dir, 300);
    if (comp.exit_code != 0) {
        error = comp.output;
        return false;
    }
    const RunResult sim = run_program(vvp, {"-n", "contents.vvp"}, dir, 300);
    std::ifstream in(dir + "/contents.txt");
    if (sim.exit_code != 0 || !in) {
        error = sim.output;
        return false;
    }
    words.clear();
    for (std::string line; std::getline(in, line);) {
        // Icarus writes address comments between the words; counting them would shift the word
        // numbers.
        if (line.starts_with("//") || line.empty()) continue;
        words.push_back(line);
    }
    return true;
}

// Finds the vendor block's data or parity bit first, then its row and place. Width 4, word 9, bit
// 2 is data bit 38, so row 1, bit 6: image bit 46 in a whole block, 126 in the upper half. Width
// 18, word 5, bit 17 is parity bit 11, so row 2, bit 35: image bit 115.
int64_t fabric_bit_of(int64_t w, int j, int vendor_width, int half) {
    int64_t data = -1, parity = -1;
    if (vendor_width < 9) {
        data = vendor_width * w + j;
    } else {
        const int k = vendor_width / 9;
        if (j % 9 < 8)
            data = 8 * k * w + 8 * (j / 9) + j % 9;
        else
            parity = k * w + j / 9;
    }
    const int64_t row = data >= 0 ? data / 32 : parity / 4;
    const int64_t bit = data >= 0 ? data % 32 : 32 + parity % 4;
    return 40 * (half < 0 ? row : 2 * row + half) + bit;
}

int image_bit(const std::vector<uint8_t>& image, int64_t b) {
    const auto at = static_cast<size_t>(b / 8);
    return at < image.size() ? (image[at] >> (b % 8)) & 1 : 0;
}

int ram_half_of(const std::vector<uint8_t>& cfg) {
    if (cfg.size() < 18 || (cfg[14] & 1) == 0) return -1;
    // the width codes of the lower half's ports: writes a0 (byte 14 bits
    // 4:2), b0 (byte 15 bits 3:1); reads a0 (byte 15 bit 7, byte 16 bits
    // 1:0), b0 (byte 16 bits 7:5)
    const bool lower = (cfg[14] & 0x1C) != 0 || (cfg[15] & 0x0E) != 0 || (cfg[15] & 0x80) != 0 ||
                       (cfg[16] & 0x03) != 0 || (cfg[16] & 0xE0) != 0;
    return lower ? 0 : 1;
}

std::vector<std::string> compare_contents(const std::vector<std::string>& words, const std::vector<uint8_t>& image,
                                          int vendor_width, int half, size_t max_reported) {
    std::vector<std::string> faults;
    for (size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w];
        const int n = static_cast<int>(word.size());
        std::string got(word.size(), 'x');
        bool wrong = false;
        for (int j = 0; j < n; ++j) {
            const char want = word[static_cast<size_t>(n - 1 - j)];
            // A bit the RTL leaves undefined may hold anything in the block; it stays x in the
            // reported text.
            if (want != '0' && want != '1') continue;
            const int v = image_bit(image, fabric_bit_of(static_cast<int64_t>(w), j, vendor_width, half));
            got[static_cast<size_t>(n - 1 - j)] = v ? '1' : '0';
            wrong = wrong || (v ? '1' : '0') != want;
        }
        if (wrong) faults.push_back("word " + std::to_string(w) + ": RTL " + word + ", block " + got);
        if (faults.size() >= max_reported) break;
    }
    return faults;
}

}  // namespace TestSupport
