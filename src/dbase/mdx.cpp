// The dBase IV production index (.mdx), version 2.
//
// File layout (pages of 512 bytes, blocks of two pages):
//   pages 0-3   file header (544 bytes) and the table of up to 47 tag entries
//   per tag     one header block, then its B-tree blocks: full leaves first,
//               then each level of interior blocks, the root last
// A tree block holds a key count, the page of its left neighbour, and items
// of (4-byte pointer, key) padded to a multiple of 4 bytes. In a leaf the
// pointer is the record number and the 4 bytes after the last item are zero;
// an interior block with n keys has n + 1 child pointers, the last one in
// those trailing 4 bytes, and each key is the last key of its child.
//
// The whole file is built in memory and written aside (platform/aside.hpp):
// under a hidden name that then replaces the old file, so that a failed
// write never leaves a torn index.
#include "dbase/mdx.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "dbase/dbase.hpp"
#include "dbase/file_errors.hpp"
#include "platform/aside.hpp"

namespace tarvel::dbase::detail {

namespace {

constexpr std::size_t kPage = 512;
constexpr std::uint32_t kPagesPerBlock = 2;
constexpr std::size_t kBlock = kPage * kPagesPerBlock;
// Four pages: the file header, then a tag table of 47 entries of 32 bytes starting at offset 544,
// which ends exactly at 2048.
constexpr std::size_t kHeaderBytes = 2048;  // file header and tag table: pages 0-3
constexpr std::uint32_t kFirstFreePage = kHeaderBytes / kPage;
constexpr std::size_t kTagTableOffset = 544;
constexpr std::size_t kTagEntryLength = 32;
constexpr std::size_t kMaxTags = 47;
constexpr int kMaxCharKey = 100;  // the dBase IV limit of a key
constexpr std::size_t kMaxExpression = 220;
constexpr std::size_t kMaxTagName = 10;
// Depth limit of the reader's walk; a deeper tree is reported as malformed.
constexpr std::size_t kMaxDepth = 32;

// Tag header fields.
constexpr std::size_t kThRoot = 0, kThSize = 4, kThFormat = 8, kThType = 9, kThMark = 11,
                      kThKeyLength = 12, kThKeysPerBlock = 14, kThSecondType = 16,
                      kThItemLength = 18, kThSerial = 20, kThUnique = 23, kThExpression = 24,
                      kThHasFor = 245, kThHasKeys = 246, kThFirstLeaf = 248, kThLastLeaf = 252, kThDate = 257,
                      kThPlainField = 480;
// Tag format flags, shared by the tag header's format byte and, for kFormatField, the tag table
// entry.
constexpr std::uint8_t kFormatField = 0x10;
constexpr std::uint8_t kFormatDescending = 0x08;
constexpr std::uint8_t kFormatUnique = 0x40;

// Every integer in the file is little-endian, whatever the host's byte order.
void put16(std::string& b, std::size_t off, std::uint32_t v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint8_t get8(std::string_view b, std::size_t off) { return static_cast<std::uint8_t>(b[off]); }
std::uint32_t get16(std::string_view b, std::size_t off) { return get8(b, off) | (get8(b, off + 1) << 8); }
std::uint32_t get32(std::string_view b, std::size_t off) {
  return get16(b, off) | (static_cast<std::uint32_t>(get16(b, off + 2)) << 16);
}

[[noreturn]] void malformed(const std::string& what) { throw DbError(what); }

struct Today {
  std::uint8_t yy = 0, mm = 1, dd = 1;
};
// The year byte holds years since 1900, cut to one byte; the month is stored 1-based.
Today today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {static_cast<std::uint8_t>(tm.tm_year % 256), static_cast<std::uint8_t>(tm.tm_mon + 1),
          static_cast<std::uint8_t>(tm.tm_mday)};
}

// --- Numeric keys: 12 bytes of BCD -----------------------------------------
// byte 0   52 + the power of ten of the first significant digit's place
//          (number of digits before the point; minus the zeros after it)
// byte 1   digit count << 2, | 0x01, | 0x80 when negative
// 2-11     the significant digits, two per byte, high nibble first

constexpr std::size_t kNumericKey = 12;
// Zero is stored with byte 0 equal to this bias, that is, with power 0.
constexpr int kBcdBias = 52;
constexpr std::size_t kBcdDigits = 20;

// Leading blanks, NULs and one sign are skipped, and reading stops at the first other character.
// Example "  -12.50": integer part "12", fraction "5", power 2, digits "125". Byte 0 becomes 54,
// byte 1 becomes 3<<2 | 0x01 | 0x80 = 0x8D, and the digit bytes are 0x12 and 0x50.
std::string toBcd(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\0')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string intPart, fracPart;
  bool dot = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') (dot ? fracPart : intPart).push_back(c);
    else if (c == '.' && !dot) dot = true;
    else break;
  }
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
  while (!fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();

  std::string digits;
  int power = 0;
  if (!intPart.empty()) {
    power = static_cast<int>(intPart.size());
    digits = intPart + fracPart;
  } else {
    // With no integer part, the fraction's leading zeros lower the power: "0.005" gives power -2
    // and digits "5".
    std::size_t zeros = std::min(fracPart.find_first_not_of('0'), fracPart.size());
    power = -static_cast<int>(zeros);
    digits = fracPart.substr(zeros);
  }
  std::string key(kNumericKey, '\0');
  if (digits.empty()) {  // zero, never negative
    key[0] = static_cast<char>(kBcdBias);
    key[1] = 0x01;
    return key;
  }
  // More than 20 significant digits are cut, not rounded. The power is clamped so that byte 0
  // stays within 0..255.
  if (digits.size() > kBcdDigits) digits.resize(kBcdDigits);
  power = std::clamp(power, -kBcdBias, 255 - kBcdBias);
  key[0] = static_cast<char>(kBcdBias + power);
  key[1] = static_cast<char>((digits.size() << 2) | 0x01 | (negative ? 0x80 : 0));
  for (std::size_t d = 0; d < digits.size(); ++d) {
    auto nibble = static_cast<unsigned char>(digits[d] - '0');
    char& byte = key[2 + d / 2];
    byte = static_cast<char>(static_cast<unsigned char>(byte) | (d % 2 == 0 ? nibble << 4 : nibble));
  }
  return key;
}

// Reverses toBcd into plain decimal text, dropping trailing zeros only after the point. Digits
// "125" with power 2 give "12.5", "12" with power 5 gives "12000", and "5" with power -1 gives
// "0.05".
std::string fromBcd(std::string_view key) {
  int power = get8(key, 0) - kBcdBias;
  // The count is a 5-bit field, so values up to 31 can appear; those above 20 are rejected.
  std::size_t count = (get8(key, 1) >> 2) & 0x1F;
  bool negative = (get8(key, 1) & 0x80) != 0;
  if (count > kBcdDigits) malformed("número de dígitos imposible en una clave numérica");
  std::string digits;
  for (std::size_t d = 0; d < count; ++d) {
    unsigned byte = get8(key, 2 + d / 2);
    unsigned nibble = d % 2 == 0 ? byte >> 4 : byte & 0x0F;
    if (nibble > 9) malformed("dígito no válido en una clave numérica");
    digits.push_back(static_cast<char>('0' + nibble));
  }
  while (!digits.empty() && digits.back() == '0' && power < static_cast<int>(digits.size())) digits.pop_back();
  if (digits.find_first_not_of('0') == std::string::npos) return "0";
  std::string text;
  if (power <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-power), '0') + digits;
  } else if (static_cast<std::size_t>(power) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(power) - digits.size(), '0');
  } else {
    text = digits.substr(0, static_cast<std::size_t>(power)) + "." + digits.substr(static_cast<std::size_t>(power));
  }
  return negative ? "-" + text : text;
}

