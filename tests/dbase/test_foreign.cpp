// Tables of other programs and tables left by a killed writer: the
// read-only open, index expressions, refused writes, and the repairs on open.
#include <gtest/gtest.h>

#include <functional>
#include <map>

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

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = readBytes(e.path());
  return out;
}

class ForeignTest : public DbaseTest {
 protected:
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

}  // namespace
}  // namespace tarvel::dbase::test
