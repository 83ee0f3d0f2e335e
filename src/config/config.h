// The configuration values, read once at start-up.
#pragma once

#include <cstdint>
#include <string>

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
  bool OrdersOffered = false;
};

extern ConfigRecord Config;

// The configuration file named by PATH; standard input when PATH is empty.
void ReadConfigFile(const std::string& path);

}  // namespace cordavel
