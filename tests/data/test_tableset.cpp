/*
 * Checks the fixed table set, the key-joining helpers, createTables and completeAlumTags. The
 * definition tests read only the static layouts from tableSet() and tableLayout(). The creation
 * tests run createTables on the fixture's folder and then read the files three ways: through the
 * engine's Table, through python3-dbfread by way of a temporary script, and through the index_dump
 * program. The helpers below turn each reader's output into lists or sets of names that can be
 * compared with a layout. Wherever index_dump reads an .mdx, db_ is closed first and opened again
 * afterwards.
 */
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "helpers.hpp"

namespace tarvel::data::test {
namespace {

// What python3-dbfread reads from a .dbf header: "NAME TYPE LENGTH DECIMALS".
std::vector<std::string> dbfreadFields(const fs::path& dbf) {
  // The script is written beside the .dbf under a dot-name and removed once it has run, so the
  // folder keeps only the set's files.
  fs::path script = dbf.parent_path() / ".fields.py";
  std::ofstream(script) << "import sys, dbfread\n"
                           "t = dbfread.DBF(sys.argv[1], load=False)\n"
                           "for f in t.fields:\n"
                           "    print(f.name, f.type, f.length, f.decimal_count)\n";
  // 2>&1 turns a Python error into output lines too, so the size check at the call site fails and
  // its message shows that error as got[0].
  auto out = lines(run("/usr/bin/python3 '" + script.string() + "' '" + dbf.string() + "' 2>&1"));
  fs::remove(script);
  return out;
}

// The tags that the independent index reader finds in an .mdx.
std::set<std::string> indexDumpTags(const fs::path& mdx) {
  std::set<std::string> tags;
  // Blank lines, such as the one left by a trailing newline, are skipped so they never count as a
  // tag.
  for (const std::string& l : lines(run("/usr/bin/index_dump '" + mdx.string() + "' 2>&1")))
    if (!l.empty()) tags.insert(l);
  return tags;
}

// Tags are gathered into a set so that comparisons ignore the order in which the engine or
// index_dump lists them.
std::set<std::string> expectedTags(const TableLayout& t) {
  std::set<std::string> tags;
  for (const auto& i : t.indexes) tags.insert(i.name);
  return tags;
}

// Case i is matched with tableSet()[i], so the test also fixes the order of the set, not just its
// contents.
TEST(TableSetDefinition, FieldCountsWidthsAndTags) {
  struct Case {
    TableId id;
    const char* file;
    size_t fields;
    std::vector<std::string> tags;
    std::vector<std::string> descending;
  };
  const std::vector<Case> cases = {
      {TableId::NomAsg, "nomasg", 4, {"N", "ABREV"}, {}},
      {TableId::Cursos, "cursos", 38, {"N", "TNC", "ABREV"}, {}},
      {TableId::Grupos, "grupos", 8, {"N", "TNC", "TNCG"}, {}},
      {TableId::Prof, "prof", 4, {"N", "ABREV"}, {}},
      {TableId::Aulas, "aulas", 4, {"N", "ABREV"}, {}},
      {TableId::AsigCur, "asigcur", 43, {"N", "TNC", "ASIG", "CONTADOR"}, {"CONTADOR"}},
      {TableId::Alum, "alum", 48, {"N", "EXPED", "NOMBRE", "TNC"}, {}},
      {TableId::Tipos, "tipos", 25, {"N", "TNC", "NALUM"}, {"NALUM"}},
      {TableId::Tipos2, "tipos2", 30, {"N", "TNC", "NALUM"}, {"NALUM"}},
      {TableId::TipGrup, "tipgrup", 67, {"N", "TNC", "TNCG", "NALUM"}, {"NALUM"}},
      {TableId::TipGrup2, "tipgrup2", 71, {"N", "TNC", "TNCG", "NALUM"}, {"NALUM"}},
      {TableId::Conex, "conex", 8, {"TNC", "TNCCON"}, {}},
  };
  ASSERT_EQ(tableSet().size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const TableLayout& t = tableSet()[i];
    SCOPED_TRACE(c.file);
    EXPECT_EQ(t.id, c.id);
    // Comparing addresses shows that tableLayout returns the entry stored in tableSet() itself
    // rather than a separate object.
    EXPECT_EQ(&tableLayout(c.id), &t);
    EXPECT_EQ(t.fileName, c.file);
    EXPECT_EQ(t.fields.size(), c.fields);
    std::vector<std::string> tags, desc;
    for (const auto& ix : t.indexes) {
      tags.push_back(ix.name);
      // Every tag is built on the field that has the tag's own name.
      EXPECT_EQ(ix.field, ix.name);
      if (ix.descending) desc.push_back(ix.name);
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(desc, c.descending);
    // Only tipos2, tipgrup2 and conex are flagged as working tables, and createTables empties
    // exactly those.
    EXPECT_EQ(t.working, c.id == TableId::Tipos2 || c.id == TableId::TipGrup2 || c.id == TableId::Conex);
    // Every table but conex starts with the line number.
    if (c.id != TableId::Conex) {
      EXPECT_EQ(t.fields[0].name, "N");
    }
  }
  EXPECT_EQ(tableLayout(TableId::NomAsg).tableName, "NomAsg");
}

TEST(TableSetDefinition, FamiliesAndSpecialWidths) {
  const auto& alum = tableLayout(TableId::Alum).fields;
  EXPECT_EQ(alum[8].name, "ASIG1");
  EXPECT_EQ(alum[9].name, "DIV1");
  EXPECT_EQ(alum[47].name, "DIV20");
  // The pairs run ASIGk at 6+2k and DIVk at 7+2k, so for k=20 ASIG20 sits at 46 with width 4 and
  // DIV20 at 47 with width 1.
  EXPECT_EQ(alum[46].size, 4);
  EXPECT_EQ(alum[47].size, 1);

  const auto& cursos = tableLayout(TableId::Cursos).fields;
  // NMAXALk sits at 7+k, so NMAXAL30 lands on 37, the last of the 38 fields.
  EXPECT_EQ(cursos[8].name, "NMAXAL1");
  EXPECT_EQ(cursos[37].name, "NMAXAL30");

  const auto& tipos2 = tableLayout(TableId::Tipos2).fields;
  for (int i : {5, 6, 7, 8}) {
    EXPECT_EQ(tipos2[i].type, FieldType::String);
    EXPECT_EQ(tipos2[i].size, 254) << tipos2[i].name;
  }
  EXPECT_EQ(tipos2[9].name, "SELEC");

  const auto& tipgrup2 = tableLayout(TableId::TipGrup2).fields;
  EXPECT_EQ(tipgrup2[6].name, "REPITE");
  const char* memos[] = {"ASIGSDCM", "ASIGSDCM1", "ASIGSDCM2", "ASIGSDCM3"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tipgrup2[7 + i].name, memos[i]);
    EXPECT_EQ(tipgrup2[7 + i].type, FieldType::Memo);
  }
  // From 11 on the fields come in triples, ASIGk, DIVk and CONk at 8+3k, 9+3k and 10+3k, so CON20
  // is at 70, the last of 71 fields.
  EXPECT_EQ(tipgrup2[11].name, "ASIG1");
  EXPECT_EQ(tipgrup2[12].name, "DIV1");
  EXPECT_EQ(tipgrup2[13].name, "CON1");
  EXPECT_EQ(tipgrup2[13].size, 3);
  EXPECT_EQ(tipgrup2[70].name, "CON20");

  // The placed types and their working copy differ only by the four memos.
  auto tipgrup = tableLayout(TableId::TipGrup).fields;
  auto copy = tipgrup2;
  // Erasing positions 7 to 10 removes the four memos and leaves 71-4=67 fields, the count tipgrup
  // has.
  copy.erase(copy.begin() + 7, copy.begin() + 11);
  ASSERT_EQ(copy.size(), tipgrup.size());
  for (size_t i = 0; i < copy.size(); ++i) EXPECT_EQ(copy[i].name, tipgrup[i].name);

  EXPECT_EQ(tableLayout(TableId::AsigCur).fields[3].type, FieldType::Float);
  EXPECT_EQ(familyName("NMAXAL%d", 30), "NMAXAL30");
}

TEST(ComposedKeys, JoinWithoutSeparator) {
  struct Case {
    std::string got, want;
  };
  // makeAsigDiv pads the abbreviation with blanks to four characters and then adds '.' and the
  // division, so "MA" becomes "MA" plus two blanks plus ".A".
  const std::vector<Case> cases = {
      {makeTnc("D", "ESO", "1"), "DESO1"},  // short NIVEL: no blanks between parts
      {makeTnc("N", "BACHI", "2A"), "NBACHI2A"},
      {makeTnc("D", "ESO12", "1AB"), "DESO121AB"},
      {makeTnc("", "", ""), ""},
      {makeTncg("DESO121AB", "AB"), "DESO121ABAB"},
      {makeTncCon("DESO121AB", "A01"), "DESO121ABA01"},
      {makeAsigDiv("MA", "A"), "MA  .A"},
      {makeAsigDiv("MATE", "1"), "MATE.1"},
      {makeAsigDiv("", "B"), "    .B"},
      {makeAsigDiv("MÚS", "1"), "MÚS .1"},  // padded in characters, not bytes
      {makeAsigDiv("FÍSI", "A"), "FÍSI.A"},
      {makeAsigDiv("Ñ", "b"), "Ñ   .b"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

class CreateTablesTest : public DataFolderFixture {};

TEST_F(CreateTablesTest, EmptyFolderGetsTheWholeSetAsTheReadersSeeIt) {
  createTables(db_, folder_);
  for (const TableLayout& t : tableSet()) {
    SCOPED_TRACE(t.fileName);
    ASSERT_TRUE(fs::exists(file(t.dbfName())));
    ASSERT_TRUE(fs::exists(file(t.mdxName())));
    // A .dbt must exist exactly when the layout has a memo field.
    EXPECT_EQ(fs::exists(file(t.dbtName())), t.hasMemo);

    // Through the engine.
    Table tab(&db_);
    tab.setTableName(t.fileName);
    tab.open();
    EXPECT_EQ(tab.recordCount(), 0);
    ASSERT_EQ(tab.fieldCount(), static_cast<int>(t.fields.size()));
    for (int i = 0; i < tab.fieldCount(); ++i) {
      EXPECT_EQ(tab.fieldDef(i).name, t.fields[i].name);
      EXPECT_EQ(tab.fieldDef(i).type, t.fields[i].type) << t.fields[i].name;
      // Sizes are compared only for String fields; for the other types only name and type are
      // checked here.
      if (t.fields[i].type == FieldType::String) {
        EXPECT_EQ(tab.fieldDef(i).size, t.fields[i].size);
      }
    }
    std::vector<std::string> tags = tab.indexTagNames();
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()), expectedTags(t));
    for (const auto& def : tab.indexDefs())
      EXPECT_EQ(def.descending, def.name == "CONTADOR" || def.name == "NALUM") << def.name;
    tab.close();

    // Through python3-dbfread.
    std::vector<std::string> got = dbfreadFields(file(t.dbfName()));
    ASSERT_EQ(got.size(), t.fields.size()) << (got.empty() ? "" : got[0]);
    for (size_t i = 0; i < got.size(); ++i) {
      std::istringstream in(got[i]);
      std::string name, type;
      // They start at -1 so that a line with fewer columns fails the checks below instead of
      // reading uninitialised values.
      int length = -1, decimals = -1;
      in >> name >> type >> length >> decimals;
      const FieldDef& f = t.fields[i];
      EXPECT_EQ(name, f.name);
      switch (f.type) {
        case FieldType::String:
          EXPECT_EQ(type, "C") << name;
          EXPECT_EQ(length, f.size) << name;
          break;
        case FieldType::SmallInt:
          EXPECT_EQ(type, "N") << name;
          EXPECT_EQ(decimals, 0) << name;
          // A width of six characters is the least that holds the text -32768.
          EXPECT_GE(length, 6) << name;  // -32768
          break;
        case FieldType::Float:
          // Either numeric type letter is accepted for a Float field, as long as it keeps
          // decimals.
          EXPECT_TRUE(type == "N" || type == "F") << name;
          EXPECT_GT(decimals, 0) << name;
          break;
        case FieldType::Boolean:
          EXPECT_EQ(type, "L") << name;
          EXPECT_EQ(length, 1) << name;
          break;
        case FieldType::Memo:
          EXPECT_EQ(type, "M") << name;
          break;
        default:
          ADD_FAILURE() << name;
      }
    }

    // Through the independent index reader.
    EXPECT_EQ(indexDumpTags(file(t.mdxName())), expectedTags(t));
  }
}

// A second createTables on a filled folder keeps the rows and exact bytes of the non-working
// tables and empties the working ones.
TEST_F(CreateTablesTest, KeepsFullTablesAndEmptiesTheWorkingOnes) {
  createTables(db_, folder_);
  addRows(db_, "nomasg", {{{"N", "1"}, {"ABREV", "MAT"}, {"NOMBRE", "Matemáticas"}}});
  addRows(db_, "alum", {{{"N", "1"}, {"NOMBRE", "Núñez"}, {"TNC", "DESO1"}}});
  addRows(db_, "tipos2", {{{"N", "1"}, {"NALUM", "3"}}});
  // The 600-character memo forces data into tipgrup2.dbt, which must still exist after the working
  // table is emptied.
  addRows(db_, "tipgrup2", {{{"N", "1"}, {"ASIGSDCM", std::string(600, 'x')}}});
  addRows(db_, "conex", {{{"TNC", "DESO1"}, {"CON", "A"}}});

  std::map<std::string, std::string> before;
  for (const TableLayout& t : tableSet()) {
    // Working tables are skipped because the second call rewrites them, so their bytes are
    // expected to change.
    if (t.working) continue;
    before[t.dbfName()] = readBytes(file(t.dbfName()));
    before[t.mdxName()] = readBytes(file(t.mdxName()));
  }

  createTables(db_, folder_);
  EXPECT_EQ(rowCount(db_, "nomasg"), 1);
  EXPECT_EQ(rowCount(db_, "alum"), 1);
  EXPECT_EQ(rowCount(db_, "tipos2"), 0);
  EXPECT_EQ(rowCount(db_, "tipgrup2"), 0);
  EXPECT_EQ(rowCount(db_, "conex"), 0);
  EXPECT_TRUE(fs::exists(file("tipgrup2.dbt")));

  // A second call leaves the nine other tables' files exactly as they were.
  for (const auto& [name, bytes] : before) EXPECT_EQ(readBytes(file(name)), bytes) << name;
}

TEST_F(CreateTablesTest, MissingFilesOfOneTable) {
  struct Case {
    const char* what;
    bool removeDbf, removeMdx;
    int rowsAfter;  // the rows of the table survive unless the .dbf is gone
  };
  const std::vector<Case> cases = {
      {"index file without its table", true, false, 0},
      {"table without its index file", false, true, 2},
      {"both missing", true, true, 0},
  };
  // Every case runs on three tables, and each round starts from an empty folder because the loop's
  // last step removes every file of the set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* table : {"cursos", "alum", "asigcur"}) {
      SCOPED_TRACE(table);
      createTables(db_, folder_);
      addRows(db_, table, {{{"N", "1"}, {"TNC", "DESO1"}}, {{"N", "2"}, {"TNC", "DESO2"}}});
      db_.close();
      db_.open();
      const std::string t = table;
      if (c.removeDbf) fs::remove(file(t + ".dbf"));
      if (c.removeMdx) {
        fs::remove(file(t + ".mdx"));
      } else {
        // A stray index file must not be taken for the new table's.
        std::ofstream(file(t + ".mdx"), std::ios::binary) << "not an index";
      }

      createTables(db_, folder_);
      ASSERT_TRUE(fs::exists(file(t + ".dbf")));
      ASSERT_TRUE(fs::exists(file(t + ".mdx")));
      // With the .dbf gone the table comes back empty; with only the .mdx gone the two rows
      // survive and the index is rebuilt over them.
      EXPECT_EQ(rowCount(db_, t), c.rowsAfter);
      std::vector<std::string> tags = tagNames(db_, t);
      const TableLayout& layout = *std::find_if(tableSet().begin(), tableSet().end(),
                                                [&](const TableLayout& l) { return l.fileName == t; });
      EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()), expectedTags(layout));
      db_.close();
      EXPECT_EQ(indexDumpTags(file(t + ".mdx")), expectedTags(layout));
      db_.open();
      for (const TableLayout& l : tableSet()) {
        fs::remove(file(l.dbfName()));
        fs::remove(file(l.mdxName()));
        fs::remove(file(l.dbtName()));
      }
    }
  }
}

