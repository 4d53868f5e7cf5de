// Tables of other programs and tables left by a killed writer: the
// read-only open, index expressions, refused writes, the repairs on open and
// the flush at the end of a batch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "dbase/dbf_format.hpp"
#include "dbase/mdx.hpp"
#include "dbase_fixture.hpp"

namespace tarvel::dbase::test {
namespace {

using Strings = std::vector<std::string>;

std::string expectError(const std::function<void()>& f) {
  try {
    f();
  } catch (const DbError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no DbError";
  return {};
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << command;
  return out;
}

// The entries of one tag as libdbd-xbase-perl's index_dump walks its tree:
// the raw key, a blank and the record number on each line.
std::vector<std::pair<std::string, std::uint32_t>> indexDump(const fs::path& mdx, const std::string& tag,
                                                             std::size_t keyLength) {
  std::string out = run("/usr/bin/index_dump --tag " + tag + " '" + mdx.string() + "'");
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t eol = out.find('\n', at + keyLength);
    if (eol == std::string::npos || out[at + keyLength] != ' ') {
      ADD_FAILURE() << "unexpected index_dump output for " << tag << " at byte " << at;
      break;
    }
    entries.push_back({out.substr(at, keyLength),
                    static_cast<std::uint32_t>(std::stoul(out.substr(at + keyLength + 1, eol - at - keyLength - 1)))});
    at = eol + 1;
  }
  return entries;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = readBytes(e.path());
  return out;
}


// A students table as the administration program leaves it: its .mdx has
// tags on key expressions, written in that program's order of the tags and
// of the keys (plain byte order).
struct Student {
  std::string exped, nombre, apell, nota, fecha;  // nota "7.5", fecha "YYYYMMDD"
};

std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}
// UPPER() on Windows ANSI bytes, written out by hand.
std::string upperAnsi(std::string s) {
  for (char& c : s) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) c = static_cast<char>(b - 0x20);
  }
  return s;
}

struct ForeignTag {
  std::string name, expression;
  char type;
  int length;
  std::function<std::string(const Student&)> key;  // the key's bytes
};

std::string ansi(const std::string& utf8) { return detail::encodeText(utf8, detail::CodePage::Cp1252); }
std::string nota(const Student& s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5.1f", std::stod(s.nota));
  return buf;
}

const std::vector<ForeignTag>& foreignTags() {
  static const std::vector<ForeignTag> tags = {
      {"EXPED", "exped", 'C', 8, [](const Student& s) { return pad(s.exped, 8); }},
      {"NOMUP", "UPPER(NOMBRE)", 'C', 20, [](const Student& s) { return upperAnsi(pad(ansi(s.nombre), 20)); }},
      {"APNOM", "UPPE(APELL) + NOMBRE", 'C', 40,
       [](const Student& s) { return upperAnsi(pad(ansi(s.apell), 20)) + pad(ansi(s.nombre), 20); }},
      {"INI", "SUBSTR(APELL,2,3)+LEFT(NOMBRE,2)", 'C', 5,
       [](const Student& s) { return pad(ansi(s.apell), 20).substr(1, 3) + pad(ansi(s.nombre), 20).substr(0, 2); }},
      {"NOTAEXP", "STR(NOTA,5,1)+EXPED", 'C', 13, [](const Student& s) { return nota(s) + pad(s.exped, 8); }},
      {"ALTA", "DTOS(FECHA)+EXPED", 'C', 16, [](const Student& s) { return s.fecha + pad(s.exped, 8); }},
      {"NOTA", "NOTA", 'N', 12, [](const Student& s) { return nota(s); }},
  };
  return tags;
}

class ForeignTest : public DbaseTest {
 protected:
  const std::vector<Student> students = {
      {"1001", "Peña", "Zurita", "7.5", "20240131"},
      {"1002", "ana", "Álvarez", "10", "20231015"},
      {"1003", "José", "mora", "5.25", "20240101"},
  };

