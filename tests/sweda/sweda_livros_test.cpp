// The Sweda printer's books against what the driver reads and records: an
// item cancelled leaves the subtotal at the items left, a whole day on each
// sub-model adds up in the registers the driver reads before the Z and
// starts a new day after it, a paid withdrawal counts in the day, the item as
// sent is the item booked, and a non-fiscal receipt that ends unpaid or
// whose close is not answered is neither hidden nor cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/DiaInteiro.h"
#include "sweda/AmbienteSweda.h"

using namespace vorn;
using vorn::teste::AmbienteSweda;
using vorn::teste::Falha;
using Cmds = std::vector<std::string>;

namespace {

struct SubModeloLivros {
  char letra;
  const char* versao;
};

const SubModeloLivros SubModelosLivros[] = {{'A', "0.3"}, {'C', "1.0"}, {'C', "1.1"},
                                            {'C', "1.2"}, {'F', "1.2"}, {'H', "1.2"}};

std::string NomeLivros(const SubModeloLivros& s) { return std::string(1, s.letra) + " " + s.versao; }

TEST(SwedaLivros, ItemCanceladoSaiDoSubtotalEDaAliquota) {
  for (const SubModeloLivros& s : SubModelosLivros) {
    SCOPED_TRACE(NomeLivros(s));
    AmbienteSweda a(s.letra, s.versao);
    a.Ativa();
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 12.25);
    a.ecf.VendeItem("2", "FEIJAO", "T01", 1, 26.75);
    a.ecf.VendeItem("3", "SAL", "T01", 1, 6.75);
    a.ecf.CancelaItemVendido(3);
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.SubtotalCent, 3900);
    EXPECT_EQ(l.Itens, 3);
    EXPECT_EQ(l.ItensCancelados, 1);
    EXPECT_EQ(l.Aberto, sim::Livros::CupomFiscal);
    EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 39.00);
    EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 4575);
    EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 675);
    EXPECT_EQ(l.Totalizadores.at("01T1800") - antes.Totalizadores.at("01T1800"), 3900);
    // A second cancellation of the same item and one of an item never sold
    // are refused and book nothing.
    EXPECT_THROW(a.ecf.CancelaItemVendido(3), EVornECFSemResposta);
    EXPECT_THROW(a.ecf.CancelaItemVendido(4), EVornECFSemResposta);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, 3900);
  }
}

