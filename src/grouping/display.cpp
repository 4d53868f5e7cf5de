// The subject lists of the types screen and the display strings of tipos2
// and tipgrup2 that its grouped views show and group by.
//
// The column strings must keep every subject at the same character position
// in every row (the views are read as fixed-pitch tables), so a piece that
// would not fit in its line is left out whole rather than cut or shifted.
#include <algorithm>
#include <map>

#include "grouping/rows.hpp"
#include "grouping/types.hpp"
#include "text/text.hpp"

namespace tarvel::grouping {

using dbase::Table;
using namespace detail;
using text::narrow;
using text::widen;

namespace {

constexpr std::size_t kTypeLine = 249;   // tipos2's display fields hold these
constexpr std::size_t kGroupLine = 499;  // a group-type line or part

// One display line of at most `limit` characters.
class Line {
 public:
  explicit Line(std::size_t limit, std::u32string start = {}) : limit_(limit), text_(std::move(start)) {}
  // A piece that would pass the limit is dropped whole, but a shorter piece after it may still
  // fit. The limit counts the start text too.
  void append(const std::u32string& piece) {
    if (text_.size() + piece.size() <= limit_) text_ += piece;
  }
  // Writes piece at column at, padding with blanks up to that column and overwriting whatever is
  // already there. A piece that would end past the limit is skipped; for example, column 46 of a
  // type string lands at 20 + 5 × 46 = 250, past 249, and leaves the line as it was.
  void place(std::size_t at, const std::u32string& piece) {
    if (at + piece.size() > limit_) return;
    if (text_.size() < at + piece.size()) text_.resize(at + piece.size(), U' ');
    text_.replace(at, piece.size(), piece);
  }
  std::u32string trimmed() const {
    std::u32string t = text_;
    while (!t.empty() && t.back() == U' ') t.pop_back();
    return t;
  }

