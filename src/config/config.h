// The configuration values, read once at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace cordavel {

struct ConfigRecord {
  std::string TextPath;
  std::string DropPath;
  double TaxRate = 0;
  std::string HomeState;  // at most 2 characters
  bool ShippingOn = false;
  std::string ShippingMethod;  // "WEIGHT", "RANGE", "PERITEM", or empty with shipping off
  int16_t SysopLevel = 0;
  std::string SysopPassword;
  bool OrdersOffered = false;
};

extern ConfigRecord Config;

// The configuration file named by PATH; standard input when PATH is empty.
void ReadConfigFile(const std::string& path);

}  // namespace cordavel
