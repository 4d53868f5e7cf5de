// Tarvel's dBase engine: the public face.
//
// A Database is a connection whose one parameter "Path=" names a folder. A
// Table is a cursor over one dBase table of that folder. All Table objects
// opened on the same file (in this process) share one in-memory table state,
// so a row posted through one is seen by every other at its next move or
// refresh. Posted rows are written to the .dbf (and .dbt) before post()
// returns, and are on the disk after the next flush() or close() (a crash
// before it leaves them to the system's own write-back); the .mdx
// production index is written when a Table on the file closes or flushes
// after a change (other Table objects may keep the file open). A close or
// flush puts the .dbt, then the .dbf on the disk, and only then writes the
// new .mdx beside them, syncs it and renames it into place (then syncs the
// folder): after a crash the index never counts rows the .dbf lacks. Inside
// a SyncBatch those syncs wait for the batch's commit(); for tables in a
// set built aside, under its SwapSet::DeferredSyncs, they are left to the
// set's commit().
//
// Failures. A change that fails -- post(), remove(), emptyTable(),
// addIndex(), a write failing on the disk -- is a DbError and leaves the
// table as it was: on the disk (what it wrote is put back, a new record cut
// off, the header's count as before) and in memory (rows, keys, other
// cursors; the failed edit stays pending, to be posted again or
// cancelled). When even putting back fails, what the files hold is not
// known: every later write to the table is a DbError naming it, until the
// table is closed everywhere in this process and opened again, and its
// index is not written over the files meanwhile. close(), flush() and
// Database::close() report every file that cannot be put on the disk,
// a failing close of a written file included (a network file system
// reports a failed write-back there and nowhere else); the table is closed
// all the same. Destructors never throw: they close quietly, so a caller
// that must know closes explicitly.
//
// Indexes. A tag's key may be a field or one of the expressions other dBase
// programs write: UPPER(), concatenation with +, SUBSTR(), LEFT(), STR(),
// DTOS() and text constants (function names cut to four letters too). Every
// tag of the .mdx is kept in step on write, in its own order and under its own
// expression. An open for writing rebuilds an .mdx that is missing (from the
// fields' tag flags) or out of step with the rows, or one so damaged that
// it is no index at all. A table whose .mdx has a tag whose key this engine
// cannot compute (another function, a unique or FOR tag), or that looks like
// an index but cannot be read, is opened and read all the same, and every
// write to it is a DbError naming the table and the tag or index file; its
// files are never touched.
//
// After a crash. An index write or a table creation cut short leaves at
// most a hidden file of the write-aside unit, which files::clearLeftovers
// removes when the folder is next opened. An open for writing, when no
// other program has the table open, removes the temporary index file of
// earlier builds (name.mdx.tmp) and cuts any bytes past the last record
// that the header counts (a post cut short), ending the file with its
// end-of-file mark. A read-only open leaves both for the next writer. A
// table creation that fails leaves none of its files.
//
// All text crossing this interface is UTF-8; the files hold the code page
// that their language driver byte names. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::dbase {

// Every failure of the database layer. what() is a message in Spanish for the
// user, naming the table (and the field where one is involved).
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value a field cannot take: text that is not a number for a numeric
// field, or a number too wide for the field. A caller that shows the field
// under a name of its own (a grid's column title) words the refusal itself
// from `value`.
class ValueError : public DbError {
 public:
  enum class Reason { NotANumber, DoesNotFit };
  ValueError(Reason reason, std::string value, const std::string& message)
      : DbError(message), reason_(reason), value_(std::move(value)) {}
  Reason reason() const { return reason_; }
  const std::string& value() const { return value_; }

 private:
  Reason reason_;
  std::string value_;
};

enum class FieldType {
  String,    // 'C'  text of `size` characters
  SmallInt,  // 'N'  without decimals
  Float,     // 'N' with decimals, or 'F'
  Boolean,   // 'L'
  Memo,      // 'M'  text in the .dbt file
  Date,      // 'D'  read as text "YYYYMMDD"; only from outside tables
  Unknown,   // any other field type of an outside table; read as raw text
};

struct FieldDef {
  std::string name;  // upper case in files we write
  FieldType type = FieldType::String;
  int size = 0;      // String: width. Others: 0 means the engine's default width
  int decimals = 0;  // Float only; 0 means the engine's default
};

struct IndexDef {
  std::string name;   // tag name; the tag is on the field of the same name
  // Key field (defaults to name when empty). Read back from a table of
  // another program, the key expression as its .mdx spells it.
  std::string field;
  bool descending = false;
};

class Table;
struct SharedTable;  // engine-internal: one per open file

