// The first rows of a plain grid held in place (a summary grid's title and
// total lines) while the rows below them scroll, as a frozen pane does.
//
// An overlay view on the grid's own model covers the top of the grid's
// viewport and shows only those rows; the grid keeps every row, so its cells
// are read and written as before.
#pragma once

class QTableView;

namespace tarvel::ui {

// Call once the grid has its font, palette, row heights and column widths;
// later changes of the widths and heights are followed.
void keepTopRowsFixed(QTableView* grid, int rows);

}  // namespace tarvel::ui