  // The table through the engine, then an .mdx as the other program writes
  // it (plus `extra` tags), and the header flags that go with it.
  void makeAlumnost(const std::vector<ForeignTag>& extra = {}) {
    db.createTable("alumnost",
                   {{"EXPED", FieldType::String, 8},
                    {"NOMBRE", FieldType::String, 20},
                    {"APELL", FieldType::String, 20},
                    {"NOTA", FieldType::Float, 5, 1},
                    {"FECHA", FieldType::Date}},
                   {});
    {
      Table t(&db);
      t.setTableName("alumnost");
      t.open();
      for (const Student& st : students) append(t, st);
    }
    std::vector<ForeignTag> tags = foreignTags();
    tags.insert(tags.end(), extra.begin(), extra.end());
    std::vector<detail::MdxTag> mt;
    std::vector<std::vector<detail::MdxEntry>> entries;
    for (const ForeignTag& f : tags) {
      detail::MdxTag m;
      m.name = f.name;
      m.field = f.expression;
      m.key = {f.type, f.length, 0, false};
      m.expression = f.expression != "NOTA" && f.expression != "exped";
      mt.push_back(m);
      std::vector<detail::MdxEntry> e;
      for (std::size_t r = 0; r < students.size(); ++r)
        e.push_back({f.key(students[r]), static_cast<std::uint32_t>(r + 1)});
      std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) {
        return std::tie(a.rawField, a.recno) < std::tie(b.rawField, b.recno);
      });
      entries.push_back(e);
    }
    detail::writeMdx(dir / "alumnost.mdx", "alumnost", mt, entries, detail::CodePage::Cp1252);
    std::string dbf = readBytes(dir / "alumnost.dbf");
    dbf[28] = 1;
    dbf[32 + 31] = 1;           // EXPED
    dbf[32 + 32 * 3 + 31] = 1;  // NOTA
    writeBytes(dir / "alumnost.dbf", dbf);
  }
  static void append(Table& t, const Student& st) {
    t.append();
    t.field("EXPED").setString(st.exped);
    t.field("NOMBRE").setString(st.nombre);
    t.field("APELL").setString(st.apell);
    t.field("NOTA").setString(st.nota);
    t.field("FECHA").setString(st.fecha);
    t.post();
  }
  // Sets one byte of the header of the tag at `index` in the tag table.
  void patchTagHeader(std::size_t index, std::size_t offset, char value) {
    std::string mdx = readBytes(dir / "alumnost.mdx");
    std::size_t e = 544 + 32 * index;
    std::uint32_t page = static_cast<unsigned char>(mdx[e]) | static_cast<unsigned char>(mdx[e + 1]) << 8;
    mdx[page * 512 + offset] = value;
    writeBytes(dir / "alumnost.mdx", mdx);
  }

  // A stale .mdx: one that held the rows before the last append.
  void makeStaleCursos() {
    makeCursos({{2, "B", "x"}, {1, "A", "y"}});
    const std::string before = readBytes(dir / "cursos.mdx");
    {
      Table t(&db);
      t.setTableName("cursos");
      t.open();
      t.append();
      t.field("N").setInteger(3);
      t.field("ABREV").setString("C");
      t.post();
    }
    writeBytes(dir / "cursos.mdx", before);
  }
  // Everything a reader may do, then every write, each of which must fail.
  void readEverythingAndTryToWrite(const std::string& name) {
    Table t(&db);
    t.setTableName("cursos");
    t.setReadOnly(true);
    t.open();
    EXPECT_TRUE(t.readOnly());
    EXPECT_EQ(t.recordCount(), 3) << name;
    t.setIndexName("ABREV");
    EXPECT_EQ(column(t, "ABREV"), (Strings{"A", "B", "C"})) << name;
    EXPECT_TRUE(t.findKey("B")) << name;
    t.first();
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"edit", [&] { t.edit(); }},
        {"insert", [&] { t.insert(); }},
        {"append", [&] { t.append(); }},
        {"remove", [&] { t.remove(); }},
        {"emptyTable", [&] { t.emptyTable(); }},
    };
    for (const auto& [what, write] : writes) {
      std::string msg = expectError(write);
      EXPECT_NE(msg.find("«cursos»"), std::string::npos) << name << " " << what << ": " << msg;
      EXPECT_EQ(t.state(), Table::State::Browse) << name << " " << what;
    }
    t.close();
  }
};

