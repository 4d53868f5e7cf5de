// The export into the exchange folder: the rebuild of grupos, the merges by
// key in their order, grupost emptied and refilled, the byte copies, and bad
// exchange tables, which must stop the export before its first write.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "dbase/codepage.hpp"
#include "dbase/mdx.hpp"
#include "fixture.hpp"

#ifndef TARVEL_DBFREAD_DUMP
#error "TARVEL_DBFREAD_DUMP must name tests/dbase/dbfread_dump.py"
#endif
#ifndef TARVEL_EXCHANGE_RUN
#error "TARVEL_EXCHANGE_RUN must name the exchange-run tool"
#endif
#ifndef TARVEL_INDEX_CHECK
#error "TARVEL_INDEX_CHECK must name tests/exchange/check_indexes.py"
#endif

namespace tarvel::exchange::test {
namespace {

using V = std::vector<std::string>;

std::vector<std::string> column(const std::vector<Record>& rows, const std::string& field) {
  std::vector<std::string> out;
  for (const Record& r : rows) out.push_back(r.at(field));
  return out;
}

class ExportTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    writeSchool(smallSchool());
    Database db;
    importDataFolder(db, ex(), data_);
  }

  // Sets fields of a data-folder table: on row `row` (in stored order), or
  // on a new row when row is -1.
  void setData(const std::string& table, int row, const Record& values) {
    Database db;
    data::pointConnectionAt(db, data_);
    Table t(&db);
    t.setTableName(table);
    t.open();
    if (row < 0) {
      t.append();
    } else {
      t.moveToRow(row);
      t.edit();
    }
    for (const auto& [k, v] : values) {
      dbase::Field f = t.field(k);
      if (f.type() == FieldType::Boolean)
        f.setBoolean(v == "T");
      else if (f.type() == FieldType::Float || f.type() == FieldType::SmallInt)
        f.setFloat(std::stod(v));
      else
        f.setString(v);
    }
    t.post();
  }

  // A placed type of a course in a group.
  void placeType(const std::string& tnc, const std::string& grupo) {
    setData("tipgrup", -1, {{"TNC", tnc}, {"GRUPO", grupo}, {"TNCG", tnc + grupo}, {"NALUM", "1"}});
  }

  ExportReport exportNow() {
    Database db;
    data::pointConnectionAt(db, data_);
    return exportResults(db, data_, ex());
  }
};

TEST_F(ExportTest, RebuildGroupsTableGivesOneRowPerGroupOfAKnownCourse) {
  setData("cursos", 1, {{"ABREV", "1TT"}});
  placeType("MESO1", "B");
  placeType("MESO1", "A");
  placeType("MESO1", "A");   // a second type in the same group
  placeType("XESO9", "A");   // no such course
  placeType("TESO1", "AB");  // a two-character group
  Database db;
  data::pointConnectionAt(db, data_);
  RebuildGroupsTable(db);
  const auto g = dataRows("grupos");  // the imported grupt row is gone
  EXPECT_EQ(column(g, "N"), (V{"1", "2", "3"}));
  EXPECT_EQ(column(g, "TNCG"), (V{"MESO1A", "MESO1B", "TESO1AB"}));
  EXPECT_EQ(column(g, "GRUPO"), (V{"A", "B", "A"}));
  EXPECT_EQ(column(g, "ABREV"), (V{"1MA", "1MB", "1TTA"}));
  EXPECT_EQ(column(g, "TURNO"), (V{"M", "M", "T"}));
  EXPECT_EQ(column(g, "NIVEL"), (V{"ESO", "ESO", "ESO"}));
  EXPECT_EQ(column(g, "TNC"), (V{"MESO1", "MESO1", "TESO1"}));
}

