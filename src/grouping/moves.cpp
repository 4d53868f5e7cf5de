// The moves between types and groups. Every walk starts from the first row
// in N order, so which existing row receives the students is the first of
// its kind; the screen's views are kept quiet while rows change and are
// refreshed once at the end.
#include "grouping/moves.hpp"

#include <algorithm>
#include <map>

#include "data/tableset.hpp"
#include "grouping/rows.hpp"
#include "text/text.hpp"

namespace tarvel::grouping {

using dbase::Table;
using namespace detail;

namespace {

using Slots = std::array<std::string, kSlots>;

// A row of TIPOS2 or TIPGRUP2 as a move needs it: its kind for matching, and its codes kept in
// their slot positions so a new row can copy them slot for slot.
struct SourceRow {
  KindOf kind;
  Slots slots;
};

SourceRow readSource(Table& t, const SlotFields& f) {
  SourceRow r;
  r.kind.opcion = t.field("OPCION").asString();
  r.kind.repite = t.field("REPITE").asBoolean();
  r.slots = readSlots(t, f.asig);
  // The kind holds only the non-empty codes, so the same subjects in other slots still give the
  // same kind.
  r.kind.codes = nonEmpty(r.slots);
  return r;
}

// Keeps the views bound to the screen's tables from repainting row by row.
class QuietControls {
 public:
  // Controls stay disabled for the object's whole life and are enabled again in the destructor,
  // also when an exception leaves the scope; copying is deleted so enableControls runs once per
  // table.
  explicit QuietControls(std::initializer_list<Table*> tables) : tables_(tables) {
    for (Table* t : tables_) t->disableControls();
  }
  ~QuietControls() {
    for (Table* t : tables_) t->enableControls();
  }
  QuietControls(const QuietControls&) = delete;
  QuietControls& operator=(const QuietControls&) = delete;

