#include "grouping/lists.hpp"

#include <algorithm>
#include <cstdint>

namespace tarvel::grouping {

namespace {

// Decodes one UTF-8 character at text[i] and advances i; a stray byte
// stands for itself.
char32_t nextChar(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 1;
  if (len == 1 || i + static_cast<std::size_t>(len) > text.size()) {
    ++i;
    return b0;
  }
  char32_t c = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return c;
}

void putChar(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Base letter (lower case) and accent rank of a Latin-1 letter.
struct Weight {
  int klass;      // 0 blank or punctuation, 1 digit, 2 letter
  char32_t base;  // lower-case base letter, or the character itself
  int accent;     // 0 none
};

Weight weightOf(char32_t c) {
  c = lower(c);
  if (c >= '0' && c <= '9') return {1, c, 0};
  if (c >= 'a' && c <= 'z') return {2, c, 0};
  // à..ÿ: base letters of Latin-1's accented lower-case letters.
  static const char* const kBases = "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
  if (c >= 0xE0 && c <= 0xFF && c != 0xF7) {
    const char b = kBases[c - 0xE0];
    return {2, static_cast<char32_t>(b), static_cast<int>(c - 0xE0) + 1};
  }
  if (c > 0xFF) return {2, c, 0};  // other scripts: letters after ours
  return {0, c, 0};
}

}  // namespace

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) putChar(out, lower(nextChar(text, i)));
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (lower(nextChar(a, i)) != lower(nextChar(b, j))) return false;
  return i == a.size() && j == b.size();
}

int compareConnectionCodes(std::string_view a, std::string_view b) {
  std::vector<Weight> wa, wb;
  for (std::size_t i = 0; i < a.size();) wa.push_back(weightOf(nextChar(a, i)));
  for (std::size_t i = 0; i < b.size();) wb.push_back(weightOf(nextChar(b, i)));
  const std::size_t n = std::min(wa.size(), wb.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (wa[k].klass != wb[k].klass) return wa[k].klass < wb[k].klass ? -1 : 1;
    if (wa[k].base != wb[k].base) return wa[k].base < wb[k].base ? -1 : 1;
  }
  if (wa.size() != wb.size()) return wa.size() < wb.size() ? -1 : 1;
  for (std::size_t k = 0; k < n; ++k)
    if (wa[k].accent != wb[k].accent) return wa[k].accent < wb[k].accent ? -1 : 1;
  return 0;
}

int StringList::indexOf(std::string_view code) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (equalsIgnoringCase(items_[i], code)) return static_cast<int>(i);
  return -1;
}

void StringList::addSorted(std::string code) {
  auto it = std::lower_bound(items_.begin(), items_.end(), code,
                             [](const std::string& x, const std::string& y) {
                               return compareConnectionCodes(x, y) < 0;
                             });
  if (it != items_.end() && compareConnectionCodes(*it, code) == 0) return;
  items_.insert(it, std::move(code));
}

}  // namespace tarvel::grouping
