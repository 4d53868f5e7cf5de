/*
 * Rebuilds one course's rows of asigcur from the subjects its students take. collectCourseSubjects
 * walks ALUM once and builds two lists: the union of every student's codes, and the codes that
 * every non-annulled student shares. rebuildCourseSubjects first reads the course's highest N and
 * deletes blank-code rows. It then appends any missing subjects and, in ASIG order, sets each
 * course row's TIPO and renumbers the optional ones.
 */
#include "screens/subject_list.hpp"

#include <algorithm>

#include "data/tableset.hpp"
#include "text/text.hpp"

namespace tarvel::screens {

namespace {

// An empty string counts as blank too, since all_of holds on no characters.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// The non-empty subject slots of the current student, in slot order.
std::vector<std::string> slots(dbase::Table& alum) {
  std::vector<std::string> out;
  for (int k = 1; k <= data::kSubjectSlots; ++k) {
    std::string code = alum.field(data::asigField(k)).asString();
    if (!code.empty()) out.push_back(std::move(code));
  }
  return out;
}

}  // namespace

bool sameCode(const std::string& a, const std::string& b) { return text::equalFolded(a, b); }

bool listHolds(const std::vector<std::string>& list, const std::string& code) {
  const std::string key = text::fold(code);
  return std::any_of(list.begin(), list.end(),
                     [&key](const std::string& s) { return text::fold(s) == key; });
}

CourseSubjects collectCourseSubjects(dbase::Table& alum, dbase::Table& asigcur,
                                     const std::string& tnc) {
  CourseSubjects out;
  bool anyStudent = false;
  bool started = false;
  for (alum.first(); !alum.eof(); alum.next()) {
    if (alum.field("TNC").asString() != tnc) continue;
    anyStudent = true;
    // An annulled student still counts as a student, so a course whose students are all annulled
    // gets empty lists rather than the asigcur fallback.
    if (alum.field("ANULAR").asBoolean()) continue;
    const std::vector<std::string> own = slots(alum);
    for (const std::string& code : own)
      if (!listHolds(out.studentSubjects, code)) out.studentSubjects.push_back(code);
    // The first non-annulled student seeds the common list and later ones narrow it: A {MAT, ING}
    // and B {ING, FRA} give common {ING} and student list {MAT, ING, FRA}.
    if (!started) {
      out.commonSubjects = own;
      started = true;
    } else {
      // Exact: a code the student holds only in another letter case drops out.
      std::erase_if(out.commonSubjects, [&own](const std::string& code) {
        return std::find(own.begin(), own.end(), code) == own.end();
      });
    }
  }
  // The fallback lists the course's existing rows, so each of them ends up optional with nothing
  // common.
  if (!anyStudent) {
    asigcur.setIndexName("N");
    for (asigcur.first(); !asigcur.eof(); asigcur.next())
      if (asigcur.field("TNC").asString() == tnc)
        out.studentSubjects.push_back(asigcur.field("ASIG").asString());
  }
  return out;
}

void rebuildCourseSubjects(dbase::Database& db, const std::string& tnc, int& nextSubjectN) {
  dbase::Table asigcur(&db);
  asigcur.setTableName("asigcur.DBF");
  asigcur.open();

  asigcur.setFilter("TNC", tnc);
  asigcur.setIndexName("N");
  // On the course filter in N order, the last row holds the highest N.
  asigcur.last();
  nextSubjectN = asigcur.isEmpty() ? 0 : asigcur.field("N").asInteger();

  // The filter is dropped so that blank rows of every course go; the cursor advances only past
  // rows that stay.
  asigcur.clearFilter();
  asigcur.setIndexName("");
  asigcur.first();
  while (!asigcur.eof()) {
    if (blank(asigcur.field("ASIG").asString()))
      asigcur.remove();
    else
      asigcur.next();
  }
  asigcur.setFilter("TNC", tnc);

  dbase::Table alum(&db);
  alum.setTableName("ALUM.DBF");
  alum.open();
  alum.setFilter("TNC", tnc);
  const CourseSubjects lists = collectCourseSubjects(alum, asigcur, tnc);
  alum.close();

  asigcur.setIndexName("ASIG");
  std::vector<std::string> present;
  for (asigcur.first(); !asigcur.eof(); asigcur.next())
    present.push_back(asigcur.field("ASIG").asString());
  for (const std::string& code : lists.studentSubjects) {
    // This search is exact: a student code "mat" against a row "MAT" still appends a row.
    if (std::find(present.begin(), present.end(), code) != present.end()) continue;
    asigcur.append();
    asigcur.field("N").setInteger(++nextSubjectN);
    asigcur.field("TNC").setString(tnc);
    asigcur.field("ASIG").setString(code);
    asigcur.field("HORAS").setFloat(0.0);
    asigcur.field("CUENTA").setBoolean(true);
    asigcur.field("MOSTRAR").setBoolean(true);
    asigcur.field("TIPO").setInteger(kOptional);
    asigcur.post();
    present.push_back(code);
  }

  // Only optional rows are renumbered, in ASIG order: ART optional, ING common, MAT optional give
  // ART N 1 and MAT N 2, while ING keeps its N.
  int k = 1;
  for (asigcur.first(); !asigcur.eof(); asigcur.next()) {
    const std::string code = asigcur.field("ASIG").asString();
    asigcur.edit();
    if (listHolds(lists.commonSubjects, code)) {
      asigcur.field("TIPO").setInteger(kCommon);
    } else if (listHolds(lists.studentSubjects, code)) {
      asigcur.field("TIPO").setInteger(kOptional);
      asigcur.field("N").setInteger(k++);
    } else {
      asigcur.field("TIPO").setInteger(kUnused);
    }
  }
  asigcur.post();
  asigcur.close();
}

}  // namespace tarvel::screens
