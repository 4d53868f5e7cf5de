/*
 * Maps the program's drive-letter, backslash paths onto local paths, finding each existing
 * component whatever its letter case. toLocal does the work: it picks a starting folder (the drive
 * root, the file system root or the current folder) and walks the components, asking findInFolder
 * for each one until a component is missing. The existence, removal, creation and listing helpers
 * all pass their path through toLocal first, so they all see the same spelling on disk.
 */
#include "platform/files.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "text/text.hpp"

namespace fs = std::filesystem;

namespace tarvel::files {

namespace {

using text::fold;

// Built on the first call only; setDriveRoot overwrites this same object, so later driveRoot calls
// return the new folder. An empty HOME counts as unset.
fs::path& driveRootStorage() {
  static fs::path root = [] {
    const char* home = std::getenv("HOME");
    fs::path base = (home && *home) ? fs::path(home) : fs::current_path();
    return base / "Tarvel" / "C";
  }();
  return root;
}

// symlink_status does not follow links, so a link whose target is gone still counts as existing. A
// path that cannot be read gives false through the error code instead of throwing.
bool entryExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string withSeparator(std::string path) {
  if (!endsWithSeparator(path)) path += kSeparator;
  return path;
}

// Example: "a//" becomes "a", while "/" keeps its single character.
std::string withoutSeparator(std::string path) {
  while (path.size() > 1 && endsWithSeparator(path)) path.pop_back();
  return path;
}

std::string join(std::string folder, std::string_view name) {
  if (!folder.empty() && !endsWithSeparator(folder)) folder += kSeparator;
  folder += name;
  return folder;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && fold(a) == fold(b);
}

std::string toLower(std::string_view s) { return fold(s); }

fs::path driveRoot() { return driveRootStorage(); }

void setDriveRoot(const fs::path& root) { driveRootStorage() = root; }

// The exact spelling is tried first, which needs no listing. The result is built on folder as
// given, so an empty folder yields a relative name.
fs::path findInFolder(const fs::path& folder, std::string_view name) {
  if (name.empty()) return {};
  fs::path dir = folder.empty() ? fs::path(".") : folder;
  fs::path exact = dir / fs::path(std::string(name));
  if (entryExists(exact)) return folder / fs::path(std::string(name));
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return {};
  std::string wanted = fold(name);
  std::string best;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string entry = it->path().filename().string();
    // Two spellings of one name in a folder: take the smallest, so that the
    // same file is found every time.
    if (fold(entry) == wanted && (best.empty() || entry < best)) best = entry;
  }
  if (best.empty()) return {};
  return folder / fs::path(best);
}

// Example: "c:\OTEMP\grupt.dbf" becomes "c:/OTEMP/grupt.dbf". The drive prefix starts the walk at
// driveRoot() with "OTEMP/grupt.dbf" left, and each piece is then matched in turn.
fs::path toLocal(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  bool trailing = !s.empty() && s.back() == '/';

  fs::path cur;
  std::string rest;
  if (s.size() >= 2 && (s[0] == 'C' || s[0] == 'c') && s[1] == ':' &&
      (s.size() == 2 || s[2] == '/')) {
    cur = driveRoot();
    rest = s.size() > 3 ? s.substr(3) : std::string();
  } else if (!s.empty() && s[0] == '/') {
    cur = "/";
    rest = s.substr(1);
  } else {
    rest = s;
  }

  bool lookUp = true;  // once a component is missing, nothing below it exists
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find('/', pos);
    if (next == std::string::npos) next = rest.size();
    std::string comp = rest.substr(pos, next - pos);
    pos = next + 1;
    // Doubled separators produce empty pieces, which are skipped.
    if (comp.empty()) continue;
    // A directory listing never holds "." or "..", so they are appended without a lookup, which
    // would only fail and switch off lookups for everything below.
    if (comp == "." || comp == ".." || !lookUp) {
      cur /= comp;
      continue;
    }
    fs::path found = findInFolder(cur, comp);
    if (found.empty()) {
      lookUp = false;
      cur /= comp;
    } else {
      cur = found;
    }
  }
  // Keeps the trailing separator the caller wrote; for example, "C:/" gives the drive root
  // followed by "/".
  if (trailing && !cur.empty() && cur.has_filename()) cur += "/";
  return cur;
}

bool fileExists(std::string_view path) { return entryExists(toLocal(path)); }

bool directoryExists(std::string_view path) {
  std::error_code ec;
  return fs::is_directory(toLocal(path), ec);
}

void deleteFile(std::string_view path) {
  std::error_code ec;
  fs::remove(toLocal(path), ec);
}

bool createDirectories(std::string_view path) {
  fs::path p = toLocal(path);
  std::error_code ec;
  // create_directories reports false for a folder that already exists, so the answer comes from
  // is_directory instead, and an existing folder gives true.
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

namespace {

// Names of the entries of one kind in listing order; hidden names and links
// are left out, like folders and files that carry any attribute but the plain one.
std::vector<std::string> listEntries(std::string_view folder, fs::file_type kind) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(toLocal(folder), ec), end;
  if (ec) return names;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code sec;
    // symlink_status sees a link as a link, so a link to a folder or file matches neither kind and
    // is left out.
    if (it->symlink_status(sec).type() == kind) names.push_back(name);
  }
  return names;
}

}  // namespace

std::vector<std::string> listSubfolders(std::string_view folder) {
  return listEntries(folder, fs::file_type::directory);
}

std::vector<std::string> listFiles(std::string_view folder) {
  return listEntries(folder, fs::file_type::regular);
}

std::string programFolder() {
  std::error_code ec;
  fs::path cur = fs::current_path(ec);
  return withSeparator(cur.string());
}

}  // namespace tarvel::files
