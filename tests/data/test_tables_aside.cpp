// Tables rewritten aside: the checks and the holds come before anything is
// written, the copies and the files copied in take their names together,
// and only the syncs of the hidden folder wait for the swap.
#include "data/tables_aside.hpp"

#include <algorithm>
#include <map>

#include "helpers.hpp"
#include "platform/aside.hpp"

namespace tarvel::data::test {
namespace {

class TablesAsideTest : public DataFolderFixture {
 protected:
  void SetUp() override {
    DataFolderFixture::SetUp();
    db_.createTable("asig", {{"ABREV", FieldType::String, 4}, {"NOTA", FieldType::Memo}}, {{"ABREV", "ABREV"}});
    db_.createTable("prof", {{"ABREV", FieldType::String, 4}}, {{"ABREV", "ABREV"}});
    addRows(db_, "asig", {{{"ABREV", "MÚS"}, {"NOTA", "Música"}}, {{"ABREV", "ÉTIC"}, {"NOTA", "Ética"}}});
    addRows(db_, "prof", {{{"ABREV", "NUÑE"}}});
  }
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder_))
      out[e.path().filename().string()] = e.is_directory() ? "(carpeta)" : readBytes(e.path());
    return out;
  }
  bool anyHidden() const {
    const auto c = contents();
    return std::any_of(c.begin(), c.end(), [](const auto& e) { return files::isHiddenName(e.first); });
  }
  std::vector<std::string> abrevs(const std::string& table) {
    std::vector<std::string> out;
    Table t(&db_);
    t.setTableName(table);
    t.setReadOnly(true);
    t.open();
    for (t.first(); !t.eof(); t.next()) out.push_back(t.field("ABREV").asString());
    return out;
  }
};

// A refusal, whether the check's or a table's that cannot be held, comes
// before the hidden folder is made: the folder is untouched and nothing of
// it stays held.
TEST_F(TablesAsideTest, ARefusalComesBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> tables;
    const char* refusedBy;  // the table the check refuses, or none
  };
  const std::vector<Case> cases = {
      {"the check refuses the first table", {"asig", "prof"}, "asig"},
      {"the check refuses the last table", {"asig", "prof"}, "prof"},
      {"a table that is not there", {"asig", "tipos"}, nullptr},
  };
  const auto before = contents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> checked;
    TablesAsideOptions options;
    options.check = [&](Table& held, const std::string& name) {
      EXPECT_TRUE(held.active());
      EXPECT_FALSE(anyHidden()) << "written before the check of " << name;
      checked.push_back(name);
      if (c.refusedBy && name == c.refusedBy) throw dbase::DbError("refused");
    };
    EXPECT_THROW({ TablesAside aside(db_, c.tables, options); }, dbase::DbError);
    EXPECT_FALSE(checked.empty());
    EXPECT_EQ(contents(), before);
    Table t(&db_);
    t.setTableName("asig");
    EXPECT_NO_THROW(t.openExclusive()) << "a table stayed held";
  }
}

// Copies opened by the caller, and a file copied in beside them, take their
// names in one swap; until then the folder's own connection sees the old
// tables, which nobody else can open.
TEST_F(TablesAsideTest, CopiesTheCallerOpensAndFilesCopiedInTakeTheirNamesTogether) {
  const fs::path extra = program_ / "conex.dbf";
  { std::ofstream(extra, std::ios::binary) << "bytes of another folder"; }
  TablesAsideOptions options;
  options.openCopies = false;
  TablesAside aside(db_, {"ASIG.DBF"}, options);
  EXPECT_THROW(aside.table("asig"), dbase::DbError) << "a copy opened though the caller opens them";
  {
    Table copy(&aside.database());
    copy.setTableName("asig");
    copy.openExclusive();
    copy.append();
    copy.field("ABREV").setString("FÍS");
    copy.field("NOTA").setString("Física");
    copy.post();
    copy.close();
  }
  aside.copyIn(extra, "CONEX.DBF");
  Table other(&db_);
  other.setTableName("asig");
  EXPECT_THROW(other.open(), dbase::DbError) << "the old table not held";
  EXPECT_EQ(abrevs("prof"), (std::vector<std::string>{"NUÑE"}));
  EXPECT_FALSE(fs::exists(file("CONEX.DBF")));
  aside.commit();
  EXPECT_EQ(abrevs("asig"), (std::vector<std::string>{"MÚS", "ÉTIC", "FÍS"}));
  EXPECT_EQ(readBytes(file("CONEX.DBF")), "bytes of another folder");
  EXPECT_FALSE(anyHidden());
  Table t(&db_);
  t.setTableName("asig");
  t.open();
  t.setIndexName("ABREV");
  ASSERT_TRUE(t.findKey("FÍS"));
  EXPECT_EQ(t.field("NOTA").asString(), "Física");
}

// While the tables are rewritten, a table written beside them (a working
// copy) is put on the disk at its close as ever; the copies wait for the
// swap, which puts every one of them on the disk.
TEST_F(TablesAsideTest, OnlyTheCopiesLeaveTheirSyncsToTheSwap) {
  TablesAside aside(db_, {"asig"});
  long before = files::SyncBatch::syncsDone();
  Table& copy = aside.table("asig");
  copy.append();
  copy.field("ABREV").setString("FÍS");
  copy.post();
  copy.close();
  EXPECT_EQ(files::SyncBatch::syncsDone(), before) << "a copy synced before the swap";
  addRows(db_, "prof", {{{"ABREV", "PÉRE"}}});
  EXPECT_GE(files::SyncBatch::syncsDone() - before, 2) << "the working copy's .dbf and .mdx not synced at its close";
  before = files::SyncBatch::syncsDone();
  aside.commit();
  EXPECT_GE(files::SyncBatch::syncsDone() - before, 4) << "asig's .dbf, .mdx and .dbt, and the hidden folder";
}

}  // namespace
}  // namespace tarvel::data::test