// Durability in batches: inside a files::SyncBatch (platform/aside.hpp) the
// closes, flushes and table creations of this process put nothing on the
// disk one file at a time; they note every file written and every folder
// whose names changed, for the batch's commit() to sync each once. A batch
// is for tables built aside, which take their names only after the commit.
// Tables of a files::SwapSet being built leave their syncs to the set's
// commit the same way while a SwapSet::DeferredSyncs lives, and only they.

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void setDatabaseName(const std::string& name);  // "Tarvel"
  const std::string& databaseName() const;
  void setDriverName(const std::string& name);    // "STANDARD"; only that one exists
  // Parameter list; the one that counts is "Path=<folder>" (with or without a
  // trailing separator). Windows forms of the path are not mapped here.
  void clearParams();
  void addParam(const std::string& param);
  const std::vector<std::string>& params() const;

  void open();   // DbError when the folder does not exist
  void close();  // closes every Table opened through this connection
  // Table::flush() on every open Table of this connection: the end of a
  // batch (an import, a save of results, a merge, an export) calls it so that
  // a power loss after it loses nothing the batch wrote. DbError (the first
  // one) when a file cannot be put on the disk; the others are still flushed.
  void flush();
  bool isOpen() const;
  std::filesystem::path folder() const;  // the "Path=" folder

  // Finds the file of a table by name, without regard to case, with or
  // without ".dbf". Returns an empty path when there is no such file.
  std::filesystem::path findTableFile(const std::string& tableName) const;
  // The files of a table: its .dbf, then its .mdx and .dbt where it has
  // them (found as findTableFile finds the .dbf). Empty when there is no
  // such table.
  std::vector<std::filesystem::path> tableFiles(const std::string& tableName) const;
  bool tableExists(const std::string& tableName) const;

  // Creates (or replaces) an empty table: the .dbf file is named tableName
  // lower-cased with ".dbf" added when missing; an .mdx is made when there are
  // index definitions, a .dbt when there are memo fields. Replacing a table that
  // is open anywhere in this process is a DbError.
  void createTable(const std::string& tableName, const std::vector<FieldDef>& fields,
                   const std::vector<IndexDef>& indexes);
  // Deletes the table's .dbf, .mdx and .dbt (the ones that exist).
  void deleteTable(const std::string& tableName);
  // Renames the table's .dbf, .mdx and .dbt (the ones that exist) to newName.
  void renameTable(const std::string& tableName, const std::string& newName);
  // Writes a fresh .mdx for an existing table with exactly these tags (the
  // rows stay as they are). Used for a .dbf that lost its .mdx.
  void rebuildIndexes(const std::string& tableName, const std::vector<IndexDef>& indexes);

 private:
  friend class Table;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Observer for data-aware controls (a grid model attaches one).
class TableObserver {
 public:
  virtual ~TableObserver() = default;
  // The set of rows, their order or their values may have changed (open,
  // close, filter, order, post, delete, refresh, enableControls).
  virtual void dataSetChanged(Table&) {}
  // The cursor moved to another row.
  virtual void cursorMoved(Table&) {}
  // A field of the current row changed in the edit buffer (field index).
  virtual void fieldChanged(Table&, int /*field*/) {}
  // Browse/Edit/Insert changed.
  virtual void stateChanged(Table&) {}
};

class Field;

class Table {
 public:
  enum class State { Inactive, Browse, Edit, Insert };

  explicit Table(Database* db = nullptr);
  ~Table();  // closes; a pending edit is cancelled, not posted
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // --- Setting up (while inactive) ---
  void setDatabase(Database* db);
  Database* database() const;
  void setTableName(const std::string& name);  // "Cursos", "alum.DBF", ...
  const std::string& tableName() const;

  // A read-only table (set before open()) never writes a byte to its .dbf,
  // .dbt or .mdx: not on open, not on close, whatever state its index is in
  // (a stale, damaged or foreign index is left as it is). Every write --
  // edit(), insert(), append(), post(), remove(), emptyTable(), addIndex() --
  // is a DbError. Rows are read from the .dbf; an order by a tag is built
  // from the rows themselves, so it is right even when the .mdx is not, and
  // a tag whose key this engine cannot compute is refused as an order. Other
  // Table objects may have the same file open for writing; their posts show
  // here as usual.
  void setReadOnly(bool readOnly);
  bool readOnly() const;

  void open();           // shared use
  void openExclusive();  // DbError when open elsewhere (this process or another)
  void close();          // a pending edit is cancelled, not posted
  // Writes the .mdx when a post changed it and puts the .dbf, .dbt and .mdx
  // on the disk (fsync), without closing; a pending edit is neither posted
  // nor cancelled. Nothing to do on a read-only table or one that wrote
  // nothing since its last flush. close() does the same for a table that
  // wrote; a post alone does not, so that long runs of posts stay fast.
  void flush();
  bool active() const;
  State state() const;

