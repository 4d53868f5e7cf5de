/*
 * Implements the letter-case-ignoring side of StringList: indexOf scans the items in order for the
 * first folded match, and addSorted binary-searches a list kept in folded order.
 */
#include "grouping/lists.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace tarvel::grouping {

int StringList::indexOf(std::string_view code) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (text::equalFolded(items_[i], code)) return static_cast<int>(i);
  return -1;
}

void StringList::addSorted(std::string code) {
  // lower_bound only finds the right place when the list is already in folded order, which holds
  // while addSorted is the only way items enter.
  auto it = std::lower_bound(items_.begin(), items_.end(), code,
                             [](const std::string& x, const std::string& y) {
                               return text::compareFolded(x, y) < 0;
                             });
  // A code equal to one already present, letter case ignored, is dropped and the stored spelling
  // stays.
  if (it != items_.end() && text::compareFolded(*it, code) == 0) return;
  items_.insert(it, std::move(code));
}

}  // namespace tarvel::grouping
