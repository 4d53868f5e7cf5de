// The program's rules for table text, in one place: a table holds
// Windows-1252, a width counts characters, letter case folds by the code page
// and codes compare and sort as the tables' indexes do.
//
// Strings are UTF-8, as the engine gives and takes them; a "character" is one
// Unicode code point. Every unit that measures, cuts, folds or orders table
// text calls this one, so that a code such as "MÚS" or "ÉTIC" is the same code
// on the screen, in the organiser, in the index and in the exchange files.
// Plain C++, no Qt and no tables: the dBase engine itself builds on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::text {

// --- Walking ----------------------------------------------------------------

// Decodes the character at i and moves i past it. A byte that does not start
// a well-formed sequence (stray, cut short, overlong, surrogate) stands for
// itself: it is returned as the code point of its value and i moves by one,
// so that a walk always ends and counts every byte of malformed text.
char32_t nextChar(std::string_view s, std::size_t& i);
// Appends c in UTF-8 (nothing for a value beyond Unicode).
void appendChar(std::string& out, char32_t c);
// Characters in s.
std::size_t width(std::string_view s);
// The first `width` characters of s, never cut inside one.
std::string cut(std::string_view s, std::size_t width);
// Cut, or blanks added, to exactly `width` characters.
std::string pad(std::string_view s, std::size_t width);
// Trailing blanks (and NULs) dropped, as a table's text field is read.
std::string trimRight(std::string_view s);
// One element per character, for text laid out in character columns.
std::u32string widen(std::string_view s);
std::string narrow(std::u32string_view s);

// --- Windows-1252 -------------------------------------------------------------

// Whether c has a Windows-1252 byte. The five bytes the code page leaves
// unassigned stand for the C1 controls of the same number, so that every
// byte of a table survives reading and writing.
bool representable(char32_t c);
// The first character of s with no Windows-1252 byte; a malformed byte
// reports as U+FFFD.
std::optional<char32_t> firstUnrepresentable(std::string_view s);
// One byte per character, '?' for a character the code page lacks and for
// each malformed byte: check with firstUnrepresentable first where that loss
// matters.
std::string toCp1252(std::string_view utf8);
std::string fromCp1252(std::string_view bytes);

// --- Letter case ------------------------------------------------------------
// Every letter of Windows-1252 has its other case in the code page (A-Z,
// À-Þ but ×, Š/š, Œ/œ, Ž/ž, Ÿ/ÿ); ß, ª, º and ƒ have none.

char32_t foldChar(char32_t c);   // to lower case
char32_t upperChar(char32_t c);  // to upper case
std::string fold(std::string_view s);
bool equalFolded(std::string_view a, std::string_view b);
// The same on Windows-1252 bytes, for engines that work on bytes.
unsigned char foldByte1252(unsigned char b);

// --- Order and keys ---------------------------------------------------------
// The collation of the tables' indexes: Spanish order (accented letters with
// their base letter, ñ a letter of its own after n, ß with s, case a later
// tie-break, lower case first), blank before symbols, symbols before digits,
// digits before letters. Trailing blanks and no-break spaces carry no weight.
// Text is compared as it would be stored (in Windows-1252), so two
// characters the code page lacks compare equal, as '?' does with '?'.

int compare(std::string_view a, std::string_view b);   // <0, 0, >0
std::string collationKey(std::string_view s);          // memcmp order == compare order
bool sameKey(std::string_view a, std::string_view b);  // equal as the engine's keyed search finds them
// The same order with letter case ignored, as a case-insensitive sorted list
// keeps it: codes that differ only in case are equal.
int compareFolded(std::string_view a, std::string_view b);

// --- 8-bit code pages -------------------------------------------------------
// What the dBase engine needs to read and index tables written in other
// 8-bit code pages (DOS 850 and 437) by the same rules.

class ByteCodePage {
 public:
  // The code points of bytes 0x80-0xFF; the lower half is ASCII.
  explicit ByteCodePage(const char16_t (&upperHalf)[128]);

  char32_t codePoint(unsigned char b) const { return points_[b]; }
  std::string decode(std::string_view bytes) const;
  std::string encode(std::string_view utf8) const;  // '?' where no byte
  std::optional<unsigned char> byteOf(char32_t c) const;
  // The byte of the capital of b's letter; b itself when the code page lacks it.
  unsigned char upperByte(unsigned char b) const { return upper_[b]; }
  unsigned char foldByte(unsigned char b) const { return lower_[b]; }
  // The collation key of a field's bytes: three levels (letter, accent,
  // case), one weight byte per character each, levels separated by 0x00 so
  // that a key that is a prefix of another sorts first. Trailing blanks drop.
  std::string key(std::string_view raw) const;
  // compare() of two byte strings of this code page, without building keys.
  int compareBytes(std::string_view a, std::string_view b) const;

 private:
  std::array<char32_t, 256> points_{};
  std::array<std::array<char, 4>, 256> utf8_{};
  std::array<std::uint8_t, 256> utf8Len_{};
  std::vector<std::uint16_t> encode_;  // code point -> byte + 1; 0 when absent
  std::array<unsigned char, 256> upper_{}, lower_{};
  std::array<std::uint8_t, 256> primary_{}, accent_{}, case_{};
};

const ByteCodePage& windows1252();

}  // namespace tarvel::text
