// Tables of a folder rewritten together, aside: their files are copied into
// a hidden folder of the folder they are in (a files::SwapSet), changed
// there through a connection of their own, closed, and swapped in together.
// A failure or a kill at any moment leaves every one of them as it was, or
// every one as it was made; never one old beside one new, never rows
// deleted and only half written again.
//
// What a caller must know:
// - Until the swap, its tables are held open where they are for exclusive
//   use (for reading only): nobody, in this process or another, can open
//   them meanwhile. A table that is open anywhere when the rewrite starts
//   refuses it (DbError), before anything is written: a cursor left on the
//   old files would go on writing where nobody reads, and its next close
//   would put its index back over the new one. Close every cursor on the
//   tables first.
// - Rows are changed through the copies only (table(), or tables opened
//   through database()); the folder's own connection keeps seeing the old
//   tables until commit() has returned.
// - Until commit(), the syncs of everything written in the hidden folder
//   are left to the set's commit (files::SwapSet::DeferredSyncs); writes
//   anywhere else are synced as ever.
// - After a kill in the middle of commit(), the old files are put back by
//   files::clearLeftovers on the folder, which the program runs on its data
//   folders when it starts, and the export on the exchange folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbase/dbase.hpp"
#include "platform/aside.hpp"

namespace tarvel::data {

struct TablesAsideOptions {
  // Called on each table as it is held, before anything is written: what it
  // throws is the refusal, and leaves every file as it was.
  std::function<void(dbase::Table& held, const std::string& name)> check;
  // Whether the copies are opened here, for table(); else the caller opens
  // them through database() (exclusively, say) and closes them, each close
  // checked, before commit().
  bool openCopies = true;
};

class TablesAside {
 public:
  // Holds `tables` of the folder `db` is open on, then copies their files
  // (.dbf, and .mdx and .dbt where there are some) and, unless told not to,
  // opens each copy. DbError when a table is missing or open elsewhere;
  // FileError when a copy cannot be made.
  TablesAside(dbase::Database& db, const std::vector<std::string>& tables, TablesAsideOptions options = {});
  // Without commit() the copies go and the tables stay as they were; never
  // throws.
  ~TablesAside();
  TablesAside(const TablesAside&) = delete;
  TablesAside& operator=(const TablesAside&) = delete;

  // The open copy of a table named in the constructor (any letter case).
  dbase::Table& table(const std::string& name);
  // The connection on the hidden folder, in which the copies are.
  dbase::Database& database() { return aside_; }
  // A byte copy of `from` as the set's file `name`, to take that name in the
  // folder with the tables (FileError when it cannot be made).
  void copyIn(const std::filesystem::path& from, std::string_view name);

  // Closes every copy opened here, each close checked, and swaps the
  // copies, and every file copied in, in for the old files, all together.
  // DbError or FileError when something failed: the tables are then the
  // old ones (or, should even putting them back have failed, the message
  // says where they are).
  void commit();

 private:
  // Declared in the order they are made: the tables held (and checked)
  // before the set's hidden folder is made.
  std::vector<std::unique_ptr<dbase::Table>> held_;
  files::SwapSet set_;
  std::optional<files::SwapSet::DeferredSyncs> syncsLater_;
  dbase::Database aside_;
  std::vector<std::pair<std::string, std::unique_ptr<dbase::Table>>> copies_;
};

}  // namespace tarvel::data
