// The catalogue's record: six lines of Catalog.dat an item.
#pragma once

#include <string>

#include "platform/files.h"

namespace cordavel {

// One record of Catalog.dat, held while its screen is shown.
struct CatalogItem {
  std::string ItemName;
  std::string CatalogNumber;
  double Price = 0;
  double Weight = 0;
  double PerItemCharge = 0;
  std::string Description1;
  std::string Description2;
};

// Read the six lines of the next record of CATALOG; the weight or per-item line only as the
// shipping method needs it.
CatalogItem ReadCatalogItem(platform::DosFile& catalog);

}  // namespace cordavel
