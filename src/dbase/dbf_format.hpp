// The byte layout of .dbf tables and .dbt memo files. Pure functions over
// byte buffers, so the fuzzer can drive them without touching the disk.
// Engine-internal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::dbase::detail {

struct FieldLayout {
  std::string name;   // as stored (ASCII)
  char type = 'C';    // the file's type letter
  FieldType kind = FieldType::String;
  int offset = 0;     // from the start of the record (byte 0 is the deletion flag)
  int length = 0;
  int decimals = 0;
  bool tagFlag = false;  // the production index has a tag on this field
};

struct DbfHeader {
  std::uint8_t version = 0x03;
  bool level7 = false;        // 0x04/0x8C: 48-byte field descriptors
  std::uint32_t recordCount = 0;
  int headerLength = 0;
  int recordLength = 0;
  bool productionMdx = false;  // byte 28
  std::uint8_t driver = 0;     // byte 29, language driver
  std::vector<FieldLayout> fields;
};

inline constexpr int kMaxFields = 255;        // dBase IV
inline constexpr int kMaxFieldsLevel7 = 1024;
inline constexpr int kMaxCharWidth = 254;
inline constexpr int kMemoBlockSize = 512;

// Reads the header and field descriptors. fileName names the file in error
// messages. Throws DbError when the bytes are not a dBase table.
DbfHeader parseDbfHeader(std::string_view bytes, const std::string& fileName);

// Checks that the record area holds header.recordCount records and returns
// it (without the trailing EOF marker or anything past the last record).
std::string_view recordArea(std::string_view bytes, const DbfHeader& header,
                            const std::string& fileName);

// Header and descriptors of a new dBase IV table (version 0x03 or 0x8B).
// The field layouts' offsets and the header's lengths are filled in here.
std::string buildDbfHeader(DbfHeader& header);

// The 8 bytes at offset 0 with today's date and the record count patched in.
void stampHeader(char* first8, std::uint32_t recordCount);

// Number text right-aligned in `length` characters with `decimals`
// decimals; nullopt when it does not fit.
std::optional<std::string> formatNumber(double value, int length, int decimals);
// Value of a numeric field's bytes; blank (or unreadable) reads as 0.
double parseNumber(std::string_view raw);
bool isBlank(std::string_view raw);
std::string_view trimRight(std::string_view s);
std::string_view trim(std::string_view s);
// Shortest text of a number that reads back as the same value ("2.5", "3").
std::string numberText(double value);

// Memo files (.dbt). Block numbers are those written in the memo field.
struct DbtInfo {
  int blockSize = kMemoBlockSize;
  std::uint32_t nextBlock = 1;
};
DbtInfo parseDbtHeader(std::string_view dbt, const std::string& fileName);
// The memo text of a block (dBase IV block header FF FF 08 00 + length, or a
// dBase III text ended by 0x1A). Throws DbError on a bad chain.
std::string readMemo(std::string_view dbt, const DbtInfo& info, std::uint32_t block,
                     const std::string& fileName);
std::string buildDbtHeader(const std::string& dbfBaseName);
// Bytes of one memo as written at a block boundary, padded to whole blocks.
std::string buildMemoBlocks(std::string_view text, int blockSize);
// Block number stored in a memo field; 0 when blank.
std::uint32_t memoBlockOf(std::string_view raw);

}  // namespace tarvel::dbase::detail
