// The working copies: loading them from the masters, the recount of the
// types from the students, the merge back, and the new line numbers.
#include <algorithm>
#include <cmath>
#include <exception>

#include "data/tables_aside.hpp"
#include "grouping/rows.hpp"
#include "text/text.hpp"
#include "grouping/types.hpp"

namespace tarvel::grouping {

using dbase::FieldType;
using dbase::Table;
using namespace detail;

namespace {

// These field names are used both to fill tipos2 from tipos and to merge it back: the five fixed
// ones, then the ASIG field of each of the kSlots slots.
std::vector<std::string> typeFields() {
  std::vector<std::string> f = {"N", "NALUM", "TNC", "OPCION", "REPITE"};
  for (int k = 1; k <= kSlots; ++k) f.push_back(data::asigField(k));
  return f;
}

// These field names are shared by tipgrup and tipgrup2: the seven fixed ones, then the ASIG, DIV
// and CON fields of each slot in turn.
std::vector<std::string> placedFields() {
  std::vector<std::string> f = {"N", "NALUM", "TNC", "TNCG", "GRUPO", "OPCION", "REPITE"};
  for (int k = 1; k <= kSlots; ++k) {
    f.push_back(data::asigField(k));
    f.push_back(data::divField(k));
    f.push_back(data::conField(k));
  }
  return f;
}

// The same fields of two tables, by index.
struct FieldMap {
  std::vector<std::pair<int, int>> pairs;
  FieldMap(const Table& from, const Table& to, const std::vector<std::string>& names) {
    for (const auto& n : names) pairs.emplace_back(from.fieldIndex(n), to.fieldIndex(n));
  }
  // Writes the current row of `from` into the edit buffer of `to`.
  void copy(Table& from, Table& to) const {
    // Each value is converted by the destination field's type: integers for SmallInt, booleans for
    // Boolean, and the string form for every other type.
    for (auto [a, b] : pairs) {
      dbase::Field src = from.field(a);
      dbase::Field dst = to.field(b);
      switch (dst.type()) {
        case FieldType::SmallInt: dst.setInteger(src.asInteger()); break;
        case FieldType::Boolean: dst.setBoolean(src.asBoolean()); break;
        default: dst.setString(src.asString()); break;
      }
    }
  }
  // Returns true when every destination field already holds its source value. Integer and boolean
  // fields must also agree on being null, and other fields are compared as strings only; the
  // callers use this to skip edits that would change nothing.
  bool same(Table& from, Table& to) const {
    for (auto [a, b] : pairs) {
      dbase::Field src = from.field(a);
      dbase::Field dst = to.field(b);
      switch (dst.type()) {
        case FieldType::SmallInt:
          if (src.asInteger() != dst.asInteger() || src.isNull() != dst.isNull()) return false;
          break;
        case FieldType::Boolean:
          if (src.asBoolean() != dst.asBoolean() || src.isNull() != dst.isNull()) return false;
          break;
        default:
          if (src.asString() != dst.asString()) return false;
          break;
      }
    }
    return true;
  }
};

// Step 3 of the load for one master and its copy; returns the last N given.
int loadCopy(TypesLogic& logic, const std::string& master, const std::string& copy,
             const std::vector<std::string>& names, int& counter) {
  // Walks the master in TNC order and gives its rows consecutive N from counter; since the index
  // is TNC, rewriting N does not move a row within the walk. With three tipos rows they get N 1 to
  // 3, this returns 3, and the shared counter starts tipgrup at 4. An empty master returns 0.
  auto m = logic.openTable(master, "TNC");
  auto c = logic.openTable(copy, "TNC");
  c->emptyTable();
  const FieldMap map(*m, *c, names);
  const int nField = m->fieldIndex("N");
  const int tncField = m->fieldIndex("TNC");
  int last = 0;
  for (m->first(); !m->eof(); m->next()) {
    const int n = counter++;
    if (m->field(nField).asInteger() != n || m->field(nField).isNull()) {
      m->edit();
      m->field(nField).setInteger(n);
      m->post();
    }
    last = n;
    // Only rows of the current course are copied, but every master row is numbered, so N stay
    // unique across courses.
    if (m->field(tncField).asString() == logic.courseTnc()) {
      c->append();
      map.copy(*m, *c);
      c->post();
    }
  }
  m->close();
  c->close();
  return last;
}

// One merge of a copy into its master (both in N order). `passOver` tells
// the master rows that the second pass leaves alone.
void mergeCopy(TypesLogic& logic, Table& m, Table& c, const std::vector<std::string>& names,
               const std::function<bool(int)>& passOver) {
  // The first pass appends each copy row whose N the master lacks. This needs m already indexed on
  // N, which both callers set.
  const FieldMap toMaster(c, m, names);
  const int cN = c.fieldIndex("N");
  for (c.first(); !c.eof(); c.next()) {
    if (m.findKey(c.field(cN).asString())) continue;
    m.append();
    toMaster.copy(c, m);
    m.post();
  }
  const int mN = m.fieldIndex("N");
  const int mTnc = m.fieldIndex("TNC");
  // In the second pass, rows of another course or rows picked by passOver are left alone. Rows of
  // the course that are missing from the copy are deleted, and the rest are rewritten only when a
  // mapped field differs.
  m.first();
  while (!m.eof()) {
    const int n = m.field(mN).asInteger();
    if (m.field(mTnc).asString() != logic.courseTnc() || passOver(n)) {
      m.next();
      continue;
    }
    if (!c.findKey(m.field(mN).asString())) {
      // The loop does not call next() after a removal; it takes the row the cursor is on after
      // remove() as the next one to check.
      m.remove();
      continue;
    }
    if (!toMaster.same(c, m)) {
      m.edit();
      toMaster.copy(c, m);
      m.post();
    }
    m.next();
  }
}

bool holdsN(TypesLogic& logic, const std::string& table, int n) {
  auto t = logic.openTable(table, "N");
  const bool held = t->findKey(std::to_string(n));
  t->close();
  return held;
}

}  // namespace

TypesLogic::TypesLogic(dbase::Database& db, const std::string& courseTnc)
    : db_(db), course_(courseTnc), tipos_(&db), tipgrup_(&db), conex_(&db) {
  tipos_.setTableName("tipos2.DBF");
  tipos_.setIndexName("N");
  tipgrup_.setTableName("tipgrup2.DBF");
  tipgrup_.setIndexName("N");
  tipgrup_.addCalculatedField({"ASIGSDC", FieldType::String, 1000, 0});
  tipgrup_.addCalculatedField({"ASIGSDC1", FieldType::String, 1000, 0});
  tipgrup_.addCalculatedField({"ASIGSDC2", FieldType::String, 2000, 0});
  tipgrup_.addCalculatedField({"ASIGSDC3", FieldType::String, 1000, 0});
  tipgrup_.onCalcFields = [](Table& t) { TTipGrupCalcFields(t); };
  conex_.setTableName("conex.DBF");
  conex_.setIndexName("TNCCON");
}

TypesLogic::~TypesLogic() = default;

std::unique_ptr<Table> TypesLogic::openTable(const std::string& name, const std::string& tag,
                                             bool courseFilter) {
  // Each call makes a new Table owned by the returned pointer. With no tag the table walks in
  // record order, and courseFilter keeps only rows whose TNC is the current course.
  auto t = std::make_unique<Table>(&db_);
  t->setTableName(name);
  if (!tag.empty()) t->setIndexName(tag);
  if (courseFilter) t->setFilter("TNC", course_);
  t->open();
  return t;
}

// Closing first makes this a real reopen for tables that are already open. afterReopen, when set,
// runs once all three are open again.
void TypesLogic::openScreenTables() {
  for (Table* t : {&tipos_, &tipgrup_, &conex_}) {
    t->close();
    t->open();
  }
  if (afterReopen) afterReopen();
}

void TypesLogic::closeScreenTables() {
  // Each table is closed even when an earlier close failed; the first
  // failure is the one reported.
  std::exception_ptr first;
  for (Table* t : {&tipos_, &tipgrup_, &conex_}) {
    try {
      t->close();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// Each screen table is closed while its file is emptied and refilled through another Table, then
// opened again. conex is only emptied, while tipos2 and tipgrup2 are rebuilt with one shared
// counter. TipoNextN and TipGrupNextN keep the last N of each load as the base for NewTipoN and
// NewTipGrupN.
void TypesLogic::LoadWorkingCopies() {
  conex_.close();
  {
    auto conex = openTable("conex");
    conex->emptyTable();
    conex->close();
  }
  conex_.open();

  int counter = 1;
  tipos_.close();
  TipoNextN = loadCopy(*this, "tipos", "tipos2", typeFields(), counter);
  tipos_.open();

  tipgrup_.close();
  TipGrupNextN = loadCopy(*this, "tipgrup", "tipgrup2", placedFields(), counter);
  tipgrup_.open();
  if (afterReopen) afterReopen();
}

// Returns no value when tipos2 and tipgrup2 are both empty, since nothing is asked then. A missing
// ask counts as Cancel, which returns before anything changes. Yes empties all three screen tables
// first; any other answer keeps the types and adds the students to their NALUM.
std::optional<RecountAnswer> TypesLogic::RecountTypes(const std::function<RecountAnswer()>& ask,
                                                      const std::function<void()>& working) {
  if (!tipos_.active() || !tipgrup_.active() || !conex_.active()) openScreenTables();
  tipos_.refresh();
  tipgrup_.refresh();
  std::optional<RecountAnswer> answer;
  if (!tipgrup_.isEmpty() || !tipos_.isEmpty()) {
    answer = ask ? ask() : RecountAnswer::Cancel;
    if (*answer == RecountAnswer::Cancel) return answer;
  }
  if (working) working();
  if (answer == RecountAnswer::Yes) {
    for (Table* t : {&tipos_, &tipgrup_, &conex_}) t->emptyTable();
  }
  closeScreenTables();

  auto types = openTable("tipos2");
  auto alum = openTable("alum", {}, true);

  // New N continue above every recounted N the pair still holds, so a
  // second recount after "No" (or after a merge) never repeats one.
  int n = kFirstRecountN;
  // For example, if tipos2's highest N is kFirstRecountN + 4 and tipos holds nothing higher, new
  // types start at kFirstRecountN + 5.
  for (const char* name : {"tipos2", "tipos"}) {
    auto t = openTable(name, "N");
    if (!t->isEmpty()) {
      t->last();
      n = std::max(n, t->field("N").asInteger() + 1);
    }
    t->close();
  }

  struct TypeRow {
    int row = -1;  // position in tipos2's record order; -1 for a new row
    int n = 0;
    std::string tnc;
    std::string opcion;
    bool repite = false;
    std::array<std::string, kSlots> slots;
    std::vector<std::string> folded;  // non-empty codes, letter case folded
    int added = 0;
  };
  std::vector<TypeRow> rows;
  const SlotFields tf(*types);
  {
    const int fOp = types->fieldIndex("OPCION"), fRep = types->fieldIndex("REPITE");
    int i = 0;
    for (types->first(); !types->eof(); types->next(), ++i) {
      TypeRow r;
      r.row = i;
      r.opcion = types->field(fOp).asString();
      r.repite = types->field(fRep).asBoolean();
      for (const auto& code : nonEmpty(readSlots(*types, tf.asig))) r.folded.push_back(text::fold(code));
      rows.push_back(std::move(r));
    }
  }

  const SlotFields af(*alum);
  const int aOp = alum->fieldIndex("OPCION"), aRep = alum->fieldIndex("REPITE");
  const int aAnular = alum->fieldIndex("ANULAR"), aTnc = alum->fieldIndex("TNC");
  // Each student not marked ANULAR joins the first type that matches on four points: the exact
  // OPCION text, REPITE, the number of codes, and every code found among the type's codes after
  // text::fold. Otherwise a new type row is made in memory with the next N and the student's TNC.
  for (alum->first(); !alum->eof(); alum->next()) {
    if (alum->field(aAnular).asBoolean()) continue;
    const std::string opcion = alum->field(aOp).asString();
    const bool repite = alum->field(aRep).asBoolean();
    const auto slots = readSlots(*alum, af.asig);
    const std::vector<std::string> codes = nonEmpty(slots);
    std::vector<std::string> folded;
    for (const auto& c : codes) folded.push_back(text::fold(c));
    TypeRow* found = nullptr;
    for (TypeRow& r : rows) {
      if (r.repite != repite || r.opcion != opcion || r.folded.size() != folded.size()) continue;
      bool all = true;
      for (const auto& c : folded)
        if (std::find(r.folded.begin(), r.folded.end(), c) == r.folded.end()) {
          all = false;
          break;
        }
      if (all) {
        found = &r;
        break;
      }
    }
    if (found) {
      ++found->added;
      continue;
    }
    TypeRow r;
    r.n = n++;
    r.tnc = alum->field(aTnc).asString();
    r.opcion = opcion;
    r.repite = repite;
    // Codes are written into the first slots in the order of codes, so gaps between the student's
    // own slots are closed up.
    for (std::size_t k = 0; k < codes.size() && k < kSlots; ++k) r.slots[k] = codes[k];
    r.folded = std::move(folded);
    r.added = 1;
    rows.push_back(std::move(r));
  }

  // The counts are written once per type: the result is the one a post per
  // student would leave, at a fraction of the writes.
  const int fN = types->fieldIndex("N"), fNalum = types->fieldIndex("NALUM");
  // For example, two students matching a type with NALUM 3 raise it to 5, and a new type met by
  // one student is appended with NALUM 1. Types that no student matched are not touched.
  for (const TypeRow& r : rows) {
    if (r.added == 0) continue;
    if (r.row >= 0) {
      types->moveToRow(r.row);
      types->edit();
      types->field(fNalum).setInteger(types->field(fNalum).asInteger() + r.added);
      types->post();
      continue;
    }
    types->append();
    types->field(fN).setInteger(r.n);
    types->field(fNalum).setInteger(r.added);
    types->field("TNC").setString(r.tnc);
    types->field("REPITE").setBoolean(r.repite);
    types->field("OPCION").setString(r.opcion);
    for (int k = 0; k < kSlots; ++k)
      if (!r.slots[static_cast<std::size_t>(k)].empty())
        types->field(tf.asig[static_cast<std::size_t>(k)]).setString(r.slots[static_cast<std::size_t>(k)]);
    types->post();
  }
  types->close();
  alum->close();
  openScreenTables();
  return answer;
}

void TypesLogic::SaveWorkingCopies() {
  tipos_.close();
  tipgrup_.close();
  {
    // Both masters are merged aside and swapped in together, so that a
    // failure leaves them as they were rather than half merged.
    data::TablesAside masters(db_, {"tipos", "tipgrup"});
    Table& tipos = masters.table("tipos");
    tipos.setIndexName("N");
    auto types = openTable("tipos2", "N");
    // The second pass neither updates nor deletes course rows of tipos with N at or above
    // kFirstRecountN. The first pass still appends any of them that the master lacks.
    mergeCopy(*this, tipos, *types, typeFields(), [](int n) { return n >= kFirstRecountN; });
    types->close();
    Table& tipgrup = masters.table("tipgrup");
    tipgrup.setIndexName("N");
    auto placed = openTable("tipgrup2", "N");
    // Every tipgrup row of the course is checked except one whose N is -1.
    mergeCopy(*this, tipgrup, *placed, placedFields(), [](int n) { return n == -1; });
    placed->close();
    masters.commit();
  }
  tipos_.open();
  tipgrup_.open();
  if (afterReopen) afterReopen();
}

// Only rows with SELEC set are edited and posted.
void TypesLogic::ClearSelectionMarks() {
  auto types = openTable("TIPOS2.DBF");
  const int f = types->fieldIndex("SELEC");
  for (types->first(); !types->eof(); types->next()) {
    if (!types->field(f).asBoolean()) continue;
    types->edit();
    types->field(f).setBoolean(false);
    types->post();
  }
  types->close();
}

// Starts one above the last N given and steps past every N that the copy or the master already
// holds. For example, TipoNextN 3 with tipos holding 4 returns 5, which is also stored as the new
// TipoNextN.
int TypesLogic::NewTipoN() {
  int n = TipoNextN + 1;
  while (holdsN(*this, "tipos2", n) || holdsN(*this, "tipos", n)) ++n;
  TipoNextN = n;
  return n;
}

int TypesLogic::NewTipGrupN() {
  int n = TipGrupNextN + 1;
  while (holdsN(*this, "tipgrup2", n) || holdsN(*this, "tipgrup", n)) ++n;
  TipGrupNextN = n;
  return n;
}

// std::nearbyint follows the current rounding mode. Under the default mode, halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace tarvel::grouping
