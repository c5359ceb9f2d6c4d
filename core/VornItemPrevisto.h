#pragma once
// What a driver may tell before it sells an item: the item as its VendeItem
// will send it (the quantity and price fields as the printer takes them, and
// the total by the printer's rule), so that a record announced before the
// sale holds what the printer books. A driver that can say derives from this
// beside TVornECFClass; for the others the caller's values stand for it.
#include "core/VornECFClass.h"

namespace vorn {

class TVornPrevisaoItem {
public:
  // False when the driver cannot say now (or the fields would be refused).
  virtual bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) = 0;

protected:
  ~TVornPrevisaoItem() = default;
};

}  // namespace vorn
