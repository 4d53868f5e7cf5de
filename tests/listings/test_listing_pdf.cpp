// The listings as printed: tools/listing-pdf writes the PDF of a data
// folder's course, and its text (pdftotext) and pages are checked; the
// page geometry of the awkward cases is checked on the report itself.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "listings/listas.hpp"
#include "listings/listasb.hpp"
#include "students.hpp"

namespace tarvel::listings::test {
namespace {

// A fresh temporary directory per test holds the data folder under datos/ and the PDF path the
// tool writes to, so tests never see each other's students or output.
class ListingPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The trailing slash is kept; the same string is passed to makeDataFolder, to the tool, and to
    // pointConnectionAt in the layout test.
    folder = dir.path().toStdString() + "/datos/";
    makeDataFolder(db, folder);
    out = dir.filePath("listado.pdf");
  }

  // status is the tool's exit code; pages stays empty whenever that code is not 0, because print
  // returns before reading the PDF.
  struct Printed {
    int status = -1;
    // Each page's lines, columns joined by "|" (runs of blanks in the
    // layout text), empty lines dropped.
    std::vector<QStringList> pages;
  };

  // Runs the tool as FOLDER COURSE OUT followed by the options, then reads the PDF back through
  // pdftotext in layout mode.
  Printed print(const QStringList& options, const std::string& course = "MESO1") {
    Printed p;
    // Removing the old PDF first means a failed run cannot leave an earlier test's file behind,
    // which the no-report test relies on when it checks that the file is absent.
    QFile::remove(out);
    QProcess tool;
    tool.start(
        LISTING_PDF_TOOL,
        QStringList{QString::fromStdString(folder), QString::fromStdString(course), out} + options);
    // On a timeout the expectation fails, but the exit code is still read and compared by the
    // caller.
    EXPECT_TRUE(tool.waitForFinished(30000));
    p.status = tool.exitCode();
    if (p.status != 0) return p;
    QProcess text;
    text.start(PDFTOTEXT, {"-layout", out, "-"});
    EXPECT_TRUE(text.waitForFinished(30000));
    // pdftotext ends every page with a form feed, so "p1\fp2\f" splits into "p1", "p2" and a blank
    // third piece, which is then dropped.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.pop_back();
    for (const QString& page : pages) {
      QStringList lines;
      for (const QString& line : page.split('\n')) {
        // Column gaps in layout text are two or more blanks, so "1    1A    CANO    HIS" becomes
        // "1|1A|CANO|HIS"; single blanks inside a title or a name survive.
        const QString cells = line.trimmed().replace(QRegularExpression(" {2,}"), "|");
        if (!cells.isEmpty()) lines << cells;
      }
      p.pages.push_back(lines);
    }
    // The tool's count and the file's pages agree.
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toInt(),
              int(p.pages.size()));
    return p;
  }

  QTemporaryDir dir;
  dbase::Database db;
  std::string folder;
  QString out;
};

// The one-list headings as print turns them into cells; the per-group listing leaves out Grupo.
const QString kHeadings = "Nº|Grupo|Nombre|Asignaturas";

// DIAZ is in MESO2 and ABAD in group A, so only CANO and PEREZ are numbered, in name order; CANO's
// empty first slot leaves just HIS.
TEST_F(ListingPdfTest, OneListOfAGroupNumbersOnlyItsStudents) {
  addStudents(db, {{"PEREZ", "1A", "MESO1", {{"ING", "a"}, {"MAT", "b"}}},
                   {"ABAD", "A", "MESO1", {{"LEN", "a"}}},
                   {"CANO", "1A", "MESO1", {{"", ""}, {"HIS", "a"}}},
                   {"DIAZ", "1A", "MESO2", {{"LEN", "a"}}}});
  const Printed p = print({"--group", "1A"});
  ASSERT_EQ(p.status, 0);
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(p.pages[0], (QStringList{"Listado de alumnos de MESO1 del grupo 1A", kHeadings,
                                     "1|1A|CANO|HIS", "2|1A|PEREZ|ING, MAT"}));
}