// Whatever state the files are in, a read-only open, its reads and its
// close leave every byte of the folder as it was.
TEST_F(ForeignTest, AReadOnlyOpenWritesNothingWhateverTheIndex) {
  struct Case {
    std::string name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"stale index", [&] { makeStaleCursos(); }},
      {"damaged index",
       [&] {
         makeStaleCursos();
         writeBytes(dir / "cursos.mdx", std::string(3000, '\x07'));
       }},
      {"empty index", [&] {
         makeStaleCursos();
         writeBytes(dir / "cursos.mdx", "");
       }},
      {"missing index",
       [&] {
         makeStaleCursos();
         fs::remove(dir / "cursos.mdx");
       }},
      {"bytes past the last row and a temporary index",
       [&] {
         makeCursos({{2, "B", "x"}, {1, "A", "y"}, {3, "C", "z"}});
         std::string dbf = readBytes(dir / "cursos.dbf");
         dbf.pop_back();  // the end-of-file mark
         dbf += dbf.substr(dbf.size() - 40, 40) + "\x1A";
         writeBytes(dir / "cursos.dbf", dbf);
         writeBytes(dir / "cursos.mdx.tmp", "half an index");
       }},
  };
  for (const Case& c : cases) {
    db.close();
    fs::remove_all(dir);
    fs::create_directory(dir);
    connect(db);
    c.make();
    const auto before = snapshot(dir);
    readEverythingAndTryToWrite(c.name);
    EXPECT_EQ(snapshot(dir), before) << c.name;
  }
}

// A reader and a writer on the same file share its rows; the reader's open
// leaves the repairs to the writer that joins it.
TEST_F(ForeignTest, AReaderSeesTheWritersPostsAndAWriterMayJoinIt) {
  makeStaleCursos();
  Table reader(&db);
  reader.setTableName("cursos");
  reader.setReadOnly(true);
  reader.open();
  reader.setIndexName("ABREV");
  {
    Table writer(&db);
    writer.setTableName("cursos");
    writer.open();
    writer.append();
    writer.field("N").setInteger(4);
    writer.field("ABREV").setString("AA");
    writer.post();
  }
  // The writer's open rebuilt the stale index, its close wrote the new row.
  auto mdx = detail::readMdx(dir / "cursos.mdx");
  for (const auto& entries : mdx.entries) EXPECT_EQ(entries.size(), 4u);
  reader.refresh();
  EXPECT_EQ(column(reader, "ABREV"), (Strings{"A", "AA", "B", "C"}));
  EXPECT_NE(expectError([&] { reader.edit(); }).find("solo para lectura"), std::string::npos);
}