// --- Date keys: the Julian day number as a little-endian double ------------

constexpr std::size_t kDateKey = 8;

// Example: "20000101" gives day 2451545. Blank or non-digit dates, and months or days out of
// range, key as 0.0, which fromJulian reads back as eight blanks.
std::string toJulian(std::string_view text) {
  double day = 0;  // blank or unreadable dates
  if (text.size() >= 8 && std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) {
    auto num = [&](std::size_t at, std::size_t n) {
      int v = 0;
      for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (text[k] - '0');
      return v;
    };
    int y = num(0, 4), m = num(4, 2), d = num(6, 2);
    if (m >= 1 && m <= 12 && d >= 1 && d <= 31) {
      int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
      day = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    }
  }
  std::string key(kDateKey, '\0');
  // The double's bit pattern goes through an integer via memcpy, so it is written little-endian
  // whatever the host's byte order.
  std::uint64_t bits;
  std::memcpy(&bits, &day, sizeof bits);
  for (std::size_t k = 0; k < kDateKey; ++k) key[k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
  return key;
}

// Non-finite values are malformed. Days below 1 or above 1e8 read as a blank date, as does any
// result that is not eight characters long.
std::string fromJulian(std::string_view key) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < kDateKey; ++k) bits |= static_cast<std::uint64_t>(get8(key, k)) << (8 * k);
  double day;
  std::memcpy(&day, &bits, sizeof day);
  if (!std::isfinite(day)) malformed("fecha no válida en una clave");
  if (day < 1 || day > 1e8) return std::string(8, ' ');
  long j = static_cast<long>(day);
  long a = j + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
  long dd = e - (153 * m + 2) / 5 + 1, mm = m + 3 - 12 * (m / 10), yy = 100 * b + d - 4800 + m / 10;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04ld%02ld%02ld", yy, mm, dd);
  std::string s(buf);
  return s.size() == 8 ? s : std::string(8, ' ');
}