TEST_F(ExportTest, MergesUpdateTheFirstRowWithTheKeyAndAppendTheRest) {
  // An exchange table with a field the program does not know and a key held
  // twice.
  writeTable("asignomt", {text("COD", 4), text("NOMBRE", 40), text("CODLARGO", 8), text("DEPART", 4)},
             {{{"COD", "MAT"}, {"NOMBRE", "viejo"}, {"DEPART", "CIEN"}},
              {{"COD", "LEN"}, {"NOMBRE", "primero"}},
              {{"COD", "LEN"}, {"NOMBRE", "segundo"}}},
             {{"COD", "COD"}});
  setData("nomasg", 0, {{"NOMBRE", "Matemáticas I"}, {"ABREV8", "MATES"}});
  setData("nomasg", -1, {{"ABREV", "mat"}, {"NOMBRE", "minúsculas"}});  // another key
  setData("nomasg", -1, {{"ABREV", "FIS"}, {"NOMBRE", "Física"}});
  setData("nomasg", -1, {{"ABREV", "FIS"}, {"NOMBRE", "Física y Química"}});
  const ExportReport report = exportNow();
  EXPECT_EQ(report.tablesWritten, (V{"AsigNomt", "Cursost", "Asigcurt", "grupost", "proft", "aulat", "alumnost"}));

  const auto a = exRows("AsigNomt");
  EXPECT_EQ(column(a, "COD"), (V{"MAT", "LEN", "LEN", "ING", "mat", "FIS"}));
  EXPECT_EQ(column(a, "NOMBRE"),
            (V{"Matemáticas I", "Lengua y Literatura", "segundo", "Inglés", "minúsculas", "Física y Química"}));
  EXPECT_EQ(a[0].at("CODLARGO"), "MATES");
  EXPECT_EQ(a[0].at("DEPART"), "CIEN");  // not written, kept
}

