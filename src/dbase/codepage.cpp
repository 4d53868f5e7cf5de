// Code pages of dBase text and the order of index keys.
//
// Every table is built once, on first use, from the 128 upper-half code
// points of each code page (the lower half is ASCII in all three); after that
// decoding, encoding and key building are table look-ups per byte, since the
// engine decodes text on every read.
#include "dbase/codepage.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tarvel::dbase::detail {

namespace {

// Code points of bytes 0x80-0xFF. The five bytes Windows-1252 leaves unassigned
// read as the C1 controls of the same number, so that every byte survives a
// decode/encode round trip.
constexpr char16_t k1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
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

const char16_t* upperHalf(CodePage cp) {
  switch (cp) {
    case CodePage::Cp850: return k850;
    case CodePage::Cp437: return k437;
    case CodePage::Cp1252: break;
  }
  return k1252;
}

// --- Collation -------------------------------------------------------------
//
// A character key has three levels, each one byte per character:
//   1. the letter regardless of case and accent (ñ is a letter of its own
//      between n and o), digits before letters, blank first of all;
//   2. the accent (plain first);
//   3. the case (lower case first).
// Levels are separated by 0x00, below every weight, so that a key that is a
// prefix of another sorts first.

constexpr std::uint8_t kBlank = 0x01;
constexpr std::uint8_t kFirstSymbol = 0x02;
constexpr std::uint8_t kLastSymbol = 0xBF;
constexpr std::uint8_t kFirstDigit = 0xC0;
constexpr std::uint8_t kLetterA = 0xD0;  // a..n = D0..DD, ñ = DE, o..z = DF..EA
constexpr std::uint8_t kPlain = 0x01;    // level 2 and 3 default

std::uint8_t letterWeight(char base) {  // base: 'a'..'z', or 'N' standing for ñ
  if (base == 'N') return kLetterA + ('n' - 'a') + 1;
  return static_cast<std::uint8_t>(kLetterA + (base - 'a') + (base > 'n' ? 1 : 0));
}

enum Accent : std::uint8_t {
  kNone = 1, kAcute, kGrave, kCircumflex, kDiaeresis, kTilde, kRing, kCedilla, kCaron,
  kStroke, kLigature, kOther, kHook
};

struct Letter {
  char base = 0;  // 0: not a letter
  std::uint8_t accent = kNone;
  bool upper = false;
};

// U+00C0..U+00FF: base letter and accent; '*' marks × and ÷.
constexpr const char* kLatin1Base = "aaaaaaaceeeeiiiidNooooo*ouuuuytsaaaaaaaceeeeiiiidNooooo*ouuuuyty";
constexpr std::uint8_t kLatin1Accent[64] = {
    kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kLigature, kCedilla,
    kGrave, kAcute, kCircumflex, kDiaeresis, kGrave, kAcute, kCircumflex, kDiaeresis,
    kOther, kNone, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kNone,
    kStroke, kGrave, kAcute, kCircumflex, kDiaeresis, kAcute, kOther, kLigature,
    kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kLigature, kCedilla,
    kGrave, kAcute, kCircumflex, kDiaeresis, kGrave, kAcute, kCircumflex, kDiaeresis,
    kOther, kNone, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kNone,
    kStroke, kGrave, kAcute, kCircumflex, kDiaeresis, kAcute, kOther, kDiaeresis};

Letter letterOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return {static_cast<char>(c), kNone, false};
  if (c >= 'A' && c <= 'Z') return {static_cast<char>(c - 'A' + 'a'), kNone, true};
  if (c >= 0xC0 && c <= 0xFF) {
    std::size_t i = c - 0xC0;
    if (kLatin1Base[i] == '*') return {};
    // ß (U+00DF) is lower case although it sits among the capitals.
    return {kLatin1Base[i], kLatin1Accent[i], c < 0xDF};
  }
  switch (c) {
    case 0x152: return {'o', kLigature, true};
    case 0x153: return {'o', kLigature, false};
    case 0x160: return {'s', kCaron, true};
    case 0x161: return {'s', kCaron, false};
    case 0x178: return {'y', kDiaeresis, true};
    case 0x17D: return {'z', kCaron, true};
    case 0x17E: return {'z', kCaron, false};
    case 0x192: return {'f', kHook, false};
    default: return {};
  }
}

bool isBlank(char32_t c) { return c == 0 || c == 0x20 || c == 0xA0; }

// Highest code point of the three code pages (U+25A0); the encoder's reverse
// table covers everything below it.
constexpr std::size_t kEncodeLimit = 0x25A1;

struct Page {
  std::array<std::array<char, 4>, 256> utf8{};
  std::array<std::uint8_t, 256> utf8Len{};
  std::vector<std::uint16_t> encode;  // code point -> byte + 1; 0 when absent
  std::array<std::uint8_t, 256> primary{};
  std::array<std::uint8_t, 256> accent{};
  std::array<std::uint8_t, 256> caseWeight{};
};

