// The .mdx production index: round trips, the reading of an independent
// reader (libdbd-xbase-perl's index_dump and dbf_dump), and malformed files.
#include "dbase/mdx.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

using namespace tarvel::dbase;
using namespace tarvel::dbase::detail;
namespace fs = std::filesystem;

namespace {

// One code page serves encodeText, sortKey and writeMdx alike, so the order entries() computes is
// the order the engine writes.
constexpr CodePage kCp = CodePage::Cp1252;

// --- A small table: its fields, rows and the tags on it --------------------

struct Column {
  std::string name;
  char type;
  int length;
  int decimals;
  bool descending;  // of its tag
};

// Each column carries exactly one tag, named like the field it indexes; rows hold the raw field
// bytes in column order, already at the column's length.
struct Table {
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // field bytes, already padded

  std::vector<MdxTag> tags() const {
    std::vector<MdxTag> t;
    for (const Column& c : columns) t.push_back({c.name, c.name, KeySpec{c.type, c.length, c.decimals, c.descending}});
    return t;
  }
  // Every record in the order of each tag, sorted the way the engine does.
  std::vector<std::vector<MdxEntry>> entries() const {
    std::vector<std::vector<MdxEntry>> all;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      KeySpec spec{columns[c].type, columns[c].length, columns[c].decimals, columns[c].descending};
      std::vector<std::pair<std::string, MdxEntry>> keyed;
      // Record numbers are 1-based, the row index plus one, and each entry keeps the raw field
      // bytes beside the key it is sorted by.
      for (std::size_t r = 0; r < rows.size(); ++r)
        keyed.push_back({sortKey(spec, rows[r][c], kCp), MdxEntry{rows[r][c], static_cast<std::uint32_t>(r + 1)}});
      // stable_sort keeps equal keys in record-number order, so repeated names or blank numbers
      // still have a single expected position.
      std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
      std::vector<MdxEntry> e;
      for (auto& k : keyed) e.push_back(k.second);
      all.push_back(e);
    }
    return all;
  }
};

// Cuts to width, then blank-fills on the right, or on the left when right is set: pad("12", 6,
// true) gives four blanks then 12.
std::string pad(const std::string& s, int width, bool right = false) {
  std::string t = s.substr(0, static_cast<std::size_t>(width));
  std::string blanks(static_cast<std::size_t>(width) - t.size(), ' ');
  return right ? blanks + t : t + blanks;
}