TEST_F(ExportTest, RowsAreWrittenInTheExchangeTablesOwnCodePage) {
  // A subject table of the DOS code page 850 (language driver 0x02).
  {
    std::fstream f(ex_ / "ASIGNOMT.DBF", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(29);
    f.put('\x02');
  }
  setData("nomasg", -1, {{"ABREV", "FIS"}, {"NOMBRE", "Física y Química"}});
  exportNow();
  const std::string bytes = snapshot(ex_).at("ASIGNOMT.DBF");
  EXPECT_EQ(bytes[29], '\x02');
  EXPECT_NE(bytes.find("F\xA1sica y Qu\xA1mica"), std::string::npos);  // í is 0xA1 in 850
  EXPECT_EQ(exRows("AsigNomt").back().at("NOMBRE"), "Física y Química");
}

TEST_F(ExportTest, CoursesAndTheirSubjects) {
  // Both 1st-year courses write the same Asigcurt rows; the later one's
  // hours remain. A new course and a new subject are appended.
  setData("asigcur", 0, {{"HORAS", "2"}});  // MESO1 MAT
  setData("asigcur", 2, {{"HORAS", "5"}});  // TESO1 MAT
  setData("cursos", -1, {{"ABREV", "3X"}, {"TURNO", "M"}, {"NIVEL", "FP"}, {"CURSO", "3"}, {"TNC", "MFP3"}});
  setData("asigcur", -1, {{"TNC", "MFP3"}, {"ASIG", "TEC"}, {"HORAS", "6"}});
  exportNow();
  const auto c = exRows("Cursost");
  EXPECT_EQ(column(c, "ABREV"), (V{"1M", "1T", "2B", "3X"}));
  EXPECT_EQ(c[0].at("NOMBRE"), "Primero mañana");  // kept
  EXPECT_EQ(c[3].at("NIVEL"), "FP");
  const auto s = exRows("Asigcurt");
  EXPECT_EQ(column(s, "ASIG"), (V{"MAT", "ING", "LEN", "TEC"}));
  EXPECT_EQ(column(s, "HORAS"), (V{"5", "3", "3.5", "6"}));
  EXPECT_EQ(column(s, "CURSO"), (V{"1", "9", "1", "3"}));
}

TEST_F(ExportTest, CoursesNeedBothCourseFiles) {
  fs::remove(ex_ / "ASIGCURT.DBF");
  fs::remove(ex_ / "ASIGCURT.MDX");
  setData("cursos", -1, {{"ABREV", "3X"}, {"TNC", "X"}});
  const Snapshot before = snapshot(ex_);
  exportNow();
  const Snapshot after = snapshot(ex_);
  EXPECT_EQ(after.at("CURSOST.DBF"), before.at("CURSOST.DBF"));
}

TEST_F(ExportTest, Students) {
  setData("alum", 0, {{"GRUPO", "A"}, {"DIV1", "B"}, {"DIV2", "C"}, {"TNC", "TESO1"}, {"NOMBRE", "Peña, Íñigo"}});
  setData("alum", -1, {{"EXPED", "E9"}, {"TNC", "TESO1"}, {"ASIG1", "MAT"}, {"REPITE", "T"}, {"OPCION", "A"}});
  setData("alum", -1, {{"EXPED", "E8"}, {"TNC", "ZZZ"}, {"ANULAR", "T"}});
  setData("alum", -1, {{"EXPED", "e1"}, {"TNC", "MESO1"}});  // another key than E1
  exportNow();
  const auto a = exRows("alumnost");
  EXPECT_EQ(column(a, "EXPED"), (V{"E1", "E2", "E3", "E9", "E8", "e1"}));
  // An updated row keeps its course even after the student moved.
  EXPECT_EQ(a[0].at("TURNO"), "M");
  EXPECT_EQ(a[0].at("NOMBRE"), "Peña, Íñigo");
  EXPECT_EQ(a[0].at("GRUPO"), "A");
  EXPECT_EQ(a[0].at("DIV1"), "B");
  EXPECT_EQ(a[0].at("DIV2"), "C");
  EXPECT_EQ(a[0].at("REPITE"), "True");
  EXPECT_EQ((V{a[3].at("TURNO"), a[3].at("NIVEL"), a[3].at("CURSO")}), (V{"T", "ESO", "1"}));
  EXPECT_EQ(a[3].at("REPITE"), "True");
  EXPECT_EQ(a[3].at("OPCION"), "A");
  EXPECT_EQ((V{a[4].at("TURNO"), a[4].at("NIVEL"), a[4].at("CURSO")}), (V{"", "", ""}));
}

TEST_F(ExportTest, GrupostIsEmptiedAndRefilledFromGrupos) {
  writeTable("grupost", {text("ABREV", 4), text("TURNO", 1), text("NIVEL", 5), text("CURSO", 3), text("GRUPO", 2)},
             {{{"ABREV", "OLD"}, {"GRUPO", "Z"}}, {{"ABREV", "OLD2"}}});
  exportNow();  // no placed types: grupos empty, grupost emptied
  EXPECT_TRUE(exRows("grupost").empty());
  placeType("MESO1", "A");
  placeType("TESO1", "B");
  exportNow();
  const auto g = exRows("grupost");
  EXPECT_EQ(column(g, "ABREV"), (V{"1MA", "1TB"}));
  EXPECT_EQ(column(g, "CURSO"), (V{"1", "1"}));
  EXPECT_EQ(column(g, "GRUPO"), (V{"A", "B"}));
}

TEST_F(ExportTest, CopiesTheFourFilesByteForByte) {
  placeType("MESO1", "A");
  setData("conex", -1, {{"TNC", "MESO1"}, {"CON", "1"}});
  std::ofstream(ex_ / "CONEX.MDX") << "an older copy";
  fs::remove(data_ + "conex.mdx");  // a missing source keeps the older copy
  const ExportReport report = exportNow();
  EXPECT_EQ(report.filesCopied, (V{"TIPGRUP.DBF", "TIPGRUP.MDX", "CONEX.DBF"}));
  const Snapshot d = snapshot(data_), x = snapshot(ex_);
  EXPECT_EQ(x.at("TIPGRUP.DBF"), d.at("tipgrup.dbf"));
  EXPECT_EQ(x.at("TIPGRUP.MDX"), d.at("tipgrup.mdx"));
  EXPECT_EQ(x.at("CONEX.DBF"), d.at("conex.dbf"));
  EXPECT_EQ(x.at("CONEX.MDX"), "an older copy");
}

// The export only reads the data folder, grupos aside (rebuilt): a table
// that a writer's open would mend stays byte for byte, for the export would
// change the user's data behind their back, and outside the sets it writes
// aside. Its rows still reach the exchange tables.
TEST_F(ExportTest, TheDataFolderIsOnlyReadEvenWhereAWritersOpenWouldMendATable) {
  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto put = [](const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; };
  const fs::path data = data_;
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"half a row past alum's last, as a killed append leaves it",
       [&] {
         const std::string b = bytes(data / "alum.dbf");
         put(data / "alum.dbf", b.substr(0, b.size() - 1) + " E99 half a ro");
       }},
      {"cursos's index one row behind (cursos is read by the rebuild of grupos too)",
       [&] {
         const std::string mdx = bytes(data / "cursos.mdx");
         setData("cursos", -1, {{"ABREV", "3É"}, {"TURNO", "M"}, {"NIVEL", "ESO"}, {"CURSO", "3"}, {"TNC", "MESO3"}});
         put(data / "cursos.mdx", mdx);
       }},
      {"nomasg's index one row behind",
       [&] {
         const std::string mdx = bytes(data / "nomasg.mdx");
         setData("nomasg", -1, {{"ABREV", "MÚS"}, {"NOMBRE", "Música"}});
         put(data / "nomasg.mdx", mdx);
       }},
  };
  const fs::path clean = root_ / "datos-limpia";
  fs::copy(data, clean, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    fs::copy(clean, data, fs::copy_options::recursive);
    c.spoil();
    const Snapshot before = snapshot(data);
    exportNow();
    std::vector<std::string> changed = changedFiles(snapshot(data), before);
    std::erase_if(changed, [](const std::string& n) { return n.rfind("grupos.", 0) == 0; });
    EXPECT_EQ(changed, V{});
    EXPECT_EQ(column(exRows("alumnost"), "EXPED"), (V{"E1", "E2", "E3"}));
  }
  EXPECT_EQ(column(exRows("AsigNomt"), "COD"), (V{"MAT", "LEN", "ING", "MÚS"}));
}