 private:
  std::vector<Table*> tables_;
};

// The screen's tables re-read what the moves and the refresh wrote through
// other cursors. A refresh does what closing and reopening them would, at a
// fraction of the cost: a close after a change writes the whole index file.
void showChanges(TypesLogic& logic) {
  logic.TTipos().refresh();
  logic.TTipGrup().refresh();
  if (logic.afterReopen) logic.afterReopen();
}

// The dialog's answer as the handler may act on it: a dialog that ended
// with OK but a count outside what was offered moves nothing, so no row can
// go below what it held.
std::optional<MoveAnswer> acceptedAnswer(const MoveDialog& dialog, const MoveRequest& request) {
  if (!dialog) return std::nullopt;
  MoveAnswer a = dialog(request);
  // Example: with 5 offered, a count of 0 or 6 gives nothing; a missing dialog moves nothing
  // either.
  if (!a.ok || a.count < 1 || a.count > request.offered) return std::nullopt;
  // The group name is cut to kGroupBoxWidth characters before it is stored.
  a.group = text::cut(a.group, kGroupBoxWidth);
  return a;
}

// Into group g: the first group type of g of the source's kind gains k, or
// a new one is made with the source's subjects in the same slots. Returns
// the N of the group type.
int addToGroup(TypesLogic& logic, Table& placed, const SourceRow& src, const std::string& g, int k) {
  const SlotFields pf(placed);
  const int fGrupo = placed.fieldIndex("GRUPO"), fNalum = placed.fieldIndex("NALUM");
  // Walked in N order, so among several matching group types of g the lowest N gains the students.
  // GRUPO is compared exactly.
  for (placed.first(); !placed.eof(); placed.next()) {
    if (placed.field(fGrupo).asString() != g) continue;
    if (!sameKind(src.kind, readSource(placed, pf).kind)) continue;
    placed.edit();
    placed.field(fNalum).setInteger(placed.field(fNalum).asInteger() + k);
    placed.post();
    return placed.field("N").asInteger();
  }
  // A new group type gets a fresh N and a TNCG built from the course and the group; empty source
  // slots stay unset.
  const int n = logic.NewTipGrupN();
  placed.append();
  placed.field("N").setInteger(n);
  placed.field(fNalum).setInteger(k);
  placed.field("OPCION").setString(src.kind.opcion);
  placed.field("REPITE").setBoolean(src.kind.repite);
  placed.field(fGrupo).setString(g);
  placed.field("TNC").setString(logic.courseTnc());
  placed.field("TNCG").setString(data::makeTncg(logic.courseTnc(), g));
  for (int i = 0; i < kSlots; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    if (!src.slots[ii].empty()) placed.field(pf.asig[ii]).setString(src.slots[ii]);
  }
  placed.post();
  return n;
}

// Back to the types: the first type of the source's kind gains k, or a new
// one is made that keeps only the subjects some active student takes.
struct TypeLanded {
  int n = 0;
  bool appended = false;
};
TypeLanded addToTypes(TypesLogic& logic, Table& types, const SourceRow& src, int k) {
  const SlotFields tf(types);
  const int fNalum = types.fieldIndex("NALUM");
  // The lowest N of the same kind gains the students.
  for (types.first(); !types.eof(); types.next()) {
    if (!sameKind(src.kind, readSource(types, tf).kind)) continue;
    types.edit();
    types.field(fNalum).setInteger(types.field(fNalum).asInteger() + k);
    types.post();
    return {types.field("N").asInteger(), false};
  }
  const auto& active = logic.ActiveStudentSubjects.items();
  const int n = logic.NewTipoN();
  types.append();
  types.field("N").setInteger(n);
  types.field(fNalum).setInteger(k);
  types.field("OPCION").setString(src.kind.opcion);
  types.field("REPITE").setBoolean(src.kind.repite);
  types.field("TNC").setString(logic.courseTnc());
  for (int i = 0; i < kSlots; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    const std::string& code = src.slots[ii];
    // Exact, letter case included: the membership test of the lists would
    // let a code in that no student spells that way.
    if (!code.empty() && std::find(active.begin(), active.end(), code) != active.end())
      types.field(tf.asig[ii]).setString(code);
  }
  types.post();
  // appended tells BArribaClick that a new type exists and the type display must be rebuilt.
  return {n, true};
}

std::string trimmedField(Table& t, const char* name) { return trimBoth(t.field(name).asString()); }

// A set of codes equal to `s`: as many codes, each of `codes` found in `s`
// with letter case ignored.
bool sameCodes(const std::vector<std::string>& codes, const std::vector<std::string>& s) {
  // Order is ignored: MAT, FIS matches fis, Mat. The sizes are checked first so a subset never
  // matches.
  if (codes.size() != s.size()) return false;
  return std::all_of(codes.begin(), codes.end(), [&](const std::string& c) {
    return std::any_of(s.begin(), s.end(), [&](const std::string& x) { return text::equalFolded(c, x); });
  });
}

void addStudentLine(TypesLogic& logic, Table& alum) {
  // Lines are numbered from 1 in the order students are found: the first reads "1 - " followed by
  // the name.
  logic.StudentLines.add(std::to_string(logic.StudentLines.count() + 1) + " - " +
                         alum.field("NOMBRE").asString());
}

}  // namespace

bool checkMoveAnswer(const MoveRequest& request, int count, const std::string& group,
                     const std::function<void(const std::string&)>& message,
                     const std::function<bool(const std::string&)>& askOkCancel) {
  // The same range acceptedAnswer enforces: a count outside 1..offered shows kBadCount and is
  // refused.
  if (count > request.offered || count < 1) {
    if (message) message(kBadCount);
    return false;
  }
  // An empty group, where the request asks for one, goes on only when askOkCancel exists and
  // returns true.
  if (request.askGroup() && group.empty()) return askOkCancel && askOkCancel(kNoGroup);
  return true;
}

bool sameKind(const KindOf& source, const KindOf& candidate) {
  // Option and repite are compared exactly, the codes with letter case and order ignored.
  return source.opcion == candidate.opcion && source.repite == candidate.repite &&
         sameCodes(source.codes, candidate.codes);
}

// Moves students from TIPOS2 into a group in TIPGRUP2. With no focused line, or an N not found,
// nothing moves but the refresh still runs. landed receives the N of the group type that gained
// each part moved.
bool BAbajoClick(TypesLogic& logic, const std::optional<FocusedLine>& focused, const MoveDialog& dialog,
                 std::vector<int>* landed) {
  bool moved = false;
  std::vector<int> ns;
  {
    // Quiet for the whole block, including RefreshChain and showChanges, so the views repaint once
    // when it ends.
    QuietControls quiet{&logic.TTipos(), &logic.TTipGrup()};
    auto types = logic.openTable("TIPOS2.DBF", "N");
    auto placed = logic.openTable("TIPGRUP2.DBF", "N");
    // findKey leaves the types cursor on the focused row, which the reads and the edit below use.
    if (focused && types->findKey(std::to_string(focused->n))) {
      const SlotFields tf(*types);
      const int fNalum = types->fieldIndex("NALUM");
      if (!focused->heading) {
        const SourceRow src = readSource(*types, tf);
        const int nalum = types->field(fNalum).asInteger();
        const MoveRequest request{MoveDirection::IntoGroup, "Trasladar SubTipo a Grupo", nalum,
                                  types->field("ASIGS").asString()};
        if (const auto a = acceptedAnswer(dialog, request)) {
          types->edit();
          // The type keeps its row even at 0 students.
          types->field(fNalum).setInteger(nalum - a->count);
          types->post();
          ns.push_back(addToGroup(logic, *placed, src, a->group, a->count));
          moved = true;
        }
      } else {
        // A heading stands for every type sharing its ASIGSCU; offered is their summed NALUM.
        const int fKey = types->fieldIndex("ASIGSCU");
        const std::string key = types->field(fKey).asString();
        int offered = 0;
        for (types->first(); !types->eof(); types->next())
          if (types->field(fKey).asString() == key) offered += types->field(fNalum).asInteger();
        const MoveRequest request{MoveDirection::IntoGroup, "Trasladar Tipo a Grupo", offered, key};
        if (const auto a = acceptedAnswer(dialog, request)) {
          int rest = a->count;
          // Parts are taken in N order. Example: types of 3 and 4 students, 5 asked: the first
          // gives 3, the second gives 2 and keeps 2; each part goes to addToGroup with its own
          // row's kind.
          for (types->first(); !types->eof() && rest > 0; types->next()) {
            const int nalum = types->field(fNalum).asInteger();
            if (types->field(fKey).asString() != key || nalum < 1) continue;
            const int take = std::min(nalum, rest);
            const SourceRow src = readSource(*types, tf);
            types->edit();
            types->field(fNalum).setInteger(nalum - take);
            types->post();
            rest -= take;
            ns.push_back(addToGroup(logic, *placed, src, a->group, take));
          }
          moved = true;
        }
      }
    }
    types->close();
    placed->close();
    // RefreshChain and showChanges run once the working cursors are closed, whether or not
    // anything moved.
    logic.RefreshChain();
    showChanges(logic);
  }
  if (landed) *landed = std::move(ns);
  return moved;
}

// Moves students from TIPGRUP2 back to the types; landed receives the N of each type that gained
// them.
bool BArribaClick(TypesLogic& logic, const std::optional<FocusedLine>& focused, const MoveDialog& dialog,
                  std::vector<int>* landed) {
  bool moved = false;
  std::vector<int> ns;
  bool refreshDisplay = false;
  {
    auto types = logic.openTable("TIPOS2.DBF", "N");
    auto placed = logic.openTable("TIPGRUP2.DBF", "N");
    if (focused && placed->findKey(std::to_string(focused->n))) {
      const SlotFields pf(*placed);
      const int fNalum = placed->fieldIndex("NALUM");
      if (!focused->heading) {
        const int nalum = placed->field(fNalum).asInteger();
        const MoveRequest request{MoveDirection::BackToTypes, "Trasladar grupo->tipos", nalum,
                                  placed->field("ASIGSDCM").asString()};
        if (const auto a = acceptedAnswer(dialog, request)) {
          const SourceRow src = readSource(*placed, pf);
          // A group type left with fewer than 1 student is removed; its kind and codes were read
          // before, for addToTypes.
          if (nalum - a->count < 1) {
            placed->remove();
          } else {
            placed->edit();
            placed->field(fNalum).setInteger(nalum - a->count);
            placed->post();
          }
          const TypeLanded to = addToTypes(logic, *types, src, a->count);
          ns.push_back(to.n);
          // A new type needs RefreshTypeDisplay; a type that only grew does not.
          refreshDisplay = to.appended;
          moved = true;
        }
      } else {
        // Only the group types table is quieted, and only in this branch.
        QuietControls quiet{&logic.TTipGrup()};
        // A heading stands for the whole group: all group types sharing its TNCG.
        const int fTncg = placed->fieldIndex("TNCG");
        const std::string tncg = placed->field(fTncg).asString();
        const std::string grupo = placed->field("GRUPO").asString();
        int offered = 0;
        for (placed->first(); !placed->eof(); placed->next())
          if (placed->field(fTncg).asString() == tncg) offered += placed->field(fNalum).asInteger();
        const MoveRequest request{MoveDirection::BackToTypes, "Trasladar Grupo a Tipos", offered,
                                  "Grupo: " + grupo};
        if (const auto a = acceptedAnswer(dialog, request)) {
          int rest = a->count;
          for (placed->first(); !placed->eof() && rest > 0; placed->next()) {
            const int nalum = placed->field(fNalum).asInteger();
            if (placed->field(fTncg).asString() != tncg || nalum < 1) continue;
            const int take = std::min(nalum, rest);
            const SourceRow src = readSource(*placed, pf);
            placed->edit();
            placed->field(fNalum).setInteger(nalum - take);
            placed->post();
            rest -= take;
            ns.push_back(addToTypes(logic, *types, src, take).n);
          }
          // Emptied group types go, in every group.
          placed->first();
          // The cursor moves on only past a kept row; after a remove the loop tests whichever row
          // the cursor then stands on.
          while (!placed->eof()) {
            if (placed->field(fNalum).asInteger() == 0)
              placed->remove();
            else
              placed->next();
          }
          // Every heading move leads to RefreshTypeDisplay.
          refreshDisplay = true;
          moved = true;
        }
      }
    }
    types->close();
    placed->close();
  }
  // The steps of RefreshChain, with RefreshTypeDisplay only when flagged above; RebuildConex still
  // precedes FillGroupGrid.
  if (refreshDisplay) logic.RefreshTypeDisplay();
  logic.AssignStudentsToGroups(true);
  logic.FillTypeSubjectGrid();
  logic.RebuildConex();
  logic.FillGroupGrid();
  showChanges(logic);
  if (landed) *landed = std::move(ns);
  return moved;
}

namespace {

void listGroupStudents(TypesLogic& logic, const FocusedLine& focused, Table& placed, Table& alum) {
  // StudentLines is cleared before any early return, so an unknown N or an empty row leaves an
  // empty list.
  const bool found = placed.findKey(std::to_string(focused.n));
  logic.StudentLines.clear();

  if (focused.heading) {
    // A heading with no group of its own and no row found lists nobody.
    if (!focused.grupo && !found) return;
    const std::string g = trimBoth(focused.grupo ? *focused.grupo : placed.field("GRUPO").asString());
    const int fGrupo = alum.fieldIndex("GRUPO");
    for (alum.first(); !alum.eof(); alum.next())
      if (alum.field(fGrupo).asString() == g) addStudentLine(logic, alum);
    return;
  }

  if (!found || placed.field("NALUM").asInteger() == 0) return;
  const std::string g = trimBoth(focused.grupo ? *focused.grupo : placed.field("GRUPO").asString());
  const std::string o = trimBoth(focused.opcion ? *focused.opcion : placed.field("OPCION").asString());
  // Values carried by the focused line take the place of the row's; the codes always come from the
  // row.
  const bool r = focused.repite ? *focused.repite : placed.field("REPITE").asBoolean();
  const std::vector<std::string> s = nonEmpty(readSlots(placed, SlotFields(placed).asig));
  const SlotFields af(alum);
  for (alum.first(); !alum.eof(); alum.next()) {
    // Group and option are compared trimmed, the codes with letter case and order ignored.
    if (trimmedField(alum, "GRUPO") != g || alum.field("REPITE").asBoolean() != r ||
        trimmedField(alum, "OPCION") != o)
      continue;
    if (sameCodes(nonEmpty(readSlots(alum, af.asig)), s)) addStudentLine(logic, alum);
  }
}

void listTypeStudents(TypesLogic& logic, const FocusedLine& focused, Table& types, Table& alum, Table& asigcur) {
  logic.StudentLines.clear();
  if (!types.findKey(std::to_string(focused.n))) return;
  const bool type = focused.heading;
  // A heading stands for the whole type and is listed even when its row's NALUM is 0; a subtype
  // with 0 lists nobody.
  if (!type && types.field("NALUM").asInteger() == 0) return;
  const std::string o = trimBoth(focused.opcion ? *focused.opcion : types.field("OPCION").asString());
  const bool r = focused.repite ? *focused.repite : types.field("REPITE").asBoolean();

  // Only the optional subjects (and for a type only the counted ones) tell
  // students apart; a code the course does not list plays no part.
  std::map<std::string, bool> partCache;
  auto takesPart = [&](const std::string& code) {
    auto it = partCache.find(code);
    if (it != partCache.end()) return it->second;
    // A code takes part when ASIGCUR finds it by key with TIPO 1 and, for a whole type, CUENTA
    // set. Each result is cached by exact code, so each code is searched once. Example: MAT
    // (counted), REL (not counted) and a code of another TIPO give s = MAT for a heading, MAT and
    // REL for a subtype.
    const bool part = asigcur.findKey(code) && asigcur.field("TIPO").asInteger() == 1 &&
                      (!type || asigcur.field("CUENTA").asBoolean());
    partCache.emplace(code, part);
    return part;
  };
  auto partOf = [&](const Slots& slots) {
    std::vector<std::string> out;
    for (const auto& c : slots)
      if (!c.empty() && takesPart(c)) out.push_back(c);
    return out;
  };
  const std::vector<std::string> s = partOf(readSlots(types, SlotFields(types).asig));

  // For a whole type, repite and option filter only when their boxes are ticked; a subtype always
  // uses both.
  const bool withRepite = !type || logic.boxes.repite;
  const bool withOpcion = !type || logic.boxes.opcion;
  const SlotFields af(alum);
  for (alum.first(); !alum.eof(); alum.next()) {
    // Only students with no group yet are listed.
    if (!trimmedField(alum, "GRUPO").empty()) continue;
    if (withRepite && alum.field("REPITE").asBoolean() != r) continue;
    if (withOpcion && trimmedField(alum, "OPCION") != o) continue;
    // Students are compared on their own taking-part codes only, so their other subjects do not
    // keep them out.
    if (sameCodes(partOf(readSlots(alum, af.asig)), s)) addStudentLine(logic, alum);
  }
}

}  // namespace

void ListGroupStudents(TypesLogic& logic, const std::optional<FocusedLine>& focused) {
  // With no focused line the list is left as it was, not cleared.
  if (!focused) return;
  auto placed = logic.openTable("TIPGRUP2.DBF", "N");
  auto alum = logic.openTable("ALUM.DBF", {}, true);
  listGroupStudents(logic, *focused, *placed, *alum);
  placed->close();
  alum->close();
}

void ListTypeStudents(TypesLogic& logic, const std::optional<FocusedLine>& focused) {
  if (!focused) return;
  auto types = logic.openTable("TIPOS2.DBF", "N");
  auto alum = logic.openTable("ALUM.DBF", {}, true);
  // ASIGCUR is opened on its ASIG index for the keyed searches of takesPart.
  auto asigcur = logic.openTable("ASIGCUR.DBF", "ASIG", true);
  listTypeStudents(logic, *focused, *types, *alum, *asigcur);
  types->close();
  alum->close();
  asigcur->close();
}

}  // namespace tarvel::grouping
