// The catalogue browser: one item of Catalog.dat to a screen, paged forward only.
#pragma once

namespace cordavel {

// The caller's way into the shop: browse, order, process, abort or quit to the menu.
void BrowseCatalog();

}  // namespace cordavel
