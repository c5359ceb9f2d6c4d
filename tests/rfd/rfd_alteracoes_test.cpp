// Changes to a receipt after its sale (discount or surcharge on the last
// item, partial item cancellation, cancellation of an item's or the
// subtotal's discount or surcharge, payment reversal) reach the registry's
// records, or are refused before the printer is told while they could not be
// recorded.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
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
  bool arredonda = true;
  // How the next items are taken (quantity, its decimals, price, its
  // decimals), as a driver says it sent them; empty: the driver says nothing.
  std::vector<std::tuple<int64_t, int, int64_t, int, bool>> comoEnviados;
  void Ativar() override {
    fpAtivo = true;
    fpEstado = estLivre;
  }
  void Desativar() override { fpAtivo = false; }
  // Whether the printer shows the receipt it holds open (the rest of these
  // tests keep it showing none).
  bool mostraCupom = false;
  TVornECFEstado Estado() override { return mostraCupom && cupomNaImpressora ? estVenda : estLivre; }
  // The day's payment totals by method, in cents, as this printer books
  // them (at each payment); a payment whose reply is lost when set.
  std::map<std::string, int64_t> totaisFormas;
  bool perdeRespostaDoPagamento = false;
  bool pagamentoChega = true;  // false: lost on its way to the printer
  void LerTotaisFormaPagamento() override {
    if (!fpFormasPagamento) LerFormasPagamento();
    for (const auto& f : *fpFormasPagamento) f->Total = static_cast<double>(totaisFormas[f->Indice]) / 100;
  }
  void CancelaCupom() override {
    recebidos.push_back("CancelaCupom");
    cupomNaImpressora = false;
  }
  std::string NumSerie() override { return "BE0001"; }
  std::string NumCRO() override { return "1"; }
  std::string NumCupom() override { return InteiroComZeros(coo, 6); }
  // A printer that opens the receipt at its first item: the COO moves then.
  bool abreNoPrimeiroItem = false;
  bool AbreCupomNoPrimeiroItem() override { return abreNoPrimeiroItem; }
  int coo = 123;
  bool cupomNaImpressora = false;
  std::string NumCCF() override { return "000045"; }
  std::string NumGNF() override { return "000007"; }
  bool Arredonda() override { return arredonda; }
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
  void AbreCupom() override {
    recebidos.push_back("AbreCupom");
    cupomNaImpressora = !abreNoPrimeiroItem;
  }
  void FechaCupom(const std::string&, int) override {
    recebidos.push_back("FechaCupom");
    cupomNaImpressora = false;
  }
  void VendeItem(const std::string&, const std::string&, const std::string&, double, double, double,
                 const std::string&, const std::string&, const std::string&) override {
    recebidos.push_back("VendeItem");
    if (abreNoPrimeiroItem && !cupomNaImpressora) {
      cupomNaImpressora = true;
      ++coo;
    }
    if (comoEnviados.empty()) return;
    const auto [q, cq, p, cp, a] = comoEnviados.front();
    comoEnviados.erase(comoEnviados.begin());
    if (cq >= 0) RegistraItemEnviado(q, cq, p, cp, a);
  }
  void DescontoAcrescimoItemAnterior(double, const std::string&, const std::string&) override {
    recebidos.push_back("DescontoAcrescimoItemAnterior");
  }
  void SubtotalizaCupom(double, const std::string&) override { recebidos.push_back("SubtotalizaCupom"); }
  void CancelaDescontoAcrescimoSubTotal(char) override { recebidos.push_back("CancelaDescontoAcrescimoSubTotal"); }
  void EfetuaPagamento(const std::string& cod, double valor, const std::string&, bool) override {
    recebidos.push_back("EfetuaPagamento");
    if (perdeRespostaDoPagamento && !pagamentoChega) throw EVornECFSemResposta("resposta perdida");
    totaisFormas[cod] += static_cast<int64_t>(valor * 100 + 0.5);
    if (perdeRespostaDoPagamento) throw EVornECFSemResposta("resposta perdida");
  }
  void EstornaPagamento(const std::string&, const std::string&, double, const std::string&) override {
    recebidos.push_back("EstornaPagamento");
  }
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
  // A restart of the program: the writer reads its files again.
  void Reinicia() {
    ecf->Desativar();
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
  // The totals are those of the items: 10.00 - 1.25 - 3.75 and 6.00.
  EXPECT_EQ(e14[0].substr(20, 14), "00000000001100");
  EXPECT_EQ(e14[0].substr(48, 13), "0000000000000");   // surcharge: none left
  EXPECT_EQ(e14[0].substr(62, 14), "00000000001100");  // net total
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

namespace {

// The receipt's records once the next document finished it.
struct RegistrosAlteracao {
  std::vector<std::string> e14, e15, e21;
};
RegistrosAlteracao FinalizaAlteracao(BancadaAlteracoes& b) {
  b.rfd.Cupom().FinalizaCupom();
  return {b.Log("e14.txt"), b.Log("e15.txt"), b.Log("e21.txt")};
}

}  // namespace

TEST(RFDAlteracoes, CancelamentosParciaisDoMesmoItemSeSomam) {
  BancadaAlteracoes b;
  TVornECF& ecf = *b.ecf;
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 4, 2.50);  // 10.00
  ecf.CancelaItemVendidoParcial(1, 1);         // 2.50 back
  ecf.CancelaItemVendidoParcial(1, 0.5);       // 1.25 more
  const RegistrosAlteracao r = FinalizaAlteracao(b);
  ASSERT_EQ(r.e15.size(), 1u);
  EXPECT_EQ(r.e15[0].substr(185, 20), "0000150" "0000000000375");
  ASSERT_EQ(r.e14.size(), 1u);
  EXPECT_EQ(r.e14[0].substr(62, 14), "00000000000625");
}

