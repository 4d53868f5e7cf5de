// The program's rules for table text: widths, Windows-1252, case and order.
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tarvel::text;

namespace {

// U+00A0, the no-break space, in UTF-8: two bytes but one character.
const std::string kNbsp = "\xC2\xA0";

// Reduces a comparison to -1, 0 or 1, so compare() and memcmp can be checked against each other
// even though their magnitudes differ.
int sign(int v) { return (v > 0) - (v < 0); }

// Widths count characters, not bytes: "MÚS" is 4 bytes but width 3. cut stops on a character
// boundary and pad fills with spaces up to the width, so "中文" gains two spaces to reach 4.
TEST(TextWidth, CountsCharactersAndNeverCutsInsideOne) {
  struct Case {
    std::string s;
    std::size_t width;
    std::string cut3, pad4;
  } cases[] = {
      {"MÚS", 3, "MÚS", "MÚS "},
      {"ÉTICA", 5, "ÉTI", "ÉTIC"},
      {"FÍSI", 4, "FÍS", "FÍSI"},
      {"Ñ", 1, "Ñ", "Ñ   "},
      {"ŠŒŽŸ€", 5, "ŠŒŽ", "ŠŒŽŸ"},
      {"a" + kNbsp + "b", 3, "a" + kNbsp + "b", "a" + kNbsp + "b "},
      {"", 0, "", "    "},
      {"中文", 2, "中文", "中文  "},
      {"x\xF0\x9F\x98\x80y", 3, "x\xF0\x9F\x98\x80y", "x\xF0\x9F\x98\x80y "},
      // Malformed bytes count one each and are kept as they are.
      {"a\xC3", 2, "a\xC3", "a\xC3  "},
      {"\xC3\x28z", 3, "\xC3\x28z", "\xC3\x28z "},
      {"\xC0\xAF", 2, "\xC0\xAF", "\xC0\xAF  "},
      {"\xED\xA0\x80", 3, "\xED\xA0\x80", "\xED\xA0\x80 "},
  };
  // cut(…, 3) leaves shorter text whole, and pad(…, 4) never shortens.
  for (const auto& c : cases) {
    EXPECT_EQ(width(c.s), c.width) << c.s;
    EXPECT_EQ(cut(c.s, 3), c.cut3) << c.s;
    EXPECT_EQ(pad(c.s, 4), c.pad4) << c.s;
  }
}

// nextChar returns one code point and advances the index past it. A byte that does not start a
// valid sequence returns its own value, so the truncated "\xE2\x82" gives 0xE2 and then 0x82.
TEST(TextWidth, WalkingDecodesAndStrayBytesStandForThemselves) {
  struct Case {
    std::string s;
    std::vector<char32_t> chars;
  } cases[] = {
      {"MÚS", {'M', 0xDA, 'S'}},
      {"€™", {0x20AC, 0x2122}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"a\xFF", {'a', 0xFF}},
      {"\xC3", {0xC3}},
      {"\xC0\xAF", {0xC0, 0xAF}},
      {"\xE2\x82", {0xE2, 0x82}},
  };
  for (const auto& c : cases) {
    std::vector<char32_t> got;
    for (std::size_t i = 0; i < c.s.size();) got.push_back(nextChar(c.s, i));
    EXPECT_EQ(got, c.chars) << c.s;
  }
  // appendChar followed by nextChar must give back the same character and consume exactly the
  // bytes written.
  for (char32_t c : {char32_t('A'), char32_t(0xD1), char32_t(0x20AC), char32_t(0x1F600)}) {
    std::string s;
    appendChar(s, c);
    std::size_t i = 0;
    EXPECT_EQ(nextChar(s, i), c);
    EXPECT_EQ(i, s.size());
  }
}

TEST(TextWidth, TrimRightDropsBlanksAsAFieldIsRead) {
  EXPECT_EQ(trimRight("MÚS  "), "MÚS");
  // Trailing NULs count as blanks, as in a padded field. Leading blanks and inner blanks stay.
  EXPECT_EQ(trimRight(std::string("Ñ \0 ", 5)), "Ñ");
  EXPECT_EQ(trimRight("  a b "), "  a b");
  EXPECT_EQ(trimRight("   "), "");
}

// firstUnrepresentable gives the first character the code page lacks, or nullopt. A malformed byte
// is reported as U+FFFD. toCp1252 writes '?' for each such character, which is why only fully
// representable cases are checked for a round trip.
TEST(TextCp1252, WhatTheCodePageHolds) {
  struct Case {
    std::string utf8;
    std::optional<char32_t> bad;
    std::string bytes;
  } cases[] = {
      {"MÚS ÉTIC Ñ", std::nullopt, "M\xDAS \xC9TIC \xD1"},
      {"Šš Œœ Žž Ÿÿ ß ƒ", std::nullopt, "\x8A\x9A \x8C\x9C \x8E\x9E \x9F\xFF \xDF \x83"},
      {"€ – ™ " + kNbsp, std::nullopt, "\x80 \x96 \x99 \xA0"},
      {"aőb", char32_t(0x151), "a?b"},
      {"中文", char32_t(0x4E2D), "??"},
      {"x\xF0\x9F\x98\x80", char32_t(0x1F600), "x?"},
      {"a\xC3", char32_t(0xFFFD), "a?"},
      {"\xC0\xAF", char32_t(0xFFFD), "??"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstUnrepresentable(c.utf8), c.bad) << c.utf8;
    EXPECT_EQ(toCp1252(c.utf8), c.bytes) << c.utf8;
    if (!c.bad) {
      EXPECT_EQ(fromCp1252(c.bytes), c.utf8);
    }
  }
  EXPECT_TRUE(representable(0x20AC));
  EXPECT_TRUE(representable(0xD1));
  EXPECT_FALSE(representable(0x151));
  EXPECT_FALSE(representable(0x1F600));
}

// All 256 bytes decode to 256 characters that re-encode to the same bytes, so none of them is
// reported as unrepresentable.
TEST(TextCp1252, EveryByteSurvivesDecodeAndEncode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string text = fromCp1252(all);
  EXPECT_EQ(toCp1252(text), all);
  EXPECT_FALSE(firstUnrepresentable(text));
  EXPECT_EQ(width(text), 256u);
}

// fold lowers the code page's letters, including Š, Œ, Ž and Ÿ. ß, ×, ÷, ƒ, ª and º keep their
// form, and characters outside the code page or malformed bytes pass through unchanged.
TEST(TextCase, EveryLetterOfTheCodePageFolds) {
  struct Case {
    std::string s, folded;
  } cases[] = {
      {"MÚS", "mús"},         {"ÉTIC", "étic"},     {"Ñ", "ñ"},
      {"ŠAL", "šal"},         {"ŒUF", "œuf"},       {"ŽAR", "žar"},
      {"ŸVE", "ÿve"},         {"ÀÉÎÕÜÇÆØÐÞ", "àéîõüçæøðþ"},
      {"ß", "ß"},             {"×÷", "×÷"},         {"ƒ ª º", "ƒ ª º"},
      {"€™–", "€™–"},         {"中A", "中a"},        {"A\xC3" "B", "a\xC3" "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold(c.s), c.folded) << c.s;
    EXPECT_TRUE(equalFolded(c.s, c.folded)) << c.s;
  }
  struct Pair {
    std::string a, b;
    bool equal;
  } pairs[] = {
      {"ŠAL", "šAL", true},  {"Œ", "œ", true},   {"Ž", "ž", true},   {"Ÿ", "ÿ", true},
      {"MÚS", "mús", true},  {"Ñ", "ñ", true},   {"Ñ", "N", false},  {"MÚS", "MUS", false},
      {"ß", "SS", false},    {"ab", "abc", false}, {"É", "é ", false},
  };
  // Only case is ignored: accents, Ñ against N, ß against SS and a trailing blank all still make
  // two strings differ.
  for (const auto& p : pairs) EXPECT_EQ(equalFolded(p.a, p.b), p.equal) << p.a << " / " << p.b;
}

TEST(TextCase, BytesFoldAsCharactersAndUpperCaseUndoesIt) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    std::string one(1, static_cast<char>(byte));
    std::string u = fromCp1252(one);
    std::size_t i = 0;
    const char32_t c = nextChar(u, i);
    // Folding a raw byte must match folding its decoded character.
    EXPECT_EQ(fromCp1252(std::string(1, static_cast<char>(foldByte1252(byte)))), fold(u)) << b;
    char32_t f = foldChar(c);
    if (f != c) {
      // Upper case undoes folding, and every upper form stays inside the code page; ÿ goes up to
      // Ÿ, for example.
      EXPECT_EQ(upperChar(f), c) << b;
    }
    char32_t up = upperChar(c);
    if (up != c) {
      EXPECT_EQ(foldChar(up), c) << b;
      EXPECT_TRUE(representable(up)) << b;
    }
  }
}

