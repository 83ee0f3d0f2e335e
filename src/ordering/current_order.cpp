#include "ordering/current_order.h"

namespace cordavel {

CurrentOrderRecord CurrentOrder;

}  // namespace cordavel
