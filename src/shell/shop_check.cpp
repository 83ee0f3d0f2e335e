#include "shell/shop_check.h"

#include <functional>
#include <set>
#include <string>

#include "config/config.h"
#include "dropfile/drop_file.h"
#include "ordering/catalog.h"
#include "ordering/shipping.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "shell/exit_report.h"
#include "terminal/display_file.h"
#include "terminal/ending.h"
#include "terminal/line_input.h"

namespace cordavel {

namespace {

// Exit reasons the drop-file loading ends with.
constexpr int DropFileMissing = 5;
constexpr int DirectoryUnusable = 6;

// The display files every call may show (the start-up screen is optional).
constexpr const char* DisplayFiles[] = {"MENU.ANS", "MENU.ASC", "INSTRUCT.ANS", "INSTRUCT.ASC",
                                        "COMPANY.DAT"};

// The problems found, printed as they are found.
class Problems {
 public:
  explicit Problems(std::FILE* out) : out_(out) {}

  // A problem at LINE of FILE (0: the file as a whole).
  void Add(std::string_view file, int line, std::string_view what) {
    std::string text(file);
    if (line > 0) text += ":" + std::to_string(line);
    text += ": ";
    text += what;
    std::fprintf(out_, "%s\n", text.c_str());
    ++count_;
  }

  // The problem a run-time error of a reader stands for.
  void Add(const platform::RunTimeError& error, std::string_view fallbackFile) {
    Add(error.File.empty() ? fallbackFile : std::string_view(error.File), error.Line,
        DescribeError(error.Number));
  }

  int Count() const { return count_; }

