#include "platform/aside.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace tarvel::files {

namespace {

constexpr std::string_view kPrefix = ".tarvel-";
constexpr std::string_view kNew = "nueva";
constexpr std::string_view kOld = "vieja";
constexpr std::string_view kSet = "juego";
// Inside a set's folder of old entries: the names of the set, while the set
// is not done. Its removal is the moment the new entries stay for good.
constexpr const char* kSetRecord = "pendiente";

[[noreturn]] void cannotWrite(std::string_view shown, int err) {
  throw FileError("No se puede escribir " + std::string(shown) + ": " + std::strerror(err));
}

[[noreturn]] void notOnDisk(std::string_view shown, int err) {
  // "de" + "el archivo ..." is "del archivo ..." in Spanish.
  const std::string of = shown.substr(0, 3) == "el " ? "del " + std::string(shown.substr(3)) : "de " + std::string(shown);
  throw FileError("No se pueden guardar en el disco los cambios " + of + ": " + std::strerror(err));
}

// A rename whose failure names `shown`, an entry the user knows (never a
// hidden name, which is gone again once the failure has been undone).
void moveEntry(const fs::path& from, const fs::path& to, std::string_view shown) {
  if (::rename(from.c_str(), to.c_str()) != 0) cannotWrite(shown, errno);
}

bool entryExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Removes a file or a whole folder; false when something stayed.
bool removeAll(const fs::path& path) noexcept {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec && !entryExists(path);
}

// Closes a descriptor of a file that was written: a close that fails (a
// network file system reports a failed write-back there) is a FileError.
void closeWritten(int fd, std::string_view shown) {
  if (::close(fd) != 0) notOnDisk(shown, errno);
}

// --- Who wrote a hidden name ---------------------------------------------

std::string bootId() {
  static const std::string id = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string s;
    std::getline(in, s);
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s.empty() ? std::string("0") : s.substr(0, 12);
  }();
  return id;
}

// The moment a process started, in clock ticks since the boot (the 22nd
// field of its stat line); empty when there is no such process.
std::string startOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  // The name in parentheses may hold blanks and parentheses: count fields
  // from the last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int k = 3; k <= 22 && rest >> field; ++k) {
    if (k == 22) return field;
  }
  return {};
}

struct Parsed {
  std::string kind, writer, number, name;
};

