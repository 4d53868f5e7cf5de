#include "dbase/dbase.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "dbase/codepage.hpp"
#include "dbase/dbf_format.hpp"
#include "dbase/file_errors.hpp"
#include "dbase/keyexpr.hpp"
#include "dbase/mdx.hpp"
#include "platform/aside.hpp"

namespace fs = std::filesystem;

namespace tarvel::dbase {

using detail::CodePage;
using detail::DbfHeader;
using detail::FieldLayout;
using detail::KeySpec;

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
bool iequals(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

bool endsWithDbf(const std::string& name) {
  return name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".dbf";
}
// "alum.DBF" -> "alum": the name tables go by in messages.
std::string bareName(const std::string& name) {
  return endsWithDbf(name) ? name.substr(0, name.size() - 4) : name;
}

[[noreturn]] void inUse(const std::string& table) {
  throw DbError("La tabla «" + table + "» está en uso");
}

// Finds a file in a folder by name without regard to case; an exact match wins.
fs::path findInFolder(const fs::path& folder, const std::string& fileName) {
  std::error_code ec;
  if (fs::exists(folder / fileName, ec)) return folder / fileName;
  const std::string want = lower(fileName);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (lower(it->path().filename().string()) == want) return it->path();
  }
  return {};
}

// A companion file (.mdx, .dbt) of a table file: an existing one in any case,
// else the name with the extension in the case of the table's.
fs::path companion(const fs::path& dbf, const std::string& ext) {
  const std::string stem = dbf.stem().string();
  fs::path found = findInFolder(dbf.parent_path(), stem + ext);
  if (!found.empty()) return found;
  const std::string dbfExt = dbf.extension().string();
  bool upperExt = !dbfExt.empty() && dbfExt == upper(dbfExt) && dbfExt != lower(dbfExt);
  return dbf.parent_path() / (stem + (upperExt ? upper(ext) : ext));
}

void writeAll(int fd, std::uint64_t offset, const char* data, std::size_t len, const std::string& table) {
  while (len > 0) {
    ssize_t n = ::pwrite(fd, data, len, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw DbError("No se puede escribir en la tabla «" + table + "»: " + std::strerror(errno));
    data += n;
    len -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

std::string readWholeFile(int fd, const std::string& table) {
  struct stat sb {};
  if (::fstat(fd, &sb) != 0) throw DbError("No se puede leer la tabla «" + table + "»");
  std::string out(static_cast<std::size_t>(sb.st_size), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw DbError("No se puede leer la tabla «" + table + "»: " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

// A new file, written aside: on the disk, and so is its name in the folder
// (inside a files::SyncBatch, at its commit). A write that fails leaves no
// file.
void writeFile(const fs::path& path, const std::string& bytes, const std::string& table) {
  detail::asDbError([&] { files::writeWholeFile(path, bytes, "la tabla «" + table + "»"); });
}

// A written file of a table on the disk (inside a files::SyncBatch, at its
// commit).
void syncTableFile(int fd, const fs::path& path, const std::string& table) {
  detail::asDbError([&] { files::syncFile(fd, path, "la tabla «" + table + "»"); });
}

// Room for n elements, growing as push_back does (reserving the exact size
// at every append would copy the whole vector each time).
template <class V>
void roomFor(V& v, std::size_t n) {
  if (v.capacity() < n) v.reserve(std::max(n, 2 * v.capacity()));
}

bool parseBool(std::string_view v) {
  v = detail::trim(v);
  if (v.empty()) return false;
  const char c = v.front();
  return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'S' || c == 's' || c == '1';
}

bool rawTrue(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

std::optional<double> parseUserNumber(std::string_view v) {
  v = detail::trim(v);
  if (v.empty()) return 0.0;
  std::string s(v);
  std::replace(s.begin(), s.end(), ',', '.');
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0' || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared state of one open file.

struct TagState {
  IndexDef def;
  int field = -1;                       // the key field of a plain tag
  std::optional<detail::KeyExpr> expr;  // the key of a computed tag
  std::string exprText;                 // as the .mdx spells it
  bool sound = true;  // false: a tag whose key we cannot compute (no keys held)
  std::string unsoundReason;  // why not, for the messages that refuse it
  KeySpec spec;
  std::vector<std::string> keys;     // by 0-based record number
  std::vector<std::uint32_t> order;  // record numbers by (key, recno)
  bool dirty = true;

  bool less(std::uint32_t a, std::uint32_t b) const {
    int c = keys[a].compare(keys[b]);
    return c < 0 || (c == 0 && a < b);
  }
};

struct SharedTable {
  fs::path dbfPath, mdxPath, dbtPath;
  std::string key;       // canonical path: the registry key
  std::string fileName;  // "alum.dbf"
  std::string display;   // "alum": the table in messages
  DbfHeader header;
  std::array<char, 8> head8{};
  std::vector<FieldDef> defs;
  CodePage cp = CodePage::Cp1252;
  std::vector<char> records;
  std::uint32_t count = 0;
  bool hasMemo = false;
  std::string dbt;
  detail::DbtInfo dbtInfo;
  std::vector<TagState> tags;
  std::uint64_t gen = 1;
  bool mdxDirty = false;
  int fd = -1;
  int dbtFd = -1;
  bool exclusive = false;
  int users = 0;
  // Loaded for reading only: the files are open read-only and nothing has
  // been repaired or rebuilt. The first writer to join makes it writable.
  bool readOnly = false;
  // Why this table takes no writes (an index we cannot read, a tag whose key
  // we cannot compute); empty when it takes them.
  std::string writeRefusal;
  std::uint64_t fileSize = 0;  // of the .dbf when loaded
  char lastByte = 0;           // its last byte then

  std::size_t recLen() const { return static_cast<std::size_t>(header.recordLength); }
  const char* rec(std::uint32_t r) const { return records.data() + r * recLen(); }
  char* rec(std::uint32_t r) { return records.data() + r * recLen(); }
  std::string_view raw(std::uint32_t r, int field) const {
    const FieldLayout& f = header.fields[static_cast<std::size_t>(field)];
    return {rec(r) + f.offset, static_cast<std::size_t>(f.length)};
  }
  bool deleted(std::uint32_t r) const { return rec(r)[0] == '*'; }

  int fieldIndex(const std::string& name) const {
    for (std::size_t i = 0; i < header.fields.size(); ++i)
      if (iequals(header.fields[i].name, name)) return static_cast<int>(i);
    return -1;
  }
  int tagIndex(const std::string& name) const {
    for (std::size_t i = 0; i < tags.size(); ++i)
      if (iequals(tags[i].def.name, name)) return static_cast<int>(i);
    return -1;
  }

  // The key bytes of a record as the .mdx stores them.
  std::string rawKey(const TagState& t, std::uint32_t r) const {
    if (t.expr) return t.expr->eval(rec(r), t.spec.fieldLength);
    return std::string(raw(r, t.field));
  }
  std::string keyOf(const TagState& t, std::uint32_t r) const { return keyOfBytes(t, rec(r)); }
  std::string keyOfBytes(const TagState& t, const char* record) const {
    if (t.expr) return detail::sortKey(t.spec, t.expr->eval(record, t.spec.fieldLength), cp);
    const FieldLayout& f = header.fields[static_cast<std::size_t>(t.field)];
    return detail::sortKey(t.spec, std::string_view(record + f.offset, static_cast<std::size_t>(f.length)), cp);
  }
  void computeKeys(TagState& t) const {
    if (!t.sound) return;
    t.keys.resize(count);
    for (std::uint32_t r = 0; r < count; ++r) t.keys[r] = keyOf(t, r);
    t.dirty = true;
  }
  void ensureSorted(TagState& t) const {
    if (!t.dirty || !t.sound) return;
    t.order.resize(count);
    for (std::uint32_t r = 0; r < count; ++r) t.order[r] = r;
    std::sort(t.order.begin(), t.order.end(), [&t](std::uint32_t a, std::uint32_t b) { return t.less(a, b); });
    t.dirty = false;
  }

  std::string memoText(std::string_view rawRef) const {
    std::uint32_t block = detail::memoBlockOf(rawRef);
    if (block == 0) return {};
    return detail::decodeText(detail::readMemo(dbt, dbtInfo, block, dbtPath.filename().string()), cp);
  }

  // Whether anything was written since the files were last put on the disk.
  bool unsynced = false;
  std::vector<std::string> postKeys;  // a post's keys, kept for its room
  // Whether this process wrote to the .dbf or the .dbt since it opened them:
  // their close then reports what a network file system reports only there.
  bool dbfWritten = false, dbtWritten = false;
  // The memos before the rows that point at them.
  void syncFiles() {
    if (!unsynced || readOnly) return;
    if (dbtFd >= 0) syncTableFile(dbtFd, dbtPath, display);
    syncTableFile(fd, dbfPath, display);
    unsynced = false;
  }

  void putDbf(std::uint64_t at, const char* data, std::size_t len) {
    unsynced = dbfWritten = true;
    writeAll(fd, at, data, len, display);
  }
  void putDbt(std::uint64_t at, const char* data, std::size_t len) {
    unsynced = dbtWritten = true;
    writeAll(dbtFd, at, data, len, display);
  }
  void cutFile(int file, std::uint64_t length) {
    unsynced = true;
    if (::ftruncate(file, static_cast<off_t>(length)) != 0)
      throw DbError("No se puede escribir en la tabla «" + display + "»: " + std::strerror(errno));
  }
  std::uint64_t recordAt(std::uint32_t r) const {
    return static_cast<std::uint64_t>(header.headerLength) + static_cast<std::uint64_t>(r) * recLen();
  }

  // After a write failed: each step puts back on the disk what the failed
  // change may have written. When one of them fails too, what the files
  // hold is no longer known, and the table takes no more writes until it is
  // opened again (the open mends what it can; a stale index is rebuilt
  // there, never written over it now).
  template <class... Steps>
  void undoOnDisk(Steps&&... steps) noexcept {
    std::string failed;
    const auto attempt = [&failed](auto& step) {
      try {
        step();
      } catch (const std::exception& e) {
        if (failed.empty()) failed = e.what();
      } catch (...) {
        if (failed.empty()) failed = "error desconocido";
      }
    };
    (attempt(steps), ...);
    if (!failed.empty() && writeRefusal.empty())
      writeRefusal = "La tabla «" + display + "» no admite más cambios hasta que se vuelva a abrir: no se " +
                     "pudo deshacer en el disco un cambio que falló (" + failed + ")";
  }

  // The 8-byte header stamped with a record count, as the file then holds it.
  std::array<char, 8> stamped(std::uint32_t records) const {
    std::array<char, 8> h = head8;
    detail::stampHeader(h.data(), records);
    return h;
  }

  // Writes record r, or a new one at the end when r == count, and keeps the
  // rows and every tag's keys in step with it. Disk and memory agree
  // afterwards whatever fails: on failure the files are put back as they
  // were (a new record cut off again, the header's count as it was) and
  // nothing in memory has changed. Readers find the rows either by the
  // header's count or by reading up to the end mark (python's dbfread), so
  // a new record is cut off before anything else is put back, and an old
  // one is written after the header (whose date alone changes): even when
  // the writes that put back fail too, no reader finds the change.
  std::uint32_t writeRecord(std::uint32_t r, const char* bytes, int inPlaceTag) {
    const bool isNew = r == count;
    // What memory will need, before the disk changes: taking it afterwards
    // may fail for want of memory.
    std::vector<std::string>& keys = postKeys;
    keys.resize(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i)
      if (tags[i].sound) keys[i] = keyOfBytes(tags[i], bytes);
    std::string old;
    if (isNew) {
      roomFor(records, records.size() + recLen());
      for (TagState& t : tags)
        if (t.sound) roomFor(t.keys, count + 1);
    } else {
      old.assign(rec(r), recLen());
    }
    const std::uint64_t at = recordAt(r);
    const std::array<char, 8> head = stamped(isNew ? count + 1 : count);
    try {
      if (isNew) {
        std::string out(bytes, recLen());
        out.push_back('\x1A');
        putDbf(at, out.data(), out.size());
        putDbf(0, head.data(), head.size());
      } else {
        putDbf(0, head.data(), head.size());
        putDbf(at, bytes, recLen());
      }
    } catch (...) {
      if (isNew)
        undoOnDisk([&] { cutFile(fd, at); }, [&] { putDbf(at, "\x1A", 1); },
                   [&] { putDbf(0, head8.data(), head8.size()); });
      else
        undoOnDisk([&] { putDbf(at, old.data(), old.size()); }, [&] { putDbf(0, head8.data(), head8.size()); });
      throw;
    }
    head8 = head;
    if (isNew) {
      records.insert(records.end(), bytes, bytes + recLen());
      ++count;
    } else {
      std::memcpy(rec(r), bytes, recLen());
    }
    updateKeys(r, isNew, inPlaceTag, keys);
    return r;
  }

  // Marks record r deleted. As writeRecord: on failure nothing has changed.
  void deleteRecord(std::uint32_t r) {
    const std::uint64_t at = recordAt(r);
    const char was = rec(r)[0];
    const std::array<char, 8> head = stamped(count);
    try {
      putDbf(0, head.data(), head.size());
      putDbf(at, "*", 1);
    } catch (...) {
      undoOnDisk([&] { putDbf(at, &was, 1); }, [&] { putDbf(0, head8.data(), head8.size()); });
      throw;
    }
    head8 = head;
    rec(r)[0] = '*';
  }

  // The memo file as it stands, so that the memos of a post that fails can
  // be taken back.
  struct MemoMark {
    std::size_t size = 0;
    detail::DbtInfo info;
    std::array<char, 4> next{};
  };
  MemoMark memoMark() const {
    MemoMark m;
    m.size = dbt.size();
    m.info = dbtInfo;
    if (dbt.size() >= 4) std::memcpy(m.next.data(), dbt.data(), 4);
    return m;
  }
  // Memos written since the mark go (the file cut back, its next-block
  // number as it was): no record points at them.
  void backToMemoMark(const MemoMark& m) noexcept {
    undoOnDisk([&] { cutFile(dbtFd, m.size); }, [&] {
      if (m.size >= 4) putDbt(0, m.next.data(), 4);
    });
    dbt.resize(m.size);
    if (m.size >= 4) std::memcpy(dbt.data(), m.next.data(), 4);
    dbtInfo = m.info;
  }

  std::uint32_t writeMemo(const std::string& utf8) {
    std::string blocks = detail::buildMemoBlocks(detail::encodeText(utf8, cp), dbtInfo.blockSize);
    const std::uint32_t block = dbtInfo.nextBlock;
    const std::uint64_t at = static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(dbtInfo.blockSize);
    putDbt(at, blocks.data(), blocks.size());
    if (dbt.size() < at) dbt.resize(static_cast<std::size_t>(at), '\0');
    dbt.replace(static_cast<std::size_t>(at), std::string::npos, blocks);
    dbtInfo.nextBlock = block + static_cast<std::uint32_t>(blocks.size() / static_cast<std::size_t>(dbtInfo.blockSize));
    char next[4];
    for (int i = 0; i < 4; ++i) next[i] = static_cast<char>((dbtInfo.nextBlock >> (8 * i)) & 0xFF);
    putDbt(0, next, 4);
    std::memcpy(dbt.data(), next, 4);
    return block;
  }

  // Gives every tag its key of a posted record (computed beforehand, so
  // that nothing here can fail: the room for a new record's key is taken).
  // Only the order of `inPlaceTag` is kept sorted in place (an interactive
  // edit of the key in use); the others are sorted again when someone next
  // needs them, so that long runs of posts stay linear.
  void updateKeys(std::uint32_t r, bool isNew, int inPlaceTag, std::vector<std::string>& keys) noexcept {
    for (std::size_t i = 0; i < tags.size(); ++i) {
      TagState& t = tags[i];
      if (!t.sound) continue;
      std::string& k = keys[i];
      if (isNew) {
        t.keys.push_back(std::move(k));
        t.dirty = true;
        continue;
      }
      if (t.keys[r] == k) continue;
      if (!t.dirty && static_cast<int>(i) == inPlaceTag) {
        auto it = std::lower_bound(t.order.begin(), t.order.end(), r,
                                   [&t](std::uint32_t a, std::uint32_t b) { return t.less(a, b); });
        if (it != t.order.end() && *it == r) {
          t.order.erase(it);
          t.keys[r] = std::move(k);
          auto pos = std::lower_bound(t.order.begin(), t.order.end(), r,
                                      [&t](std::uint32_t a, std::uint32_t b) { return t.less(a, b); });
          t.order.insert(pos, r);
          continue;
        }
      }
      t.keys[r] = std::move(k);
      t.dirty = true;
    }
  }

  // The tag and field flags of the header follow the tag list. Only the
  // bytes that change are written, and each is noted in memory once it is
  // written, so that after a failure a second call (with the tag list put
  // back) writes exactly what must be put back.
  void writeTagFlags() {
    const bool production = !tags.empty();
    if (header.productionMdx != production) {
      const char flag = production ? 1 : 0;
      putDbf(28, &flag, 1);
      header.productionMdx = production;
    }
    const std::size_t start = header.level7 ? 68 : 32, desc = header.level7 ? 48 : 32,
                      at = header.level7 ? 37 : 31;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
      bool tagged = false;
      for (const TagState& t : tags)
        if (t.field == static_cast<int>(i)) tagged = true;
      if (header.fields[i].tagFlag == tagged) continue;
      const char b = tagged ? 1 : 0;
      putDbf(start + desc * i + at, &b, 1);
      header.fields[i].tagFlag = tagged;
    }
  }

  // `empty`: every tag without entries (a table being emptied).
  void writeMdxNow(bool empty = false) {
    for (const TagState& t : tags)
      if (!t.sound) throw DbError(writeRefusal);
    if (tags.empty()) {
      std::error_code ec;
      if (!fs::remove(mdxPath, ec) && ec)
        throw DbError("No se puede borrar el índice «" + mdxPath.filename().string() + "»: " + ec.message());
      mdxDirty = false;
      return;
    }
    std::vector<detail::MdxTag> mt;
    std::vector<std::vector<detail::MdxEntry>> entries;
    for (TagState& t : tags) {
      if (!empty) ensureSorted(t);
      detail::MdxTag m;
      m.name = t.def.name;
      m.field = t.exprText;
      m.key = t.spec;
      m.expression = t.expr.has_value();
      mt.push_back(std::move(m));
      std::vector<detail::MdxEntry> e;
      if (!empty) {
        e.reserve(count);
        for (std::uint32_t r : t.order) e.push_back({rawKey(t, r), r + 1});
      }
      entries.push_back(std::move(e));
    }
    detail::writeMdx(mdxPath, dbfPath.stem().string(), mt, entries, cp);
    mdxDirty = empty && count > 0;
  }

  // Removes every row (dBase "zap"). On failure the table is as it was, on
  // the disk and in memory. The index goes first, with every tag and no
  // entries: an index that lacks rows is only stale (the next close or open
  // writes it again), whereas one left counting rows the .dbf no longer has
  // would not be. Then one write of the header with no rows and the end
  // mark after it empties the table at once for every reader, whether it
  // goes by the count or reads up to the end mark. What follows only gives
  // back the room: when the disk refuses it, the .dbf keeps bytes past its
  // end mark and the .dbt blocks no row points at, which no reader sees
  // (the next writer to open the table alone cuts the .dbf).
  void zap() {
    if (!tags.empty()) {
      try {
        writeMdxNow(true);
      } catch (...) {
        mdxDirty = true;  // it may have taken its place before the failure
        throw;
      }
    }
    const std::size_t headLength = static_cast<std::size_t>(header.headerLength);
    std::string old(headLength, '\0');
    std::size_t got = 0;
    while (got < headLength) {
      const ssize_t n = ::pread(fd, old.data() + got, headLength - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw DbError("No se puede leer la tabla «" + display + "»");
      got += static_cast<std::size_t>(n);
    }
    old.push_back(count > 0 ? rec(0)[0] : '\x1A');
    std::string empty = old;
    detail::stampHeader(empty.data(), 0);
    empty.back() = '\x1A';
    try {
      putDbf(0, empty.data(), empty.size());
    } catch (...) {
      undoOnDisk([&] { putDbf(0, old.data(), old.size()); });
      mdxDirty = mdxDirty || !tags.empty();
      throw;
    }
    std::memcpy(head8.data(), empty.data(), head8.size());
    records.clear();
    count = 0;
    for (TagState& t : tags) {
      t.keys.clear();
      t.order.clear();
      t.dirty = false;
    }
    mdxDirty = false;
    ++gen;
    try {
      cutFile(fd, headLength + 1);
    } catch (const DbError&) {
      // Bytes past the end mark: see above.
    }
    if (hasMemo) {
      // Memos from block 1 again; the header says so when the disk lets it.
      const std::string head = detail::buildDbtHeader(dbfPath.stem().string());
      try {
        putDbt(0, head.data(), head.size());
        dbt = head;
      } catch (const DbError&) {
        dbt.resize(std::min(dbt.size(), head.size()));
      }
      try {
        cutFile(dbtFd, dbt.size());
      } catch (const DbError&) {
        // Blocks no row points at: see above.
      }
      dbtInfo.nextBlock = 1;
    }
  }

  // The index as the tags stand: the header's flags, then the .mdx.
  void writeIndex() {
    writeTagFlags();
    writeMdxNow();
  }

  // A tag on `field` (already checked to exist).
  TagState makeTag(const IndexDef& def, int field) const {
    TagState t;
    t.def = def;
    t.def.name = upper(def.name);
    t.field = field;
    t.def.field = header.fields[static_cast<std::size_t>(field)].name;
    t.exprText = t.def.field;
    const FieldLayout& f = header.fields[static_cast<std::size_t>(field)];
    t.spec.fieldType = f.type == 'F' ? 'N' : f.type;
    t.spec.fieldLength = f.length;
    t.spec.fieldDecimals = f.decimals;
    t.spec.descending = def.descending;
    return t;
  }
};

namespace {

std::map<std::string, std::shared_ptr<SharedTable>>& registry() {
  static std::map<std::string, std::shared_ptr<SharedTable>> r;
  return r;
}

std::string registryKey(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return (ec ? p : c).string();
}

FieldType defKind(const FieldLayout& f) { return f.kind; }

// Closes the table's files (the .dbf's close also lets go of its flock).
// With `check`, a failing close of a file this process wrote is a DbError
// once both are closed: a network file system reports a failed write-back
// there and nowhere else. The descriptor is gone whatever close answers.
void closeFds(SharedTable& st, bool check) {
  int failed = 0;
  std::string file;
  const auto closeOne = [&](int& fd, bool written, const fs::path& path) {
    if (fd < 0) return;
    if (::close(fd) != 0 && written && failed == 0) {
      failed = errno;
      file = path.filename().string();
    }
    fd = -1;
  };
  closeOne(st.dbtFd, st.dbtWritten, st.dbtPath);
  closeOne(st.fd, st.dbfWritten, st.dbfPath);
  st.dbtWritten = st.dbfWritten = false;
  if (check && failed != 0)
    throw DbError("No se pueden guardar en el disco los cambios de la tabla «" + st.display + "» (" + file +
                  "): " + std::strerror(failed));
}

// A tag as the .mdx of this or another program defines it. One whose key we
// cannot compute is kept by name only (sound = false).
TagState tagFromFile(const SharedTable& st, const detail::MdxTag& m) {
  TagState t;
  t.def.name = m.name;
  t.def.field = m.field;
  t.def.descending = m.key.descending;
  t.exprText = m.field;
  t.sound = false;
  if (m.unique || m.conditional) return t;
  auto e = detail::compileKeyExpr(m.field, st.header.fields, st.cp);
  if (!e) return t;
  const int pf = e->plainField();
  if (pf >= 0) {
    const FieldLayout& f = st.header.fields[static_cast<std::size_t>(pf)];
    const char keyType = f.type == 'F' ? 'N' : f.type;
    if (keyType != m.key.fieldType) return t;
    if (keyType != 'C' || m.key.fieldLength == f.length) {
      t = st.makeTag({m.name, f.name, m.key.descending}, pf);
      t.def.name = m.name;  // as their file spells it
      t.exprText = m.field;
      return t;
    }
  } else if (m.key.fieldType != 'C') {
    return t;
  }
  t.expr = std::move(e);
  t.spec.fieldType = 'C';
  t.spec.fieldLength = m.key.fieldLength;
  t.spec.descending = m.key.descending;
  t.sound = true;
  return t;
}

// Why a tag of another program's index cannot be kept or give an order, for
// the messages that refuse writes to its table and orders by it. A unique or
// FOR tag holds only some of the rows, which this engine cannot tell.
std::string refusedTagReason(const detail::MdxTag& m) {
  if (m.unique)
    return "que es única (no admite claves repetidas), y este programa no sabe mantenerla ni ordenar por ella";
  if (m.conditional)
    return "que tiene una condición FOR, y este programa no sabe mantenerla ni ordenar por ella";
  const std::string function = detail::unknownFunction(m.field);
  if (!function.empty()) return "que usa la función " + function + ", que este programa no conoce";
  return "cuya clave este programa no sabe calcular";
}

// Whether bytes that we cannot read as an index are still plainly one (of a
// kind or in a state we do not know), rather than a torn or blank file.
bool looksLikeMdx(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char head[32] = {};
  if (!in.read(head, sizeof head)) return false;
  return head[26] == 32 && (head[24] == 0 || head[24] == 1);
}

// Reads the tags from the .mdx (or, without one, from the fields' tag flags)
// and checks the .mdx against the records: mdxDirty when it must be written
// again, writeRefusal when we cannot keep it and so must not write at all.
void loadTags(SharedTable& st) {
  std::error_code ec;
  const bool exists = fs::exists(st.mdxPath, ec);
  std::optional<detail::MdxContents> mdx;
  bool keysRead = false;
  std::string readError;
  if (exists) {
    try {
      mdx = detail::readMdx(st.mdxPath, true);
      keysRead = true;
    } catch (const DbError& e) {
      readError = e.what();
      // The tag list may still be whole when a tree is not.
      try {
        mdx = detail::readMdx(st.mdxPath, false);
      } catch (const DbError&) {
      }
    }
  }
  const std::string mdxName = st.mdxPath.filename().string();
  if (mdx) {
    for (const detail::MdxTag& m : mdx->tags) {
      st.tags.push_back(tagFromFile(st, m));
      TagState& t = st.tags.back();
      st.computeKeys(t);
      if (!t.sound) t.unsoundReason = refusedTagReason(m);
      if (!t.sound && st.writeRefusal.empty())
        st.writeRefusal = "La tabla «" + st.display + "» no admite cambios: su índice «" + mdxName +
                          "» tiene la etiqueta «" + t.def.name + "» (" + t.exprText + "), " + t.unsoundReason;
    }
    if (!st.writeRefusal.empty()) return;
    if (!keysRead) {
      st.mdxDirty = true;
      return;
    }
    // Every entry must name a record once, with that record's key. An index
    // of another program whose text keys stand in the plain order of their
    // bytes keeps that order, so that the program still finds its keys: one
    // program writes a whole file in one order, so a tag that can only be in
    // that order decides it for the others.
    const std::size_t n = st.tags.size();
    const auto check = [&st](const TagState& t, const std::vector<detail::MdxEntry>& entries, bool& inOrder) {
      bool fits = entries.size() == st.count;
      std::vector<char> seen(st.count, 0);
      std::string prev;
      inOrder = true;
      for (const auto& e : entries) {
        std::string k = detail::sortKey(t.spec, e.rawField, st.cp);
        inOrder = inOrder && prev <= k;
        if (fits) {
          fits = e.recno >= 1 && e.recno <= st.count && !seen[e.recno - 1] && k == t.keys[e.recno - 1];
          if (fits) seen[e.recno - 1] = 1;
        }
        prev = std::move(k);
      }
      return fits;
    };
    const auto inByteOrder = [](const TagState& t, const std::vector<detail::MdxEntry>& entries) {
      for (std::size_t k = 1; k < entries.size(); ++k) {
        const int c = entries[k - 1].rawField.compare(entries[k].rawField);
        if (t.spec.descending ? c < 0 : c > 0) return false;
      }
      return true;
    };
    std::vector<char> ours(n, 1), fits(n, 1);
    bool bytesOnly = false;
    for (std::size_t i = 0; i < n; ++i) {
      bool inOrder = true;
      fits[i] = check(st.tags[i], mdx->entries[i], inOrder);
      ours[i] = inOrder;
      if (!inOrder && st.tags[i].spec.fieldType == 'C' && inByteOrder(st.tags[i], mdx->entries[i]))
        bytesOnly = true;
    }
    if (bytesOnly) {
      bool oursOnly = false;
      for (std::size_t i = 0; i < n; ++i)
        if (ours[i] && st.tags[i].spec.fieldType == 'C' && !inByteOrder(st.tags[i], mdx->entries[i]))
          oursOnly = true;
      for (std::size_t i = 0; i < n && !oursOnly; ++i) {
        TagState& t = st.tags[i];
        if (t.spec.fieldType != 'C' || !inByteOrder(t, mdx->entries[i])) continue;
        t.spec.binary = true;
        st.computeKeys(t);
        bool inOrder = true;
        fits[i] = check(t, mdx->entries[i], inOrder);
      }
    }
    const bool stale = std::find(fits.begin(), fits.end(), 0) != fits.end();
    if (stale) st.mdxDirty = true;
    return;
  }
  // No tag list: the fields' tag flags name the plain tags. Those serve for
  // reading; they are the whole index only when there is no .mdx at all or
  // what stands in its place is no index (a blank or torn file of ours).
  for (std::size_t i = 0; i < st.header.fields.size(); ++i) {
    const FieldLayout& f = st.header.fields[i];
    if (f.tagFlag && f.kind != FieldType::Memo) {
      st.tags.push_back(st.makeTag({f.name, f.name, false}, static_cast<int>(i)));
      st.computeKeys(st.tags.back());
    }
  }
  if (exists && (st.tags.empty() || looksLikeMdx(st.mdxPath))) {
    st.writeRefusal = "La tabla «" + st.display + "» no admite cambios: no se puede leer su índice «" +
                      mdxName + "»" + (readError.empty() ? "" : " (" + readError + ")");
    return;
  }
  if (!st.tags.empty()) st.mdxDirty = true;
}

// Opens a table file for writing when it can be, else for reading (a folder
// we cannot write to still lets its tables be read).
int openData(const fs::path& p, bool readOnly) {
  int fd = readOnly ? -1 : ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (readOnly || (fd < 0 && (errno == EACCES || errno == EROFS))) fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

// From an exclusive lock (or none) to a shared one. Another program's check
// for users may hold the file for an instant in between.
void backToShared(int fd, const std::string& display) {
  for (int i = 0; i < 200; ++i) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return;
    ::usleep(1000);
  }
  inUse(display);
}

// Turns a writer's shared lock into an exclusive one when no other program
// has the file open, and says whether it did. Linux lets go of the shared
// lock before it tries, so after a failed try it is taken again (no one can
// hold the file exclusively then: the other program's lock is a shared one).
bool tryAlone(int fd, const std::string& display) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  backToShared(fd, display);
  return false;
}

// Makes a table ready for writes: the files are opened for writing (when it
// was loaded for reading), what a killed writer left behind is mended, and
// an index that is missing or out of step with the rows is written again.
// Tables whose index we cannot keep (writeRefusal) keep their .mdx
// untouched. `indexLater`: the caller sets the tags itself and the index is
// written when it lets go (a table being created, renamed or given new
// tags), so writing one now would be wasted.
void prepareForWrites(SharedTable& st, bool indexLater = false) {
  if (st.readOnly) {
    int fd = openData(st.dbfPath, false);
    if (fd < 0) throw DbError("No se encuentra la tabla «" + st.display + "»");
    if (::flock(fd, (st.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      ::close(fd);
      inUse(st.display);
    }
    int dbtFd = -1;
    if (st.hasMemo) {
      dbtFd = openData(st.dbtPath, false);
      if (dbtFd < 0) {
        ::close(fd);
        throw DbError("No se encuentra el fichero de memos de la tabla «" + st.display + "»");
      }
    }
    closeFds(st, false);  // read-only descriptors: nothing written through them
    st.fd = fd;
    st.dbtFd = dbtFd;
    st.readOnly = false;
  }
  // Only while no other program has the table open: one that does may be in
  // the middle of an append or of an index write of its own.
  const bool alone = st.exclusive || tryAlone(st.fd, st.display);
  if (alone) {
    // An index write of an earlier build killed before its rename left its
    // temporary file under this name (hidden ones of this build go with the
    // folder's other leftovers: files::clearLeftovers).
    std::error_code ec;
    fs::path tmp = st.mdxPath;
    tmp += ".tmp";
    if (fs::exists(tmp, ec)) fs::remove(tmp, ec);
    // A post killed between writing its record and counting it in the header
    // leaves bytes past the last counted record, which readers that go to the
    // end of the file take for one more row.
    const std::uint64_t end = static_cast<std::uint64_t>(st.header.headerLength) +
                              static_cast<std::uint64_t>(st.count) * st.recLen();
    if (st.fileSize != end + 1 || st.lastByte != '\x1A') {
      try {
        st.putDbf(end, "\x1A", 1);
        if (::ftruncate(st.fd, static_cast<off_t>(end + 1)) == 0) {
          st.fileSize = end + 1;
          st.lastByte = '\x1A';
        }
      } catch (const DbError&) {
        // A file we may not write to, or a disk that refuses the write, is
        // read as it is: the rows are the ones the header counts, the next
        // post writes its record over the bytes past them, and the next
        // writer to open the table alone tries again.
      }
    }
    if (!st.exclusive) backToShared(st.fd, st.display);
  }
  if (st.mdxDirty && st.writeRefusal.empty() && !indexLater) {
    // A stale or missing index of a table we can keep is rebuilt at once.
    // One that cannot be written now stays marked (mdxDirty): the close
    // writes it again and reports a failure, so the open need not fail.
    try {
      st.writeIndex();
    } catch (const DbError&) {
    }
  }
}

std::shared_ptr<SharedTable> loadShared(const fs::path& dbf, const std::string& display, bool exclusive,
                                        bool readOnly, bool indexLater) {
  auto st = std::make_shared<SharedTable>();
  st->dbfPath = dbf;
  st->fileName = dbf.filename().string();
  st->display = display;
  st->exclusive = exclusive;
  st->readOnly = readOnly;
  st->fd = openData(dbf, readOnly);
  if (st->fd < 0) throw DbError("No se encuentra la tabla «" + display + "»");
  try {
    if (::flock(st->fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) inUse(display);
    std::string bytes = readWholeFile(st->fd, display);
    st->fileSize = bytes.size();
    st->lastByte = bytes.empty() ? '\0' : bytes.back();
    st->header = detail::parseDbfHeader(bytes, st->fileName);
    std::string_view area = detail::recordArea(bytes, st->header, st->fileName);
    st->records.assign(area.begin(), area.end());
    st->count = st->header.recordCount;
    std::memcpy(st->head8.data(), bytes.data(), 8);
    st->cp = detail::codePageForDriver(st->header.driver);
    for (const FieldLayout& f : st->header.fields) {
      FieldDef d;
      d.name = f.name;
      d.type = defKind(f);
      d.size = f.length;
      d.decimals = f.decimals;
      st->defs.push_back(d);
      if (f.kind == FieldType::Memo) st->hasMemo = true;
    }
    st->mdxPath = companion(dbf, ".mdx");
    if (st->hasMemo) {
      st->dbtPath = companion(dbf, ".dbt");
      st->dbtFd = openData(st->dbtPath, readOnly);
      if (st->dbtFd < 0)
        throw DbError("No se encuentra el fichero de memos de la tabla «" + display + "»");
      st->dbt = readWholeFile(st->dbtFd, display);
      st->dbtInfo = detail::parseDbtHeader(st->dbt, st->dbtPath.filename().string());
      // New memos go right after everything the file holds, whatever its
      // header says: a damaged header may name a block far past the end.
      const std::uint64_t bs = static_cast<std::uint64_t>(st->dbtInfo.blockSize);
      const std::uint64_t used = (st->dbt.size() + bs - 1) / bs;
      st->dbtInfo.nextBlock = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(used, 1, UINT32_MAX));
    }
    loadTags(*st);
    if (!readOnly) prepareForWrites(*st, indexLater);
  } catch (...) {
    closeFds(*st, false);  // the open's own failure is the one to report
    throw;
  }
  return st;
}

std::shared_ptr<SharedTable> acquire(const fs::path& dbf, const std::string& display, bool exclusive,
                                     bool readOnly = false, bool indexLater = false) {
  const std::string key = registryKey(dbf);
  auto& reg = registry();
  auto it = reg.find(key);
  if (it != reg.end()) {
    if (exclusive || it->second->exclusive) inUse(display);
    if (!readOnly && it->second->readOnly) prepareForWrites(*it->second);
    ++it->second->users;
    return it->second;
  }
  auto st = loadShared(dbf, display, exclusive, readOnly, indexLater);
  st->key = key;
  st->users = 1;
  reg[key] = st;
  return st;
}

// Every close writes the .mdx when anything changed, so that the files are
// consistent after it even while other Table objects keep the table open (the
// export copies them); the last user lets go of the file. The rows go on
// the disk before the index that counts them takes its place. A reader's
// close writes nothing. Every failure is reported (the first one), after
// the last user's files are closed all the same.
void release(const std::shared_ptr<SharedTable>& st, bool readOnly = false) {
  if (!st) return;
  const bool last = --st->users == 0;
  if (last) registry().erase(st->key);
  std::exception_ptr failure;
  if (!readOnly && !st->readOnly) {
    try {
      st->syncFiles();
      if (st->mdxDirty && st->writeRefusal.empty()) st->writeIndex();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (last) {
    try {
      closeFds(*st, true);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

bool openAnywhere(const fs::path& dbf) {
  if (registry().count(registryKey(dbf))) return true;
  int fd = ::open(dbf.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

void checkTableName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == "..")
    throw DbError("«" + name + "» no es un nombre de tabla válido");
}

// Removes a table's files in whatever case, its index first and its memo
// file last: a removal that fails leaves the table whole (an index missing
// is rebuilt at the next open) or gone, never rows without their memos.
void removeTableFiles(const fs::path& folder, const std::string& stem, const std::string& display) {
  for (const char* ext : {".mdx", ".dbf", ".dbt"}) {
    const fs::path p = findInFolder(folder, stem + ext);
    std::error_code ec;
    if (!p.empty() && !fs::remove(p, ec) && ec)
      throw DbError("No se puede borrar el fichero «" + p.filename().string() + "» de la tabla «" + display +
                    "»: " + ec.message());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Database

struct Database::Impl {
  std::string name;
  std::string driver = "STANDARD";
  std::vector<std::string> params;
  bool open = false;
  fs::path folder;
  std::set<Table*> tables;  // every Table pointed at this connection
};

Database::Database() : impl_(std::make_unique<Impl>()) {}


void Database::setDatabaseName(const std::string& name) { impl_->name = name; }
const std::string& Database::databaseName() const { return impl_->name; }
void Database::setDriverName(const std::string& name) { impl_->driver = name; }
void Database::clearParams() { impl_->params.clear(); }
void Database::addParam(const std::string& param) { impl_->params.push_back(param); }
const std::vector<std::string>& Database::params() const { return impl_->params; }
bool Database::isOpen() const { return impl_->open; }

fs::path Database::folder() const {
  for (const std::string& p : impl_->params) {
    auto eq = p.find('=');
    if (eq != std::string::npos && iequals(p.substr(0, eq), "PATH")) {
      std::string v = p.substr(eq + 1);
      while (v.size() > 1 && (v.back() == '/' || v.back() == '\\')) v.pop_back();
      return fs::path(v);
    }
  }
  return {};
}

void Database::open() {
  if (impl_->open) return;
  fs::path f = folder();
  std::error_code ec;
  if (f.empty() || !fs::is_directory(f, ec))
    throw DbError("No se encuentra la carpeta de datos «" + f.string() + "»");
  impl_->folder = f;
  impl_->open = true;
}

void Database::close() {
  std::exception_ptr failure;
  std::vector<Table*> tables(impl_->tables.begin(), impl_->tables.end());
  for (Table* t : tables) {
    try {
      t->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  impl_->open = false;
  if (failure) std::rethrow_exception(failure);
}

void Database::flush() {
  std::exception_ptr failure;
  std::vector<Table*> tables(impl_->tables.begin(), impl_->tables.end());
  for (Table* t : tables) {
    if (!t->active()) continue;
    try {
      t->flush();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

fs::path Database::findTableFile(const std::string& tableName) const {
  fs::path f = impl_->open ? impl_->folder : folder();
  if (f.empty() || tableName.empty() || tableName.find('/') != std::string::npos ||
      tableName.find('\\') != std::string::npos)
    return {};
  return findInFolder(f, bareName(tableName) + ".dbf");
}

std::vector<fs::path> Database::tableFiles(const std::string& tableName) const {
  const fs::path dbf = findTableFile(tableName);
  if (dbf.empty()) return {};
  std::vector<fs::path> out = {dbf};
  for (const char* ext : {".mdx", ".dbt"}) {
    const fs::path p = findInFolder(dbf.parent_path(), dbf.stem().string() + ext);
    if (!p.empty()) out.push_back(p);
  }
  return out;
}

bool Database::tableExists(const std::string& tableName) const { return !findTableFile(tableName).empty(); }

void Database::createTable(const std::string& tableName, const std::vector<FieldDef>& fields,
                           const std::vector<IndexDef>& indexes) {
  open();
  checkTableName(tableName);
  const std::string display = bareName(tableName);
  if (fields.empty()) throw DbError("La tabla «" + display + "» no tiene campos");
  if (static_cast<int>(fields.size()) > detail::kMaxFields)
    throw DbError("La tabla «" + display + "» tiene demasiados campos");
  DbfHeader h;
  h.driver = detail::kSpanishAnsiDriver;
  bool memo = false;
  for (const FieldDef& d : fields) {
    FieldLayout f;
    f.name = upper(d.name);
    if (f.name.empty() || f.name.size() > 10)
      throw DbError("«" + d.name + "» no es un nombre de campo válido (tabla «" + display + "»)");
    for (const FieldLayout& other : h.fields)
      if (other.name == f.name) throw DbError("La tabla «" + display + "» repite el campo «" + f.name + "»");
    f.kind = d.type;
    switch (d.type) {
      case FieldType::String:
        if (d.size <= 0)
          throw DbError("El campo «" + f.name + "» de la tabla «" + display + "» no tiene longitud");
        f.type = 'C';
        f.length = std::min(d.size, detail::kMaxCharWidth);
        break;
      case FieldType::SmallInt: f.type = 'N'; f.length = d.size > 0 ? std::min(d.size, 20) : 6; break;
      case FieldType::Float:
        f.type = 'N';
        f.length = d.size > 0 ? std::min(d.size, 20) : 20;
        f.decimals = d.decimals > 0 ? d.decimals : 4;
        if (f.decimals >= f.length) f.decimals = f.length - 2 > 0 ? f.length - 2 : 0;
        break;
      case FieldType::Boolean: f.type = 'L'; f.length = 1; break;
      case FieldType::Memo: f.type = 'M'; f.length = 10; memo = true; break;
      case FieldType::Date: f.type = 'D'; f.length = 8; break;
      case FieldType::Unknown:
        throw DbError("El campo «" + f.name + "» de la tabla «" + display + "» tiene un tipo desconocido");
    }
    h.fields.push_back(std::move(f));
  }
  std::vector<IndexDef> tagDefs;
  for (IndexDef d : indexes) {
    if (d.field.empty()) d.field = d.name;
    if (d.name.empty()) d.name = d.field;
    d.name = upper(d.name);
    int fi = -1;
    for (std::size_t i = 0; i < h.fields.size(); ++i)
      if (iequals(h.fields[i].name, d.field)) fi = static_cast<int>(i);
    if (fi < 0) throw DbError("La tabla «" + display + "» no tiene el campo «" + d.field + "»");
    if (h.fields[static_cast<std::size_t>(fi)].kind == FieldType::Memo)
      throw DbError("No se puede indexar el campo memo «" + d.field + "» de la tabla «" + display + "»");
    for (const IndexDef& o : tagDefs)
      if (o.name == d.name) throw DbError("La tabla «" + display + "» repite el índice «" + d.name + "»");
    h.fields[static_cast<std::size_t>(fi)].tagFlag = true;
    d.field = h.fields[static_cast<std::size_t>(fi)].name;
    tagDefs.push_back(d);
  }
  h.version = memo ? 0x8B : 0x03;
  h.productionMdx = !tagDefs.empty();

  // Replacing a table: every file of the old one goes, in whatever case.
  fs::path old = findTableFile(tableName);
  if (!old.empty()) {
    if (openAnywhere(old)) inUse(display);
  }
  const std::string stem = lower(display);
  const fs::path folder = impl_->folder;
  // A file of the old table left beside the new one would be taken for its
  // own (an old index for the new table's tags).
  removeTableFiles(folder, stem, display);
  std::error_code ec;
  const fs::path dbf = folder / (stem + ".dbf");
  std::string bytes = detail::buildDbfHeader(h);
  bytes.push_back('\x1A');
  // The .dbf last: a creation cut short leaves no table, or a whole one whose
  // missing index its next open rebuilds, never one without its memo file.
  // One that fails (a full disk) takes every file it made with it.
  try {
    if (memo) writeFile(folder / (stem + ".dbt"), detail::buildDbtHeader(stem), display);
    writeFile(dbf, bytes, display);
    if (!tagDefs.empty()) {
      auto st = acquire(dbf, display, true, false, true);
      try {
        st->tags.clear();
        for (const IndexDef& d : tagDefs) {
          st->tags.push_back(st->makeTag(d, st->fieldIndex(d.field)));
          st->computeKeys(st->tags.back());
        }
        st->mdxPath = folder / (stem + ".mdx");
        st->mdxDirty = true;
      } catch (...) {
        st->mdxDirty = false;
        try {
          release(st);
        } catch (const DbError&) {
          // The files go below; the first failure is the one to report.
        }
        throw;
      }
      release(st);
    }
  } catch (...) {
    // Best effort: the failure that brought us here is the one reported.
    for (const char* ext : {".dbf", ".mdx", ".dbt"}) fs::remove(folder / (stem + ext), ec);
    throw;
  }
}

void Database::deleteTable(const std::string& tableName) {
  open();
  const std::string display = bareName(tableName);
  fs::path dbf = findTableFile(tableName);
  if (dbf.empty()) throw DbError("No se encuentra la tabla «" + display + "»");
  if (openAnywhere(dbf)) inUse(display);
  removeTableFiles(impl_->folder, dbf.stem().string(), display);
}

void Database::renameTable(const std::string& tableName, const std::string& newName) {
  open();
  checkTableName(newName);
  const std::string display = bareName(tableName);
  fs::path dbf = findTableFile(tableName);
  if (dbf.empty()) throw DbError("No se encuentra la tabla «" + display + "»");
  if (openAnywhere(dbf)) inUse(display);
  const std::string newStem = lower(bareName(newName));
  fs::path existing = findTableFile(newName);
  if (!existing.empty() && registryKey(existing) != registryKey(dbf))
    throw DbError("Ya existe la tabla «" + bareName(newName) + "»");
  const std::string stem = dbf.stem().string();
  // Every file renamed, or (when one cannot be) every one put back, so that
  // no table is left with its files under two names.
  std::vector<std::pair<fs::path, fs::path>> done;
  const auto undo = [&](const std::string& why) {
    std::string left;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      std::error_code back;
      fs::rename(it->second, it->first, back);
      if (back) left += (left.empty() ? "" : ", ") + it->second.filename().string();
    }
    std::string message = "No se puede cambiar el nombre de la tabla «" + display + "»: " + why;
    if (!left.empty()) message += "; quedan con el nombre nuevo: " + left;
    throw DbError(message);
  };
  bool hadMdx = false;
  for (const char* ext : {".mdx", ".dbt", ".dbf"}) {
    fs::path p = findInFolder(impl_->folder, stem + ext);
    if (p.empty()) continue;
    if (std::string(ext) == ".mdx") hadMdx = true;
    const fs::path to = impl_->folder / (newStem + ext);
    std::error_code ec;
    fs::rename(p, to, ec);
    if (ec) undo(ec.message());
    done.emplace_back(p, to);
  }
  if (hadMdx) {
    // The index names its table inside; write it again under the new name.
    try {
      auto st = acquire(impl_->folder / (newStem + ".dbf"), bareName(newName), true, false, true);
      st->mdxDirty = true;
      release(st);
    } catch (const DbError& e) {
      undo(e.what());
    }
  }
}

void Database::rebuildIndexes(const std::string& tableName, const std::vector<IndexDef>& indexes) {
  open();
  const std::string display = bareName(tableName);
  fs::path dbf = findTableFile(tableName);
  if (dbf.empty()) throw DbError("No se encuentra la tabla «" + display + "»");
  if (registry().count(registryKey(dbf))) inUse(display);
  auto st = acquire(dbf, display, true, false, true);
  try {
    std::vector<TagState> tags;
    for (IndexDef d : indexes) {
      if (d.field.empty()) d.field = d.name;
      if (d.name.empty()) d.name = d.field;
      int fi = st->fieldIndex(d.field);
      if (fi < 0) throw DbError("La tabla «" + display + "» no tiene el campo «" + d.field + "»");
      if (st->header.fields[static_cast<std::size_t>(fi)].kind == FieldType::Memo)
        throw DbError("No se puede indexar el campo memo «" + d.field + "» de la tabla «" + display + "»");
      tags.push_back(st->makeTag(d, fi));
      st->computeKeys(tags.back());
    }
    std::swap(st->tags, tags);
    const std::string refusal = std::exchange(st->writeRefusal, {});
    try {
      st->writeTagFlags();
    } catch (...) {
      std::swap(st->tags, tags);
      st->undoOnDisk([&] { st->writeTagFlags(); });
      if (st->writeRefusal.empty()) st->writeRefusal = refusal;
      throw;
    }
    st->mdxDirty = true;
  } catch (...) {
    st->mdxDirty = false;
    try {
      release(st);
    } catch (const DbError&) {
      // The failure above is the one to report.
    }
    throw;
  }
  release(st);
}

// ---------------------------------------------------------------------------
// Table

struct Table::Impl {
  Table* self = nullptr;
  Database* db = nullptr;
  std::string tableName;
  std::string display;
  std::shared_ptr<SharedTable> st;
  State state = State::Inactive;
  bool readOnly = false;

  // Order and filter, as asked for and as resolved on the open file.
  std::string indexName;
  std::string indexField;  // asked for by field; resolved to indexName on open
  int tag = -1;
  struct Cond {
    std::string field, value;
    int index = -1;
    FieldType kind = FieldType::String;
    std::string raw;  // encoded text value
    double number = 0;
    bool boolean = false;
  };
  std::vector<Cond> conds;

  // The view: the visible rows, in order.
  std::vector<std::uint32_t> view;
  std::uint64_t viewGen = 0;
  int pos = -1;
  bool eof = true, bof = true;

  // Edit buffer.
  std::string buf;
  std::uint32_t editRec = 0;
  int insertPos = 0;
  bool modified = false;
  std::vector<std::optional<std::string>> memoEdits;

  // Calculated fields.
  std::vector<FieldDef> calcDefs;
  std::vector<std::string> calcValues;
  int readRow = -1;  // textAt of a calculated field reads this row

  std::vector<TableObserver*> observers;
  int disabled = 0;

  // --- helpers ---
  // Field counts of the open file, kept at hand for the field accessors.
  int nFile = 0, nTotal = 0;
  int fileFields() const { return nFile; }

  void checkActive() const {
    if (!st) throw DbError("La tabla «" + display + "» no está abierta");
  }
  void checkInactive() const {
    if (st) throw DbError("La tabla «" + display + "» está abierta");
  }
  // Every write is refused here, before any byte of any file changes.
  void checkWritable() const {
    checkActive();
    if (readOnly) throw DbError("La tabla «" + display + "» está abierta solo para lectura");
    if (!st->writeRefusal.empty()) throw DbError(st->writeRefusal);
  }

  template <class F>
  void notify(F f) {
    if (disabled > 0) return;
    std::vector<TableObserver*> obs = observers;
    for (TableObserver* o : obs) f(*o);
  }
  void notifyData() { notify([this](TableObserver& o) { o.dataSetChanged(*self); }); }
  void notifyMoved() { notify([this](TableObserver& o) { o.cursorMoved(*self); }); }
  void notifyState() { notify([this](TableObserver& o) { o.stateChanged(*self); }); }

  bool visible(std::uint32_t r) const {
    if (st->deleted(r)) return false;
    for (const Cond& c : conds) {
      std::string_view raw = st->raw(r, c.index);
      switch (c.kind) {
        case FieldType::SmallInt:
        case FieldType::Float:
          if (detail::parseNumber(raw) != c.number) return false;
          break;
        case FieldType::Boolean:
          if (rawTrue(raw[0]) != c.boolean) return false;
          break;
        default:
          if (c.raw.size() > raw.size() || raw.compare(0, c.raw.size(), c.raw) != 0 ||
              !detail::isBlank(raw.substr(c.raw.size())))
            return false;
      }
    }
    return true;
  }

  bool viewLess(std::uint32_t a, std::uint32_t b) const {
    if (tag < 0) return a < b;
    return st->tags[static_cast<std::size_t>(tag)].less(a, b);
  }
  // Position of record r in the view, or -1.
  int findInView(std::uint32_t r) const {
    auto it = std::lower_bound(view.begin(), view.end(), r,
                               [this](std::uint32_t a, std::uint32_t b) { return viewLess(a, b); });
    if (it != view.end() && *it == r) return static_cast<int>(it - view.begin());
    return -1;
  }

  void rebuildView() {
    const int oldPos = pos;
    // A row behind an emptyTable() of another cursor is gone; its number may
    // lie past the keys of the rows appended since.
    const bool had = pos >= 0 && pos < static_cast<int>(view.size()) &&
                     view[static_cast<std::size_t>(pos)] < st->count;
    const std::uint32_t cur = had ? view[static_cast<std::size_t>(pos)] : 0;
    view.clear();
    if (tag < 0) {
      view.reserve(st->count);
      for (std::uint32_t r = 0; r < st->count; ++r)
        if (visible(r)) view.push_back(r);
    } else {
      TagState& t = st->tags[static_cast<std::size_t>(tag)];
      st->ensureSorted(t);
      view.reserve(t.order.size());
      for (std::uint32_t r : t.order)
        if (visible(r)) view.push_back(r);
    }
    viewGen = st->gen;
    if (view.empty()) {
      pos = -1;
      return;
    }
    int p = had ? findInView(cur) : -1;
    if (p < 0) p = std::clamp(oldPos, 0, static_cast<int>(view.size()) - 1);
    pos = p;
  }

  // Brings the view up to date with the other cursors' changes.
  bool sync() {
    if (viewGen == st->gen) return false;
    const std::uint32_t before = currentRec();
    rebuildView();
    if (view.empty()) eof = bof = true;
    return before != currentRec();
  }

  std::uint32_t currentRec() const {
    return (pos >= 0 && pos < static_cast<int>(view.size())) ? view[static_cast<std::size_t>(pos)] : UINT32_MAX;
  }

  void runCalc() {
    if (calcDefs.empty() || !self->onCalcFields) return;
    std::fill(calcValues.begin(), calcValues.end(), std::string());
    self->onCalcFields(*self);
  }

  // Before a move: a pending edit is posted when anything was changed, and
  // dropped when nothing was.
  void settle() {
    if (state == State::Edit || state == State::Insert) {
      if (modified) self->post();
      else self->cancel();
    }
  }

  void afterMove(std::uint32_t before) {
    if (currentRec() != before) {
      runCalc();
      notifyMoved();
    }
  }

  // The frame of every plain move: a pending edit is settled, the view
  // catches up with other cursors' posts, `place` sets the position, and the
  // observers hear of both.
  template <class Place>
  void move(Place place) {
    checkActive();
    settle();
    std::uint32_t before = currentRec();
    bool changed = sync();
    place();
    if (changed) notifyData();
    afterMove(before);
  }

  // Bytes of the row fields are read from.
  // A view behind an emptyTable() of another cursor may name records that
  // are gone; they read as blank until the next move or refresh.
  const char* recOrNull(std::uint32_t r) const { return r < st->count ? st->rec(r) : nullptr; }
  const char* rowBytes() const {
    if (readRow >= 0) return recOrNull(view[static_cast<std::size_t>(readRow)]);
    if (state == State::Edit || state == State::Insert) return buf.data();
    return recOrNull(currentRec());
  }
  [[noreturn]] void rowGone() const {
    throw DbError("La fila de la tabla «" + display + "» ha sido borrada");
  }

  const FieldLayout& layout(int i) const { return st->header.fields[static_cast<std::size_t>(i)]; }

  std::string_view rawField(int i) const {
    const char* b = rowBytes();
    if (!b) return {};
    const FieldLayout& f = layout(i);
    return {b + f.offset, static_cast<std::size_t>(f.length)};
  }

  void checkField(int i) const {
    if (i < 0 || i >= nTotal) [[unlikely]]
      noSuchField(i);
  }
  [[noreturn, gnu::noinline, gnu::cold]] void noSuchField(int i) const {
    throw DbError("La tabla «" + display + "» no tiene el campo número " + std::to_string(i));
  }
  bool isCalc(int i) const { return i >= fileFields(); }
  const FieldDef& def(int i) const {
    if (isCalc(i)) return calcDefs[static_cast<std::size_t>(i - fileFields())];
    return st->defs[static_cast<std::size_t>(i)];
  }

  std::string memoOf(int i) const {
    if (readRow < 0 && (state == State::Edit || state == State::Insert) &&
        memoEdits[static_cast<std::size_t>(i)])
      return *memoEdits[static_cast<std::size_t>(i)];
    std::string_view raw = rawField(i);
    return raw.empty() ? std::string() : st->memoText(raw);
  }

  std::string text(int i) const {
    checkField(i);
    if (isCalc(i)) return calcValues[static_cast<std::size_t>(i - fileFields())];
    const FieldLayout& f = layout(i);
    if (f.kind == FieldType::Memo) return memoOf(i);
    std::string_view raw = rawField(i);
    if (raw.empty()) return {};
    switch (f.kind) {
      case FieldType::SmallInt:
      case FieldType::Float:
        if (detail::isBlank(raw)) return {};
        return detail::numberText(detail::parseNumber(raw));
      case FieldType::Boolean:
        if (detail::isBlank(raw)) return {};
        return rawTrue(raw[0]) ? "True" : "False";
      default: {
        raw = detail::trimRight(raw);
        // Plain ASCII reads the same in every code page; most fields are.
        bool ascii = true;
        for (char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) return std::string(raw);
        return detail::decodeText(raw, st->cp);
      }
    }
  }

  double number(int i) const {
    checkField(i);
    if (isCalc(i)) return parseUserNumber(calcValues[static_cast<std::size_t>(i - fileFields())]).value_or(0);
    const FieldLayout& f = layout(i);
    std::string_view raw = rawField(i);
    if (raw.empty()) return 0;
    switch (f.kind) {
      case FieldType::Boolean: return rawTrue(raw[0]) ? 1 : 0;
      case FieldType::Memo: return parseUserNumber(memoOf(i)).value_or(0);
      default: return detail::parseNumber(raw);
    }
  }

  bool boolean(int i) const {
    checkField(i);
    if (isCalc(i)) return parseBool(calcValues[static_cast<std::size_t>(i - fileFields())]);
    const FieldLayout& f = layout(i);
    std::string_view raw = rawField(i);
    if (raw.empty()) return false;
    switch (f.kind) {
      case FieldType::Boolean: return rawTrue(raw[0]);
      case FieldType::SmallInt:
      case FieldType::Float: return detail::parseNumber(raw) != 0;
      default: return parseBool(text(i));
    }
  }

  bool null(int i) const {
    checkField(i);
    if (isCalc(i)) return calcValues[static_cast<std::size_t>(i - fileFields())].empty();
    if (layout(i).kind == FieldType::Memo) return memoOf(i).empty();
    return detail::isBlank(rawField(i));
  }

  // --- setting ---
  char* writable(int i) {
    checkField(i);
    if (state != State::Edit && state != State::Insert)
      throw DbError("La tabla «" + display + "» no está en edición (campo «" + def(i).name + "»)");
    return buf.data() + layout(i).offset;
  }
  void changed(int i) {
    modified = true;
    if (self->onFieldChange) self->onFieldChange(*self, i);
    notify([this, i](TableObserver& o) { o.fieldChanged(*self, i); });
  }
  [[noreturn]] void doesNotFit(int i, const std::string& v) const {
    throw ValueError(ValueError::Reason::DoesNotFit, v,
                     "El valor «" + v + "» no cabe en el campo «" + def(i).name + "» de la tabla «" + display + "»");
  }
  void putNumber(int i, double v, const std::string& shown) {
    char* p = writable(i);
    const FieldLayout& f = layout(i);
    auto s = detail::formatNumber(v, f.length, f.kind == FieldType::Float ? f.decimals : 0);
    if (!s) doesNotFit(i, shown);
    std::memcpy(p, s->data(), s->size());
    changed(i);
  }
  void putText(int i, std::string_view bytes) {
    char* p = writable(i);
    const FieldLayout& f = layout(i);
    const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(f.length));
    if (n > 0) std::memcpy(p, bytes.data(), n);
    std::memset(p + n, ' ', static_cast<std::size_t>(f.length) - n);
    changed(i);
  }
  void setCalc(int i, std::string v) { calcValues[static_cast<std::size_t>(i - fileFields())] = std::move(v); }

  void setString(int i, const std::string& v) {
    checkField(i);
    if (isCalc(i)) return setCalc(i, v);
    const FieldLayout& f = layout(i);
    switch (f.kind) {
      case FieldType::SmallInt:
      case FieldType::Float: {
        if (detail::trim(v).empty()) return clear(i);
        auto d = parseUserNumber(v);
        if (!d)
          throw ValueError(ValueError::Reason::NotANumber, v,
                           "«" + v + "» no es un número válido para el campo «" + f.name + "» de la tabla «" +
                               display + "»");
        return putNumber(i, *d, v);
      }
      case FieldType::Boolean:
        if (detail::trim(v).empty()) return clear(i);
        return putText(i, parseBool(v) ? "T" : "F");
      case FieldType::Memo:
        writable(i);
        memoEdits[static_cast<std::size_t>(i)] = v;
        return changed(i);
      default:
        return putText(i, detail::encodeText(v, st->cp));
    }
  }
  void setNumber(int i, double v, const std::string& shown) {
    checkField(i);
    if (isCalc(i)) return setCalc(i, shown);
    switch (layout(i).kind) {
      case FieldType::SmallInt:
      case FieldType::Float: return putNumber(i, v, shown);
      case FieldType::Boolean: return putText(i, v != 0 ? "T" : "F");
      default: return setString(i, shown);
    }
  }
  void setBoolean(int i, bool v) {
    checkField(i);
    if (isCalc(i)) return setCalc(i, v ? "True" : "False");
    switch (layout(i).kind) {
      case FieldType::Boolean: return putText(i, v ? "T" : "F");
      case FieldType::SmallInt:
      case FieldType::Float: return putNumber(i, v ? 1 : 0, v ? "1" : "0");
      default: return setString(i, v ? "True" : "False");
    }
  }
  void clear(int i) {
    checkField(i);
    if (isCalc(i)) return setCalc(i, {});
    if (layout(i).kind == FieldType::Memo) {
      writable(i);
      memoEdits[static_cast<std::size_t>(i)] = std::string();
      return changed(i);
    }
    putText(i, {});
  }

  void resolveOrder() {
    tag = -1;
    if (!indexField.empty()) {
      int fi = st->fieldIndex(indexField);
      int found = -1;
      for (std::size_t t = 0; t < st->tags.size(); ++t)
        if (st->tags[t].field == fi && (found < 0 || iequals(st->tags[t].def.name, indexField)))
          found = static_cast<int>(t);
      if (fi < 0) throw DbError("La tabla «" + display + "» no tiene el campo «" + indexField + "»");
      if (found < 0)
        throw DbError("La tabla «" + display + "» no tiene índice sobre el campo «" + indexField + "»");
      tag = found;
      indexName = st->tags[static_cast<std::size_t>(found)].def.name;
      indexField.clear();
    } else if (!indexName.empty()) {
      tag = st->tagIndex(indexName);
      if (tag < 0) throw DbError("La tabla «" + display + "» no tiene el índice «" + indexName + "»");
    }
    if (tag >= 0 && !st->tags[static_cast<std::size_t>(tag)].sound) {
      const TagState& t = st->tags[static_cast<std::size_t>(tag)];
      tag = -1;
      throw DbError("No se puede ordenar la tabla «" + display + "» por el índice «" + t.def.name + "» (" +
                    t.exprText + "), " + t.unsoundReason);
    }
  }

  void resolveCond(Cond& c) {
    c.index = st->fieldIndex(c.field);
    if (c.index < 0) throw DbError("La tabla «" + display + "» no tiene el campo «" + c.field + "»");
    c.kind = layout(c.index).kind;
    if (c.kind == FieldType::Memo)
      throw DbError("No se puede filtrar por el campo memo «" + c.field + "» de la tabla «" + display + "»");
    c.number = parseUserNumber(c.value).value_or(std::nan(""));
    c.boolean = parseBool(c.value);
    c.raw = detail::encodeText(detail::trimRight(c.value), st->cp);
  }

  // The raw field bytes a key stands for, as the record would hold them.
  std::optional<std::string> keyRaw(const TagState& t, const std::string& key) const {
    if (t.expr) {
      std::string b = detail::encodeText(key, st->cp);
      b.resize(static_cast<std::size_t>(t.spec.fieldLength), ' ');
      return b;
    }
    const FieldLayout& f = layout(t.field);
    switch (f.kind) {
      case FieldType::SmallInt:
      case FieldType::Float: {
        auto d = parseUserNumber(key);
        if (!d) return std::nullopt;
        return detail::formatNumber(*d, f.length, f.kind == FieldType::Float ? f.decimals : 0);
      }
      case FieldType::Boolean:
        return std::string(parseBool(key) ? "T" : "F");
      default: {
        std::string b = detail::encodeText(key, st->cp);
        b.resize(static_cast<std::size_t>(f.length), ' ');
        return b;
      }
    }
  }

  // First view position whose key is >= k.
  int lowerKey(const std::string& k) const {
    const TagState& t = st->tags[static_cast<std::size_t>(tag)];
    auto it = std::lower_bound(view.begin(), view.end(), k,
                               [&t](std::uint32_t r, const std::string& key) { return t.keys[r] < key; });
    return static_cast<int>(it - view.begin());
  }

  void beginInsert(bool atEnd);

  void openWith(bool exclusive) {
    if (st) return;
    if (!db) throw DbError("La tabla «" + display + "» no tiene base de datos");
    db->open();
    fs::path dbf = db->findTableFile(tableName);
    if (dbf.empty()) throw DbError("No se encuentra la tabla «" + display + "»");
    st = acquire(dbf, display, exclusive, readOnly);
    try {
      resolveOrder();
      for (Cond& c : conds) resolveCond(c);
      for (const FieldDef& c : calcDefs)
        if (st->fieldIndex(c.name) >= 0)
          throw DbError("La tabla «" + display + "» ya tiene el campo «" + c.name + "»");
    } catch (...) {
      auto s = std::move(st);
      st.reset();
      tag = -1;
      try {
        release(s, readOnly);
      } catch (const DbError&) {
        // The open's own failure is the one to report.
      }
      throw;
    }
    nFile = static_cast<int>(st->header.fields.size());
    nTotal = nFile + static_cast<int>(calcDefs.size());
    memoEdits.assign(st->header.fields.size(), std::nullopt);
    calcValues.assign(calcDefs.size(), std::string());
    state = State::Browse;
    view.clear();
    pos = -1;
    rebuildView();
    pos = view.empty() ? -1 : 0;
    bof = true;
    eof = view.empty();
    db->impl_->tables.insert(self);
    runCalc();
    notifyState();
    notifyData();
  }
};

Database::~Database() {
  try {
    close();
  } catch (...) {
  }
  for (Table* t : impl_->tables) t->impl_->db = nullptr;
}

Table::Table(Database* db) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  setDatabase(db);
}

Table::~Table() {
  try {
    close();
  } catch (...) {
  }
  if (impl_->db) impl_->db->impl_->tables.erase(this);
}

void Table::setDatabase(Database* db) {
  impl_->checkInactive();
  if (impl_->db) impl_->db->impl_->tables.erase(this);
  impl_->db = db;
  if (db) db->impl_->tables.insert(this);
}
Database* Table::database() const { return impl_->db; }

void Table::setTableName(const std::string& name) {
  impl_->checkInactive();
  impl_->tableName = name;
  impl_->display = bareName(name);
}
const std::string& Table::tableName() const { return impl_->tableName; }

void Table::setReadOnly(bool readOnly) {
  impl_->checkInactive();
  impl_->readOnly = readOnly;
}
bool Table::readOnly() const { return impl_->readOnly; }

void Table::open() { impl_->openWith(false); }
void Table::openExclusive() { impl_->openWith(true); }

void Table::close() {
  auto& d = *impl_;
  if (!d.st) return;
  d.state = State::Inactive;
  d.modified = false;
  d.view.clear();
  d.pos = -1;
  d.eof = d.bof = true;
  d.tag = -1;
  auto s = std::move(d.st);
  d.st.reset();
  d.nFile = 0;
  d.nTotal = static_cast<int>(d.calcDefs.size());
  std::exception_ptr failure;
  try {
    release(s, d.readOnly);
  } catch (...) {
    failure = std::current_exception();
  }
  d.notifyState();
  d.notifyData();
  if (failure) std::rethrow_exception(failure);
}

void Table::flush() {
  auto& d = *impl_;
  d.checkActive();
  if (d.readOnly || d.st->readOnly) return;
  d.st->syncFiles();
  if (d.st->mdxDirty && d.st->writeRefusal.empty()) d.st->writeIndex();
}

bool Table::active() const { return impl_->st != nullptr; }
Table::State Table::state() const { return impl_->state; }

int Table::fieldCount() const { return impl_->fileFields() + static_cast<int>(impl_->calcDefs.size()); }

const FieldDef& Table::fieldDef(int index) const {
  if (!impl_->st && index >= 0 && index < static_cast<int>(impl_->calcDefs.size()))
    return impl_->calcDefs[static_cast<std::size_t>(index)];
  impl_->checkField(index);
  return impl_->def(index);
}

int Table::fieldIndex(const std::string& name) const {
  auto& d = *impl_;
  if (d.st) {
    int i = d.st->fieldIndex(name);
    if (i >= 0) return i;
  }
  for (std::size_t i = 0; i < d.calcDefs.size(); ++i)
    if (iequals(d.calcDefs[i].name, name)) return d.fileFields() + static_cast<int>(i);
  return -1;
}

std::vector<std::string> Table::indexTagNames() const {
  impl_->checkActive();
  std::vector<std::string> out;
  for (const TagState& t : impl_->st->tags) out.push_back(t.def.name);
  return out;
}

std::vector<IndexDef> Table::indexDefs() const {
  impl_->checkActive();
  std::vector<IndexDef> out;
  for (const TagState& t : impl_->st->tags) out.push_back(t.def);
  return out;
}

void Table::addIndex(const IndexDef& def0) {
  auto& d = *impl_;
  d.checkWritable();
  if (!d.st->exclusive)
    throw DbError("La tabla «" + d.display + "» debe estar abierta en exclusiva para añadir un índice");
  IndexDef def = def0;
  if (def.field.empty()) def.field = def.name;
  if (def.name.empty()) def.name = def.field;
  if (d.st->tagIndex(def.name) >= 0)
    throw DbError("La tabla «" + d.display + "» ya tiene el índice «" + def.name + "»");
  int fi = d.st->fieldIndex(def.field);
  if (fi < 0) throw DbError("La tabla «" + d.display + "» no tiene el campo «" + def.field + "»");
  if (d.layout(fi).kind == FieldType::Memo)
    throw DbError("No se puede indexar el campo memo «" + def.field + "» de la tabla «" + d.display + "»");
  d.settle();
  SharedTable& s = *d.st;
  s.tags.push_back(s.makeTag(def, fi));
  try {
    s.computeKeys(s.tags.back());
    s.writeIndex();
  } catch (...) {
    s.tags.pop_back();
    s.undoOnDisk([&s] { s.writeTagFlags(); });
    // The index file may or may not hold the new tag (a failure after the
    // new file took its place): the next close writes it from the tags.
    s.mdxDirty = true;
    throw;
  }
}

void Table::emptyTable() {
  auto& d = *impl_;
  d.checkWritable();
  if (d.state != State::Browse) cancel();
  d.st->zap();
  d.rebuildView();
  d.pos = -1;
  d.eof = d.bof = true;
  d.runCalc();
  d.notifyData();
}

void Table::addCalculatedField(const FieldDef& def) {
  impl_->checkInactive();
  impl_->calcDefs.push_back(def);
  impl_->nTotal = static_cast<int>(impl_->calcDefs.size());
}

void Table::setIndexName(const std::string& tagName) {
  auto& d = *impl_;
  if (!d.st) {
    d.indexName = tagName;
    d.indexField.clear();
    return;
  }
  d.settle();
  std::string old = d.indexName;
  d.indexName = tagName;
  d.indexField.clear();
  try {
    d.resolveOrder();
  } catch (...) {
    d.indexName = old;
    d.resolveOrder();
    throw;
  }
  std::uint32_t before = d.currentRec();
  d.rebuildView();
  d.eof = d.bof = d.view.empty();
  d.afterMove(before);
  d.notifyData();
}
const std::string& Table::indexName() const { return impl_->indexName; }

void Table::setIndexFieldName(const std::string& field) {
  auto& d = *impl_;
  if (!d.st) {
    d.indexField = field;
    d.indexName.clear();
    return;
  }
  d.settle();
  std::string oldName = d.indexName;
  d.indexField = field;
  try {
    d.resolveOrder();
  } catch (...) {
    d.indexField.clear();
    d.indexName = oldName;
    d.resolveOrder();
    throw;
  }
  std::uint32_t before = d.currentRec();
  d.rebuildView();
  d.eof = d.bof = d.view.empty();
  d.afterMove(before);
  d.notifyData();
}

void Table::setFilter(const std::string& field, const std::string& value) {
  auto& d = *impl_;
  Impl::Cond c;
  c.field = field;
  c.value = value;
  if (d.st) {
    d.resolveCond(c);
    d.settle();
  }
  d.conds.push_back(c);
  if (d.st) {
    std::uint32_t before = d.currentRec();
    d.rebuildView();
    d.pos = d.view.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.view.empty();
    d.afterMove(before);
    d.notifyData();
  }
}

void Table::clearFilter() {
  auto& d = *impl_;
  if (d.st) d.settle();
  d.conds.clear();
  if (d.st) {
    std::uint32_t before = d.currentRec();
    d.rebuildView();
    d.pos = d.view.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.view.empty();
    d.afterMove(before);
    d.notifyData();
  }
}
bool Table::filtered() const { return !impl_->conds.empty(); }

void Table::first() {
  auto& d = *impl_;
  d.move([&] {
    d.pos = d.view.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.view.empty();
  });
}

void Table::last() {
  auto& d = *impl_;
  d.move([&] {
    d.pos = static_cast<int>(d.view.size()) - 1;
    d.eof = true;
    d.bof = d.view.empty();
  });
}

void Table::next() {
  auto& d = *impl_;
  d.move([&] {
    if (d.pos + 1 < static_cast<int>(d.view.size())) {
      ++d.pos;
      d.eof = false;
    } else {
      d.eof = true;
    }
    d.bof = d.view.empty();
  });
}

void Table::prior() {
  auto& d = *impl_;
  d.move([&] {
    if (d.pos > 0) {
      --d.pos;
      d.bof = false;
    } else {
      d.bof = true;
    }
    d.eof = d.view.empty();
  });
}

bool Table::eof() const { return impl_->eof; }
bool Table::bof() const { return impl_->bof; }
bool Table::isEmpty() const { return impl_->view.empty() && impl_->state != State::Insert; }
int Table::recordCount() const { return static_cast<int>(impl_->view.size()); }

int Table::rowIndex() const {
  if (impl_->state == State::Insert) return impl_->insertPos;
  return impl_->pos;
}

void Table::moveToRow(int index) {
  auto& d = *impl_;
  d.move([&] {
    if (d.view.empty()) {
      d.pos = -1;
      d.eof = d.bof = true;
    } else {
      d.pos = std::clamp(index, 0, static_cast<int>(d.view.size()) - 1);
      d.eof = d.bof = false;
    }
  });
}

long Table::recNo() const {
  auto& d = *impl_;
  if (d.state == State::Insert) return 0;
  std::uint32_t r = d.currentRec();
  return r == UINT32_MAX ? 0 : static_cast<long>(r) + 1;
}

bool Table::findKey(const std::string& key) {
  auto& d = *impl_;
  d.checkActive();
  if (d.tag < 0) throw DbError("La tabla «" + d.display + "» no está ordenada por un índice");
  d.settle();
  std::uint32_t before = d.currentRec();
  bool changed = d.sync();
  if (changed) d.notifyData();
  const TagState& t = d.st->tags[static_cast<std::size_t>(d.tag)];
  auto raw = d.keyRaw(t, key);
  if (!raw) return false;
  std::string k = detail::sortKey(t.spec, *raw, d.st->cp);
  int p = d.lowerKey(k);
  if (p >= static_cast<int>(d.view.size()) || t.keys[d.view[static_cast<std::size_t>(p)]] != k) return false;
  d.pos = p;
  d.eof = d.bof = false;
  d.afterMove(before);
  return true;
}

void Table::findNearest(const std::string& key) {
  auto& d = *impl_;
  d.checkActive();
  if (d.tag < 0) throw DbError("La tabla «" + d.display + "» no está ordenada por un índice");
  d.settle();
  std::uint32_t before = d.currentRec();
  bool changed = d.sync();
  if (changed) d.notifyData();
  if (d.view.empty()) return;
  const TagState& t = d.st->tags[static_cast<std::size_t>(d.tag)];
  std::string raw;
  if (t.expr || d.layout(t.field).kind == FieldType::String) {
    // A partial text key: blanks after it sort before any letter.
    raw = detail::encodeText(key, d.st->cp);
    raw.resize(static_cast<std::size_t>(t.spec.fieldLength), ' ');
  } else {
    auto r = d.keyRaw(t, key);
    if (!r) return;
    raw = *r;
  }
  int p = d.lowerKey(detail::sortKey(t.spec, raw, d.st->cp));
  if (p >= static_cast<int>(d.view.size())) p = static_cast<int>(d.view.size()) - 1;
  d.pos = p;
  d.eof = d.bof = false;
  d.afterMove(before);
}

void Table::refresh() {
  auto& d = *impl_;
  d.checkActive();
  d.settle();
  std::uint32_t before = d.currentRec();
  d.rebuildView();
  if (d.view.empty()) d.eof = d.bof = true;
  d.afterMove(before);
  if (d.currentRec() == before) d.runCalc();
  d.notifyData();
}

void Table::edit() {
  auto& d = *impl_;
  d.checkWritable();
  if (d.state == State::Edit || d.state == State::Insert) return;
  std::uint32_t before = d.currentRec();
  if (d.sync()) {
    d.notifyData();
    d.afterMove(before);
  }
  if (d.view.empty()) return insert();
  d.editRec = d.currentRec();
  d.buf.assign(d.st->rec(d.editRec), d.st->recLen());
  std::fill(d.memoEdits.begin(), d.memoEdits.end(), std::nullopt);
  d.state = State::Edit;
  d.modified = false;
  d.notifyState();
}


void Table::Impl::beginInsert(bool atEnd) {
  auto& d = *this;
  d.checkWritable();
  d.settle();
  std::uint32_t before = d.currentRec();
  if (d.sync()) {
    d.notifyData();
    d.afterMove(before);
  }
  d.insertPos = atEnd || d.pos < 0 ? static_cast<int>(d.view.size()) : d.pos;
  if (atEnd) {
    d.pos = static_cast<int>(d.view.size()) - 1;
    d.eof = true;
  }
  d.buf.assign(d.st->recLen(), ' ');
  std::fill(d.memoEdits.begin(), d.memoEdits.end(), std::nullopt);
  d.state = State::Insert;
  d.modified = false;
  std::fill(d.calcValues.begin(), d.calcValues.end(), std::string());
  d.notifyState();
  d.notifyData();
  if (d.self->onNewRecord) d.self->onNewRecord(*d.self);
  // What onNewRecord filled in are defaults: an insert left untouched by the
  // user is dropped on the next move, as with the grid's own keys.
  d.modified = false;
  d.runCalc();
}

void Table::insert() { impl_->beginInsert(false); }
void Table::append() { impl_->beginInsert(true); }

void Table::post() {
  auto& d = *impl_;
  d.checkActive();
  if (d.state != State::Edit && d.state != State::Insert) return;
  d.checkWritable();
  if (beforePost) beforePost(*this);
  if (d.state != State::Edit && d.state != State::Insert) return;  // cancelled by the handler
  SharedTable& s = *d.st;
  if (d.state == State::Edit && (d.editRec >= s.count || s.deleted(d.editRec))) d.rowGone();
  const bool fresh = d.viewGen == s.gen;
  const bool isNew = d.state == State::Insert;
  const std::uint32_t r = isNew ? s.count : d.editRec;
  // The cursor's own view follows its post at once; when it was already
  // behind the others' changes it is built again.
  int oldPos = -1;
  if (fresh && !isNew) oldPos = d.findInView(r);  // by the row's keys before the post
  // A post that fails leaves the files and the rows as they were; the
  // cursor stays in its edit, so that the user may try again or cancel.
  const SharedTable::MemoMark memos = s.memoMark();
  bool memoWritten = false;
  try {
    for (std::size_t i = 0; i < d.memoEdits.size(); ++i) {
      if (!d.memoEdits[i]) continue;
      const FieldLayout& f = s.header.fields[i];
      std::string ref(static_cast<std::size_t>(f.length), ' ');
      if (!d.memoEdits[i]->empty()) {
        memoWritten = true;
        std::string n = std::to_string(s.writeMemo(*d.memoEdits[i]));
        if (n.size() <= ref.size()) ref.replace(ref.size() - n.size(), n.size(), n);
      }
      std::memcpy(d.buf.data() + f.offset, ref.data(), ref.size());
    }
    d.buf[0] = isNew ? ' ' : s.rec(r)[0];
    s.writeRecord(r, d.buf.data(), d.tag);
  } catch (...) {
    if (memoWritten) s.backToMemoMark(memos);
    throw;
  }
  ++s.gen;
  s.mdxDirty = s.mdxDirty || !s.tags.empty();
  d.state = State::Browse;
  d.modified = false;
  std::fill(d.memoEdits.begin(), d.memoEdits.end(), std::nullopt);
  if (fresh) {
    if (oldPos >= 0) d.view.erase(d.view.begin() + oldPos);
    int at = -1;
    if (d.visible(r)) {
      auto it = std::lower_bound(d.view.begin(), d.view.end(), r,
                                 [&d](std::uint32_t a, std::uint32_t b) { return d.viewLess(a, b); });
      at = static_cast<int>(it - d.view.begin());
      d.view.insert(it, r);
    }
    d.viewGen = s.gen;
    if (at >= 0) d.pos = at;
    else if (d.view.empty()) d.pos = -1;
    else d.pos = std::clamp(oldPos >= 0 ? oldPos : d.insertPos, 0, static_cast<int>(d.view.size()) - 1);
  } else {
    d.rebuildView();
    int at = d.findInView(r);
    if (at >= 0) d.pos = at;
  }
  d.eof = d.bof = d.view.empty();
  d.runCalc();
  d.notifyState();
  d.notifyData();
  if (afterPost) afterPost(*this);
}

void Table::cancel() {
  auto& d = *impl_;
  if (d.state != State::Edit && d.state != State::Insert) return;
  const bool wasInsert = d.state == State::Insert;
  d.state = State::Browse;
  d.modified = false;
  std::fill(d.memoEdits.begin(), d.memoEdits.end(), std::nullopt);
  if (wasInsert && d.eof && !d.view.empty()) d.eof = false;
  d.runCalc();
  d.notifyState();
  d.notifyData();
}

void Table::remove() {
  auto& d = *impl_;
  d.checkWritable();
  if (d.state == State::Insert) return cancel();
  if (d.state == State::Edit) cancel();
  if (d.view.empty()) throw DbError("La tabla «" + d.display + "» está vacía");
  SharedTable& s = *d.st;
  const bool fresh = d.viewGen == s.gen;
  const std::uint32_t r = d.currentRec();
  if (r >= s.count || s.deleted(r)) d.rowGone();
  s.deleteRecord(r);
  ++s.gen;
  if (fresh) {
    d.view.erase(d.view.begin() + d.pos);
    d.viewGen = s.gen;
    if (d.pos >= static_cast<int>(d.view.size())) d.pos = static_cast<int>(d.view.size()) - 1;
  } else {
    d.rebuildView();
  }
  d.eof = d.bof = d.view.empty();
  d.runCalc();
  d.notifyData();
}

bool Table::modified() const { return impl_->modified; }

Field Table::field(const std::string& name) {
  int i = fieldIndex(name);
  if (i < 0) throw DbError("La tabla «" + impl_->display + "» no tiene el campo «" + name + "»");
  return Field(this, i);
}

Field Table::field(int index) {
  impl_->checkField(index);
  return Field(this, index);
}

std::string Table::textAt(int row, int field) const {
  auto& d = *impl_;
  if (!d.st) return {};
  d.checkField(field);
  if (d.state == State::Insert) {
    if (row == d.insertPos) return d.text(field);
    if (row > d.insertPos) --row;
  } else if (d.state == State::Edit && row == d.pos) {
    return d.text(field);
  }
  if (row < 0 || row >= static_cast<int>(d.view.size())) return {};
  const int savedRow = d.readRow;
  d.readRow = row;
  struct Restore {
    Impl& d;
    int row;
    std::vector<std::string> calc;
    ~Restore() {
      d.readRow = row;
      if (!calc.empty()) d.calcValues = std::move(calc);
    }
  } restore{d, savedRow, {}};
  if (d.isCalc(field)) {
    restore.calc = d.calcValues;
    d.runCalc();
  }
  return d.text(field);
}

void Table::addObserver(TableObserver* obs) {
  auto& v = impl_->observers;
  if (obs && std::find(v.begin(), v.end(), obs) == v.end()) v.push_back(obs);
}
void Table::removeObserver(TableObserver* obs) {
  auto& v = impl_->observers;
  v.erase(std::remove(v.begin(), v.end(), obs), v.end());
}
void Table::disableControls() { ++impl_->disabled; }
void Table::enableControls() {
  if (impl_->disabled == 0) return;
  if (--impl_->disabled == 0) impl_->notifyData();
}
bool Table::controlsDisabled() const { return impl_->disabled > 0; }

// ---------------------------------------------------------------------------
// Field

const std::string& Field::name() const {
  return table_->fieldDef(index_).name;
}
FieldType Field::type() const { return table_->fieldDef(index_).type; }
int Field::size() const { return table_->fieldDef(index_).size; }

bool Field::isNull() const { return table_->impl_->null(index_); }
std::string Field::asString() const { return table_->impl_->text(index_); }
std::string Field::asText() const {
  auto& d = *table_->impl_;
  d.checkField(index_);
  if (d.isCalc(index_)) return d.text(index_);
  switch (d.layout(index_).kind) {
    case FieldType::String:
    case FieldType::Memo: return d.text(index_);
    default: return detail::decodeText(detail::trim(d.rawField(index_)), d.st->cp);
  }
}
int Field::asInteger() const {
  double v = table_->impl_->number(index_);
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::llround(v));
}
double Field::asFloat() const { return table_->impl_->number(index_); }
bool Field::asBoolean() const { return table_->impl_->boolean(index_); }

void Field::setString(const std::string& value) { table_->impl_->setString(index_, value); }
void Field::setInteger(int value) {
  table_->impl_->setNumber(index_, value, std::to_string(value));
}
void Field::setFloat(double value) {
  table_->impl_->setNumber(index_, value, detail::numberText(value));
}
void Field::setBoolean(bool value) { table_->impl_->setBoolean(index_, value); }
void Field::clear() { table_->impl_->clear(index_); }

}  // namespace tarvel::dbase
