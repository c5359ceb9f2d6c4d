// Fault injection on the command path: a whole receipt runs through the
// component on the simulated Bematech printer once for every operation of the
// line it makes, with that operation failing (a write error, a read time-out,
// a corrupted byte). Whatever fails, the component must stay usable: no crash
// or hang, the busy flag clear, the time-out and retry settings as they were,
// only the library's own failures reaching the caller, the failed command's
// ERRO block in the log, and the next status command answered.
#include <gtest/gtest.h>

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
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::LinhaScript;
using vorn::sim::SimBematech;
using vorn::sim::SimBematechDocumentos;
using vorn::sim::SimBematechTabelas;

namespace {

const char* const BlocoErro = "----------------- ERRO -----------------\r\n";

constexpr int TimeOutPadrao = 4;
constexpr bool ReTentarPadrao = true;

// A printer on COM1 with documents and tables, and the component driving it.
struct Ambiente {
  sim::Bancada bancada;
  SimBematech impressora;
  SimBematechDocumentos docs{impressora};
  SimBematechTabelas tabelas{impressora, docs};
  TVornECF ecf;
  std::string log;
  // Questions the operator answers Yes before answering No to the rest.
  int sims = 0;

  Ambiente(const std::string& arquivoLog, bool novaGeracao) : log(arquivoLog) {
    FormatSettings().DecimalSeparator = ',';
    if (novaGeracao)
      impressora.ConfiguraNovaGeracaoTermica();
    else
      impressora.ConfiguraGeracaoAntiga();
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
  ~Ambiente() { ApagaArquivo(log); }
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

struct Resultado {
  bool falhou = false;        // a failure reached the caller
  std::string mensagem;       // its Windows-1252 message
  std::string tipo;           // its class
  bool tipoAceito = true;     // EVornECFErro family or the plain Exception
};

Resultado RodaRecibo(TVornECF& ecf) {
  Resultado r;
  try {
    Recibo(ecf);
  } catch (const EVornECFErro& e) {
    r.falhou = true;
    r.mensagem = e.Message();
    r.tipo = typeid(e).name();
  } catch (const Exception& e) {
    r.falhou = true;
    r.mensagem = e.Message();
    r.tipo = typeid(e).name();
    // A refusal is the plain class itself; a derived one (the serial layer's,
    // a conversion error) is a failure the library let through unexplained.
    r.tipoAceito = typeid(e) == typeid(Exception);
  } catch (const std::exception& e) {
    r.falhou = true;
    r.mensagem = e.what();
    r.tipo = typeid(e).name();
    r.tipoAceito = false;
  }
  return r;
}

const char* NomeFalha(LinhaScript::TipoFalha f) {
  switch (f) {
    case LinhaScript::TipoFalha::Escrita: return "erro de escrita";
    case LinhaScript::TipoFalha::TimeOutLeitura: return "tempo de leitura esgotado";
    case LinhaScript::TipoFalha::ByteCorrompido: return "byte corrompido";
  }
  return "?";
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
    Ambiente a(ArquivoLog(), nova);
    a.ecf.Ativar();
    LinhaScript* linha = a.Linha();
    ASSERT_NE(linha, nullptr);
    linha->Operacoes = 0;
    const Resultado r = RodaRecibo(a.ecf);
    EXPECT_FALSE(r.falhou) << TextoLocal(r.mensagem);
    ASSERT_EQ(a.docs.Cupons.size(), 1u);
    EXPECT_TRUE(a.docs.Cupons[0].Fechado);
    EXPECT_EQ(a.docs.Cupons[0].Itens.size(), 3u);
    // Enough line operations for the sweep below to mean something.
    EXPECT_GT(linha->Operacoes, 20);
  }
}

TEST(FalhasLinha, ByteCorrompidoNaEscritaEhRecusadoPelaImpressoraEReenviado) {
  Ambiente a(ArquivoLog(), true);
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

// The longest a receipt may take in simulated time when one operation fails:
// a failed command costs at most its handshake attempts and one read time-out.
constexpr int64_t LimiteReciboMs = 60000;

void VarreFalhas(bool novaGeracao, int sims) {
  // How many line operations the receipt makes when nothing fails.
  int operacoes = 0;
  {
    Ambiente a(ArquivoLog(), novaGeracao);
    a.ecf.Ativar();
    a.Linha()->Operacoes = 0;
    ASSERT_FALSE(RodaRecibo(a.ecf).falhou);
    operacoes = a.Linha()->Operacoes;
  }
  ASSERT_GT(operacoes, 0);

  int falhasQueChegaram = 0;
  for (auto tipo : {LinhaScript::TipoFalha::Escrita, LinhaScript::TipoFalha::TimeOutLeitura,
                    LinhaScript::TipoFalha::ByteCorrompido}) {
    for (int n = 1; n <= operacoes; ++n) {
      SCOPED_TRACE(std::string(NomeFalha(tipo)) + " na operação " + std::to_string(n) + " de " +
                   std::to_string(operacoes));
      Ambiente a(ArquivoLog(), novaGeracao);
      a.ecf.Ativar();
      LinhaScript* linha = a.Linha();
      ASSERT_NE(linha, nullptr);
      linha->Operacoes = 0;
      linha->FalhaNaOperacao = n;
      linha->Falha = tipo;
      a.sims = sims;

      const int64_t inicio = a.bancada.Relogio().AgoraMs();
      const Resultado r = RodaRecibo(a.ecf);
      EXPECT_LT(a.bancada.Relogio().AgoraMs() - inicio, LimiteReciboMs);

      TVornECFClass* drv = a.ecf.ECF();
      EXPECT_FALSE(drv->AguardandoResposta());
      EXPECT_FALSE(drv->AguardaImpressao());
      EXPECT_EQ(a.ecf.TimeOut(), TimeOutPadrao);
      EXPECT_EQ(a.ecf.ReTentar(), ReTentarPadrao);
      EXPECT_EQ(dynamic_cast<TVornECFBematech*>(drv)->TamanhoRespostaEsperado(), 0);
      EXPECT_TRUE(r.tipoAceito) << r.tipo << ": " << TextoLocal(r.mensagem);

      std::string conteudo;
      LeArquivo(a.log, conteudo);
      if (r.falhou) {
        ++falhasQueChegaram;
        // The failed command left its ERRO block, with the message the caller got.
        EXPECT_NE(conteudo.find(BlocoErro + r.mensagem + "\r\n" + std::string(40, '-')), std::string::npos)
            << "sem bloco ERRO para: " << TextoLocal(r.mensagem);
      }

      // Nothing was sent twice unless the operator asked for it: a frame whose
      // handshake got lost may have been taken, and a second copy would sell
      // an item twice.
      if (sims == 0) {
        size_t itens = a.docs.Atual.Itens.size();
        for (const auto& c : a.docs.Cupons) itens = std::max(itens, c.Itens.size());
        EXPECT_LE(itens, 3u) << "um quadro foi reenviado sem pergunta";
      }

      // The line is whole again; the printer may still be printing what the
      // last command started.
      linha->FalhaNaOperacao = 0;
      a.bancada.Relogio().Dorme(2000);
      EXPECT_NO_THROW(a.ecf.EnviaComando("\x13"));
      EXPECT_TRUE(a.ecf.Ativo());
    }
  }
  // Faults did reach the caller: the sweep is not vacuous.
  EXPECT_GT(falhasQueChegaram, 0);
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
