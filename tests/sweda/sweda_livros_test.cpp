// The Sweda printer's books against what the driver reads and records: an
// item cancelled leaves the subtotal at the items left, a whole day on each
// sub-model adds up in the registers the driver reads before the Z and
// starts a new day after it, a paid withdrawal counts in the day, the item as
// sent is the item booked, and the one-call non-fiscal receipt settles a
// lost answer by asking the printer, tells the caller of a payment the
// printer did not book, and never cancels a receipt once it is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoio/CupomDosLivros.h"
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

// The one-call non-fiscal receipt of each sub-model, as the printer takes
// it: its opening on the type's group, its item, its subtotal (not on A),
// its payment and its close with the sub-model's flags.
struct NaoFiscalSubModelo {
  SubModeloLivros s;
  const char* fecha;
};

const NaoFiscalSubModelo NaoFiscaisPorSubModelo[] = {
    {{'A', "0.3"}, "12"},   {{'C', "1.0"}, "12NN"}, {{'C', "1.1"}, "12N"},
    {{'C', "1.2"}, "12NN"}, {{'F', "1.2"}, "12N"},  {{'H', "1.2"}, "12NN"}};

Cmds ComprovanteDe50(const NaoFiscalSubModelo& n) {
  const bool subA = n.s.letra == 'A';
  Cmds c{"1901", "0702000000005000" + std::string(subA ? 0 : 40, ' ')};
  if (!subA) c.push_back("10");
  c.push_back("1001000000005000");
  c.push_back(n.fecha);
  return c;
}

// The printer refuses the payment of the one-call non-fiscal receipt: the
// caller learns of it, and the receipt is not left open. The ST cancels it
// while it is open; the others can cancel a non-fiscal receipt only once it
// is closed (a cancel of the last receipt, never a way out of a failure), so
// they close it unpaid.
TEST(SwedaNaoFiscal, PagamentoRecusadoChegaAQuemChamou) {
  for (const NaoFiscalSubModelo& n : NaoFiscaisPorSubModelo) {
    SCOPED_TRACE(NomeLivros(n.s));
    AmbienteSweda a(n.s.letra, n.s.versao);
    a.Ativa();
    const int coo = a.impressora.COO;
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.impressora.Recusas["1001"] = {"0006", "FORMA NAO PROGRAMADA", 1};
    a.Marca();
    const std::string msg =
        Falha<EVornECFSemResposta>([&] { a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""); });
    EXPECT_NE(msg.find("FORMA NAO PROGRAMADA"), std::string::npos) << msg;
    Cmds esperado = ComprovanteDe50(n);
    const bool st = n.s.letra == 'H';
    // A receipt closed unpaid says so: the refusal alone reads as a receipt
    // never issued, and issuing it again books the amount twice.
    EXPECT_EQ(msg.find("Comprovante não fiscal emitido sem pagamento"), st ? std::string::npos : 0u) << msg;
    if (st) esperado.back() = "05";
    EXPECT_EQ(a.AcoesDesde(), esperado);
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(l.NaoFiscaisCancelados - antes.NaoFiscaisCancelados, st ? 1 : 0);
    EXPECT_EQ(l.NaoFiscalCent - antes.NaoFiscalCent, st ? 0 : 5000);
    EXPECT_EQ(l.PagamentosCent, antes.PagamentosCent);
    EXPECT_EQ(a.impressora.COO, coo + 1);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// A reply lost after the printer carried the step out, at each step of the
// one-call non-fiscal receipt: the printer is asked what it holds (the open
// receipt, its subtotal, the amount paid, the free printer), nothing is sent
// twice or cancelled, and the call returns normally with the receipt booked
// as asked.
TEST(SwedaNaoFiscal, RespostaPerdidaLidaNaImpressora) {
  for (const NaoFiscalSubModelo& n : NaoFiscaisPorSubModelo) {
    for (const char* passo : {"19", "07", "1001", "12"}) {
      SCOPED_TRACE(NomeLivros(n.s) + " " + passo);
      AmbienteSweda a(n.s.letra, n.s.versao);
      a.Ativa();
      const int coo = a.impressora.COO;
      const sim::Livros antes = a.impressora.LivrosDaImpressora();
      a.impressora.RespostasPerdidas[passo] = 1;
      a.Marca();
      EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""));
      EXPECT_EQ(a.AcoesDesde(), ComprovanteDe50(n));
      const sim::Livros l = a.impressora.LivrosDaImpressora();
      EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
      EXPECT_EQ(l.NaoFiscaisCancelados, antes.NaoFiscaisCancelados);
      EXPECT_EQ(l.NaoFiscalCent - antes.NaoFiscalCent, 5000);
      EXPECT_EQ(l.PagamentosCent.at("DINHEIRO") - antes.PagamentosCent.at("DINHEIRO"), 5000);
      EXPECT_EQ(a.impressora.COO, coo + 1);
    }
  }
}

