// libFuzzer target: the .dbf and .dbt readers must answer any bytes with a
// table or a DbError, never a crash or an out-of-bounds read.
//
// Input: a 2-byte little-endian length n, then n bytes of .dbf and the rest
// as the .dbt. Each input is read twice: by the byte-level readers in memory,
// and as files through Database/Table, which also exercises the index rebuild.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dbase/codepage.hpp"
#include "dbase/dbase.hpp"
#include "dbase/dbf_format.hpp"

namespace fs = std::filesystem;
using namespace tarvel::dbase;

namespace {

void readInMemory(const std::string& dbf, const std::string& dbt) {
  detail::DbfHeader h = detail::parseDbfHeader(dbf, "fuzz.dbf");
  std::string_view area = detail::recordArea(dbf, h, "fuzz.dbf");
  const detail::CodePage cp = detail::codePageForDriver(h.driver);
  std::optional<detail::DbtInfo> info;
  for (std::uint32_t r = 0; r < h.recordCount; ++r) {
    std::string_view rec = area.substr(static_cast<std::size_t>(r) * static_cast<std::size_t>(h.recordLength),
                                       static_cast<std::size_t>(h.recordLength));
    for (const auto& f : h.fields) {
      std::string_view raw = rec.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
      switch (f.kind) {
        case FieldType::SmallInt:
        case FieldType::Float: (void)detail::parseNumber(raw); break;
        case FieldType::Memo: {
          std::uint32_t block = detail::memoBlockOf(raw);
          if (block == 0) break;
          if (!info) info = detail::parseDbtHeader(dbt, "fuzz.dbt");
          (void)detail::decodeText(detail::readMemo(dbt, *info, block, "fuzz.dbt"), cp);
          break;
        }
        default: (void)detail::decodeText(detail::trimRight(raw), cp);
      }
    }
  }
}

// A folder of this process's own, made for each input and removed after it.
fs::path scratch() {
  return fs::temp_directory_path() / ("tarvel-fuzz-dbf-" + std::to_string(::getpid()));
}

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void readAsFiles(const std::string& dbf, const std::string& dbt) {
  const fs::path dir = scratch();
  fs::create_directories(dir);
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};
  put(dir / "fuzz.dbf", dbf);
  put(dir / "fuzz.dbt", dbt);
  Database db;
  db.addParam("Path=" + dir.string());
  Table t(&db);
  t.setTableName("FUZZ");
  try {
    t.open();
  } catch (const DbError&) {
    return;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (t.first(); !t.eof(); t.next()) {
      for (int i = 0; i < t.fieldCount(); ++i) {
        try {
          (void)t.field(i).asString();
          (void)t.field(i).asFloat();
        } catch (const DbError&) {
        }
      }
    }
    const auto tags = t.indexTagNames();
    if (tags.empty()) break;
    t.setIndexName(tags.front());
  }
  try {
    t.close();
  } catch (const DbError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t n = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const std::string dbf(reinterpret_cast<const char*>(data) + 2, n);
  const std::string dbt(reinterpret_cast<const char*>(data) + 2 + n, size - 2 - n);
  try {
    readInMemory(dbf, dbt);
  } catch (const DbError&) {
  }
  readAsFiles(dbf, dbt);
  return 0;
}
