// Code pages of dBase text and the order of index keys.
//
// The letters, their case and their order are the text unit's, which builds
// each code page's tables once, from its 128 upper-half code points (the
// lower half is ASCII in all three); after that decoding, encoding and key
// building are table look-ups per byte, since the engine decodes text on
// every read.
#include "dbase/codepage.hpp"

#include <cstddef>

namespace tarvel::dbase::detail {

namespace {

// Code points of bytes 0x80-0xFF of the DOS code pages; Windows-1252, the
// tables' own, is the text unit's.
constexpr char16_t k850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
constexpr char16_t k437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

const text::ByteCodePage& pageOf(CodePage cp) {
  static const text::ByteCodePage cp850(k850), cp437(k437);
  switch (cp) {
    case CodePage::Cp850: return cp850;
    case CodePage::Cp437: return cp437;
    case CodePage::Cp1252: break;
  }
  return text::windows1252();
}

namespace {

// Numbers as text ("  -12.50", blank = 0) to bytes in numeric order:
//   zero      0x80
//   positive  0xC0, exponent (2 bytes, biased), digits 1..10, 0x00
//   negative  0x40, then the same bytes inverted and 0xFF at the end
// where the exponent is the number of digits before the decimal point of
// the number written without leading zeros. Exact for any width of field.
std::string numericKey(std::string_view raw) {
  std::size_t i = 0, end = raw.size();
  while (i < end && (raw[i] == ' ' || raw[i] == '\0')) ++i;
  bool negative = false;
  if (i < end && (raw[i] == '-' || raw[i] == '+')) negative = raw[i++] == '-';
  std::string digits;
  int intDigits = 0;
  bool dot = false;
  for (; i < end; ++i) {
    char c = raw[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      if (!dot) ++intDigits;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      break;
    }
  }
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  std::size_t last = digits.size();
  while (last > lead && digits[last - 1] == '0') --last;
  if (lead == last) return std::string(1, static_cast<char>(0x80));

  int exponent = intDigits - static_cast<int>(lead);
  auto biased = static_cast<std::uint16_t>(0x8000 + exponent);
  std::string key;
  key.reserve(4 + last - lead);
  key.push_back(static_cast<char>(0xC0));
  key.push_back(static_cast<char>(biased >> 8));
  key.push_back(static_cast<char>(biased & 0xFF));
  for (std::size_t k = lead; k < last; ++k) key.push_back(static_cast<char>(digits[k] - '0' + 1));
  key.push_back('\0');
  if (negative) {
    key[0] = static_cast<char>(0x40);
    for (std::size_t k = 1; k < key.size(); ++k) key[k] = static_cast<char>(~static_cast<unsigned char>(key[k]));
  }
  return key;
}

std::string logicalKey(std::string_view raw) {
  char c = raw.empty() ? ' ' : raw[0];
  switch (c) {
    case 'T': case 't': case 'Y': case 'y': return "\x03";
    case 'F': case 'f': case 'N': case 'n': return "\x02";
    default: return "\x01";  // not yet set
  }
}

std::string rawKey(std::string_view raw) {
  std::size_t n = raw.size();
  while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0')) --n;
  return std::string(raw.substr(0, n));
}

}  // namespace

CodePage codePageForDriver(std::uint8_t driver) {
  switch (driver) {
    // DOS drivers on code page 437: US, Dutch, Finnish, French, German,
    // Italian, Swedish, Spanish, English (Britain, US).
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11:
    case 0x15: case 0x18: case 0x19: case 0x1B:
      return CodePage::Cp437;
    // DOS drivers on code page 850 (multilingual): international, Dutch,
    // French, German, Italian, Spanish, Swedish, English, Portuguese.
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14:
    case 0x16: case 0x1A: case 0x1D: case 0x25: case 0x37:
      return CodePage::Cp850;
    default:
      // 0x03, 0x57, 0x58, 0x59 (Windows ANSI), 0 and anything unknown.
      return CodePage::Cp1252;
  }
}

std::string decodeText(std::string_view bytes, CodePage cp) { return pageOf(cp).decode(bytes); }

std::string encodeText(std::string_view s, CodePage cp) { return pageOf(cp).encode(s); }

std::string sortKey(const KeySpec& spec, std::string_view rawField, CodePage cp) {
  std::string key;
  switch (spec.fieldType) {
    case 'C': key = spec.binary ? std::string(rawField) : pageOf(cp).key(rawField); break;
    case 'N': case 'F': key = numericKey(rawField); break;
    case 'L': key = logicalKey(rawField); break;
    default: key = rawKey(rawField); break;  // 'D' (YYYYMMDD) and anything else
  }
  // The terminator keeps a key that is a prefix of another in its place once
  // the bytes are inverted for a descending tag.
  key.push_back('\0');
  if (spec.descending)
    for (char& c : key) c = static_cast<char>(~static_cast<unsigned char>(c));
  return key;
}

}  // namespace tarvel::dbase::detail