// --- Writing -----------------------------------------------------------------

struct TagLayout {
  char keyType = 'C';
  std::size_t keyLength = 0;
  std::size_t itemLength = 0;
  std::size_t keysPerBlock = 0;
};

// Item length is the key plus its 4-byte pointer, rounded up to a multiple of 4. keysPerBlock
// leaves 12 bytes for the count, the neighbour link and the trailing pointer. A 10-byte text key
// gives items of 16 bytes and 63 keys per block; a date key gives 12 bytes and 84 keys.
TagLayout layoutOf(const MdxTag& tag) {
  TagLayout l;
  switch (tag.key.fieldType) {
    case 'C':
      if (tag.key.fieldLength < 1 || tag.key.fieldLength > kMaxCharKey)
        throw DbError("La etiqueta de índice «" + tag.name + "» tiene una clave de longitud " +
                      std::to_string(tag.key.fieldLength) + "; el máximo es " + std::to_string(kMaxCharKey));
      l.keyLength = static_cast<std::size_t>(tag.key.fieldLength);
      break;
    case 'N':
    case 'F':
      l.keyType = 'N';
      l.keyLength = kNumericKey;
      break;
    case 'D':
      l.keyType = 'D';
      l.keyLength = kDateKey;
      break;
    default:
      throw DbError("No se puede indexar el campo «" + tag.field + "» (etiqueta «" + tag.name +
                    "»): su tipo no admite índices");
  }
  l.itemLength = (l.keyLength + 4 + 3) / 4 * 4;
  l.keysPerBlock = (kBlock - 12) / l.itemLength;
  return l;
}

// Puts the key of one record's field at out (keyLength bytes).
void putKey(const TagLayout& l, const std::string& raw, char* out) {
  // Text keys are the field bytes, cut or blank-padded to the key length; numbers and dates go
  // through their binary encodings.
  if (l.keyType == 'C') {
    std::size_t n = std::min(raw.size(), l.keyLength);
    std::memcpy(out, raw.data(), n);
    std::memset(out + n, ' ', l.keyLength - n);
    return;
  }
  std::string key = l.keyType == 'N' ? toBcd(raw) : toJulian(raw);
  std::memcpy(out, key.data(), l.keyLength);
}

// A built block and the last key under it; that key becomes the separator for this block in its
// parent.
struct Node {
  std::uint32_t page;
  std::string lastKey;
};

// Splits count items into the fewest groups of at most max, as even as can be
// (so that no interior block is left with a single child).
std::vector<std::size_t> groupSizes(std::size_t count, std::size_t max) {
  // Example: 130 items with at most 63 per group make 3 groups of 44, 43 and 43. Zero items still
  // give one group of size 0, so an empty tag gets a single empty leaf.
  std::size_t groups = std::max<std::size_t>(1, (count + max - 1) / max);
  std::vector<std::size_t> sizes(groups, count / groups);
  for (std::size_t g = 0; g < count % groups; ++g) ++sizes[g];
  return sizes;
}

// Grows the file one zeroed block at a time after the 2048 header bytes. A page number is a byte
// offset divided by 512, so each block takes two page numbers.
class FileBuilder {
 public:
  FileBuilder() : bytes_(kHeaderBytes, '\0') {}

