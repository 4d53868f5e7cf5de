// libFuzzer target: the .mdx reader must answer any bytes with contents or a
// DbError, never a crash or an out-of-bounds read; and the key expressions it
// reads, compiled against a small table and evaluated, never crash either.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"
#include "dbase/keyexpr.hpp"
#include "dbase/mdx.hpp"

using namespace tarvel::dbase;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  static const std::vector<detail::FieldLayout> fields = {
      {"N", 'N', FieldType::SmallInt, 1, 6, 0, false},
      {"NOMBRE", 'C', FieldType::String, 7, 20, 0, false},
      {"FECHA", 'D', FieldType::Date, 27, 8, 0, false},
      {"NOTA", 'N', FieldType::Float, 35, 5, 1, false},
  };
  static const std::string record = " 12345Peña                20240131  7.5";
  try {
    auto contents = detail::readMdxBytes(bytes, true);
    for (const auto& tag : contents.tags) {
      auto e = detail::compileKeyExpr(tag.field, fields, detail::CodePage::Cp1252);
      if (e) e->eval(record.data(), tag.key.fieldLength > 0 ? tag.key.fieldLength : e->width());
    }
  } catch (const DbError&) {
  }
  return 0;
}
