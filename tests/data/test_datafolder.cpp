/*
 * Tests the data folder operations: the layout test by the field count of cursos, opening a folder
 * (pointing the connection, clearing or putting back what killed writers left), the path length
 * limit, converting an older M2 folder and a failed conversion, group and division counts, and
 * saving the folder under another name. Each test runs in DataFolderFixture's fresh temporary
 * folder with db_ pointed at it. Tests that rebuild the folder close db_, empty the folder and
 * open db_ again. Where a result must be exact, files are compared byte for byte, and index_dump
 * and a Python dbf reader check the converted files from outside the engine.
 */
#include "data/datafolder.hpp"

#include <map>
#include <set>

#include "helpers.hpp"
#include "platform/aside.hpp"

namespace tarvel::data::test {
namespace {

class DataFolderTest : public DataFolderFixture {
 protected:
  // Builds the older tables through db_, then closes and reopens the connection so the test starts
  // from an open connection on the finished folder.
  void makeOlderFolder(bool alumWithOpcion = true) {
    makeOlderTables(db_, alumWithOpcion);
    db_.close();
    db_.open();
  }

  // Names of the data folder's own entries, not recursive, dot files included, sorted so two
  // listings compare equal.
  std::vector<std::string> folderFiles() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DataFolderTest, LayoutTestByFieldCountOfCursos) {
  struct Case {
    const char* what;
    int fields;  // -1: no cursos.dbf at all
    FolderLayout want;
  };
  // Exactly 38 fields is the current layout and exactly 6 the older one; any other count, even one
  // next to them such as 7 or 39, is Unknown.
  const std::vector<Case> cases = {
      {"no cursos", -1, FolderLayout::MissingCursos}, {"current", 38, FolderLayout::Current},
      {"older M2", 6, FolderLayout::M2},              {"seven fields", 7, FolderLayout::Unknown},
      {"thirty-nine", 39, FolderLayout::Unknown},     {"one field", 1, FolderLayout::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_.close();
    // Every entry is removed, folders included, while db_ is closed, so each case starts from an
    // empty folder.
    for (auto& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
    db_.open();
    // The other tables of the set do not make up for a missing cursos.
    createTables(db_, folder_);
    db_.deleteTable("cursos");
    // With a positive count cursos is made again with that many SmallInt fields and no index; with
    // -1 it stays missing.
    if (c.fields > 0) {
      std::vector<FieldDef> f;
      for (int i = 0; i < c.fields; ++i) f.push_back({"F" + std::to_string(i), FieldType::SmallInt});
      db_.createTable("cursos", f, {});
    }
    EXPECT_EQ(testFolderLayout(db_, folder_), c.want);
    // Given the path without its trailing separator, openDataFolder must reach the same answer as
    // testFolderLayout.
    EXPECT_EQ(openDataFolder(db_, files::withoutSeparator(folder_)), c.want);
    // Only Current and M2 have no refusal message; the missing and Unknown cases here all get
    // kUnknownFormat.
    EXPECT_EQ(refusalMessage(c.want), c.want == FolderLayout::Current || c.want == FolderLayout::M2
                                          ? ""
                                          : kUnknownFormat);
  }
}

TEST_F(DataFolderTest, OpeningPointsTheConnectionAndCursosInCapitalsCounts) {
  createTables(db_, folder_);
  db_.close();
  // The files are renamed while db_ is closed, and a fresh Database then opens the folder, so
  // CURSOS.DBF in capitals must still be found.
  fs::rename(file("cursos.dbf"), file("CURSOS.DBF"));
  fs::rename(file("cursos.mdx"), file("CURSOS.MDX"));
  Database other;
  EXPECT_EQ(openDataFolder(other, files::withoutSeparator(folder_)), FolderLayout::Current);
  EXPECT_TRUE(other.isOpen());
  EXPECT_EQ(other.databaseName(), "Tarvel");
  // The only parameter is the path, without its trailing separator, even though the folder itself
  // compares equal to folder_.
  EXPECT_EQ(other.params(), std::vector<std::string>{"Path=" + files::withoutSeparator(folder_)});
  EXPECT_TRUE(fs::equivalent(other.folder(), folder_));
}

// A writer that has gone although its process id is alive again, as after
// a restart: this machine's boot, a live process (the test's parent), a
// start other than that process's.
std::string goneWriterWithALiveId() {
  // Keeps the part of this process's writer id before its first '.' (the whole id if it has none)
  // and appends the parent's pid and a start of 1.
  const std::string me = files::writerId();
  return me.substr(0, me.find('.')) + "." + std::to_string(::getppid()) + ".1";
}

// What a killed writer left, in the folder opened and beside it, is cleared
// or put back when a data folder is opened; a live writer's work stays.
TEST_F(DataFolderTest, OpeningAFolderClearsOrPutsBackWhatKilledWritersLeft) {
  const std::string gone = goneWriterWithALiveId(), alive = files::writerId();
  // The parent must be alive for the id to name a live process; the check reads /proc.
  ASSERT_TRUE(fs::exists("/proc/" + std::to_string(::getppid())));
  createTables(db_, folder_);
  // One committed tipos row, so that the row count after opening shows whether tipos came back
  // from the set's copy.
  addRows(db_, "tipos", {{{"N", "1"}, {"TNC", "MESO1"}}});
  db_.close();
  // Inside the data folder: an index write cut short, a set of tables cut
  // short half way (tipos already replaced, its record still there), and a
  // live writer's work.
  std::ofstream(file(".tarvel-nueva-" + gone + "-1-alum.mdx")) << "half an index";
  const fs::path set = file(".tarvel-juego-" + gone + "-2");
  fs::create_directories(set);
  fs::copy_file(file("tipos.dbf"), set / "tipos.dbf");
  // The outcome the test expects of this record: tipos.dbf is put back from the set's copy (one
  // row again) and nuevo.dbf, listed with '+', is removed.
  std::ofstream(set / "pendiente") << "=tipos.dbf\n+nuevo.dbf\n";
  std::ofstream(file("tipos.dbf"), std::ios::binary) << "new tipos, not committed";
  std::ofstream(file("nuevo.dbf")) << "added by the set";
  // Named with this process's own writer id, so it belongs to a live writer and must survive the
  // opening.
  std::ofstream(file(".tarvel-nueva-" + alive + "-3-prof.mdx")) << "being written";
  // Beside it: another data folder stepped aside between the two renames of
  // a swap (its place empty), and a folder built aside that never finished.
  fs::create_directories(program_ / "Otra");
  {
    Database other;
    pointConnectionAt(other, (program_ / "Otra").string());
    createTables(other, (program_ / "Otra").string());
    other.close();
  }
  // Otra is moved to its aside name and its own place stays empty; opening Otra later must find it
  // put back.
  fs::rename(program_ / "Otra", program_ / (".tarvel-vieja-" + gone + "-4-Otra"));
  // A nested folder inside shows the unfinished build is removed as a whole tree.
  fs::create_directories(program_ / (".tarvel-nueva-" + gone + "-5-Otra") / "sub");

  // Opening Datos clears both its own leftovers and those beside it in the program folder.
  EXPECT_EQ(openDataFolder(db_, files::withoutSeparator(folder_)), FolderLayout::Current);
  std::set<std::string> inside;
  for (const auto& e : fs::directory_iterator(folder_))
    if (e.path().filename().string()[0] == '.') inside.insert(e.path().filename().string());
  EXPECT_EQ(inside, std::set<std::string>{".tarvel-nueva-" + alive + "-3-prof.mdx"});
  EXPECT_FALSE(fs::exists(file("nuevo.dbf")));
  EXPECT_EQ(rowCount(db_, "tipos"), 1);

  Database other;
  EXPECT_EQ(openDataFolder(other, (program_ / "Otra").string()), FolderLayout::Current);
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(program_)) beside.insert(e.path().filename().string());
  EXPECT_EQ(beside, (std::set<std::string>{"Datos", "Otra"}));
}

TEST_F(DataFolderTest, TooLongPathIsRefusedBeforeTheConnectionMoves) {
  // 259 characters with the separator fit; 260 do not.
  EXPECT_TRUE(fitsDataFolder(std::string(258, 'a')));
  EXPECT_TRUE(fitsDataFolder(std::string(258, 'a') + "/"));
  EXPECT_FALSE(fitsDataFolder(std::string(259, 'a')));
  EXPECT_TRUE(fitsDataFolder(std::string(257, 'a') + "ñ"));  // characters, not bytes

  createTables(db_, folder_);
  std::string deep = programFolder();
  while (deep.size() < 262) deep += "carpeta_larga/";
  fs::create_directories(deep);
  // TooLong comes back with db_ untouched: still open and still on folder_, as the next checks
  // show.
  EXPECT_EQ(openDataFolder(db_, deep), FolderLayout::TooLong);
  EXPECT_EQ(refusalMessage(FolderLayout::TooLong), kPathTooLong);
  EXPECT_TRUE(db_.isOpen());
  EXPECT_TRUE(fs::equivalent(db_.folder(), folder_));
}

TEST_F(DataFolderTest, ConversionCarriesRowsOverAndCompletesTheSet) {
  makeOlderFolder();
  ASSERT_EQ(testFolderLayout(db_, folder_), FolderLayout::M2);
  convertM2Tables(db_, folder_);

  EXPECT_EQ(testFolderLayout(db_, folder_), FolderLayout::Current);
  for (const TableLayout& t : tableSet()) {
    EXPECT_TRUE(fs::exists(file(t.dbfName()))) << t.fileName;
    EXPECT_TRUE(fs::exists(file(t.mdxName()))) << t.fileName;
  }
  // Files with the b and m2 names must not remain once the conversion succeeds.
  for (const char* left : {"cursosb.dbf", "asigcurb.dbf", "alumb.dbf", "cursosm2.dbf", "asigcurm2.dbf",
                           "alumm2.dbf", "cursosb.mdx", "alumm2.mdx"})
    EXPECT_FALSE(fs::exists(file(left))) << left;

  Table cursos(&db_);
  cursos.setTableName("cursos");
  cursos.open();
  // 38, 43 and 48 are the field counts of the current cursos, asigcur and alum.
  ASSERT_EQ(cursos.fieldCount(), 38);
  ASSERT_EQ(cursos.recordCount(), 2);
  cursos.first();  // physical order kept
  EXPECT_EQ(cursos.field("N").asInteger(), 2);
  EXPECT_EQ(cursos.field("ABREV").asString(), "1E");
  EXPECT_EQ(cursos.field("TNC").asString(), "DESO1");
  // Fields new in the current layout, NGRUP here and TIPO, BLOPT and ANULAR below, come out as
  // zero or false.
  EXPECT_EQ(cursos.field("NGRUP").asInteger(), 0);
  cursos.next();
  EXPECT_EQ(cursos.field("NIVEL").asString(), "BACHI");
  EXPECT_EQ(cursos.field("TNC").asString(), "NBACHI2");
  cursos.close();

  Table asig(&db_);
  asig.setTableName("asigcur");
  asig.open();
  ASSERT_EQ(asig.fieldCount(), 43);
  ASSERT_EQ(asig.recordCount(), 3);
  asig.first();
  EXPECT_EQ(asig.field("ASIG").asString(), "MAT");
  EXPECT_DOUBLE_EQ(asig.field("HORAS").asFloat(), 4.5);
  EXPECT_TRUE(asig.field("CUENTA").asBoolean());
  EXPECT_TRUE(asig.field("MOSTRAR").asBoolean());
  EXPECT_EQ(asig.field("CONTADOR").asInteger(), 3);
  EXPECT_EQ(asig.field("TIPO").asInteger(), 0);
  EXPECT_EQ(asig.field("BLOPT").asInteger(), 0);
  asig.next();
  EXPECT_FALSE(asig.field("CUENTA").asBoolean());
  asig.close();

  Table alum(&db_);
  alum.setTableName("alum");
  alum.open();
  ASSERT_EQ(alum.fieldCount(), 48);
  ASSERT_EQ(alum.recordCount(), 3);
  alum.first();
  EXPECT_EQ(alum.field("N").asInteger(), 7);
  EXPECT_EQ(alum.field("EXPED").asString(), "E-001");
  EXPECT_EQ(alum.field("NOMBRE").asString(), "Núñez Álvarez, María");
  EXPECT_EQ(alum.field("GRUPO").asString(), "A");
  EXPECT_EQ(alum.field("OPCION").asString(), "B");
  EXPECT_TRUE(alum.field("REPITE").asBoolean());
  EXPECT_FALSE(alum.field("ANULAR").asBoolean());
  // Every subject slot carries over the values makeOlderTables wrote.
  for (int k = 1; k <= kSubjectSlots; ++k) {
    EXPECT_EQ(alum.field(asigField(k)).asString(), "S" + std::to_string(k));
    EXPECT_EQ(alum.field(divField(k)).asString(), std::string(1, static_cast<char>('A' + k % 26)));
  }
  // The last record is student N 4, which set only ASIG1 and OPCION.
  alum.last();
  EXPECT_EQ(alum.field("ASIG1").asString(), "ÉTIC");
  EXPECT_EQ(alum.field("OPCION").asString(), "Ñ");
  // alum comes out with the tags of its creation; step 1 adds the other two.
  std::vector<std::string> tags = alum.indexTagNames();
  EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()),
            (std::set<std::string>{"N", "EXPED", "NOMBRE", "TNC"}));
  alum.close();