  // Appending may move the buffer, so callers index by offset instead of holding pointers across
  // calls.
  std::uint32_t newBlock() {
    auto page = static_cast<std::uint32_t>(bytes_.size() / kPage);
    bytes_.append(kBlock, '\0');
    return page;
  }
  std::size_t offset(std::uint32_t page) const { return static_cast<std::size_t>(page) * kPage; }
  std::string& bytes() { return bytes_; }
  void reserveBlocks(std::size_t blocks) { bytes_.reserve(kHeaderBytes + blocks * kBlock); }

 private:
  std::string bytes_;
};

// Entries go into the leaves in the order given, so that order becomes the index order. The tree
// is built bottom-up, leaves first and the root last. headerPage must already be allocated,
// because the tag's size counts only the pages after it.
void writeTag(FileBuilder& fb, const MdxTag& tag, const TagLayout& l,
              const std::vector<MdxEntry>& entries, std::uint32_t headerPage, const Today& date) {
  std::string& b = fb.bytes();
  std::uint32_t firstTreePage = static_cast<std::uint32_t>(b.size() / kPage);

  // Leaves.
  std::vector<Node> level;
  std::size_t next = 0;
  for (std::size_t count : groupSizes(entries.size(), l.keysPerBlock)) {
    std::uint32_t page = fb.newBlock();
    std::size_t off = fb.offset(page);
    put32(b, off, static_cast<std::uint32_t>(count));
    // A block's second word is the page of the block built just before it on the same level, or 0
    // for the first.
    put32(b, off + 4, level.empty() ? 0 : level.back().page);
    for (std::size_t k = 0; k < count; ++k, ++next) {
      const MdxEntry& e = entries[next];
      // Record number 0 is refused because the reader rejects a zero record number in a leaf.
      if (e.recno == 0) throw DbError("Entrada de índice sin número de registro en la etiqueta «" + tag.name + "»");
      std::size_t item = off + 8 + k * l.itemLength;
      put32(b, item, e.recno);
      putKey(l, e.rawField, &b[item + 4]);
    }
    // An empty leaf gets an empty last key. That key is never copied, because a single leaf is the
    // root.
    std::size_t lastItem = off + 8 + (count == 0 ? 0 : count - 1) * l.itemLength;
    level.push_back({page, count == 0 ? std::string() : b.substr(lastItem + 4, l.keyLength)});
  }
  std::uint32_t firstLeaf = level.front().page, lastLeaf = level.back().page;

  // Interior levels up to a single root.
  while (level.size() > 1) {
    std::vector<Node> upper;
    std::size_t child = 0;
    // An interior block takes up to keysPerBlock + 1 children. It holds count - 1 separator keys,
    // and the last child pointer goes in the trailing slot; that nonzero slot is what tells the
    // reader the block is not a leaf.
    for (std::size_t count : groupSizes(level.size(), l.keysPerBlock + 1)) {
      std::uint32_t page = fb.newBlock();
      std::size_t off = fb.offset(page);
      put32(b, off, static_cast<std::uint32_t>(count - 1));
      put32(b, off + 4, upper.empty() ? 0 : upper.back().page);
      for (std::size_t k = 0; k + 1 < count; ++k) {
        std::size_t item = off + 8 + k * l.itemLength;
        put32(b, item, level[child + k].page);
        std::memcpy(&b[item + 4], level[child + k].lastKey.data(), l.keyLength);
      }
      put32(b, off + 8 + (count - 1) * l.itemLength, level[child + count - 1].page);
      upper.push_back({page, level[child + count - 1].lastKey});
      child += count;
    }
    level = std::move(upper);
  }
  // With a single leaf the root is that leaf, so an empty or small tag has a one-block tree.
  std::uint32_t root = level.front().page;

  std::size_t th = fb.offset(headerPage);
  put32(b, th + kThRoot, root);
  // The size counts the tree's pages, from the first leaf to the current end of the file.
  put32(b, th + kThSize, static_cast<std::uint32_t>(b.size() / kPage) - firstTreePage);
  // Every tag is written with the field format flag; a descending tag adds its own flag as well.
  b[th + kThFormat] = static_cast<char>(kFormatField | (tag.key.descending ? kFormatDescending : 0));
  b[th + kThType] = l.keyType;
  b[th + kThMark] = 0x1B;
  put16(b, th + kThKeyLength, static_cast<std::uint32_t>(l.keyLength));
  put16(b, th + kThKeysPerBlock, static_cast<std::uint32_t>(l.keysPerBlock));
  put16(b, th + kThSecondType, l.keyType == 'D' ? 1 : 0);
  put16(b, th + kThItemLength, static_cast<std::uint32_t>(l.itemLength));
  b[th + kThSerial] = 0x01;
  std::memcpy(&b[th + kThExpression], tag.field.data(), tag.field.size());
  b[th + kThHasKeys] = entries.empty() ? 0 : 1;
  put32(b, th + kThFirstLeaf, firstLeaf);
  put32(b, th + kThLastLeaf, lastLeaf);
  b[th + kThDate] = static_cast<char>(date.yy);
  b[th + kThDate + 1] = static_cast<char>(date.mm);
  b[th + kThDate + 2] = static_cast<char>(date.dd);
  if (!tag.expression) b[th + kThPlainField] = 0x01;  // the key is one field, not a computed expression
}