TEST(RFDAlteracoes, DescontoOuAcrescimoNoItemAnteriorEmQualquerCaixa) {
  struct Caso {
    std::string texto;
    std::string desconto, acrescimo;  // the E15 fields
  } casos[] = {
      {"A", "00000000", "00000050"},
      {"a", "00000000", "00000050"},
      {" a ", "00000000", "00000050"},
      {"D", "00000050", "00000000"},
      {"d", "00000050", "00000000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    BancadaAlteracoes b;
    b.ecf->AbreCupom();
    b.ecf->VendeItem("1", "ARROZ", "01", 1, 5.00);
    b.ecf->DescontoAcrescimoItemAnterior(0.50, c.texto, "$");
    const RegistrosAlteracao r = FinalizaAlteracao(b);
    ASSERT_EQ(r.e15.size(), 1u);
    EXPECT_EQ(r.e15[0].substr(147, 16), c.desconto + c.acrescimo);
  }
}

TEST(RFDAlteracoes, CancelamentoDoDescontoDoSubtotalRegistraOQueAImpressoraOuviu) {
  // 'D' (or its code '0') takes the discount back, 'A' (or '1') the
  // surcharge; a lower-case letter goes to the printer as it is and is
  // neither, so the day file keeps the discount the printer kept.
  struct Caso {
    char tipo;
    std::string desconto;  // E14 discount left
  } casos[] = {{'D', "0000000000000"}, {'0', "0000000000000"}, {'d', "0000000000100"}, {'A', "0000000000100"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(1, c.tipo));
    BancadaAlteracoes b;
    b.ecf->AbreCupom();
    b.ecf->VendeItem("1", "ARROZ", "01", 1, 5.00);
    b.ecf->SubtotalizaCupom(-1.00);
    b.ecf->CancelaDescontoAcrescimoSubTotal(c.tipo);
    EXPECT_EQ(b.driver->recebidos.back(), "CancelaDescontoAcrescimoSubTotal");
    const RegistrosAlteracao r = FinalizaAlteracao(b);
    ASSERT_EQ(r.e14.size(), 1u);
    EXPECT_EQ(r.e14[0].substr(34, 13), c.desconto);
  }
}

TEST(RFDAlteracoes, EstornoDoPagamentoSobreviveAoReinicio) {
  BancadaAlteracoes b;
  TVornECF& ecf = *b.ecf;
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 4, 2.50);
  ecf.EfetuaPagamento("01", 10.00);
  ecf.EstornaPagamento("01", "02", 4.00);
  b.Reinicia();
  ecf.FechaCupom();
  const RegistrosAlteracao r = FinalizaAlteracao(b);
  ASSERT_EQ(r.e21.size(), 2u);
  EXPECT_EQ(r.e21[0].substr(18, 42), "DINHEIRO       " "0000000001000" "S" "0000000000400");
  EXPECT_EQ(r.e21[1].substr(18, 42), "CARTAO         " "0000000000400" "N" "0000000000000");
}