// A dBase IV table file for the rows, so that the pair can be read by
// programs that need both.
void writeDbf(const fs::path& path, const Table& t) {
  // The 32-byte header starts with version byte 0x03 and holds, little-endian, the record count at
  // 4, header length at 8 and record length at 10; bytes 1 to 3 get fixed values.
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 124;
  h[2] = 9;
  h[3] = 1;
  auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [](std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  // One leading byte per record plus the field lengths: for studentTable 1+30+6+6+8+2 = 53. The
  // header length counts 32 bytes, 32 per field descriptor and the closing carriage return, 193
  // for five fields.
  int recordLength = 1;
  for (const Column& c : t.columns) recordLength += c.length;
  put32(h, 4, static_cast<std::uint32_t>(t.rows.size()));
  put16(h, 8, static_cast<std::uint32_t>(32 + 32 * t.columns.size() + 1));
  put16(h, 10, static_cast<std::uint32_t>(recordLength));
  h[28] = 0x01;  // has a production index
  h[29] = static_cast<char>(kSpanishAnsiDriver);
  // Each descriptor holds the name from byte 0, the type at 11, the length at 16 and the decimals
  // at 17, so a length must fit in one byte.
  for (const Column& c : t.columns) {
    std::string d(32, '\0');
    std::copy(c.name.begin(), c.name.end(), d.begin());
    d[11] = c.type;
    d[16] = static_cast<char>(c.length);
    d[17] = static_cast<char>(c.decimals);
    d[31] = 0x01;  // the field has a tag
    h += d;
  }
  h += '\r';
  for (const auto& row : t.rows) {
    // Every row begins with a blank, the byte not counted among the fields, then the padded field
    // bytes with no separators.
    h += ' ';
    for (const std::string& f : row) h += f;
  }
  // A 0x1A byte follows the last record.
  h += '\x1A';
  std::ofstream(path, std::ios::binary) << h;
}

struct TempDir {
  fs::path path;
  // The process id and test name keep concurrent runs apart; anything left from an earlier run is
  // removed before use, and the directory goes again when the object is destroyed.
  TempDir() {
    path = fs::temp_directory_path() / ("tarvel-mdx-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Both helpers use little-endian order, like put32 in writeDbf: set32(b, 0, 0x01020304) stores the
// bytes 04 03 02 01.
void set32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Levels of blocks of the first tag, following the first child down.
int depthOfFirstTag(const std::string& b) {
  // The four bytes at 544 give the first tag header's block number, times 512 for its offset; byte
  // 18 of that header is the size of each item in a block, and its first four bytes name the root
  // block.
  std::size_t header = get32(b, 544) * 512;
  std::size_t itemLength = b[header + 18];
  std::size_t page = get32(b, header);
  for (int depth = 1;; ++depth) {
    std::size_t off = page * 512;
    // A block keeps its key count in its first four bytes and its items from byte 8; the four
    // bytes just past the last key's item are read as a pointer, and zero there means the bottom
    // level, so the walk returns the levels counted.
    if (get32(b, off + 8 + get32(b, off) * itemLength) == 0) return depth;
    // Otherwise the first four bytes of the first item give the block of the first child.
    page = get32(b, off + 8);
  }
}

// Students: a character tag, a numeric tag, a descending numeric tag and a
// descending character tag.
Table studentTable(std::size_t rows, unsigned seed = 7) {
  // The seed fixes every random value, so the same row count and seed always give the same table.
  Table t;
  t.columns = {{"NOMBRE", 'C', 30, 0, false}, {"N", 'N', 6, 0, false},
               {"NALUM", 'N', 6, 0, true}, {"HORAS", 'N', 8, 2, false},
               {"GRUPO", 'C', 2, 0, true}};
  // Names mix accents, case, near duplicates and an empty one for the collation to order;
  // encodeText converts each one before it is padded to 30 bytes.
  const std::vector<std::string> names = {"Álvarez", "Muñoz", "Munoz", "Ñu", "Nz", "alvarez", "Pérez",
                                          "Abad", "Üriz", "Zamora", "Ana María", "Ana", ""};
  std::mt19937 rng(seed);
  for (std::size_t r = 0; r < rows; ++r) {
    std::string name = names[r % names.size()];
    // With more rows than names a random number is added to each name so keys differ; with 13 rows
    // or fewer each name appears as written.
    if (rows > names.size()) name += " " + std::to_string(rng() % 100000);
    // n spans -1000 to 999, NALUM 0 to 39, HORAS -200.00 to 799.99 with two decimals, and GRUPO a
    // single letter A to E padded to 2 bytes.
    int n = static_cast<int>(rng() % 2000) - 1000;
    double horas = static_cast<double>(rng() % 100000) / 100.0 - 200.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", horas);
    // Rows 3, 20, 37 and so on leave N blank.
    std::string nText = r % 17 == 3 ? "" : std::to_string(n);  // some blank numbers
    t.rows.push_back({pad(encodeText(name, kCp), 30), pad(nText, 6, true),
                      pad(std::to_string(rng() % 40), 6, true), pad(buf, 8, true),
                      pad(std::string(1, static_cast<char>('A' + rng() % 5)), 2)});
  }
  return t;
}

// Leading blanks are dropped before std::stod, and a blank field counts as 0.
double number(const std::string& text) {
  std::string t = text;
  t.erase(0, t.find_first_not_of(' '));
  return t.empty() ? 0.0 : std::stod(t);
}

// --- Round trips -----------------------------------------------------------

void expectSameContents(const Table& t, const MdxContents& c) {
  // Numeric tags come back as type N with a key length of 12, whatever the field length, and their
  // text may differ, so they are compared by value; character keys must match byte for byte, and
  // record numbers must follow entries() in order.
  std::vector<MdxTag> tags = t.tags();
  std::vector<std::vector<MdxEntry>> entries = t.entries();
  ASSERT_EQ(c.tags.size(), tags.size());
  ASSERT_EQ(c.entries.size(), tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE(tags[i].name);
    EXPECT_EQ(c.tags[i].name, tags[i].name);
    EXPECT_EQ(c.tags[i].field, tags[i].field);
    EXPECT_EQ(c.tags[i].key.descending, tags[i].key.descending);
    bool numeric = tags[i].key.fieldType == 'N';
    EXPECT_EQ(c.tags[i].key.fieldType, numeric ? 'N' : 'C');
    EXPECT_EQ(c.tags[i].key.fieldLength, numeric ? 12 : tags[i].key.fieldLength);
    ASSERT_EQ(c.entries[i].size(), entries[i].size());
    for (std::size_t k = 0; k < entries[i].size(); ++k) {
      EXPECT_EQ(c.entries[i][k].recno, entries[i][k].recno) << "entry " << k;
      if (numeric) {
        EXPECT_DOUBLE_EQ(number(c.entries[i][k].rawField), number(entries[i][k].rawField)) << "entry " << k;
      } else {
        EXPECT_EQ(c.entries[i][k].rawField, entries[i][k].rawField) << "entry " << k;
      }
    }
  }
}

TEST(Mdx, RoundTripOfEveryKindOfTag) {
  TempDir dir;
  // 0 and 1 rows cover the empty and single-entry trees, 13 uses each name once, and 5000 rows
  // give a tree of at least three levels.
  for (std::size_t rows : {std::size_t{0}, std::size_t{1}, std::size_t{13}, std::size_t{5000}}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Table t = studentTable(rows);
    fs::path mdx = dir.path / "alum.mdx";
    writeMdx(mdx, "alum", t.tags(), t.entries(), kCp);
    expectSameContents(t, readMdx(mdx));
    if (rows == 5000) {
      EXPECT_GE(depthOfFirstTag(readFile(mdx)), 3);
    }
    // Passing false reads only the tag list: every tag is there but no entries are loaded.
    MdxContents onlyTags = readMdx(mdx, false);
    EXPECT_EQ(onlyTags.tags.size(), t.columns.size());
    for (const auto& e : onlyTags.entries) EXPECT_TRUE(e.empty());
  }
}

TEST(Mdx, NumericKeysKeepTheirValue) {
  const std::vector<std::string> values = {
      "0", "", "-0", "7", "-7", "100", "-32768", "32767", "0.5", "-0.05", "0.001", "12.25",
      "123456789.12", "99999999999999999999", "-1000000", "1e5" /* read up to the 'e' */};
  Table t;
  t.columns = {{"V", 'N', 20, 2, false}};
  for (const auto& v : values) t.rows.push_back({pad(v, 20, true)});
  TempDir dir;
  writeMdx(dir.path / "t.mdx", "t", t.tags(), t.entries(), kCp);
  MdxContents c = readMdx(dir.path / "t.mdx");
  ASSERT_EQ(c.entries.size(), 1u);
  std::map<std::uint32_t, std::string> back;
  for (const auto& e : c.entries[0]) back[e.recno] = e.rawField;
  // Blank and -0 come back as 0 and 1e5 as 1; a value not in the map must come back with its text
  // unchanged.
  const std::map<std::string, std::string> expected = {
      {"", "0"}, {"-0", "0"}, {"1e5", "1"}, {"-0.05", "-0.05"}, {"0.5", "0.5"}, {"100", "100"},
      {"99999999999999999999", "99999999999999999999"}, {"123456789.12", "123456789.12"}};
  // Entries are found by record number, since a tag orders them by numeric value, not by row.
  for (std::size_t r = 0; r < values.size(); ++r) {
    auto it = expected.find(values[r]);
    EXPECT_EQ(back[static_cast<std::uint32_t>(r + 1)], it == expected.end() ? values[r] : it->second);
  }
}

TEST(Mdx, RefusesWhatItCannotWrite) {
  TempDir dir;
  fs::path mdx = dir.path / "t.mdx";
  auto attempt = [&](std::vector<MdxTag> tags, std::vector<std::vector<MdxEntry>> entries) {
    writeMdx(mdx, "t", tags, entries, kCp);
  };
  const MdxTag ok{"NOMBRE", "NOMBRE", KeySpec{'C', 10, 0, false}};
  // Refused in turn: a 101-byte key, an 11-letter tag name, an empty name, a memo field, a tag
  // without an entry list, record number 0, and 48 tags while 47 are accepted.
  EXPECT_THROW(attempt({{"NOMBRE", "NOMBRE", KeySpec{'C', 101, 0, false}}}, {{}}), DbError);
  EXPECT_THROW(attempt({{"NOMBRELARGO", "NOMBRE", ok.key}}, {{}}), DbError);
  EXPECT_THROW(attempt({{"", "NOMBRE", ok.key}}, {{}}), DbError);
  EXPECT_THROW(attempt({{"MEMO", "MEMO", KeySpec{'M', 10, 0, false}}}, {{}}), DbError);
  EXPECT_THROW(attempt({ok}, {}), DbError);
  EXPECT_THROW(attempt({ok}, {{MdxEntry{"x", 0}}}), DbError);
  EXPECT_THROW(attempt(std::vector<MdxTag>(48, ok), std::vector<std::vector<MdxEntry>>(48)), DbError);
  EXPECT_NO_THROW(attempt(std::vector<MdxTag>(47, ok), std::vector<std::vector<MdxEntry>>(47)));
  // None of the failed writes leaves a t.mdx.tmp file next to the target.
  EXPECT_FALSE(fs::exists(dir.path / "t.mdx.tmp"));
  // A path into a directory that does not exist is refused the same way.
  EXPECT_THROW(writeMdx(dir.path / "missing" / "t.mdx", "t", {ok}, {{}}, kCp), DbError);
}

// --- The independent reader ------------------------------------------------

std::string run(const std::string& command) {
  std::string out;
  // Collects the command's whole standard output; if popen fails the result is empty, and a
  // nonzero exit status fails the test without stopping it.
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  EXPECT_EQ(status, 0) << command;
  return out;
}

// index_dump prints each entry as the raw key, a blank, the record number and
// a newline; keys have a fixed length and may hold any byte.
std::vector<std::pair<std::string, std::uint32_t>> indexDump(const fs::path& mdx, const std::string& tag,
                                                             std::size_t keyLength) {
  // Keys may hold blanks, newlines or any byte, so each entry is cut at the known key length
  // instead of split on lines: the newline search starts past the key, and a missing blank after
  // the key is reported.
  std::string out = run("/usr/bin/index_dump --tag " + tag + " '" + mdx.string() + "'");
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t eol = out.find('\n', at + keyLength);
    if (eol == std::string::npos || out[at + keyLength] != ' ') {
      ADD_FAILURE() << "unexpected index_dump output at byte " << at;
      break;
    }
    entries.push_back({out.substr(at, keyLength),
                       static_cast<std::uint32_t>(std::stoul(out.substr(at + keyLength + 1, eol - at - keyLength - 1)))});
    at = eol + 1;
  }
  return entries;
}

// dbf_dump's view of the rows, by record number.
std::vector<std::vector<std::string>> dbfDump(const fs::path& dbf) {
  // Bytes 1 and 2 separate fields and records, since no generated field holds them; a last record
  // with no separator runs to the end of the output.
  std::string out = run("/usr/bin/dbf_dump --fs '\x01' --rs '\x02' '" + dbf.string() + "'");
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\x02', at);
    if (end == std::string::npos) end = out.size();
    std::vector<std::string> fields;
    std::stringstream line(out.substr(at, end - at));
    std::string f;
    while (std::getline(line, f, '\x01')) fields.push_back(f);
    rows.push_back(fields);
    at = end + 1;
  }
  return rows;
}

void crossCheck(const Table& t, const fs::path& dir) {
  fs::path dbf = dir / "alum.dbf", mdx = dir / "alum.mdx";
  writeDbf(dbf, t);
  writeMdx(mdx, "alum", t.tags(), t.entries(), kCp);

  // The tag list (index_dump prints it sorted).
  std::vector<std::string> names;
  for (const Column& c : t.columns) names.push_back(c.name);
  std::sort(names.begin(), names.end());
  std::string list;
  for (const auto& n : names) list += n + "\n";
  EXPECT_EQ(run("/usr/bin/index_dump '" + mdx.string() + "'"), list);

  // dbf_dump's rows sit at record number minus one, so each index entry can be checked against the
  // table as the other program reads it.
  std::vector<std::vector<std::string>> rows = dbfDump(dbf);
  ASSERT_EQ(rows.size(), t.rows.size());
  std::vector<std::vector<MdxEntry>> written = t.entries();
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    const Column& col = t.columns[c];
    SCOPED_TRACE(col.name);
    bool numeric = col.type == 'N';
    // Numeric keys take 12 bytes in the index, whatever the field length; character keys are as
    // long as the field.
    auto dumped = indexDump(mdx, col.name, numeric ? 12 : static_cast<std::size_t>(col.length));
    ASSERT_EQ(dumped.size(), t.rows.size());
    for (std::size_t k = 0; k < dumped.size(); ++k) {
      std::uint32_t recno = dumped[k].second;
      ASSERT_GE(recno, 1u);
      ASSERT_LE(recno, rows.size());
      EXPECT_EQ(recno, written[c][k].recno) << "entry " << k;
      const std::string& field = rows[recno - 1][c];
      if (numeric) {
        // The record's value as the other program reads it, in tag order.
        if (k > 0) {
          // Numeric key bytes are not text, so the order is checked on the field values: each one
          // must be at least the previous one, or at most for a descending tag.
          double prev = number(rows[dumped[k - 1].second - 1][c]), cur = number(field);
          if (col.descending) EXPECT_GE(prev, cur) << "entry " << k;
          else EXPECT_LE(prev, cur) << "entry " << k;
        }
      } else {
        // find_last_not_of on the all-blank key of the empty name gives npos, and npos + 1 wraps
        // to 0, so the key empties and matches dbf_dump's empty field.
        std::string key = dumped[k].first;
        key.erase(key.find_last_not_of(' ') + 1);
        EXPECT_EQ(key, field) << "entry " << k;  // dbf_dump trims trailing blanks
      }
    }
  }
}

TEST(MdxCrossCheck, IndexDumpWalksEveryTagInOrder) {
  // Without the tool the test stops here with a hint, before any command runs.
  ASSERT_TRUE(fs::exists("/usr/bin/index_dump")) << "libdbd-xbase-perl is missing (scripts/setup)";
  TempDir dir;
  crossCheck(studentTable(40), dir.path);
}

TEST(MdxCrossCheck, SeveralLevelsOfBlocks) {
  TempDir dir;
  // 3000 rows and another seed give the reader a tree of several levels to walk.
  Table t = studentTable(3000, 11);
  crossCheck(t, dir.path);
}

TEST(MdxCrossCheck, EmptyTable) {
  TempDir dir;
  Table t = studentTable(0);
  fs::path mdx = dir.path / "alum.mdx";
  writeDbf(dir.path / "alum.dbf", t);
  writeMdx(mdx, "alum", t.tags(), t.entries(), kCp);
  // With no rows, each tag must dump nothing at all.
  for (const Column& c : t.columns) EXPECT_EQ(run("/usr/bin/index_dump --tag " + c.name + " '" + mdx.string() + "'"), "");
}

// --- Malformed files -------------------------------------------------------

std::string validFile(std::size_t rows) {
  // The bytes are read before the temporary directory is removed at the end of this function.
  TempDir dir;
  Table t = studentTable(rows);
  writeMdx(dir.path / "x.mdx", "x", t.tags(), t.entries(), kCp);
  return readFile(dir.path / "x.mdx");
}

TEST(MdxMalformed, GivesDbError) {
  const std::string good = validFile(300);
  ASSERT_NO_THROW(readMdxBytes(good));
  // Tag entries lie 32 bytes apart from byte 544, each giving the block of a tag header, whose
  // first four bytes give the root block.
  const std::size_t tagHeader = get32(good, 544) * 512;  // first tag: NOMBRE
  const std::size_t root = get32(good, tagHeader) * 512;
  const std::size_t numericHeader = get32(good, 544 + 32) * 512;  // second tag: N
  // The four bytes at 248 of the numeric tag header are read as a block number; the cases below
  // take its first item's record number at +8 and its key from +12.
  const std::size_t numericLeaf = get32(good, numericHeader + 248) * 512;
  // Several cases change the root's children, which needs the root to be an interior block; 36
  // stands where depthOfFirstTag reads the item length.
  ASSERT_NE(get32(good, root + 8 + get32(good, root) * 36), 0u) << "the root should be an interior block";

  // Each case damages its own copy of the good file in one place, whether the file header, the tag
  // table, the first tag's header or blocks, or a numeric key, and each must end in DbError.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"shorter than the header", [](std::string& b) { b.resize(100); }},
      {"cut inside the tree", [](std::string& b) { b.resize(b.size() - 1500); }},
      {"block size", [](std::string& b) { b[22] = 7; }},
      {"tag entry length", [](std::string& b) { b[26] = 40; }},
      {"tag count", [](std::string& b) { b[28] = static_cast<char>(200); }},
      {"tag header past the end", [](std::string& b) { set32(b, 544, 0x00FFFFFF); }},
      {"tag header inside the file header", [](std::string& b) { set32(b, 544, 1); }},
      {"key length", [&](std::string& b) { b[tagHeader + 12] = 0; b[tagHeader + 13] = 0; }},
      {"item length", [&](std::string& b) { b[tagHeader + 18] = 4; }},
      {"key type", [&](std::string& b) { b[tagHeader + 9] = 'X'; }},
      {"root past the end", [&](std::string& b) { set32(b, tagHeader, 0x7FFFFFFF); }},
      {"root zero", [&](std::string& b) { set32(b, tagHeader, 0); }},
      {"absurd key count", [&](std::string& b) { set32(b, root, 0xFFFFFFF0); }},
      {"child past the end", [&](std::string& b) { set32(b, root + 8, 99999); }},
      {"a block that points at itself", [&](std::string& b) { set32(b, root + 8, static_cast<std::uint32_t>(root / 512)); }},
      {"a block reached twice", [&](std::string& b) { set32(b, root + 8 + 36, get32(b, root + 8)); }},
      {"record number zero", [&](std::string& b) { set32(b, get32(b, tagHeader + 248) * 512 + 8, 0); }},
      {"bad digit in a numeric key", [&](std::string& b) { b[numericLeaf + 8 + 4 + 2] = static_cast<char>(0xFF); b[numericLeaf + 8 + 4 + 1] = static_cast<char>(0x29); }},
      {"digit count in a numeric key", [&](std::string& b) { b[numericLeaf + 8 + 4 + 1] = static_cast<char>(0x7D); }},
  };
  for (const auto& c : cases) {
    std::string bad = good;
    c.damage(bad);
    EXPECT_THROW(readMdxBytes(bad), DbError) << c.what;
  }
  // Damage to the tree does not matter when only the tags are read.
  std::string bad = good;
  // A huge key count in the root would break a walk of the tree, yet reading only the tags must
  // still succeed.
  set32(bad, root, 0xFFFFFFF0);
  EXPECT_NO_THROW(readMdxBytes(bad, false));
}