// The tag entries also form a binary search tree on the tag names (1-based
// links: left, right, parent), built in the order the tags were added.
void linkTagTree(std::string& b, const std::vector<MdxTag>& tags) {
  // Each tag after the first is inserted by byte-wise name comparison, starting from the first tag
  // as the root. Links are 1-based so that 0 means none, and a name equal to an existing one goes
  // right. With at most 47 tags, every link fits in a byte.
  std::vector<std::uint8_t> left(tags.size()), right(tags.size()), parent(tags.size());
  for (std::size_t t = 1; t < tags.size(); ++t) {
    std::size_t at = 0;
    for (;;) {
      auto& link = tags[t].name < tags[at].name ? left[at] : right[at];
      if (link == 0) {
        link = static_cast<std::uint8_t>(t + 1);
        parent[t] = static_cast<std::uint8_t>(at + 1);
        break;
      }
      at = link - 1u;
    }
  }
  for (std::size_t t = 0; t < tags.size(); ++t) {
    std::size_t e = kTagTableOffset + t * kTagEntryLength;
    b[e + 16] = static_cast<char>(left[t]);
    b[e + 17] = static_cast<char>(right[t]);
    b[e + 18] = static_cast<char>(parent[t]);
  }
}

// --- Reading -----------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::string_view bytes) : b_(bytes) {}

  // Checks the header's block geometry and tag count before trusting any offset. Each tag yields
  // one MdxTag, and entries gets one list per tag, which stays empty when keys is false.
  MdxContents read(bool keys) {
    if (b_.size() < kHeaderBytes) malformed("el archivo es más corto que su cabecera");
    // Block sizes other than this writer's two pages are accepted, as long as the size in bytes
    // matches the page count.
    std::uint32_t pagesPerBlock = get16(b_, 20);
    blockSize_ = get16(b_, 22);
    if (pagesPerBlock < 1 || pagesPerBlock > 64 || blockSize_ != pagesPerBlock * kPage)
      malformed("tamaño de bloque no válido");
    if (get8(b_, 26) != kTagEntryLength) malformed("longitud de entrada de etiqueta no válida");
    std::size_t tagCount = get16(b_, 28);
    if (tagCount > kMaxTags) malformed("demasiadas etiquetas");
    // One flag per page, shared by all tags, so a block reached twice, whether within one tag or
    // from two tags, is rejected. This and the depth limit stop a looping tree.
    visited_.assign(b_.size() / kPage, false);

    MdxContents c;
    for (std::size_t t = 0; t < tagCount; ++t) {
      std::size_t e = kTagTableOffset + t * kTagEntryLength;
      MdxTag tag;
      tag.name = text(e + 4, kMaxTagName + 1);
      std::uint64_t th = static_cast<std::uint64_t>(get32(b_, e)) * kPage;
      // The tag header must lie past the four header pages and inside the file. The page number is
      // widened to 64 bits so the multiplication cannot wrap.
      if (th < kHeaderBytes || th + kPage > b_.size()) malformed("cabecera de etiqueta fuera del archivo");
      auto h = static_cast<std::size_t>(th);
      char type = static_cast<char>(get8(b_, h + kThType));
      std::size_t keyLength = get16(b_, h + kThKeyLength);
      std::size_t itemLength = get16(b_, h + kThItemLength);
      // Numeric and date keys must have their fixed encoded lengths. The item must hold the key
      // and its pointer, and a block must hold one item plus the trailing pointer.
      bool lengthOk = type == 'C' ? keyLength >= 1 : type == 'N' ? keyLength == kNumericKey
                                  : type == 'D' ? keyLength == kDateKey : false;
      if (!lengthOk) malformed("tipo o longitud de clave no válidos en la etiqueta «" + tag.name + "»");
      if (itemLength < keyLength + 4 || 8 + itemLength + 4 > blockSize_)
        malformed("longitud de entrada no válida en la etiqueta «" + tag.name + "»");
      tag.field = text(h + kThExpression, kMaxExpression + 1);
      tag.key.fieldType = type;
      tag.key.fieldLength = static_cast<int>(keyLength);
      tag.key.descending = (get8(b_, h + kThFormat) & kFormatDescending) != 0;
      // A tag counts as unique when either its unique byte or the format's unique flag is set.
      tag.unique = get8(b_, h + kThUnique) != 0 || (get8(b_, h + kThFormat) & kFormatUnique) != 0;
      tag.conditional = get8(b_, h + kThHasFor) != 0;
      c.tags.push_back(tag);

      std::vector<MdxEntry> entries;
      if (keys) {
        keyType_ = type;
        keyLength_ = keyLength;
        itemLength_ = itemLength;
        tagName_ = tag.name;
        walk(get32(b_, h + kThRoot), 0, entries);
      }
      c.entries.push_back(std::move(entries));
    }
    return c;
  }

 private:
  // A NUL-terminated name of at most n bytes, without trailing blanks.
  std::string text(std::size_t off, std::size_t n) const {
    std::string_view s = b_.substr(off, n);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
  }

  void walk(std::uint32_t page, std::size_t depth, std::vector<MdxEntry>& out) {
    if (depth > kMaxDepth) malformed("árbol demasiado profundo en la etiqueta «" + tagName_ + "»");
    std::uint64_t off64 = static_cast<std::uint64_t>(page) * kPage;
    // Tree blocks cannot sit in the header pages, and the whole block must fit within the file,
    // whatever its page number.
    if (page < kFirstFreePage || off64 + blockSize_ > b_.size())
      malformed("bloque " + std::to_string(page) + " fuera del archivo en la etiqueta «" + tagName_ + "»");
    if (visited_[page]) malformed("bloque " + std::to_string(page) + " repetido en la etiqueta «" + tagName_ + "»");
    visited_[page] = true;
    auto off = static_cast<std::size_t>(off64);
    std::uint32_t count = get32(b_, off);
    // The count must leave room for its items inside the block, which also bounds every item read
    // below.
    if (count > (blockSize_ - 8) / itemLength_)
      malformed("número de claves imposible en el bloque " + std::to_string(page) + " de la etiqueta «" +
                tagName_ + "»");
    std::size_t tail = 8 + count * itemLength_;
    // A block is a leaf when the 4 bytes after its last item are zero; interior blocks keep their
    // last child pointer there.
    std::uint32_t lastChild = tail + 4 <= blockSize_ ? get32(b_, off + tail) : 0;
    if (lastChild == 0) {
      for (std::size_t k = 0; k < count; ++k) {
        std::size_t item = off + 8 + k * itemLength_;
        MdxEntry e;
        e.recno = get32(b_, item);
        if (e.recno == 0) malformed("número de registro nulo en la etiqueta «" + tagName_ + "»");
        std::string_view key = b_.substr(item + 4, keyLength_);
        // Keys are turned back into field text: numbers as decimal text, dates as YYYYMMDD, and
        // text keys as stored, padding included.
        e.rawField = keyType_ == 'N' ? fromBcd(key) : keyType_ == 'D' ? fromJulian(key) : std::string(key);
        out.push_back(std::move(e));
      }
      return;
    }
    // Children are visited left to right, then the last child, so out receives the leaves' entries
    // in index order.
    for (std::size_t k = 0; k < count; ++k) walk(get32(b_, off + 8 + k * itemLength_), depth + 1, out);
    walk(lastChild, depth + 1, out);
  }

  std::string_view b_;
  std::size_t blockSize_ = kBlock;
  std::vector<bool> visited_;
  char keyType_ = 'C';
  std::size_t keyLength_ = 0;
  std::size_t itemLength_ = 0;
  std::string tagName_;
};

}  // namespace

