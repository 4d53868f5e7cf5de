// File services: the program's Windows-style paths on this machine.
//
// The program spells its folders the Windows way ("C:\OTEMP\GRUPT.DBF",
// folders ending in "\", file names in any letter case). Here '/' plays the
// part of "\", the drive "C:\" is a fixed local folder, and every path
// component that already exists on disk is found without regard to letter
// case, so "NOMASG.DBF" names an existing "nomasg.dbf".
//
// Paths are UTF-8 strings. Letter case is folded as the text unit folds it
// (every letter of Windows-1252: á/Á, ñ/Ñ, š/Š ...). Files and folders are
// written, copied, replaced and synced through platform/aside.hpp. Plain
// C++, no Qt.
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

}  // namespace tarvel::files