// The first list puts the empty string, then punctuation and symbols, then digits, then letters.
// Within a letter, lower case comes before upper case and the plain letter before its accented
// forms. ñ sits between n and o, and ß between š and "sa".
TEST(TextOrder, IndexCollation) {
  // Each list sorts strictly in its order.
  const std::vector<std::vector<std::string>> orders = {
      {"", "!", "–", "€", "™", "0", "9", "a", "A", "á", "Á", "à", "b", "e", "é", "É", "f", "ƒ", "n", "N",
       "ñ", "Ñ", "o", "œ", "Œ", "s", "S", "š", "Š", "ß", "sa", "y", "ÿ", "Ÿ", "z", "ž", "Ž"},
      {"ÉTIC", "ÉTICA", "FÍSI", "FISICA", "MÚS", "MÚSICA", "MUSO", "NADA", "ÑAME", "OBRA"},
      {"MÚS", "MÚS 1", "MÚS.1"},
  };
  for (const auto& order : orders) {
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      EXPECT_LT(compare(order[i], order[i + 1]), 0) << order[i] << " < " << order[i + 1];
      EXPECT_GT(compare(order[i + 1], order[i]), 0) << order[i + 1] << " > " << order[i];
      // The index keys must order the same way as compare(), byte by byte.
      EXPECT_LT(collationKey(order[i]), collationKey(order[i + 1])) << order[i] << " < " << order[i + 1];
    }
  }
}