TEST_F(ExportTest, CopyFileBytesCases) {
  const std::string empty = (root_ / "empty").string(), copy = (root_ / "copy").string();
  std::ofstream(empty).close();
  std::ofstream(copy) << "old";
  EXPECT_TRUE(CopyFileBytes(copy, empty));
  EXPECT_EQ(fs::file_size(copy), 0u);
  std::string bytes(70000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::ofstream(root_ / "big", std::ios::binary) << bytes;
  EXPECT_TRUE(CopyFileBytes(copy, (root_ / "big").string()));
  EXPECT_EQ(snapshot(root_).at("copy"), bytes);
  EXPECT_FALSE(CopyFileBytes(copy, (root_ / "missing").string()));
  EXPECT_EQ(snapshot(root_).at("copy"), bytes);
  EXPECT_FALSE(CopyFileBytes((root_ / "no" / "folder").string(), empty));
}

TEST_F(ExportTest, ExportingTwiceLeavesWhatOneExportLeaves) {
  placeType("MESO1", "A");
  setData("alum", 0, {{"GRUPO", "A"}});
  setData("nomasg", -1, {{"ABREV", "FIS"}, {"NOMBRE", "Física"}});
  exportNow();
  const Snapshot once = snapshot(ex_);
  exportNow();
  EXPECT_SAME_FILES(snapshot(ex_), once);
}

TEST_F(ExportTest, WithoutTheExchangeFolderOnlyGruposIsRebuilt) {
  fs::remove_all(ex_);
  placeType("MESO1", "A");
  const ExportReport report = exportNow();
  EXPECT_TRUE(report.tablesWritten.empty());
  EXPECT_TRUE(report.filesCopied.empty());
  EXPECT_FALSE(fs::exists(ex_));
  EXPECT_EQ(column(dataRows("grupos"), "TNCG"), (V{"MESO1A"}));
}

// A bad exchange table stops the export before its first write: nothing in
// either folder changes.
struct BadTarget {
  const char* name;
  std::function<void(ExportTest&)> spoil;
  std::vector<std::string> inMessage;
};
void PrintTo(const BadTarget& c, std::ostream* os) { *os << c.name; }

class ExportBadInput : public ExportTest, public ::testing::WithParamInterface<BadTarget> {
 public:
  using ExportTest::writeTable;
  const fs::path& exFolder() const { return ex_; }
};

std::vector<FieldDef> studentsLacking(const std::string& missing) {
  std::vector<FieldDef> f = {text("EXPED", 20), text("NOMBRE", 50), text("TURNO", 1), text("NIVEL", 5),
                             text("CURSO", 3),  text("GRUPO", 2),   text("OPCION", 1), {"REPITE", FieldType::Boolean, 1, 0}};
  for (int k = 1; k <= 20; ++k) {
    f.push_back(text(data::asigField(k).c_str(), 4));
    f.push_back(text(data::divField(k).c_str(), 1));
  }
  std::erase_if(f, [&](const FieldDef& d) { return d.name == missing; });
  return f;
}

TEST_P(ExportBadInput, StopsBeforeTheFirstWrite) {
  placeType("MESO1", "A");
  GetParam().spoil(*this);
  const Snapshot exBefore = snapshot(ex_), dataBefore = snapshot(data_);
  std::string message;
  try {
    exportNow();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    message = e.what();
  }
  for (const std::string& part : GetParam().inMessage) EXPECT_TRUE(mentions(message, part)) << message;
  EXPECT_SAME_FILES(snapshot(ex_), exBefore);
  EXPECT_SAME_FILES(snapshot(data_), dataBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportBadInput,
    ::testing::Values(
        BadTarget{"StudentsLackADivision",
                  [](ExportTest& t) {
                    static_cast<ExportBadInput&>(t).writeTable("alumnost", studentsLacking("DIV3"), {});
                  },
                  {"alumnost", "DIV3"}},
        // An earlier table whose index an open for writing would rebuild
        // stays as it is all the same.
        BadTarget{"StaleIndexBeforeABadTable",
                  [](ExportTest& t) {
                    auto& b = static_cast<ExportBadInput&>(t);
                    const fs::path mdx = b.exFolder() / "ASIGNOMT.MDX", old = b.exFolder() / "old.bak";
                    fs::copy_file(mdx, old);
                    {
                      Database db;
                      db.addParam("Path=" + b.exFolder().string());
                      db.open();
                      Table x(&db);
                      x.setTableName("asignomt");
                      x.open();
                      x.append();
                      x.field("COD").setString("NEW");
                      x.post();
                    }
                    fs::copy_file(old, mdx, fs::copy_options::overwrite_existing);
                    fs::remove(old);
                    b.writeTable("alumnost", studentsLacking("DIV3"), {});
                  },
                  {"alumnost", "DIV3"}},
        BadTarget{"GroupsLackTheirGroup",
                  [](ExportTest& t) {
                    static_cast<ExportBadInput&>(t).writeTable(
                        "grupost", {text("ABREV", 4), text("TURNO", 1), text("NIVEL", 5), text("CURSO", 3)}, {});
                  },
                  {"grupost", "GRUPO"}},
        BadTarget{"HoursAsText",
                  [](ExportTest& t) {
                    static_cast<ExportBadInput&>(t).writeTable(
                        "asigcurt", {text("NIVEL", 5), text("CURSO", 3), text("ASIG", 4), text("HORAS", 3)}, {});
                  },
                  {"Asigcurt", "HORAS"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, ALockedExchangeTableStopsTheExportBeforeTheFirstWrite) {
  placeType("MESO1", "A");
  const int fd = ::open((ex_ / "ALUMNOST.DBF").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  const Snapshot exBefore = snapshot(ex_), dataBefore = snapshot(data_);
  EXPECT_THROW(exportNow(), std::exception);
  ::close(fd);
  EXPECT_SAME_FILES(snapshot(ex_), exBefore);
  EXPECT_SAME_FILES(snapshot(data_), dataBefore);
}

TEST_F(ExportTest, AReadOnlyExchangeTableStopsTheExportBeforeTheFirstWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  fs::permissions(ex_ / "PROFT.DBF", fs::perms::owner_read);
  const Snapshot exBefore = snapshot(ex_);
  try {
    exportNow();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("proft"), std::string::npos) << e.what();
  }
  EXPECT_SAME_FILES(snapshot(ex_), exBefore);
}

// The students' index as another program writes it: the plain tags EXPED
// and NOMBRE and a tag on a key expression, in plain byte order.
void writeForeignIndex(const fs::path& ex, const std::string& expression) {
  namespace d = dbase::detail;
  std::vector<std::pair<std::string, std::string>> rows;  // EXPED, NOMBRE as stored
  {
    Database db;
    db.addParam("Path=" + ex.string());
    db.open();
    Table t(&db);
    t.setTableName("alumnost");
    t.setReadOnly(true);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
      std::string exped = d::encodeText(t.field("EXPED").asString(), d::CodePage::Cp1252);
      std::string nombre = d::encodeText(t.field("NOMBRE").asString(), d::CodePage::Cp1252);
      exped.resize(20, ' ');
      nombre.resize(50, ' ');
      rows.push_back({exped, nombre});
    }
  }
  auto upper = [](std::string s) {
    for (char& c : s) {
      auto b = static_cast<unsigned char>(c);
      if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) c = static_cast<char>(b - 0x20);
    }
    return s;
  };
  std::vector<d::MdxTag> tags(3);
  tags[0].name = tags[0].field = "EXPED";
  tags[0].key = {'C', 20, 0, false};
  tags[1].name = tags[1].field = "NOMBRE";
  tags[1].key = {'C', 50, 0, false};
  tags[2].name = "NOMUP";
  tags[2].field = expression;
  tags[2].key = {'C', 50, 0, false};
  tags[2].expression = true;
  std::vector<std::vector<d::MdxEntry>> entries(3);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto recno = static_cast<std::uint32_t>(r + 1);
    entries[0].push_back({rows[r].first, recno});
    entries[1].push_back({rows[r].second, recno});
    entries[2].push_back({upper(rows[r].second), recno});
  }
  for (auto& e : entries)
    std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) {
      return std::tie(a.rawField, a.recno) < std::tie(b.rawField, b.recno);
    });
  d::writeMdx(ex / "ALUMNOST.MDX", "ALUMNOST", tags, entries, d::CodePage::Cp1252);
}

