#include "config/config.h"

#include <cmath>

#include "platform/errors.h"
#include "platform/files.h"

namespace cordavel {

ConfigRecord Config;

namespace {

// The shipping method named on line 6: only the exact words count, anything else charges per item.
ShipBy ShippingMethodOf(const std::string& word) {
  if (word == "WEIGHT") return ShipBy::Weight;
  if (word == "RANGE") return ShipBy::Range;
  return ShipBy::PerItem;
}

// The sysop level: a whole number in the signed 16-bit range, anything else error 106.
int16_t ReadSysopLevelOr106(platform::DosFile& file) {
  double value = file.CheckedReadNumber();
  if (value != std::trunc(value) || value < -32768 || value > 32767) {
    platform::RaiseFileError(106, file.Name(), file.NumberLine());
  }
  return static_cast<int16_t>(value);
}

}  // namespace

// Read the eight lines of the configuration file; the first failure ends the program with its
// run-time error.
void ReadConfigFile(const std::string& path) {
  Config.FirstMissingLine = 0;
  platform::DosFile file;
  // Without a name, standard input is read as it is: a file, a pipe (a here-document), a terminal.
  if (path.empty()) {
    file.CheckedOpenStandardInput();
  } else {
    file.CheckedOpen(path, platform::OpenMode::Read);
  }
  // A UTF-8 file's texts are taken in CP437; the two paths stay as written, the host's names.
  file.TakeUtf8Text();
  // Note the first line that the file no longer has, before it is read.
  auto line = [&file](int number) {
    if (Config.FirstMissingLine == 0 && file.AtEnd()) Config.FirstMissingLine = number;
  };
  line(1);
  Config.TextPath = file.CheckedReadStoredLine(255);
  line(2);
  Config.DropPath = file.CheckedReadStoredLine(255);
  line(3);
  Config.TaxRate = file.CheckedReadNumber();
  line(4);
  Config.StateLine = file.CheckedReadLine(255);
  Config.HomeState = Config.StateLine.substr(0, 2);
  line(5);
  std::string shipping = file.CheckedReadLine(255);
  Config.ShippingLine = shipping;
  Config.MethodLine.clear();
  line(6);
  Config.ShippingOn = shipping == "YES" || shipping == "yes";
  if (Config.ShippingOn) {
    Config.MethodLine = file.CheckedReadLine(255);
    Config.ShippingMethod = ShippingMethodOf(Config.MethodLine);
  } else {
    Config.ShippingMethod = ShipBy::None;
    // With shipping off the method's line is read past unused.
    (void)file.CheckedReadLine(0);
  }
  line(7);
  Config.SysopLevel = ReadSysopLevelOr106(file);
  line(8);
  Config.SysopPassword = file.CheckedReadLine(255);
  Config.ReadAsUtf8 = file.ReadAsUtf8();
  Config.Unconvertible = file.Unconvertible();
  file.CheckedClose();
}

std::string MissingLinesWarning() {
  int first = Config.FirstMissingLine;
  if (first == 0) return "";
  std::string lines = first == 8 ? "line 8" : "lines " + std::to_string(first) + "-8";
  return "Config File has " + std::to_string(first - 1) + " of 8 lines: " + lines +
         " missing, read as empty or 0";
}

}  // namespace cordavel
