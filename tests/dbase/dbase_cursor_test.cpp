// Cursor, order, filter, editing and event behaviour that the screens rely on.
#include <gtest/gtest.h>

#include <functional>

#include "dbase_fixture.hpp"

namespace tarvel::dbase::test {
namespace {

using Rows = std::vector<std::tuple<int, std::string, std::string>>;
using Strings = std::vector<std::string>;

// Natural order is B(N=7), A(3), C(3), D(0); TNC is "1ESO  1" for B and D, "1ESO  12" for A and
// "1ESO" for C.
class CursorTest : public DbaseTest {
 protected:
  void SetUp() override {
    DbaseTest::SetUp();
    makeCursos({{7, "B", "1ESO  1"}, {3, "A", "1ESO  12"}, {3, "C", "1ESO"}, {0, "D", "1ESO  1"}});
    t.setDatabase(&db);
    // Opening by "CURSOS.DBF" here and by "cursos" or "Cursos" elsewhere reaches the same table,
    // since names match with or without case and extension.
    t.setTableName("CURSOS.DBF");
    t.open();
  }
  void TearDown() override {
    t.close();
    DbaseTest::TearDown();
  }
  Table t;
};

TEST_F(CursorTest, WalksTheNaturalOrderWithEofAndBof) {
  EXPECT_EQ(t.recordCount(), 4);
  EXPECT_EQ(column(t, "ABREV"), (Strings{"B", "A", "C", "D"}));
  EXPECT_TRUE(t.eof());
  // After column() has walked the rows, eof is set but the cursor still stands on D, so prior from
  // there gives C.
  EXPECT_EQ(t.field("ABREV").asString(), "D");  // next past the end stays on the last row
  t.prior();
  EXPECT_EQ(t.field("ABREV").asString(), "C");
  t.first();
  EXPECT_TRUE(t.bof());
  t.prior();
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.field("ABREV").asString(), "B");
  t.last();
  EXPECT_TRUE(t.eof());
  // rowIndex counts from 0 in the current order, and recNo is the 1-based record in the file, so
  // the last row in natural order is 3 and 4.
  EXPECT_EQ(t.rowIndex(), 3);
  EXPECT_EQ(t.recNo(), 4);
  t.moveToRow(1);
  EXPECT_EQ(t.field("ABREV").asString(), "A");
  EXPECT_FALSE(t.eof());
  EXPECT_FALSE(t.bof());
}

TEST_F(CursorTest, EmptyTableIsAtBothEnds) {
  t.emptyTable();
  EXPECT_TRUE(t.isEmpty());
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recordCount(), 0);
  // With no rows rowIndex is -1 and recNo 0, fields read as zero or empty, and remove throws.
  EXPECT_EQ(t.rowIndex(), -1);
  EXPECT_EQ(t.recNo(), 0);
  EXPECT_EQ(t.field("N").asInteger(), 0);
  EXPECT_EQ(t.field("ABREV").asString(), "");
  EXPECT_THROW(t.remove(), DbError);
}

TEST_F(CursorTest, OrdersByTagAndByField) {
  t.setIndexName("ABREV");
  EXPECT_EQ(column(t, "ABREV"), (Strings{"A", "B", "C", "D"}));
  t.setIndexFieldName("N");
  EXPECT_EQ(t.indexName(), "N");
  // A and C both have N=3, and A comes first because it is record 2 and C is record 3.
  EXPECT_EQ(column(t, "ABREV"), (Strings{"D", "A", "C", "B"}));  // ties in record order
  t.setIndexName("");
  EXPECT_EQ(column(t, "ABREV"), (Strings{"B", "A", "C", "D"}));
  EXPECT_THROW(t.setIndexName("NGRUP"), DbError);
  EXPECT_THROW(t.setIndexFieldName("HORAS"), DbError);  // a field without a tag
}

TEST_F(CursorTest, ChangingTheOrderKeepsTheCurrentRow) {
  t.moveToRow(2);  // C
  // C is index 2 both in natural order and in ABREV order, and the cursor must stay on C across
  // the change.
  t.setIndexName("ABREV");
  EXPECT_EQ(t.field("ABREV").asString(), "C");
  EXPECT_EQ(t.rowIndex(), 2);
}

