#include "listings/listing.hpp"

#include <algorithm>

#include "data/tableset.hpp"
#include "text/text.hpp"

namespace tarvel::listings {

namespace {

void addSubjectsField(dbase::Table& alum) {
  alum.addCalculatedField({"ASIGS", dbase::FieldType::String, kSubjectsWidth, 0});
}

}  // namespace

std::string listingTitle(const std::string& courseTnc, const ListingFilter& filter) {
  std::string title = "Listado de alumnos de " + courseTnc;
  if (!filter.FilterGroup.empty()) title += " del grupo " + filter.FilterGroup;
  if (!filter.FilterSubject.empty()) title += " con la asignatura " + filter.FilterSubject;
  if (!filter.FilterSubject.empty() && !filter.FilterDivision.empty())
    title += " división " + filter.FilterDivision;
  return title;
}

std::string subjectsText(dbase::Table& alum, const ListingFilter& filter) {
  if (!filter.ShowSubjects) return {};
  std::string subjects;
  for (int k = 1; k <= data::kSubjectSlots; ++k) {
    const std::string subject = alum.field(data::asigField(k)).asString();
    if (subject.empty()) continue;
    if (!subjects.empty()) subjects += ", ";
    subjects += subject;
  }
  return text::cut(subjects, kSubjectsWidth);
}

bool linePrinted(dbase::Table& alum, const ListingFilter& filter) {
  // A typed value is compared as the table would store it: "A " is group A,
  // as the data set's own filter already took it.
  if (!filter.FilterGroup.empty() &&
      !text::sameKey(alum.field("GRUPO").asString(), filter.FilterGroup))
    return false;
  const bool subject = !filter.FilterSubject.empty();
  const bool division = !filter.FilterDivision.empty();
  // A division without a subject names nothing a slot could hold.
  if (!subject) return !division;
  for (int k = 1; k <= data::kSubjectSlots; ++k) {
    if (!text::sameKey(alum.field(data::asigField(k)).asString(), filter.FilterSubject)) continue;
    if (!division || text::sameKey(alum.field(data::divField(k)).asString(), filter.FilterDivision))
      return true;
  }
  return false;
}

void openOneListData(dbase::Table& alum, const std::string& courseTnc) {
  alum.setTableName("alum.DBF");
  // A listing only reads: opened so, its close has nothing to write, nothing
  // that could fail where no one would hear of it.
  alum.setReadOnly(true);
  alum.setIndexName("NOMBRE");
  addSubjectsField(alum);
  alum.clearFilter();
  alum.setFilter("TNC", courseTnc);
  alum.open();
}

std::vector<int> openPerGroupData(dbase::Table& alum, const std::string& courseTnc,
                                  const std::string& group) {
  alum.setTableName("alum");
  alum.setReadOnly(true);
  // Name order from the same tag as the one list, so that both listings
  // place accented names alike; the group order is laid over it.
  alum.setIndexName("NOMBRE");
  addSubjectsField(alum);
  alum.clearFilter();
  alum.setFilter("TNC", courseTnc);
  if (!group.empty()) alum.setFilter("GRUPO", group);
  alum.open();

  const int groupField = alum.fieldIndex("GRUPO");
  std::vector<std::pair<std::string, int>> keyed;
  keyed.reserve(static_cast<std::size_t>(alum.recordCount()));
  for (int row = 0; row < alum.recordCount(); ++row)
    keyed.emplace_back(alum.textAt(row, groupField), row);
  // Groups in the program's text order ("a" beside "A", "Ñ" after "N");
  // groups that order alike but are spelt apart stay apart, each whole, as
  // the group band starts a page wherever the value changes.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const int c = text::compare(a.first, b.first);
    return c < 0 || (c == 0 && a.first < b.first);
  });
  std::vector<int> rows;
  rows.reserve(keyed.size());
  for (const auto& [group, row] : keyed) rows.push_back(row);
  return rows;
}

}  // namespace tarvel::listings