// All tags are checked before anything is built, so a bad tag throws before any bytes exist. Each
// tag gets a header block followed directly by its tree, and its 32-byte table entry records the
// header page and the name.
void writeMdx(const std::filesystem::path& path, const std::string& dbfBaseName,
              const std::vector<MdxTag>& tags,
              const std::vector<std::vector<MdxEntry>>& entries, CodePage /*cp*/) {
  const std::string file = path.filename().string();
  if (tags.size() > kMaxTags)
    throw DbError("El índice «" + file + "» no admite más de " + std::to_string(kMaxTags) + " etiquetas");
  if (entries.size() != tags.size())
    throw DbError("El índice «" + file + "» no recibió las claves de todas sus etiquetas");
  std::vector<TagLayout> layouts;
  for (const MdxTag& tag : tags) {
    if (tag.name.empty() || tag.name.size() > kMaxTagName || tag.name.find('\0') != std::string::npos)
      throw DbError("Nombre de etiqueta de índice no válido: «" + tag.name + "»");
    if (tag.field.empty() || tag.field.size() > kMaxExpression)
      throw DbError("Expresión de la etiqueta de índice «" + tag.name + "» no válida");
    layouts.push_back(layoutOf(tag));
  }

  const Today date = today();
  FileBuilder fb;
  std::size_t blocks = 0;
  for (std::size_t t = 0; t < tags.size(); ++t) {
    // Only an estimate for the reserve; the buffer still grows as needed.
    std::size_t leaves = entries[t].size() / layouts[t].keysPerBlock + 1;
    blocks += 3 + leaves + leaves / layouts[t].keysPerBlock;
  }
  fb.reserveBlocks(blocks);
  std::string& b = fb.bytes();
  for (std::size_t t = 0; t < tags.size(); ++t) {
    std::uint32_t headerPage = fb.newBlock();
    writeTag(fb, tags[t], layouts[t], entries[t], headerPage, date);
    std::size_t e = kTagTableOffset + t * kTagEntryLength;
    put32(b, e, headerPage);
    std::memcpy(&b[e + 4], tags[t].name.data(), tags[t].name.size());
    b[e + 15] = static_cast<char>(kFormatField);
    b[e + 19] = 0x02;
    b[e + 20] = layouts[t].keyType;
  }
  linkTagTree(b, tags);

  b[0] = 2;  // version
  b[1] = static_cast<char>(date.yy);
  b[2] = static_cast<char>(date.mm);
  b[3] = static_cast<char>(date.dd);
  // The table's base name, at most 16 bytes, is stored with ASCII letters uppercased; other bytes
  // are left unchanged.
  std::string name = dbfBaseName.substr(0, 16);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  std::memcpy(&b[4], name.data(), name.size());
  put16(b, 20, kPagesPerBlock);
  put16(b, 22, kBlock);
  b[24] = 1;  // production index
  b[25] = static_cast<char>(kMaxTags + 1);
  b[26] = static_cast<char>(kTagEntryLength);
  put16(b, 28, static_cast<std::uint32_t>(tags.size()));
  b[30] = static_cast<char>(tags.size() + 1);
  b[31] = 0x1B;
  // The file's length in pages once all tags are written.
  put32(b, 32, static_cast<std::uint32_t>(b.size() / kPage));
  b[44] = static_cast<char>(date.yy);
  b[45] = static_cast<char>(date.mm);
  b[46] = static_cast<char>(date.dd);

  // Without its sync a crash soon after the rename could leave an empty
  // index under the old name; inside a batch that sync waits for its commit.
  asDbError([&] { files::writeWholeFile(path, b, "el índice «" + file + "»"); });
}

MdxContents readMdxBytes(const std::string& bytes, bool keys) { return Reader(bytes).read(keys); }

// The whole file is read into memory first. Structural errors from the reader are rethrown with
// the file name prefixed, while open and read failures carry their own message.
MdxContents readMdx(const std::filesystem::path& path, bool keys) {
  const std::string file = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DbError("No se puede leer el índice «" + file + "»");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw DbError("No se puede leer el índice «" + file + "»");
  try {
    return readMdxBytes(ss.str(), keys);
  } catch (const DbError& e) {
    throw DbError("El índice «" + file + "» está dañado: " + e.what());
  }
}

}  // namespace tarvel::dbase::detail