TEST_F(CursorTest, FindKeyIsExactOnTheCurrentTag) {
  t.setIndexName("TNC");
  struct Case {
    std::string key;
    bool found;
    std::string abrev;
  };
  for (const Case& c : std::vector<Case>{{"1ESO", true, "C"},
                                         {"1ESO  12", true, "A"},
                                         {"1ESO  1", true, "B"},  // first of two in key order
                                         {"1ESO  1 ", true, "B"},
                                         {"1ES", false, ""},
                                         {"2ESO", false, ""}}) {
    // Every case starts at D, so a miss must leave D as the current row.
    t.moveToRow(3);
    const std::string before = t.field("ABREV").asString();
    EXPECT_EQ(t.findKey(c.key), c.found) << c.key;
    EXPECT_EQ(t.field("ABREV").asString(), c.found ? c.abrev : before) << c.key;
  }
  t.setIndexName("N");
  // "3" hits A, the first of the two N=3 rows; "abc" is no number and just misses.
  EXPECT_TRUE(t.findKey("3"));
  EXPECT_EQ(t.field("ABREV").asString(), "A");
  EXPECT_TRUE(t.findKey("0"));
  EXPECT_EQ(t.field("ABREV").asString(), "D");
  EXPECT_FALSE(t.findKey("5"));
  EXPECT_FALSE(t.findKey("abc"));
  t.setIndexName("");
  EXPECT_THROW(t.findKey("A"), DbError);
}

TEST_F(CursorTest, FindNearestGoesToTheFirstKeyNotBelow) {
  t.setIndexName("ABREV");
  // "BB" lies between B and C, so the cursor lands on C; "Z" lies past every key and lands on the
  // last row, D.
  t.findNearest("BB");
  EXPECT_EQ(t.field("ABREV").asString(), "C");
  t.findNearest("");
  EXPECT_EQ(t.field("ABREV").asString(), "A");
  t.findNearest("Z");
  EXPECT_EQ(t.field("ABREV").asString(), "D");
  t.setIndexName("N");
  // N values are 0, 3, 3 and 7, so the first one not below 4 is 7.
  t.findNearest("4");
  EXPECT_EQ(t.field("N").asInteger(), 7);
}

// The renumbering every data screen does when it opens.
TEST_F(CursorTest, RenumberingLoopLeavesNDense) {
  // Rewriting N does not change the ABREV order, so next still visits each row once; each next
  // posts the edit.
  t.setIndexFieldName("ABREV");
  t.first();
  int k = 1;
  while (!t.eof()) {
    t.edit();
    t.field("N").setInteger(k++);
    t.next();
  }
  EXPECT_EQ(t.state(), Table::State::Browse);
  t.setIndexName("N");
  EXPECT_EQ(column(t, "ABREV"), (Strings{"A", "B", "C", "D"}));
  EXPECT_EQ(column(t, "N"), (Strings{"1", "2", "3", "4"}));
  t.setIndexName("");
  // In natural order B, A, C, D received 2, 1, 3, 4 from their ABREV positions.
  EXPECT_EQ(column(t, "N"), (Strings{"2", "1", "3", "4"}));
}

TEST_F(CursorTest, EveryMovePostsAPendingEdit) {
  // Every move is checked by reading B through a second cursor; n goes up each round, so a stale
  // value from the previous round is caught.
  const std::vector<std::pair<std::string, std::function<void(Table&)>>> moves = {
      {"next", [](Table& x) { x.next(); }},         {"prior", [](Table& x) { x.prior(); }},
      {"first", [](Table& x) { x.first(); }},       {"last", [](Table& x) { x.last(); }},
      {"moveToRow", [](Table& x) { x.moveToRow(3); }}, {"refresh", [](Table& x) { x.refresh(); }},
      {"findKey", [](Table& x) { x.findKey("D"); }},  {"post", [](Table& x) { x.post(); }},
      {"setFilter", [](Table& x) { x.setFilter("HORAS", "0"); }}};
  t.setIndexName("ABREV");
  int n = 100;
  for (const auto& [name, move] : moves) {
    // The filter left by the setFilter case is cleared each round; HORAS=0 keeps every row because
    // empty HORAS reads 0.
    t.clearFilter();
    t.moveToRow(1);  // B
    t.edit();
    t.field("N").setInteger(++n);
    move(t);
    EXPECT_EQ(t.state(), Table::State::Browse) << name;
    Table other(&db);
    other.setTableName("cursos");
    other.open();
    other.setIndexName("ABREV");
    ASSERT_TRUE(other.findKey("B"));
    EXPECT_EQ(other.field("N").asInteger(), n) << name;
  }
}

