// A reply lost on the line in the one-call non-fiscal receipt: the printer is
// asked what it holds before anything cancels, pays or closes again. This
// printer cannot cancel a paid non-fiscal receipt: once paid, the way out is
// its close.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FixtureSchalter.h"

namespace vorn::teste {
namespace {

const std::string FechaSC = std::string("\x06") + "  " + Brancos(8);
const std::string CancelaVendaSC = std::string("\x07") + "  " + Brancos(8) + Brancos(4);
const std::string CancelaUltimoSC = std::string("\xC7") + "  " + Brancos(8);

// The reply to the next frame that `alvo` picks is lost.
void PerdeRespostaSchalter(AmbienteSchalter& a, std::function<bool(const std::string&)> alvo) {
  sim::LinhaScript* l = a.Linha();
  auto feito = std::make_shared<bool>(false);
  l->AntesDeEnviar = [l, alvo, feito](const std::string& bytes) {
    if (*feito || !alvo(bytes)) return;
    *feito = true;
    l->Respostas = 0;
    l->FalhaNaOperacao = 1;
    l->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
  };
}

// A framed command (ESC "f" + command + check) whose command begins with `inicio`.
std::function<bool(const std::string&)> Comando(const std::string& inicio) {
  return [inicio](const std::string& b) { return b.size() > 2 + inicio.size() && b.compare(0, 2, "\x1B" "f") == 0 && b.compare(2, inicio.size(), inicio) == 0; };
}

size_t Quantos(const std::vector<std::string>& v, const std::string& inicio) {
  return static_cast<size_t>(
      std::count_if(v.begin(), v.end(), [&](const std::string& c) { return c.rfind(inicio, 0) == 0; }));
}

struct NaoFiscalSC : AmbienteSchalter {
  explicit NaoFiscalSC(const std::string& versao = "3.10") : AmbienteSchalter(true, versao) {
    ecf.FormasPagamento();
    ecf.ComprovantesNaoFiscais();
  }
};

TEST(SchalterNaoFiscalFalhas, PagamentoSemRespostaNaoPagaDeNovo) {
  for (const std::string versao : {"3.10", "2.04"}) {
    SCOPED_TRACE(versao);
    NaoFiscalSC a(versao);
    const int64_t naoFiscal = a.impressora.NaoFiscalDiaCent;
    const size_t m = a.Marca();
    PerdeRespostaSchalter(a, Comando("\xD5"));
    // The printer took the payment: the receipt goes on and is closed, and
    // the call returns normally.
    EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", ""));
    const std::vector<std::string> vistos = a.ComandosDesde(m);
    EXPECT_EQ(Quantos(vistos, "\xD5"), 1u);
    EXPECT_EQ(Quantos(vistos, FechaSC), 1u);
    EXPECT_EQ(Quantos(vistos, CancelaVendaSC), 0u);
    EXPECT_EQ(Quantos(vistos, CancelaUltimoSC), 0u);
    EXPECT_EQ(a.impressora.NaoFiscalDiaCent - naoFiscal, 5000);
    EXPECT_EQ(a.impressora.PagoCent, 5000);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// The reply to the opening (or to its turn to non-fiscal) lost after the
// printer took it: the printer, free before, shows the receipt this call
// opened, and the receipt goes on from where the printer is. Nothing is
// cancelled: a cancel would book a fiscal receipt and its cancellation the
// caller never asked for, and nothing is sent twice.
TEST(SchalterNaoFiscalFalhas, AberturaSemRespostaSegueNoComprovanteQueAbriu) {
  for (const std::string& perdida : {std::string("\x01\x92"), std::string("\xDD")}) {
    SCOPED_TRACE(perdida == "\xDD" ? "the turn to non-fiscal" : "the opening");
    NaoFiscalSC a;
    const int cancelados = a.impressora.CuponsCancelados + a.impressora.NaoFiscaisCancelados;
    const int coo = static_cast<int>(a.impressora.COO);
    const int64_t naoFiscal = a.impressora.NaoFiscalDiaCent;
    const size_t m = a.Marca();
    PerdeRespostaSchalter(a, Comando(perdida));
    EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", ""));
    const std::vector<std::string> vistos = a.ComandosDesde(m);
    EXPECT_EQ(Quantos(vistos, "\x01\x92"), 1u);
    EXPECT_EQ(Quantos(vistos, "\xDD"), 1u);
    EXPECT_EQ(Quantos(vistos, CancelaVendaSC), 0u);
    EXPECT_EQ(Quantos(vistos, CancelaUltimoSC), 0u);
    EXPECT_EQ(Quantos(vistos, FechaSC), 1u);
    EXPECT_EQ(a.impressora.CuponsCancelados + a.impressora.NaoFiscaisCancelados, cancelados);
    EXPECT_EQ(a.impressora.COO, coo + 1);
    EXPECT_EQ(a.impressora.NaoFiscalDiaCent - naoFiscal, 5000);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

TEST(SchalterNaoFiscalFalhas, FechamentoComRespostaDoTextoPerdidaFechaUmaVez) {
  NaoFiscalSC a;
  const int64_t naoFiscal = a.impressora.NaoFiscalDiaCent;
  const size_t m = a.Marca();
  // The closing text line (ESC "n..." CR) goes before the close command.
  PerdeRespostaSchalter(a, [](const std::string& b) { return b.size() > 2 && b[0] == '\x1B' && b[1] == 'n'; });
  EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", "OBS"));
  const std::vector<std::string> vistos = a.ComandosDesde(m);
  EXPECT_EQ(Quantos(vistos, FechaSC), 1u);
  EXPECT_EQ(Quantos(vistos, "\xD5"), 1u);
  EXPECT_EQ(Quantos(vistos, CancelaUltimoSC), 0u);
  EXPECT_EQ(a.impressora.NaoFiscalDiaCent - naoFiscal, 5000);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  EXPECT_FALSE(a.SC()->EmPagamento());
}

TEST(SchalterNaoFiscalFalhas, FechamentoSemRespostaNaoFechaDeNovo) {
  NaoFiscalSC a;
  const int64_t naoFiscal = a.impressora.NaoFiscalDiaCent;
  const size_t m = a.Marca();
  PerdeRespostaSchalter(a, Comando("\x06"));
  EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", ""));
  const std::vector<std::string> vistos = a.ComandosDesde(m);
  EXPECT_EQ(Quantos(vistos, FechaSC), 1u);
  EXPECT_EQ(Quantos(vistos, CancelaUltimoSC), 0u);
  EXPECT_EQ(a.impressora.NaoFiscalDiaCent - naoFiscal, 5000);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// A fiscal receipt of 25.00, closed: the document 0xC7 would cancel.
void CupomAnteriorSC(AmbienteSchalter& a) {
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 25);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("00", 25);
  a.ecf.FechaCupom("");
}

// The fiscal receipt before the non-fiscal one is still booked as sold.
void CupomAnteriorIntactoSC(const sim::Livros& antes, const sim::Livros& depois) {
  EXPECT_EQ(depois.CuponsCancelados, antes.CuponsCancelados);
  EXPECT_EQ(depois.CancelamentosCent, antes.CancelamentosCent);
  EXPECT_EQ(depois.Totalizadores, antes.Totalizadores);
}

// The payment was taken and the receipt mirror fails after it: the receipt
// cannot be cancelled any more (paid), and the cancel of the last receipt
// would reach the fiscal receipt before it. It is closed, and stands.
TEST(SchalterNaoFiscalFalhas, EspelhoDoPagamentoFalhaENaoCancelaOCupomAnterior) {
  for (const std::string versao : {"3.10", "2.04"}) {
    SCOPED_TRACE(versao);
    NaoFiscalSC a(versao);
    CupomAnteriorSC(a);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    const int64_t naoFiscal = a.impressora.NaoFiscalDiaCent;
    bool falhou = false;
    a.ecf.OnBobinaAdicionaLinhas = [&](const std::string&, const std::string&) {
      if (falhou || a.impressora.Letra != '|' || a.impressora.TipoDocumento != '0') return;
      falhou = true;
      throw Exception("espelho indisponível");
    };
    const size_t m = a.Marca();
    EXPECT_FALHA(a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", ""), Exception, "espelho indisponível");
    EXPECT_TRUE(falhou);
    const std::vector<std::string> vistos = a.ComandosDesde(m);
    EXPECT_EQ(Quantos(vistos, CancelaUltimoSC), 0u);
    EXPECT_EQ(Quantos(vistos, "\xD5"), 1u);
    CupomAnteriorIntactoSC(antes, a.impressora.LivrosDaImpressora());
    EXPECT_EQ(a.impressora.NaoFiscalDiaCent - naoFiscal, 5000);
    EXPECT_EQ(a.impressora.Letra, 'R');
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// A finished non-fiscal receipt is not cancelled: nothing goes to the
// printer, and the caller is told why.
TEST(SchalterNaoFiscalFalhas, CancelaDepoisDeEncerradoNaoAtingeOCupomAnterior) {
  for (const std::string versao : {"3.10", "2.04"}) {
    SCOPED_TRACE(versao);
    NaoFiscalSC a(versao);
    CupomAnteriorSC(a);
    a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", "");
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    const size_t m = a.Marca();
    EXPECT_FALHA(a.ecf.CancelaNaoFiscal(), EVornECFSemResposta,
                 "Nenhum Comprovante Não Fiscal aberto na Impressora Schalter: um comprovante encerrado não pode "
                 "ser cancelado (o cancelamento atingiria o último Cupom Fiscal).");
    EXPECT_TRUE(a.ComandosDesde(m).empty());
    CupomAnteriorIntactoSC(antes, a.impressora.LivrosDaImpressora());
    EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, antes.NaoFiscaisCancelados);
  }
}

// Paid and still open, the receipt is closed (the printer cannot cancel
// it), whether the cancel is asked of it as a non-fiscal receipt or as the
// receipt in payment (the recovery of the free state asks the latter).
TEST(SchalterNaoFiscalFalhas, PagoEAbertoEFechadoENaoCancelaOCupomAnterior) {
  const std::string msg =
      "Comprovante Não Fiscal já pago não pode ser cancelado na Impressora Schalter: foi encerrado e permanece "
      "registrado.";
  const std::vector<std::pair<std::string, std::function<void(AmbienteSchalter&)>>> casos = {
      {"CancelaNaoFiscal", [](AmbienteSchalter& a) { a.ecf.CancelaNaoFiscal(); }},
      {"CancelaCupom", [](AmbienteSchalter& a) { a.ecf.CancelaCupom(); }},
      {"RestauraEstadoLivre", [](AmbienteSchalter& a) { a.ecf.ECF()->RestauraEstadoLivre(); }},
  };
  for (const auto& [nome, cancela] : casos) {
    SCOPED_TRACE(nome);
    NaoFiscalSC a;
    CupomAnteriorSC(a);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    const int64_t naoFiscal = a.impressora.NaoFiscalDiaCent;
    a.ecf.AbreNaoFiscal();
    a.ecf.RegistraItemNaoFiscal("00", 50);
    a.ecf.EfetuaPagamentoNaoFiscal("00", 50);
    const size_t m = a.Marca();
    EXPECT_FALHA(cancela(a), EVornECFSemResposta, msg);
    const std::vector<std::string> vistos = a.ComandosDesde(m);
    EXPECT_EQ(Quantos(vistos, CancelaUltimoSC), 0u);
    EXPECT_EQ(Quantos(vistos, FechaSC), 1u);
    CupomAnteriorIntactoSC(antes, a.impressora.LivrosDaImpressora());
    EXPECT_EQ(a.impressora.NaoFiscalDiaCent - naoFiscal, 5000);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
    EXPECT_FALSE(a.SC()->EmPagamento());
  }
}

// The printer itself: 0xC7 after a non-fiscal receipt cancels the fiscal
// receipt before it.
TEST(SchalterNaoFiscalFalhas, SimuladorCancelaOUltimoCupomFiscalAtravesDoNaoFiscal) {
  NaoFiscalSC a;
  CupomAnteriorSC(a);
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", "");
  a.ecf.CancelaCupom();
  const sim::Livros depois = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(depois.CuponsCancelados, antes.CuponsCancelados + 1);
  EXPECT_EQ(depois.CancelamentosCent - antes.CancelamentosCent, 2500);
  // Once cancelled, there is no fiscal receipt left for it.
  EXPECT_FALHA_TRECHO(a.ecf.CancelaCupom(), EVornECFSemResposta, "Ultimo documento não é um Cupom Fiscal.");
}

}  // namespace
}  // namespace vorn::teste