// The sizes in points are the printed sizes, whatever the device's
// resolution (the tool draws at 600 dpi).
TEST_F(ListingPdfTest, TextIsPrintedAtItsPointSize) {
  addStudents(db, {{"PEREZ", "A", "MESO1", {{"ING", "a"}}}});
  ASSERT_EQ(print({}).status, 0);
  QProcess text;
  text.start(PDFTOTEXT, {"-bbox", out, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString boxes = QString::fromUtf8(text.readAllStandardOutput());
  // Finds the first box whose word matches in the -bbox XHTML and returns yMax minus yMin; a word
  // that is missing gives -1, which fails the comparison.
  auto height = [&](const QString& word) {
    const QRegularExpression re("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">" +
                                QRegularExpression::escape(word) + "<");
    const auto m = re.match(boxes);
    return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : -1.0;
  };
  // A font's box is a little taller than its size.
  EXPECT_NEAR(height("PEREZ"), 9 * 1.17, 1.5);
  EXPECT_NEAR(height("Asignaturas"), 10 * 1.17, 1.5);
  EXPECT_NEAR(height("Listado"), 12 * 1.17, 1.5);
}

TEST_F(ListingPdfTest, SubjectAndDivisionMustShareASlot) {
  // ABAD has MAT only with division a and b only beside ING, so ABAD is left out; BRAVO and CANO
  // each have MAT with b in the same slot.
  addStudents(db, {{"ABAD", "A", "MESO1", {{"ING", "b"}, {"LEN", "a"}, {"MAT", "a"}}},
                   {"BRAVO", "A", "MESO1", {{"MAT", "b"}}},
                   {"CANO", "B", "MESO1", {{"LEN", "a"}, {"MAT", "b"}}}});
  const Printed p = print({"--subject", "MAT", "--division", "b"});
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.pages[0], (QStringList{"Listado de alumnos de MESO1 con la asignatura MAT división b",
                                     kHeadings, "1|A|BRAVO|MAT", "2|B|CANO|LEN, MAT"}));
}

TEST_F(ListingPdfTest, ADivisionWithoutSubjectPrintsNobody) {
  addStudents(db, {{"ABAD", "A", "MESO1", {{"MAT", "b"}}}});
  // The output is a single page with only the title and headings, and no rows.
  const Printed p = print({"--division", "b"});
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.pages, (std::vector<QStringList>{{"Listado de alumnos de MESO1", kHeadings}}));
}

TEST_F(ListingPdfTest, WithoutSubjectsTheHeadingStaysAndTheCellsAreEmpty) {
  addStudents(db, {{"ABAD", "A", "MESO1", {{"MAT", "b"}, {"ING", "a"}}}});
  // With --no-subjects the row keeps three cells, because the empty subjects cell adds no column
  // to the layout text.
  const Printed p = print({"--no-subjects"});
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.pages[0], (QStringList{"Listado de alumnos de MESO1", kHeadings, "1|A|ABAD"}));
}

// OTRO belongs to MESO2 and is skipped. Group A prints before B, and B's first student is numbered
// 3, not 1. The second page has no title.
TEST_F(ListingPdfTest, EachGroupStartsAPageAndTheNumbersRunOn) {
  addStudents(db, {{"PEREZ", "B", "MESO1", {{"ING", "a"}}},
                   {"ABAD", "A", "MESO1", {{"", ""}, {"ING", "a"}, {"", ""}, {"MAT", "b"}}},
                   {"BRAVO", "A", "MESO1", {{"LEN", "a"}}},
                   {"OTRO", "A", "MESO2", {{"LEN", "a"}}}});
  const Printed p = print({"--separate-groups"});
  ASSERT_EQ(p.status, 0);
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_EQ(p.pages[0], (QStringList{"Listado de alumnos de MESO1", "Grupo: A",
                                     "Nº|Nombre|Asignaturas", "1|ABAD|ING, MAT", "2|BRAVO|LEN"}));
  EXPECT_EQ(p.pages[1], (QStringList{"Grupo: B", "Nº|Nombre|Asignaturas", "3|PEREZ|ING"}));
}

TEST_F(ListingPdfTest, AGroupOfTwoCharactersKeepsItsOwnPage) {
  addStudents(db, {{"ABAD", "1A", "MESO1", {{"ING", "a"}}},
                   {"BRAVO", "1B", "MESO1", {{"ING", "a"}}},
                   {"CANO", "1A", "MESO1", {{"MAT", "a"}}}});
  // Only CANO is both in 1A and has MAT; the title names both the group and the subject filter.
  const Printed p = print({"--separate-groups", "--group", "1A", "--subject", "MAT"});
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(
      p.pages,
      (std::vector<QStringList>{{"Listado de alumnos de MESO1 del grupo 1A con la asignatura MAT",
                                 "Grupo: 1A", "Nº|Nombre|Asignaturas", "1|CANO|MAT"}}));
}