char32_t codePointOf(const char16_t* high, unsigned b) {
  return b < 0x80 ? char32_t(b) : char32_t(high[b - 0x80]);
}

Page buildPage(CodePage cp) {
  const char16_t* high = upperHalf(cp);
  Page p;
  p.encode.assign(kEncodeLimit, 0);
  std::vector<std::pair<char32_t, unsigned>> symbols;
  for (unsigned b = 0; b < 256; ++b) {
    char32_t c = codePointOf(high, b);
    auto& u = p.utf8[b];
    if (c < 0x80) {
      u[0] = static_cast<char>(c);
      p.utf8Len[b] = 1;
    } else if (c < 0x800) {
      u[0] = static_cast<char>(0xC0 | (c >> 6));
      u[1] = static_cast<char>(0x80 | (c & 0x3F));
      p.utf8Len[b] = 2;
    } else {
      u[0] = static_cast<char>(0xE0 | (c >> 12));
      u[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      u[2] = static_cast<char>(0x80 | (c & 0x3F));
      p.utf8Len[b] = 3;
    }
    if (c < kEncodeLimit && p.encode[c] == 0) p.encode[c] = static_cast<std::uint16_t>(b + 1);

    p.accent[b] = kPlain;
    p.caseWeight[b] = kPlain;
    Letter l = letterOf(c);
    if (isBlank(c)) {
      p.primary[b] = kBlank;
    } else if (c >= '0' && c <= '9') {
      p.primary[b] = static_cast<std::uint8_t>(kFirstDigit + (c - '0'));
    } else if (l.base) {
      p.primary[b] = letterWeight(l.base);
      p.accent[b] = l.accent;
      p.caseWeight[b] = l.upper ? 2 : kPlain;
    } else {
      symbols.emplace_back(c, b);
    }
  }
  // Symbols and controls in code point order; there are at most 156 of them
  // in these code pages, well inside their range.
  std::sort(symbols.begin(), symbols.end());
  std::uint8_t w = kFirstSymbol;
  for (auto [c, b] : symbols) {
    p.primary[b] = w;
    if (w < kLastSymbol) ++w;
  }
  return p;
}

const Page& page(CodePage cp) {
  static const std::array<Page, 3> pages = {buildPage(CodePage::Cp1252), buildPage(CodePage::Cp850),
                                            buildPage(CodePage::Cp437)};
  switch (cp) {
    case CodePage::Cp850: return pages[1];
    case CodePage::Cp437: return pages[2];
    case CodePage::Cp1252: break;
  }
  return pages[0];
}

// Writes one weight per byte and drops the trailing plain weights, which
// carry no order, to keep keys short; then the level separator.
char* putLevel(char* out, std::string_view raw, std::size_t n, const std::array<std::uint8_t, 256>& weights) {
  char* end = out;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t w = weights[static_cast<unsigned char>(raw[i])];
    *out++ = static_cast<char>(w);
    if (w != kPlain) end = out;
  }
  *end++ = '\0';
  return end;
}

std::string characterKey(std::string_view raw, CodePage cp) {
  const Page& p = page(cp);
  std::size_t n = raw.size();
  while (n > 0 && p.primary[static_cast<unsigned char>(raw[n - 1])] == kBlank) --n;
  // Room for the three levels, their separators and sortKey's terminator.
  std::string key(3 * n + 4, '\0');
  char* out = key.data();
  for (std::size_t i = 0; i < n; ++i) *out++ = static_cast<char>(p.primary[static_cast<unsigned char>(raw[i])]);
  *out++ = '\0';
  out = putLevel(out, raw, n, p.accent);
  out = putLevel(out, raw, n, p.caseWeight);
  key.resize(static_cast<std::size_t>(out - key.data()));
  return key;
}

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

std::string decodeText(std::string_view bytes, CodePage cp) {
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return std::string(bytes);
  const Page& p = page(cp);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  out.append(bytes.data(), i);
  for (; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out.append(p.utf8[b].data(), p.utf8Len[b]);
  }
  return out;
}

std::string encodeText(std::string_view s, CodePage cp) {
  const Page& p = page(cp);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // One UTF-8 sequence; anything malformed becomes one '?' per bad byte.
    int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len != 0 && i + static_cast<std::size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    if (ok) {
      static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    }
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(len);
    std::uint16_t m = c < kEncodeLimit ? p.encode[c] : 0;
    out.push_back(m ? static_cast<char>(m - 1) : '?');
  }
  return out;
}

std::string sortKey(const KeySpec& spec, std::string_view rawField, CodePage cp) {
  std::string key;
  switch (spec.fieldType) {
    case 'C': key = spec.binary ? std::string(rawField) : characterKey(rawField, cp); break;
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
