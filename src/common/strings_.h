// Shared text helpers: fixed-width number formatting, padding and trimming,
// case conversion, date and time stamps, netlist names as identifiers,
// number literals, the data-file directory and the common file header.
// Positions passed in and returned are 1-based, 0 meaning "none".
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace Strings_ {

// ---- numbers as text ----
std::string fstr(int32_t inval);
std::string flstr(int32_t inval, uint8_t outlength);  // left-aligned, not cut
std::string frstr(int32_t inval, uint8_t outlength);  // right-aligned, not cut
std::string frstr(uint64_t inval, uint8_t outlength);
// Fixed-point with `decimals` digits, right-aligned in `width` (not cut);
// the decimal text of the value rounds half away from zero, '.' as separator.
std::string frealstr(double inval, uint16_t width, uint16_t decimals);
std::string lstr(std::string_view instr, uint8_t outlength);
std::string rstr(std::string_view instr, uint8_t outlength);
std::string b8(uint8_t inp);
std::string b16(uint16_t inp);   // "hhhhhhhh llllllll"
std::string h8(uint8_t inp);     // upper case
std::string h16(uint16_t inp);   // 4 digits
std::string h32(uint32_t inp);   // "HHHH LLLL"
std::string h64(uint64_t inp);   // four groups of 4 digits

// ---- text ----
std::string lower(std::string_view instr);
std::string upper(std::string_view instr);
std::string ltrim(std::string_view trim_string);  // blanks (code 32) only
std::string rtrim(std::string_view trim_string);
std::string lrtrim(std::string_view trim_string);
// Blanks and control characters (codes up to 32) at both ends.
std::string Trim(std::string_view trim_string);
// "x<x>y<y>" with every "-" turned into "_".
std::string pos_string(int32_t x, int32_t y);

// Occurrences of sub in s, overlapping ones included.
int32_t string_count(std::string_view s, std::string_view sub);
// Position of the last occurrence of search_str lying within the first
// `offset` characters of str (offset < 0: the whole of str); 0 when none.
int32_t pos_rev(std::string_view search_str, std::string_view str, int32_t offset);

// ---- date and time (local) ----
std::string Time_Str();                         // hh:mm:ss
std::string Date_Str();                         // yyyy-mm-dd
std::string Date__Str(std::string_view language);  // dd.mm.yyyy for exactly "DE"

// ---- names and numbers ----
// Turns a netlist name into a legal identifier, in place.
void x_name(std::string& str);
// Same, keeping at most `capacity` characters after every insertion.
void x_name(std::string& str, std::size_t capacity);

// Signed decimal number from in_str at start_pos ("_" reads as "-");
// start_pos ends behind the number.
int32_t get_value_str(std::string_view in_str, int32_t& start_pos);

// Verilog-style literal (size'[s|u]base digits) or plain decimal into value.
// A size text that is no integer throws Exceptions::ConvertError.
bool get_value(std::string_view instr, uint64_t& value);
// As get_value, for texts with an apostrophe and only digits or "." before it.
bool verilog_value(std::string_view instr, uint64_t& value);

// Real number accepting "." or "," as decimal separator; def when no number.
double StrToFloatD(std::string_view AStr, double ADef);

// Reads leading blanks, an optional sign and a hexadecimal mark ("$", "0x",
// and a lone "x" when x_mark) from text at i; returns the base (10 or 16).
int number_prefix(std::string_view text, std::size_t& i, bool& neg, bool x_mark);
// Digit value of c in base, or -1.
int digit_of(char c, int base);

inline bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Checked conversions of the platform: leading blanks, an optional sign,
// decimal digits, or hexadecimal digits after "$" or "0x"; nothing may follow.
bool TryStrToInt(std::string_view text, int32_t& out);
int32_t StrToInt(std::string_view text);   // throws Exceptions::ConvertError
bool TryStrToFloat(std::string_view text, double& out);
double StrToFloat(std::string_view text);  // throws Exceptions::ConvertError

// Directory of the program's data files, with a trailing "/" ("" = current).
std::string get_env_filename();
// The same from explicit inputs: the running executable's path (may be empty),
// the command word and the PATH value.
std::string get_env_filename_from(std::string_view exe_path, std::string_view command_word,
                                  std::string_view path_env);

// Rights text of the banner and of the first header line.
inline constexpr std::string_view program_version = "Version 4.2 (1 May 2024)";
inline constexpr std::string_view rights_text = "(C) 2024 The tarnu authors. All rights reserved.";

// Writes the six-line header of generated text files. A failed write throws
// Exceptions::InOutError.
void write_header(std::ostream& file_, std::string_view language, std::string_view headline,
                  std::string_view comment_sign, std::string_view version,
                  std::string_view file_type);

}  // namespace Strings_
