// The dBase IV production index (.mdx), version 2: one tag per index
// definition, character and numeric keys, ascending or descending. Other
// dBase programs open what writeMdx writes. Engine-internal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/codepage.hpp"

namespace tarvel::dbase::detail {

struct MdxTag {
  std::string name;   // tag name (at most 10 characters)
  std::string field;  // the key expression: one field name, or (expression) more
  KeySpec key;        // type, length and direction of the key
  bool expression = false;  // the key is computed, not one field's bytes
  // Read only, never written: a tag that keeps one record per key, or only
  // the records a FOR condition picks. This engine cannot keep either.
  bool unique = false;
  bool conditional = false;
};

// One entry of a tag: the key field's bytes as they stand in the record (for
// a computed key, the key's bytes), and the 1-based physical record number.
struct MdxEntry {
  std::string rawField;
  std::uint32_t recno = 0;
};

// Writes (replaces) an .mdx. entries[i] lists every record of the table
// (deleted ones included, as dBase keeps them) in the order of tags[i].
// dbfBaseName is the table's file name without extension, written into the
// header. The new file is written aside (files::writeWholeFile): on the disk
// before it replaces the old one, and the replacement before this returns
// (inside a files::SyncBatch, at its commit). Throws DbError on I/O failure.
void writeMdx(const std::filesystem::path& path, const std::string& dbfBaseName,
              const std::vector<MdxTag>& tags,
              const std::vector<std::vector<MdxEntry>>& entries, CodePage cp);

struct MdxContents {
  std::vector<MdxTag> tags;
  // Per tag, the entries in the order the B-tree holds them; rawField is the
  // stored key converted back to the record's bytes where that is possible
  // (character keys exactly; numeric keys as the shortest text of the number,
  // "-12.5", which sortKey orders as the field's own text; dates as YYYYMMDD).
  // A tag read back has key.fieldLength = the stored key length (12 for
  // numeric keys, whose field width the file does not keep).
  std::vector<std::vector<MdxEntry>> entries;
};

// Reads and checks an .mdx. Throws DbError on anything malformed (never reads
// out of bounds). With keys=false only the tag list is read.
MdxContents readMdx(const std::filesystem::path& path, bool keys = true);

MdxContents readMdxBytes(const std::string& bytes, bool keys = true);

}  // namespace tarvel::dbase::detail
