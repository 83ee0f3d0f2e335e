#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cordavel {
namespace {

// The command line of ARGS after the program's name.
CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "cordavel");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, OptionsTakeTheirValueAfterABlankOrAnEqualsSign) {
  CommandLine cl = Parse({"--line", "fd:3", "shop.cfg", "--node=7", "--charset", "utf8",
                          "--clear=ff", "--sysop-charset", "ascii", "--telnet", "later.cfg"});
  EXPECT_EQ(cl.Error, "");
  EXPECT_EQ(cl.ConfigPath, "shop.cfg");
  EXPECT_EQ(cl.Line, "fd:3");
  EXPECT_EQ(cl.Node, 7);
  EXPECT_TRUE(cl.Utf8);
  EXPECT_TRUE(cl.CharsetGiven);
  EXPECT_EQ(cl.AnsiClear, false);
  EXPECT_EQ(cl.SysopCharset, platform::SysopCharset::Ascii);
  EXPECT_TRUE(cl.Telnet);
}

TEST(CommandLine, AfterTwoDashesEveryArgumentIsPlain) {
  CommandLine cl = Parse({"--", "--help"});
  EXPECT_EQ(cl.Error, "");
  EXPECT_FALSE(cl.Help);
  EXPECT_EQ(cl.ConfigPath, "--help");
}

TEST(CommandLine, ACommandLineTheDoorCannotRunWithSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--node", "0"}, "--node 0: needs a node number from 1 to 65535"},
      {{"--node=65536"}, "--node 65536: needs a node number from 1 to 65535"},
      {{"--node", "-1"}, "--node -1: needs a node number from 1 to 65535"},
      {{"--node", "1x"}, "--node 1x: needs a node number from 1 to 65535"},
      {{"--charset", "latin1"}, "--charset latin1: use cp437 or utf8"},
      {{"--clear=vt52"}, "--clear vt52: use ansi or ff"},
      {{"--sysop-charset", "ebcdic"}, "--sysop-charset ebcdic: use utf8, cp437 or ascii"},
      {{"--line"}, "--line needs a value"},
      {{"--help=yes"}, "unknown option --help=yes"},
      {{"--colour"}, "unknown option --colour"},
      {{"--monitor", "a.sock", "--no-monitor"}, "--monitor and --no-monitor together"},
      {{"--node", "0", "--bogus"}, "--node 0: needs a node number from 1 to 65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args).Error, c.error) << c.args[0];
}

}  // namespace
}  // namespace cordavel
