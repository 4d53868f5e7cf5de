// Helpers shared by the types screen's operations: field indexes of the
// repeated families, looked up once per table object, and the subject
// slots of a row. Internal to src/grouping.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"

namespace tarvel::grouping::detail {

constexpr int kSlots = data::kSubjectSlots;

struct SlotFields {
  std::array<int, kSlots> asig{};
  std::array<int, kSlots> div{};  // -1 where the table has none
  std::array<int, kSlots> con{};

  explicit SlotFields(const dbase::Table& t) {
    for (int k = 1; k <= kSlots; ++k) {
      asig[k - 1] = t.fieldIndex(data::asigField(k));
      div[k - 1] = t.fieldIndex(data::divField(k));
      con[k - 1] = t.fieldIndex(data::conField(k));
    }
  }
};

inline std::array<std::string, kSlots> readSlots(dbase::Table& t, const std::array<int, kSlots>& f) {
  std::array<std::string, kSlots> out;
  for (int i = 0; i < kSlots; ++i)
    if (f[i] >= 0) out[i] = t.field(f[i]).asString();
  return out;
}

// The non-empty codes, in slot order.
inline std::vector<std::string> nonEmpty(const std::array<std::string, kSlots>& slots) {
  std::vector<std::string> out;
  for (const auto& s : slots)
    if (!s.empty()) out.push_back(s);
  return out;
}

inline std::string trimBoth(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

inline std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace tarvel::grouping::detail
