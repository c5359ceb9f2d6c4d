#pragma once
// Fault injection on the command path, for any simulated family: a whole
// receipt runs through the component once for every operation of the line it
// makes, with that operation failing (a write error, a read time-out, a
// corrupted byte). Whatever fails, the component must stay usable: no crash
// or hang, the busy and print-wait flags clear, the time-out and retry
// settings as they were, only the library's own failures reaching the caller,
// the failed command's ERRO block in the log, and the printer answering the
// next command.
//
// tests/core/falhas_familias_test.cpp runs it for every registered family; a
// family's own tests may run it again with its own receipt, printer or checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

constexpr int TimeOutVarredura = 4;
constexpr bool ReTentarVarredura = true;

struct ResultadoRecibo {
  bool falhou = false;     // a failure reached the caller
  std::string mensagem;    // its Windows-1252 message
  std::string tipo;        // its class
  bool tipoAceito = true;  // EVornECFErro family or the plain Exception
};

struct OpcoesVarredura {
  // Questions the operator answers Yes before answering No to the rest.
  int sims = 0;
  // The printer (the family's registered one when empty).
  std::function<std::unique_ptr<sim::SimImpressora>()> CriaImpressora;
  // The receipt (the family's, or sim::ReciboCurto, when empty).
  std::function<void(TVornECF&)> Recibo;
  // The family's own checks after each case, before the line is mended.
  std::function<void(TVornECF&, sim::SimImpressora&, const ResultadoRecibo&)> Confere;
  // The longest a receipt may take in simulated time when one operation
  // fails: a failed command costs at most its handshake attempts and one read
  // time-out.
  int64_t LimiteReciboMs = 60000;
};

// A printer of the family on COM1 and the component driving it, logging.
struct AmbienteFalhas {
  sim::Bancada bancada;
  std::unique_ptr<sim::SimImpressora> impressora;
  TVornECF ecf;
  std::string log;
  int sims = 0;

  AmbienteFalhas(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op, const std::string& arquivoLog)
      : log(arquivoLog) {
    FormatSettings().DecimalSeparator = ',';
    impressora = op.CriaImpressora ? op.CriaImpressora() : familia.CriaImpressora();
    bancada.Conecta("COM1", impressora.get());
    ApagaArquivo(log);
    ecf.SetModelo(familia.Modelo);
    ecf.SetPorta("COM1");
    if (familia.Prepara) familia.Prepara(ecf);
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(TimeOutVarredura);
    ecf.SetReTentar(ReTentarVarredura);
    // The operator tries again as often as `sims` says, then gives up: every
    // fault then ends the command that met it, or the retry gets past it.
    ecf.SetOnMsgRetentar([this](const std::string&, const std::string&, bool& r) {
      r = sims > 0;
      if (sims > 0) --sims;
    });
    ecf.SetOnMsgPoucoPapel([](void*) {});
  }
  ~AmbienteFalhas() { ApagaArquivo(log); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
};

inline ResultadoRecibo RodaRecibo(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op, TVornECF& ecf) {
  ResultadoRecibo r;
  try {
    if (op.Recibo)
      op.Recibo(ecf);
    else if (familia.Recibo)
      familia.Recibo(ecf);
    else
      sim::ReciboCurto(ecf);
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

inline const char* NomeFalha(sim::LinhaScript::TipoFalha f) {
  switch (f) {
    case sim::LinhaScript::TipoFalha::Escrita: return "erro de escrita";
    case sim::LinhaScript::TipoFalha::TimeOutLeitura: return "tempo de leitura esgotado";
    case sim::LinhaScript::TipoFalha::ByteCorrompido: return "byte corrompido";
  }
  return "?";
}

// One log per test and per process: tests run as processes side by side, and
// other build trees may run them at the same time.
inline std::string ArquivoLogFalhas() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string nome = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : nome)
    if (c == '/') c = '_';
  return ::testing::TempDir() + "falhas_" + nome + "_" + std::to_string(::getpid()) + ".txt";
}

// How many line operations the receipt makes when nothing fails (0 when it
// fails, with the test failed).
inline int OperacoesDoRecibo(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op) {
  AmbienteFalhas a(familia, op, ArquivoLogFalhas());
  a.ecf.Ativar();
  sim::LinhaScript* linha = a.Linha();
  if (!linha) {
    ADD_FAILURE() << familia.Nome << ": no line opened on COM1";
    return 0;
  }
  linha->Operacoes = 0;
  const ResultadoRecibo r = RodaRecibo(familia, op, a.ecf);
  EXPECT_FALSE(r.falhou) << familia.Nome << ": " << TextoLocal(r.mensagem);
  return r.falhou ? 0 : linha->Operacoes;
}

inline void VarreFalhasLinha(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op) {
  const std::string blocoErro = "----------------- ERRO -----------------\r\n";
  const int operacoes = OperacoesDoRecibo(familia, op);
  ASSERT_GT(operacoes, 0);

  int falhasQueChegaram = 0;
  for (auto tipo : {sim::LinhaScript::TipoFalha::Escrita, sim::LinhaScript::TipoFalha::TimeOutLeitura,
                    sim::LinhaScript::TipoFalha::ByteCorrompido}) {
    for (int n = 1; n <= operacoes; ++n) {
      SCOPED_TRACE(familia.Nome + ": " + NomeFalha(tipo) + " na operação " + std::to_string(n) + " de " +
                   std::to_string(operacoes));
      AmbienteFalhas a(familia, op, ArquivoLogFalhas());
      a.ecf.Ativar();
      sim::LinhaScript* linha = a.Linha();
      ASSERT_NE(linha, nullptr);
      linha->Operacoes = 0;
      linha->FalhaNaOperacao = n;
      linha->Falha = tipo;
      a.sims = op.sims;

      const int64_t inicio = a.bancada.Relogio().AgoraMs();
      const ResultadoRecibo r = RodaRecibo(familia, op, a.ecf);
      EXPECT_LT(a.bancada.Relogio().AgoraMs() - inicio, op.LimiteReciboMs);

      TVornECFClass* drv = a.ecf.ECF();
      EXPECT_FALSE(drv->AguardandoResposta());
      EXPECT_FALSE(drv->AguardaImpressao());
      EXPECT_EQ(a.ecf.TimeOut(), TimeOutVarredura);
      EXPECT_EQ(a.ecf.ReTentar(), ReTentarVarredura);
      EXPECT_TRUE(r.tipoAceito) << r.tipo << ": " << TextoLocal(r.mensagem);

      std::string conteudo;
      LeArquivo(a.log, conteudo);
      if (r.falhou) {
        ++falhasQueChegaram;
        // The failed command left its ERRO block, with the message the caller got.
        EXPECT_NE(conteudo.find(blocoErro + r.mensagem + "\r\n" + std::string(40, '-')), std::string::npos)
            << "sem bloco ERRO para: " << TextoLocal(r.mensagem);
      }
      if (op.Confere) op.Confere(a.ecf, *a.impressora, r);

      // The line is whole again; the printer may still be printing what the
      // last command started.
      linha->FalhaNaOperacao = 0;
      a.bancada.Relogio().Dorme(2000);
      EXPECT_NO_THROW(a.ecf.Estado());
      EXPECT_TRUE(a.ecf.Ativo());
    }
  }
  // Faults did reach the caller: the sweep is not vacuous.
  EXPECT_GT(falhasQueChegaram, 0);
}

}  // namespace vorn::teste
