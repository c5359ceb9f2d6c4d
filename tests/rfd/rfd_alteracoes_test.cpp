// Changes to a receipt after its sale (discount or surcharge on the last
// item, partial item cancellation, cancellation of an item's or the
// subtotal's discount or surcharge, payment reversal) reach the registry's
// records, or are refused before the printer is told while they could not be
// recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"

using namespace vorn;

namespace {

// A printer that takes every receipt operation without a line, and counts
// what reached it.
class DriverAlteracoes : public TVornECFClass {
public:
  explicit DriverAlteracoes(TVornECF* dono) : TVornECFClass(dono) {
    fpModeloStr = "Teste";
    fpRFDID = "BE6";
  }
  std::vector<std::string> recebidos;
  double subtotal = 0;
  void Ativar() override {
    fpAtivo = true;
    fpEstado = estLivre;
  }
  void Desativar() override { fpAtivo = false; }
  TVornECFEstado Estado() override { return estLivre; }
  std::string NumSerie() override { return "BE0001"; }
  std::string NumCRO() override { return "1"; }
  std::string NumCupom() override { return "000123"; }
  std::string NumCCF() override { return "000045"; }
  std::string NumGNF() override { return "000007"; }
  bool Arredonda() override { return true; }
  double Subtotal() override { return subtotal; }
  TDateTime DataMovimento() override { return EncodeDate(2026, 12, 14); }
  void LerFormasPagamento() override {
    fpFormasPagamento = std::make_unique<TVornECFFormasPagamento>();
    for (auto [i, d] : {std::pair{"01", "DINHEIRO"}, std::pair{"02", "CARTAO"}}) {
      auto f = std::make_unique<TVornECFFormaPagamento>();
      f->Indice = i;
      f->Descricao = d;
      fpFormasPagamento->Add(std::move(f));
    }
  }
  void AbreCupom() override { recebidos.push_back("AbreCupom"); }
  void VendeItem(const std::string&, const std::string&, const std::string&, double, double, double,
                 const std::string&, const std::string&, const std::string&) override {
    recebidos.push_back("VendeItem");
  }
  void DescontoAcrescimoItemAnterior(double, const std::string&, const std::string&) override {
    recebidos.push_back("DescontoAcrescimoItemAnterior");
  }
  void SubtotalizaCupom(double, const std::string&) override { recebidos.push_back("SubtotalizaCupom"); }
  void CancelaDescontoAcrescimoSubTotal(char) override { recebidos.push_back("CancelaDescontoAcrescimoSubTotal"); }
  void EfetuaPagamento(const std::string&, double, const std::string&, bool) override {
    recebidos.push_back("EfetuaPagamento");
  }
  void EstornaPagamento(const std::string&, const std::string&, double, const std::string&) override {
    recebidos.push_back("EstornaPagamento");
  }
  void FechaCupom(const std::string&, int) override { recebidos.push_back("FechaCupom"); }
  void CancelaItemVendidoParcial(int, double) override { recebidos.push_back("CancelaItemVendidoParcial"); }
  void CancelaDescontoAcrescimoItem(int) override { recebidos.push_back("CancelaDescontoAcrescimoItem"); }
};

struct BancadaAlteracoes {
  sim::PastaTemporaria pasta;
  DriverAlteracoes* driver = nullptr;
  std::unique_ptr<TVornECF> ecf;
  TVornRFD rfd;
  BancadaAlteracoes() {
    DefineFabricaDriver([this](TVornECFModelo, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
      auto d = std::make_unique<DriverAlteracoes>(dono);
      driver = d.get();
      return d;
    });
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfDaruma);
    ecf->SetPorta("COM1");
    rfd.SetDirRFD(pasta / "RFD");
    rfd.SetIgnoraEcfMfd(false);
    ecf->SetRFD(&rfd);
    ecf->Ativar();
  }
  ~BancadaAlteracoes() {
    ecf.reset();
    DefineFabricaDriver(nullptr);
  }
  std::vector<std::string> Log(const std::string& nome) {
    return teste::Corpos(teste::Le(rfd.DirLog() + "/" + nome));
  }
};

}  // namespace