 private:
  std::FILE* out_;
  int count_ = 0;
};

// Run STEP; a run-time error it ends with is a problem of FILE (when the error names none).
bool Reads(Problems& problems, std::string_view file, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const platform::RunTimeError& error) {
    problems.Add(error, file);
    return false;
  }
}

// Every record of Catalog.dat, as the browser reads them, with its numbers' sense.
void CheckCatalog(Problems& problems) {
  const char* name = "Catalog.dat";
  platform::DosFile catalog;
  if (!Reads(problems, name, [&] { catalog.CheckedOpen(name, platform::OpenMode::Read); })) {
    return;
  }
  for (;;) {
    bool atEnd = true;
    if (!Reads(problems, name, [&] { atEnd = catalog.AtEnd(); }) || atEnd) break;
    // After a bad number the rest of its record is unread, so the records after it cannot be
    // told apart: the check stops there, as the door would.
    bool read = Reads(problems, name, [&] {
      CatalogItem item = ReadCatalogItem(catalog);
      if (Config.ShippingMethod == ShipBy::Weight && item.Weight < 0) {
        problems.Add(name, catalog.NumberLine(), "a weight below zero");
      }
      if (Config.ShippingMethod == ShipBy::PerItem && item.PerItemCharge < 0) {
        problems.Add(name, catalog.NumberLine(), "a shipping charge below zero");
      }
    });
    if (!read) break;
  }
}

// Every number of a rate table (UPSn.DAT, RANGE.DAT); a bad one has had the rest of its line
// skipped, so the reading goes on with the next.
void CheckNumbers(Problems& problems, const std::string& name) {
  platform::DosFile table;
  if (!Reads(problems, name, [&] { table.CheckedOpen(name, platform::OpenMode::Read); })) return;
  for (;;) {
    bool atEnd = true;
    if (!Reads(problems, name, [&] { atEnd = table.AtEnd(); }) || atEnd) break;
    Reads(problems, name, [&] { (void)table.CheckedReadNumber(); });
  }
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether LINE of ZONES.DAT is a zone line the door can match: "PPP Z" or "LLL-HHH Z".
bool IsZoneLine(std::string_view line) {
  auto digits = [&](size_t at) {
    return IsDigit(line[at]) && IsDigit(line[at + 1]) && IsDigit(line[at + 2]);
  };
  if (line.size() == 5) return digits(0) && line[3] == ' ' && IsDigit(line[4]);
  if (line.size() == 9) {
    return digits(0) && line[3] == '-' && digits(4) && line[7] == ' ' && IsDigit(line[8]) &&
           line.substr(0, 3) <= line.substr(4, 3);
  }
  return false;
}

// ZONES.DAT line by line, and the rate table of every zone it names. A line that starts with a
// digit is meant as a zone line; any other is a comment the door passes over.
void CheckZones(Problems& problems) {
  const char* name = "ZONES.DAT";
  platform::DosFile zones;
  if (!Reads(problems, name, [&] { zones.CheckedOpen(name, platform::OpenMode::Read); })) return;
  std::set<std::string> tablesSeen;
  for (int number = 1;; ++number) {
    bool atEnd = true;
    if (!Reads(problems, name, [&] { atEnd = zones.AtEnd(); }) || atEnd) break;
    std::string line;
    if (!Reads(problems, name, [&] { line = zones.CheckedReadLine(255); })) break;
    if (line.empty() || !IsDigit(line[0])) continue;
    if (!IsZoneLine(line)) {
      problems.Add(name, number, "not a zone line: \"PPP Z\" or \"LLL-HHH Z\" (Z the zone)");
      continue;
    }
    std::string table = RateTableName(static_cast<int16_t>(line.back() - '0'));
    if (!tablesSeen.insert(table).second) continue;
    if (!FileExists(table)) {
      problems.Add(name, number, "zone " + std::string(1, line.back()) + " has no " + table);
      continue;
    }
    CheckNumbers(problems, table);
  }
}

// The configuration's display files, where ShowFile looks for them.
void CheckDisplayFiles(Problems& problems) {
  for (const char* file : DisplayFiles) {
    std::string path = UpperCase(DisplayFilePath(file, Config.TextPath));
    if (!FileExists(path)) problems.Add(path, 0, "display file missing");
  }
}

}  // namespace

int RunShopCheck(const std::vector<std::string_view>& args, std::FILE* out, std::FILE* err) {
  if (args.size() > 1 || (!args.empty() && args[0].starts_with("--"))) {
    std::fprintf(err, "usage: cordavel check [CONFIG]\n");
    return CheckUsageError;
  }
  std::string configPath = args.empty() ? "" : std::string(args[0]);
  std::string configName = configPath.empty() ? "standard input" : configPath;
  Problems problems(out);

  if (!Reads(problems, configName, [&] { ReadConfigFile(configPath); })) return ShopHasProblems;
  if (Config.FirstMissingLine > 0) {
    problems.Add(configName, Config.FirstMissingLine,
                 MissingLinesWarning().substr(MissingLinesWarning().find(": ") + 2));
  } else if (Config.SysopPassword.empty()) {
    problems.Add(configName, 8, "no sysop password: the orders are never offered");
  }

  try {
    LoadDropFile(CheckDirectory(Config.DropPath));
  } catch (const ExitReason& reason) {
    if (reason.Reason == DirectoryUnusable) {
      problems.Add(configName, 2, "the drop-file directory cannot be entered");
    } else if (reason.Reason == DropFileMissing) {
      problems.Add(configName, 2, "no DOOR.SYS or DOOR32.SYS in the drop-file directory");
    }
  } catch (const platform::RunTimeError& error) {
    problems.Add(error, "DOOR.SYS");
  }

  CheckCatalog(problems);
  if (Config.ShippingMethod == ShipBy::Weight) CheckZones(problems);
  if (Config.ShippingMethod == ShipBy::Range) CheckNumbers(problems, "RANGE.DAT");
  CheckDisplayFiles(problems);
  if (!platform::DirectoryWritable(".")) {
    problems.Add(".", 0, "the working directory cannot be written (WORK.DAT, ORDERS.TXT)");
  }
  return problems.Count() == 0 ? ShopSound : ShopHasProblems;
}

}  // namespace cordavel