// The day of the whole-day table on every Sweda set, with the driver's own
// readings (the figures the day file takes before the Z) against the books.
TEST(SwedaLivros, DiaInteiroEmCadaSubModelo) {
  // The sets of the whole-day table, sub-model A among them.
  std::vector<sim::ConjuntoDia> conjuntos;
  for (const sim::ConjuntoDia& c : sim::ConjuntosDia())
    if (c.Familia == "sweda") conjuntos.push_back(c);
  EXPECT_EQ(conjuntos.size(), 6u);
  for (const sim::ConjuntoDia& c : conjuntos) {
    SCOPED_TRACE(c.Nome());
    sim::Bancada bancada;
    std::unique_ptr<sim::SimImpressora> p = c.CriaImpressora();
    auto& s = static_cast<sim::SimSweda&>(*p);
    bancada.Conecta("COM1", p.get());
    TVornECF ecf;
    ecf.SetModelo(c.Modelo);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    ecf.Ativar();
    const sim::Livros inicio = s.LivrosDaImpressora();

    ecf.AbreCupom();
    ecf.VendeItem("1", "ARROZ", c.Aliquota, 2, 10.25);
    ecf.VendeItem("2", "FEIJAO", c.Aliquota, 1, 8.49, 0.49, "UN", "$", "D");
    ecf.VendeItem("3", "SAL", c.Aliquota, 3, 1.35);
    ecf.VendeItem("4", "OLEO", c.Aliquota, 1, 7.15);
    ecf.CancelaItemVendido(3);
    ecf.SubtotalizaCupom(-1.25);
    const sim::Livros sub = s.LivrosDaImpressora();
    // 20.50 + 8.49 - 0.49 + 7.15 - 1.25 = 34.40
    EXPECT_EQ(sub.SubtotalCent, 3440);
    EXPECT_DOUBLE_EQ(ecf.Subtotal(), 34.40);
    ecf.EfetuaPagamento(c.Pagamento1, 20.00);
    ecf.EfetuaPagamento(c.Pagamento2, 20.00);
    ecf.FechaCupom("");
    const sim::Livros dia = s.LivrosDaImpressora();
    EXPECT_EQ(dia.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(dia.COO, inicio.COO + 1);
    EXPECT_EQ(dia.PagoCent, 4000);
    EXPECT_EQ(dia.VendaBrutaCent - inicio.VendaBrutaCent, 2050 + 849 + 405 + 715);
    EXPECT_EQ(dia.GrandeTotalCent - inicio.GrandeTotalCent, 2050 + 849 + 405 + 715);
    EXPECT_EQ(dia.DescontosCent - inicio.DescontosCent, 49 + 125);
    EXPECT_EQ(dia.CancelamentosCent - inicio.CancelamentosCent, 405);
    EXPECT_EQ(dia.Totalizadores.at("01T1800") - inicio.Totalizadores.at("01T1800"), 3440);
    // The gross sale is the rates plus what came off them.
    EXPECT_EQ((dia.VendaBrutaCent - inicio.VendaBrutaCent),
              (dia.Totalizadores.at("01T1800") - inicio.Totalizadores.at("01T1800")) +
                  (dia.DescontosCent - inicio.DescontosCent) + (dia.CancelamentosCent - inicio.CancelamentosCent));

    // What the driver reads is what the printer booked.
    EXPECT_DOUBLE_EQ(ecf.VendaBruta(), dia.VendaBrutaCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.TotalDescontos(), dia.DescontosCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.TotalCancelamentos(), dia.CancelamentosCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.GrandeTotal(), dia.GrandeTotalCent / 100.0);
    if (s.SubModelo() > 1) {
      ecf.LerTotaisAliquota();
      EXPECT_DOUBLE_EQ(ecf.Aliquotas()->Items(0)->Total, dia.Totalizadores.at("01T1800") / 100.0);
      ecf.LerTotaisFormaPagamento();
      EXPECT_DOUBLE_EQ(ecf.FormasPagamento()->Items(1)->Total, dia.PagamentosCent.at("CHEQUE") / 100.0);
    }

    ecf.ReducaoZ(0);
    const sim::Livros novo = s.LivrosDaImpressora();
    ASSERT_EQ(s.Reducoes.size(), 1u);
    EXPECT_EQ(s.Reducoes[0].VendaBrutaCent, dia.VendaBrutaCent);
    EXPECT_EQ(s.Reducoes[0].Totalizadores, dia.Totalizadores);
    EXPECT_EQ(novo.CRZ, dia.CRZ + 1);
    EXPECT_EQ(novo.VendaBrutaCent, 0);
    EXPECT_EQ(novo.DescontosCent, 0);
    EXPECT_EQ(novo.CancelamentosCent, 0);
    EXPECT_EQ(novo.Totalizadores.at("01T1800"), 0);
    EXPECT_EQ(novo.GrandeTotalCent, dia.GrandeTotalCent);
    EXPECT_EQ(StrToInt(Trim(ecf.NumCRZ())), novo.CRZ);
  }
}

TEST(SwedaLivros, CupomCanceladoVoltaAsAliquotas) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 2, 10.25);
  a.ecf.SubtotalizaCupom(-0.50);
  a.ecf.CancelaCupom();
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.CuponsCancelados, antes.CuponsCancelados + 1);
  EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 2000);
  EXPECT_EQ(l.Totalizadores.at("01T1800"), antes.Totalizadores.at("01T1800"));
  EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 2050);
}

TEST(SwedaLivros, SangriaPagaEntraNoDia) {
  for (const SubModeloLivros& s : {SubModelosLivros[3], SubModelosLivros[5]}) {
    SCOPED_TRACE(NomeLivros(s));
    AmbienteSweda a(s.letra, s.versao);
    a.impressora.CNF[5] = "-RETIRADA";  // type 04
    a.Ativa();
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.ecf.EmiteComprovanteNaoFiscal("B ", 30, "01", "");
    a.ecf.EmiteComprovanteNaoFiscal("04", 12.34, "01", "");
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.NaoFiscalCent - antes.NaoFiscalCent, 3000 + 1234);
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    a.ecf.LerTotaisComprovanteNaoFiscal();
    TVornECFComprovanteNaoFiscal* cnf = a.ecf.ECF()->AchaCNFIndice("04");
    ASSERT_NE(cnf, nullptr);
    EXPECT_DOUBLE_EQ(cnf->Total, 12.34);
    EXPECT_EQ(cnf->Contador, 1);
  }
}

