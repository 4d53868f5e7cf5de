// Stand-in for the code page module until codepage.cpp exists: Windows-1252
// for every driver and a plain byte order for keys. Built only when
// codepage.cpp is absent (see CMakeLists.txt).
#include "dbase/codepage.hpp"

#include <cstdint>

namespace tarvel::dbase::detail {

namespace {
// Code points of bytes 0x80-0x9F, indexed by byte - 0x80; every byte from 0xA0 up decodes to the
// code point of the same value, so only these 32 need a table.
const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                            0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
// Writes c as UTF-8 in one to three bytes, which covers every code point below 0x10000, the only
// ones this file produces (for example 0xE9 becomes C3 A9).
void putUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
}  // namespace

// Every driver byte reads as Cp1252, so decodeText, encodeText and sortKey ignore their code page
// argument.
CodePage codePageForDriver(std::uint8_t) { return CodePage::Cp1252; }

std::string decodeText(std::string_view bytes, CodePage) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) out.push_back(static_cast<char>(b));
    else if (b < 0xA0) putUtf8(out, kHigh[b - 0x80]);
    else putUtf8(out, b);
  }
  return out;
}

// Reads one UTF-8 sequence of up to three bytes at a time; any other lead byte, or a sequence cut
// off by the end, yields one '?', with its continuation bytes skipped.
std::string encodeText(std::string_view s, CodePage) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int n;
    if (b < 0x80) { c = b; n = 1; }
    else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) { c = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F); n = 2; }
    else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
      c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F); n = 3;
    } else { c = '?'; n = 1; while (i + n < s.size() && (s[i + n] & 0xC0) == 0x80) ++n; }
    i += static_cast<std::size_t>(n);
    // Code points below 0x80 or from 0xA0 to 0xFF are their own byte (U+00F1 gives 0xF1); any
    // other is looked up in kHigh and becomes '?' when absent.
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) { out.push_back(static_cast<char>(c)); continue; }
    char r = '?';
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] == c) r = static_cast<char>(0x80 + k);
    out.push_back(r);
  }
  return out;
}

std::string sortKey(const KeySpec& spec, std::string_view raw, CodePage) {
  std::string key;
  if (spec.fieldType == 'N' || spec.fieldType == 'F') {
    // Order-preserving bytes of the number.
    std::string t(raw);
    double v = 0;
    // A blank or unparsable field throws in std::stod and so keys as 0.
    try { v = std::stod(t); } catch (...) { v = 0; }
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof v);
    __builtin_memcpy(&bits, &v, sizeof v);
    // Makes unsigned big-endian byte order follow numeric order: a positive double gets its sign
    // bit set, a negative one has every bit inverted. For example, 1.0 gives BF F0 00.. and -1.0
    // gives 40 0F FF.., so -1.0 sorts first.
    bits = (bits >> 63) ? ~bits : (bits | (1ULL << 63));
    for (int i = 7; i >= 0; --i) key.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  } else {
    // Every other field type keys on its raw bytes, in plain byte order.
    key.assign(raw);
  }
  if (spec.descending)
    for (char& c : key) c = static_cast<char>(~static_cast<unsigned char>(c));
  return key;
}

}  // namespace tarvel::dbase::detail
