// Text of dBase files: 8-bit code pages named by the header's language driver
// byte, and the order of index keys. Engine-internal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.hpp"

namespace tarvel::dbase::detail {

enum class CodePage { Cp1252, Cp850, Cp437 };

// The language driver byte of tables this engine creates (Windows ANSI, Spanish).
inline constexpr std::uint8_t kSpanishAnsiDriver = 0x59;

// Code page named by a language driver byte; unknown and 0 read as Cp1252.
CodePage codePageForDriver(std::uint8_t driver);

// The letters, case and order of a code page, as the text unit knows them.
const text::ByteCodePage& pageOf(CodePage cp);

// File bytes to UTF-8 (no trimming) and back. Characters the code page lacks
// become '?'.
std::string decodeText(std::string_view bytes, CodePage cp);
std::string encodeText(std::string_view utf8, CodePage cp);

// Index keys. A sort key is a byte string whose memcmp order is the order of
// the tag: Spanish order for character keys (accented letters with their base
// letter, ñ after n, case as a later tie-break), numeric order for numeric
// keys, every byte inverted for descending tags. rawField is the field's bytes
// exactly as in the record.
struct KeySpec {
  char fieldType = 'C';  // 'C', 'N', 'F', 'D', 'L'
  int fieldLength = 0;
  int fieldDecimals = 0;
  bool descending = false;
  // Character keys in the plain order of their bytes, as some other programs
  // keep their indexes, instead of the Spanish order.
  bool binary = false;
};
std::string sortKey(const KeySpec& spec, std::string_view rawField, CodePage cp);

}  // namespace tarvel::dbase::detail
