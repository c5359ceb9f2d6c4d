// Changes after a sale, through the printer that drives them (the simulated
// Daruma journal printer): partial item cancellation, cancellation of an
// item's and of the subtotal's discount, payment reversal. What the printer
// was told reaches the receipt's records, and once the simulator keeps its
// books, the records equal them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"
#include "sim/Simulacao.h"
#include "sim/daruma/SimDaruma.h"

using namespace vorn;

namespace {

struct BancadaDarumaRFD {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimDaruma impressora;
  TVornECF ecf;
  TVornRFD rfd;
  BancadaDarumaRFD() {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().DateSeparator = '/';
    impressora.ConfiguraMFD();
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfDaruma);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    rfd.SetDirRFD(pasta / "RFD");
    rfd.SetIgnoraEcfMfd(false);
    ecf.SetRFD(&rfd);
    ecf.Ativar();
  }
  std::vector<std::string> Log(const std::string& nome) {
    return teste::Corpos(teste::Le(rfd.DirLog() + "/" + nome));
  }
};

}  // namespace

TEST(RFDDaruma, AlteracoesDoCupomNaImpressoraQueAsFaz) {
  BancadaDarumaRFD b;
  TVornECF& ecf = b.ecf;
  // The printer's payment books are the day's: this receipt moves them.
  sim::Livros antes = b.impressora.LivrosDaImpressora();
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 4, 2.50);                          // 10.00
  ecf.VendeItem("2", "FEIJAO", "01", 2, 3.00, 0.50, "UN", "$", "D");  // 6.00 - 0.50
  ecf.CancelaItemVendidoParcial(1, 1);                               // 2.50 back
  ecf.CancelaItemVendidoParcial(1, 0.5);                             // 1.25 back
  ecf.CancelaDescontoAcrescimoItem(2);                               // the 0.50 discount goes
  ecf.SubtotalizaCupom(-1.00);
  ecf.CancelaDescontoAcrescimoSubTotal('D');                         // the 1.00 discount goes
  ecf.EfetuaPagamento("01", 12.25);
  ecf.EstornaPagamento("01", "02", 5.00);
  ecf.FechaCupom();
  const sim::Livros livros = b.impressora.LivrosDaImpressora();
  b.rfd.Cupom().FinalizaCupom();

  const auto e15 = b.Log("e15.txt");
  ASSERT_EQ(e15.size(), 2u);
  // Item 1: 1.5 of its 4 cancelled (3.75), in thousandths as the printer
  // takes quantities; item 2: its discount cancelled.
  EXPECT_EQ(e15[0].substr(147, 30), "00000000" "00000000" "00000000001000");
  EXPECT_EQ(e15[0].substr(185, 20), "0001500" "0000000000375");
  EXPECT_EQ(e15[1].substr(147, 30), "00000000" "00000000" "00000000000600");
  const auto e14 = b.Log("e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(e14[0].substr(34, 13), "0000000000000");   // no discount left
  EXPECT_EQ(e14[0].substr(62, 14), "00000000001225");  // 6.25 + 6.00
  const auto e21 = b.Log("e21.txt");
  ASSERT_EQ(e21.size(), 2u);
  EXPECT_EQ(e21[0].substr(18, 42), "DINHEIRO       " "0000000001225" "S" "0000000000500");
  EXPECT_EQ(e21[1].substr(18, 42), "CARTAO         " "0000000000500" "N" "0000000000000");
  if (livros.Conhecidos) {
    EXPECT_EQ(StrToInt(e14[0].substr(62, 14)), livros.SubtotalCent);
    EXPECT_EQ(livros.PagamentosCent.at("DINHEIRO") - antes.PagamentosCent["DINHEIRO"], 725);
    EXPECT_EQ(livros.PagamentosCent.at("CARTAO") - antes.PagamentosCent["CARTAO"], 500);
  }
}

// A payment reversal the printer made just before the program stopped (its
// end never noted): the next activation settles it by the printer's payment
// totals, and one the printer never got is forgotten.
TEST(RFDDaruma, EstornoFeitoAntesDeUmaParadaAcertadoNaAtivacao) {
  for (const bool feito : {true, false}) {
    SCOPED_TRACE(feito ? "the printer moved the payment" : "the printer was never told");
    BancadaDarumaRFD b;
    TVornECF& ecf = b.ecf;
    ecf.AbreCupom();
    ecf.VendeItem("1", "ARROZ", "01", 4, 2.50);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("01", 7.00);
    // The component's order, stopped dead after the printer's part.
    b.rfd.Anuncia([&] { b.rfd.EstornaPagamento("DINHEIRO", "CARTAO", 3.00); });
    if (feito) ecf.ECF()->EstornaPagamento("01", "02", 3.00, "");
    ecf.Desativar();
    ecf.Ativar();
    EXPECT_FALSE(b.rfd.Cupom().Pendente());
    ecf.EfetuaPagamento("01", 3.00);
    ecf.FechaCupom();
    b.rfd.Cupom().FinalizaCupom();
    const auto e21 = b.Log("e21.txt");
    if (feito) {
      ASSERT_EQ(e21.size(), 3u);
      EXPECT_EQ(e21[0].substr(18, 42), "DINHEIRO       " "0000000000700" "S" "0000000000300");
      EXPECT_EQ(e21[1].substr(18, 42), "CARTAO         " "0000000000300" "N" "0000000000000");
      EXPECT_EQ(e21[2].substr(18, 42), "DINHEIRO       " "0000000000300" "N" "0000000000000");
    } else {
      ASSERT_EQ(e21.size(), 2u);
      EXPECT_EQ(e21[0].substr(18, 42), "DINHEIRO       " "0000000000700" "N" "0000000000000");
      EXPECT_EQ(e21[1].substr(18, 42), "DINHEIRO       " "0000000000300" "N" "0000000000000");
    }
  }
}
