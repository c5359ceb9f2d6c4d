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

TEST(SchalterNaoFiscalFalhas, AberturaSemRespostaCancelaOCupomQueAbriu) {
  NaoFiscalSC a;
  const int cancelados = a.impressora.CuponsCancelados + a.impressora.NaoFiscaisCancelados;
  const size_t m = a.Marca();
  PerdeRespostaSchalter(a, Comando("\x01\x92"));
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", ""), EVornECFSemResposta);
  const std::vector<std::string> vistos = a.ComandosDesde(m);
  // The opening took: the receipt it opened is cancelled as the open
  // document, and nothing else goes.
  EXPECT_EQ(Quantos(vistos, "\xDD"), 0u);
  EXPECT_EQ(Quantos(vistos, CancelaVendaSC), 1u);
  EXPECT_EQ(Quantos(vistos, CancelaUltimoSC), 0u);
  EXPECT_EQ(a.impressora.CuponsCancelados + a.impressora.NaoFiscaisCancelados, cancelados + 1);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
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

}  // namespace
}  // namespace vorn::teste
