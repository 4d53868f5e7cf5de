// libFuzzer target: the .mdx reader must answer any bytes with contents or a
// DbError, never a crash or an out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbase/dbase.hpp"
#include "dbase/mdx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    tarvel::dbase::detail::readMdxBytes(bytes, true);
  } catch (const tarvel::dbase::DbError&) {
  }
  return 0;
}
