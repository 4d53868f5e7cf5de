// Key expressions of index tags, as other dBase programs write them: a field,
// UPPER(), concatenation with +, SUBSTR() and LEFT(), STR() and DTOS(), and
// text constants. Function names may be cut to their first four letters, as
// dBase allows. Anything else is not understood, and a table whose index
// holds such a tag takes no writes: its key could not be kept in step with
// the rows. Engine-internal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/codepage.hpp"
#include "dbase/dbf_format.hpp"

namespace tarvel::dbase::detail {

struct KeyNode;

class KeyExpr {
 public:
  // The bare field an expression names (as "nombre" or " NOMBRE "), or -1.
  int plainField() const { return plainField_; }
  // Width of the text key the expression gives.
  int width() const { return width_; }
  // The key of a record (its bytes as stored, deletion flag first), cut or
  // blank-padded to `width` bytes.
  std::string eval(const char* record, int width) const;

 private:
  friend std::optional<KeyExpr> compileKeyExpr(std::string_view, const std::vector<FieldLayout>&, CodePage);
  std::shared_ptr<const KeyNode> root_;
  int plainField_ = -1;
  int width_ = 0;
};

// nullopt when the expression is not one this engine can compute as a text
// key (a bare numeric, date or logical field is returned with plainField
// set, for the caller to key by the field's own type).
std::optional<KeyExpr> compileKeyExpr(std::string_view text, const std::vector<FieldLayout>& fields,
                                      CodePage cp);

// The first function an expression calls that this engine does not know
// ("IIF" in "IIF(A,B,C)"), as spelt there; empty when there is none.
std::string unknownFunction(std::string_view text);

}  // namespace tarvel::dbase::detail
