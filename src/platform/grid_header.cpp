#include "platform/grid_header.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/grid_model.hpp"
#include "platform/look.hpp"

namespace tarvel::ui {

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // Clicks are ours: the view's own reaction (selecting a whole column) would
  // move the table's cursor.
  setSectionsClickable(false);
  setHighlightSections(false);
  setSectionResizeMode(QHeaderView::Interactive);
  setDefaultAlignment(Qt::AlignCenter);
  setMinimumSectionSize(4);
}

const GridModel* GridHeader::gridModel() const { return qobject_cast<const GridModel*>(model()); }

void GridHeader::setTitleLines(int lines) {
  lines_ = std::clamp(lines, 1, 3);
  updateGeometry();
  viewport()->update();
}

void GridHeader::setTitleAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  viewport()->update();
}

void GridHeader::setCoveredLeft(int pixels) {
  coveredLeft_ = pixels;
  viewport()->update();
}

QString GridHeader::familyOf(int logicalIndex) const {
  const GridModel* m = gridModel();
  if (!m || logicalIndex < 0 || logicalIndex >= m->columnCount()) return {};
  return m->column(logicalIndex).family;
}

bool GridHeader::hasFamilies() const {
  const GridModel* m = gridModel();
  if (!m) return false;
  for (const GridColumn& c : m->columns())
    if (!c.family.isEmpty()) return true;
  return false;
}

int GridHeader::lineHeight() const { return fontMetrics().height(); }

int GridHeader::familyHeight() const { return hasFamilies() ? lineHeight() + 6 : 0; }

QSize GridHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  size.setHeight(familyHeight() + lines_ * lineHeight() + 6);
  return size;
}

void GridHeader::paintButton(QPainter* p, const QRect& r, const QColor& colour,
                             bool pressed) const {
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, pressed ? colour.darker(112) : colour.lighter(112));
  fill.setColorAt(1, pressed ? colour : colour.darker(104));
  p->fillRect(r, fill);
  const QColor light = pressed ? colour.darker(130) : colour.lighter(135);
  const QColor dark = pressed ? colour.lighter(120) : colour.darker(150);
  p->setPen(light);
  p->drawLine(r.topLeft(), r.topRight());
  p->drawLine(r.topLeft(), r.bottomLeft());
  p->setPen(dark);
  p->drawLine(r.bottomLeft(), r.bottomRight());
  p->drawLine(r.topRight(), r.bottomRight());
}

QRect GridHeader::familyBand(int logical) const {
  const QString family = familyOf(logical);
  if (family.isEmpty()) return {};
  // The family's span: the neighbouring sections (in visual order) that
  // share its name.
  const int visual = visualIndex(logical);
  int first = visual, last = visual;
  while (first > 0 && familyOf(logicalIndex(first - 1)) == family) --first;
  while (last + 1 < count() && familyOf(logicalIndex(last + 1)) == family) ++last;
  int ownLines = 1;
  if (const GridModel* m = gridModel())
    for (int v = first; v <= last; ++v)
      ownLines = std::max(ownLines, int(m->column(logicalIndex(v)).title.count('~')) + 1);
  while (first < visual && isSectionHidden(logicalIndex(first))) ++first;
  while (last > visual && isSectionHidden(logicalIndex(last))) --last;
  const int left = sectionViewportPosition(logicalIndex(first));
  int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
  // A family of few columns at the end (a course of two groups) would cut its
  // title to an ellipsis: its band goes on over the free space after the last
  // column, as far as the title needs.
  const int textWidth = fontMetrics().horizontalAdvance(family);
  if (last == lastVisibleVisual())
    right = std::max(right, std::min(left + textWidth + 2 * kFamilyPadding, viewport()->width()));
  // Still too narrow, the title wraps onto the lines that the family's own
  // titles leave free (a G column's title takes one line of the three).
  const int seen = std::min(right, viewport()->width()) - std::max(left, coveredLeft_) -
                   2 * kFamilyPadding;
  int lines = 1;
  if (textWidth > seen && seen > 0) {
    const QRect wrapped =
        fontMetrics().boundingRect(QRect(0, 0, seen, 1 << 16), Qt::TextWordWrap, family);
    lines = std::clamp((wrapped.height() + lineHeight() - 1) / lineHeight(), 1,
                       1 + std::max(0, lines_ - ownLines));
  }
  return QRect(left, 0, right - left, familyHeight() + (lines - 1) * lineHeight());
}

