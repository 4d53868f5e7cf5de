/*
 * Reads and writes the byte layouts of dBase tables and memo files. parseDbfHeader turns a .dbf's
 * first bytes into a DbfHeader giving each field's kind, width and offset in the record,
 * recordArea cuts out the rows the header counts, and buildDbfHeader writes a header back in the
 * 32-byte-descriptor form. parseNumber, formatNumber and numberText carry numbers between a
 * field's raw text and a double. memoBlockOf reads a memo field's block number, readMemo fetches
 * that block's text from the .dbt, and buildMemoBlocks lays text out as whole blocks; failures are
 * DbErrors naming the file.
 */
#include "dbase/dbf_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tarvel::dbase::detail {

namespace {

// Little-endian unsigned read of four bytes at `at`; the caller keeps at+4 within `b`. Bytes 01 02
// 00 00 give 513.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
int le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(char* p, int v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// For bytes that are not a dBase header at all; damaged() is for a recognised header whose
// contents do not hold together.
[[noreturn]] void notDbase(const std::string& fileName) {
  throw DbError("«" + fileName + "» no es una tabla dBase");
}
[[noreturn]] void damaged(const std::string& fileName, const std::string& what) {
  throw DbError("«" + fileName + "» no es una tabla dBase válida: " + what);
}

// An 'N' field is Float only with decimals above zero: N(5,0) is SmallInt, N(8,2) is Float;
// letters not listed become Unknown.
FieldType kindOf(char type, int decimals) {
  switch (type) {
    case 'C': return FieldType::String;
    case 'N': return decimals > 0 ? FieldType::Float : FieldType::SmallInt;
    case 'F': return FieldType::Float;
    case 'L': return FieldType::Boolean;
    case 'M': return FieldType::Memo;
    case 'D': return FieldType::Date;
    default: return FieldType::Unknown;
  }
}

}  // namespace

DbfHeader parseDbfHeader(std::string_view bytes, const std::string& fileName) {
  if (bytes.size() < 32) notDbase(fileName);
  DbfHeader h;
  h.version = static_cast<std::uint8_t>(bytes[0]);
  // 0x04 and 0x8C are read as level 7 headers, with 48-byte descriptors starting at byte 68; any
  // other version byte not listed is refused.
  switch (h.version) {
    case 0x03: case 0x83: case 0x8B: case 0xCB: break;
    case 0x04: case 0x8C: h.level7 = true; break;
    default: notDbase(fileName);
  }
  int month = static_cast<unsigned char>(bytes[2]);
  int day = static_cast<unsigned char>(bytes[3]);
  // A last-update month above 12 or day above 31 is taken as a sign that the file is no dBase
  // table.
  if (month > 12 || day > 31) notDbase(fileName);
  h.recordCount = le32(bytes, 4);
  h.headerLength = le16(bytes, 8);
  h.recordLength = le16(bytes, 10);
  h.productionMdx = bytes[28] != 0;
  h.driver = static_cast<std::uint8_t>(bytes[29]);

  const std::size_t start = h.level7 ? 68 : 32;
  const std::size_t desc = h.level7 ? 48 : 32;
  const std::size_t nameLen = h.level7 ? 32 : 11;
  // headerLength must leave room for the terminator after the first descriptor and lie within
  // `bytes`, so every descriptor read below stays inside the buffer.
  if (static_cast<std::size_t>(h.headerLength) < start + 1 ||
      static_cast<std::size_t>(h.headerLength) > bytes.size())
    damaged(fileName, "longitud de cabecera incorrecta");
  if (h.recordLength < 2) damaged(fileName, "longitud de registro incorrecta");

  const int maxFields = h.level7 ? kMaxFieldsLevel7 : kMaxFields;
  // Field offsets start at 1 because byte 0 of each record is its deletion flag.
  int offset = 1;
  std::size_t pos = start;
  const std::size_t end = static_cast<std::size_t>(h.headerLength);
  while (pos < end && bytes[pos] != '\x0D') {
    if (pos + desc > end) damaged(fileName, "descriptor de campo incompleto");
    if (static_cast<int>(h.fields.size()) >= maxFields)
      damaged(fileName, "demasiados campos");
    std::string_view d = bytes.substr(pos, desc);
    FieldLayout f;
    std::string_view name = d.substr(0, nameLen);
    auto nul = name.find('\0');
    if (nul != std::string_view::npos) name = name.substr(0, nul);
    f.name = std::string(trim(name));
    if (f.name.empty()) damaged(fileName, "campo sin nombre");
    f.type = d[nameLen];
    if (h.level7) {
      f.length = static_cast<unsigned char>(d[33]);
      f.decimals = static_cast<unsigned char>(d[34]);
      f.tagFlag = d[37] != 0;
    } else {
      f.length = static_cast<unsigned char>(d[16]);
      f.decimals = static_cast<unsigned char>(d[17]);
      f.tagFlag = d[31] != 0;
    }
    if (f.length == 0) damaged(fileName, "campo «" + f.name + "» de longitud 0");
    // Decimals that are not below the width are dropped for every type but 'C': N with width 3 and
    // 5 decimals becomes 3 and 0, and so SmallInt.
    if (f.decimals >= f.length && f.type != 'C') f.decimals = 0;
    f.kind = kindOf(f.type, f.decimals);
    f.offset = offset;
    offset += f.length;
    // Widths 5 and 6 give offsets 1 and 6 and end at 12, so a record length of 11 is refused while
    // 12 passes.
    if (offset > h.recordLength)
      damaged(fileName, "los campos no caben en el registro");
    h.fields.push_back(std::move(f));
    pos += desc;
  }
  if (h.fields.empty()) damaged(fileName, "no tiene campos");
  return h;
}

// parseDbfHeader already required headerLength to be no larger than the bytes, which keeps `have`
// from going below zero. The product is taken in 64 bits so a huge count cannot wrap. Bytes after
// the counted records, such as the end-of-file mark, are left out.
std::string_view recordArea(std::string_view bytes, const DbfHeader& header,
                            const std::string& fileName) {
  const std::uint64_t need = static_cast<std::uint64_t>(header.recordCount) *
                             static_cast<std::uint64_t>(header.recordLength);
  const std::uint64_t have = bytes.size() - static_cast<std::uint64_t>(header.headerLength);
  if (need > have) damaged(fileName, "el fichero está truncado");
  return bytes.substr(static_cast<std::size_t>(header.headerLength), static_cast<std::size_t>(need));
}

// Writes only bytes 1 to 7: the date as years since 1900 kept to its low byte, then month and day,
// then the record count. Byte 0, the version, is left to the caller.
void stampHeader(char* first8, std::uint32_t recordCount) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  first8[1] = static_cast<char>(tm.tm_year & 0xFF);  // years since 1900
  first8[2] = static_cast<char>(tm.tm_mon + 1);
  first8[3] = static_cast<char>(tm.tm_mday);
  put32(first8 + 4, recordCount);
}

