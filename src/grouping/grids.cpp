// The two summary grids beside the views and the connections table conex.
#include <algorithm>
#include <map>

#include "grouping/rows.hpp"
#include "grouping/types.hpp"
#include "text/text.hpp"

namespace tarvel::grouping {

using dbase::Table;
using namespace detail;

namespace {

// Counters in order of first occurrence, keyed by exact text.
struct Counters {
  // Keys in the order add first saw them; the grids are filled from this order, not from the map's
  // sorted one.
  std::vector<std::pair<std::string, int>> items;
  // Position of each key in items, so a repeated key is summed in place without a search.
  std::map<std::string, std::size_t> index;
  // Returns true when the key is new.
  bool add(const std::string& key, int amount) {
    // emplace inserts only an unseen key, with the position the new item will take; for a seen key
    // it returns the existing entry and fresh is false. Example: add MAT 3, add FIS 2, add MAT 4
    // leaves items MAT 7, FIS 2.
    auto [it, fresh] = index.emplace(key, items.size());
    if (fresh)
      items.emplace_back(key, amount);
    else
      items[it->second].second += amount;
    return fresh;
  }
};

// Weekly hours by subject: HORAS of the first course row of the code in
// ASIG order, as a keyed search on ASIG finds it. One walk instead of a
// search per subject; the map's key is the key form of the code, so that
// codes the index holds as one (trailing blanks, no-break spaces) find the
// same row.
std::map<std::string, int> courseHours(TypesLogic& logic) {
  std::map<std::string, int> hours;
  auto asigcur = logic.openTable("ASIGCUR.DBF", "ASIG", true);
  // emplace ignores a key form already present, which is what makes the first row of the walk the
  // one kept.
  for (asigcur->first(); !asigcur->eof(); asigcur->next())
    hours.emplace(text::keyForm(asigcur->field("ASIG").asString()),
                  roundHalfEven(asigcur->field("HORAS").asFloat()));
  asigcur->close();
  return hours;
}

int hoursOf(const std::map<std::string, int>& hours, const std::string& code) {
  // A code the course table lacks counts as 0 hours.
  auto it = hours.find(text::keyForm(code));
  return it == hours.end() ? 0 : it->second;
}

}  // namespace

// Returns false and leaves the grid as it was when TIPOS2 has no rows. Column 0 holds the code and
// column 1 the students; row 1 holds NALUM summed over all types, including types whose codes are
// all hidden.
bool TypesLogic::FillTypeSubjectGrid() {
  auto types = openTable("TIPOS2.DBF");
  if (types->isEmpty()) {
    types->close();
    return false;
  }
  Counters subjects;
  int total = 0;
  const SlotFields tf(*types);
  const int fNalum = types->fieldIndex("NALUM");
  for (types->first(); !types->eof(); types->next()) {
    const int nalum = types->field(fNalum).asInteger();
    total += nalum;
    for (const auto& code : readSlots(*types, tf.asig)) {
      if (code.empty()) continue;
      // Common subjects are left out unless the box to show them is ticked; the total above still
      // counts their students.
      if (!boxes.mostrarComunes && CommonSubjectsAll.contains(code)) continue;
      // Each type adds its NALUM to every shown code it holds, so a code found in two types of 3
      // and 4 students shows 7.
      subjects.add(code, nalum);
    }
  }
  types->close();
  SGTipos.setCell(0, 0, "AsigDv");
  SGTipos.setCell(1, 0, "Alum");
  SGTipos.setCell(0, 1, "Total");
  SGTipos.setCell(1, 1, std::to_string(total));
  int row = 2;
  for (const auto& [code, count] : subjects.items) {
    // Codes beyond the grid's rows are dropped; the rows left over are blanked so no line from an
    // earlier fill remains.
    if (row >= SGTipos.rowCount()) break;
    SGTipos.setCell(0, row, code);
    SGTipos.setCell(1, row, std::to_string(count));
    ++row;
  }
  for (; row < SGTipos.rowCount(); ++row) SGTipos.blankRow(row);
  return true;
}

bool TypesLogic::FillGroupGrid() {
  // Data rows are blanked before any early return, so with no selected group or no group types the
  // grid shows only its header.
  for (int row = 1; row < SGTipGrup.rowCount(); ++row) SGTipGrup.blankRow(row);
  auto placed = openTable("TIPGRUP2.DBF", "N");
  if (placed->isEmpty() || !SelectedGroup) {
    placed->close();
    return false;
  }
  const std::string grupo = *SelectedGroup;
  // Only group types of the selected group in the current course count, matched on the composed
  // TNCG.
  const std::string key = data::makeTncg(course_, grupo);
  const auto hours = courseHours(*this);
  auto shown = [&](const std::string& code) {
    return boxes.mostrarComunes || !CommonSubjectsAll.contains(code);
  };

  Counters labels;
  std::map<std::string, int> labelHours;
  std::map<std::string, bool> hourKeys;
  int students = 0;
  int groupHours = 0;
  const SlotFields pf(*placed);
  const int fTncg = placed->fieldIndex("TNCG"), fNalum = placed->fieldIndex("NALUM");
  for (placed->first(); !placed->eof(); placed->next()) {
    if (placed->field(fTncg).asString() != key) continue;
    const int nalum = placed->field(fNalum).asInteger();
    students += nalum;
    const auto asig = readSlots(*placed, pf.asig);
    const auto div = readSlots(*placed, pf.div);
    const auto con = readSlots(*placed, pf.con);
    for (int i = 0; i < kSlots; ++i) {
      const auto ii = static_cast<std::size_t>(i);
      if (asig[ii].empty() || !shown(asig[ii])) continue;
      const std::string label = data::makeAsigDiv(asig[ii], div[ii]);
      const int h = hoursOf(hours, asig[ii]);
      // labelHours is set once, when the label is first seen; later rows only add students.
      if (labels.add(label, nalum)) labelHours[label] = h;
      // Hours count once per label and connection code: two group types both holding MAT A on
      // connection 1 add its hours once, while MAT A on connections 1 and 2 adds them twice. The
      // overlap inside one connection is taken off below.
      if (hourKeys.emplace(label + "." + con[ii], true).second) groupHours += h;
    }
  }
  placed->close();

  SGTipGrup.setCell(0, 0, "Asig");
  SGTipGrup.setCell(1, 0, "Alum");
  SGTipGrup.setCell(2, 0, "Horas");
  SGTipGrup.setCell(0, 1, "Total");
  SGTipGrup.setCell(1, 1, std::to_string(students));
  SGTipGrup.setCell(2, 1, std::to_string(groupHours));
  int row = 2;
  for (const auto& [label, count] : labels.items) {
    if (row >= SGTipGrup.rowCount()) break;
    SGTipGrup.setCell(0, row, label);
    SGTipGrup.setCell(1, row, std::to_string(count));
    SGTipGrup.setCell(2, row, std::to_string(labelHours[label]));
    ++row;
  }
  for (; row < SGTipGrup.rowCount(); ++row) SGTipGrup.blankRow(row);

  // Subjects of one connection are taught at the same time: each run of
  // equal codes counts with the hours of its longest subject only. Only the
  // subjects counted above take part, or hidden common subjects would be
  // subtracted from hours that never held them.
  {
    // CONEX is read in TNCCON order so the rows of one connection code come together as a run; it
    // must already be rebuilt from TIPGRUP2, which is why RefreshChain calls RebuildConex first.
    auto conex = openTable("CONEX.DBF", "TNCCON");
    bool started = false;
    std::string runCode;
    std::vector<std::string> runDivs;
    int runMax = 0, runSum = 0;
    auto closeRun = [&] {
      // Example: a run holding MAT at 4 hours and FIS at 3 had added 7 above; adding max minus
      // sum, 4 - 7, leaves 4. A run of one subject changes nothing.
      if (started) groupHours += runMax - runSum;
    };
    const int fGrupo = conex->fieldIndex("GRUPO"), fTnc = conex->fieldIndex("TNC");
    const int fCon = conex->fieldIndex("CON"), fAsigDiv = conex->fieldIndex("ASIGDIV");
    for (conex->first(); !conex->eof(); conex->next()) {
      // Group and course are compared against the raw GRUPO and TNC fields.
      if (conex->field(fGrupo).asString() != grupo || conex->field(fTnc).asString() != course_) continue;
      const std::string asigDiv = conex->field(fAsigDiv).asString();
      // The subject is the trimmed first four characters of ASIGDIV; it drives both the
      // hidden-subject test and the hours.
      const std::string subject = trimBoth(text::cut(asigDiv, 4));
      if (!shown(subject)) continue;
      const std::string code = conex->field(fCon).asString();
      // A run starts at the first row and at each change of connection code, closing the run
      // before it.
      if (!started || code != runCode) {
        closeRun();
        started = true;
        runCode = code;
        runDivs.clear();
        runMax = runSum = 0;
      }
      // A subject and division already in the run adds nothing more, matching the once-per-label
      // count above.
      if (std::find(runDivs.begin(), runDivs.end(), asigDiv) != runDivs.end()) continue;
      runDivs.push_back(asigDiv);
      const int h = hoursOf(hours, subject);
      runMax = std::max(runMax, h);
      runSum += h;
    }
    closeRun();
    conex->close();
  }
  // The total cell is written again with the hours corrected for the runs.
  SGTipGrup.setCell(2, 1, std::to_string(groupHours));
  return true;
}

// Closes the screen's CONEX table before another cursor empties it, and on both ways out opens it
// again and calls afterReopen. CONEX stays empty when the group types table has no rows.
void TypesLogic::RebuildConex() {
  conex_.close();
  {
    auto conex = openTable("CONEX.DBF");
    conex->emptyTable();
    conex->close();
  }
  if (!tipgrup_.active()) tipgrup_.open();
  // refresh lets the emptiness test see rows written through other cursors.
  tipgrup_.refresh();
  if (tipgrup_.isEmpty()) {
    conex_.open();
    if (afterReopen) afterReopen();
    return;
  }
  auto conex = openTable("CONEX.DBF");
  auto placed = openTable("TIPGRUP2.DBF");
  const SlotFields pf(*placed);
  // Walked in record order: each slot with a subject and a connection code or division gives one
  // CONEX row, with NALUM1 and NALUM2 both set to the group type's students.
  for (placed->first(); !placed->eof(); placed->next()) {
    const std::string tnc = placed->field("TNC").asString();
    const std::string grupo = placed->field("GRUPO").asString();
    const int nalum = placed->field("NALUM").asInteger();
    bool rewrite = false;
    for (int i = 0; i < kSlots; ++i) {
      const auto ii = static_cast<std::size_t>(i);
      const std::string asig = placed->field(pf.asig[ii]).asString();
      if (asig.empty()) continue;
      const std::string rawCon = placed->field(pf.con[ii]).asString();
      const std::string con = trimBoth(rawCon);
      const std::string div = trimBoth(placed->field(pf.div[ii]).asString());
      // A subject with neither connection nor division goes into no connection row.
      if (con.empty() && div.empty()) continue;
      conex->append();
      conex->field("TNC").setString(tnc);
      conex->field("TNCCON").setString(data::makeTncCon(tnc, con));
      // CONEX holds the trimmed code, so codes differing only in outer blanks form one run in
      // FillGroupGrid.
      conex->field("CON").setString(con);
      conex->field("GRUPO").setString(grupo);
      conex->field("ASIGDIV").setString(data::makeAsigDiv(asig, div));
      conex->field("NALUM1").setInteger(nalum);
      conex->field("NALUM2").setInteger(nalum);
      conex->post();
      // A slot whose stored code had outer blanks marks the row for a second pass that writes the
      // trimmed code back into TIPGRUP2.
      if (con != rawCon) rewrite = true;
    }
    if (!rewrite) continue;
    // Only the slots recorded above get their code trimmed.
    placed->edit();
    for (int i = 0; i < kSlots; ++i) {
      const auto ii = static_cast<std::size_t>(i);
      const std::string asig = placed->field(pf.asig[ii]).asString();
      if (asig.empty()) continue;
      const std::string rawCon = placed->field(pf.con[ii]).asString();
      const std::string con = trimBoth(rawCon);
      const std::string div = trimBoth(placed->field(pf.div[ii]).asString());
      if (con.empty() && div.empty()) continue;
      if (con != rawCon) placed->field(pf.con[ii]).setString(con);
    }
    placed->post();
  }
  conex->close();
  placed->close();
  conex_.open();
  if (afterReopen) afterReopen();
}

// FillGroupGrid reads CONEX for its hours, so it has to follow RebuildConex.
void TypesLogic::RefreshChain() {
  RefreshTypeDisplay();
  AssignStudentsToGroups(true);
  FillTypeSubjectGrid();
  RebuildConex();
  FillGroupGrid();
}

}  // namespace tarvel::grouping
