#pragma once
// What the Urano tests share: a simulated printer on COM1 of a simulated
// bench with an active component driving it, the commands the printer saw,
// the command log read back, and the helper for "this call fails with this
// exception and this message".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/LogComandos.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "drivers/urano/VornECFUrano.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/urano/SimUrano.h"

namespace vorn::teste {

struct AmbienteUrano {
  sim::Bancada bancada;
  sim::SimUrano impressora;
  TVornECF ecf;
  std::string log;

  explicit AmbienteUrano(bool ativa = true, bool comLog = false) {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().DateSeparator = '/';
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfUrano);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    if (comLog) {
      log = ::testing::TempDir() + "urano_log_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt";
      ApagaArquivo(log);
      ecf.SetArqLOG(log);
    }
    if (ativa) {
      ecf.Ativar();
      Limpa();
    }
  }
  ~AmbienteUrano() {
    if (!log.empty()) ApagaArquivo(log);
  }

  TVornECFUrano* U() { return dynamic_cast<TVornECFUrano*>(ecf.ECF()); }
  void Limpa() {
    if (!log.empty()) ApagaArquivo(log);
    impressora.Comandos.clear();
    impressora.Quadros.clear();
    impressora.Respostas.clear();
  }
  const std::vector<std::string>& Cmds() const { return impressora.Comandos; }
  // The commands that are not reads the driver makes on its own (state,
  // registers, paper sensor).
  std::vector<std::string> Documentos() const {
    std::vector<std::string> r;
    for (const std::string& c : impressora.Comandos)
      if (c != "23XXXXX" && c.rfind("27", 0) != 0 && !(c.rfind("24", 0) == 0 && c.size() == 9)) r.push_back(c);
    return r;
  }
  TLinhas LinhasLog() const {
    std::string conteudo;
    LeArquivo(log, conteudo);
    return LinhasDeTexto(conteudo);
  }
};

// `f` fails with E and exactly `mensagem` (Windows-1252).
template <class E, class F>
void FalhaCom(F&& f, const std::string& mensagem) {
  try {
    f();
    ADD_FAILURE() << "nenhuma exceção; esperada: " << Cp1252ParaUtf8(mensagem);
  } catch (const E& e) {
    EXPECT_EQ(Cp1252ParaUtf8(e.Message()), Cp1252ParaUtf8(mensagem));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exceção de outro tipo: " << e.what();
  }
}

// `f` is refused with EVornECFCMDInvalido before anything reaches the printer.
template <class A, class F>
void RecusadoSemEnviar(A& a, F&& f) {
  a.Limpa();
  EXPECT_THROW(f(), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty()) << sim::TraduzLog(a.impressora.Quadros.front());
}

inline std::string Legivel(const std::vector<std::string>& cmds) {
  std::string r;
  for (const std::string& c : cmds) r += sim::TraduzLog(c) + "\n";
  return r;
}

}  // namespace vorn::teste