// Always writes the 32-byte layout and rewrites level7, headerLength, each field's offset and
// recordLength in `h`. Three fields give a header of 32+96+1 = 129 bytes; widths 10 and 8 give a
// record of 19. Names are cut to 10 bytes, so byte 10 stays zero.
std::string buildDbfHeader(DbfHeader& h) {
  const int n = static_cast<int>(h.fields.size());
  h.level7 = false;
  h.headerLength = 32 + 32 * n + 1;
  std::string out(static_cast<std::size_t>(h.headerLength), '\0');
  out[0] = static_cast<char>(h.version);
  stampHeader(out.data(), h.recordCount);
  int offset = 1;
  for (int i = 0; i < n; ++i) {
    FieldLayout& f = h.fields[static_cast<std::size_t>(i)];
    char* d = out.data() + 32 + 32 * i;
    std::memcpy(d, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    d[31] = f.tagFlag ? 1 : 0;
    f.offset = offset;
    offset += f.length;
  }
  h.recordLength = offset;
  put16(out.data() + 8, h.headerLength);
  put16(out.data() + 10, h.recordLength);
  out[28] = h.productionMdx ? 1 : 0;
  out[29] = static_cast<char>(h.driver);
  out[static_cast<std::size_t>(h.headerLength) - 1] = '\x0D';
  return out;
}

// Strips trailing spaces and NULs, while trim strips only spaces at the front.
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}
std::string_view trim(std::string_view s) {
  s = trimRight(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}
bool isBlank(std::string_view raw) { return trimRight(raw).empty(); }

// The '+' is removed because from_chars does not accept it. Reading stops at the first character
// that cannot belong to the number, and text that does not start as a number, such as "*****",
// gives 0.
double parseNumber(std::string_view raw) {
  raw = trim(raw);
  if (!raw.empty() && raw.front() == '+') raw.remove_prefix(1);
  if (raw.empty()) return 0;
  double v = 0;
  auto [p, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return 0;
  (void)p;
  return v;
}

// Right-aligns the number in `length` characters, or gives nullopt when it does not fit. For
// example, 3.14159 with width 6 and 2 decimals gives "  3.14", and 12345 in width 4 gives nullopt.
// The 1e300 limit keeps the printed text inside the 400-byte buffer.
std::optional<std::string> formatNumber(double value, int length, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[400];
  int n;
  if (decimals > 0) {
    if (std::fabs(value) >= 1e300) return std::nullopt;
    n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  } else {
    double r = std::round(value);
    if (std::fabs(r) >= 1e300) return std::nullopt;
    n = std::snprintf(buf, sizeof buf, "%.0f", r);
    // -0.4 rounds to negative zero, which prints as "-0"; it is written "0" instead.
    if (n == 2 && buf[0] == '-' && buf[1] == '0') n = std::snprintf(buf, sizeof buf, "0");
  }
  if (n <= 0 || n > length) return std::nullopt;
  return std::string(static_cast<std::size_t>(length - n), ' ') + std::string(buf, static_cast<std::size_t>(n));
}

// Zero and non-finite values give "0"; 2.5 gives "2.5" and 0.1 gives "0.1".
std::string numberText(double value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  char buf[400];
  // Shortest text that reads back as the same value, never with an exponent
  // (numeric fields hold none).
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// The next free block is at byte 0 and the block size at byte 20; a size below 64 falls back to
// kMemoBlockSize.
DbtInfo parseDbtHeader(std::string_view dbt, const std::string& fileName) {
  DbtInfo info;
  if (dbt.size() < 24)
    throw DbError("El fichero de memos «" + fileName + "» está dañado");
  info.nextBlock = le32(dbt, 0);
  int bs = le16(dbt, 20);
  info.blockSize = (bs >= 64) ? bs : kMemoBlockSize;
  return info;
}

// Block 0 is refused, and the offset is computed in 64 bits. The dBase IV form's length includes
// its 8-byte prefix: a length of 13 holds 5 bytes of text. The check keeps that text inside the
// file.
std::string readMemo(std::string_view dbt, const DbtInfo& info, std::uint32_t block,
                     const std::string& fileName) {
  auto bad = [&]() -> DbError {
    return DbError("El fichero de memos «" + fileName + "» está dañado (bloque " +
                   std::to_string(block) + ")");
  };
  const std::uint64_t at = static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(info.blockSize);
  if (block == 0 || at >= dbt.size()) throw bad();
  std::string_view rest = dbt.substr(static_cast<std::size_t>(at));
  if (rest.size() >= 8 && static_cast<unsigned char>(rest[0]) == 0xFF &&
      static_cast<unsigned char>(rest[1]) == 0xFF && rest[2] == 0x08 && rest[3] == 0x00) {
    std::uint32_t len = le32(rest, 4);
    if (len < 8 || len - 8 > rest.size() - 8) throw bad();
    std::string_view text = rest.substr(8, len - 8);
    return std::string(text);
  }
  // dBase III memo: text up to the first 0x1A.
  auto end = rest.find('\x1A');
  if (end == std::string_view::npos) throw bad();
  return std::string(rest.substr(0, end));
}

// The next free block starts at 1 because block 0 is this header. Up to 8 bytes of the table's
// base name are written at byte 8, and the result is one block long.
std::string buildDbtHeader(const std::string& dbfBaseName) {
  std::string h(kMemoBlockSize, '\0');
  put32(h.data(), 1);
  std::memcpy(h.data() + 8, dbfBaseName.data(), std::min<std::size_t>(dbfBaseName.size(), 8));
  put16(h.data() + 20, kMemoBlockSize);
  return h;
}

// The stored length counts the 8-byte prefix but not the 0x1F. With blocks of 512, 100 bytes of
// text take 8+100+1 = 109 bytes, padded to one block, and 600 bytes take two.
std::string buildMemoBlocks(std::string_view text, int blockSize) {
  std::string out;
  out.reserve(text.size() + 16);
  out.append("\xFF\xFF\x08\x00", 4);
  char len[4];
  put32(len, static_cast<std::uint32_t>(text.size() + 8));
  out.append(len, 4);
  out.append(text);
  // A field terminator after the text: readers that ignore the length stop here.
  out.push_back('\x1F');
  std::size_t bs = static_cast<std::size_t>(blockSize);
  out.resize((out.size() + bs - 1) / bs * bs, '\0');
  return out;
}

// A blank or unreadable field gives 0, the block number that readMemo refuses.
std::uint32_t memoBlockOf(std::string_view raw) {
  raw = trim(raw);
  if (raw.empty()) return 0;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (ec != std::errc()) return 0;
  (void)p;
  return v;
}

}  // namespace tarvel::dbase::detail
