/*
 * Table tests for the ASCII-only case helpers UpperCase, UpperKey, ProperCase and LowerCaseChar.
 * They pin the edges of the letter ranges and show that bytes above 127 pass through where the
 * tables include them.
 */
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
  // The result is also cut to 255 characters, so 300 letters in give 255 out.
  EXPECT_EQ(UpperCase(std::string(300, 'a')), std::string(255, 'A'));
}

TEST(UpperKey, TurnsOnlyKeysAToZIntoCapitals) {
  struct Case {
    uint8_t key, want;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'A', 'A'}, {'`', '`'},   {'{', '{'},
               {'1', '1'}, {0, 0},     {13, 13},   {27, 27},   {0xE1, 0xE1}, {0xFF, 0xFF}};
  // The key is printed as a number because codes such as 0 or 27 would be unreadable as
  // characters.
  for (const auto& c : cases) EXPECT_EQ(UpperKey(c.key), c.want) << int(c.key);
}

// Only the start of the text, a blank or a hyphen opens a word; an apostrophe or a full stop does
// not, so "a.b c" becomes "A.b C". A digit uses up the word's start, so "1ST" becomes "1st".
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
