// The program's rules for table text.
//
// The letters of Windows-1252 and their collation weights are known here by
// code point; a code page's tables are built once from them, after which
// decoding, encoding, folding and key building are look-ups per byte. The
// dBase engine writes these keys into index files: a change of weight here is
// a change of the order on disk.
#include "text/text.hpp"

#include <algorithm>
#include <utility>

namespace tarvel::text {

// --- Walking ----------------------------------------------------------------

namespace {

// Decodes one well-formed sequence at i; len is 0 when there is none.
char32_t decodeAt(std::string_view s, std::size_t i, int& len) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  int n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  len = 0;
  if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) return b;
  char32_t c = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((cb & 0xC0) != 0x80) return b;
    c = (c << 6) | (cb & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return b;
  len = n;
  return c;
}

// Byte offset just past the first `count` characters of s.
std::size_t offsetOf(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < count && i < s.size(); ++k) nextChar(s, i);
  return i;
}

}  // namespace

char32_t nextChar(std::string_view s, std::size_t& i) {
  int len = 0;
  char32_t c = decodeAt(s, i, len);
  i += len ? static_cast<std::size_t>(len) : 1;
  return c;
}

void appendChar(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t width(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) ++i;
    else nextChar(s, i);
  }
  return n;
}

std::string cut(std::string_view s, std::size_t w) { return std::string(s.substr(0, offsetOf(s, w))); }

std::string pad(std::string_view s, std::size_t w) {
  std::size_t end = 0, n = 0;
  while (n < w && end < s.size()) {
    nextChar(s, end);
    ++n;
  }
  std::string out(s.substr(0, end));
  out.append(w - n, ' ');
  return out;
}

std::string trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return std::string(s);
}

std::u32string widen(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(nextChar(s, i));
  return out;
}

std::string narrow(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) appendChar(out, c);
  return out;
}

// --- Letters and their weights -----------------------------------------------

namespace {

// Windows-1252 bytes 0x80-0xFF. The five bytes it leaves unassigned read as
// the C1 controls of the same number.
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

// A character key has three levels, each one weight per character:
//   1. the letter regardless of case and accent (ñ is a letter of its own
//      between n and o), digits before letters, blank first of all;
//   2. the accent (plain first);
//   3. the case (lower case first).
// Level separators are 0x00, below every weight.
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

// Highest code point of the code pages in use (U+25A0 in 850 and 437); the
// encoder's reverse table covers everything below it.
constexpr std::size_t kEncodeLimit = 0x25A1;

}  // namespace

char32_t foldChar(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  switch (c) {
    case 0x152: case 0x160: case 0x17D: return c + 1;
    case 0x178: return 0xFF;
    default: return c;
  }
}

char32_t upperChar(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0x153: case 0x161: case 0x17E: return c - 1;
    case 0xFF: return 0x178;
    default: return c;
  }
}

std::string fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b));
      ++i;
      continue;
    }
    int len = 0;
    char32_t c = decodeAt(s, i, len);
    char32_t f = foldChar(c);
    // A malformed byte stays as it was rather than becoming a character.
    if (len == 0 || f == c) out.append(s.substr(i, len ? static_cast<std::size_t>(len) : 1));
    else appendChar(out, f);
    i += len ? static_cast<std::size_t>(len) : 1;
  }
  return out;
}

