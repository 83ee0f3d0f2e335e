/*
 * Checks the case helpers by tables of inputs and wanted results, one loop to a table. The tables
 * differ most in what happens to bytes of 80h and above: the string, key and lowering helpers hand
 * them back unchanged, while UpperLetter swaps accented letters for their capitals. No state is
 * shared, so the tests can run in any order.
 */
#include "terminal/text_case.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/line_input.h"

namespace cordavel {
namespace {

TEST(UpperCase, TurnsOnlyLettersAToZIntoCapitals) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {"abc xyz", "ABC XYZ"},
      {"Mixed 123-case!", "MIXED 123-CASE!"},
      {"`{@[", "`{@["},                  // the neighbours of a-z and A-Z stay
      {"\x84\xa4\xe1", "\x84\xa4\xe1"},  // accented letters of the PC character set stay
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCase(c.text), c.want) << c.text;
  // The result is capped at 255 characters: 300 letters go in, 255 capitals come out.
  EXPECT_EQ(UpperCase(std::string(300, 'a')), std::string(255, 'A'));
}

TEST(UpperKey, TurnsOnlyKeysAToZIntoCapitals) {
  struct Case {
    uint8_t key, want;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'A', 'A'}, {'`', '`'},   {'{', '{'},
               {'1', '1'}, {0, 0},     {13, 13},   {27, 27},   {0xE1, 0xE1}, {0xFF, 0xFF}};
  // The cast prints the key as a number; a uint8_t would be printed as a character, unreadable for
  // 0 or 13.
  for (const auto& c : cases) EXPECT_EQ(UpperKey(c.key), c.want) << int(c.key);
}

// Accented capitals lie at no fixed distance from their small letters: 0x87 goes down 7 to 0x80,
// 0x81 goes up 25 to 0x9A.
TEST(UpperLetter, GivesAccentedLettersTheCapitalThePcSetHas) {
  struct Case {
    uint8_t c, want;
  } cases[] = {
      {'a', 'A'},
      {'z', 'Z'},
      {'A', 'A'},
      {'1', '1'},
      {0x87, 0x80},
      {0x81, 0x9A},
      {0x82, 0x90},
      {0x84, 0x8E},
      {0x86, 0x8F},
      {0x91, 0x92},
      {0x94, 0x99},
      {0xA4, 0xA5},
      // No capital in the set: a acute, u acute, y diaeresis, sharp s; capitals stay.
      {0xA0, 0xA0},
      {0xA3, 0xA3},
      {0x98, 0x98},
      {0xE1, 0xE1},
      {0x90, 0x90},
      {0xA5, 0xA5},
      // Not letters: the cent sign, a box part.
      {0x9B, 0x9B},
      {0xC4, 0xC4},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperLetter(c.c), c.want) << int(c.c);
}

// Letters inside a word are lowered too, and an apostrophe, full stop or digit starts no new word.
TEST(ProperCase, CapitalisesEachWordAfterABlankOrAHyphen) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {" a", " A"},
      {"JOHN SMITH-JONES", "John Smith-Jones"},
      {"mcdonald", "Mcdonald"},
      {"o'BRIEN", "O'brien"},
      {"new  york", "New  York"},
      {"-x", "-X"},
      {"a.b c", "A.b C"},
      {"300 BPS", "300 Bps"},
      {"ST. LOUIS, MO", "St. Louis, Mo"},
      {"1ST", "1st"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProperCase(c.text), c.want) << c.text;
}

TEST(LowerCaseChar, LowersOnlyCapitalsAToZ) {
  struct Case {
    char c, want;
  } cases[] = {{'A', 'a'}, {'Z', 'z'}, {'a', 'a'},      {'@', '@'},
               {'[', '['}, {'5', '5'}, {'\x8e', '\x8e'}};
  for (const auto& c : cases) EXPECT_EQ(LowerCaseChar(c.c), c.want) << c.c;
}

}  // namespace
}  // namespace cordavel