// ".tarvel-<kind>-<writer>-<n>[-<name>]"; false for any other name.
bool parse(std::string_view n, Parsed& out) {
  if (n.substr(0, kPrefix.size()) != kPrefix) return false;
  n.remove_prefix(kPrefix.size());
  const auto next = [&n](std::string& into) {
    const std::size_t dash = n.find('-');
    into = n.substr(0, dash);
    n = dash == std::string_view::npos ? std::string_view() : n.substr(dash + 1);
    return !into.empty();
  };
  if (!next(out.kind) || !next(out.writer) || !next(out.number)) return false;
  out.name = n;
  return std::all_of(out.number.begin(), out.number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool aliveWriter(const std::string& writer) {
  if (writer == writerId()) return true;
  const std::size_t a = writer.find('.'), b = writer.rfind('.');
  if (a == std::string::npos || a == b) {
    // A name of an earlier build, which gave the process id alone: since a
    // restart hands process ids out again, a live process with that id
    // tells nothing of its writer. The name counts as gone, and
    // clearLeftovers clears it (or puts its old entry back) as such.
    return false;
  }
  if (writer.substr(0, a) != bootId()) return false;
  const std::string pidText = writer.substr(a + 1, b - a - 1);
  char* end = nullptr;
  const long pid = std::strtol(pidText.c_str(), &end, 10);
  if (pidText.empty() || *end != '\0' || pid <= 0) return false;
  const std::string start = startOf(static_cast<pid_t>(pid));
  return !start.empty() && start == writer.substr(b + 1);
}

std::atomic<unsigned>& counter() {
  static std::atomic<unsigned> c{0};
  return c;
}

std::string freshName(std::string_view kind, std::string_view name) {
  std::string n = std::string(kPrefix) + std::string(kind) + "-" + writerId() + "-" + std::to_string(counter()++);
  if (!name.empty()) n += "-" + std::string(name);
  return n;
}

// A fresh hidden name in `folder` for work of this process (`name` is the
// entry it stands for).
fs::path hiddenPath(const fs::path& folder, std::string_view kind, std::string_view name) {
  return folder / freshName(kind, name);
}

// --- Syncs ---------------------------------------------------------------

struct Batch {
  int depth = 0;
  std::vector<fs::path> files, folders;
  std::set<fs::path> seen;
  // The hidden folders of the sets whose syncs wait for their commit (one
  // entry per DeferredSyncs alive), as comparable() gives them.
  std::vector<std::string> deferred;
  void take(std::vector<fs::path>& list, const fs::path& p) {
    if (seen.insert(p).second) list.push_back(p);
  }
  void clear() {
    files.clear();
    folders.clear();
    seen.clear();
  }
};
Batch& batch() {
  static Batch b;
  return b;
}
std::atomic<long> syncs{0};

// A path as the deferrals compare it: absolute, without "." or "..", and
// without a separator at its end.
std::string comparable(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) a = p;
  std::string s = a.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Whether a sync of `p` is left to the commit of a set (DeferredSyncs).
bool leftToASet(const fs::path& p) {
  const std::vector<std::string>& roots = batch().deferred;
  if (roots.empty()) return false;
  const std::string s = comparable(p);
  return std::any_of(roots.begin(), roots.end(), [&s](const std::string& r) {
    return s.size() >= r.size() && s.compare(0, r.size(), r) == 0 && (s.size() == r.size() || s[r.size()] == '/');
  });
}

// fsync of a path (a closed file, a folder). A file removed since it was
// written needs nothing.
void syncPath(const fs::path& p, bool folder, std::string_view shown) {
  const int fd = ::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) {
    if (errno == ENOENT && !folder) return;
    notOnDisk(shown, errno);
  }
  const int rc = ::fsync(fd), err = errno;
  ::close(fd);
  ++syncs;
  if (rc != 0) notOnDisk(shown, err);
}

std::string folderShown(const fs::path& folder) { return "la carpeta «" + folder.string() + "»"; }

// A swap's own syncs must be done when it asks for them, in its order: one
// made inside a batch would only be noted.
void requireNoBatch() {
  if (batch().depth > 0) throw std::logic_error("a swap inside a SyncBatch");
}

// --- Copies ----------------------------------------------------------------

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

// Copies the bytes of `from` to the descriptor `out`.
void copyBytes(const fs::path& from, std::string_view fromShown, int out, std::string_view toShown) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw FileError("No se puede leer el archivo " + std::string(fromShown));
  struct stat sb {};
  if (::fstat(in, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(in);
    throw FileError("No se puede leer el archivo " + std::string(fromShown));
  }
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(in);
      throw FileError("No se puede leer el archivo " + std::string(fromShown));
    }
    if (n == 0) break;
    if (!writeFully(out, buf.data(), static_cast<std::size_t>(n))) {
      const int err = errno;
      ::close(in);
      cannotWrite(toShown, err);
    }
  }
  ::close(in);
}

// A byte copy of `from` made as the file `to` inside a folder being built
// (nobody sees it before the folder or set takes its place), put on the
// disk now or when the batch or set around it commits. `shown` names it in
// messages.
void copyFile(const fs::path& from, const fs::path& to, std::string_view shown) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) cannotWrite(shown, errno);
  try {
    copyBytes(from, from.string(), out, shown);
    syncFile(out, to, shown);
  } catch (...) {
    ::close(out);
    throw;
  }
  closeWritten(out, shown);
}

// The spelling on disk of `name` in `folder` (letter case aside), or name.
std::string spellingIn(const fs::path& folder, const std::string& name) {
  const fs::path found = findInFolder(folder, name);
  return found.empty() ? name : found.filename().string();
}