// The group box's text is compared as the table stores groups, so a blank
// typed after the group does not leave its page empty.
TEST_F(ListingPdfTest, AGroupTypedWithATrailingBlankListsItsStudents) {
  addStudents(db, {{"ABAD", "A", "MESO1", {{"ING", "a"}}},
                   {"PEREZ", "B", "MESO1", {{"MAT", "a"}}},
                   {"BRAVO", "A", "MESO1", {{"LEN", "a"}}}});
  // "A " is typed with a trailing blank; it must match the stored "A" in both listings.
  const Printed perGroup = print({"--separate-groups", "--group", "A "});
  ASSERT_EQ(perGroup.status, 0);
  EXPECT_EQ(perGroup.pages,
            (std::vector<QStringList>{{"Listado de alumnos de MESO1 del grupo A", "Grupo: A",
                                       "Nº|Nombre|Asignaturas", "1|ABAD|ING", "2|BRAVO|LEN"}}));
  const Printed oneList = print({"--group", "A "});
  ASSERT_EQ(oneList.status, 0);
  EXPECT_EQ(oneList.pages, (std::vector<QStringList>{{"Listado de alumnos de MESO1 del grupo A",
                                                      kHeadings, "1|A|ABAD|ING", "2|A|BRAVO|LEN"}}));
}

// The column positions were laid out for Arial's metrics; the report is
// printed in a font that has them.
TEST_F(ListingPdfTest, PrintedInAFontWithArialsMetrics) {
  addStudents(db, {{"ABAD", "A", "MESO1", {{"ING", "a"}}}});
  ASSERT_EQ(print({}).status, 0);
  QProcess fonts;
  // pdffonts is expected beside pdftotext, and its path is made by replacing the tool's name in
  // PDFTOTEXT.
  fonts.start(QString(PDFTOTEXT).replace("pdftotext", "pdffonts"), {out});
  ASSERT_TRUE(fonts.waitForFinished(30000));
  const QString listed = QString::fromUtf8(fonts.readAllStandardOutput());
  // Liberation Sans shares Arial's metrics, so either name is accepted; DejaVu would shift the
  // columns.
  EXPECT_TRUE(listed.contains("LiberationSans") || listed.contains("Arial")) << listed.toStdString();
  EXPECT_FALSE(listed.contains("DejaVu")) << listed.toStdString();
}

TEST_F(ListingPdfTest, ACourseWithoutStudentsGivesNoReport) {
  addStudents(db, {{"ABAD", "A", "MESO2", {}}});
  // ABAD is only in MESO2, so MESO1 has nobody, and both listing kinds exit with 1 without writing
  // a file.
  for (const QStringList& options : {QStringList{}, QStringList{"--separate-groups"}}) {
    EXPECT_EQ(print(options).status, 1);
    EXPECT_FALSE(QFile::exists(out));
  }
  // So does a typed group nobody is in, for the per-group listing.
  addStudents(db, {{"BRAVO", "A", "MESO1", {}}});
  // BRAVO is in A, so a typed group B leaves the per-group listing empty.
  EXPECT_EQ(print({"--separate-groups", "--group", "B"}).status, 1);
  // An unknown option gives exit code 2, distinct from the empty-report code 1.
  EXPECT_EQ(print({"--bad"}).status, 2);
}

TEST_F(ListingPdfTest, HundredsOfStudentsOverManyPages) {
  // generatedCourse places student i in group i % 3, so A, B and C each get 100 students.
  addStudents(db, generatedCourse("MESO1", 300, 3));
  const Printed p = print({"--separate-groups"});
  ASSERT_EQ(p.status, 0);
  ASSERT_GE(p.pages.size(), 6u);
  // Every page opens with its group band (after the title on the first);
  // the numbers run 1 to 300 without a gap across pages and groups.
  int expected = 1;
  QStringList groups;
  for (std::size_t i = 0; i < p.pages.size(); ++i) {
    const QStringList& lines = p.pages[i];
    const int band = i == 0 ? 1 : 0;
    ASSERT_GT(lines.size(), band + 2);
    ASSERT_TRUE(lines[band].startsWith("Grupo: ")) << lines[band].toStdString();
    groups << lines[band];
    EXPECT_EQ(lines[band + 1], "Nº|Nombre|Asignaturas");
    // The first cell of a row is its running number.
    for (int l = band + 2; l < lines.size(); ++l)
      EXPECT_EQ(lines[l].section('|', 0, 0).toInt(), expected++) << lines[l].toStdString();
  }
  // 300 rows numbered from 1 leave expected at 301.
  EXPECT_EQ(expected, 301);
  // A group that spans several pages repeats its band on each page, so duplicates are removed
  // before the order A, B, C is checked.
  groups.removeDuplicates();
  EXPECT_EQ(groups, (QStringList{"Grupo: A", "Grupo: B", "Grupo: C"}));

  const Printed list = print({});
  ASSERT_EQ(list.status, 0);
  EXPECT_GE(list.pages.size(), 6u);
  EXPECT_EQ(list.pages[0][1], kHeadings);
}

