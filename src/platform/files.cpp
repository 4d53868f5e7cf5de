#include "platform/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/aside.hpp"
#include "text/text.hpp"

namespace fs = std::filesystem;

namespace tarvel::files {

namespace {

using text::fold;

fs::path& driveRootStorage() {
  static fs::path root = [] {
    const char* home = std::getenv("HOME");
    fs::path base = (home && *home) ? fs::path(home) : fs::current_path();
    return base / "Tarvel" / "C";
  }();
  return root;
}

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
    if (comp.empty()) continue;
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

namespace {


[[noreturn]] void cannotWrite(std::string_view shown, int err) {
  throw FileError("No se puede escribir el archivo " + std::string(shown) + ": " + std::strerror(err));
}

// Writes all of `bytes`; false with errno on a failure.
bool writeFully(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void fsyncPath(const fs::path& p, bool folder, std::string_view shown) {
  const int fd = ::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) cannotWrite(shown, errno);
  const int rc = ::fsync(fd), err = errno;
  ::close(fd);
  if (rc != 0) cannotWrite(shown, err);
}

}  // namespace

fs::path temporaryIn(const fs::path& folder, std::string_view what, std::string_view name) {
  return hiddenPath(folder, what, name);
}

bool exchangeEntries(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
  cannotWrite(b.string(), errno);
}

CopyBatch::~CopyBatch() {
  for (const Pending& p : pending_) removeAll(p.temporary);
}

void CopyBatch::add(std::string_view from, std::string_view to) {
  const fs::path src = toLocal(from);
  fs::path dst = toLocal(to);
  if (!dst.has_filename()) throw FileError("No se puede escribir el archivo " + std::string(to));
  const fs::path folder = dst.parent_path();
  clearLeftovers(folder.empty() ? fs::path(".") : folder);

  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw FileError("No se puede leer el archivo " + std::string(from));
  Pending p{temporaryIn(folder, "copia", dst.filename().string()), dst, std::string(to)};
  const int out = ::open(p.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    cannotWrite(to, err);
  }
  pending_.push_back(p);  // removed by commit() or the destructor
  std::vector<char> buf(1 << 16);
  int err = 0;
  bool readFailed = false;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      readFailed = true;
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!writeFully(out, buf.data(), static_cast<std::size_t>(n))) {
      err = errno;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0 && err == 0) err = errno;
  if (readFailed) throw FileError("No se puede leer el archivo " + std::string(from));
  if (err != 0) cannotWrite(to, err);
}

void CopyBatch::commit() {
  // Every copy on the disk before the first takes its target's name: after a
  // crash each target holds its old bytes or the whole new ones.
  for (const Pending& p : pending_) fsyncPath(p.temporary, false, p.shown);
  std::vector<fs::path> folders;
  while (!pending_.empty()) {
    const Pending p = pending_.front();
    renameEntry(p.temporary, p.target);
    pending_.erase(pending_.begin());
    const fs::path folder = p.target.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const fs::path& f : folders) syncFolder(f);
}

void copyFileBytes(std::string_view from, std::string_view to) {
  CopyBatch batch;
  batch.add(from, to);
  batch.commit();
}

}  // namespace tarvel::files