TEST_F(ExportTest, AnIndexOnAKeyExpressionStaysValidForItsProgram) {
  writeForeignIndex(ex_, "UPPER(NOMBRE)");
  setData("alum", 0, {{"NOMBRE", "Ñúñez, Zoé"}});
  setData("alum", -1, {{"EXPED", "E7"}, {"NOMBRE", "álvarez, Ana"}});
  exportNow();
  // The .mdx as written: its NOMUP entries in their stored order.
  const auto mdx = dbase::detail::readMdx(ex_ / "ALUMNOST.MDX", true);
  ASSERT_EQ(mdx.tags.size(), 3u);
  EXPECT_EQ(mdx.tags[2].field, "UPPER(NOMBRE)");
  ASSERT_EQ(mdx.entries[2].size(), 4u);
  std::vector<std::uint32_t> order;
  for (const auto& e : mdx.entries[2]) order.push_back(e.recno);
  // In the order of the table's Spanish language driver: ÁLVAREZ with the
  // A's, ÑÚÑEZ (the first row, renamed) after MUÑOZ, then SIN CURSO; each
  // key the upper-case form of the row's new name.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 2, 1, 3}));
  EXPECT_EQ(mdx.entries[2][0].rawField.substr(0, 7), "\xC1LVAREZ");
  EXPECT_EQ(mdx.entries[2][2].rawField.substr(0, 10), "\xD1\xDA\xD1" "EZ, ZO\xC9");
}

