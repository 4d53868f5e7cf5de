// File services: the program's Windows-style paths on this machine.
//
// The program spells its folders the Windows way ("C:\OTEMP\GRUPT.DBF",
// folders ending in "\", file names in any letter case). Here '/' plays the
// part of "\", the drive "C:\" is a fixed local folder, and every path
// component that already exists on disk is found without regard to letter
// case, so "NOMASG.DBF" names an existing "nomasg.dbf".
//
// Paths are UTF-8 strings. Letter case is folded as the text unit folds it
// (every letter of Windows-1252: á/Á, ñ/Ñ, š/Š ...). Plain C++, no Qt.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::files {

// A file operation that failed; what() is a message in Spanish for the user.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's folder separator (its "\").
inline constexpr char kSeparator = '/';

bool endsWithSeparator(std::string_view path);
// The path with one separator at its end (added when missing).
std::string withSeparator(std::string path);
// The path without its trailing separator(s); the root "/" stays as it is.
std::string withoutSeparator(std::string path);
// Appends name to folder, putting a separator between them when needed.
std::string join(std::string folder, std::string_view name);

// Letter-case-insensitive equality of names.
bool equalsNoCase(std::string_view a, std::string_view b);
// The lower-case form of a name.
std::string toLower(std::string_view s);

// The local folder that stands for the drive "C:\".
// Default: $HOME/Tarvel/C (the current directory's "Tarvel/C" when HOME is
// not set). Tests point it at a temporary folder.
std::filesystem::path driveRoot();
void setDriveRoot(const std::filesystem::path& root);

// Finds an existing entry of folder whose name equals name without regard to
// case; an exact match wins. Empty when there is none.
std::filesystem::path findInFolder(const std::filesystem::path& folder, std::string_view name);

// The local path for a program path: "C:\..." and "C:/..." (either letter
// case) are placed under driveRoot(), every "\" becomes '/', and each
// component that exists on disk in another letter case is replaced by its
// spelling on disk. Components that do not exist are kept as given.
std::filesystem::path toLocal(std::string_view path);

bool fileExists(std::string_view path);       // any kind of entry
bool directoryExists(std::string_view path);
// Removes a file; a failure is not reported (the caller's next step decides).
void deleteFile(std::string_view path);
// Makes the folder and its missing parents. False when it cannot be made.
bool createDirectories(std::string_view path);

// Names of the plain sub-folders of a folder, in the order the system lists
// them: hidden names (starting with '.'), symbolic links and anything that is
// not a directory are left out. Empty when the folder cannot be read.
std::vector<std::string> listSubfolders(std::string_view folder);
// Names of the regular files of a folder (no hidden names, no links), in
// listing order.
std::vector<std::string> listFiles(std::string_view folder);

// The process's current directory with a trailing separator.
std::string programFolder();

// --- Work built aside (see platform/aside.hpp) --------------------------

// A fresh hidden name in `folder` for work of this process: `what` says what
// it holds ("copia", "nueva", kSteppedAside), `name` is the entry it stands
// for.
std::filesystem::path temporaryIn(const std::filesystem::path& folder, std::string_view what,
                                  std::string_view name = {});
// An entry moved aside for a moment under temporaryIn(folder, kSteppedAside,
// name) while another takes its name `name`.
inline constexpr std::string_view kSteppedAside = "vieja";
// Swaps two entries of one folder in one step; false when the file system
// cannot (the caller then renames them one after the other). FileError on
// any other failure, with nothing changed.
bool exchangeEntries(const std::filesystem::path& a, const std::filesystem::path& b);

// Whole-file copies made together. add() writes each copy to a temporary
// beside its target without syncing it; commit() puts every temporary on the
// disk, renames each over its target and then syncs the folders, so that
// after a crash each target holds either its old bytes or the whole copy,
// at one sync per file. FileError on any failure: the copies not yet renamed
// are removed, none is left half made under a target's name.
class CopyBatch {
 public:
  CopyBatch() = default;
  ~CopyBatch();  // removes the temporaries of a batch not committed
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;
  void add(std::string_view from, std::string_view to);
  void commit();

 private:
  struct Pending {
    std::filesystem::path temporary, target;
    std::string shown;  // the target as the caller named it
  };
  std::vector<Pending> pending_;
};

// Makes `to` an exact copy of `from` (replacing an existing file): a batch of
// one. Throws FileError when the source cannot be read or the target written.
void copyFileBytes(std::string_view from, std::string_view to);

}  // namespace tarvel::files
