#pragma once
// What a family's tests share around one simulated printer (used by the Mecaf
// and Urano tests): the printer on COM1 of a simulated bench, an active
// component driving it, the commands the printer saw, the command log read
// back, and the helpers for "this call fails with this exception and this
// message", "this call is refused before anything is sent" and a readable
// list of frames.
//
// The simulator type must keep the commands it saw (Comandos) and its replies
// (Respostas); a family's fixture derives from AmbienteSimulado, sets its
// printer up and then calls Liga.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "apoio/LogComandos.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

template <class Sim>
struct AmbienteSimulado {
  sim::Bancada bancada;
  Sim impressora;
  TVornECF ecf;
  std::string log;

  AmbienteSimulado() {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().DateSeparator = '/';
  }
  AmbienteSimulado(const AmbienteSimulado&) = delete;
  AmbienteSimulado& operator=(const AmbienteSimulado&) = delete;
  ~AmbienteSimulado() {
    if (!log.empty()) ApagaArquivo(log);
  }

  // The printer on COM1, the component on it (no retry question, 3 s), with a
  // log of its own when asked; activated and forgotten when `ativa`.
  void Liga(TVornECFModelo modelo, const std::string& familia, bool ativa, bool comLog) {
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(modelo);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    if (comLog) {
      log = ::testing::TempDir() + familia + "_log_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt";
      ApagaArquivo(log);
      ecf.SetArqLOG(log);
    }
    if (ativa) {
      ecf.Ativar();
      Limpa();
    }
  }

  // Forgets what the printer saw and what was logged.
  void Limpa() {
    if (!log.empty()) ApagaArquivo(log);
    impressora.Comandos.clear();
    impressora.Quadros.clear();
    impressora.Respostas.clear();
  }
  const std::vector<std::string>& Cmds() const { return impressora.Comandos; }
  TLinhas LinhasLog() const {
    std::string conteudo;
    LeArquivo(log, conteudo);
    return LinhasDeTexto(conteudo);
  }
};

// `f` is refused with EVornECFCMDInvalido before anything reaches the printer.
template <class A, class F>
void RecusadoSemEnviar(A& a, F&& f) {
  a.Limpa();
  EXPECT_THROW(f(), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty()) << sim::TraduzLog(a.impressora.Quadros.front());
}

// One frame a line, control bytes named.
inline std::string Legivel(const std::vector<std::string>& cmds) {
  std::string r;
  for (const std::string& c : cmds) r += sim::TraduzLog(c) + "\n";
  return r;
}

}  // namespace vorn::teste