TEST_F(CursorTest, CloseAndCancelDropThePendingEdit) {
  t.edit();
  t.field("N").setInteger(99);
  t.cancel();
  EXPECT_EQ(t.field("N").asInteger(), 7);
  t.edit();
  t.field("N").setInteger(99);
  t.close();
  t.open();
  EXPECT_EQ(t.field("N").asInteger(), 7);
}

TEST_F(CursorTest, InsertMakesARowBeforeTheCurrentOne) {
  int newRecords = 0;
  t.onNewRecord = [&](Table& x) {
    ++newRecords;
    x.field("N").setInteger(42);
  };
  t.setIndexName("ABREV");
  t.moveToRow(2);  // C
  // insert puts the new row at the current index 2 and shifts C to 3, calling onNewRecord once to
  // fill N.
  t.insert();
  EXPECT_EQ(newRecords, 1);
  EXPECT_EQ(t.state(), Table::State::Insert);
  EXPECT_EQ(t.rowIndex(), 2);
  EXPECT_EQ(t.field("N").asInteger(), 42);
  EXPECT_EQ(t.textAt(2, t.fieldIndex("N")), "42");
  EXPECT_EQ(t.textAt(3, t.fieldIndex("ABREV")), "C");
  t.field("ABREV").setString("AA");
  t.post();
  // After the post the row stands at its place in the order.
  EXPECT_EQ(t.field("ABREV").asString(), "AA");
  EXPECT_EQ(t.rowIndex(), 1);
  // "AA" sorts between A and B, so it is index 1; as the fifth record in the file its recNo is 5.
  EXPECT_EQ(t.recNo(), 5);
  EXPECT_EQ(column(t, "ABREV"), (Strings{"A", "AA", "B", "C", "D"}));
}

TEST_F(CursorTest, AnInsertLeftUntouchedIsDroppedByTheNextMove) {
  t.onNewRecord = [](Table& x) { x.field("N").setInteger(42); };
  t.insert();
  // A row that only onNewRecord has filled is unmodified, so the move drops it; the appended row
  // with ABREV set is posted by first.
  EXPECT_FALSE(t.modified());
  t.next();
  EXPECT_EQ(t.recordCount(), 4);
  t.append();
  t.field("ABREV").setString("E");
  t.first();
  EXPECT_EQ(t.recordCount(), 5);
  t.last();
  // The kept row is the fifth record, so it is the last in natural order and carries N=42 from
  // onNewRecord.
  EXPECT_EQ(t.field("N").asInteger(), 42);
}

TEST_F(CursorTest, PostKeepsTheCursorOnThePostedRowAtItsNewPlace) {
  t.setIndexName("ABREV");
  t.first();  // A
  t.edit();
  t.field("ABREV").setString("E");
  t.post();
  EXPECT_EQ(t.field("ABREV").asString(), "E");
  // A renamed to E sorts after D, so the posted row is index 3 of B, C, D, E.
  EXPECT_EQ(t.rowIndex(), 3);
  t.prior();
  EXPECT_EQ(t.field("ABREV").asString(), "D");
}