TEST_F(ExportTest, AnIndexTheEngineCannotKeepStopsTheExportBeforeTheFirstWrite) {
  writeForeignIndex(ex_, "SOUNDEX(NOMBRE)");
  placeType("MESO1", "A");
  const Snapshot exBefore = snapshot(ex_), dataBefore = snapshot(data_);
  try {
    exportNow();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(mentions(e.what(), "alumnost")) << e.what();
  }
  EXPECT_SAME_FILES(snapshot(ex_), exBefore);
  EXPECT_SAME_FILES(snapshot(data_), dataBefore);
  // Reading it is no trouble, and changes nothing either.
  Database db;
  importDataFolder(db, ex(), (root_ / "otros").string());
  EXPECT_SAME_FILES(snapshot(ex_), exBefore);
}

// A data folder as another dBase program saves it: no .mdx files and no
// index flags in the tables' headers.
void dropIndexFiles(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".mdx") {
      fs::remove(e.path());
    } else if (ext == ".dbf") {
      std::fstream f(e.path(), std::ios::binary | std::ios::in | std::ios::out);
      std::string head(4096, '\0');
      f.read(head.data(), static_cast<std::streamsize>(head.size()));
      f.clear();
      f.seekp(28);
      f.put('\0');
      for (std::size_t at = 32; at + 32 <= head.size() && head[at] != '\x0D'; at += 32) {
        f.seekp(static_cast<std::streamoff>(at + 31));
        f.put('\0');
      }
    }
  }
}

// `exchange-run export` opens the data folder as the program does: a table
// saved without its index file gets its tags again with its rows, a missing
// one is made empty, and the export runs. What it cannot open so is refused
// (exit 1) with both folders as they were; exit 2 is kept for failed writes.
TEST_F(ExportTest, TheToolOpensTheDataFolderAsTheProgramDoes) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& data)> spoil;
    int status;
  };
  const std::vector<Case> cases = {
      {"saved without its index files", dropIndexFiles, 0},
      {"without the rooms table",
       [](const fs::path& d) {
         fs::remove(d / "aulas.dbf");
         fs::remove(d / "aulas.mdx");
       },
       0},
      {"of another layout",
       [](const fs::path& d) {
         Database db;
         data::pointConnectionAt(db, d.string());
         db.createTable("cursos", {text("ABREV", 3), text("TNC", 9)}, {});
       },
       1},
      {"an index without the tag the export orders by",
       [](const fs::path& d) {
         Database db;
         data::pointConnectionAt(db, d.string());
         db.rebuildIndexes("tipgrup", {{"N", "N", false}});
       },
       1},
      {"a table without its index file nor a field of its tags",
       [](const fs::path& d) {
         fs::remove(d / "alum.mdx");
         Database db;
         data::pointConnectionAt(db, d.string());
         db.createTable("alum", {text("NOMBRE", 50), text("TNC", 9)}, {});
         fs::remove(d / "alum.mdx");
       },
       1},
  };
  const fs::path data = data_;
  const fs::path clean = root_ / "limpia";
  placeType("MESO1", "A");
  setData("conex", -1, {{"TNC", "MESO1"}, {"CON", "1"}, {"GRUPO", "A"}});
  fs::copy(data, clean, fs::copy_options::recursive);
  const fs::path exClean = root_ / "OTEMP-limpia";
  fs::copy(ex_, exClean, fs::copy_options::recursive);
  const std::vector<std::string> tables = {"nomasg", "cursos", "grupos", "prof",  "asigcur", "alum",
                                           "tipos",  "tipgrup", "conex"};
  std::map<std::string, std::vector<Record>> before;
  for (const std::string& t : tables) before[t] = dataRows(t);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    fs::copy(clean, data, fs::copy_options::recursive);
    fs::remove_all(ex_);
    fs::copy(exClean, ex_, fs::copy_options::recursive);
    c.spoil(data);
    const Snapshot exBefore = snapshot(ex_), dataBefore = snapshot(data);
    int raw = 0;
    const std::string out =
        run(std::string("'") + TARVEL_EXCHANGE_RUN + "' export '" + data_ + "' '" + ex() + "' 2>&1", &raw);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << out;
    if (c.status != 0) {
      EXPECT_FALSE(out.empty());
      EXPECT_SAME_FILES(snapshot(ex_), exBefore);
      EXPECT_SAME_FILES(snapshot(data), dataBefore);
      continue;
    }
    if (WEXITSTATUS(raw) != 0) continue;  // reported above
    EXPECT_EQ(out, "");
    for (const std::string& t : tables)
      if (t != "grupos") EXPECT_EQ(dataRows(t), before[t]) << t;
    for (const data::TableLayout& t : data::tableSet()) EXPECT_TRUE(fs::exists(data / t.mdxName())) << t.mdxName();
    EXPECT_EQ(column(dataRows("grupos"), "TNCG"), (V{"MESO1A"}));
    EXPECT_EQ(column(exRows("grupost"), "ABREV"), (V{"1MA"}));
    EXPECT_EQ(column(exRows("CONEX"), "CON"), (V{"1"}));
  }
}