// Whole-folder copy for carrying over: hard links where the file system has
// them, else copies put on the disk.
void carry(const fs::path& from, const fs::path& to, const std::vector<std::string>& skip, bool top) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path src = it->path();
    const std::string name = src.filename().string();
    if (top && (isHiddenName(name) ||
                std::any_of(skip.begin(), skip.end(), [&](const std::string& s) { return equalsNoCase(s, name); })))
      continue;
    const fs::path dst = to / name;
    std::error_code e;
    const auto type = it->symlink_status(e).type();
    if (type == fs::file_type::directory) {
      if (::mkdir(dst.c_str(), 0777) != 0) cannotWrite("la carpeta " + dst.string(), errno);
      carry(src, dst, {}, false);
      syncFolder(dst);
    } else if (type == fs::file_type::symlink) {
      fs::copy_symlink(src, dst, e);
      if (e) throw FileError("No se puede copiar " + src.string() + ": " + e.message());
    } else if (type == fs::file_type::regular) {
      if (::link(src.c_str(), dst.c_str()) != 0) copyFile(src, dst, "el archivo " + dst.string());
    }
  }
  if (ec) throw FileError("No se puede leer la carpeta " + from.string() + ": " + ec.message());
}

// Renames that take no error from us: used only to undo, where the first
// error is the one reported.
bool tryRename(const fs::path& from, const fs::path& to) noexcept {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool trySyncFolder(const fs::path& folder) noexcept {
  try {
    syncFolder(folder);
    return true;
  } catch (...) {
    return false;
  }
}

// Puts back a set's old entries from `old` (a folder "juego" with its
// record) into `folder`: each old entry takes its name again, each name the
// set added goes. False when something could not be put back.
bool putSetBack(const fs::path& folder, const fs::path& old) noexcept {
  std::ifstream in(old / kSetRecord);
  if (!in) return false;
  bool whole = true;
  for (std::string line; std::getline(in, line);) {
    // "+name": the set added it; "=name": it replaced the old entry name.
    if (line.size() < 2) continue;
    const std::string name = line.substr(1);
    if (line[0] == '=') {
      if (entryExists(old / name)) whole = tryRename(old / name, folder / name) && whole;
    } else if (line[0] == '+') {
      if (entryExists(folder / name)) whole = removeAll(folder / name) && whole;
    }
  }
  return whole;
}

}  // namespace

// --- Leftovers ---------------------------------------------------------------

std::string writerId() {
  // Worked out again in a child after a fork, which is another writer.
  static pid_t pid = 0;
  static std::string id;
  if (pid != ::getpid()) {
    pid = ::getpid();
    id = bootId() + "." + std::to_string(pid) + "." + startOf(pid);
  }
  return id;
}

bool isHiddenName(std::string_view name) {
  Parsed p;
  return parse(name, p);
}

bool writerAlive(std::string_view hiddenName) {
  Parsed p;
  return parse(hiddenName, p) && aliveWriter(p.writer);
}

void clearLeftovers(const fs::path& folder) {
  std::error_code ec;
  std::vector<std::pair<fs::path, Parsed>> gone;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    Parsed p;
    if (parse(it->path().filename().string(), p) && !aliveWriter(p.writer)) gone.emplace_back(it->path(), p);
  }
  // Sets first: their old entries must be back before anything else of the
  // folder is judged.
  std::stable_partition(gone.begin(), gone.end(), [](const auto& g) { return g.second.kind == kSet; });
  bool changed = false;
  for (const auto& [path, p] : gone) {
    if (p.kind == kSet) {
      if (entryExists(path / kSetRecord) && !putSetBack(folder, path)) continue;  // tried again next time
      changed = true;
      removeAll(path);
    } else if (p.kind == kOld && !p.name.empty() && !entryExists(folder / p.name)) {
      // Stepped aside and never replaced: the kill came between the two
      // renames. When it cannot go back it stays, for the next try.
      changed = tryRename(path, folder / p.name) || changed;
    } else {
      changed = true;
      removeAll(path);
    }
  }
  if (changed) trySyncFolder(folder);
}

void clearLeftoversBelow(const fs::path& folder) {
  clearLeftovers(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.' && it->symlink_status(e).type() == fs::file_type::directory)
      clearLeftovers(it->path());
  }
}

fs::path clearLeftoversAt(std::string_view folder) {
  std::error_code ec;
  const fs::path place = fs::absolute(toLocal(withoutSeparator(std::string(folder))), ec);
  clearLeftovers(place.parent_path());
  clearLeftovers(place);  // nothing to do where no folder stands
  return place;
}

// --- Syncs -----------------------------------------------------------------