TEST_F(CreateTablesTest, FilesNamedInCapitalsCount) {
  createTables(db_, folder_);
  addRows(db_, "nomasg", {{{"N", "1"}, {"ABREV", "MAT"}}});
  db_.close();
  // The renamed upper-case files must be taken as the table's own, so no lower-case twin is
  // created and the row is kept.
  fs::rename(file("nomasg.dbf"), file("NOMASG.DBF"));
  fs::rename(file("nomasg.mdx"), file("NOMASG.MDX"));
  db_.open();
  createTables(db_, folder_);
  EXPECT_FALSE(fs::exists(file("nomasg.dbf")));
  EXPECT_EQ(rowCount(db_, "NomAsg"), 1);
}

class AlumTagsTest : public DataFolderFixture {};

// Each case builds alum with its layout's four tags plus the extras, then expects completeAlumTags
// to append only the missing ones after the existing tags, GRUPO before OPCION.
TEST_F(AlumTagsTest, AddsWhatIsMissingGrupoFirst) {
  struct Case {
    std::vector<std::string> extra;  // tags alum has beyond the four of its creation
    std::vector<std::string> added;  // in order
  };
  const std::vector<Case> cases = {
      {{}, {"GRUPO", "OPCION"}},
      {{"GRUPO", "OPCION"}, {}},
      {{"OPCION"}, {"GRUPO"}},
      {{"GRUPO"}, {"OPCION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    auto layout = tableLayout(TableId::Alum);
    auto indexes = layout.indexes;
    // Extra tags are ascending and built on the field of the same name, like those
    // completeAlumTags adds.
    for (const auto& e : c.extra) indexes.push_back({e, e, false});
    db_.createTable("alum", layout.fields, indexes);
    addRows(db_, "alum", {{{"N", "1"}, {"GRUPO", "B"}, {"OPCION", "X"}}});
    std::vector<std::string> before = tagNames(db_, "alum");

    completeAlumTags(db_);

    std::vector<std::string> after = tagNames(db_, "alum");
    std::vector<std::string> want = before;
    want.insert(want.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(after, want);
    EXPECT_EQ(rowCount(db_, "alum"), 1);
    Table alum(&db_);
    alum.setTableName("alum");
    alum.open();
    alum.setIndexName("GRUPO");
    // A hit on "B" shows that the new GRUPO tag also covers the row that was already there.
    EXPECT_TRUE(alum.findKey("B"));
    alum.close();
    db_.close();
    // Whatever the starting tags, the .mdx ends up with the same six tags.
    EXPECT_EQ(indexDumpTags(file("alum.mdx")),
              (std::set<std::string>{"N", "EXPED", "NOMBRE", "TNC", "GRUPO", "OPCION"}));
    db_.open();
  }
}

TEST_F(AlumTagsTest, AlumInUseIsAnError) {
  createTables(db_, folder_);
  Table inUse(&db_);
  inUse.setTableName("alum");
  inUse.open();
  // completeAlumTags throws while another Table has alum open.
  EXPECT_THROW(completeAlumTags(db_), dbase::DbError);
}

TEST_F(CreateTablesTest, GroupKeysFitTheirFields) {
  createTables(db_, folder_);
  addRows(db_, "grupos", {{{"TNCG", makeTncg("DESO121AB", "CD")}, {"GRUPO", "CD"}}});
  Table g(&db_);
  g.setTableName("grupos");
  g.open();
  EXPECT_EQ(g.field("TNCG").asString(), "DESO121ABCD");
  // "CD" stored in GRUPO reads back as "C", so the field keeps only the first character, while
  // TNCG holds the whole joined key.
  EXPECT_EQ(g.field("GRUPO").asString(), "C");
}

}  // namespace
}  // namespace tarvel::data::test

namespace tarvel::data::test {
namespace {

// The descending tags of the set order their rows from the largest value,
// also once the table has been closed and opened again.
TEST_F(CreateTablesTest, DescendingTagsOrderFromTheLargest) {
  createTables(db_, folder_);
  addRows(db_, "tipos", {{{"N", "1"}, {"NALUM", "1"}}, {{"N", "2"}, {"NALUM", "3"}}, {{"N", "3"}, {"NALUM", "2"}}});
  // The first pass reads the tag as created, and the second reads it after db_ is closed and
  // opened again at the end of the first.
  for (int reopen = 0; reopen < 2; ++reopen) {
    SCOPED_TRACE(reopen ? "after reopening" : "as created");
    Table t(&db_);
    t.setTableName("tipos");
    t.open();
    bool descending = false;
    for (const auto& def : t.indexDefs())
      if (def.name == "NALUM") descending = def.descending;
    EXPECT_TRUE(descending);
    t.setIndexName("NALUM");
    std::vector<int> order;
    for (t.first(); !t.eof(); t.next()) order.push_back(t.field("NALUM").asInteger());
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    t.close();
    db_.close();
    db_.open();
  }
  // index_dump given the NALUM tag must list one line for each of the three rows.
  EXPECT_EQ(lines(run("/usr/bin/index_dump '" + file("tipos.mdx").string() + "' NALUM 2>&1")).size(), 3u)
      << run("/usr/bin/index_dump '" + file("tipos.mdx").string() + "' NALUM 2>&1");
}

}  // namespace
}  // namespace tarvel::data::test
