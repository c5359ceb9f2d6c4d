#pragma once
// What a driver may tell before it sells an item: the item as its VendeItem
// will send it (the quantity and price fields as the printer takes them, and
// the total by the printer's rule), so that a record announced before the
// sale holds what the printer books. A driver that can say derives from this
// beside TVornECFClass; for the others the caller's values stand for it.
#include <cstdint>
#include <string>

#include "core/VornECFClass.h"

namespace vorn {

class TVornPrevisaoItem {
public:
  // False when the driver cannot say now (or the fields would be refused).
  virtual bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) = 0;
  // The item's discount (negative) or surcharge in cents as the printer will
  // book it, for the item `previsto` (from PreveItemEnviado): a driver that
  // sends it in another form (a percentage of the item, a field of its own
  // precision) says what the printer makes of it. False when the driver
  // cannot say: the caller's figure stands.
  virtual bool PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd, double valorUnitario,
                                             double valorDescontoAcrescimo, const std::string& tipoDescontoAcrescimo,
                                             const std::string& descontoAcrescimo, int64_t& centavos) {
    (void)previsto, (void)qtd, (void)valorUnitario, (void)valorDescontoAcrescimo, (void)tipoDescontoAcrescimo,
        (void)descontoAcrescimo, (void)centavos;
    return false;
  }

protected:
  ~TVornPrevisaoItem() = default;
  // The item as its fields go to the printer: quantity and price as whole
  // numbers of `casasQtd` and `casasPreco` decimals, and its total in cents
  // by the printer's rule.
  static TVornECFItemEnviado ItemComoEnviado(int64_t qtd, int casasQtd, int64_t preco, int casasPreco,
                                             int64_t totalCent) {
    TVornECFItemEnviado r;
    r.Valido = true;
    r.Qtd = qtd;
    r.CasasQtd = casasQtd;
    r.Preco = preco;
    r.CasasPreco = casasPreco;
    r.TotalCent = totalCent;
    return r;
  }
};

}  // namespace vorn
