// Column titles of DataGrid, drawn as buttons: one to three lines per title
// and, over a family of columns, a common title spanning them.
#pragma once

#include <QHeaderView>

namespace tarvel::ui {

class GridModel;

class GridHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit GridHeader(QWidget* parent = nullptr);

  // Pixels a title line needs beside its text: the button's edges and a
  // little air.
  static constexpr int kTitleMargins = 4;

  void setTitleLines(int lines);
  int titleLines() const { return lines_; }
  void setTitleAlignment(Qt::Alignment alignment);
  Qt::Alignment titleAlignment() const { return alignment_; }
  // Pixels at the left covered by the fixed columns; common titles are centred
  // on the part of their span that is not covered.
  void setCoveredLeft(int pixels);
  // A line on the right edge of the last title (the fixed columns' border).
  void setEdgeLine(bool on) { edgeLine_ = on; }

  bool hasFamilies() const;
  // The common title over a family of columns and the band it is drawn on,
  // in viewport coordinates (empty for a column of no family).
  QString familyOf(int logicalIndex) const;
  QRect familyBand(int logicalIndex) const;
  // Whether what can be seen of the band holds the common title whole (else
  // it is drawn shortened with an ellipsis).
  bool familyTitleWhole(int logicalIndex) const;
  // The family band's height (0 without families).
  int familyHeight() const;
  QSize sizeHint() const override;

 signals:
  // A title (not the common title above it) was clicked.
  void titleClicked(int logicalIndex);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const GridModel* gridModel() const;
  QRect familyTextArea(int logicalIndex) const;
  void paintFamily(QPainter* painter, int logicalIndex) const;
  void paintButton(QPainter* painter, const QRect& rect, const QColor& colour,
                   bool pressed) const;
  int lineHeight() const;
  int lastVisibleVisual() const;

  static constexpr int kFamilyPadding = 3;
  int lines_ = 1;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  int coveredLeft_ = 0;
  int pressed_ = -1;
  bool edgeLine_ = false;
};

}  // namespace tarvel::ui
