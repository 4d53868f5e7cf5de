// Key expressions of other programs' index tags: what is understood, the
// width of the key, and the key of a record.
#include "dbase/keyexpr.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarvel::dbase::detail;

namespace {

// EXPED C8, NOMBRE C20, NOTA N5.1, FECHA D8, TEXTO M10.
std::vector<FieldLayout> fields() {
  // Offsets begin at 1 because record() puts one blank before the fields, and each offset is the
  // previous one plus its length: EXPED 1+8 gives NOMBRE 9, NOMBRE 9+20 gives NOTA 29, and TEXTO
  // ends at byte 51.
  std::vector<FieldLayout> f = {
      {"EXPED", 'C', tarvel::dbase::FieldType::String, 1, 8, 0, false},
      {"NOMBRE", 'C', tarvel::dbase::FieldType::String, 9, 20, 0, false},
      {"NOTA", 'N', tarvel::dbase::FieldType::Float, 29, 5, 1, false},
      {"FECHA", 'D', tarvel::dbase::FieldType::Date, 34, 8, 0, false},
      {"TEXTO", 'M', tarvel::dbase::FieldType::Memo, 42, 10, 0, false},
  };
  return f;
}

std::string record(const std::string& exped, const std::string& nombre, const std::string& nota,
                   const std::string& fecha) {
  // Text is blank-filled on the right; with right set, as for the numeric NOTA, the blanks go in
  // front instead, so "7.5" in 5 bytes becomes two blanks then 7.5.
  auto pad = [](std::string s, std::size_t n, bool right = false) {
    if (right) return std::string(n - s.size(), ' ') + s;
    s.resize(n, ' ');
    return s;
  };
  // The leading blank is byte 0, which no field covers, and the memo bytes stay blank; the record
  // is 52 bytes, one more than the sum of the field lengths.
  return " " + pad(exped, 8) + pad(nombre, 20) + pad(nota, 5, true) + pad(fecha, 8) + std::string(10, ' ');
}

TEST(KeyExpr, TheExpressionsOtherProgramsWriteGiveTheirKeys) {
  // Peña in Windows ANSI.
  const std::string rec = record("1001", "Pe\xF1" "a", "7.5", "20240131");
  // plainField is the field's index in fields() when the expression is only a field name, and -1
  // otherwise; key is checked only in the -1 cases.
  struct Case {
    std::string expression;
    int plainField;
    int width;
    std::string key;  // of rec; empty for plain fields
  };
  // Widths follow from the fields: SUBS(NOMBRE,19) runs from byte 19 to the end of the 20-byte
  // field, so 2; SUBSTR(EXPED,3) gives 8-3+1 = 6; STR(NOTA) takes 10 places and no decimals, so
  // 7.5 rounds to 8, right-aligned. Names match in any case and with surrounding blanks, an alias
  // before -> is dropped, and a function name may be cut to four letters.
  const std::vector<Case> cases = {
      {"NOMBRE", 1, 20, "Pe\xF1" "a                "},
      {" exped ", 0, 8, "1001    "},
      {"ALUMNOST->EXPED", 0, 8, "1001    "},
      {"FECHA", 3, 8, "20240131"},
      {"UPPER(NOMBRE)", -1, 20, "PE\xD1" "A                "},
      {"upper( nombre )+exped", -1, 28, "PE\xD1" "A                1001    "},
      {"UPPE(EXPED + NOMBRE)", -1, 28, "1001    PE\xD1" "A                "},
      {"SUBSTR(NOMBRE,2,3)", -1, 3, "e\xF1" "a"},
      {"SUBS(NOMBRE,19)", -1, 2, "  "},
      {"SUBSTR(EXPED,3)", -1, 6, "01    "},
      {"LEFT(NOMBRE,2)+LEFT(EXPED,1)", -1, 3, "Pe1"},
      {"STR(NOTA)", -1, 10, "         8"},
      {"STR(NOTA,5,1)+EXPED", -1, 13, "  7.51001    "},
      {"STR(NOTA,6,2)", -1, 6, "  7.50"},
      {"DTOS(FECHA)+EXPED", -1, 16, "202401311001    "},
      {"'X-'+EXPED", -1, 10, "X-1001    "},
      {"(EXPED)+\"/\"", -1, 9, "1001    /"},
  };
  // A failed compile ends the test at the ASSERT, since the checks after it would use an empty
  // result.
  for (const Case& c : cases) {
    auto e = compileKeyExpr(c.expression, fields(), CodePage::Cp1252);
    ASSERT_TRUE(e) << c.expression;
    EXPECT_EQ(e->plainField(), c.plainField) << c.expression;
    EXPECT_EQ(e->width(), c.width) << c.expression;
    if (c.plainField < 0) {
      EXPECT_EQ(e->eval(rec.data(), c.width), c.key) << c.expression;
    }
  }
  // A key is cut or padded to the length the index gives it.
  auto e = compileKeyExpr("UPPER(NOMBRE)", fields(), CodePage::Cp1252);
  // The length passed to eval wins over width(): 3 cuts the key to its first three bytes and 22
  // adds two blanks past the field's 20.
  EXPECT_EQ(e->eval(rec.data(), 3), "PE\xD1");
  EXPECT_EQ(e->eval(rec.data(), 22), "PE\xD1" "A                  ");
}

TEST(KeyExpr, ANumberTooWideForStrGivesAsterisks) {
  auto e = compileKeyExpr("STR(NOTA,3)", fields(), CodePage::Cp1252);
  ASSERT_TRUE(e);
  // With width 3 and no decimals, 999.9 rounds to 1000, four digits, so the key is all asterisks;
  // a blank NOTA counts as 0, right-aligned.
  EXPECT_EQ(e->eval(record("1", "a", "999.9", "").data(), 3), "***");
  EXPECT_EQ(e->eval(record("1", "a", "", "").data(), 3), "  0");
}

TEST(KeyExpr, UpperFollowsTheCodePage) {
  // ñ is 0xA4 and Ñ 0xA5 in code page 850; 0xF1 is ±, which has no capital.
  const std::string rec = record("1", "\xA4\xF1" "a", "", "");
  auto e = compileKeyExpr("UPPER(NOMBRE)", fields(), CodePage::Cp850);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->eval(rec.data(), 3), "\xA5\xF1" "A");
}

TEST(KeyExpr, WhatIsNotUnderstoodIsRefused) {
  // Refused: no text, an unknown field, the memo TEXTO, functions outside the set above, a
  // three-letter abbreviation, arithmetic on a number, joining character and numeric parts,
  // subtraction, a function given the wrong field type, a SUBSTR start of 0 or past the 20-byte
  // field, a missing argument, unbalanced parentheses or quote, decimals as many as the width, and
  // two terms with no operator.
  for (const char* text : {"", "NADA", "TEXTO", "SOUNDEX(NOMBRE)", "TRIM(NOMBRE)", "UPP(NOMBRE)", "NOTA+1",
                           "NOMBRE+NOTA", "NOMBRE-EXPED", "DTOS(NOMBRE)", "STR(NOMBRE)", "UPPER(NOTA)",
                           "SUBSTR(NOMBRE,0,2)", "SUBSTR(NOMBRE,21,2)", "LEFT(NOMBRE)", "UPPER(NOMBRE",
                           "NOMBRE)", "'abc", "STR(NOTA,5,5)", "EXPED EXPED"}) {
    EXPECT_FALSE(compileKeyExpr(text, fields(), CodePage::Cp1252)) << text;
  }
}

}  // namespace
