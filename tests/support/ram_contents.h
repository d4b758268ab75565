// A memory's contents followed from the RTL to the fabric block: the RTL's
// own start contents (its initial blocks, simulated), the word of a Xilinx
// block RAM port that Yosys puts each RTL word in, and the bits of a fabric
// block image (the contents block of a configuration, 1,024 rows of 40 bits)
// that hold it. Written from the layout alone; shares no code with tarnu.
//
// Layout of the fabric block: row r of 40 bits is bits 40r .. 40r + 39 of
// the image (byte b holds bits 8b .. 8b + 7, lowest first); a row has four
// bytes of ten bits, byte g on bits 8g .. 8g + 7 and its parity bit on
// 32 + g. A 20K half owns the even (lower) or odd (upper) rows. The vendor
// block's data bit d sits in row d / 32 on bit d mod 32 (of its own rows),
// its parity bit p in row p / 4 on bit 32 + p mod 4.
//
// Yosys's layout of an RTL word in a vendor port of width W: W of 1, 2 or 4
// holds data bits only (word w: data bits W w ..); a width of k 9-bit bytes
// holds RTL bit j in byte j / 9, as its data bit j mod 9 for j mod 9 < 8 and
// as its parity bit otherwise (word w: data bits 8kw .., parity bits kw ..).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// The start contents of memory `memory` of module top (a plain instance, no
// ports connected): word a of the memory's declared range is words[a], its
// bits as Icarus prints them (0, 1, x), most significant first. False with a
// message in error when Icarus fails.
bool rtl_memory_words(const std::string& rtl, const std::string& top, const std::string& memory,
                      const std::string& dir, std::vector<std::string>& words, std::string& error);

// The image bit (see above) that holds RTL bit j of word w, for a vendor port
// of width vendor_width, in a whole 40K block (half -1) or a 20K half (0
// lower, 1 upper).
int64_t fabric_bit_of(int64_t w, int j, int vendor_width, int half);

// Bit b of an image (0 or 1; 0 past its end).
int image_bit(const std::vector<uint8_t>& image, int64_t b);

// Which half of a block a RAM's 27 configuration bytes describe: -1 a whole
// 40K block, 0 the lower half, 1 the upper one (the half whose port codes
// are set).
int ram_half_of(const std::vector<uint8_t>& cfg);

// The words of the RTL memory that the image does not hold, one text each
// (at most max_reported): every defined bit is compared.
std::vector<std::string> compare_contents(const std::vector<std::string>& words, const std::vector<uint8_t>& image,
                                          int vendor_width, int half, size_t max_reported = 10);

}  // namespace TestSupport
