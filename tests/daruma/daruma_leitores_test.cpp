// Every reader the RFD writer, the day change, the Z capture and the state
// checks use, on each command set, with each decimal digit of each reply of
// its read arriving spoiled in turn: the reader raises, or answers exactly
// what the clean read answers. Never a 0, an empty text or the damaged
// figure.
#include <string>
#include <vector>

#include "DarumaTeste.h"
#include "apoio/LeitoresDanificados.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

std::vector<LeitorDanificavel> LeitoresDaruma() {
  return LeitoresPorNome({"NumCupom", "NumCCF", "NumGNF", "NumGRG", "NumCDC", "NumCRZ", "NumCRO", "NumECF", "NumSerie",
                          "CNPJ", "IE", "DataMovimento", "Estado", "Subtotal", "TotalPago", "GrandeTotal",
                          "VendaBruta", "TotalDescontos", "TotalCancelamentos", "TotalAcrescimos", "NumUltimoItem",
                          "LerTotaisAliquota", "LerTotaisFormaPagamento", "LerTotaisComprovanteNaoFiscal",
                          "DadosUltimaReducaoZ"});
}

}  // namespace

TEST(DarumaLeitores, DigitoDanificadoNuncaViraFigura) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345, Modelo::FS315, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    const std::string aliquota = m == Modelo::FS600 ? "01" : "TA";
    const std::string pagamento = m == Modelo::FS345 || m == Modelo::FS315 ? "A" : "01";
    // A day with a Z (the journal set's record), then a receipt in payment.
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", aliquota, 2, 10.47, 1.23, "UN", "$", "D");
    a.ecf.SubtotalizaCupom(0.50);
    a.ecf.EfetuaPagamento(pagamento, 30);
    a.ecf.FechaCupom();
    a.ecf.ReducaoZ(0);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("2", "FEIJAO", aliquota, 3, 7.99);
    a.ecf.VendeItem("3", "SAL", aliquota, 1, 1.25);
    a.ecf.SubtotalizaCupom(-0.30);
    a.ecf.EfetuaPagamento(pagamento, 5);
    int varridos = 0;
    for (const LeitorDanificavel& l : LeitoresDaruma()) {
      // A reader this set does not have is left out.
      try {
        a.ecf.Desativar();
        a.ecf.Ativar();
        l.Le(a.ecf);
      } catch (const std::exception&) {
        continue;
      }
      ++varridos;
      SCOPED_TRACE(l.Nome);
      // A figure the driver keeps (the FS345 set's CCF) asks the printer
      // nothing: there is no reply to spoil.
      ConfereLeitorDanificado(a.ecf, a.bancada, l, OpcoesDano{.TodosOsDigitos = true, .ExigeLeitura = false});
      if (HasFatalFailure()) return;
    }
    // Every reader but the journal set's Z record reads on every set.
    EXPECT_GE(varridos, static_cast<int>(LeitoresDaruma().size()) - (m == Modelo::FS600 ? 0 : 1));
  }
}