void syncFile(int fd, const fs::path& path, std::string_view shown) {
  if (leftToASet(path)) return;
  if (batch().depth > 0) {
    batch().take(batch().files, path);
    return;
  }
  ++syncs;
  if (::fsync(fd) != 0) notOnDisk(shown, errno);
}

void syncFolder(const fs::path& folder) {
  if (leftToASet(folder)) return;
  if (batch().depth > 0) {
    batch().take(batch().folders, folder);
    return;
  }
  syncPath(folder, true, folderShown(folder));
}

SyncBatch::SyncBatch() { ++batch().depth; }

SyncBatch::~SyncBatch() {
  if (done_) return;
  Batch& b = batch();
  if (b.depth > 0 && --b.depth == 0) b.clear();
}

long SyncBatch::syncsDone() { return syncs.load(); }

void SyncBatch::commit() {
  if (done_) return;
  done_ = true;
  Batch& b = batch();
  if (b.depth == 0 || --b.depth > 0) return;
  // Files before the folders that name them. The syncs of one list run side
  // by side: the file system then puts them on the disk in one or a few
  // journal commits rather than one commit (a wait for the device) each.
  std::exception_ptr failure;
  std::mutex failed;
  const auto syncAll = [&](const std::vector<fs::path>& list, bool folder) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i; (i = next++) < list.size();) {
        const fs::path& p = list[i];
        try {
          syncPath(p, folder, folder ? folderShown(p) : "«" + p.filename().string() + "»");
        } catch (...) {
          std::lock_guard<std::mutex> lock(failed);
          if (!failure) failure = std::current_exception();
        }
      }
    };
    std::vector<std::thread> helpers;
    const std::size_t n = std::min<std::size_t>(list.size(), 16);
    try {
      for (std::size_t k = 1; k < n; ++k) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer helpers (none): the calling thread syncs what is left.
    }
    work();
    for (std::thread& h : helpers) h.join();
  };
  const std::vector<fs::path> files = std::move(b.files), folders = std::move(b.folders);
  b.clear();
  syncAll(files, false);
  syncAll(folders, true);
  if (failure) std::rethrow_exception(failure);
}

// --- One file ----------------------------------------------------------------

AsideFile::AsideFile(fs::path target, std::string shown) : target_(std::move(target)), shown_(std::move(shown)) {
  fs::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  hidden_ = hiddenPath(folder, kNew, target_.filename().string());
  fd_ = ::open(hidden_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) cannotWrite(shown_, errno);
}

AsideFile::~AsideFile() { abandon(); }

void AsideFile::abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!hidden_.empty()) {
    std::error_code ec;
    fs::remove(hidden_, ec);
    hidden_.clear();
  }
}

void AsideFile::write(std::string_view bytes) {
  if (!writeFully(fd_, bytes.data(), bytes.size())) cannotWrite(shown_, errno);
}

void AsideFile::copyFrom(const fs::path& from, std::string_view fromShown) {
  copyBytes(from, fromShown, fd_, shown_);
}

void AsideFile::commit() {
  try {
    // A batch notes the name the file will have: the hidden one is gone by
    // the batch's commit, and a sync of a missing file is skipped.
    syncFile(fd_, target_, shown_);
    const int fd = fd_;
    fd_ = -1;
    closeWritten(fd, shown_);
    moveEntry(hidden_, target_, target_.string());
  } catch (...) {
    abandon();
    throw;
  }
  hidden_.clear();
  // The new name on the disk: before this a crash may bring the old file
  // back, never a torn one.
  syncFolder(target_.parent_path().empty() ? fs::path(".") : target_.parent_path());
}

void writeWholeFile(const fs::path& target, std::string_view bytes, std::string_view shown) {
  AsideFile f(target, std::string(shown));
  f.write(bytes);
  f.commit();
}

void copyWholeFile(const fs::path& from, const fs::path& to) {
  AsideFile f(to, "el archivo " + to.string());
  f.copyFrom(from, from.string());
  f.commit();
}

// --- Several entries of one folder -----------------------------------------

SwapSet::SwapSet(fs::path folder) : folder_(std::move(folder)) {
  building_ = hiddenPath(folder_, kNew, {});
  if (::mkdir(building_.c_str(), 0777) != 0) {
    const int err = errno;
    building_.clear();
    cannotWrite(folderShown(folder_), err);
  }
}