 private:
  std::size_t limit_;
  std::u32string text_;
};

std::u32string trimRight32(std::u32string t) {
  while (!t.empty() && t.back() == U' ') t.pop_back();
  return t;
}

// "%-4s" of a code.
std::u32string code4(const std::string& code) {
  // Shorter codes are padded with blanks. Longer codes are kept whole, so they come out wider than
  // their column.
  std::u32string c = widen(code);
  if (c.size() < 4) c.resize(4, U' ');
  return c;
}

// This part is five characters when OPCION has one character. An empty OPCION gives "Op:" and two
// blanks, which is the same width.
std::u32string opPart(const std::string& opcion) {
  return opcion.empty() ? std::u32string(U"Op:  ") : U"Op:" + widen(opcion) + U" ";
}
std::u32string repPart(bool repite) { return repite ? U"Rep:SI" : U"Rep:NO"; }

// Builds "CODE.D:C " and puts a blank in place of an empty division or connection. For example,
// LEN, B and no connection give "LEN .B:  ", which is nine characters, the column step of the
// group strings.
std::u32string groupPiece(const std::string& code, const std::string& div, const std::string& con) {
  return code4(code) + U"." + (div.empty() ? U" " : widen(div)) + U":" + (con.empty() ? U" " : widen(con)) + U" ";
}
std::u32string cut9(const std::u32string& piece) { return piece.substr(0, 9); }

int firstSlot(const std::array<std::string, kSlots>& slots, const std::string& code) {
  for (int i = 0; i < kSlots; ++i)
    if (slots[static_cast<std::size_t>(i)] == code) return i;
  return -1;
}

bool holds(const std::array<std::string, kSlots>& slots, const std::string& code) {
  return firstSlot(slots, code) >= 0;
}

struct Student {
  bool annulled = false;
  std::array<std::string, kSlots> slots;
};

}  // namespace

// Fills the calculated fields ASIGSDC to ASIGSDC3 of the current row from the memo fields ASIGSDCM
// to ASIGSDCM3.
void TypesLogic::TTipGrupCalcFields(Table& t) {
  t.field("ASIGSDC").setString(t.field("ASIGSDCM").asString());
  t.field("ASIGSDC1").setString(t.field("ASIGSDCM1").asString());
  t.field("ASIGSDC2").setString(t.field("ASIGSDCM2").asString());
  t.field("ASIGSDC3").setString(t.field("ASIGSDCM3").asString());
}

// The steps run in a fixed order. CONTADOR comes first because the counted lists read it. The
// lists come next because the strings place each subject by its position in a list. tipgrup2's
// strings come last and are written through the screen table.
void TypesLogic::RefreshTypeDisplay() {
  for (StringList* l : {&CountedOptionalSubjects, &CountedSubjects, &ActiveStudentSubjects,
                        &CommonSubjects, &NonCommonSubjects, &AllStudentSubjects, &CommonSubjectsAll,
                        &NonCommonSubjectsAll, &ConnectionCodes})
    l->clear();

  auto types = openTable("TIPOS2.DBF");
  auto alum = openTable("ALUM.DBF", {}, true);
  auto placed = openTable("TIPGRUP2.DBF");
  auto asigcur = openTable("ASIGCUR.DBF", "ASIG", true);

  // tipos2 in record order, kept in memory for the steps below.
  struct TypeRow {
    std::string opcion;
    bool repite = false;
    std::array<std::string, kSlots> slots;
  };
  std::vector<TypeRow> typeRows;
  const SlotFields tf(*types);
  for (types->first(); !types->eof(); types->next()) {
    TypeRow r;
    r.opcion = types->field("OPCION").asString();
    r.repite = types->field("REPITE").asBoolean();
    r.slots = readSlots(*types, tf.asig);
    typeRows.push_back(std::move(r));
  }

  // CONTADOR: a keyed search on ASIG finds the first row of its key, so
  // later rows of a repeated subject stay at 0. One walk stands for the
  // searches: the map's key is the key form of the code, so that codes the
  // index holds as one (trailing blanks, no-break spaces) count on one row.
  {
    std::map<std::string, int> firstOfKey;  // index key -> row in ASIG order
    std::vector<int> counts;
    int row = 0;
    for (asigcur->first(); !asigcur->eof(); asigcur->next(), ++row) {
      firstOfKey.emplace(text::keyForm(asigcur->field("ASIG").asString()), row);
      counts.push_back(0);
    }
    // Each slot of each type row counts once. For example, three types of which two hold MAT leave
    // CONTADOR 2 on MAT's first asigcur row and 0 on any later MAT row.
    for (const TypeRow& r : typeRows)
      for (const auto& code : r.slots) {
        if (code.empty()) continue;
        auto it = firstOfKey.find(text::keyForm(code));
        if (it != firstOfKey.end()) ++counts[static_cast<std::size_t>(it->second)];
      }
    const int fCount = asigcur->fieldIndex("CONTADOR");
    row = 0;
    for (asigcur->first(); !asigcur->eof(); asigcur->next(), ++row) {
      const int want = counts[static_cast<std::size_t>(row)];
      dbase::Field f = asigcur->field(fCount);
      // A row is skipped when it already holds the right count and that count is not null.
      if (f.asInteger() == want && !f.isNull()) continue;
      asigcur->edit();
      asigcur->field(fCount).setInteger(want);
      asigcur->post();
    }
  }

  const SlotFields pf(*placed);
  for (placed->first(); !placed->eof(); placed->next())
    for (const auto& code : readSlots(*placed, pf.con))
      if (!code.empty()) ConnectionCodes.addSorted(code);
  placed->close();

  std::vector<Student> students;
  {
    const SlotFields af(*alum);
    const int fAnular = alum->fieldIndex("ANULAR");
    for (alum->first(); !alum->eof(); alum->next())
      students.push_back({alum->field(fAnular).asBoolean(), readSlots(*alum, af.asig)});
  }
  const bool studentsExist = !students.empty();

  // With no students, every asigcur subject of the course is listed as active and held, in ASIG
  // order. Those with CUENTA set go to both counted lists, whatever their TIPO.
  if (!studentsExist) {
    for (asigcur->first(); !asigcur->eof(); asigcur->next()) {
      const std::string code = asigcur->field("ASIG").asString();
      ActiveStudentSubjects.add(code);
      AllStudentSubjects.add(code);
      if (asigcur->field("CUENTA").asBoolean()) {
        CountedOptionalSubjects.add(code);
        CountedSubjects.add(code);
      }
    }
  } else {
    // Subjects are listed in the order students first bring them. An annulled student's codes go
    // only into AllStudentSubjects.
    for (const Student& s : students)
      for (const auto& code : s.slots) {
        if (code.empty()) continue;
        AllStudentSubjects.addUnique(code);
        if (!s.annulled) ActiveStudentSubjects.addUnique(code);
      }
    // Walking in CONTADOR order, a subject is counted when a student holds it, its fresh CONTADOR
    // is non-zero and CUENTA is set. It is also counted as optional when TIPO is 1.
    asigcur->setIndexName("CONTADOR");
    for (asigcur->first(); !asigcur->eof(); asigcur->next()) {
      const std::string code = asigcur->field("ASIG").asString();
      if (!AllStudentSubjects.contains(code) || asigcur->field("CONTADOR").asInteger() == 0) continue;
      if (!asigcur->field("CUENTA").asBoolean()) continue;
      CountedSubjects.add(code);
      if (asigcur->field("TIPO").asInteger() == 1) CountedOptionalSubjects.add(code);
    }
  }
  asigcur->close();

  // With no students, a code is common when every type row holds it, which all_of also grants for
  // an empty tipos2. With students, every student must hold it, and annulled students are checked
  // only when withAnnulled is set.
  auto common = [&](const std::string& code, bool withAnnulled) {
    if (!studentsExist)
      return std::all_of(typeRows.begin(), typeRows.end(), [&](const TypeRow& r) { return holds(r.slots, code); });
    for (const Student& s : students) {
      if (s.annulled && !withAnnulled) continue;
      if (!holds(s.slots, code)) return false;
    }
    return true;
  };
  for (const auto& code : ActiveStudentSubjects.items())
    (common(code, false) ? CommonSubjects : NonCommonSubjects).add(code);
  for (const auto& code : AllStudentSubjects.items())
    (common(code, true) ? CommonSubjectsAll : NonCommonSubjectsAll).add(code);

  // With mostrarComunes, every held subject is shown and placed by its position in
  // AllStudentSubjects. Otherwise only subjects in NonCommonSubjectsAll are shown, placed by their
  // position there. column gives -1 for a code outside the list it uses.
  const bool showCommon = boxes.mostrarComunes;
  auto shown = [&](const std::string& code) { return showCommon || NonCommonSubjectsAll.contains(code); };
  auto column = [&](const std::string& code) {
    return showCommon ? AllStudentSubjects.indexOf(code) : NonCommonSubjectsAll.indexOf(code);
  };
  // The walk of the subjects stops at an empty entry, which only the
  // asigcur rows of a course without students can bring.
  std::vector<std::string> walk;
  for (const auto& code : AllStudentSubjects.items()) {
    if (code.empty()) break;
    walk.push_back(code);
  }

  // Type strings.
  {
    const int fS = types->fieldIndex("ASIGS"), fSCol = types->fieldIndex("ASIGSCOL");
    const int fCu = types->fieldIndex("ASIGSCU"), fCuCol = types->fieldIndex("ASIGSCUCOL");
    int row = 0;
    // typeRows was read from this same table in the same record order, so row indexes it directly.
    for (types->first(); !types->eof(); types->next(), ++row) {
      const TypeRow& r = typeRows[static_cast<std::size_t>(row)];
      const std::u32string op = opPart(r.opcion), rep = repPart(r.repite);
      // With a one-character OPCION the two prefixes are 20 and 13 characters long, which is where
      // column 0 starts; each column is five characters wide. For example, column 3 goes at 35 in
      // ASIGSCOL and at 28 in ASIGSCUCOL.
      const std::u32string subPrefix = U"SubTp: " + op + rep + U"--";
      const std::u32string typePrefix =
          (boxes.opcion ? op : std::u32string(5, U' ')) + (boxes.repite ? rep : std::u32string(6, U' ')) + U"--";
      Line asigs(kTypeLine, subPrefix), asigsCol(kTypeLine, subPrefix);
      Line asigsCu(kTypeLine, typePrefix), asigsCuCol(kTypeLine, typePrefix);
      for (const auto& code : walk) {
        if (!holds(r.slots, code) || !shown(code)) continue;
        const std::u32string piece = code4(code) + U" ";
        const int c = column(code);
        asigs.append(piece);
        if (c >= 0) asigsCol.place(20 + 5 * static_cast<std::size_t>(c), piece);
        if (!CountedSubjects.contains(code)) continue;
        asigsCu.append(piece);
        if (c >= 0) asigsCuCol.place(13 + 5 * static_cast<std::size_t>(c), piece);
      }
      const std::string values[4] = {narrow(asigs.trimmed()), narrow(asigsCol.trimmed()),
                                     narrow(asigsCu.trimmed()), narrow(asigsCuCol.trimmed())};
      const int fields[4] = {fS, fSCol, fCu, fCuCol};
      bool same = true;
      // The row is posted only when at least one of its four strings changed.
      for (int k = 0; k < 4; ++k) same = same && types->field(fields[k]).asString() == values[k];
      if (same) continue;
      types->edit();
      for (int k = 0; k < 4; ++k) types->field(fields[k]).setString(values[k]);
      types->post();
    }
  }
  types->close();
  alum->close();

  // Group-type strings, written through TTipGrup with its controls quiet.
  Table& tg = tipgrup_;
  // Enable turns the controls back on however the function leaves, an exception included.
  if (!tg.active()) tg.open();
  tg.disableControls();
  struct Enable {
    Table& t;
    ~Enable() { t.enableControls(); }
  } enable{tg};
  const SlotFields gf(tg);
  const int fOp = tg.fieldIndex("OPCION"), fRep = tg.fieldIndex("REPITE");
  const int memo[4] = {tg.fieldIndex("ASIGSDCM"), tg.fieldIndex("ASIGSDCM1"), tg.fieldIndex("ASIGSDCM2"),
                       tg.fieldIndex("ASIGSDCM3")};
  // The connection part is padded to 12 characters plus nine per connection code, capped at
  // kGroupLine. For example, with three codes it is 39 wide, so after the blank the unconnected
  // part starts at 40.
  const std::size_t connWidth = std::min<std::size_t>(12 + 9 * static_cast<std::size_t>(ConnectionCodes.count()), kGroupLine);
  for (tg.first(); !tg.eof(); tg.next()) {
    const auto asig = readSlots(tg, gf.asig);
    const auto div = readSlots(tg, gf.div);
    const auto con = readSlots(tg, gf.con);
    const std::u32string prefix = opPart(tg.field(fOp).asString()) + repPart(tg.field(fRep).asBoolean()) + U"--";
    Line conn(kGroupLine, prefix), dcm(kGroupLine, prefix), dcm1(kGroupLine, prefix);
    Line unconnected(kGroupLine), unconnectedTail(kGroupLine);
    // Only the first slot holding a code counts. A connected subject is placed at its CON code's
    // column whether or not it is shown. Shown subjects go into ASIGSDCM in walk order and into
    // ASIGSDCM1 by column; shown unconnected ones also go into both unconnected parts.
    for (const auto& code : walk) {
      const int b = firstSlot(asig, code);
      if (b < 0) continue;
      const auto bi = static_cast<std::size_t>(b);
      const std::u32string piece = groupPiece(code, div[bi], con[bi]);
      const bool connected = !trimBoth(con[bi]).empty();
      if (connected) {
        const int j = ConnectionCodes.indexOf(con[bi]);
        if (j >= 0) conn.place(13 + 9 * static_cast<std::size_t>(j), cut9(piece));
      }
      if (!shown(code)) continue;
      const int c = column(code);
      dcm.append(piece);
      if (c >= 0) dcm1.place(13 + 9 * static_cast<std::size_t>(c), cut9(piece));
      if (connected) continue;
      if (c >= 0) unconnected.place(9 * static_cast<std::size_t>(c), cut9(piece));
      unconnectedTail.append(piece);
    }
    std::u32string connPart = conn.trimmed();
    if (connPart.size() < connWidth) connPart.resize(connWidth, U' ');
    // The four strings are: the pieces in walk order; the same pieces aligned by column; the
    // connections followed by the aligned unconnected pieces; and the connections followed by the
    // unconnected pieces one after another.
    const std::string values[4] = {
        narrow(dcm.trimmed()), narrow(dcm1.trimmed()),
        narrow(trimRight32(connPart + U" " + unconnected.trimmed())),
        narrow(trimRight32(connPart + U" " + unconnectedTail.trimmed()))};
    bool same = true;
    for (int k = 0; k < 4; ++k) same = same && tg.field(memo[k]).asString() == values[k];
    if (same) continue;
    tg.edit();
    for (int k = 0; k < 4; ++k) tg.field(memo[k]).setString(values[k]);
    tg.post();
  }
  tg.first();
}

}  // namespace tarvel::grouping