bool equalFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (foldChar(nextChar(a, i)) != foldChar(nextChar(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

unsigned char foldByte1252(unsigned char b) { return windows1252().foldByte(b); }

// --- Code pages ---------------------------------------------------------------

ByteCodePage::ByteCodePage(const char16_t (&high)[128]) {
  encode_.assign(kEncodeLimit, 0);
  std::vector<std::pair<char32_t, unsigned>> symbols;
  for (unsigned b = 0; b < 256; ++b) {
    char32_t c = b < 0x80 ? char32_t(b) : char32_t(high[b - 0x80]);
    points_[b] = c;
    std::string u;
    appendChar(u, c);
    std::copy(u.begin(), u.end(), utf8_[b].begin());
    utf8Len_[b] = static_cast<std::uint8_t>(u.size());
    if (c < kEncodeLimit && encode_[c] == 0) encode_[c] = static_cast<std::uint16_t>(b + 1);

    accent_[b] = kPlain;
    case_[b] = kPlain;
    Letter l = letterOf(c);
    if (isBlank(c)) {
      primary_[b] = kBlank;
    } else if (c >= '0' && c <= '9') {
      primary_[b] = static_cast<std::uint8_t>(kFirstDigit + (c - '0'));
    } else if (l.base) {
      primary_[b] = letterWeight(l.base);
      accent_[b] = l.accent;
      case_[b] = l.upper ? 2 : kPlain;
    } else {
      symbols.emplace_back(c, b);
    }
  }
  // Symbols and controls in code point order; there are at most 156 of them
  // in these code pages, well inside their range.
  std::sort(symbols.begin(), symbols.end());
  std::uint8_t w = kFirstSymbol;
  for (auto [c, b] : symbols) {
    primary_[b] = w;
    if (w < kLastSymbol) ++w;
  }
  for (unsigned b = 0; b < 256; ++b) {
    upper_[b] = lower_[b] = static_cast<unsigned char>(b);
    if (auto u = byteOf(upperChar(points_[b]))) upper_[b] = *u;
    if (auto l = byteOf(foldChar(points_[b]))) lower_[b] = *l;
  }
}

std::optional<unsigned char> ByteCodePage::byteOf(char32_t c) const {
  std::uint16_t m = c < kEncodeLimit ? encode_[c] : 0;
  if (!m) return std::nullopt;
  return static_cast<unsigned char>(m - 1);
}

std::string ByteCodePage::decode(std::string_view bytes) const {
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  out.append(bytes.data(), i);
  for (; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out.append(utf8_[b].data(), utf8Len_[b]);
  }
  return out;
}

std::string ByteCodePage::encode(std::string_view s) const {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  out.append(s.data(), i);
  while (i < s.size()) {
    int len = 0;
    char32_t c = decodeAt(s, i, len);
    if (len == 1) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (len == 0) {  // malformed: one '?' per bad byte
      out.push_back('?');
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(len);
    auto b = byteOf(c);
    out.push_back(b ? static_cast<char>(*b) : '?');
  }
  return out;
}

namespace {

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

std::size_t keyLength(std::string_view raw, const std::array<std::uint8_t, 256>& primary) {
  std::size_t n = raw.size();
  while (n > 0 && primary[static_cast<unsigned char>(raw[n - 1])] == kBlank) --n;
  return n;
}

}  // namespace

std::string ByteCodePage::key(std::string_view raw) const {
  std::size_t n = keyLength(raw, primary_);
  // Room for the three levels, their separators and a terminator the
  // engine appends.
  std::string key(3 * n + 4, '\0');
  char* out = key.data();
  for (std::size_t i = 0; i < n; ++i) *out++ = static_cast<char>(primary_[static_cast<unsigned char>(raw[i])]);
  *out++ = '\0';
  out = putLevel(out, raw, n, accent_);
  out = putLevel(out, raw, n, case_);
  key.resize(static_cast<std::size_t>(out - key.data()));
  return key;
}

// The order of key(): the first level decides with a prefix first; the later
// levels are of equal length once the first is equal, and comparing them in
// full gives what their shortened form in the key gives.
int ByteCodePage::compareBytes(std::string_view a, std::string_view b) const {
  std::size_t na = keyLength(a, primary_), nb = keyLength(b, primary_);
  auto at = [](std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); };
  for (std::size_t i = 0; i < na && i < nb; ++i) {
    int d = int(primary_[at(a, i)]) - int(primary_[at(b, i)]);
    if (d) return d;
  }
  if (na != nb) return na < nb ? -1 : 1;
  for (const auto* level : {&accent_, &case_}) {
    for (std::size_t i = 0; i < na; ++i) {
      int d = int((*level)[at(a, i)]) - int((*level)[at(b, i)]);
      if (d) return d;
    }
  }
  return 0;
}

const ByteCodePage& windows1252() {
  static const ByteCodePage page(k1252);
  return page;
}

// --- Windows-1252 -------------------------------------------------------------

bool representable(char32_t c) { return windows1252().byteOf(c).has_value(); }

std::optional<char32_t> firstUnrepresentable(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    int len = 0;
    char32_t c = decodeAt(s, i, len);
    if (len == 0) return char32_t(0xFFFD);
    i += static_cast<std::size_t>(len);
    if (c >= 0x80 && !representable(c)) return c;
  }
  return std::nullopt;
}

std::string toCp1252(std::string_view utf8) { return windows1252().encode(utf8); }
std::string fromCp1252(std::string_view bytes) { return windows1252().decode(bytes); }

// --- Order and keys ---------------------------------------------------------

namespace {

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

int compare(std::string_view a, std::string_view b) {
  const ByteCodePage& p = windows1252();
  // ASCII is its own Windows-1252 form; most codes are.
  if (isAscii(a) && isAscii(b)) return p.compareBytes(a, b);
  return p.compareBytes(p.encode(a), p.encode(b));
}

std::string collationKey(std::string_view s) {
  const ByteCodePage& p = windows1252();
  return isAscii(s) ? p.key(s) : p.key(p.encode(s));
}

bool sameKey(std::string_view a, std::string_view b) { return compare(a, b) == 0; }

int compareFolded(std::string_view a, std::string_view b) { return compare(fold(a), fold(b)); }

}  // namespace tarvel::text
