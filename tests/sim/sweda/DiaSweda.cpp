// The classic Sweda sub-models for the whole-day run: each books the sale
// the same way but takes its discounts, its surcharge and its subtotal in a
// form of its own (B 1.0 rounds the item total it is sent, 1.1 truncates it;
// C the "R$" form with a flag; D "030000" with a flag and its own close; ST
// the journal printer). Each starts a day: totals at zero, counters and the
// grand total where they stand.
#include "sim/DiaInteiro.h"
#include "sim/sweda/SimSweda.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaSweda(const std::string& variante, char letra, const std::string& versao) {
  ConjuntoDia c;
  c.Familia = "sweda";
  c.Variante = variante;
  c.Modelo = ecfSweda;
  c.CriaImpressora = [letra, versao] {
    auto s = std::make_unique<SimSweda>();
    s->Configura(letra, versao);
    // Counters with non-zero digits at both ends, so that a figure read one
    // place off shows.
    s->COO += 1117;
    s->COOInicioDia += 1117;
    s->CCF += 3;
    s->GNF += 1;
    s->NovoDia();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T01";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

// Sub-model A: its registers give no rate totals (the driver reads them only
// above A): the RFD writer records its receipts, and its day file waits for
// the totalizers it cannot read.
REGISTRA_CONJUNTO_DIA([] {
  ConjuntoDia c = DiaSweda("a", 'A', "0.3");
  c.SemArquivoDia = "o ECF não informa os totais das alíquotas";
  c.SemTotalNaoFiscal = "o ECF não informa os totais dos comprovantes não fiscais";
  return c;
}());
REGISTRA_CONJUNTO_DIA(DiaSweda("b 1.0", 'C', "1.0"));
REGISTRA_CONJUNTO_DIA(DiaSweda("b 1.1", 'C', "1.1"));
REGISTRA_CONJUNTO_DIA(DiaSweda("c", 'C', "1.2"));
REGISTRA_CONJUNTO_DIA(DiaSweda("d", 'F', "1.2"));
REGISTRA_CONJUNTO_DIA(DiaSweda("st", 'H', "1.2"));

}  // namespace vorn::sim