QRect GridHeader::familyTextArea(int logical) const {
  // What can be seen of the band: the fixed columns cover its left.
  const QRect band = familyBand(logical);
  QRect visible = band.intersected(
      QRect(coveredLeft_, band.top(), viewport()->width() - coveredLeft_, band.height()));
  if (visible.isEmpty()) visible = band;
  return visible.adjusted(kFamilyPadding, 0, -kFamilyPadding, 0);
}

bool GridHeader::familyTitleWhole(int logical) const {
  const QRect area = familyTextArea(logical);
  const QRect needed =
      fontMetrics().boundingRect(area, Qt::TextWordWrap | Qt::AlignHCenter, familyOf(logical));
  return needed.width() <= area.width() && needed.height() <= area.height();
}

void GridHeader::paintFamily(QPainter* p, int logical) const {
  const QString family = familyOf(logical);
  const QColor familyColour = gridModel() ? gridModel()->titleColour()
                                          : model()->headerData(logical, Qt::Horizontal,
                                                                Qt::BackgroundRole)
                                                .value<QColor>();
  paintButton(p, familyBand(logical).adjusted(0, 0, -1, -1), familyColour, false);
  p->setPen(Qt::black);
  // Centred on what can be seen of it, on as many lines as the band has;
  // when it does not fit even so, from its start and shortened with an
  // ellipsis, so the user sees that there is more.
  const QRect area = familyTextArea(logical);
  if (familyTitleWhole(logical))
    p->drawText(area, Qt::AlignCenter | Qt::TextWordWrap, family);
  else
    p->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                fontMetrics().elidedText(family, Qt::ElideRight, area.width()));
}

void GridHeader::paintEvent(QPaintEvent* event) {
  QHeaderView::paintEvent(event);
  // The part of the last family's band beyond the last column belongs to no
  // section, so no paintSection draws it.
  const int last = lastVisibleVisual();
  if (last < 0) return;
  const int logical = logicalIndex(last);
  if (familyOf(logical).isEmpty()) return;
  const int end = sectionViewportPosition(logical) + sectionSize(logical);
  const QRect band = familyBand(logical);
  if (band.right() < end) return;
  QPainter p(viewport());
  p.setClipRect(QRect(end, band.top(), band.right() + 1 - end, band.height()));
  paintFamily(&p, logical);
}

void GridHeader::paintSection(QPainter* p, const QRect& rect, int logical) const {
  if (!rect.isValid()) return;
  p->save();
  p->setClipRect(rect);
  const QColor background = model()->headerData(logical, Qt::Horizontal, Qt::BackgroundRole)
                                .value<QColor>();
  const QColor text = model()->headerData(logical, Qt::Horizontal, Qt::ForegroundRole)
                          .value<QColor>();
  const QString family = familyOf(logical);
  QRect titleRect = rect;

  if (!family.isEmpty()) {
    paintFamily(p, logical);
    titleRect.setTop(rect.top() + familyBand(logical).height());
  }

  const bool pressed = pressed_ == logical;
  paintButton(p, titleRect.adjusted(0, 0, -1, -1), background, pressed);
  p->setPen(text);
  QRect textRect = titleRect.adjusted(3, 2, -3, -2);
  if (pressed) textRect.translate(1, 1);
  p->drawText(textRect, int(alignment_ | Qt::AlignVCenter) & ~int(Qt::AlignTop | Qt::AlignBottom),
              model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString());
  if (edgeLine_ && visualIndex(logical) == lastVisibleVisual()) {
    p->setPen(kEdgeColour);
    p->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    p->drawLine(rect.right() - 1, rect.top(), rect.right() - 1, rect.bottom());
  }
  p->restore();
}

int GridHeader::lastVisibleVisual() const {
  for (int v = count() - 1; v >= 0; --v)
    if (!isSectionHidden(logicalIndex(v))) return v;
  return -1;
}

void GridHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int logical = logicalIndexAt(event->position().toPoint());
    const bool inFamilyBand = event->position().y() < familyBand(logical).height();
    // The resize handle between two titles is not a button press.
    const int pos = event->position().toPoint().x();
    const bool onHandle = logical >= 0 &&
        (std::abs(pos - sectionViewportPosition(logical)) <= 3 ||
         std::abs(pos - sectionViewportPosition(logical) - sectionSize(logical)) <= 3);
    pressed_ = (inFamilyBand || onHandle) ? -1 : logical;
    viewport()->update();
  }
  QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = pressed_;
  pressed_ = -1;
  if (pressed >= 0 && event->button() == Qt::LeftButton &&
      logicalIndexAt(event->position().toPoint()) == pressed)
    emit titleClicked(pressed);
  viewport()->update();
  QHeaderView::mouseReleaseEvent(event);
}

}  // namespace tarvel::ui
