// Work written aside: the one way this program replaces files and folders.
//
// A whole file, a set of files or a whole folder is written under a hidden
// name in the folder where it will land, put on the disk, and only then
// given its name, so that a kill, a full disk or a failing device leaves
// the old entry or the complete new one, never half of it. A failure is a
// FileError (a message in Spanish for the user) with the old entries in
// place; when even putting them back failed, the message says where each is.
//
// Hidden names. ".tarvel-<kind>-<writer>-<n>[-<name>]", where kind is
//   nueva  work being built, for the entry <name> (a file, or a folder of
//          new entries for a SwapSet);
//   vieja  the old entry <name>, stepped aside while the new one takes its
//          name on a file system that cannot swap two entries in one step;
//   juego  the old entries of a SwapSet while the new ones take their names,
//          with the record that says the set is not done yet;
// and writer is "<boot>.<pid>.<start>" (the machine's boot, the process and
// the moment it started), which no other process can ever carry: not after
// a restart, when process ids are handed out again. The folder chooser
// never lists these names (they are hidden), and clearLeftovers, called at
// start and whenever a folder is opened or written, clears those whose
// writer has gone: work being built goes, old entries go back where the
// work did not finish.
//
// Syncs. Every fsync of the program's files and folders goes through here.
// Inside a SyncBatch they are noted instead, and done once each at its
// commit; inside a SwapSet::DeferredSyncs those of the set's own hidden
// folder are left to the set's commit. Plain C++, no Qt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace tarvel::files {

// --- Leftovers ---------------------------------------------------------------

// The writer part of this process's hidden names.
std::string writerId();
// Whether the writer of a hidden name is this process or another live one.
// False for a name that is not a hidden name of ours.
bool writerAlive(std::string_view hiddenName);
// Whether a name is one of the hidden names of this unit (any writer).
bool isHiddenName(std::string_view name);

// Clears the leftovers of writers that have gone from `folder` (not from
// its sub-folders): work being built is removed, old entries stepped aside
// or held by a set not done are put back. Failures are not reported: the
// next call tries again, and the names stay hidden meanwhile.
void clearLeftovers(const std::filesystem::path& folder);
// The same for a folder and each of its plain sub-folders (the program
// folder and its data folders).
void clearLeftoversBelow(const std::filesystem::path& folder);
// What a folder given in the program's form (with or without its trailing
// separator) needs before it is judged or opened: the leftovers beside it
// cleared (the folder itself put back when a killed writer had stepped it
// aside), then those inside it. Returns the folder's absolute local path.
std::filesystem::path clearLeftoversAt(std::string_view folder);

// --- Syncs -----------------------------------------------------------------

// Puts a written file on the disk (FileError naming `shown` when the system
// cannot). Inside a SyncBatch the file's path is noted and synced at the
// batch's commit instead; a file inside a SwapSet's hidden folder, while a
// SwapSet::DeferredSyncs of the set lives, is left to the set's commit.
void syncFile(int fd, const std::filesystem::path& path, std::string_view shown);
// Puts a folder's list of names on the disk after an entry was made,
// renamed or removed in it; inside a SyncBatch, at its commit; left to a
// set's commit as a file is.
void syncFolder(const std::filesystem::path& folder);

// Durability in batches. While a SyncBatch lives, syncFile and syncFolder
// of this process only note what they were given, and commit() syncs each
// file once, then each folder: a batch of tables written together costs one
// sync per file rather than several per close. Until commit() returns, a
// crash may leave any of the batch's files short: a batch is for work
// built aside (under hidden names) that takes its names only after the
// commit. Batches nest; only the outermost commit syncs.
class SyncBatch {
 public:
  SyncBatch();
  ~SyncBatch();  // without commit() nothing more is synced; never throws
  SyncBatch(const SyncBatch&) = delete;
  SyncBatch& operator=(const SyncBatch&) = delete;
  // FileError naming the first file or folder that could not be put on the
  // disk; the others are still synced.
  void commit();
  // How many syncs the batches of this process have done: what the tests
  // of the batch count.
  static long syncsDone();

 private:
  bool done_ = false;
};

// --- One file ----------------------------------------------------------------

