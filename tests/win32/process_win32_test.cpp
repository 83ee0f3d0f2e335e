/*
 * Checks CommandLineOf from two sides: a table fixes the exact text it builds, and a round trip
 * through CommandLineToArgvW shows that the words come back unchanged.
 */
#include "platform/win32/process_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cordavel::platform::CommandLineOf;

TEST(CommandLineOf, QuotesWordsAsTheRuntimeReadsThemBack) {
  struct Case {
    std::vector<std::string> words;
    std::wstring line;
  } cases[] = {
      {{"mail.exe", "-s", "order"}, L"mail.exe -s order"},
      {{"C:\\Program Files\\hook.exe", "x"}, L"\"C:\\Program Files\\hook.exe\" x"},
      {{"a\"b"}, L"\"a\\\"b\""},
      {{"ends\\", "with space\\"}, L"ends\\ \"with space\\\\\""},
      {{"back\\\"slash"}, L"\"back\\\\\\\"slash\""},
      {{""}, L"\"\""},
      {{"$input", "|", "Out-Printer"}, L"$input | Out-Printer"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineOf(c.words), c.line);
}

// The command line the process of CommandLineOf(WORDS) reads back, word by word.
std::vector<std::wstring> ReadBack(const std::vector<std::string>& words) {
  int count = 0;
  // Windows parses the first word by simpler rules, so a plain program name takes that place and
  // is skipped below.
  std::wstring line = L"program " + CommandLineOf(words);
  wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> back(parsed + 1, parsed + count);
  LocalFree(parsed);
  return back;
}

TEST(CommandLineOf, EveryWordComesBackWhole) {
  std::vector<std::string> words = {"plain",  "two words",     "a\"quote",
                                    "tail\\", "\\\\server\\x", "mixed \\\" end\\\\"};
  std::vector<std::wstring> expected;
  // Widening char by char holds only for ASCII words.
  for (const std::string& word : words) expected.emplace_back(word.begin(), word.end());
  EXPECT_EQ(ReadBack(words), expected);
}

}  // namespace
