#include "platform/band_report.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QTextLayout>

#include "platform/look.hpp"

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

BandReport::Band& BandReport::Band::wrap() {
  if (!elements.empty()) elements.back().wrap = true;
  return *this;
}

BandReport::Band& BandReport::Band::bold() {
  if (!elements.empty()) elements.back().bold = true;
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

namespace {

// The device on which reports are laid out: report pixels are its pixels.
const QPaintDevice* layoutDevice() {
  static const QImage image = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    i.setDotsPerMeterX(3780);  // 96 dpi
    i.setDotsPerMeterY(3780);
    return i;
  }();
  return &image;
}

// Breaks text into lines no wider than `width` on the layout device; a word
// wider than the line is broken where it must be.
QStringList wrapLines(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font, const_cast<QPaintDevice*>(layoutDevice()));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A little room to spare: devices of another resolution may draw the
    // same line a hair wider.
    line.setLineWidth(std::max(1.0, width - 2));
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  if (lines.isEmpty()) lines << QString();
  return lines;
}

}  // namespace

BandReport::Laid BandReport::layOut(const Band& band, int count) const {
  Laid laid;
  laid.height = band.height;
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
    font.setFamilies(QStringList{family_} + sansFamilies());
    font.setPointSizeF(e.points);
    font.setBold(e.bold);
    // Unhinted glyphs keep their widths at every resolution, so lines broken
    // on the layout device fit on the printer too.
    font.setHintingPreference(QFont::PreferNoHinting);
    const double width = e.width > 0 ? e.width : bandWidth - e.x;
    const double height = std::max(1.0, double(band.height - e.y));
    if (!e.wrap) {
      laid.texts.push_back({QRectF(left + e.x, e.y, width, height), text, font, e.alignment});
      continue;
    }
    const QStringList lines = wrapLines(text, font, width);
    const double step =
        QFontMetricsF(font, const_cast<QPaintDevice*>(layoutDevice())).lineSpacing();
    for (int i = 0; i < lines.size(); ++i)
      laid.texts.push_back(
          {QRectF(left + e.x, e.y + i * step, width, height), lines[i], font, e.alignment});
    laid.height = std::max(laid.height, e.y + (lines.size() - 1) * step + height);
  }
  return laid;
}

void BandReport::place(const Band& band, Laid laid, Page& page, double& y) {
  for (Page::Text& t : laid.texts) {
    t.rect.translate(0, y);
    page.texts.push_back(std::move(t));
  }
  y += laid.height;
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
  // A band taller than a whole page goes on the page it starts, rather than
  // leaving empty pages behind it.
  auto fits = [&](const Laid& laid) { return y == top || y + laid.height <= bottom + 0.01; };

  if (!title_.beforePrint || title_.beforePrint())
    place(title_, layOut(title_, 0), pages.back(), y);

  int count = 0;
  bool firstGroup = true;
  QString currentGroup;
  for (int row : rows) {
    table_->moveToRow(row);
    if (group_ && groupKey_) {
      const QString key = groupKey_();
      if (firstGroup || key != currentGroup) {
        if (!firstGroup && groupNewPage_) newPage();
        currentGroup = key;
        firstGroup = false;
        if (!group_->beforePrint || group_->beforePrint()) {
          Laid laid = layOut(*group_, count);
          if (!fits(laid)) newPage();
          place(*group_, std::move(laid), pages.back(), y);
        }
      }
    }
    if (detail_.beforePrint && !detail_.beforePrint()) continue;
    ++count;
    Laid laid = layOut(detail_, count);
    if (!fits(laid)) {
      newPage();
      if (group_ && groupKey_ && groupRepeat_)
        place(*group_, layOut(*group_, count - 1), pages.back(), y);
    }
    place(detail_, std::move(laid), pages.back(), y);
  }
  return pages;
}

void BandReport::paintPage(QPainter* painter, const Page& page, double scale) const {
  painter->save();
  painter->scale(scale, scale);
  painter->setPen(Qt::black);
  // Sizes are points at 96 dpi, the report's pixels; the device turns points
  // into its own pixels, which the scale above already does.
  const double fontScale = 96.0 / std::max(1, painter->device()->logicalDpiY());
  for (const Page::Text& t : page.texts) {
    QFont font = t.font;
    font.setPointSizeF(t.font.pointSizeF() * fontScale);
    painter->setFont(font);
    painter->drawText(t.rect, int(t.alignment | Qt::AlignTop) | Qt::TextSingleLine, t.text);
  }
  painter->restore();
}

int BandReport::print(QPagedPaintDevice* device) {
  const std::vector<Page> pages = run();
  if (pages.empty()) return 0;
  QPainter painter(device);
  if (!painter.isActive()) return -1;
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
  return static_cast<int>(pages.size());
}

bool BandReport::preview(QWidget* parent) {
  if (run().empty()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QSizeF(pageWidth_ / 10.0, pageLength_ / 10.0),
                                QPageSize::Millimeter));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setFullPage(true);
  // The print dialog offers the name as the PDF file's; typed texts in it
  // must not lead the file into another folder, nor leave a blank before
  // ".pdf" (a group typed "A " names group A).
  QString docName = documentName_.simplified();
  docName.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("-"));
  if (docName.startsWith(QLatin1Char('.'))) docName.prepend(QLatin1Char('_'));
  // The dialog proposes the name up to its last dot, taking what follows for
  // an extension, and adds ".pdf": a subject "E.F" would leave "...E.pdf",
  // a dot in the course key most of the name. A name with a dot of its own
  // therefore carries ".pdf" already, and is proposed whole.
  if (docName.contains(QRegularExpression(QStringLiteral("\\.\\S")))) docName += QStringLiteral(".pdf");
  printer.setDocName(docName);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Vista previa"));
  // Big enough to read a whole page; the user may still resize it.
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    dialog.resize(std::min(area.width(), 900), area.height() * 9 / 10);
  }
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [this](QPrinter* p) { print(p); });
  // Without a printer the preview saves a PDF, and closes accepted even when
  // the user cancelled the file's name.
  const bool accepted = dialog.exec() == QDialog::Accepted;
  return accepted &&
         (printer.outputFormat() == QPrinter::NativeFormat || !printer.outputFileName().isEmpty());
}

}  // namespace tarvel::ui