TEST(RFDAlteracoes, PagamentoAlemDoCentesimoEhRecusadoAntesDaImpressora) {
  BancadaAlteracoes b;
  TVornECF& ecf = *b.ecf;
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 1, 2.00);
  for (int i = 0; i < TVornRFDCupom::MaxPagamentos; ++i) ecf.EfetuaPagamento("01", 0.01);
  const std::string msg =
      "O registro (RFD) do cupom aceita no máximo 100 pagamentos: o pagamento 101 não pode ser registrado";
  teste::FalhaCom<Exception>([&] { ecf.EfetuaPagamento("01", 0.01); }, msg);
  teste::FalhaCom<Exception>([&] { ecf.EstornaPagamento("01", "02", 0.01); }, msg);
  size_t pagamentos = 0;
  for (const auto& r : b.driver->recebidos) pagamentos += r == "EfetuaPagamento" || r == "EstornaPagamento";
  EXPECT_EQ(pagamentos, 100u);
  b.Reinicia();
  const RegistrosAlteracao r = FinalizaAlteracao(b);
  ASSERT_EQ(r.e21.size(), 100u);
  // Payment 11 is still payment 11.
  EXPECT_EQ(r.e21[10].substr(33, 13), "0000000000001");
}

TEST(RFDAlteracoes, ParadaEntreOEstadoEODiarioNaoReaplicaLinhasAntigas) {
  // The program stops (here: fails) after the state file was renamed and
  // before the journal was removed, at every full write of the receipt. The
  // lines the journal still holds were taken in already: a restart must not
  // play them again over what came after.
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&)> venda, alteracao;
    std::string desconto;  // E15 discount after the restart
  } casos[] = {
      {"desconto do item cancelado",
       [](TVornECF& e) { e.VendeItem("1", "ARROZ", "01", 1, 5.00, 1.00, "UN", "$", "D"); },
       [](TVornECF& e) { e.CancelaDescontoAcrescimoItem(1); }, "00000000"},
      {"desconto no item anterior", [](TVornECF& e) { e.VendeItem("1", "ARROZ", "01", 1, 5.00); },
       [](TVornECF& e) { e.DescontoAcrescimoItemAnterior(1.50, "D", "$"); }, "00000150"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    BancadaAlteracoes b;
    TVornECF& ecf = *b.ecf;
    ecf.AbreCupom();
    c.venda(ecf);
    const std::string cupom = b.rfd.DirLog() + "/cupom.ini";
    DefineAposPassoDeArquivo([&](const std::string& passo, const std::string& arquivo) {
      if (passo == "renomeado" && arquivo == cupom) throw Exception("parada");
    });
    try {
      c.alteracao(ecf);
    } catch (const Exception&) {
    }
    try {
      ecf.FechaCupom();
    } catch (const Exception&) {
    }
    DefineAposPassoDeArquivo(nullptr);
    b.Reinicia();
    const RegistrosAlteracao r = FinalizaAlteracao(b);
    ASSERT_EQ(r.e15.size(), 1u);
    EXPECT_EQ(r.e15[0].substr(147, 8), c.desconto);
  }
}