TEST_F(CursorTest, RemoveGoesToTheFollowingRowOrTheNewLast) {
  t.setIndexName("ABREV");
  t.moveToRow(1);  // B
  t.remove();
  // Removing B leaves the cursor on the row that followed it; removing the last row, D, leaves it
  // on the new last row, C.
  EXPECT_EQ(t.field("ABREV").asString(), "C");
  EXPECT_EQ(t.recordCount(), 3);
  t.last();
  t.remove();
  EXPECT_EQ(t.field("ABREV").asString(), "C");
  EXPECT_EQ(column(t, "ABREV"), (Strings{"A", "C"}));
  t.close();
  // Deleted rows stay in the file, marked, and out of sight.
  std::string bytes = readBytes(dir / "cursos.dbf");
  // Byte 4 is the low byte of the dBase header's little-endian record count, which still counts
  // both rows marked as deleted.
  EXPECT_EQ(bytes[4], 4);  // record count still counts them
  t.open();
  EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(CursorTest, RemoveWhileInsertingCancelsTheInsert) {
  t.insert();
  t.field("ABREV").setString("X");
  t.remove();
  EXPECT_EQ(t.recordCount(), 4);
  EXPECT_EQ(t.state(), Table::State::Browse);
}

TEST_F(CursorTest, FilterComparesWholeValues) {
  struct Case {
    std::string field, value;
    Strings abrevs;
  };
  // Values are compared after trailing blanks, so "1ESO " matches C and "1ES" matches none; the
  // value is case-sensitive although field names are not; N compares as a number, so "3.0" matches
  // 3.
  for (const Case& c : std::vector<Case>{{"TNC", "1ESO  1", {"B", "D"}},
                                         {"TNC", "1ESO  12", {"A"}},
                                         {"TNC", "1ESO", {"C"}},
                                         {"TNC", "1ESO ", {"C"}},
                                         {"TNC", "1ES", {}},
                                         {"TNC", "", {}},
                                         {"tnc", "1eso", {}},
                                         {"N", "3", {"A", "C"}},
                                         {"N", "3.0", {"A", "C"}},
                                         {"N", "0", {"D"}},
                                         {"HORAS", "0", {"B", "A", "C", "D"}}}) {
    t.clearFilter();
    t.setFilter(c.field, c.value);
    EXPECT_TRUE(t.filtered());
    EXPECT_EQ(t.recordCount(), static_cast<int>(c.abrevs.size())) << c.field << "=" << c.value;
    EXPECT_EQ(column(t, "ABREV"), c.abrevs) << c.field << "=" << c.value;
  }
  t.clearFilter();
  t.setFilter("TNC", "1ESO  1");
  // A second setFilter narrows the first, so only D has both TNC "1ESO  1" and N=0.
  t.setFilter("N", "0");
  EXPECT_EQ(column(t, "ABREV"), (Strings{"D"}));
  t.clearFilter();
  EXPECT_FALSE(t.filtered());
  EXPECT_EQ(t.recordCount(), 4);
  EXPECT_THROW(t.setFilter("NGRUPX", "1"), DbError);
}

TEST_F(CursorTest, ARowPostedOutOfTheFilterLeavesTheView) {
  t.setFilter("TNC", "1ESO  1");
  t.first();
  t.edit();
  t.field("TNC").setString("2BAC");
  // B no longer meets the filter once posted, so it leaves the view and the cursor lands on D, the
  // one row left.
  t.post();
  EXPECT_EQ(t.recordCount(), 1);
  EXPECT_EQ(t.field("ABREV").asString(), "D");
  t.append();
  t.field("ABREV").setString("E");
  t.field("TNC").setString("1ESO  1");
  t.post();
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_EQ(column(t, "ABREV"), (Strings{"D", "E"}));
}

TEST_F(CursorTest, TextIsTrimmedAndCutNumbersAreChecked) {
  t.first();
  t.edit();
  // ABREV is three characters wide, so "ABCDEF" is cut to "ABC"; TNC keeps its leading blanks but
  // loses the trailing ones.
  t.field("ABREV").setString("ABCDEF");
  t.field("TNC").setString("  x  ");
  t.field("HORAS").setFloat(2.5);
  // A refused value says why and what it was, for callers that word it themselves.
  const auto refusal = [&](const std::string& value) {
    try {
      t.field("N").setString(value);
    } catch (const ValueError& e) {
      EXPECT_EQ(e.value(), value);
      return e.reason();
    }
    ADD_FAILURE() << value << " was taken";
    // This fallback only gives the lambda a return value after the failure has been reported.
    return ValueError::Reason::NotANumber;
  };
  EXPECT_EQ(refusal("doce"), ValueError::Reason::NotANumber);
  // Eight digits do not fit N, while "doce" is no number at all; both refusals leave the edit
  // open, so post still succeeds.
  EXPECT_EQ(refusal("12345678"), ValueError::Reason::DoesNotFit);
  EXPECT_THROW(t.field("N").setInteger(12345678), ValueError);
  t.post();
  EXPECT_EQ(t.field("ABREV").asString(), "ABC");
  EXPECT_EQ(t.field("TNC").asString(), "  x");
  EXPECT_EQ(t.field("HORAS").asString(), "2.5");
  EXPECT_DOUBLE_EQ(t.field("HORAS").asFloat(), 2.5);
  t.next();
  // The next row, A, has no HORAS, which reads as null, 0.0 and 0.
  EXPECT_TRUE(t.field("HORAS").isNull());
  EXPECT_EQ(t.field("HORAS").asFloat(), 0.0);
  EXPECT_EQ(t.field("HORAS").asInteger(), 0);
  EXPECT_EQ(t.field("N").asString(), "3");
  EXPECT_THROW(t.field("N").setInteger(1), DbError);  // not in edit state
}

TEST_F(CursorTest, SeveralCursorsShareOneTable) {
  Table u(&db);
  u.setTableName("Cursos");
  u.open();
  u.setIndexName("ABREV");
  u.moveToRow(2);  // C
  t.append();
  t.field("ABREV").setString("AB");
  t.post();
  t.first();
  t.remove();  // B
  // One row was appended and one removed, so 4+1-1 keeps the count at 4 after the refresh as well.
  EXPECT_EQ(u.recordCount(), 4);  // not until u moves or refreshes
  u.refresh();
  EXPECT_EQ(u.recordCount(), 4);
  EXPECT_EQ(u.field("ABREV").asString(), "C");  // stays on its row
  // After the refresh the order is A, AB, C, D, and C is still index 2.
  EXPECT_EQ(u.rowIndex(), 2);
  u.first();
  EXPECT_EQ(column(u, "ABREV"), (Strings{"A", "AB", "C", "D"}));
  // A field read always shows the posted bytes of the row.
  u.first();
  t.setIndexName("ABREV");
  t.first();
  t.edit();
  t.field("N").setInteger(55);
  t.post();
  EXPECT_EQ(u.field("N").asInteger(), 55);
}

TEST_F(CursorTest, ACursorWhoseRowWasDeletedElsewhereStaysAtItsPlace) {
  Table u(&db);
  u.setTableName("cursos");
  u.open();
  // Removing A leaves B, C, D; u keeps index 1, which is now C, so next gives D.
  u.moveToRow(1);  // A
  t.moveToRow(1);
  t.remove();
  u.next();
  EXPECT_EQ(u.field("ABREV").asString(), "D");
}

TEST_F(CursorTest, ACursorBehindAnEmptiedTableFindsTheNewRows) {
  Table u(&db);
  u.setTableName("cursos");
  u.open();
  u.setIndexName("TNC");
  // u must still reach the new row through next even though its last row number lies past the
  // refilled table.
  u.last();  // a row whose number lies past every row of the refilled table
  t.emptyTable();
  t.append();
  t.field("ABREV").setString("E");
  t.field("TNC").setString("2BACH  1");
  t.post();
  u.next();
  EXPECT_EQ(u.recordCount(), 1);
  EXPECT_EQ(u.field("ABREV").asString(), "E");
}

TEST_F(CursorTest, EventsRunAroundPost) {
  std::vector<std::string> log;
  t.close();
  t.addCalculatedField({"ETIQ", FieldType::String, 20});
  t.beforePost = [&](Table& x) {
    log.push_back("before");
    x.field("TNC").setString(x.field("ABREV").asString() + "-K");
  };
  t.afterPost = [&](Table& x) { log.push_back("after " + x.field("TNC").asString()); };
  t.onCalcFields = [&](Table& x) { x.field("ETIQ").setString("<" + x.field("ABREV").asString() + ">"); };
  t.onFieldChange = [&](Table& x, int f) { log.push_back("change " + x.fieldDef(f).name); };
  t.open();
  // The calculated ETIQ comes after the four stored fields; onCalcFields recomputes it per row,
  // and textAt for another row leaves the current row's value alone.
  EXPECT_EQ(t.fieldCount(), 5);
  EXPECT_EQ(t.field("ETIQ").asString(), "<B>");
  t.next();
  EXPECT_EQ(t.field("ETIQ").asString(), "<A>");
  EXPECT_EQ(t.textAt(3, t.fieldIndex("ETIQ")), "<D>");
  EXPECT_EQ(t.field("ETIQ").asString(), "<A>");
  t.edit();
  t.field("ABREV").setString("Z");
  t.post();
  // The change to TNC made inside beforePost is reported too, between before and after.
  EXPECT_EQ(log, (Strings{"change ABREV", "before", "change TNC", "after Z-K"}));
  EXPECT_EQ(t.field("ETIQ").asString(), "<Z>");
  EXPECT_EQ(t.field("TNC").asString(), "Z-K");
}

// Writes one entry for each notification so that the test can check their order.
class Recorder : public TableObserver {
 public:
  void dataSetChanged(Table&) override { log.push_back("data"); }
  void cursorMoved(Table&) override { log.push_back("moved"); }
  void fieldChanged(Table& t, int f) override { log.push_back("field " + t.fieldDef(f).name); }
  void stateChanged(Table& t) override {
    log.push_back(t.state() == Table::State::Browse ? "browse" : "editing");
  }
  Strings log;
};

TEST_F(CursorTest, ObserversAreToldAndCanBeSilenced) {
  Recorder r;
  t.addObserver(&r);
  t.next();
  t.edit();
  t.field("N").setInteger(1);
  t.post();
  // The move, edit and field write each notify once, and post reports the return to browse before
  // the data change.
  EXPECT_EQ(r.log, (Strings{"moved", "editing", "field N", "browse", "data"}));
  r.log.clear();
  t.disableControls();
  // Disabling is counted: it takes two enableControls before notifications resume, and then the
  // changes made meanwhile arrive as a single "data".
  t.disableControls();
  t.first();
  t.edit();
  t.field("N").setInteger(2);
  t.remove();
  t.enableControls();
  EXPECT_TRUE(t.controlsDisabled());
  EXPECT_TRUE(r.log.empty());
  t.enableControls();
  EXPECT_FALSE(t.controlsDisabled());
  EXPECT_EQ(r.log, (Strings{"data"}));
  t.removeObserver(&r);
  // After removeObserver the move adds nothing to the log.
  t.last();
  EXPECT_EQ(r.log.size(), 1u);
}

TEST_F(CursorTest, EditOnAnEmptyViewInserts) {
  t.setFilter("TNC", "nada");
  // With no rows in view, edit enters Insert, so cancel is what ends it.
  t.edit();
  EXPECT_EQ(t.state(), Table::State::Insert);
  t.cancel();
}

TEST_F(CursorTest, FieldsByPositionAndName) {
  EXPECT_EQ(t.fieldCount(), 4);
  // Field names match regardless of case; an unknown name gives -1 here but throws from field().
  EXPECT_EQ(t.fieldIndex("abrev"), 1);
  EXPECT_EQ(t.fieldIndex("NADA"), -1);
  EXPECT_EQ(t.field(1).asString(), "B");
  EXPECT_EQ(t.field(1).name(), "ABREV");
  EXPECT_EQ(t.field(1).size(), 3);
  EXPECT_EQ(t.field(3).type(), FieldType::Float);
  EXPECT_THROW(t.field(9), DbError);
  try {
    t.field("NGRUPX");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "La tabla «CURSOS» no tiene el campo «NGRUPX»");
  }
  EXPECT_EQ(t.indexTagNames(), (Strings{"N", "ABREV", "TNC"}));
}