// A table whose tags use the expressions other programs write is read
// through them, written, and leaves every tag, ours and theirs, in step.
TEST_F(ForeignTest, ExpressionTagsOfAnotherProgramAreKeptOnWrite) {
  makeAlumnost();
  const std::string mdxBefore = readBytes(dir / "alumnost.mdx");
  std::vector<Student> rows = students;
  {
    Table t(&db);
    t.setTableName("alumnost");
    t.open();
    Strings names;
    for (const ForeignTag& f : foreignTags()) names.push_back(f.name);
    EXPECT_EQ(t.indexTagNames(), names);
    // Their keys stand in the order of their bytes, Á after Z; the tag keeps it.
    t.setIndexName("APNOM");
    EXPECT_EQ(column(t, "EXPED"), (Strings{"1003", "1001", "1002"}));
    t.setIndexName("NOMUP");
    ASSERT_TRUE(t.findKey("PEÑA"));
    EXPECT_EQ(t.field("EXPED").asString(), "1001");
    t.setIndexName("ALTA");
    EXPECT_EQ(column(t, "EXPED"), (Strings{"1002", "1003", "1001"}));
    // A sound index of theirs is not rewritten by an open that changes nothing.
    EXPECT_EQ(readBytes(dir / "alumnost.mdx"), mdxBefore);

    rows.push_back({"1004", "Íñigo", "Báez", "8", "20220505"});
    append(t, rows.back());
    t.setIndexName("");
    t.first();
    t.edit();
    t.field("APELL").setString("Abad");
    t.field("NOTA").setString("9.5");
    t.post();
    rows[0].apell = "Abad";
    rows[0].nota = "9.5";
  }
  const auto mdx = detail::readMdx(dir / "alumnost.mdx");
  ASSERT_EQ(mdx.tags.size(), foreignTags().size());
  for (std::size_t i = 0; i < foreignTags().size(); ++i) {
    const ForeignTag& f = foreignTags()[i];
    EXPECT_EQ(mdx.tags[i].name, f.name);
    EXPECT_EQ(mdx.tags[i].field, f.expression);
    EXPECT_EQ(mdx.entries[i].size(), rows.size()) << f.name;
    if (f.type != 'C') continue;
    std::vector<std::pair<std::string, std::uint32_t>> want;
    for (std::size_t r = 0; r < rows.size(); ++r) want.push_back({f.key(rows[r]), static_cast<std::uint32_t>(r + 1)});
    std::sort(want.begin(), want.end());
    // index_dump walks the tree: every row with its key, in the order of the
    // keys' bytes, as the other program wrote them.
    EXPECT_EQ(indexDump(dir / "alumnost.mdx", f.name, static_cast<std::size_t>(f.length)), want) << f.name;
  }
  // The flags of the plain tags stay as they were.
  const std::string dbf = readBytes(dir / "alumnost.dbf");
  EXPECT_EQ(dbf[28], 1);
  EXPECT_EQ(dbf[32 + 31], 1);
  EXPECT_EQ(dbf[32 + 32 * 1 + 31], 0);
}

// A reader orders by their expressions from the rows themselves, so the
// order is right even when their index is not; their files stay as they are.
TEST_F(ForeignTest, AReaderOrdersByTheirExpressionsEvenWhenTheirIndexIsStale) {
  makeAlumnost();
  std::string dbf = readBytes(dir / "alumnost.dbf");
  dbf[32 + 32 * 5 + 1 + 29] = 'A';  // the first row's APELL: Zurita becomes Aurita
  writeBytes(dir / "alumnost.dbf", dbf);
  const auto before = snapshot(dir);
  {
    Table t(&db);
    t.setTableName("alumnost");
    t.setReadOnly(true);
    t.open();
    t.setIndexName("APNOM");
    EXPECT_EQ(column(t, "EXPED"), (Strings{"1001", "1003", "1002"}));
  }
  EXPECT_EQ(snapshot(dir), before);
}