TEST(RFDAlteracoes, CadaAlteracaoDoCupomChegaAosRegistros) {
  BancadaAlteracoes b;
  TVornECF& ecf = *b.ecf;
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 4, 2.50);               // 10.00
  ecf.DescontoAcrescimoItemAnterior(1.25, "D", "$");         // discount 1.25
  ecf.VendeItem("2", "FEIJAO", "02", 2, 3.00);              // 6.00
  ecf.DescontoAcrescimoItemAnterior(10, "A", "%");           // surcharge 0.60
  ecf.CancelaItemVendidoParcial(1, 1.5);                    // 3.75 back
  ecf.CancelaDescontoAcrescimoItem(2);                      // surcharge 0.60 cancelled
  b.driver->subtotal = 13.00;
  ecf.SubtotalizaCupom(0.75);                               // surcharge on the subtotal
  ecf.CancelaDescontoAcrescimoSubTotal('A');
  ecf.EfetuaPagamento("01", 13.00);
  ecf.EstornaPagamento("01", "02", 4.00);
  ecf.FechaCupom();
  b.rfd.Cupom().FinalizaCupom();

  const auto e14 = b.Log("e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(e14[0].substr(48, 13), "0000000000000");   // surcharge: none left
  EXPECT_EQ(e14[0].substr(62, 14), "00000000001225");  // net total 13.00 - 0.75
  EXPECT_EQ(e14[0].substr(77, 13), "0000000000075");   // surcharge cancelled

  const auto e15 = b.Log("e15.txt");
  ASSERT_EQ(e15.size(), 2u);
  // Item 1: discount 1.25, 1.5 of its 4 cancelled (3.75), no surcharge.
  EXPECT_EQ(e15[0].substr(147, 8), "00000125");
  EXPECT_EQ(e15[0].substr(155, 8), "00000000");
  EXPECT_EQ(e15[0].substr(163, 14), "00000000000875");
  EXPECT_EQ(e15[0].substr(184, 1), "N");
  EXPECT_EQ(e15[0].substr(185, 33), "0000150" "0000000000375" "0000000000000");
  // Item 2: its surcharge of 0.60 cancelled.
  EXPECT_EQ(e15[1].substr(147, 8), "00000000");
  EXPECT_EQ(e15[1].substr(155, 8), "00000000");
  EXPECT_EQ(e15[1].substr(163, 14), "00000000000600");
  EXPECT_EQ(e15[1].substr(185, 33), "0000000" "0000000000000" "0000000000060");

  const auto e21 = b.Log("e21.txt");
  ASSERT_EQ(e21.size(), 2u);
  EXPECT_EQ(e21[0].substr(18, 15), "DINHEIRO       ");
  EXPECT_EQ(e21[0].substr(33, 27), "0000000001300" "S" "0000000000400");
  EXPECT_EQ(e21[1].substr(18, 15), "CARTAO         ");
  EXPECT_EQ(e21[1].substr(33, 27), "0000000000400" "N" "0000000000000");
}

TEST(RFDAlteracoes, AlteracaoQueNaoPodeSerRegistradaNaoChegaAImpressora) {
  BancadaAlteracoes b;
  TVornECF& ecf = *b.ecf;
  // No receipt in the registry.
  const std::string semCupom =
      "Nenhum cupom aberto no registro (RFD): a alteração do cupom não pode ser registrada";
  teste::FalhaCom<Exception>([&] { ecf.CancelaDescontoAcrescimoSubTotal('D'); }, semCupom);
  teste::FalhaCom<Exception>([&] { ecf.DescontoAcrescimoItemAnterior(1, "D", "$"); }, semCupom);
  ecf.AbreCupom();
  teste::FalhaCom<Exception>([&] { ecf.DescontoAcrescimoItemAnterior(1, "D", "$"); },
                             "Item 0 não registrado no cupom (RFD: 0 itens): a alteração do item não pode ser "
                             "registrada");
  ecf.VendeItem("1", "ARROZ", "01", 1, 2.50);
  teste::FalhaCom<Exception>([&] { ecf.CancelaItemVendidoParcial(2, 1); },
                             "Item 2 não registrado no cupom (RFD: 1 itens): a alteração do item não pode ser "
                             "registrada");
  teste::FalhaCom<Exception>([&] { ecf.CancelaDescontoAcrescimoItem(3); },
                             "Item 3 não registrado no cupom (RFD: 1 itens): a alteração do item não pode ser "
                             "registrada");
  ecf.EfetuaPagamento("01", 2.50);
  teste::FalhaCom<Exception>([&] { ecf.EstornaPagamento("02", "01", 1.00); },
                             "Nenhum pagamento \"CARTAO\" de 1 registrado no cupom (RFD): o estorno não pode ser "
                             "registrado");
  teste::FalhaCom<Exception>([&] { ecf.EstornaPagamento("01", "02", 3.00); },
                             "Nenhum pagamento \"DINHEIRO\" de 3 registrado no cupom (RFD): o estorno não pode ser "
                             "registrado");
  teste::FalhaCom<Exception>([&] { ecf.EstornaPagamento("01", "09", 1.00); }, "Forma de Pagamento: 09 inválida");
  EXPECT_EQ(b.driver->recebidos, (std::vector<std::string>{"AbreCupom", "VendeItem", "EfetuaPagamento"}));
}
