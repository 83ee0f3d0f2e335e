// The configuration values, read once at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace cordavel {

// How shipping is charged: by the order's weight and the caller's zone, by a table of order-value
// ranges, by a charge per unit, or not at all when shipping is off.
enum class ShipBy { None, Weight, Range, PerItem };

struct ConfigRecord {
  std::string TextPath;
  std::string DropPath;
  double TaxRate = 0;
  std::string HomeState;  // at most 2 characters
  bool ShippingOn = false;
  ShipBy ShippingMethod = ShipBy::None;  // None exactly when shipping is off
  int16_t SysopLevel = 0;
  std::string SysopPassword;
  // The first line the file did not have (the file ended before it), 0 when all eight were there.
  int FirstMissingLine = 0;
  // For `cordavel check`: lines 4 to 6 as the file has them (the method's line only when
  // shipping is on), whether the file was read as UTF-8, and the characters of it that CP437
  // has no form for.
  std::string StateLine;
  std::string ShippingLine;
  std::string MethodLine;
  bool ReadAsUtf8 = false;
  std::vector<platform::DosFile::Unconverted> Unconvertible;
};

extern ConfigRecord Config;

// The configuration file named by PATH; standard input when PATH is empty.
void ReadConfigFile(const std::string& path);

// The console's warning about a configuration that ended early ("lines 5-8 missing"), or empty.
std::string MissingLinesWarning();

}  // namespace cordavel