// The whole road: the example school imported, placed, exported into the
// same exchange folder; every table read back by python3-dbfread and
// dbf_dump, every index walked by index_dump.
TEST_F(ExchangeTest, ImportThenExportIntoTheSameFolderReadsBackElsewhere) {
  if (!fs::exists("/usr/bin/python3") || !fs::exists("/usr/bin/dbf_dump") || !fs::exists("/usr/bin/index_dump"))
    GTEST_SKIP() << "python3-dbfread or libdbd-xbase-perl missing";
  sample::writeSchool(ex(), sample::exampleSchool());
  Database db;
  importDataFolder(db, ex(), data_);
  {
    Table alum(&db), tipgrup(&db);
    alum.setTableName("alum");
    alum.open();
    tipgrup.setTableName("tipgrup");
    tipgrup.open();
    int i = 0;
    for (alum.first(); !alum.eof(); alum.next(), ++i) {
      const std::string grupo = i % 2 ? "B" : "A";
      alum.edit();
      alum.field("GRUPO").setString(grupo);
      alum.field("DIV1").setString("ñ");
      const std::string tnc = alum.field("TNC").asString();
      alum.post();
      tipgrup.append();
      tipgrup.field("TNC").setString(tnc);
      tipgrup.field("GRUPO").setString(grupo);
      tipgrup.field("TNCG").setString(tnc + grupo);
      tipgrup.post();
    }
  }
  exportResults(db, data_, ex());
  db.close();

  int rc = 0;
  const std::string checked = run(std::string("/usr/bin/python3 ") + TARVEL_INDEX_CHECK + " '" + ex() + "'", &rc);
  EXPECT_EQ(rc, 0) << checked;
  EXPECT_NE(checked.find("ALUMNOST.MDX EXPED 60"), std::string::npos) << checked;
  EXPECT_NE(checked.find("GRUPOST.DBF 6"), std::string::npos) << checked;

  const std::string students = run(std::string("/usr/bin/python3 ") + TARVEL_DBFREAD_DUMP + " '" +
                                   (ex_ / "ALUMNOST.DBF").string() + "'", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(students.find("20260002 | Jiménez Romero, Pablo | M | ESO | 1 | B | "), std::string::npos) << students;
  EXPECT_NE(students.find("| ñ |"), std::string::npos);
}

// Values the import had to cut go back whole: the administration program
// keeps its long codes and names, and a row is found again by its long code
// rather than doubled; a value changed in the data folder goes back as
// changed.
TEST_F(ExchangeTest, CutValuesComeBackWhole) {
  writeSchool(smallSchool());
  const std::string longName = "Matemáticas aplicadas a las ciencias sociales II";
  writeTable("asignomt", {text("COD", 10), text("NOMBRE", 60), text("CODLARGO", 12)},
             {{{"COD", "MATEMAT_A"}, {"NOMBRE", longName}, {"CODLARGO", "MATEMÁTICAS"}},
              {{"COD", "LEN"}, {"NOMBRE", "Lengua"}, {"CODLARGO", "LENGUA"}}});
  Database db;
  const std::vector<CutValue> all = importDataFolder(db, ex(), data_);
  std::vector<CutValue> cuts;  // the small school's two-letter group is cut too
  std::copy_if(all.begin(), all.end(), std::back_inserter(cuts), [](const CutValue& c) { return c.table == "AsigNomt"; });
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_EQ(cuts[0].table, "AsigNomt");
  EXPECT_EQ(cuts[0].field, "COD");
  EXPECT_EQ(cuts[0].key, "MATEMAT_A");
  EXPECT_EQ(cuts[0].full, "MATEMAT_A");
  EXPECT_EQ(cuts[0].stored, "MATE");
  EXPECT_EQ(cuts[2].stored, "MATEMÁTI");  // eight characters, not eight bytes
  EXPECT_TRUE(cutValuesText(cuts).find("«MATEMAT_A» → «MATE»") != std::string::npos) << cutValuesText(cuts);
  EXPECT_EQ(dataRows("nomasg")[0].at("ABREV"), "MATE");

  exportResults(db, data_, ex());
  auto rows = exRows("asignomt");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("COD"), "MATEMAT_A");
  EXPECT_EQ(rows[0].at("NOMBRE"), longName);
  EXPECT_EQ(rows[0].at("CODLARGO"), "MATEMÁTICAS");

  {
    Table t(&db);
    t.setTableName("nomasg");
    t.open();
    t.edit();
    t.field("NOMBRE").setString("Matemáticas");
    t.post();
    t.close();
  }
  exportResults(db, data_, ex());
  rows = exRows("asignomt");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("COD"), "MATEMAT_A");
  EXPECT_EQ(rows[0].at("NOMBRE"), "Matemáticas");
}