TEST(RFDAlteracoes, ItemComoAImpressoraOTomou) {
  // The driver says how it put each item in the command: the record carries
  // those fields and the total the printer computed from them, not the
  // caller's doubles.
  BancadaAlteracoes b;
  TVornECF& ecf = *b.ecf;
  b.driver->arredonda = false;
  b.driver->comoEnviados = {
      // 2 x 2.675 on a price field of two decimals: 2.68 each, 5.36.
      {2000, 3, 268, 2, true},
      // 1.2301 x 99.99 taken as 1.230, truncated: 122.98.
      {1230, 3, 9999, 2, false},
      // The driver says nothing of this one: the caller's values, rounded
      // to their own decimals, by the printer's rule (truncating): 1.30.
      {0, -1, 0, 0, false},
  };
  ecf.AbreCupom();
  ecf.VendeItem("1", "A", "01", 2, 2.675);
  ecf.VendeItem("2", "B", "01", 1.2301, 99.99);
  ecf.VendeItem("3", "C", "01", 0.3, 4.35);
  const RegistrosAlteracao r = FinalizaAlteracao(b);
  ASSERT_EQ(r.e15.size(), 3u);
  // quantity, unit, price, discount, surcharge, total ... dq dv
  EXPECT_EQ(r.e15[0].substr(129, 48), "0002000" "UN " "00000268" "00000000" "00000000" "00000000000536");
  EXPECT_EQ(r.e15[0].substr(219, 2), "32");
  EXPECT_EQ(r.e15[1].substr(129, 48), "0001230" "UN " "00009999" "00000000" "00000000" "00000000012298");
  EXPECT_EQ(r.e15[2].substr(129, 48), "0000030" "UN " "00000435" "00000000" "00000000" "00000000000130");
  EXPECT_EQ(r.e15[2].substr(218, 3), "T22");
  ASSERT_EQ(r.e14.size(), 1u);
  EXPECT_EQ(r.e14[0].substr(20, 14), "00000000012964");
  EXPECT_EQ(r.e14[0].substr(62, 14), "00000000012964");
}

// Whether the receipt's COO is read again at its first item is the driver's
// answer, whatever the model: a printer that opens the receipt at its first
// item has the receipt recorded under the COO it gave it.
TEST(RFDAlteracoes, COODoCupomAbertoNoPrimeiroItemPerguntadoAoDriver) {
  for (const bool abreNoItem : {false, true}) {
    SCOPED_TRACE(abreNoItem ? "opens at the first item" : "opens at AbreCupom");
    BancadaAlteracoes b;
    b.driver->abreNoPrimeiroItem = abreNoItem;
    TVornECF& ecf = *b.ecf;
    ecf.AbreCupom();
    ecf.VendeItem("1", "ARROZ", "01", 1, 10.00);
    ecf.VendeItem("2", "FEIJAO", "01", 1, 5.00);
    ecf.EfetuaPagamento("01", 15.00);
    ecf.FechaCupom();
    // Open at AbreCupom, the COO read then is the receipt's (the counter
    // here moves on at the first item only for the other kind).
    const int coo = abreNoItem ? 124 : 123;
    const RegistrosAlteracao r = FinalizaAlteracao(b);
    ASSERT_EQ(r.e14.size(), 1u);
    EXPECT_EQ(r.e14[0].substr(6, 6), InteiroComZeros(coo, 6));
    ASSERT_EQ(r.e15.size(), 2u);
    for (const auto& l : r.e15) EXPECT_EQ(l.substr(0, 6), InteiroComZeros(coo, 6));
    ASSERT_EQ(r.e21.size(), 1u);
    EXPECT_EQ(r.e21[0].substr(0, 6), InteiroComZeros(coo, 6));
  }
}

// A payment whose outcome is unknown, on a printer that cannot give the
// amount paid: cancelling the receipt next does not lose it. The printer's
// payment totals tell it was made, and E21 holds it.
TEST(RFDAlteracoes, PagamentoPendenteNaoSePerdeNoCancelamento) {
  for (const bool feito : {true, false}) {
    SCOPED_TRACE(feito ? "the printer took the payment" : "the printer never got it");
    BancadaAlteracoes b;
    b.driver->mostraCupom = true;
    TVornECF& ecf = *b.ecf;
    ecf.AbreCupom();
    ecf.VendeItem("1", "ARROZ", "01", 4, 2.50);
    b.driver->perdeRespostaDoPagamento = true;
    b.driver->pagamentoChega = feito;
    EXPECT_THROW(ecf.EfetuaPagamento("01", 6.00), EVornECFSemResposta);
    b.driver->perdeRespostaDoPagamento = false;
    EXPECT_TRUE(b.rfd.Cupom().Pendente());
    ecf.CancelaCupom();
    const RegistrosAlteracao r = FinalizaAlteracao(b);
    ASSERT_EQ(r.e14.size(), 1u);
    EXPECT_EQ(r.e14[0].substr(76, 1), "S");
    if (feito) {
      ASSERT_EQ(r.e21.size(), 1u);
      EXPECT_EQ(r.e21[0].substr(18, 42), "DINHEIRO       " "0000000000600" "N" "0000000000000");
    } else {
      EXPECT_TRUE(r.e21.empty());
    }
  }
}
