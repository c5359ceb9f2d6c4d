// Every reader the RFD writer, the day change, the Z capture and the state
// checks use, on each command set, with each decimal digit of each reply of
// its read arriving spoiled in turn: the reader raises, or answers exactly
// what the clean read answers. Never a 0, an empty text or the damaged
// figure.
#include <functional>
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

// Each reply of the read, each of its digits spoiled in turn; the verdicts.
std::vector<std::string> VarreDano(AmbienteDaruma& a, const LeitorDanificavel& l) {
  std::vector<std::string> v;
  auto renova = [&a] {
    a.ecf.Desativar();
    a.ecf.Ativar();
    return a.bancada.Linha("COM1");
  };
  sim::LinhaScript* linha = renova();
  const int r0 = linha->Respostas;
  const std::string limpo = l.Le(a.ecf);
  const int respostas = linha->Respostas - r0;
  for (int k = 1; k <= respostas; ++k) {
    for (int d = 1;; ++d) {
      linha = renova();
      linha->DanificaNaResposta = linha->Respostas + k;
      linha->DanificaDigito = d;
      linha->Danificou = false;
      std::string obtido;
      bool levantou = false;
      try {
        obtido = l.Le(a.ecf);
      } catch (const EVornECFErro&) {
        levantou = true;
      } catch (const std::exception& e) {
        levantou = true;
        v.push_back(l.Nome + ": exceção fora da biblioteca: " + e.what());
      }
      const bool danificou = linha->Danificou;
      linha->DanificaNaResposta = 0;
      if (!danificou) break;
      if (!levantou && obtido != limpo)
        v.push_back(l.Nome + ", dígito " + std::to_string(d) + " da resposta " + std::to_string(k) +
                    ": \"" + obtido + "\" em vez de \"" + limpo + "\"");
    }
  }
  return v;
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
      for (const std::string& x : VarreDano(a, l)) ADD_FAILURE() << TextoLocal(x);
    }
    // Every reader but the journal set's Z record reads on every set.
    EXPECT_GE(varridos, static_cast<int>(LeitoresDaruma().size()) - (m == Modelo::FS600 ? 0 : 1));
  }
}