// Wherever the import's cut fell, inside a word or on blanks, the data
// folder reads the value back without trailing blanks; the export must still
// know it for the cut form of the exchange row's value, a name (kept whole)
// as a key (the row found again, not doubled). A name changed in the data
// folder since goes back as changed.
TEST_F(ExchangeTest, CutValuesComeBackWholeWhereverTheCutFell) {
  struct Case {
    const char* where;
    std::string code, name;              // as the administration program has them
    std::string storedCode, storedName;  // as the data folder reads them back
    std::string changedName;             // typed in the data folder after the import
  };
  const std::vector<Case> cases = {
      {"inside a word", "SANCH", "Sánchez-Albornoz y Menduiña, Claudio María", "SANC",
       "Sánchez-Albornoz y Menduiña, Claudio Mar", ""},
      {"on one blank", "RUI A", "Ruiz de Alarcón y Mendoza, José Ignacio Joaquín", "RUI",
       "Ruiz de Alarcón y Mendoza, José Ignacio", ""},
      {"on two blanks", "GO  2", "Gómez de la Serna y Puig, Ramón Javier  José María", "GO",
       "Gómez de la Serna y Puig, Ramón Javier", ""},
      {"changed since", "FER", "Fernández de Córdoba y Aguilar, Gonzalo Antonio", "FER",
       "Fernández de Córdoba y Aguilar, Gonzalo", "Fernández de Córdoba, Gonzalo"},
  };
  writeSchool(smallSchool());
  std::vector<Record> teachers;
  for (const Case& c : cases) teachers.push_back({{"ABREV", c.code}, {"NOMBRE", c.name}, {"DEPART", "Lengua"}});
  writeTable("proft", {text("ABREV", 6), text("NOMBRE", 60), text("DEPART", 40)}, teachers);
  Database db;
  importDataFolder(db, ex(), data_);
  const auto stored = dataRows("prof");
  ASSERT_EQ(stored.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].where);
    EXPECT_EQ(stored[i].at("ABREV"), cases[i].storedCode);
    EXPECT_EQ(stored[i].at("NOMBRE"), cases[i].storedName);
  }
  {
    Table prof(&db);
    prof.setTableName("prof");
    prof.open();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].changedName.empty()) continue;
      prof.moveToRow(static_cast<int>(i));
      prof.edit();
      prof.field("NOMBRE").setString(cases[i].changedName);
      prof.post();
    }
    prof.close();
  }

  exportResults(db, data_, ex());
  const auto back = exRows("proft");
  ASSERT_EQ(back.size(), cases.size()) << "a teacher whose code was cut was not found again";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].where);
    EXPECT_EQ(back[i].at("ABREV"), cases[i].code);
    EXPECT_EQ(back[i].at("NOMBRE"), cases[i].changedName.empty() ? cases[i].name : cases[i].changedName);
  }
}

}  // namespace
}  // namespace tarvel::exchange::test
