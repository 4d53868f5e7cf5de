// A banded report on a dbase::Table: a title band printed once at the top of
// the first page, an optional group band (printed whenever the group's key
// changes, optionally on a new page and again at the top of each further
// page of the group) and a detail band printed for every row that its
// beforePrint handler lets through. Texts are labels, fields of the current
// row, computed expressions or the running count of printed detail lines.
//
// Positions and sizes are in report pixels (96 per inch, as on the screen at
// 100 %); the page is A4 portrait with 10 mm margins unless set otherwise.
// Text that does not fit its width is cut at the width's edge, unless its
// element wraps: then it is broken into lines at word boundaries and the band
// grows to hold them, so that a long text never runs into its neighbour or
// into the next band. Lines are broken once, when the report runs, with the
// metrics of a 96-dpi device; every device then draws the same lines.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

class QPainter;
class QPagedPaintDevice;
class QWidget;

namespace tarvel::ui {

class BandReport {
 public:
  struct Element {
    enum class Kind { Label, Field, Expression, Count };
    Kind kind = Kind::Label;
    QString text;                         // Label
    std::string field;                    // Field
    std::function<QString()> expression;  // Expression
    int x = 0;
    int width = 0;  // 0: to the band's right edge
    int y = 0;      // from the band's top
    double points = 9;
    bool bold = false;
    bool wrap = false;
    Qt::Alignment alignment = Qt::AlignLeft;
  };

  struct Band {
    int height = 19;
    std::vector<Element> elements;
    // Returns false to leave the band out this time.
    std::function<bool()> beforePrint;
    std::function<void()> afterPrint;

    Band& label(const QString& text, int x, double points = 9, int y = 0);
    Band& fieldText(const std::string& field, int x, int width = 0, double points = 9,
                    int y = 0);
    Band& expression(std::function<QString()> fn, int x, int width = 0, double points = 9,
                     int y = 0);
    Band& count(int x, int width = 0, double points = 9, int y = 0);
    // The last element added wraps its text (and stretches the band).
    Band& wrap();
    Band& bold();
  };

  struct Page {
    struct Text {
      QRectF rect;  // report pixels on the page
      QString text;  // one line
      QFont font;    // its size in points at 96 dpi
      Qt::Alignment alignment;
    };
    std::vector<Text> texts;
    QStringList lines() const;  // the texts, one band line each, joined by " | "
  };

  BandReport();

  void setTable(dbase::Table* table) { table_ = table; }
  // Rows of the table in the order to print (row indices); by default the
  // table's own order from its first row.
  void setRowOrder(std::vector<int> rows) { order_ = std::move(rows); }
  // A report on an empty table has no pages (nothing to preview or print).
  void setPrintIfEmpty(bool print) { printIfEmpty_ = print; }
  // Page size and margins in tenths of a millimetre.
  void setPage(int width, int length, int left, int top, int right, int bottom);
  void setFontFamily(const QString& family) { family_ = family; }
  // The name the printer's queue and the print dialog's PDF file take.
  void setDocumentName(const QString& name) { documentName_ = name; }

  Band& title() { return title_; }
  Band& detail() { return detail_; }
  // The group band; `key` gives the group of the current row.
  Band& group(std::function<QString()> key, bool newPage = true, bool repeatOnNewPage = true);

  // Runs the report over the table and returns its pages (beforePrint and
  // afterPrint handlers run, the table's cursor moves).
  std::vector<Page> run();
  // Runs the report and draws its pages on a printer or another paged
  // device; returns the number of pages (0: nothing to draw; -1: the device
  // could not be drawn on).
  int print(QPagedPaintDevice* device);
  void paintPage(QPainter* painter, const Page& page, double scale) const;
  // The modal preview from which the user prints or saves a PDF. Returns at
  // once (showing nothing) when the report has no pages; true when the pages
  // were printed, false when the preview was closed without printing.
  bool preview(QWidget* parent = nullptr);

  // Size of the page in report pixels.
  QSizeF pageSize() const;

 private:
  double toPixels(int tenthsMm) const { return tenthsMm / 254.0 * 96.0; }
  // The band's texts for the current row, with tops from the band's top,
  // and the height the band takes (more than its own when a text wraps).
  struct Laid {
    std::vector<Page::Text> texts;
    double height = 0;
  };
  Laid layOut(const Band& band, int count) const;
  void place(const Band& band, Laid laid, Page& page, double& y);

  dbase::Table* table_ = nullptr;
  std::vector<int> order_;
  bool printIfEmpty_ = false;
  int pageWidth_ = 2100, pageLength_ = 2970;
  int left_ = 100, top_ = 100, right_ = 100, bottom_ = 100;
  QString family_ = QStringLiteral("Arial");
  QString documentName_;
  Band title_;
  Band detail_;
  std::optional<Band> group_;
  std::function<QString()> groupKey_;
  bool groupNewPage_ = true;
  bool groupRepeat_ = true;
};

}  // namespace tarvel::ui