// sameKey ignores trailing blanks, no-break spaces among them, and treats an inner no-break space
// as a space. A leading blank, case and accents all still count. Characters outside the code page
// are all stored as '?', so 中 and 文 match.
TEST(TextOrder, KeyedSearchEquality) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"MÚS", "MÚS  ", true},
      {"MÚS", "MÚS" + kNbsp, true},
      {"MÚS", "MÚS" + kNbsp + " " + kNbsp, true},
      {"A B", "A" + kNbsp + "B", true},
      {"MÚS", "MUS", false},
      {"MÚS", "mús", false},
      {"Ñ", "N", false},
      {" MÚS", "MÚS", false},
      {"中", "文", true},  // both stored as '?'
      {"", "   ", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameKey(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(collationKey(c.a) == collationKey(c.b), c.same) << c.a << " / " << c.b;
  }
}

// compare() walks the levels without building keys: it must agree with the
// keys, which are what the index holds.
TEST(TextOrder, CompareAgreesWithKeysOnRandomText) {
  const std::vector<std::string> pieces = {"a", "A", "á", "Á", "n", "ñ", "Ñ", "s", "ß", "š", "Š", " ",
                                           kNbsp, "0", "!", "€", "œ", "Œ", "z", "ž", "\xC3"};
  // A fixed seed, so that a failing pair is the same on every run.
  std::mt19937 rng(18);
  for (int k = 0; k < 20000; ++k) {
    std::string s[2];
    for (auto& t : s) {
      // Strings of up to four pieces, the malformed "\xC3" among them.
      int n = static_cast<int>(rng() % 5);
      for (int j = 0; j < n; ++j) t += pieces[rng() % pieces.size()];
    }
    std::string ka = collationKey(s[0]), kb = collationKey(s[1]);
    // Keys are ordered as bytes: the common prefix first, then the shorter key first.
    int byKeys = sign(std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size())));
    if (byKeys == 0) byKeys = sign(static_cast<int>(ka.size()) - static_cast<int>(kb.size()));
    ASSERT_EQ(sign(compare(s[0], s[1])), byKeys) << "'" << s[0] << "' / '" << s[1] << "'";
  }
}

}  // namespace