TEST_F(CursorTest, ARowEmptiedOrDeletedElsewhereCannotBePosted) {
  Table u(&db);
  u.setTableName("cursos");
  u.open();
  u.last();
  u.edit();
  u.field("N").setInteger(9);
  t.last();
  t.remove();
  // The row u was editing was removed through t, so post and then remove throw on it.
  EXPECT_THROW(u.post(), DbError);
  u.cancel();
  EXPECT_THROW(u.remove(), DbError);
  u.first();
  u.edit();
  u.field("N").setInteger(9);
  Table v(&db);
  v.setTableName("cursos");
  v.open();
  v.last();
  t.emptyTable();
  // v keeps standing on a row that emptyTable took away, and reads it blank until it moves.
  EXPECT_EQ(v.field("ABREV").asString(), "");  // gone rows read blank until v moves
  EXPECT_EQ(v.textAt(0, 1), "");
  // u's pending edit on the first row also fails once the table is emptied, and refresh then shows
  // the table empty.
  EXPECT_THROW(u.post(), DbError);
  u.cancel();
  u.refresh();
  EXPECT_TRUE(u.isEmpty());
}

// The renumbering by name puts accented names among their letter and ñ after n.
TEST_F(DbaseTest, NamesOrderAsASpanishReaderExpects) {
  db.createTable("alum", {{"N", FieldType::SmallInt}, {"NOMBRE", FieldType::String, 50}}, {{"NOMBRE", "NOMBRE"}});
  Table t(&db);
  t.setTableName("Alum");
  t.open();
  for (const char* name : {"Oliva", "Ñúñez", "Álvarez", "Nuño", "Azuaga", "Muñoz", "Ábalos", "Nzé"}) {
    t.append();
    t.field("NOMBRE").setString(name);
    t.post();
  }
  t.setIndexFieldName("NOMBRE");
  // Accented vowels sort with their base letter, and Ñ comes after every N name, so Ñúñez is index
  // 6.
  EXPECT_EQ(column(t, "NOMBRE"),
            (Strings{"Ábalos", "Álvarez", "Azuaga", "Muñoz", "Nuño", "Nzé", "Ñúñez", "Oliva"}));
  EXPECT_TRUE(t.findKey("Ñúñez"));
  EXPECT_EQ(t.rowIndex(), 6);
}

}  // namespace
}  // namespace tarvel::dbase::test
