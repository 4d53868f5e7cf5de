// The string lists of the types screen and the small fixed-size text grids
// it fills. Plain C++.
//
// Membership in a list ignores letter case (the lists hold subject and
// connection codes typed by people, and the same subject may reach us as
// "Mat" and "MAT"); field comparisons elsewhere are exact. Keep that split:
// the display strings, the recount and the grids each rely on one or the
// other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::grouping {

class StringList {
 public:
  void clear() { items_.clear(); }
  int count() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }
  const std::string& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  const std::vector<std::string>& items() const { return items_; }

  // -1 when absent; letter case ignored.
  int indexOf(std::string_view code) const;
  bool contains(std::string_view code) const { return indexOf(code) >= 0; }

  // Appends, duplicates allowed (an unsorted list).
  void add(std::string code) { items_.push_back(std::move(code)); }
  // Appends unless the list already holds the code.
  void addUnique(std::string code) {
    if (!contains(code)) add(std::move(code));
  }
  // Inserts in the index's order with letter case ignored (text::compareFolded);
  // a code that is already there (letter case ignored) is not added again.
  void addSorted(std::string code);

 private:
  std::vector<std::string> items_;
};

// A string grid's cells: `rows` rows of `cols` texts, all empty at first.
class TextGrid {
 public:
  TextGrid(int cols, int rows)
      : cols_(cols), rows_(rows), cells_(static_cast<std::size_t>(cols * rows)) {}
  int colCount() const { return cols_; }
  int rowCount() const { return rows_; }
  const std::string& cell(int col, int row) const { return cells_[index(col, row)]; }
  void setCell(int col, int row, std::string text) {
    if (row >= 0 && row < rows_) cells_[index(col, row)] = std::move(text);
  }
  void blankRow(int row) {
    for (int c = 0; c < cols_; ++c) setCell(c, row, {});
  }
  void blankAll() {
    for (auto& c : cells_) c.clear();
  }
  bool rowBlank(int row) const {
    for (int c = 0; c < cols_; ++c)
      if (!cell(c, row).empty()) return false;
    return true;
  }

 private:
  std::size_t index(int col, int row) const { return static_cast<std::size_t>(row * cols_ + col); }
  int cols_;
  int rows_;
  std::vector<std::string> cells_;
};

}  // namespace tarvel::grouping
