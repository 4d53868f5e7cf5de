// The import of a new data folder from the exchange folder: the six copies
// with their mappings, the cases of the exchange tables that the program must
// get right, and bad input, which must leave both folders as they were.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

#include "fixture.hpp"
#include "platform/aside.hpp"

namespace tarvel::exchange::test {
namespace {

std::vector<std::string> column(const std::vector<Record>& rows, const std::string& field) {
  std::vector<std::string> out;
  for (const Record& r : rows) out.push_back(r.at(field));
  return out;
}

using V = std::vector<std::string>;

TEST_F(ExchangeTest, ImportCopiesEveryTableWithItsMapping) {
  writeSchool(smallSchool());
  const Snapshot before = snapshot(ex_);
  Database db;
  importDataFolder(db, ex(), data_);
  EXPECT_SAME_FILES(snapshot(ex_), before);

  const auto nomasg = dataRows("nomasg");
  EXPECT_EQ(column(nomasg, "N"), (V{"1", "2", "3"}));
  EXPECT_EQ(column(nomasg, "ABREV"), (V{"MAT", "LEN", "ING"}));
  EXPECT_EQ(column(nomasg, "NOMBRE")[0], "Matemáticas");
  EXPECT_EQ(column(nomasg, "ABREV8")[1], "LENGUA");

  const auto cursos = dataRows("cursos");
  EXPECT_EQ(column(cursos, "TNC"), (V{"MESO1", "TESO1", "MBACH2"}));
  // Group counts in place of the copy's 5 and 40.
  EXPECT_EQ(column(cursos, "NGRUP"), (V{"1", "1", "1"}));
  EXPECT_EQ(cursos[0].at("MAXALUM"), "30");
  EXPECT_EQ(cursos[0].at("NMAXAL1"), "30");
  EXPECT_EQ(cursos[0].at("NMAXAL2"), "0");

  // Courses differing only in TURNO each get the whole list under their own
  // key; the Asigcurt row of ESO 9 belongs to no course; BACH 2 gets nothing;
  // N runs on across courses.
  const auto asigcur = dataRows("asigcur");
  EXPECT_EQ(column(asigcur, "TNC"), (V{"MESO1", "MESO1", "TESO1", "TESO1"}));
  EXPECT_EQ(column(asigcur, "ASIG"), (V{"MAT", "LEN", "MAT", "LEN"}));
  EXPECT_EQ(column(asigcur, "N"), (V{"1", "2", "3", "4"}));
  EXPECT_EQ(column(asigcur, "HORAS"), (V{"4", "3.5", "4", "3.5"}));
  EXPECT_EQ(asigcur[0].at("CUENTA"), "True");
  EXPECT_EQ(asigcur[0].at("MOSTRAR"), "True");
  EXPECT_EQ(asigcur[0].at("TIPO"), "1");
  EXPECT_EQ(asigcur[0].at("NDIV"), "1");
  EXPECT_EQ(asigcur[0].at("BLOPT"), "");

  // A two-character group keeps its first character; TNCG carries both.
  const auto grupos = dataRows("grupos");
  ASSERT_EQ(grupos.size(), 1u);
  EXPECT_EQ(grupos[0].at("GRUPO"), "A");
  EXPECT_EQ(grupos[0].at("TNCG"), "MESO1AB");
  EXPECT_EQ(grupos[0].at("TNC"), "MESO1");

  EXPECT_EQ(column(dataRows("prof"), "NOMBRE"), (V{"Núñez Ibáñez, Begoña"}));
  EXPECT_EQ(column(dataRows("aulas"), "EDIFICIO"), (V{"A"}));

  const auto alum = dataRows("alum");
  ASSERT_EQ(alum.size(), 3u);
  EXPECT_EQ(column(alum, "NOMBRE")[0], "Peña Agüero, Íñigo");
  EXPECT_EQ(column(alum, "TNC"), (V{"MESO1", "TESO1", "MFP7"}));  // a course nobody has
  EXPECT_EQ(column(alum, "GRUPO"), (V{"", "", ""}));               // never read
  EXPECT_EQ(column(alum, "OPCION"), (V{"B", "", ""}));
  EXPECT_EQ(column(alum, "REPITE"), (V{"True", "False", "False"}));
  EXPECT_EQ(alum[0].at("ASIG2"), "LEN");
  EXPECT_EQ(alum[0].at("DIV1"), "");
  for (const char* working : {"tipos", "tipos2", "tipgrup", "tipgrup2", "conex"})
    EXPECT_TRUE(dataRows(working).empty()) << working;
  EXPECT_TRUE(db.isOpen());
  EXPECT_EQ(fs::canonical(db.folder()), fs::canonical(data_));
}

TEST_F(ExchangeTest, ImportCutsLongTextsAndReadsMixedCaseFileNames) {
  sample::School s = smallSchool();
  s.withGrupt = s.withAulat = false;
  writeSchool(s);
  // A wider subject table under a name in mixed case.
  writeTable("Asignomt", {text("COD", 10), text("NOMBRE", 60), text("CODLARGO", 12)},
             {{{"COD", "MATEMÁTICAS"}, {"NOMBRE", std::string(45, 'x') + "ñandú"}, {"CODLARGO", "ÑÑÑÑÑÑÑÑÑÑ"}}});
  fs::rename(ex_ / "asignomt.dbf", ex_ / "AsigNomT.dbf");
  fs::rename(ex_ / "CURSOST.DBF", ex_ / "Cursost.Dbf");
  Database db;
  importDataFolder(db, ex(), data_);
  const auto nomasg = dataRows("nomasg");
  ASSERT_EQ(nomasg.size(), 1u);
  EXPECT_EQ(nomasg[0].at("ABREV"), "MATE");
  EXPECT_EQ(nomasg[0].at("NOMBRE"), std::string(40, 'x'));
  EXPECT_EQ(nomasg[0].at("ABREV8"), "ÑÑÑÑÑÑÑÑ");
  EXPECT_EQ(dataRows("cursos").size(), 3u);
  // Without grupt and aulat those two tables stay empty.
  EXPECT_TRUE(dataRows("grupos").empty());
  EXPECT_TRUE(dataRows("aulas").empty());
}

// Codes with accents and letters of Windows-1252 beyond Latin-1 arrive byte
// for byte, cut to their fields in characters; codes that differ only in
// letter case stay two codes.
TEST_F(ExchangeTest, ImportKeepsAccentedAndCaseDifferingCodes) {
  sample::School s = smallSchool();
  s.subjects = {{"MÚS", "Música", "MÚSICA"}, {"ÉTICA", "Ética", "ÉTICA"}, {"mús", "Música coral", "MÚSCOR"},
                {"ŠAL", "Šalša", "ŠALŠA"}};
  s.courseSubjects = {{"ESO", "1", "MÚS", 2}, {"ESO", "1", "ÉTIC", 1.5}, {"ESO", "1", "mús", 1},
                      {"ESO", "1", "ŠAL", 3}};
  s.students = {{"E1", "Peña, Íñigo", "M", "ESO", "1", "Ñ", "Ñ", false, {"MÚS", "ÉTIC", "ŠAL"}},
                {"E2", "Muñoz, Ana", "M", "ESO", "1", "", "É", false, {"mús", "ÉTIC"}}};
  writeSchool(s);
  Database db;
  importDataFolder(db, ex(), data_);

  EXPECT_EQ(column(dataRows("nomasg"), "ABREV"), (V{"MÚS", "ÉTIC", "mús", "ŠAL"}));
  const auto asigcur = dataRows("asigcur");
  EXPECT_EQ(column(asigcur, "ASIG"), (V{"MÚS", "ÉTIC", "mús", "ŠAL", "MÚS", "ÉTIC", "mús", "ŠAL"}));
  EXPECT_EQ(column(asigcur, "HORAS")[1], "1.5");
  const auto alum = dataRows("alum");
  ASSERT_EQ(alum.size(), 2u);
  EXPECT_EQ(column(alum, "OPCION"), (V{"Ñ", "É"}));
  EXPECT_EQ(column(alum, "ASIG1"), (V{"MÚS", "mús"}));
  EXPECT_EQ(column(alum, "ASIG2"), (V{"ÉTIC", "ÉTIC"}));
  EXPECT_EQ(column(alum, "ASIG3"), (V{"ŠAL", ""}));
}

TEST_F(ExchangeTest, ImportReplacesTheTableSetOfAnExistingFolderAndKeepsOtherFiles) {
  writeSchool(smallSchool());
  Database db;
  importDataFolder(db, ex(), data_);
  std::ofstream(data_ + "Deposito.dbf") << "x";
  std::ofstream(data_ + "notas.txt") << "y";
  // A data folder made inside this one by a name with "\".
  fs::create_directories(data_ + "2027/manana");
  std::ofstream(data_ + "2027/manana/alum.dbf") << "z";
  // An upper-case old file is one of the set's all the same.
  fs::rename(data_ + "prof.dbf", data_ + "PROF.DBF");
  importDataFolder(db, ex(), data_);
  EXPECT_EQ(dataRows("alum").size(), 3u);
  EXPECT_EQ(dataRows("prof").size(), 1u);
  EXPECT_FALSE(fs::exists(data_ + "PROF.DBF"));
  EXPECT_TRUE(fs::exists(data_ + "Deposito.dbf"));
  EXPECT_TRUE(fs::exists(data_ + "notas.txt"));
  EXPECT_EQ(snapshot(data_ + "2027").at("manana/alum.dbf"), "z");
  // Nothing of the work aside is left beside the folder.
  for (const auto& e : fs::directory_iterator(root_))
    EXPECT_NE(e.path().filename().string().rfind(".tarvel-", 0), 0u) << e.path();
}

// A data folder stepped aside by a killed import (between the two renames
// of a swap, its writer's process id alive again since) comes back before
// the import decides what it replaces: it is replaced like any folder of
// that name, its other files kept.
TEST_F(ExchangeTest, ImportReplacesAFolderAKilledImportHadSteppedAside) {
  writeSchool(smallSchool());
  Database db;
  importDataFolder(db, ex(), data_);
  db.close();
  std::ofstream(data_ + "notas.txt") << "kept";
  const std::string me = files::writerId();
  const std::string gone = me.substr(0, me.find('.')) + "." + std::to_string(::getppid()) + ".1";
  const fs::path aside = root_ / (".tarvel-vieja-" + gone + "-3-datos");
  fs::rename(root_ / "datos", aside);
  importDataFolder(db, ex(), data_);
  db.close();
  EXPECT_EQ(dataRows("alum").size(), 3u);
  EXPECT_EQ(snapshot(data_).at("notas.txt"), "kept");
  for (const auto& e : fs::directory_iterator(root_))
    EXPECT_NE(e.path().filename().string().rfind(".tarvel-", 0), 0u) << e.path();
}

TEST_F(ExchangeTest, AnEmptyExchangeTableGivesAnEmptyTable) {
  sample::School s = smallSchool();
  s.students.clear();
  s.teachers.clear();
  writeSchool(s);
  Database db;
  importDataFolder(db, ex(), data_);
  EXPECT_TRUE(dataRows("alum").empty());
  EXPECT_TRUE(dataRows("prof").empty());
  EXPECT_EQ(dataRows("cursos").size(), 3u);
}

// Bad input: each case gives a message naming the table (and field), and
// neither an earlier data folder nor the exchange folder changes.
struct BadInput {
  const char* name;
  std::function<void(ExchangeTest&, const fs::path& ex)> spoil;
  std::vector<std::string> inMessage;
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ImportBadInput : public ExchangeTest, public ::testing::WithParamInterface<BadInput> {
 public:
  using ExchangeTest::writeTable;
};

TEST_P(ImportBadInput, LeavesBothFoldersAsTheyWere) {
  writeSchool(smallSchool());
  Database db;
  importDataFolder(db, ex(), data_);  // the user's earlier data
  db.close();
  GetParam().spoil(*this, ex_);
  const Snapshot exBefore = snapshot(ex_);
  const Snapshot dataBefore = snapshot(data_);
  std::string message;
  try {
    importDataFolder(db, ex(), data_);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    message = e.what();
  }
  for (const std::string& part : GetParam().inMessage) EXPECT_TRUE(mentions(message, part)) << message;
  EXPECT_SAME_FILES(snapshot(data_), dataBefore);
  EXPECT_SAME_FILES(snapshot(ex_), exBefore);
  EXPECT_FALSE(db.isOpen());
}

void removeTable(const fs::path& ex, const std::string& stem) {
  for (const auto& e : fs::directory_iterator(ex))
    if (ExchangeTest::files_stem_equal(e.path(), stem)) fs::remove(e.path());
}

void truncateFile(const fs::path& p, std::uintmax_t size) { fs::resize_file(p, size); }

std::vector<FieldDef> studentsWithout(const std::string& missing, FieldType repite = FieldType::Boolean) {
  std::vector<FieldDef> f = {text("EXPED", 20), text("NOMBRE", 50), text("TURNO", 1), text("NIVEL", 5),
                             text("CURSO", 3),  text("OPCION", 1),  {"REPITE", repite, 1, 0}};
  for (int k = 1; k <= 20; ++k) f.push_back(text(data::asigField(k).c_str(), 4));
  std::erase_if(f, [&](const FieldDef& d) { return d.name == missing; });
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportBadInput,
    ::testing::Values(
        BadInput{"MissingAsigNomt", [](ExchangeTest&, const fs::path& ex) { removeTable(ex, "asignomt"); },
                 {"AsigNomt"}},
        BadInput{"MissingAlumnost", [](ExchangeTest&, const fs::path& ex) { removeTable(ex, "alumnost"); },
                 {"alumnost"}},
        BadInput{"MissingField",
                 [](ExchangeTest& t, const fs::path&) {
                   static_cast<ImportBadInput&>(t).writeTable("alumnost", studentsWithout("REPITE"), {});
                 },
                 {"alumnost", "REPITE"}},
        BadInput{"FieldOfTheWrongKind",
                 [](ExchangeTest& t, const fs::path&) {
                   static_cast<ImportBadInput&>(t).writeTable(
                       "alumnost", studentsWithout("", FieldType::String), {});
                 },
                 {"alumnost", "REPITE", "lógico"}},
        BadInput{"HoursAsText",
                 [](ExchangeTest& t, const fs::path&) {
                   static_cast<ImportBadInput&>(t).writeTable(
                       "asigcurt", {text("NIVEL", 5), text("CURSO", 3), text("ASIG", 4), text("HORAS", 4)}, {});
                 },
                 {"Asigcurt", "HORAS"}},
        BadInput{"TruncatedTable",
                 [](ExchangeTest&, const fs::path& ex) {
                   truncateFile(ex / "ALUMNOST.DBF", fs::file_size(ex / "ALUMNOST.DBF") - 300);
                 },
                 {"alumnost"}},
        BadInput{"HeaderOnlyHalfThere",
                 [](ExchangeTest&, const fs::path& ex) { truncateFile(ex / "CURSOST.DBF", 40); },
                 {"ursost"}},
        BadInput{"MalformedMemo",
                 [](ExchangeTest&, const fs::path& ex) { truncateFile(ex / "ALUMNOST.DBT", 0); },
                 {"alumnost"}},
        BadInput{"MissingMemoFile",
                 [](ExchangeTest&, const fs::path& ex) { fs::remove(ex / "ALUMNOST.DBT"); }, {"alumnost"}},
        BadInput{"MissingExchangeFolder", [](ExchangeTest&, const fs::path& ex) { fs::remove_all(ex); },
                 {"carpeta de intercambio"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, ALockedExchangeTableStopsTheImportBeforeAnythingChanges) {
  writeSchool(smallSchool());
  const int fd = ::open((ex_ / "PROFT.DBF").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Database db;
  try {
    importDataFolder(db, ex(), data_);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("proft"), std::string::npos) << e.what();
  }
  ::close(fd);
  EXPECT_FALSE(fs::exists(data_)) << "the data folder was made all the same";
}

TEST_F(ExchangeTest, ReadingNeverChangesAnIndexTheEngineCannotMatch) {
  writeSchool(smallSchool());
  // An index that no longer matches its table, as another program may leave
  // it: rows appended behind the index's back, and a damaged index file.
  {
    std::ofstream mdx(ex_ / "PROFT.MDX", std::ios::binary | std::ios::in | std::ios::out);
    mdx.seekp(600);
    mdx << "garbage written by someone else";
  }
  const std::string students = (ex_ / "ALUMNOST.MDX").string();
  fs::copy_file(students, root_ / "old.mdx");
  sample::School more = smallSchool();
  more.students.push_back({"E4", "Nueva, Eva", "M", "ESO", "1", "", "", false, {"MAT"}});
  fs::path other = root_ / "other";
  fs::create_directories(other);
  sample::writeSchool(other.string(), more);
  fs::copy_file(other / "ALUMNOST.DBF", ex_ / "ALUMNOST.DBF", fs::copy_options::overwrite_existing);
  fs::copy_file(other / "ALUMNOST.DBT", ex_ / "ALUMNOST.DBT", fs::copy_options::overwrite_existing);
  fs::copy_file(root_ / "old.mdx", students, fs::copy_options::overwrite_existing);

  const Snapshot before = snapshot(ex_);
  Database db;
  importDataFolder(db, ex(), data_);
  EXPECT_SAME_FILES(snapshot(ex_), before);
  EXPECT_EQ(dataRows("alum").size(), 4u);
  EXPECT_EQ(dataRows("prof").size(), 1u);
}

// Hours as other dBase readers read a numeric field's text: a value that
// cannot be stored stops the import before anything is written, named as
// the user would find it in the exchange table.
struct HoursCase {
  const char* raw;
  std::optional<std::string> stored;  // none: refused
};
void PrintTo(const HoursCase& c, std::ostream* os) { *os << "«" << c.raw << "»"; }

class ImportHours : public ExchangeTest, public ::testing::WithParamInterface<HoursCase> {};

TEST_P(ImportHours, AreReadAsOtherReadersReadThemOrRefused) {
  writeSchool(smallSchool());
  Database db;
  importDataFolder(db, ex(), data_);  // the user's earlier data
  db.close();
  setRawField(ex_ / "ASIGCURT.DBF", 1, "HORAS", GetParam().raw);  // ESO 1 MAT
  const Snapshot before = snapshot(data_);
  if (GetParam().stored) {
    importDataFolder(db, ex(), data_);
    EXPECT_EQ(dataRows("asigcur")[0].at("HORAS"), *GetParam().stored);
    return;
  }
  try {
    importDataFolder(db, ex(), data_);
    ADD_FAILURE() << "no error";
  } catch (const ExchangeError& e) {
    const std::string m = e.what();
    for (const std::string& part : std::vector<std::string>{"Asigcurt", "HORAS", "ESO 1 MAT", "«" + std::string(GetParam().raw) + "»"})
      EXPECT_TRUE(mentions(m, part)) << m;
    EXPECT_FALSE(mentions(m, "asigcur»")) << "names the data folder's table: " << m;
  }
  EXPECT_SAME_FILES(snapshot(data_), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportHours,
                         ::testing::Values(HoursCase{"1,5", "1.5"}, HoursCase{"+2.25", "2.25"},
                                           HoursCase{"", "0"}, HoursCase{"9e99", {}}, HoursCase{"1e15", {}},
                                           HoursCase{"-1e16", {}}, HoursCase{"inf", {}}, HoursCase{"-inf", {}},
                                           HoursCase{"nan", {}}, HoursCase{"*****", {}}, HoursCase{"1.5.2", {}}));

TEST_F(ExchangeTest, FieldsReadAsTextMayBeNumbersLogicalsOrDates) {
  sample::School s = smallSchool();
  writeSchool(s);
  // The course year as a number, another program's way.
  writeTable("cursost",
             {text("ABREV", 3), text("TURNO", 1), text("NIVEL", 5), {"CURSO", FieldType::SmallInt, 1, 0}},
             {{{"ABREV", "1M"}, {"TURNO", "M"}, {"NIVEL", "ESO"}, {"CURSO", "1"}}});
  Database db;
  importDataFolder(db, ex(), data_);
  const auto cursos = dataRows("cursos");
  ASSERT_EQ(cursos.size(), 1u);
  EXPECT_EQ(cursos[0].at("CURSO"), "1");
  EXPECT_EQ(cursos[0].at("TNC"), "MESO1");
  EXPECT_EQ(dataRows("asigcur").size(), 2u);  // the course's subjects found by NIVEL and CURSO
  db.close();

  // A field with no text form (an OLE field, 'G') is refused, named.
  {
    std::fstream f(ex_ / "cursost.dbf", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(32 * 4 + 11);  // the fourth field's type
    f.put('G');
  }
  try {
    importDataFolder(db, ex(), data_);
    ADD_FAILURE() << "no error";
  } catch (const ExchangeError& e) {
    for (const char* part : {"cursost", "CURSO"}) EXPECT_TRUE(mentions(e.what(), part)) << e.what();
  }
}

TEST_F(ExchangeTest, CodesThatCutToOneCodeStopTheImport) {
  writeSchool(smallSchool());
  writeTable("asignomt", {text("COD", 10), text("NOMBRE", 40), text("CODLARGO", 8)},
             {{{"COD", "MATEMAT_A"}, {"NOMBRE", "Matemáticas A"}},
              {{"COD", "MATEMAT_B"}, {"NOMBRE", "Matemáticas B"}}});
  Database db;
  try {
    importDataFolder(db, ex(), data_);
    ADD_FAILURE() << "no error";
  } catch (const ExchangeError& e) {
    for (const char* part : {"MATEMAT_A", "MATEMAT_B", "AsigNomt", "«MATE»"}) EXPECT_TRUE(mentions(e.what(), part)) << e.what();
  }
  EXPECT_FALSE(fs::exists(data_));
}

}  // namespace
}  // namespace tarvel::exchange::test