  // The independent readers see the converted tables.
  db_.close();
  // Tag sets index_dump must list for each converted .mdx; for alum it is the same set the engine
  // reported above.
  const std::map<std::string, std::set<std::string>> tagsOf = {
      {"cursos", {"N", "TNC", "ABREV"}},
      {"asigcur", {"N", "TNC", "ASIG", "CONTADOR"}},
      {"alum", {"N", "EXPED", "NOMBRE", "TNC"}}};
  for (const auto& [table, want] : tagsOf) {
    std::set<std::string> got;
    // Each non-empty output line counts as a tag name; standard error is merged, so an error
    // message shows up as an unexpected tag.
    for (const std::string& l : lines(run("/usr/bin/index_dump '" + file(table + ".mdx").string() + "' 2>&1")))
      if (!l.empty()) got.insert(l);
    EXPECT_EQ(got, want) << table;
  }
  fs::path script = file(".read.py");
  std::ofstream(script) << "import sys, dbfread\n"
                           "for r in dbfread.DBF(sys.argv[1]):\n"
                           "    print(r['N'], r['NOMBRE'], r['ANULAR'], r['ASIG20'], r['DIV20'], "
                           "r['NGRUP'] if 'NGRUP' in r else '')\n";
  // PYTHONIOENCODING makes the accented name print as UTF-8, so it compares with the expected
  // text.
  std::string out = run("PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + script.string() + "' '" +
                        file("alum.dbf").string() + "' 2>&1");
  fs::remove(script);
  // First record: N 7, the accented name, ANULAR False, slot 20 as S20 and U ('A' + 20 % 26), then
  // an empty last column after a space because alum has no NGRUP.
  EXPECT_EQ(lines(out).at(0), "7 Núñez Álvarez, María False S20 U ");
}

TEST_F(DataFolderTest, ATableWithoutItsIndexFileIsNotConverted) {
  // For each table in turn the folder is rebuilt and only that table's .mdx removed before
  // converting.
  for (const char* missing : {"cursos", "asigcur", "alum"}) {
    SCOPED_TRACE(missing);
    db_.close();
    for (auto& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
    db_.open();
    makeOlderFolder();
    db_.close();
    fs::remove(file(std::string(missing) + ".mdx"));
    db_.open();

    // No throw is expected: the table without its index keeps its older layout while the other two
    // are converted.
    convertM2Tables(db_, folder_);

    // Field counts before and after conversion: the table whose index was removed keeps the first,
    // the others reach the second, and every table keeps its rows.
    const std::map<std::string, std::pair<int, int>> fields = {
        {"cursos", {6, 38}}, {"asigcur", {8, 43}}, {"alum", {47, 48}}};
    const std::map<std::string, int> rows = {{"cursos", 2}, {"asigcur", 3}, {"alum", 3}};
    for (const auto& [table, counts] : fields) {
      Table t(&db_);
      t.setTableName(table);
      t.open();
      EXPECT_EQ(t.fieldCount(), table == missing ? counts.first : counts.second) << table;
      EXPECT_EQ(t.recordCount(), rows.at(table)) << table;
    }
    // Its index file is made again so that the set is complete.
    EXPECT_TRUE(fs::exists(file(std::string(missing) + ".mdx")));
  }
}

TEST_F(DataFolderTest, EmptyOlderCursosGivesEmptyCurrentCursos) {
  // Only cursos exists, empty, with one index; the conversion must still give a current folder
  // with zero rows.
  db_.createTable("cursos", oldCursos(), {{"N", "N"}});
  convertM2Tables(db_, folder_);
  EXPECT_EQ(testFolderLayout(db_, folder_), FolderLayout::Current);
  EXPECT_EQ(rowCount(db_, "cursos"), 0);
  computeGroupCounts(db_);  // nothing to set
  EXPECT_EQ(rowCount(db_, "cursos"), 0);
}

TEST_F(DataFolderTest, AFailedConversionLeavesTheOlderFolderAsItWas) {
  // alum lacks OPCION: its conversion stops with a database error once
  // cursos and asigcur are built.
  makeOlderFolder(/*alumWithOpcion=*/false);
  // A table of another program under a name an older conversion used.
  db_.createTable("cursosb", {{"X", FieldType::String, 1}}, {});
  // cursosb has one row, so its bytes would differ if the conversion wrote over it or removed it.
  addRows(db_, "cursosb", {{{"X", "z"}}});
  db_.close();
  std::map<std::string, std::string> before;
  for (const std::string& name : folderFiles()) before[name] = readBytes(file(name));
  db_.open();

  EXPECT_THROW(convertM2Tables(db_, folder_), dbase::DbError);

  // Every file as it was, nothing hidden left beside them, and the folder
  // is offered for conversion again.
  db_.close();
  std::map<std::string, std::string> after;
  for (const std::string& name : folderFiles()) after[name] = readBytes(file(name));
  // folderFiles lists dot files too, so equal maps show that cursosb and the older tables are
  // unchanged and that no hidden file is left.
  EXPECT_EQ(after, before);
  db_.open();
  EXPECT_EQ(testFolderLayout(db_, folder_), FolderLayout::M2);
  // The older tables are free again: a writer may open them.
  Table alum(&db_);
  alum.setTableName("alum");
  alum.openExclusive();
  EXPECT_EQ(alum.recordCount(), 3);
  alum.close();
}

class GroupCountsTest : public DataFolderFixture {
 protected:
  void SetUp() override {
    DataFolderFixture::SetUp();
    // Group counts start from the full current set of empty tables.
    createTables(db_, folder_);
  }
};

TEST_F(GroupCountsTest, CoursesByNumberOfStudents) {
  struct Case {
    const char* tnc;
    int students;
    int groups;
  };
  // Groups are students / 30 + 1: 0 and 29 give 1, 30 and 59 give 2, 60 gives 3 and 900 gives 31.
  const std::vector<Case> cases = {
      {"D0", 0, 1}, {"D29", 29, 1}, {"D30", 30, 2}, {"D59", 59, 2}, {"D60", 60, 3}, {"D900", 900, 31},
  };
  std::vector<Row> courses, students;
  int n = 0;
  for (const Case& c : cases) {
    // NGRUP 99 and NMAXAL30 5 are old values the computation must overwrite.
    courses.push_back({{"N", std::to_string(++n)}, {"TNC", c.tnc}, {"NGRUP", "99"}, {"NMAXAL30", "5"}});
    for (int i = 0; i < c.students; ++i)
      students.push_back({{"TNC", c.tnc}, {"ANULAR", i % 2 ? "T" : "F"}});  // annulled count too
  }
  // A course key that is a prefix of another is a different course.
  students.push_back({{"TNC", "D2"}});
  addRows(db_, "cursos", courses);
  addRows(db_, "alum", students);

  computeGroupCounts(db_);

  Table cursos(&db_);
  cursos.setTableName("cursos");
  cursos.open();
  cursos.first();
  // Courses are read in physical order, the order they were added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tnc);
    ASSERT_FALSE(cursos.eof());
    EXPECT_EQ(cursos.field("TNC").asString(), c.tnc);
    EXPECT_EQ(cursos.field("NGRUP").asInteger(), c.groups);
    EXPECT_EQ(cursos.field("MAXALUM").asInteger(), 30);
    // Slots up to the group count get 30, the rest 0.
    for (int k = 1; k <= kGroupSlots; ++k)
      EXPECT_EQ(cursos.field(nmaxalField(k)).asInteger(), k <= c.groups ? 30 : 0) << k;
    cursos.next();
  }
}

TEST_F(GroupCountsTest, SubjectsByNumberOfTakers) {
  // Course C1: 35 students (2 groups). Course C2: 3 students.
  std::vector<Row> students;
  for (int i = 0; i < 35; ++i) {
    Row r = {{"TNC", "C1"}, {"ANULAR", i == 0 ? "T" : "F"}};
    if (i < 30) r.push_back({"ASIG1", "MAT"});       // 30 takers
    if (i < 29) r.push_back({"ASIG2", "LEN"});       // 29 takers
    if (i == 0) r.push_back({"ASIG3", "LEN"});       // the same subject twice counts twice
    if (i < 2) r.push_back({"ASIG4", "mat"});        // another code: exact comparison
    students.push_back(r);
  }
  for (int i = 0; i < 3; ++i) students.push_back({{"TNC", "C2"}, {"ASIG1", "MAT"}});
  addRows(db_, "alum", students);
  // NDIV 9 on MAT is an old value to overwrite; the C3 row names a course no student is in, and
  // the row with an empty code counts empty slots.
  addRows(db_, "asigcur", {{{"TNC", "C1"}, {"ASIG", "MAT"}, {"NDIV", "9"}},
                           {{"TNC", "C1"}, {"ASIG", "LEN"}},
                           {{"TNC", "C1"}, {"ASIG", "FIS"}},
                           {{"TNC", "C1"}, {"ASIG", ""}},
                           {{"TNC", "C2"}, {"ASIG", "MAT"}},
                           {{"TNC", "C3"}, {"ASIG", "MAT"}}});

  computeGroupCounts(db_);

  struct Want {
    const char* what;
    int divisions;
    int groups;
  };
  // Divisions are takers / 30 + 1 (MAT 30 gives 2, LEN 29 + 1 gives 2, FIS 0 gives 1); groups come
  // from the course's students, 35 in C1 giving 2, 3 in C2 and none in C3 giving 1.
  const std::vector<Want> wants = {
      {"MAT in C1: 30 takers", 2, 2},
      {"LEN in C1: 29 + 1 twice", 2, 2},
      {"FIS: nobody", 1, 2},
      // 35 students x 20 slots, less the filled ones: 700 - 30 - 29 - 1 - 2 = 638
      {"empty code: every empty slot", 638 / 30 + 1, 2},
      {"MAT in C2", 1, 1},
      {"course without students", 1, 1},
  };
  Table asig(&db_);
  asig.setTableName("asigcur");
  asig.open();
  asig.first();
  for (const Want& w : wants) {
    SCOPED_TRACE(w.what);
    ASSERT_FALSE(asig.eof());
    EXPECT_EQ(asig.field("NDIV").asInteger(), w.divisions);
    // NPROF must equal NDIV in every row.
    EXPECT_EQ(asig.field("NPROF").asInteger(), w.divisions);
    EXPECT_EQ(asig.field("MAXALUM").asInteger(), 30);
    for (int k = 1; k <= kGroupSlots; ++k)
      EXPECT_EQ(asig.field(nmaxalField(k)).asInteger(), k <= w.groups ? 30 : 0) << k;
    asig.next();
  }
}

class SaveAsTest : public DataFolderFixture {
 protected:
  void SetUp() override {
    DataFolderFixture::SetUp();
    // The source holds the current set, a memo table tipgrup2 with its .dbt file, a table named
    // with capitals and .dbf, a text file, a file in capitals that looks like a table and a folder
    // named like one.
    createTables(db_, folder_);
    addRows(db_, "alum", {{{"N", "1"}, {"NOMBRE", "Núñez"}}});
    addRows(db_, "tipgrup2", {{{"N", "1"}, {"ASIGSDCM", "memo de prueba"}}});
    // Asked for as "Deposito.dbf", the file appears as deposito.dbf, which the copy test then
    // looks for.
    db_.createTable("Deposito.dbf", {{"N", FieldType::SmallInt}}, {});
    std::ofstream(file("notas.txt")) << "no se copia";
    std::ofstream(file("EXTRA.DBF"), std::ios::binary) << "capitals";
    fs::create_directories(file("sub.dbf"));
    db_.close();
    db_.open();
    // Only regular files go into source_, so the sub.dbf folder is left out.
    for (auto& e : fs::directory_iterator(folder_))
      if (e.is_regular_file()) source_[e.path().filename().string()] = readBytes(e.path());
  }
  void expectSourceUntouched() {
    std::map<std::string, std::string> now;
    for (auto& e : fs::directory_iterator(folder_))
      if (e.is_regular_file()) now[e.path().filename().string()] = readBytes(e.path());
    EXPECT_EQ(now, source_);
  }
  std::map<std::string, std::string> source_;
};

TEST_F(SaveAsTest, NameChecks) {
  const std::string pf = programFolder();
  fs::create_directories(program_ / "Otros");
  struct Case {
    std::string name;
    SaveAsCheck want;
  };
  // Names are compared with the open folder and with existing folders regardless of case;
  // kSaveAsInitial is a name not yet taken.
  const std::vector<Case> cases = {
      {"", SaveAsCheck::EmptyName},        {"Datos", SaveAsCheck::SameFolder},
      {"DATOS", SaveAsCheck::SameFolder},  {"datos", SaveAsCheck::SameFolder},
      {"Otros", SaveAsCheck::Exists},      {"otros", SaveAsCheck::Exists},
      {kSaveAsInitial, SaveAsCheck::New},
  };
  for (const Case& c : cases) EXPECT_EQ(checkSaveAsName(pf, folder_, c.name), c.want) << c.name;
  // The target is the program folder plus the name, ending with a separator.
  EXPECT_EQ(saveAsTarget(pf, "Nuevos datos"), pf + "Nuevos datos/");
}

TEST_F(SaveAsTest, CopiesTheTableFilesAndMovesTheConnection) {
  const std::string target = saveAsTarget(programFolder(), kSaveAsInitial);
  SaveAsResult r = saveDataFolderAs(db_, folder_, target);
  ASSERT_TRUE(r.ok) << r.message;

  std::map<std::string, std::string> copied;
  for (auto& e : fs::directory_iterator(target)) copied[e.path().filename().string()] = readBytes(e.path());
  std::map<std::string, std::string> want;
  // Every regular file but notas.txt must reach the target with the same bytes, memo files and the
  // file in capitals included; the sub.dbf folder must not be copied, or the maps would differ.
  for (const auto& [name, bytes] : source_)
    if (name != "notas.txt") want[name] = bytes;
  EXPECT_EQ(copied, want);
  EXPECT_TRUE(copied.count("tipgrup2.dbt"));
  EXPECT_TRUE(copied.count("deposito.dbf"));
  EXPECT_TRUE(copied.count("EXTRA.DBF"));

  EXPECT_TRUE(db_.isOpen());
  // After saving, the connection is on the target and reads the copied rows and the memo text from
  // there.
  EXPECT_TRUE(fs::equivalent(db_.folder(), target));
  EXPECT_EQ(rowCount(db_, "alum"), 1);
  Table t(&db_);
  t.setTableName("tipgrup2");
  t.open();
  EXPECT_EQ(t.field("ASIGSDCM").asString(), "memo de prueba");
  t.close();
  expectSourceUntouched();
}

TEST_F(SaveAsTest, OntoAnExistingFolderReplacesOnlyTheTables) {
  fs::path target = program_ / "Otros";
  fs::create_directories(target);
  // ALUM.DBF in capitals stands for an older alum in the target; leeme.txt belongs to the user.
  std::ofstream(target / "ALUM.DBF", std::ios::binary) << "older alum";
  std::ofstream(target / "leeme.txt") << "stays";
  SaveAsResult r = saveDataFolderAs(db_, folder_, target.string());
  ASSERT_TRUE(r.ok) << r.message;
  // The file of the same name in other capitals is the one replaced.
  EXPECT_EQ(readBytes(target / "ALUM.DBF"), source_.at("alum.dbf"));
  EXPECT_FALSE(fs::exists(target / "alum.dbf"));
  EXPECT_EQ(readBytes(target / "leeme.txt"), "stays");
  // Opening "Alum" finds the table regardless of case.
  EXPECT_EQ(rowCount(db_, "Alum"), 1);
}

TEST_F(SaveAsTest, FailuresLeaveTheSourceOpenAndUntouched) {
  std::ofstream(program_ / "archivo") << "a file, not a folder";
  fs::create_directories(program_ / "Bloqueada" / "alum.mdx");  // a copy cannot land there
  struct Case {
    const char* what;
    std::string target;
    std::string messageStart;
  };
  // Each failure must give a message starting with the text given, keep db_ open on folder_ with
  // its row, and leave the source bytes unchanged.
  const std::vector<Case> cases = {
      {"folder cannot be made", (program_ / "archivo" / "nuevo").string(), kFolderNotCreated},
      {"a copy fails half way", (program_ / "Bloqueada").string(), "No se puede escribir"},
      {"path too long", programFolder() + std::string(300, 'x'), kPathTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveAsResult r = saveDataFolderAs(db_, folder_, c.target);
    EXPECT_FALSE(r.ok);
    // rfind from position 0 matches only at the start, so this checks the message begins with
    // messageStart.
    EXPECT_EQ(r.message.rfind(c.messageStart, 0), 0u) << r.message;
    EXPECT_TRUE(db_.isOpen());
    EXPECT_TRUE(fs::equivalent(db_.folder(), folder_));
    EXPECT_EQ(rowCount(db_, "alum"), 1);
    expectSourceUntouched();
  }

  // No data folder open: nothing is made, nothing moves.
  SaveAsResult r = saveDataFolderAs(db_, "", (program_ / "Sin origen").string());
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(fs::exists(program_ / "Sin origen"));
  EXPECT_TRUE(fs::equivalent(db_.folder(), folder_));
}

}  // namespace
}  // namespace tarvel::data::test
