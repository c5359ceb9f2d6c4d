// Fault injection on the Bematech command path: the shared sweep
// (tests/apoio/VarreduraFalhas.h) with Bematech's longer receipt, on both
// generations of printer, with the checks that are Bematech's own; and the
// corrupted frame the printer refuses and the driver sends again.
#include <gtest/gtest.h>

#include "apoio/VarreduraFalhas.h"

#include <unistd.h>

#include <algorithm>

#include <string>
#include <typeinfo>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/Sistema.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::LinhaScript;
using vorn::sim::SimBematech;
using vorn::sim::SimBematechDocumentos;
using vorn::sim::SimBematechTabelas;

namespace {

constexpr int TimeOutPadrao = 4;
constexpr bool ReTentarPadrao = true;

// A printer on COM1 with documents and tables, and the component driving it.
struct AmbienteFalhas {
  sim::Bancada bancada;
  SimBematech impressora;
  SimBematechDocumentos docs{impressora};
  SimBematechTabelas tabelas{impressora, docs};
  TVornECF ecf;
  std::string log;
  // Questions the operator answers Yes before answering No to the rest.
  int sims = 0;

  AmbienteFalhas(const std::string& arquivoLog, bool novaGeracao) : log(arquivoLog) {
    FormatSettings().DecimalSeparator = ',';
    impressora.ConfiguraGeracao(novaGeracao);
    bancada.Conecta("COM1", &impressora);
    ApagaArquivo(log);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(TimeOutPadrao);
    ecf.SetReTentar(ReTentarPadrao);
    // The operator tries again as often as `sims` says, then gives up: every
    // fault then ends the command that met it, or the retry gets past it.
    ecf.SetOnMsgRetentar([this](const std::string&, const std::string&, bool& r) {
      r = sims > 0;
      if (sims > 0) --sims;
    });
    ecf.SetOnMsgPoucoPapel([](void*) {});
  }
  ~AmbienteFalhas() { ApagaArquivo(log); }
  LinhaScript* Linha() { return bancada.Linha("COM1"); }
};

// The receipt: open, three items (one with a discount), a subtotal with a
// surcharge, two payments, close.
void Recibo(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "01", 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "02", 1.5, 8.49, 0.50, "KG", "$", "D");
  ecf.VendeItem("7891000300307", "AGUA MINERAL 500ML", "FF", 6, 1.25);
  ecf.SubtotalizaCupom(1.00);
  ecf.EfetuaPagamento("01", 50.00);
  ecf.EfetuaPagamento("02", 20.00, "VISA 1234");
  ecf.FechaCupom("Volte sempre");
}

// One log per test and per process: the tests of this file run as processes
// side by side, and other build trees may run them at the same time.
std::string ArquivoLog() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "falhas_test_" + info->test_suite_name() + "_" + info->name() + "_" +
         std::to_string(::getpid()) + ".txt";
}

}  // namespace

TEST(FalhasReciboSemFalha, CompletaEContaAsOperacoes) {
  for (bool nova : {true, false}) {
    SCOPED_TRACE(nova ? "nova geração" : "geração antiga");
    AmbienteFalhas a(ArquivoLog(), nova);
    a.ecf.Ativar();
    LinhaScript* linha = a.Linha();
    ASSERT_NE(linha, nullptr);
    linha->Operacoes = 0;
    teste::OpcoesVarredura op;
    op.Recibo = Recibo;
    const teste::ResultadoRecibo r = teste::RodaRecibo(*sim::FamiliaDoModelo(ecfBematech), op, a.ecf);
    EXPECT_FALSE(r.falhou) << TextoLocal(r.mensagem);
    ASSERT_EQ(a.docs.Cupons.size(), 1u);
    EXPECT_TRUE(a.docs.Cupons[0].Fechado);
    EXPECT_EQ(a.docs.Cupons[0].Itens.size(), 3u);
    // Enough line operations for the sweep below to mean something.
    EXPECT_GT(linha->Operacoes, 20);
  }
}