// Long texts wrap inside their column and push the next line down: no text
// of a page is drawn over another one.
class ListingLayoutTest : public ListingPdfTest {
 protected:
  // Width of a text on the report's 96-dpi pixels.
  static double advance(const ui::BandReport::Page::Text& t) {
    // 3780 dots per metre is about 96 dpi (3780 / 39.37 ≈ 96.0), so the metrics come out in the
    // report's pixel units.
    static QImage device = [] {
      QImage i(1, 1, QImage::Format_RGB32);
      i.setDotsPerMeterX(3780);
      i.setDotsPerMeterY(3780);
      return i;
    }();
    return QFontMetricsF(t.font, &device).horizontalAdvance(t.text);
  }
  // Texts are cut at their rectangle's edge.
  static double drawnWidth(const ui::BandReport::Page::Text& t) {
    // A text that is wider than its rectangle only covers the rectangle's width.
    return std::min(t.rect.width(), advance(t));
  }

  static void expectNoOverlap(const std::vector<ui::BandReport::Page>& pages) {
    for (std::size_t n = 0; n < pages.size(); ++n) {
      const auto& texts = pages[n].texts;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
          const auto& a = texts[i];
          const auto& b = texts[j];
          // An empty text draws nothing and cannot overlap anything.
          if (a.text.isEmpty() || b.text.isEmpty()) continue;
          // The 0.5 px allows for rounding where one text ends exactly where the next begins;
          // otherwise, tops 12 px or more apart count as different lines.
          const bool sideBySide = a.rect.left() + drawnWidth(a) <= b.rect.left() + 0.5 ||
                                  b.rect.left() + drawnWidth(b) <= a.rect.left() + 0.5;
          const bool lineApart = std::abs(a.rect.top() - b.rect.top()) >= 12;
          EXPECT_TRUE(sideBySide || lineApart) << "page " << n + 1 << ": \"" << a.text.toStdString()
                                               << "\" and \"" << b.text.toStdString() << "\"";
        }
      }
    }
  }

  static QString allText(const std::vector<ui::BandReport::Page>& pages) {
    QStringList out;
    for (const auto& page : pages) out << page.lines();
    return out.join('\n');
  }
};

TEST_F(ListingLayoutTest, LongNamesAndTwentySubjectsWrapWithoutOverlap) {
  Student longest{"Fernández-Villaseñor Peñalosa, María Ángeles Íñiga", "1A", "MESO1", {}};
  // QString counts UTF-16 units, so the accented letters count once each, although they take more
  // bytes in UTF-8.
  ASSERT_EQ(QString::fromStdString(longest.name).size(), 50);
  // The codes run AS11 to AS30, four characters each: 17 codes plus 16 separators of ", " make 68
  // + 32 = 100, so AS27 is the last code shown.
  for (int k = 1; k <= 20; ++k) longest.subjects.emplace_back("AS" + std::to_string(10 + k), "a");
  std::vector<Student> students = generatedCourse("MESO1", 120, 2);
  // The 60 copies of the longest student push both listings over more than three pages.
  for (int i = 0; i < 60; ++i) students.push_back(longest);  // over several pages
  addStudents(db, students);

  data::SharedState state;
  data::pointConnectionAt(state.Database, folder);
  state.CourseTnc = "MESO1";
  // A default filter: all groups and subjects, with the subjects column shown.
  TListadosForm one(nullptr, state, {});
  TListadosbForm perGroup(nullptr, state, {});
  // run() lays the pages out in memory, so the texts and rectangles can be checked without a
  // printer.
  for (ui::BandReport* report : {&one.QR(), &perGroup.QR()}) {
    const auto pages = report->run();
    ASSERT_GT(pages.size(), 3u);
    expectNoOverlap(pages);
    const QString text = allText(pages);
    EXPECT_TRUE(text.contains("Fernández-Villaseñor Peñalosa, María"));
    EXPECT_TRUE(text.contains("Ángeles"));
    EXPECT_TRUE(text.contains("Íñiga"));
    // 100 characters: the seventeenth subject is the last one shown.
    EXPECT_TRUE(text.contains("AS26, AS27"));
    EXPECT_FALSE(text.contains("AS28"));
    // Nothing is cut at its column's edge.
    for (const auto& page : pages)
      for (const auto& t : page.texts)
        EXPECT_LE(advance(t), t.rect.width()) << t.text.toStdString();
    // Nothing below the bottom margin.
    const double bottom = report->pageSize().height() - 100 / 254.0 * 96.0;
    for (const auto& page : pages)
      for (const auto& t : page.texts) EXPECT_LE(t.rect.top() + 14, bottom);
  }
}

}  // namespace
}  // namespace tarvel::listings::test