// The printer refuses the item of the receipt the call opened: the receipt,
// empty, is not left open. The ST cancels it; the others close it (nothing
// booked in it), and no cancel reaches the last receipt.
TEST(SwedaNaoFiscal, ItemRecusadoEncerraOQueAbriu) {
  for (const NaoFiscalSubModelo& n : NaoFiscaisPorSubModelo) {
    SCOPED_TRACE(NomeLivros(n.s));
    AmbienteSweda a(n.s.letra, n.s.versao);
    a.Ativa();
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.impressora.Recusas["07"] = {"0040", "VALOR INVALIDO", 1};
    a.Marca();
    EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""); })
                  .find("VALOR INVALIDO"),
              std::string::npos);
    const Cmds c = ComprovanteDe50(n);
    const bool st = n.s.letra == 'H';
    EXPECT_EQ(a.AcoesDesde(), (Cmds{c[0], c[1], st ? "05" : n.fecha}));
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(l.NaoFiscaisCancelados - antes.NaoFiscaisCancelados, st ? 1 : 0);
    EXPECT_EQ(l.CuponsCancelados, antes.CuponsCancelados);
    EXPECT_EQ(l.NaoFiscalCent, antes.NaoFiscalCent);
  }
}

// The mirror fails after the printer booked the item: the printer did the
// step, so the receipt goes on to its close (no cancel of the closed receipt
// on the older sub-models), and the mirror's failure reaches the caller.
TEST(SwedaNaoFiscal, EspelhoQueFalhaNoItemNaoCancela) {
  for (const NaoFiscalSubModelo& n : NaoFiscaisPorSubModelo) {
    SCOPED_TRACE(NomeLivros(n.s));
    AmbienteSweda a(n.s.letra, n.s.versao);
    a.Ativa();
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    // The first mirror call once the item reached the printer fails.
    bool falhou = false;
    a.ecf.OnBobinaAdicionaLinhas = [&](const std::string&, const std::string&) {
      const auto& vistos = a.impressora.Comandos;
      const bool item = std::any_of(vistos.begin(), vistos.end(), [](const std::string& c) { return c.rfind("07", 0) == 0; });
      if (item && !falhou) {
        falhou = true;
        throw Exception("espelho indisponível");
      }
    };
    a.Marca();
    EXPECT_NE(Falha<Exception>([&] { a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""); }).find("espelho"),
              std::string::npos);
    EXPECT_EQ(a.AcoesDesde(), ComprovanteDe50(n));
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(l.NaoFiscaisCancelados, antes.NaoFiscaisCancelados);
    EXPECT_EQ(l.NaoFiscalCent - antes.NaoFiscalCent, 5000);
  }
}

// The mirror reads the receipt's total once the printer took the subtotal;
// that answer is lost: the total is read again, the mirror shows it, and the
// call returns normally (the receipt is booked as asked), with nothing sent
// twice to the printer.
TEST(SwedaNaoFiscal, TotalDoEspelhoLidoDeNovo) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  std::string espelho;
  a.ecf.OnBobinaAdicionaLinhas = [&espelho](const std::string& linhas, const std::string&) { espelho += linhas; };
  sim::LinhaScript* linha = a.Linha();
  ASSERT_NE(linha, nullptr);
  bool perdeu = false;
  linha->AntesDeEnviar = [&](const std::string& quadro) {
    if (quadro == "\x1b.10}" && !perdeu) {
      perdeu = true;
      a.impressora.RespostasPerdidas["28"] = 1;
    }
  };
  a.Marca();
  EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""));
  linha->AntesDeEnviar = nullptr;
  EXPECT_TRUE(perdeu);
  EXPECT_EQ(a.AcoesDesde(), ComprovanteDe50(NaoFiscaisPorSubModelo[3]));
  const Cmds c = a.Desde();
  const auto subtotal = std::find(c.begin(), c.end(), "10");
  ASSERT_NE(subtotal, c.end());
  ASSERT_GE(c.end() - subtotal, 3);
  EXPECT_EQ(*(subtotal + 1), "28");  // lost
  EXPECT_EQ(*(subtotal + 2), "28");  // read again
  EXPECT_NE(espelho.find("TOTAL"), std::string::npos);
  EXPECT_NE(espelho.find("50,00"), std::string::npos);
  EXPECT_EQ(espelho.find("TROCO"), std::string::npos);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().Aberto, sim::Livros::Nenhum);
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

// The cancel of the last receipt, its outcome unknown: the printer is free
// either way, and the COO read before the cancel tells (the cancellation
// prints under a COO of its own). An answer lost after the printer cancelled
// stands (nothing sent again); a frame spoiled on its way (the printer never
// took it) is shown not done by the COO: the failure reaches the caller and
// nothing goes again on a guess. The caller is never told of a cancel the
// printer did not make.
TEST(SwedaCupom, CancelamentoDoUltimoSemRespostaLidoNoCOO) {
  for (const char letra : {'C', 'H'}) {
    SCOPED_TRACE(letra);
    AmbienteSweda a(letra, "1.2");
    a.Ativa();
    teste::ConfereCancelamentoDoUltimoSemResposta(a, true);

    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("01", 10);
    a.ecf.FechaCupom("");
    const int coo = a.impressora.COO;
    const int cancelados = a.impressora.LivrosDaImpressora().CuponsCancelados;
    a.Linha()->AntesDeEnviar = [&a](const std::string& b) {
      a.impressora.Silencioso = b == "\x1b.05}";
    };
    a.Marca();
    EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
    a.Linha()->AntesDeEnviar = nullptr;
    a.impressora.Silencioso = false;
    EXPECT_EQ(a.AcoesDesde(), Cmds{"05"});
    EXPECT_EQ(a.impressora.COO, coo);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, cancelados);
  }
}

}  // namespace
