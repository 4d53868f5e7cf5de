#include "platform/band_report.hpp"

#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace tarvel::ui {

namespace {

BandReport::Element makeElement(BandReport::Element::Kind kind, int x, int width,
                                double points) {
  BandReport::Element e;
  e.kind = kind;
  e.x = x;
  e.width = width;
  e.points = points;
  return e;
}

}  // namespace

BandReport::Band& BandReport::Band::label(const QString& text, int x, double points, int y) {
  Element e = makeElement(Element::Kind::Label, x, 0, points);
  e.text = text;
  e.y = y;
  elements.push_back(e);
  return *this;
}

BandReport::Band& BandReport::Band::fieldText(const std::string& field, int x, int width,
                                              double points, int y) {
  Element e = makeElement(Element::Kind::Field, x, width, points);
  e.field = field;
  e.y = y;
  elements.push_back(e);
  return *this;
}

BandReport::Band& BandReport::Band::expression(std::function<QString()> fn, int x, int width,
                                               double points, int y) {
  Element e = makeElement(Element::Kind::Expression, x, width, points);
  e.expression = std::move(fn);
  e.y = y;
  elements.push_back(e);
  return *this;
}

BandReport::Band& BandReport::Band::count(int x, int width, double points, int y) {
  Element e = makeElement(Element::Kind::Count, x, width, points);
  e.y = y;
  elements.push_back(e);
  return *this;
}

QStringList BandReport::Page::lines() const {
  // Texts at the same height form one line, left to right.
  std::vector<const Text*> sorted;
  for (const Text& t : texts) sorted.push_back(&t);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Text* a, const Text* b) {
    if (std::abs(a->rect.top() - b->rect.top()) > 0.5) return a->rect.top() < b->rect.top();
    return a->rect.left() < b->rect.left();
  });
  QStringList out;
  double lineTop = -1e9;
  for (const Text* t : sorted) {
    if (std::abs(t->rect.top() - lineTop) > 0.5 || out.isEmpty()) {
      out << t->text;
      lineTop = t->rect.top();
    } else {
      out.back() += QStringLiteral(" | ") + t->text;
    }
  }
  return out;
}

BandReport::BandReport() {
  title_.height = 83;
}

void BandReport::setPage(int width, int length, int left, int top, int right, int bottom) {
  pageWidth_ = width;
  pageLength_ = length;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

BandReport::Band& BandReport::group(std::function<QString()> key, bool newPage,
                                    bool repeatOnNewPage) {
  groupKey_ = std::move(key);
  groupNewPage_ = newPage;
  groupRepeat_ = repeatOnNewPage;
  if (!group_) {
    group_.emplace();
    group_->height = 56;
  }
  return *group_;
}

QSizeF BandReport::pageSize() const { return {toPixels(pageWidth_), toPixels(pageLength_)}; }

void BandReport::emitBand(const Band& band, std::vector<Page>& pages, double& y, int count) {
  const double left = toPixels(left_);
  const double bandWidth = toPixels(pageWidth_ - left_ - right_);
  for (const Element& e : band.elements) {
    QString text;
    switch (e.kind) {
      case Element::Kind::Label: text = e.text; break;
      case Element::Kind::Field:
        text = table_ ? QString::fromStdString(table_->field(e.field).asString()) : QString();
        break;
      case Element::Kind::Expression: text = e.expression ? e.expression() : QString(); break;
      case Element::Kind::Count: text = QString::number(count); break;
    }
    QFont font(family_);
    font.setFamilies({family_, QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(e.points);
    font.setBold(e.bold);
    const double width = e.width > 0 ? e.width : bandWidth - e.x;
    const double height = std::max(1.0, double(band.height - e.y));
    pages.back().texts.push_back(
        {QRectF(left + e.x, y + e.y, width, height), text, font, e.alignment});
  }
  y += band.height;
  if (band.afterPrint) band.afterPrint();
}

std::vector<BandReport::Page> BandReport::run() {
  std::vector<Page> pages;
  if (!table_ || !table_->active()) return pages;
  std::vector<int> rows = order_;
  if (rows.empty()) {
    for (int r = 0; r < table_->recordCount(); ++r) rows.push_back(r);
  }
  if (rows.empty() && !printIfEmpty_) return pages;

  const double top = toPixels(top_);
  const double bottom = toPixels(pageLength_ - bottom_);
  double y = top;
  pages.emplace_back();
  auto newPage = [&] {
    pages.emplace_back();
    y = top;
  };
  auto fits = [&](const Band& band) { return y + band.height <= bottom + 0.01; };

  if (!title_.beforePrint || title_.beforePrint()) emitBand(title_, pages, y, 0);

  int count = 0;
  bool firstGroup = true;
  QString currentGroup;
  for (int row : rows) {
    table_->moveToRow(row);
    if (group_ && groupKey_) {
      const QString key = groupKey_();
      if (firstGroup || key != currentGroup) {
        if (!firstGroup && groupNewPage_) newPage();
        if (!fits(*group_)) newPage();
        currentGroup = key;
        firstGroup = false;
        if (!group_->beforePrint || group_->beforePrint()) emitBand(*group_, pages, y, count);
      }
    }
    if (detail_.beforePrint && !detail_.beforePrint()) continue;
    ++count;
    if (!fits(detail_)) {
      newPage();
      if (group_ && groupKey_ && groupRepeat_) emitBand(*group_, pages, y, count - 1);
    }
    emitBand(detail_, pages, y, count);
  }
  return pages;
}

void BandReport::paintPage(QPainter* painter, const Page& page, double scale) const {
  painter->save();
  painter->scale(scale, scale);
  painter->setPen(Qt::black);
  for (const Page::Text& t : page.texts) {
    painter->setFont(t.font);
    painter->drawText(t.rect, int(t.alignment | Qt::AlignTop) | Qt::TextSingleLine, t.text);
  }
  painter->restore();
}

void BandReport::print(QPagedPaintDevice* device) {
  const std::vector<Page> pages = run();
  if (pages.empty()) return;
  QPainter painter(device);
  // Report pixels to device pixels; the device's own margins are taken off.
  const double scale = device->logicalDpiX() / 96.0;
  const QPageLayout layout = device->pageLayout();
  const QRectF paint = layout.paintRectPixels(device->logicalDpiX());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) device->newPage();
    painter.save();
    painter.translate(-paint.left(), -paint.top());
    paintPage(&painter, pages[i], scale);
    painter.restore();
  }
}

void BandReport::preview(QWidget* parent) {
  if (run().empty()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QSizeF(pageWidth_ / 10.0, pageLength_ / 10.0),
                                QPageSize::Millimeter));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setFullPage(true);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Vista previa"));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [this](QPrinter* p) { print(p); });
  dialog.exec();
}

}  // namespace tarvel::ui