// A whole file written aside: the bytes go to a hidden file beside the
// target; commit() puts it on the disk, gives it the target's name in one
// step (replacing an old file) and puts the folder on the disk. Without
// commit() the hidden file goes.
class AsideFile {
 public:
  // FileError when the hidden file cannot be made. `shown` names the
  // target in messages.
  AsideFile(std::filesystem::path target, std::string shown);
  ~AsideFile();  // never throws
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;
  int fd() const { return fd_; }
  void write(std::string_view bytes);
  // A byte copy of the file `from` (FileError when it cannot be read).
  void copyFrom(const std::filesystem::path& from, std::string_view fromShown);
  void commit();
  void abandon() noexcept;

 private:
  std::filesystem::path target_, hidden_;
  std::string shown_;
  int fd_ = -1;
};

// A file made or replaced with exactly these bytes, written aside.
void writeWholeFile(const std::filesystem::path& target, std::string_view bytes, std::string_view shown);
// `to` made an exact copy of `from`, written aside.
void copyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to);

// --- Several entries of one folder -----------------------------------------

// Entries of one folder replaced together. The new entries are made in a
// hidden folder of their own (at()), under their own names, so that tables
// can be built there through a connection on it; commit() puts them on the
// disk, steps the old entries aside into a second hidden folder that holds
// the record of the set, moves the new ones into their names, and puts the
// folder on the disk. After a kill before the commit is done the old
// entries come back (clearLeftovers), after it the new ones stay. On a
// failure the old entries are put back before the FileError.
class SwapSet {
 public:
  explicit SwapSet(std::filesystem::path folder);  // FileError when it cannot be made
  ~SwapSet();  // without commit() the new entries go; never throws
  SwapSet(const SwapSet&) = delete;
  SwapSet& operator=(const SwapSet&) = delete;
  // The hidden folder in which the new entries are made.
  const std::filesystem::path& at() const { return building_; }
  // A byte copy of `from` as the new entry `name` (for a table to change
  // in place of the old one, copy it first).
  void copyIn(const std::filesystem::path& from, std::string_view name);
  // Every entry made in at() replaces the entry of its name in the folder
  // (or is added where there was none). An entry of the folder whose name
  // is spelt in another letter case is replaced too, keeping its spelling.
  // Refused (std::logic_error) while a DeferredSyncs of the set lives.
  void commit();
  void abandon() noexcept;

  // Work inside at() that needs no sync of its own. While one of these
  // lives, syncFile and syncFolder of at() and of every path inside it do
  // nothing: the set's commit() puts every entry of at(), and at() itself,
  // on the disk side by side before any of them takes its name, so the
  // copies' and the engine's own syncs there would only be paid twice. The
  // syncs of every other path are done as ever, at once (or at the commit
  // of the SyncBatch around them). It ends before the set's commit().
  class DeferredSyncs {
   public:
    explicit DeferredSyncs(const SwapSet& set);
    ~DeferredSyncs();  // never throws
    DeferredSyncs(const DeferredSyncs&) = delete;
    DeferredSyncs& operator=(const DeferredSyncs&) = delete;

   private:
    std::string inside_;
  };

 private:
  std::filesystem::path folder_, building_;
  bool done_ = false;
};

// --- A whole folder --------------------------------------------------------

// A folder built aside whole and swapped in: at() is a hidden folder beside
// the target; commit() puts it on the disk and gives it the target's name in
// one step (the old folder, if any, goes), then puts the parent on the disk.
// When the sync after the swap fails, the old folder is swapped back before
// the FileError.
class AsideFolder {
 public:
  // FileError when the hidden folder cannot be made. `shown` names the
  // target in messages.
  AsideFolder(std::filesystem::path target, std::string shown);
  ~AsideFolder();  // without commit() the hidden folder goes; never throws
  AsideFolder(const AsideFolder&) = delete;
  AsideFolder& operator=(const AsideFolder&) = delete;
  const std::filesystem::path& at() const { return building_; }
  // A byte copy of `from` as the new folder's entry `name`.
  void copyIn(const std::filesystem::path& from, std::string_view name);
  // The entries of the existing target folder that `skip` does not name
  // come into the new folder unchanged (hard links where the file system has
  // them, else copies); sub-folders come whole.
  void carryOver(const std::vector<std::string>& skip);
  // FileError; the target is the old folder (or none) after a failure.
  void commit();
  void abandon() noexcept;

 private:
  std::filesystem::path target_, building_;
  std::string shown_;
  bool done_ = false;
};

}  // namespace tarvel::files