  // --- Structure ---
  int fieldCount() const;
  const FieldDef& fieldDef(int index) const;
  int fieldIndex(const std::string& name) const;  // -1 when absent (any case)
  std::vector<std::string> indexTagNames() const; // in the .mdx's order
  std::vector<IndexDef> indexDefs() const;
  // Adds a tag to the table opened with openExclusive() (DbError otherwise)
  // and writes the .mdx.
  void addIndex(const IndexDef& def);
  // Removes every row (dBase "zap"): .dbf, .dbt and .mdx emptied.
  void emptyTable();

  // Calculated fields live only in the cursor; onCalcFields fills them on every
  // move. Declare them before open().
  void addCalculatedField(const FieldDef& def);

  // --- Order and filter ---
  // Orders by the named tag; "" is the natural (physical) order.
  void setIndexName(const std::string& tag);
  const std::string& indexName() const;
  // Orders by the tag whose key is this field (the table component's "order by
  // field"); DbError when the field has no tag.
  void setIndexFieldName(const std::string& field);
  // Keeps exactly the rows whose field equals value, compared as a whole
  // value (text without trailing blanks; numbers as numbers). Several calls
  // add conditions that all must hold.
  void setFilter(const std::string& field, const std::string& value);
  void clearFilter();
  bool filtered() const;

  // --- Navigation (a pending edit or insert is posted first; one in which
  // nothing was set since edit()/insert() -- values from onNewRecord do not
  // count -- is dropped instead, as a grid drops an untouched new line) ---
  void first();
  void last();
  void next();   // past the last row: eof() becomes true, stays on the last
  void prior();  // before the first: bof() becomes true, stays on the first
  bool eof() const;
  bool bof() const;
  bool isEmpty() const;
  // Rows under the filter, deleted ones not counted, as of this cursor's last
  // move or refresh (other cursors' posts show after those).
  int recordCount() const;
  // Position in the current order and filter, 0-based; -1 when empty.
  int rowIndex() const;
  void moveToRow(int index);
  // Physical record number (1-based) of the current row; 0 when none.
  long recNo() const;
  // Keyed search on the current order's key: exact match. Returns false and
  // leaves the cursor where it was when no row has that key.
  bool findKey(const std::string& key);
  // Goes to the first row whose key is >= key (in the tag's direction).
  void findNearest(const std::string& key);
  // Re-reads the shared state (other Table objects' posts) and keeps the
  // cursor on its row when it still exists.
  void refresh();

  // --- Editing ---
  void edit();     // on an empty view this inserts instead
  void insert();   // a new blank row before the current one; onNewRecord runs
  void append();   // a new blank row at the end; onNewRecord runs
  void post();     // beforePost runs; written to disk before it returns
  void cancel();
  void remove();   // deletes the current row; the cursor goes to the next one
  bool modified() const;

  // --- Field access on the current row (the edit buffer while editing) ---
  Field field(const std::string& name);  // DbError naming table and field
  Field field(int index);
  // Reads a field of any row of the current view without moving the cursor
  // (for grids that read only their visible rows). While inserting, the new
  // row is at rowIndex() and the rows from there on are one further down;
  // while editing, the current row shows the edit buffer.
  std::string textAt(int row, int field) const;

  // --- Events ---
  std::function<void(Table&)> onNewRecord;
  std::function<void(Table&)> beforePost;
  std::function<void(Table&)> afterPost;
  std::function<void(Table&)> onCalcFields;
  std::function<void(Table&, int field)> onFieldChange;

  // Data-aware controls. disableControls() nests; while disabled, observers
  // are not told; enableControls() at the outermost level sends one
  // dataSetChanged.
  void addObserver(TableObserver* obs);
  void removeObserver(TableObserver* obs);
  void disableControls();
  void enableControls();
  bool controlsDisabled() const;

 private:
  friend class Field;
  friend class Database;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A handle on one field of a Table's current row. Cheap to copy; valid while
// the Table lives.
class Field {
 public:
  Field(Table* table, int index) : table_(table), index_(index) {}

  const std::string& name() const;
  FieldType type() const;
  int size() const;
  int index() const { return index_; }

  bool isNull() const;  // blank in the file
  // Text without trailing blanks; numbers as their shortest text ("2.5");
  // booleans "True"/"False"; a blank number or boolean gives "".
  std::string asString() const;
  // The characters the file holds, without leading and trailing blanks, as
  // other dBase readers show a field read as text: a number as written
  // ("1.50", "1,5", or "*****" for one that overflowed), a logical as its
  // letter, a date as YYYYMMDD; text and memos as asString().
  std::string asText() const;
  int asInteger() const;         // empty numeric field: 0
  double asFloat() const;        // empty numeric field: 0
  bool asBoolean() const;        // 'T', 't', 'Y', 'y' are true

  // Setting needs Edit or Insert state (DbError otherwise). Text longer than
  // the field is cut to its width; numbers that do not fit are a DbError.
  void setString(const std::string& value);
  void setInteger(int value);
  void setFloat(double value);
  void setBoolean(bool value);
  void clear();

 private:
  Table* table_;
  int index_;
};

}  // namespace tarvel::dbase
