#include "ordering/catalog_item.h"

#include "config/config.h"

namespace cordavel {

// Read the six lines of the next record of CATALOG.
CatalogItem ReadCatalogItem(platform::DosFile& catalog) {
  CatalogItem item;
  item.ItemName = catalog.CheckedReadLine(255);
  item.CatalogNumber = catalog.CheckedReadLine(255);
  item.Price = catalog.CheckedReadNumber();
  if (Config.ShippingMethod == ShipBy::Weight) {
    item.Weight = catalog.CheckedReadNumber();
  } else if (Config.ShippingMethod == ShipBy::PerItem) {
    item.PerItemCharge = catalog.CheckedReadNumber();
  } else {
    // The weight or per-item line means nothing to the method in use: it is read past.
    (void)catalog.CheckedReadLine(255);
  }
  item.Description1 = catalog.CheckedReadLine(255);
  item.Description2 = catalog.CheckedReadLine(255);
  return item;
}

}  // namespace cordavel
