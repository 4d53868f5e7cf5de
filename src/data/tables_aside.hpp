// Tables of the data folder rewritten together, aside: their files are
// copied into a hidden folder of the data folder (a files::SwapSet), changed
// there through a connection of their own, closed, and swapped in together.
// A failure or a kill at any moment leaves every one of them as it was, or
// every one as it was made; never one old beside one new, never rows
// deleted and only half written again.
//
// What a caller must know:
// - Until the swap, its tables are held open in the data folder for
//   exclusive use (for reading only): nobody, in this process or another,
//   can open them meanwhile. A table that is open anywhere when the rewrite
//   starts refuses it (DbError): a cursor left on the old files would go on
//   writing where nobody reads, and its next close would put its index back
//   over the new one. Close every cursor on the tables first.
// - Rows are changed through table() only; the data folder's own connection
//   keeps seeing the old tables until commit() has returned.
// - After a kill in the middle of commit(), the old files are put back by
//   files::clearLeftovers on the data folder, which the program runs on its
//   data folders when it starts.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbase/dbase.hpp"
#include "platform/aside.hpp"

namespace tarvel::data {

class TablesAside {
 public:
  // Copies the files of `tables` (.dbf, and .mdx and .dbt where there are
  // some) of the folder `db` is open on, and opens each copy. DbError when a
  // table is missing or open elsewhere; FileError when a copy cannot be made.
  TablesAside(dbase::Database& db, const std::vector<std::string>& tables);
  // Without commit() the copies go and the tables stay as they were; never
  // throws.
  ~TablesAside();
  TablesAside(const TablesAside&) = delete;
  TablesAside& operator=(const TablesAside&) = delete;

  // The open copy of a table named in the constructor (any letter case).
  dbase::Table& table(const std::string& name);

  // Closes every copy, each close checked, and swaps the copies in for the
  // tables, all together. DbError or FileError when something failed: the
  // tables are then the old ones (or, should even putting them back have
  // failed, the message says where they are).
  void commit();

 private:
  files::SwapSet set_;
  dbase::Database aside_;
  // The tables held in the data folder, and their copies, by table name.
  std::vector<std::unique_ptr<dbase::Table>> held_;
  std::vector<std::pair<std::string, std::unique_ptr<dbase::Table>>> copies_;
};

}  // namespace tarvel::data
