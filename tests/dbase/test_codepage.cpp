// Code pages of dBase text and the order of index keys.
#include "dbase/codepage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tarvel::dbase::detail;

namespace {

const char* cpName(CodePage cp) {
  switch (cp) {
    case CodePage::Cp850: return "850";
    case CodePage::Cp437: return "437";
    case CodePage::Cp1252: break;
  }
  return "1252";
}

TEST(CodePage, LanguageDriverBytes) {
  struct Case {
    std::uint8_t driver;
    CodePage cp;
  } cases[] = {
      {0x57, CodePage::Cp1252}, {0x58, CodePage::Cp1252}, {0x59, CodePage::Cp1252},
      {0x03, CodePage::Cp1252}, {0x00, CodePage::Cp1252}, {0xC8, CodePage::Cp1252},
      {0x01, CodePage::Cp437},  {0x1B, CodePage::Cp437},  {0x18, CodePage::Cp437},
      {0x02, CodePage::Cp850},  {0x0A, CodePage::Cp850},  {0x14, CodePage::Cp850},
      {0x37, CodePage::Cp850},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(cpName(codePageForDriver(c.driver)), cpName(c.cp)) << "driver 0x" << std::hex << int(c.driver);
  EXPECT_EQ(kSpanishAnsiDriver, 0x59);
}

TEST(CodePage, SpanishTextRoundTrips) {
  struct Case {
    CodePage cp;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {CodePage::Cp1252, "ñ á é í ó ú ü Ñ Á", "\xF1 \xE1 \xE9 \xED \xF3 \xFA \xFC \xD1 \xC1"},
      {CodePage::Cp1252, "Nº 3ª ¿Sí? ¡Olé!", "N\xBA 3\xAA \xBFS\xED? \xA1Ol\xE9!"},
      {CodePage::Cp1252, "€ “x” —", "\x80 \x93x\x94 \x97"},
      {CodePage::Cp850, "ñ á é í ó ú ü Ñ Á", "\xA4 \xA0 \x82 \xA1 \xA2 \xA3 \x81 \xA5 \xB5"},
      {CodePage::Cp850, "Nº 3ª ¿Sí? ¡Olé!", "N\xA7 3\xA6 \xA8S\xA1? \xADOl\x82!"},
      {CodePage::Cp437, "ñ Ñ á ü ¿ ¡ º ª", "\xA4 \xA5 \xA0 \x81 \xA8 \xAD \xA7 \xA6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeText(c.utf8, c.cp), c.bytes) << cpName(c.cp) << " " << c.utf8;
    EXPECT_EQ(decodeText(c.bytes, c.cp), c.utf8) << cpName(c.cp) << " " << c.utf8;
  }
}

TEST(CodePage, EveryByteSurvivesDecodeAndEncode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (CodePage cp : {CodePage::Cp1252, CodePage::Cp850, CodePage::Cp437}) {
    std::string text = decodeText(all, cp);
    EXPECT_EQ(encodeText(text, cp), all) << cpName(cp);
  }
}

TEST(CodePage, WhatCannotBeWrittenBecomesQuestionMark) {
  struct Case {
    CodePage cp;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {CodePage::Cp850, "a€b", "a?b"},           // no euro sign in 850
      {CodePage::Cp1252, "中文", "??"},           // outside the code page
      {CodePage::Cp1252, "x\xF0\x9F\x98\x80y", "x?y"},  // a character beyond the BMP
      {CodePage::Cp1252, "a\xFF" "b", "a?b"},    // not UTF-8 at all
      {CodePage::Cp1252, "a\xC3", "a?"},         // sequence cut short
      {CodePage::Cp1252, "\xC3\x28", "?("},      // bad continuation byte
      {CodePage::Cp1252, "\xC0\xAF", "??"},      // overlong form of '/'
      {CodePage::Cp1252, "\xED\xA0\x80", "???"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(encodeText(c.utf8, c.cp), c.bytes) << cpName(c.cp);
}

// --- Order of keys ---------------------------------------------------------

std::string charKey(const std::string& utf8, CodePage cp = CodePage::Cp1252, bool descending = false) {
  KeySpec spec{'C', 50, 0, descending};
  return sortKey(spec, encodeText(utf8, cp), cp);
}

// Sorts by key and returns the texts in that order.
std::vector<std::string> sortedBy(std::vector<std::string> texts, CodePage cp, bool descending = false) {
  std::stable_sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
    return charKey(a, cp, descending) < charKey(b, cp, descending);
  });
  return texts;
}

// The order a Spanish user expects; every neighbour pair is strictly ordered.
// Letters decide first (a shorter key before a longer one that starts the
// same), then accents, then case.
const std::vector<std::string> kSpanishOrder = {
    " Zeta",          // a leading blank sorts first
    "007",            // digits before letters
    "1 de mayo",
    "alonso",         // case only breaks ties: lower case first
    "Alonso",
    "Alvarado Díaz",  // the letters decide before the accents
    "alvarez",
    "Alvarez",
    "Álvarez",        // accented letters among the plain ones
    "ÁLVAREZ",
    "Ana",            // shorter first: trailing blanks do not count
    "Ana María",
    "Bueno",
    "Canto",
    "Cañas",          // ñ is a letter of its own after n
    "Munoz",
    "Muñoz",
    "Muoz",
    "Nz",
    "Ñu",
    "ñuño",
    "Ortega",
    "Pérez",
    "Perez Gil",
    "Üriz",
    "Urrutia",
    "zz",
};

TEST(SortKey, SpanishOrder) {
  for (CodePage cp : {CodePage::Cp1252, CodePage::Cp850}) {
    std::vector<std::string> shuffled(kSpanishOrder.rbegin(), kSpanishOrder.rend());
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    EXPECT_EQ(sortedBy(shuffled, cp), kSpanishOrder) << cpName(cp);
    for (std::size_t i = 1; i < kSpanishOrder.size(); ++i)
      EXPECT_LT(charKey(kSpanishOrder[i - 1], cp), charKey(kSpanishOrder[i], cp))
          << cpName(cp) << ": " << kSpanishOrder[i - 1] << " < " << kSpanishOrder[i];
  }
}

TEST(SortKey, AlvarezAmongTheAs) {
  std::vector<std::string> sorted = sortedBy({"Bravo", "Zamora", "Álvarez", "Abad", "Ayala", "Baena"}, CodePage::Cp1252);
  EXPECT_EQ(sorted, (std::vector<std::string>{"Abad", "Álvarez", "Ayala", "Baena", "Bravo", "Zamora"}));
}

TEST(SortKey, TrailingBlanksDoNotCount) {
  KeySpec spec{'C', 10, 0, false};
  EXPECT_EQ(sortKey(spec, "Ana       ", CodePage::Cp1252), sortKey(spec, "Ana", CodePage::Cp1252));
  EXPECT_EQ(sortKey(spec, "          ", CodePage::Cp1252), sortKey(spec, "", CodePage::Cp1252));
  EXPECT_LT(sortKey(spec, "", CodePage::Cp1252), sortKey(spec, " a", CodePage::Cp1252));
}

TEST(SortKey, DescendingReversesEveryPair) {
  std::vector<std::string> reversed(kSpanishOrder.rbegin(), kSpanishOrder.rend());
  EXPECT_EQ(sortedBy(kSpanishOrder, CodePage::Cp1252, true), reversed);
  // Keys where one is a prefix of the other.
  EXPECT_GT(charKey("Ana", CodePage::Cp1252, true), charKey("Ana María", CodePage::Cp1252, true));
  EXPECT_GT(charKey("ana", CodePage::Cp1252, true), charKey("Ana", CodePage::Cp1252, true));
  EXPECT_GT(charKey("", CodePage::Cp1252, true), charKey("a", CodePage::Cp1252, true));
}

TEST(SortKey, NumbersInNumericOrder) {
  // Field text as the records hold it (right-aligned, blank when empty).
  const std::vector<std::string> ordered = {
      "-1000.5", " -100", "  -2.55", "   -2.5", "    -2", "-0.001", "  0.001", "  0.5",
      "     1", "  1.05", "   1.5", "     2", "    10", " 10.25", "   100", "99999999999999999998",
      "99999999999999999999",
  };
  for (bool descending : {false, true}) {
    KeySpec spec{'N', 20, 2, descending};
    for (std::size_t i = 1; i < ordered.size(); ++i) {
      std::string a = sortKey(spec, ordered[i - 1], CodePage::Cp1252);
      std::string b = sortKey(spec, ordered[i], CodePage::Cp1252);
      if (descending) EXPECT_GT(a, b) << ordered[i - 1] << " / " << ordered[i];
      else EXPECT_LT(a, b) << ordered[i - 1] << " / " << ordered[i];
    }
  }
  // Blank, zero and the same number written differently are one key.
  KeySpec spec{'F', 8, 2, false};
  const std::string zero = sortKey(spec, "0", CodePage::Cp1252);
  for (const char* same : {"        ", "", "0.00", "-0", "  000.0"})
    EXPECT_EQ(sortKey(spec, same, CodePage::Cp1252), zero) << '"' << same << '"';
  EXPECT_EQ(sortKey(spec, "  12.50", CodePage::Cp1252), sortKey(spec, "012.5", CodePage::Cp1252));
  EXPECT_LT(sortKey(spec, "   -0.5", CodePage::Cp1252), zero);
  EXPECT_GT(sortKey(spec, "    0.5", CodePage::Cp1252), zero);
}

TEST(SortKey, DatesAndLogicals) {
  KeySpec date{'D', 8, 0, false};
  EXPECT_LT(sortKey(date, "        ", CodePage::Cp1252), sortKey(date, "19991231", CodePage::Cp1252));
  EXPECT_LT(sortKey(date, "19991231", CodePage::Cp1252), sortKey(date, "20000101", CodePage::Cp1252));
  KeySpec logical{'L', 1, 0, false};
  EXPECT_LT(sortKey(logical, "?", CodePage::Cp1252), sortKey(logical, "F", CodePage::Cp1252));
  EXPECT_LT(sortKey(logical, "F", CodePage::Cp1252), sortKey(logical, "T", CodePage::Cp1252));
  EXPECT_EQ(sortKey(logical, "t", CodePage::Cp1252), sortKey(logical, "Y", CodePage::Cp1252));
}

}  // namespace
