// The files the engine writes and reads: headers, memos, the index rebuild,
// locks, table operations, and malformed input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "dbase/dbf_format.hpp"
#include "dbase/mdx.hpp"
#include "dbase_fixture.hpp"
#include "platform/aside.hpp"

namespace tarvel::dbase::test {
namespace {

using Strings = std::vector<std::string>;

// at() throws on a file shorter than i, so a check past the end fails the test instead of reading
// garbage.
unsigned char byteAt(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s.at(i)); }

// Returns the DbError message. Other exception types propagate. If nothing throws, the failure is
// recorded and the empty result makes the caller's comparison fail as well.
std::string expectError(const std::function<void()>& f) {
  try {
    f();
  } catch (const DbError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no DbError";
  return {};
}

class FilesTest : public DbaseTest {
 protected:
  // Notes: N, TITULO, TEXTO (memo), OK; tag N.
  void makeNotes() {
    db.createTable("Notas",
                   {{"N", FieldType::SmallInt}, {"TITULO", FieldType::String, 20},
                    {"TEXTO", FieldType::Memo}, {"OK", FieldType::Boolean}},
                   {{"N", "N"}});
  }
};

// Checks fixed header offsets. Offset 4 is the record count. Offsets 1 and 2 are the year counted
// from 1900 (the same base as tm_year) and the month. Offset 28 is 1 only when a tag exists, which
// is why sinindice has 0 there and gets no .mdx.
TEST_F(FilesTest, NewTablesCarryTheDbaseIvHeader) {
  makeCursos({{1, "A", "1ESO"}});
  makeNotes();
  db.createTable("sinindice", {{"X", FieldType::String, 2}}, {});
  const std::string cursos = readBytes(dir / "cursos.dbf");
  EXPECT_EQ(byteAt(cursos, 0), 0x03);
  EXPECT_EQ(byteAt(cursos, 28), 1);
  EXPECT_EQ(byteAt(cursos, 29), 0x59);
  EXPECT_EQ(byteAt(cursos, 4), 1);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_EQ(byteAt(cursos, 1), tm.tm_year);
  EXPECT_EQ(byteAt(cursos, 2), tm.tm_mon + 1);
  // Field descriptors: N(6,0) tagged, ABREV C(3) tagged, TNC tagged, HORAS N(20,4) not.
  struct Desc {
    char type;
    int length, decimals, flag;
  };
  const std::vector<Desc> want = {{'N', 6, 0, 1}, {'C', 3, 0, 1}, {'C', 9, 0, 1}, {'N', 20, 4, 0}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Descriptors are 32 bytes each, starting at 32. Within one, +11 is the type, +16 the width,
    // +17 the decimals and +31 the tag flag.
    const std::size_t d = 32 + 32 * i;
    EXPECT_EQ(cursos.at(d + 11), want[i].type) << i;
    EXPECT_EQ(byteAt(cursos, d + 16), want[i].length) << i;
    EXPECT_EQ(byteAt(cursos, d + 17), want[i].decimals) << i;
    EXPECT_EQ(byteAt(cursos, d + 31), want[i].flag) << i;
  }
  // With four fields the terminator sits at 32 + 128 = 160. The file ends with the 0x1A end mark.
  EXPECT_EQ(byteAt(cursos, 32 + 32 * 4), 0x0D);
  EXPECT_EQ(byteAt(cursos, cursos.size() - 1), 0x1A);
  EXPECT_TRUE(fs::exists(dir / "cursos.mdx"));

  const std::string notas = readBytes(dir / "notas.dbf");
  // A table with a memo carries a different version byte (0x8B against 0x03) and its own .dbt. The
  // memo descriptor is the third one, with width 10.
  EXPECT_EQ(byteAt(notas, 0), 0x8B);
  EXPECT_EQ(notas.at(32 + 32 * 2 + 11), 'M');
  EXPECT_EQ(byteAt(notas, 32 + 32 * 2 + 16), 10);
  EXPECT_EQ(notas.at(32 + 32 * 3 + 11), 'L');
  EXPECT_TRUE(fs::exists(dir / "notas.dbt"));

  const std::string plain = readBytes(dir / "sinindice.dbf");
  EXPECT_EQ(byteAt(plain, 28), 0);
  EXPECT_FALSE(fs::exists(dir / "sinindice.mdx"));
}

// After each post the file must already show the new count and size. The size is header + recLen *
// rows + 1, where the 1 is the trailing 0x1A.
TEST_F(FilesTest, APostIsOnDiskBeforePostReturns) {
  makeCursos({});
  Table t(&db);
  t.setTableName("cursos");
  t.open();
  for (int i = 1; i <= 3; ++i) {
    t.append();
    t.field("ABREV").setString("C" + std::to_string(i));
    t.post();
    const std::string bytes = readBytes(dir / "cursos.dbf");
    EXPECT_EQ(byteAt(bytes, 4), i);
    // The header and record lengths are little-endian 16-bit values.
    const std::size_t headerLen = byteAt(bytes, 8) | byteAt(bytes, 9) << 8;
    const std::size_t recLen = byteAt(bytes, 10) | byteAt(bytes, 11) << 8;
    EXPECT_EQ(bytes.size(), headerLen + recLen * static_cast<std::size_t>(i) + 1);
    // ABREV starts at byte 7 of a record: 1 deletion flag plus N's 6 digits. "C2" is padded to the
    // 3-byte width with a space.
    EXPECT_EQ(bytes.substr(headerLen + recLen * static_cast<std::size_t>(i - 1) + 7, 3), "C" + std::to_string(i) + " ");
  }
  t.first();
  t.edit();
  t.field("ABREV").setString("XY");
  t.post();
  const std::string bytes = readBytes(dir / "cursos.dbf");
  EXPECT_NE(bytes.find("XY "), std::string::npos);
}

// A String width of 256 is cut to 254. Unsized SmallInt, Float and Boolean get widths 6, 20.4 and
// 1. A 300-character value is cut to 254 on post.
TEST_F(FilesTest, DefaultWidthsAndTheLongestTextField) {
  db.createTable("anchos",
                 {{"S", FieldType::String, 256}, {"I", FieldType::SmallInt}, {"F", FieldType::Float},
                  {"B", FieldType::Boolean}},
                 {});
  Table t(&db);
  t.setTableName("anchos");
  t.open();
  EXPECT_EQ(t.fieldDef(0).size, 254);
  EXPECT_EQ(t.fieldDef(1).size, 6);
  EXPECT_EQ(t.fieldDef(2).size, 20);
  EXPECT_EQ(t.fieldDef(2).decimals, 4);
  EXPECT_EQ(t.fieldDef(3).size, 1);
  t.append();
  t.field("I").setInteger(-32768);
  t.field("F").setFloat(-1234567.125);
  t.field("B").setBoolean(true);
  t.field("S").setString(std::string(300, 'x'));
  t.post();
  EXPECT_EQ(t.field("I").asInteger(), -32768);
  EXPECT_DOUBLE_EQ(t.field("F").asFloat(), -1234567.125);
  EXPECT_TRUE(t.field("B").asBoolean());
  EXPECT_EQ(t.field("B").asString(), "True");
  EXPECT_EQ(t.field("S").asString().size(), 254u);
}

// The stored name is cut to 20 characters, not 20 UTF-8 bytes, so "Ñoño Güell, José Mar" fits
// exactly. It is written one byte per letter and read back as UTF-8. A filter on the cut value
// matches.
TEST_F(FilesTest, SpanishTextIsStoredInWindowsAnsi) {
  makeNotes();
  const std::string name = "Ñoño Güell, José María Nº 3 (Á)";
  {
    Table t(&db);
    t.setTableName("notas");
    t.open();
    t.append();
    t.field("TITULO").setString(name);
    t.field("TEXTO").setString("Línea única\r\ncon eñe y ü");
    t.post();
  }
  const std::string bytes = readBytes(dir / "notas.dbf");
  // The literal is split after \xFC because "\xFCe" would be read as a single hex escape.
  EXPECT_NE(bytes.find("\xD1o\xF1o G\xFC" "ell, Jos\xE9 Mar"), std::string::npos);  // cut to 20
  EXPECT_NE(readBytes(dir / "notas.dbt").find("L\xEDnea \xFAnica"), std::string::npos);
  Table t(&db);
  t.setTableName("notas");
  t.open();
  EXPECT_EQ(t.field("TITULO").asString(), "Ñoño Güell, José Mar");
  EXPECT_EQ(t.field("TEXTO").asString(), "Línea única\r\ncon eñe y ü");
  t.setFilter("TITULO", "Ñoño Güell, José Mar");
  EXPECT_EQ(t.recordCount(), 1);
}

// Rewriting a memo with longer text, a 2000-byte memo and a cleared memo must all read back after
// reopening.
TEST_F(FilesTest, MemosSurviveEditsAndReopening) {
  makeNotes();
  const std::string longText(2000, 'm');
  {
    Table t(&db);
    t.setTableName("notas");
    t.open();
    for (int i = 1; i <= 3; ++i) {
      t.append();
      t.field("N").setInteger(i);
      t.field("TEXTO").setString(i == 2 ? longText : "memo " + std::to_string(i));
      t.post();
    }
    t.first();
    t.edit();
    t.field("TEXTO").setString("memo 1, más largo que antes");
    t.post();
    t.last();
    t.edit();
    t.field("TEXTO").clear();
    t.post();
    EXPECT_TRUE(t.field("TEXTO").isNull());
  }
  const std::string dbt = readBytes(dir / "notas.dbt");
  // Block 1 starts at 512, after the header block, and begins with the four-byte mark pinned here.
  // The file always grows in whole 512-byte blocks.
  EXPECT_EQ(dbt.substr(512, 4), std::string("\xFF\xFF\x08\x00", 4));
  EXPECT_EQ(dbt.size() % 512, 0u);
  Table t(&db);
  t.setTableName("notas");
  t.open();
  // A cleared memo reads back as empty text even though isNull was true before closing.
  EXPECT_EQ(column(t, "TEXTO"), (Strings{"memo 1, más largo que antes", longText, ""}));
}

// A memo file whose header names a next free block far past its end: new
// memos go after what the file holds, not terabytes further on.
TEST_F(FilesTest, AMemoFileWithAnAbsurdNextBlockTakesNewMemosAtItsEnd) {
  makeNotes();
  std::string dbt = readBytes(dir / "notas.dbt");
  // The first four header bytes, little-endian, now give 0xFFFFFF00 as the next free block, which
  // times 512 is about 2 TB.
  dbt.replace(0, 4, std::string("\x00\xFF\xFF\xFF", 4));
  writeBytes(dir / "notas.dbt", dbt);
  {
    Table t(&db);
    t.setTableName("notas");
    t.open();
    t.append();
    t.field("TEXTO").setString("nota nueva");
    t.post();
  }
  // 1024 is the header block plus one block for "nota nueva".
  EXPECT_EQ(fs::file_size(dir / "notas.dbt"), 1024u);
  Table t(&db);
  t.setTableName("notas");
  t.open();
  EXPECT_EQ(t.field("TEXTO").asString(), "nota nueva");
}

// The name is stored in lower case. Lookups ignore case and an optional .dbf suffix. A prefix such
// as "nomas" and a name with a path part are not found.
TEST_F(FilesTest, TablesAreFoundWithoutRegardToCase) {
  db.createTable("NomAsg", {{"N", FieldType::SmallInt}, {"ABREV", FieldType::String, 4}}, {{"N", "N"}});
  EXPECT_TRUE(fs::exists(dir / "nomasg.dbf"));
  for (const std::string name : {"NomAsg", "NOMASG.DBF", "nomasg", "nomasg.dbf"}) {
    EXPECT_TRUE(db.tableExists(name)) << name;
    Table t(&db);
    t.setTableName(name);
    EXPECT_NO_THROW(t.open()) << name;
  }
  EXPECT_FALSE(db.tableExists("nomas"));
  EXPECT_FALSE(db.tableExists("../nomasg"));
}

// The .dbf, .mdx and .dbt all move, and the tag N is still there under the new name. After
// deletion any entry left in the folder is a failure.
TEST_F(FilesTest, RenameAndDeleteTakeEveryFileOfTheTable) {
  makeNotes();
  db.renameTable("NOTAS.DBF", "Apuntes");
  for (const char* f : {"apuntes.dbf", "apuntes.mdx", "apuntes.dbt"}) EXPECT_TRUE(fs::exists(dir / f)) << f;
  for (const char* f : {"notas.dbf", "notas.mdx", "notas.dbt"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
  {
    Table t(&db);
    t.setTableName("apuntes");
    t.open();
    EXPECT_EQ(t.indexTagNames(), (Strings{"N"}));
  }
  db.deleteTable("APUNTES");
  for (const auto& e : fs::directory_iterator(dir)) ADD_FAILURE() << e.path();
  // A second delete reports the missing table by the name given.
  EXPECT_EQ(expectError([&] { db.deleteTable("apuntes"); }), "No se encuentra la tabla «apuntes»");
}

// A disk that fills up while a table is made: no file of it stays, not even
// an empty .dbf that the next open would take for a table.
TEST_F(FilesTest, ACreationThatFailsLeavesNoFile) {
  // The header of one memo field plus 30 fields needs 32 + 32*31 + 1 = 1025 bytes, more than the
  // 600-byte limit.
  std::vector<FieldDef> fields = {{"TEXTO", FieldType::Memo}};
  for (int k = 1; k <= 30; ++k) fields.push_back({"CAMPO" + std::to_string(k), FieldType::String, 10});
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 600;  // the memo file's 512 bytes fit, the header of the .dbf does not
  // Ignoring SIGXFSZ makes the oversized write fail with an error instead of killing the test
  // process. The old limit is restored before any check runs.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = expectError([&] { db.createTable("Grande", fields, {{"CAMPO1", "CAMPO1"}}); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  // The error message names the table.
  EXPECT_NE(message.find("«Grande»"), std::string::npos) << message;
  for (const char* file : {"grande.dbf", "grande.dbt", "grande.mdx"}) EXPECT_FALSE(fs::exists(dir / file)) << file;
}

// Tables written inside a batch are whole when it commits: every index
// written, every file there; nothing is synced before the commit, which
// syncs each file and the folder once (the .dbt, the .dbf and the index
// written aside under a hidden name, synced under the name it then took).
TEST_F(FilesTest, TablesWrittenInABatchAreWholeAtItsCommit) {
  // syncsDone is a counter shared by every batch, so only the difference is checked.
  const long before = files::SyncBatch::syncsDone();
  {
    files::SyncBatch batch;
    makeNotes();
    Table t(&db);
    t.setTableName("notas");
    t.open();
    // Rows are appended as 3, 2, 1, so reading through tag N must put row 1 first. That only
    // happens if the index was written before the commit.
    for (int i = 3; i >= 1; --i) {
      t.append();
      t.field("N").setInteger(i);
      t.field("TEXTO").setString("nota " + std::to_string(i));
      t.post();
    }
    t.close();
    {
      files::SyncBatch inner;  // nested: its commit leaves the syncs to the outer one
      inner.commit();
    }
    EXPECT_EQ(files::SyncBatch::syncsDone(), before) << "a sync inside the batch was not held back";
    batch.commit();
  }
  // One sync each for the .dbt, .dbf and .mdx, and one for the folder.
  EXPECT_EQ(files::SyncBatch::syncsDone() - before, 4) << "notas.dbt, notas.dbf, notas.mdx and the folder";
  Table t(&db);
  t.setTableName("notas");
  t.open();
  t.setIndexName("N");
  t.first();
  EXPECT_EQ(t.recordCount(), 3);
  EXPECT_EQ(t.field("N").asInteger(), 1);
  EXPECT_EQ(t.field("TEXTO").asString(), "nota 1");
}

// Emptying through one handle must show up in a second handle after refresh. On disk the record
// count becomes 0, the 0x1A mark stays, the .dbt shrinks to its 512-byte header, and new memos can
// be added afterwards.
TEST_F(FilesTest, EmptyTableZapsEveryFile) {
  makeNotes();
  Table t(&db);
  t.setTableName("notas");
  t.open();
  for (int i = 0; i < 3; ++i) {
    t.append();
    t.field("TEXTO").setString("algo");
    t.post();
  }
  Table other(&db);
  other.setTableName("notas");
  other.open();
  t.emptyTable();
  EXPECT_EQ(t.recordCount(), 0);
  other.refresh();
  EXPECT_TRUE(other.isEmpty());
  const std::string bytes = readBytes(dir / "notas.dbf");
  EXPECT_EQ(byteAt(bytes, 4), 0);
  EXPECT_EQ(byteAt(bytes, bytes.size() - 1), 0x1A);
  EXPECT_EQ(readBytes(dir / "notas.dbt").size(), 512u);
  t.append();
  t.field("TEXTO").setString("de nuevo");
  t.post();
  EXPECT_EQ(t.field("TEXTO").asString(), "de nuevo");
}

// A shared open refuses addIndex, and so does an existing tag name. An empty tag name takes the
// field's name, here HORAS, and the descending flag survives a reopen.
TEST_F(FilesTest, AddIndexNeedsExclusiveUseAndSetsTheFlags) {
  makeCursos({{2, "B", "x"}, {1, "A", "y"}});
  Table t(&db);
  t.setTableName("cursos");
  t.open();
  EXPECT_THROW(t.addIndex({"HORAS", "HORAS"}), DbError);
  t.close();
  t.openExclusive();
  t.addIndex({"HORAS", "", true});
  EXPECT_THROW(t.addIndex({"HORAS", "HORAS"}), DbError);
  EXPECT_EQ(t.indexTagNames(), (Strings{"N", "ABREV", "TNC", "HORAS"}));
  t.close();
  const std::string bytes = readBytes(dir / "cursos.dbf");
  // HORAS is the fourth descriptor; its tag flag at +31 is now set.
  EXPECT_EQ(byteAt(bytes, 32 + 32 * 3 + 31), 1);
  t.open();
  ASSERT_EQ(t.indexDefs().size(), 4u);
  EXPECT_TRUE(t.indexDefs()[3].descending);
  EXPECT_EQ(t.indexDefs()[3].field, "HORAS");
}

TEST_F(FilesTest, DescendingTagsOrderDownwards) {
  makeCursos({{2, "B", "x"}, {1, "A", "y"}, {3, "C", "z"}});
  // The tag set is replaced outright: N descending and ABREV ascending. TNC drops out and its
  // descriptor flag is cleared.
  db.rebuildIndexes("cursos", {{"N", "N", true}, {"ABREV", "ABREV", false}});
  Table t(&db);
  t.setTableName("cursos");
  t.open();
  EXPECT_EQ(t.indexTagNames(), (Strings{"N", "ABREV"}));
  t.setIndexName("N");
  EXPECT_EQ(column(t, "N"), (Strings{"3", "2", "1"}));
  // findKey works on the descending tag as well.
  EXPECT_TRUE(t.findKey("2"));
  EXPECT_EQ(t.field("ABREV").asString(), "B");
  EXPECT_EQ(byteAt(readBytes(dir / "cursos.dbf"), 32 + 32 * 2 + 31), 0);  // TNC lost its tag
}

// The .mdx is rebuilt from the .dbf whenever it does not match; rows survive.
TEST_F(FilesTest, AMissingStaleOrDamagedIndexIsRebuilt) {
  makeCursos({{2, "B", "x"}, {1, "A", "y"}});
  const std::string goodMdx = readBytes(dir / "cursos.mdx");
  {
    Table t(&db);
    t.setTableName("cursos");
    t.open();
    t.append();
    t.field("N").setInteger(3);
    t.field("ABREV").setString("C");
    t.post();
  }
  struct Case {
    std::string name;
    std::function<void()> damage;
  };
  const std::vector<Case> cases = {
      {"missing", [&] { fs::remove(dir / "cursos.mdx"); }},
      {"stale", [&] { writeBytes(dir / "cursos.mdx", goodMdx); }},
      {"garbage", [&] { writeBytes(dir / "cursos.mdx", std::string(3000, '\x07')); }},
      {"empty", [&] { writeBytes(dir / "cursos.mdx", ""); }},
  };
  for (const Case& c : cases) {
    c.damage();
    {
      Table t(&db);
      t.setTableName("cursos");
      t.open();
      EXPECT_EQ(t.recordCount(), 3) << c.name;
      EXPECT_EQ(t.indexTagNames(), (Strings{"N", "ABREV", "TNC"})) << c.name;
      t.setIndexName("ABREV");
      EXPECT_EQ(column(t, "ABREV"), (Strings{"A", "B", "C"})) << c.name;
    }
    // After each rebuild the file itself must hold 3 tags, each with 3 entries.
    auto mdx = detail::readMdx(dir / "cursos.mdx");
    ASSERT_EQ(mdx.tags.size(), 3u) << c.name;
    for (const auto& entries : mdx.entries) EXPECT_EQ(entries.size(), 3u) << c.name;
  }
}

// The first row in ABREV order (A) is removed. The cursor then rests on B, which is edited to D.
// The deleted A keeps its key, so the tag holds A, C, D.
TEST_F(FilesTest, TheIndexHoldsEveryKeyInOrderAfterClose) {
  makeCursos({{2, "B", "x"}, {1, "A", "y"}, {3, "C", "z"}});
  {
    Table t(&db);
    t.setTableName("cursos");
    t.open();
    t.setIndexName("ABREV");
    t.first();
    t.remove();  // deleted rows keep their keys in the index
    t.edit();
    t.field("ABREV").setString("D");
    t.post();
  }
  auto mdx = detail::readMdx(dir / "cursos.mdx");
  ASSERT_EQ(mdx.tags.size(), 3u);
  EXPECT_EQ(mdx.tags[1].name, "ABREV");
  Strings keys;
  // Keys are stored padded to the field width, so they are trimmed before comparing.
  for (const auto& e : mdx.entries[1]) keys.push_back(std::string(detail::trimRight(e.rawField)));
  EXPECT_EQ(keys, (Strings{"A", "C", "D"}));
}

// The export copies a table's files while other Table objects may still
// have it open: each close leaves an index that holds every posted row.
TEST_F(FilesTest, AnyCloseLeavesTheIndexInStepWithTheRows) {
  makeCursos({{1, "A", "x"}});
  // The writer's close must bring the .mdx up to date even though the keeper still holds the table
  // open.
  Table keeper(&db), writer(&db);
  keeper.setTableName("cursos");
  keeper.open();
  writer.setTableName("cursos");
  writer.open();
  writer.append();
  writer.field("N").setInteger(2);
  writer.field("ABREV").setString("B");
  writer.post();
  writer.close();
  auto mdx = detail::readMdx(dir / "cursos.mdx");
  ASSERT_EQ(mdx.tags.size(), 3u);
  for (const auto& entries : mdx.entries) EXPECT_EQ(entries.size(), 2u);
  keeper.close();
}

// An exclusive open blocks a shared open, a second exclusive open, creating over the table and
// deleting it. Shared opens coexist with each other, but any shared holder blocks an exclusive
// open.
TEST_F(FilesTest, LocksKeepOutASecondExclusiveUser) {
  makeCursos({});
  Table a(&db), b(&db);
  a.setTableName("cursos");
  b.setTableName("cursos");
  a.openExclusive();
  EXPECT_EQ(expectError([&] { b.open(); }), "La tabla «cursos» está en uso");
  EXPECT_THROW(b.openExclusive(), DbError);
  EXPECT_THROW(db.createTable("cursos", {{"X", FieldType::String, 1}}, {}), DbError);
  EXPECT_THROW(db.deleteTable("cursos"), DbError);
  a.close();
  a.open();
  EXPECT_NO_THROW(b.open());
  b.close();
  EXPECT_THROW(b.openExclusive(), DbError);
  a.close();
  EXPECT_NO_THROW(b.openExclusive());
}

TEST_F(FilesTest, ALockHeldByAnotherProgramIsRespected) {
  makeCursos({});
  // A flock taken on the .dbf through another descriptor conflicts with the engine's locks.
  // LOCK_EX blocks open and create. LOCK_SH allows a shared open but not an exclusive one.
  int fd = ::open((dir / "cursos.dbf").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Table t(&db);
  t.setTableName("cursos");
  EXPECT_EQ(expectError([&] { t.open(); }), "La tabla «cursos» está en uso");
  EXPECT_THROW(db.createTable("cursos", {{"X", FieldType::String, 1}}, {}), DbError);
  ::flock(fd, LOCK_UN);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  EXPECT_NO_THROW(t.open());
  t.close();
  EXPECT_THROW(t.openExclusive(), DbError);
  ::close(fd);
}

// Closing the connection deactivates its tables and drops the unposted edit, so the reopened row
// still reads A.
TEST_F(FilesTest, ClosingTheConnectionClosesItsTables) {
  makeCursos({{1, "A", "x"}});
  Table t(&db);
  t.setTableName("cursos");
  t.open();
  t.edit();
  t.field("ABREV").setString("Z");
  db.close();
  EXPECT_FALSE(t.active());
  EXPECT_FALSE(db.isOpen());
  t.open();  // opens the connection again
  EXPECT_EQ(t.field("ABREV").asString(), "A");
}

// Checked in turn: a missing table, a file with an invalid header, a missing folder, a name with a
// slash, a zero-width field, and a tag on a field that does not exist.
TEST_F(FilesTest, ErrorsNameTheTableAndTheField) {
  Table t(&db);
  t.setTableName("alum");
  EXPECT_EQ(expectError([&] { t.open(); }), "No se encuentra la tabla «alum»");
  writeBytes(dir / "x.dbf", "esto no es una tabla, pero es bastante largo para una cabecera");
  t.setTableName("x");
  EXPECT_EQ(expectError([&] { t.open(); }), "«x.dbf» no es una tabla dBase");
  Database other;
  other.addParam("Path=" + (dir / "no-existe").string());
  EXPECT_THROW(other.open(), DbError);
  EXPECT_THROW(db.createTable("a/b", {{"X", FieldType::String, 1}}, {}), DbError);
  EXPECT_THROW(db.createTable("t", {{"X", FieldType::String, 0}}, {}), DbError);
  EXPECT_THROW(db.createTable("t", {{"X", FieldType::String, 1}}, {{"Y", "Y"}}), DbError);
}

// Level-7 tables from other programs: 68-byte header, 48-byte descriptors.
TEST_F(FilesTest, ReadsLevel7Tables) {
  // Header of 68 + 48*2 + 1 = 165 bytes. A record is 10 bytes: a flag, 5 for the name and 4 for
  // the number.
  std::string h(68 + 48 * 2 + 1, '\0');
  h[0] = 0x04;
  h[4] = 2;
  const int headerLen = static_cast<int>(h.size()), recLen = 1 + 5 + 4;
  h[8] = static_cast<char>(headerLen & 0xFF);
  h[9] = static_cast<char>(headerLen >> 8);
  h[10] = static_cast<char>(recLen);
  h[29] = 0x59;
  auto desc = [&](int i, const std::string& name, char type, int len) {
    // In a 48-byte descriptor the name starts at +0, the type is at +32 and the width at +33.
    std::size_t d = 68 + 48 * static_cast<std::size_t>(i);
    h.replace(d, name.size(), name);
    h[d + 32] = type;
    h[d + 33] = static_cast<char>(len);
  };
  desc(0, "NOMBRE_LARGO", 'C', 5);
  desc(1, "NUM", 'N', 4);
  h.back() = '\x0D';
  // "\xF1" is split from "a" to keep the escape one byte. The leading space marks a live row and
  // '*' a deleted one.
  writeBytes(dir / "nivel7.dbf", h + " Pe\xF1" "a   12" + "*Otro    7" + "\x1A");
  Table t(&db);
  t.setTableName("nivel7");
  t.open();
  EXPECT_EQ(t.fieldDef(0).name, "NOMBRE_LARGO");
  EXPECT_EQ(t.recordCount(), 1);  // the second row is deleted
  EXPECT_EQ(t.field("NOMBRE_LARGO").asString(), "Peña");
  EXPECT_EQ(t.field("NUM").asInteger(), 12);
}

// Malformed tables are refused with a DbError, never read out of bounds.
TEST_F(FilesTest, MalformedTablesAreRefused) {
  makeNotes();
  {
    Table t(&db);
    t.setTableName("notas");
    t.open();
    t.append();
    t.field("TEXTO").setString("hola");
    t.post();
  }
  const std::string good = readBytes(dir / "notas.dbf");
  // Overlays bytes at the given offset on a copy of a good file.
  auto with = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    std::string name, bytes;
  };
  // The cases are a header length of 0x7FFF or 16, a count of about 268 million rows, a record
  // length of 5 for 38 bytes of fields, a first field of width 0, a header length of 144 with no
  // terminator at its end, and a terminator right after the header.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"short", good.substr(0, 20)},
      {"version", with(0, "\x55")},
      {"header past the end", with(8, std::string("\xFF\x7F", 2))},
      {"header too short", with(8, std::string("\x10\x00", 2))},
      {"truncated records", good.substr(0, good.size() - 5)},
      {"record count", with(4, std::string("\xFF\xFF\xFF\x0F", 4))},
      {"record shorter than fields", with(10, std::string("\x05\x00", 2))},
      {"zero-length field", with(32 + 16, std::string("\x00", 1))},
      {"no terminator, odd size", with(8, std::string("\x90\x00", 2))},
      {"no fields", with(32, "\x0D")},
  };
  for (const Case& c : cases) {
    writeBytes(dir / "notas.dbf", c.bytes);
    Table t(&db);
    t.setTableName("notas");
    EXPECT_THROW(t.open(), DbError) << c.name;
  }
  // Absurd field counts: a header that claims room for 400 descriptors.
  {
    // 32 + 32*400 + 1 = 12833 bytes. The record length is 401: a flag plus 400 one-byte fields.
    // Names repeat every 26 fields, but the count is what is reported.
    std::string s(32 + 32 * 400 + 1, '\0');
    s[0] = 0x03;
    s[8] = static_cast<char>(s.size() & 0xFF);
    s[9] = static_cast<char>(s.size() >> 8);
    s[10] = static_cast<char>(401 & 0xFF);
    s[11] = static_cast<char>(401 >> 8);
    for (int i = 0; i < 400; ++i) {
      s.replace(32 + 32 * static_cast<std::size_t>(i), 2, "F" + std::string(1, static_cast<char>('A' + i % 26)));
      s[32 + 32 * static_cast<std::size_t>(i) + 11] = 'C';
      s[32 + 32 * static_cast<std::size_t>(i) + 16] = 1;
    }
    s.back() = '\x0D';
    writeBytes(dir / "notas.dbf", s);
    Table t(&db);
    t.setTableName("notas");
    EXPECT_EQ(expectError([&] { t.open(); }), "«notas.dbf» no es una tabla dBase válida: demasiados campos");
  }
}

TEST_F(FilesTest, BadMemoChainsGiveAnErrorOnRead) {
  makeNotes();
  {
    Table t(&db);
    t.setTableName("notas");
    t.open();
    t.append();
    t.field("TEXTO").setString("hola");
    t.post();
  }
  const std::string dbt = readBytes(dir / "notas.dbt");
  const std::string dbf = readBytes(dir / "notas.dbf");
  const std::size_t headerLen = byteAt(dbf, 8) | byteAt(dbf, 9) << 8;
  // The memo field follows the flag, N (6) and TITULO (20).
  const std::size_t memoAt = headerLen + 1 + 6 + 20;  // the memo field of row 1
  struct Case {
    std::string name, dbf, dbt;
  };
  std::string farBlock = dbf;
  farBlock.replace(memoAt, 10, "     99999");
  std::string longLen = dbt;
  // The length sits 4 bytes into the block header.
  longLen.replace(512 + 4, 4, std::string("\xFF\xFF\x00\x00", 4));
  std::string shortLen = dbt;
  shortLen.replace(512 + 4, 4, std::string("\x03\x00\x00\x00", 4));
  std::string noEnd = dbt;
  // Without the block mark the memo reads as dBase III style. With every 0x1A after 512 removed,
  // it has no end.
  noEnd.replace(512, 4, "abcd");  // a dBase III memo without its end mark
  std::replace(noEnd.begin() + 512, noEnd.end(), '\x1A', 'x');
  const std::vector<Case> cases = {{"block past the end", farBlock, dbt},
                                   {"length past the end", dbf, longLen},
                                   {"length below the header", dbf, shortLen},
                                   {"no end mark", dbf, noEnd}};
  for (const Case& c : cases) {
    writeBytes(dir / "notas.dbf", c.dbf);
    writeBytes(dir / "notas.dbt", c.dbt);
    Table t(&db);
    t.setTableName("notas");
    t.open();
    // Each chain opens fine; the error comes only when the memo is read.
    EXPECT_THROW(t.field("TEXTO").asString(), DbError) << c.name;
  }
  // An empty or missing .dbt makes a table with a memo field fail to open.
  writeBytes(dir / "notas.dbt", "");
  Table t(&db);
  t.setTableName("notas");
  EXPECT_THROW(t.open(), DbError);
  fs::remove(dir / "notas.dbt");
  EXPECT_THROW(t.open(), DbError);
}

}  // namespace
}  // namespace tarvel::dbase::test