// The item the registry records is the one the printer booked: the fields
// as sent, and the total the printer computed from them.
TEST(SwedaItem, RegistroDoItemComoEnviado) {
  struct Caso {
    char letra;
    const char* versao;
    double qtd, preco;
    int64_t qtdEnviada, precoEnviado, total;
  };
  const Caso casos[] = {
      {'C', "1.2", 1.2301, 99.99, 1230, 99990, 12298},  // truncates
      {'F', "1.2", 3, 1.016, 3000, 1016, 304},
      {'H', "1.2", 0.3, 4.35, 300, 4350, 130},
      {'A', "0.3", 1.2301, 99.99, 1230, 99990, 12299},  // rounds
      {'C', "1.0", 3, 1.016, 3000, 1016, 305},           // 3.048 rounded
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + " " + c.versao + " " + std::to_string(c.qtd));
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "T01", c.qtd, c.preco, 0.10, "UN", "$", "D");
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.Qtd, c.qtdEnviada);
    EXPECT_EQ(e.CasasQtd, 3);
    EXPECT_EQ(e.Preco, c.precoEnviado);
    EXPECT_EQ(e.CasasPreco, 3);
    EXPECT_EQ(e.TotalCent, c.total);
    EXPECT_EQ(e.TotalCent, a.impressora.ItensVendidos.back().TotalCent);
    EXPECT_TRUE(e.TemDescontoAcrescimo);
    EXPECT_EQ(e.DescontoAcrescimoCent, -10);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, c.total - 10);
  }
}

// The printer refuses the payment of the one-call non-fiscal receipt and
// then closes it unpaid: the receipt is finished (nothing cancels it), and
// the caller learns that it was not paid.
TEST(SwedaNaoFiscal, PagamentoRecusadoChegaAQuemChamou) {
  AmbienteSweda a('H');
  a.Ativa();
  const int coo = a.impressora.COO;
  a.impressora.Recusas["1001"] = {"0006", "FORMA NAO PROGRAMADA", 1};
  a.Marca();
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""); })
                .find("FORMA NAO PROGRAMADA"),
            std::string::npos);
  const Cmds c = a.AcoesDesde();
  EXPECT_EQ(std::count(c.begin(), c.end(), "05"), 0);
  EXPECT_EQ(a.impressora.COO, coo + 1);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 0);
}

// The close of the one-call non-fiscal receipt goes through and its answer
// is lost: the printer is asked, finds the receipt finished, and nothing
// cancels it (a "05" would cancel the receipt just paid and printed).
TEST(SwedaNaoFiscal, FechamentoSemRespostaNaoCancela) {
  for (const SubModeloLivros& s : {SubModelosLivros[3], SubModelosLivros[5]}) {
    SCOPED_TRACE(NomeLivros(s));
    AmbienteSweda a(s.letra, s.versao);
    a.Ativa();
    const int coo = a.impressora.COO;
    a.impressora.RespostasPerdidas["12"] = 1;
    a.Marca();
    a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", "");
    const Cmds c = a.AcoesDesde();
    EXPECT_EQ(std::count(c.begin(), c.end(), "05"), 0);
    EXPECT_EQ(a.impressora.COO, coo + 1);
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.NaoFiscaisCancelados, 0);
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
  }
}

// The opening's answer is lost after the printer opened the receipt: it is
// asked, finds the receipt this call opened still open, and cancels it; the
// caller learns of the failure.
TEST(SwedaNaoFiscal, AberturaSemRespostaCancelaOQueAbriu) {
  for (const SubModeloLivros& s : {SubModelosLivros[3], SubModelosLivros[5]}) {
    SCOPED_TRACE(NomeLivros(s));
    AmbienteSweda a(s.letra, s.versao);
    a.Ativa();
    a.impressora.RespostasPerdidas["19"] = 1;
    EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""), EVornECFSemResposta);
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(l.NaoFiscaisCancelados, 1);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// The cancel's answer is lost after the printer cancelled: it is asked, and
// nothing pays, closes or cancels again.
TEST(SwedaCupom, CancelamentoSemRespostaNaoRepete) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  const int coo = a.impressora.COO;
  a.impressora.RespostasPerdidas["05"] = 1;
  a.Marca();
  a.ecf.CancelaCupom();
  EXPECT_EQ(a.AcoesDesde(), Cmds{"05"});
  EXPECT_EQ(a.impressora.COO, coo);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, 1);
}

}  // namespace
