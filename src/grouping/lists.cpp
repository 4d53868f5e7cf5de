#include "grouping/lists.hpp"

#include <algorithm>
#include <cstdint>

#include "grouping/utf8.hpp"

namespace tarvel::grouping {

using detail::nextChar;
using detail::putChar;

namespace {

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
