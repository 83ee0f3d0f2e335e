// What the shop's tests share: a fresh working directory, the fake platform with a caller on the
// line, and small helpers to write and read DOS text files there.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "fake/fake_platform.h"
#include "file_mode.h"
#include "ordering/current_order.h"
#include "platform/errors.h"
#include "temp_dir.h"
#include "terminal/ending.h"
#include "terminal/terminal_state.h"

namespace cordavel::testing {

// LINES joined as a DOS text file: each line ends with CR LF.
inline std::string Dos(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

inline std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// What rubbing out COUNT characters sends: backspace, blank, backspace for each.
inline std::string Rubout(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += "\b \b";
  return bytes;
}

// How a piece of door code ended.
struct Ending {
  bool Returned = false;  // it came back normally
  int Reason = -1;        // the exit reason, when one ended it
  int ErrorNumber = 0;    // the run-time error number, when one ended it
};

// The answers of the customer form typed by one caller.
struct Customer {
  std::string Name = "jane q. public";
  std::string Address1 = "Route 2, Box 118";
  std::string Address2 = "";
  std::string City = "Springfield";
  std::string State = "tx";
  std::string Zip = "75201";
  std::string Phone = "2145550187";
  bool Card = true;
  std::string CardType = "visa";
  std::string Holder = "Jane Q Public";
  std::string Expiry = "04/28";
  std::string Bank = "First State Bank";
  std::string Number = "4111 1111 1111 1111";
};

// The script steps that answer the customer and payment prompts of the checkout.
inline std::vector<ScriptStep> CustomerSteps(const Customer& c) {
  std::vector<ScriptStep> steps = {
      {"NAME: ", c.Name + "\r"},
      {"ADDRESS (# and Street): ", c.Address1 + "\r"},
      {"ADDRESS (Line 2 Apartment Number etc.): ", c.Address2 + "\r"},
      {"CITY: ", c.City + "\r"},
      {"STATE: ", c.State + "\r"},
      {"ZIP CODE: ", c.Zip + "\r"},
      {"Phone Number: ", c.Phone},
      {"Y[es] N[o] -->", c.Card ? "y" : "n"},
  };
  if (c.Card) {
    steps.push_back({"MASTER CARD or VISA?: ", c.CardType + "\r"});
    steps.push_back({"NAME AS IT APPEARS ON THE CARD: ", c.Holder + "\r"});
    steps.push_back({"EXPIRATION DATE: ", c.Expiry + "\r"});
    steps.push_back({"BANK THAT ISSUED THE CARD: ", c.Bank + "\r"});
    steps.push_back({"ACCOUNT NUMBER: ", c.Number + "\r"});
  }
  return steps;
}

// STEPS followed by MORE.
inline std::vector<ScriptStep> Then(std::vector<ScriptStep> steps,
                                    const std::vector<ScriptStep>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("cordavel-shop");
    ASSERT_FALSE(dir_.empty());
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // A caller on the line with plain text, and time enough for any script.
    TerminalState.LocalMode = false;
    TerminalState.Graphics = 0;
    TerminalState.TimeLeft = 1000;
    Config.TaxRate = 0.0825;
    Config.HomeState = "TX";
  }

  void TearDown() override {
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Run BODY and say how it ended.
  Ending Run(const std::function<void()>& body) {
    Ending ending;
    try {
      body();
      ending.Returned = true;
    } catch (const ExitReason& reason) {
      ending.Reason = reason.Reason;
    } catch (const platform::RunTimeError& error) {
      ending.ErrorNumber = error.Number;
    }
    return ending;
  }

  static void WriteFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static bool Exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

  // The permission bits of NAME.
  static unsigned Mode(const std::string& name) { return cordavel::testing::Mode(name); }

  // Everything the caller has received so far.
  const std::string& Sent() const { return fake.line.Sent; }

  // What the caller received after the first FROM in the caller's bytes.
  std::string SentAfter(std::string_view from) const {
    size_t at = Sent().find(from);
    return at == std::string::npos ? "" : Sent().substr(at + from.size());
  }

  // How often TEXT has reached the caller.
  size_t CountSent(std::string_view text) const {
    size_t count = 0;
    for (size_t at = Sent().find(text); at != std::string::npos;
         at = Sent().find(text, at + text.size())) {
      ++count;
    }
    return count;
  }

  // Drop the carrier once TEXT has reached the caller COUNT times.
  void LoseCarrierAt(std::string text, size_t count = 1) {
    fake.OnIdle = [this, text, count](FakePlatform& f) {
      if (CountSent(text) >= count) f.line.Carrier = false;
    };
  }

  FakePlatform fake;
  std::string dir_;
  std::string oldDir_;
};

}  // namespace cordavel::testing
