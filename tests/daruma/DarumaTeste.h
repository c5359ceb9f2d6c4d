#pragma once
// What the Daruma tests share: a simulated printer of one command set on COM1
// of a simulated bench with an active component driving it, the frames the
// printer saw, the command log read back, and the helper for "this call fails
// with this exception and this message".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "apoio/LogComandos.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/daruma/SimDaruma.h"

namespace vorn::teste {

enum class Modelo { FS600, FS345, FS315, FS2000 };

inline const char* NomeModeloTeste(Modelo m) {
  switch (m) {
    case Modelo::FS600: return "FS600";
    case Modelo::FS345: return "FS345";
    case Modelo::FS315: return "FS315";
    case Modelo::FS2000: return "FS2000";
  }
  return "";
}

inline const std::string FSs(1, '\x1C');
inline const std::string ESCs(1, '\x1B');
inline const std::string GSs(1, '\x1D');
inline const std::string SEPs(1, '\xFF');
// A command of the FS345 set (FS 'F' ...) and one of the older set (ESC ...).
inline std::string F(const std::string& resto) { return FSs + "F" + resto; }
inline std::string E(const std::string& resto) { return ESCs + resto; }

struct AmbienteDaruma {
  sim::Bancada bancada;
  sim::SimDaruma impressora;
  TVornECF ecf;
  std::string log;

  explicit AmbienteDaruma(Modelo m, bool ativa = true, bool comLog = false) {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().DateSeparator = '/';
    switch (m) {
      case Modelo::FS600: impressora.ConfiguraMFD(); break;
      case Modelo::FS345: impressora.ConfiguraFS345(); break;
      case Modelo::FS315: impressora.ConfiguraFS345(":10033"); break;
      case Modelo::FS2000: impressora.ConfiguraFS2000(); break;
    }
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfDaruma);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    if (comLog) {
      log = ::testing::TempDir() + "daruma_log_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt";
      ApagaArquivo(log);
      ecf.SetArqLOG(log);
    }
    if (ativa) {
      ecf.Ativar();
      Limpa();
    }
  }
  ~AmbienteDaruma() {
    if (!log.empty()) ApagaArquivo(log);
  }

  TVornECFDaruma* D() { return dynamic_cast<TVornECFDaruma*>(ecf.ECF()); }
  void Limpa() {
    if (!log.empty()) ApagaArquivo(log);
    impressora.Comandos.clear();
    impressora.Quadros.clear();
    impressora.Respostas.clear();
  }
  const std::vector<std::string>& Cmds() const { return impressora.Comandos; }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
  // The lines of the command log.
  TLinhas LinhasLog() const {
    std::string conteudo;
    LeArquivo(log, conteudo);
    return LinhasDeTexto(conteudo);
  }
};

// `f` is refused with EVornECFCMDInvalido before anything reaches the printer.
template <class F>
void RecusadoSemEnviar(AmbienteDaruma& a, F&& f) {
  a.Limpa();
  EXPECT_THROW(f(), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty()) << sim::TraduzLog(a.impressora.Quadros.front());
}

}  // namespace vorn::teste

namespace vorn::teste {

// Commands as the log writes them, one per line, so that a failing comparison
// shows the differing command.
inline std::string Legivel(const std::vector<std::string>& cmds) {
  std::string r;
  for (const std::string& c : cmds) r += sim::TraduzLog(c) + "\n";
  return r;
}

// The document commands among those the printer saw: the reads the driver
// makes on its own (registers, status, state) left out.
inline std::vector<std::string> SoDocumentos(const std::vector<std::string>& cmds) {
  std::vector<std::string> r;
  for (const std::string& c : cmds) {
    if (c.rfind(FSs + "R", 0) == 0) continue;
    if (c[0] == '\x1D') continue;
    // State, table, counters and settings reads (the component looks
    // payment methods up itself; the FS345 item asks the rounding setting
    // once; a booking step reads the figure it moves).
    if (c == ESCs + "\xEF" || c == ESCs + "\xEB" || c == ESCs + "\xEE" || c == ESCs + "\xEA" || c == ESCs + "\xE7" ||
        c == ESCs + "\xE5" || c == ESCs + "\xF4" || c == ESCs + "\xED")
      continue;
    r.push_back(c);
  }
  return r;
}

}  // namespace vorn::teste