TEST(MdxMalformed, FileNamedInTheMessage) {
  TempDir dir;
  // Too short to be an index; the error text must hold the file's name.
  std::ofstream(dir.path / "roto.mdx", std::ios::binary) << "not an index";
  try {
    readMdx(dir.path / "roto.mdx");
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("roto.mdx"), std::string::npos) << e.what();
  }
  // A missing file is reported through DbError as well.
  EXPECT_THROW(readMdx(dir.path / "missing.mdx"), DbError);
}

// Random damage anywhere: either an error or a result, never a crash (the
// sanitizer build runs this too).
TEST(MdxMalformed, RandomDamageNeverCrashes) {
  const std::string good = validFile(120);
  std::mt19937 rng(2024);
  int errors = 0;
  // 3000 rounds, each writing 1 to 8 random bytes at random places; every tenth round also cuts
  // the file to a random length, possibly zero.
  for (int round = 0; round < 3000; ++round) {
    std::string bad = good;
    int flips = 1 + static_cast<int>(rng() % 8);
    for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] = static_cast<char>(rng());
    if (round % 10 == 0) bad.resize(rng() % bad.size());
    // Only DbError is caught, so any other exception or a crash fails the test.
    try {
      readMdxBytes(bad);
    } catch (const DbError&) {
      ++errors;
    }
  }
  // At least one round must be found damaged, so a reader that accepts everything cannot pass.
  EXPECT_GT(errors, 0);
}

}  // namespace