SwapSet::~SwapSet() { abandon(); }

void SwapSet::abandon() noexcept {
  if (!building_.empty()) removeAll(building_);
  building_.clear();
}

void SwapSet::copyIn(const fs::path& from, std::string_view name) {
  copyFile(from, building_ / std::string(name), "el archivo " + std::string(name));
}

SwapSet::DeferredSyncs::DeferredSyncs(const SwapSet& set) : inside_(comparable(set.building_)) {
  batch().deferred.push_back(inside_);
}

SwapSet::DeferredSyncs::~DeferredSyncs() {
  std::vector<std::string>& roots = batch().deferred;
  const auto it = std::find(roots.begin(), roots.end(), inside_);
  if (it != roots.end()) roots.erase(it);
}

void SwapSet::commit() {
  if (done_) return;
  requireNoBatch();
  // Its own syncs below must be done, not left to itself.
  if (std::find(batch().deferred.begin(), batch().deferred.end(), comparable(building_)) != batch().deferred.end())
    throw std::logic_error("a set's commit while its syncs are deferred");
  std::vector<std::string> names;
  {
    std::error_code ec;
    for (fs::directory_iterator it(building_, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    if (ec) throw FileError("No se puede leer la carpeta " + building_.string() + ": " + ec.message());
    std::sort(names.begin(), names.end());
  }
  // The new entries and the folder that holds them on the disk first, the
  // syncs side by side.
  {
    SyncBatch b;
    for (const std::string& n : names) batch().take(batch().files, building_ / n);
    syncFolder(building_);
    b.commit();
  }

  struct Move {
    std::string made;  // as made in at()
    std::string name;  // as spelt in the folder
    bool replaced = false;
    bool oldAside = false, newIn = false;
  };
  std::vector<Move> moves;
  std::string record;
  for (const std::string& n : names) {
    const std::string spelt = spellingIn(folder_, n);
    moves.push_back({n, spelt, entryExists(folder_ / spelt)});
    record += (moves.back().replaced ? "=" : "+") + spelt + "\n";
  }

  // The record of the set, on the disk before the first old entry moves.
  const fs::path old = hiddenPath(folder_, kSet, {});
  if (::mkdir(old.c_str(), 0777) != 0) cannotWrite(folderShown(folder_), errno);
  try {
    AsideFile r(old / kSetRecord, folderShown(folder_));
    r.write(record);
    r.commit();
    syncFolder(folder_);
  } catch (...) {
    removeAll(old);
    throw;
  }
  bool recordGone = false;
  try {
    for (Move& m : moves) {
      if (m.replaced) {
        moveEntry(folder_ / m.name, old / m.name, "el archivo " + (folder_ / m.name).string());
        m.oldAside = true;
      }
      moveEntry(building_ / m.made, folder_ / m.name, "el archivo " + (folder_ / m.name).string());
      m.newIn = true;
    }
    syncFolder(folder_);
    // The moment the new entries stay: without the record a kill leaves them.
    if (::unlink((old / kSetRecord).c_str()) != 0) cannotWrite(folderShown(folder_), errno);
    recordGone = true;
    syncFolder(old);
  } catch (const FileError& e) {
    // The old entries go back only under a record on the disk, so that a
    // crash in the middle of putting them back still finds it.
    if (recordGone) {
      try {
        AsideFile r(old / kSetRecord, folderShown(folder_));
        r.write(record);
        r.commit();
      } catch (...) {
        // Not even that: the new entries stay, as the disk may already have
        // them without the record.
        removeAll(old);
        throw FileError(std::string(e.what()) + ". La carpeta " + folder_.string() +
                        " ha quedado con los archivos nuevos, pero el disco no ha confirmado que estén guardados");
      }
    }
    // Everything back as it was, the record last.
    bool moved = true;
    for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
      if (m->newIn) moved = tryRename(folder_ / m->name, building_ / m->made) && moved;
      if (m->oldAside) moved = tryRename(old / m->name, folder_ / m->name) && moved;
    }
    if (moved && trySyncFolder(folder_)) {
      removeAll(old);
      throw;
    }
    if (moved) {
      // Back under their names, but not known to be so on the disk: the
      // record stays, for a crash before the disk has them.
      throw FileError(std::string(e.what()) + ". Los archivos anteriores de la carpeta " + folder_.string() +
                      " han vuelto a su sitio, pero el disco no ha confirmado que estén guardados");
    }
    throw FileError(std::string(e.what()) + ". No se han podido dejar todos los archivos anteriores en su sitio: "
                    "los que faltan están en la carpeta " + old.string() +
                    ", y el programa los pondrá en su sitio la próxima vez que se abra");
  }
  done_ = true;
  removeAll(old);
  abandon();
}

// --- A whole folder --------------------------------------------------------

AsideFolder::AsideFolder(fs::path target, std::string shown) : target_(std::move(target)), shown_(std::move(shown)) {
  fs::path parent = target_.parent_path();
  if (parent.empty()) parent = ".";
  building_ = hiddenPath(parent, kNew, target_.filename().string());
  if (::mkdir(building_.c_str(), 0777) != 0) {
    const int err = errno;
    building_.clear();
    throw FileError("No se puede crear la carpeta " + shown_ + ": " + std::strerror(err));
  }
}

AsideFolder::~AsideFolder() { abandon(); }

void AsideFolder::abandon() noexcept {
  if (!building_.empty()) removeAll(building_);
  building_.clear();
}

void AsideFolder::copyIn(const fs::path& from, std::string_view name) {
  copyFile(from, building_ / std::string(name), "el archivo " + std::string(name));
}

void AsideFolder::carryOver(const std::vector<std::string>& skip) {
  if (entryExists(target_)) carry(target_, building_, skip, true);
}

void AsideFolder::commit() {
  if (done_) return;
  requireNoBatch();
  fs::path parent = target_.parent_path();
  if (parent.empty()) parent = ".";
  syncFolder(building_);
  if (!entryExists(target_)) {
    moveEntry(building_, target_, "la carpeta " + shown_);
    const fs::path made = building_;
    building_.clear();
    try {
      syncFolder(parent);
    } catch (const FileError& e) {
      // Not known to be on the disk: the folder goes again, so that the
      // failure leaves what there was (nothing).
      if (tryRename(target_, made)) {
        building_ = made;
        throw;
      }
      throw FileError(std::string(e.what()) + ". La carpeta " + shown_ +
                      " ha quedado con los datos nuevos, pero el disco no ha confirmado que estén guardados");
    }
    done_ = true;
    return;
  }
  // The new folder takes the name in one step; the old one then stands
  // under the hidden name and goes.
  if (::renameat2(AT_FDCWD, building_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    try {
      syncFolder(parent);
    } catch (const FileError& e) {
      if (::renameat2(AT_FDCWD, building_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) throw;
      building_.clear();  // the old data, which nothing may now remove
      throw FileError(std::string(e.what()) + ". La carpeta " + shown_ +
                      " ha quedado con los datos nuevos, pero el disco no ha confirmado que estén guardados");
    }
    done_ = true;
    return;  // abandon() removes the old folder, now under the hidden name
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) cannotWrite("la carpeta " + shown_, errno);
  // Two renames, for a file system that cannot swap: the old folder steps
  // aside under a name that says where it belongs, which clearLeftovers
  // puts back should a kill come between.
  const fs::path old = hiddenPath(parent, kOld, target_.filename().string());
  moveEntry(target_, old, "la carpeta " + shown_);
  try {
    moveEntry(building_, target_, "la carpeta " + shown_);
  } catch (const FileError& e) {
    if (tryRename(old, target_)) throw;
    throw FileError(std::string(e.what()) + ". La carpeta " + shown_ + " está ahora en " + old.string() +
                    ", y el programa la pondrá en su sitio la próxima vez que se abra");
  }
  try {
    syncFolder(parent);
  } catch (const FileError& e) {
    if (tryRename(target_, building_) && tryRename(old, target_)) throw;
    throw FileError(std::string(e.what()) + ". La carpeta " + shown_ +
                    " ha quedado con los datos nuevos, pero el disco no ha confirmado que estén guardados");
  }
  building_ = old;  // goes with abandon()
  done_ = true;
}

}  // namespace tarvel::files
