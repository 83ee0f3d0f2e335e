// The catalogue browser: one item of Catalog.dat to a screen, paged forward only.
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

// The caller's way into the shop: browse, order, process, abort or quit to the menu.
void BrowseCatalog();

}  // namespace cordavel