// A tag whose key we cannot compute, or an index we cannot read: the table
// is read, and every write is refused before a byte of any file changes.
TEST_F(ForeignTest, WritesToATableWhoseIndexWeCannotKeepAreRefused) {
  const ForeignTag soundex{"SONIDO", "SOUNDEX(NOMBRE)", 'C', 4, [](const Student&) { return std::string("P500"); }};
  const std::size_t nomup = 1;
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string named;  // what the message names
    std::string why;    // and the reason it gives
  };
  const std::vector<Case> cases = {
      {"a function we do not know", [&] { makeAlumnost({soundex}); }, "«SONIDO»", "la función SOUNDEX"},
      {"a unique tag", [&] { makeAlumnost(); patchTagHeader(nomup, 23, 1); }, "«NOMUP»", "única"},
      {"a tag with a FOR condition", [&] { makeAlumnost(); patchTagHeader(nomup, 245, 1); }, "«NOMUP»",
       "condición FOR"},
      {"an index we cannot read",
       [&] {
         makeAlumnost();
         writeBytes(dir / "alumnost.mdx", readBytes(dir / "alumnost.mdx").substr(0, 1500));
       },
       "«alumnost.mdx»", "no se puede leer"},
      {"a stale index with a tag we cannot compute",
       [&] {
         makeAlumnost({soundex});
         std::string dbf = readBytes(dir / "alumnost.dbf");
         dbf[32 + 32 * 5 + 1 + 29] = 'Y';  // the first row's APELL: Zurita becomes Yurita
         writeBytes(dir / "alumnost.dbf", dbf);
       },
       "«SONIDO»", "la función SOUNDEX"},
  };
  for (const Case& c : cases) {
    db.close();
    fs::remove_all(dir);
    fs::create_directory(dir);
    connect(db);
    c.make();
    const auto before = snapshot(dir);
    for (const bool readOnly : {true, false}) {
      Table t(&db);
      t.setTableName("alumnost");
      t.setReadOnly(readOnly);
      t.open();
      EXPECT_EQ(t.recordCount(), 3) << c.name;
      t.setIndexName("EXPED");
      EXPECT_EQ(column(t, "NOMBRE").front(), "Peña") << c.name;
      t.first();
      const std::vector<std::pair<std::string, std::function<void()>>> writes = {
          {"edit", [&] { t.edit(); }},
          {"append", [&] { t.append(); }},
          {"remove", [&] { t.remove(); }},
          {"emptyTable", [&] { t.emptyTable(); }},
      };
      for (const auto& [what, write] : writes) {
        std::string msg = expectError(write);
        EXPECT_NE(msg.find("«alumnost»"), std::string::npos) << c.name << " " << what << ": " << msg;
        if (!readOnly) {
          EXPECT_NE(msg.find(c.named), std::string::npos) << c.name << " " << what << ": " << msg;
          EXPECT_NE(msg.find(c.why), std::string::npos) << c.name << " " << what << ": " << msg;
        }
      }
    }
    EXPECT_EQ(snapshot(dir), before) << c.name;
  }
  // The tag itself cannot give an order either.
  Table t(&db);
  t.setTableName("alumnost");
  t.open();
  EXPECT_NE(expectError([&] { t.setIndexName("SONIDO"); }).find("«SONIDO»"), std::string::npos);
  EXPECT_EQ(t.recordCount(), 3);
}

// An order by a tag we cannot keep is refused with the reason the refused
// writes give: a unique or FOR tag on a plain field has a key we can
// compute, but holds only some of the rows.
TEST_F(ForeignTest, AnOrderByATagWeCannotKeepSaysWhy) {
  const ForeignTag soundex{"SONIDO", "SOUNDEX(NOMBRE)", 'C', 4, [](const Student&) { return std::string("P500"); }};
  const std::size_t exped = 0, notaTag = 6;
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string tag, why;
  };
  const std::vector<Case> cases = {
      {"a unique tag on a plain field", [&] { makeAlumnost(); patchTagHeader(exped, 23, 1); }, "EXPED", "única"},
      {"a FOR tag on a plain field", [&] { makeAlumnost(); patchTagHeader(notaTag, 245, 1); }, "NOTA",
       "condición FOR"},
      {"a function we do not know", [&] { makeAlumnost({soundex}); }, "SONIDO", "la función SOUNDEX"},
  };
  for (const Case& c : cases) {
    db.close();
    fs::remove_all(dir);
    fs::create_directory(dir);
    connect(db);
    c.make();
    for (const bool readOnly : {true, false}) {
      SCOPED_TRACE(c.name + (readOnly ? ", read only" : ""));
      Table t(&db);
      t.setTableName("alumnost");
      t.setReadOnly(readOnly);
      t.open();
      const std::string msg = expectError([&] { t.setIndexName(c.tag); });
      EXPECT_NE(msg.find("«" + c.tag + "»"), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.why), std::string::npos) << msg;
      EXPECT_EQ(msg.find("no sabe calcular"), std::string::npos) << msg;
      EXPECT_EQ(t.recordCount(), 3);
    }
  }
}