TEST(FalhasLinha, ByteCorrompidoNaEscritaEhRecusadoPelaImpressoraEReenviado) {
  AmbienteFalhas a(ArquivoLog(), true);
  a.ecf.Ativar();
  LinhaScript* linha = a.Linha();
  const size_t quadros = a.impressora.Quadros.size();
  linha->Operacoes = 0;
  linha->FalhaNaOperacao = 1;  // the frame's write
  linha->Falha = LinhaScript::TipoFalha::ByteCorrompido;
  EXPECT_NO_THROW(a.ecf.EnviaComando("\x13"));
  // The spoiled frame reached the printer with its last check byte turned
  // over (a NAK answered it); the second one went through whole.
  ASSERT_EQ(a.impressora.Quadros.size(), quadros + 2);
  const std::string bom = TVornECFBematech::MontaPacote("\x13");
  std::string estragado = bom;
  estragado.back() = static_cast<char>(estragado.back() ^ 0xFF);
  EXPECT_EQ(a.impressora.Quadros[quadros], estragado);
  EXPECT_EQ(a.impressora.Quadros[quadros + 1], bom);
}

// Bematech's own checks after each fault: the reply length of the failed
// command forgotten, nothing sent twice unless the operator asked for it (a
// frame whose handshake got lost may have been taken, and a second copy would
// sell an item twice), and the status command answered.
struct BematechVarrida : SimBematech {
  explicit BematechVarrida(bool novaGeracao) {
    ConfiguraGeracao(novaGeracao);
  }
  SimBematechDocumentos docs{*this};
  SimBematechTabelas tabelas{*this, docs};
};

void VarreFalhas(bool novaGeracao, int sims) {
  const sim::FamiliaSimulada* familia = sim::FamiliaDoModelo(ecfBematech);
  ASSERT_NE(familia, nullptr);
  teste::OpcoesVarredura op;
  op.sims = sims;
  op.CriaImpressora = [novaGeracao] { return std::make_unique<BematechVarrida>(novaGeracao); };
  op.Recibo = Recibo;
  if (novaGeracao && sims > 0) {
    // With one yes every fault of the fiscal receipt is got past (a command
    // that books is settled by the printer's books, a reading asked again):
    // a non-fiscal receipt follows, whose payment no reading settles, so
    // that some faults still reach the caller as "state unknown".
    op.Recibo = [](TVornECF& ecf) {
      Recibo(ecf);
      TVornECFClass* d = ecf.ECF();
      d->AbreNaoFiscal("");
      d->RegistraItemNaoFiscal("01", 5.00);
      d->SubtotalizaNaoFiscal(0);
      d->EfetuaPagamentoNaoFiscal("01", 5.00);
      d->FechaNaoFiscal("");
    };
  }
  op.Confere = [](TVornECF& ecf, sim::SimImpressora& impressora, const teste::ResultadoRecibo&) {
    EXPECT_EQ(dynamic_cast<TVornECFBematech*>(ecf.ECF())->TamanhoRespostaEsperado(), 0);
    // Nothing is booked twice, not even after the operator's yes: a frame
    // goes again only once the printer's books show it was not carried out.
    const auto& docs = static_cast<BematechVarrida&>(impressora).docs;
    size_t itens = docs.Atual.NaoFiscal ? 0 : docs.Atual.Itens.size();
    int64_t pago = docs.Atual.NaoFiscal ? 0 : docs.Atual.TotalPago();
    for (const auto& c : docs.Cupons) {
      if (c.NaoFiscal) continue;
      itens = std::max(itens, c.Itens.size());
      pago = std::max(pago, c.TotalPago());
    }
    EXPECT_LE(itens, 3u) << "um item foi registrado duas vezes";
    EXPECT_LE(pago, 7000) << "um pagamento foi registrado duas vezes";
  };
  teste::VarreFalhasLinha(*familia, op);
}

TEST(FalhasRecibo, NovaGeracaoCadaOperacaoDaLinhaFalhandoDeixaOComponenteUtilizavel) {
  for (int sims : {0, 1}) {
    SCOPED_TRACE(sims ? "o operador tenta de novo uma vez" : "o operador desiste");
    VarreFalhas(true, sims);
  }
}

TEST(FalhasRecibo, GeracaoAntigaCadaOperacaoDaLinhaFalhandoDeixaOComponenteUtilizavel) {
  for (int sims : {0, 1}) {
    SCOPED_TRACE(sims ? "o operador tenta de novo uma vez" : "o operador desiste");
    VarreFalhas(false, sims);
  }
}