// What a killed writer leaves is mended by the next open for writing, and
// only when no other program has the table open.
TEST_F(ForeignTest, AnOpenForWritingMendsWhatAKilledWriterLeft) {
  struct Case {
    std::string name;
    std::function<std::string(std::string)> damage;  // of the .dbf's bytes
  };
  const std::vector<Case> cases = {
      {"a record past the count", [](std::string b) { return b.substr(0, b.size() - 1) + b.substr(b.size() - 41, 40) + "\x1A"; }},
      {"half a record past the count", [](std::string b) { return b.substr(0, b.size() - 1) + b.substr(b.size() - 41, 17); }},
      {"no end-of-file mark", [](std::string b) { return b.substr(0, b.size() - 1); }},
  };
  for (const Case& c : cases) {
    for (const bool otherProgram : {false, true}) {
      db.close();
      fs::remove_all(dir);
      fs::create_directory(dir);
      connect(db);
      makeCursos({{2, "B", "x"}, {1, "A", "y"}, {3, "C", "z"}});
      const std::string good = readBytes(dir / "cursos.dbf");
      const std::string damaged = c.damage(good);
      writeBytes(dir / "cursos.dbf", damaged);
      writeBytes(dir / "cursos.mdx.tmp", "half an index");
      int other = -1;
      if (otherProgram) {
        other = ::open((dir / "cursos.dbf").c_str(), O_RDONLY);
        ASSERT_EQ(::flock(other, LOCK_SH), 0);
      }
      {
        Table t(&db);
        t.setTableName("cursos");
        t.open();
        EXPECT_EQ(t.recordCount(), 3) << c.name;
      }
      if (other >= 0) ::close(other);
      const std::string label = c.name + (otherProgram ? " (open elsewhere)" : "");
      if (otherProgram) {
        EXPECT_EQ(readBytes(dir / "cursos.dbf"), damaged) << label;
        EXPECT_TRUE(fs::exists(dir / "cursos.mdx.tmp")) << label;
      } else {
        const std::string now = readBytes(dir / "cursos.dbf");
        EXPECT_EQ(now.substr(8), good.substr(8)) << label;  // the date in the header may move on
        EXPECT_FALSE(fs::exists(dir / "cursos.mdx.tmp")) << label;
      }
    }
  }
}

// The end of a batch: every table open for writing has its index written,
// without being closed; readers write nothing.
TEST_F(ForeignTest, AFlushOfTheConnectionWritesTheIndexOfEveryOpenTable) {
  makeCursos({{2, "B", "x"}});
  db.createTable("grupos", {{"N", FieldType::SmallInt}, {"TNCG", FieldType::String, 11}}, {{"TNCG", "TNCG"}});
  makeAlumnost();
  const std::string alumnost = readBytes(dir / "alumnost.mdx");
  Table cursos(&db), grupos(&db), reader(&db);
  cursos.setTableName("cursos");
  grupos.setTableName("grupos");
  reader.setTableName("alumnost");
  reader.setReadOnly(true);
  for (Table* t : {&cursos, &grupos, &reader}) t->open();
  for (Table* t : {&cursos, &grupos}) {
    t->append();
    t->field("N").setInteger(7);
    t->post();
  }
  cursos.append();
  cursos.field("N").setInteger(8);  // pending: neither posted nor dropped
  db.flush();
  EXPECT_EQ(cursos.state(), Table::State::Insert);
  for (const char* mdx : {"cursos.mdx", "grupos.mdx"}) {
    for (const auto& entries : detail::readMdx(dir / mdx).entries)
      EXPECT_EQ(entries.size(), std::string(mdx) == "cursos.mdx" ? 2u : 1u) << mdx;
  }
  EXPECT_EQ(readBytes(dir / "alumnost.mdx"), alumnost);
  EXPECT_TRUE(reader.active());
}

}  // namespace
}  // namespace tarvel::dbase::test
