#pragma once
// What the FiscNET tests share: the simulated printer on COM1 of a bench in
// simulated time with an active component driving it, the command log, and
// the check "this call fails with this exception and this message".
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "drivers/fiscnet/VornECFFiscNET.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/fiscnet/SimFiscNET.h"

namespace vorn::teste {

struct AmbienteFiscNET {
  sim::Bancada bancada;
  sim::SimFiscNET impressora;
  sim::PastaTemporaria pasta;
  TVornECF ecf;
  std::string log;

  // Activated unless `ativa` is false; with `comLog` the command log goes to
  // a file of the test's folder.
  explicit AmbienteFiscNET(bool ativa = true, bool comLog = false) {
    FormatSettings() = TFormatSettings{};
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfFiscNET);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    if (comLog) {
      log = pasta / "log.txt";
      ecf.SetArqLOG(log);
    }
    if (ativa) ecf.Ativar();
  }

  TVornECFFiscNET* Drv() { return dynamic_cast<TVornECFFiscNET*>(ecf.ECF()); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }

  // Forgets what the printer saw so far.
  void Limpa() {
    impressora.Pedidos.clear();
    impressora.Quadros.clear();
    impressora.Respostas.clear();
  }
  // The commands the printer received since the last Limpa.
  std::vector<std::string> Comandos() const { return impressora.Comandos(); }
  // The frames the printer received since the last Limpa.
  const std::vector<std::string>& Quadros() const { return impressora.Quadros; }

  // The lines of the command log with the times taken out ("hh:nn:ss" of the
  // header and RX lines become "--:--:--").
  std::vector<std::string> LinhasLog() const {
    std::string conteudo;
    LeArquivo(log, conteudo);
    std::vector<std::string> r;
    for (std::string l : LinhasDeTexto(conteudo)) {
      if (l.rfind("-- ", 0) == 0 && l.size() >= 11) l.replace(3, 8, "--:--:--");
      if (l.rfind("   ", 0) == 0 && l.size() >= 18 && l.substr(11, 7) == " RX <- ") l.replace(3, 8, "--:--:--");
      r.push_back(l);
    }
    return r;
  }
};

// The call fails with exception E whose message (Windows-1252) is `mensagem`
// (exactly, or containing it when `parte` is set); with `exato`, E itself and
// none of its descendants.
template <class E>
void FalhaComParte(const std::function<void()>& chamada, const std::string& mensagem, bool parte = false,
              bool exato = false) {
  try {
    chamada();
  } catch (const E& e) {
    if (exato) {
      EXPECT_EQ(typeid(e), typeid(E)) << typeid(e).name();
    }
    if (parte) {
      EXPECT_NE(e.Message().find(mensagem), std::string::npos) << e.Message();
    } else {
      EXPECT_EQ(e.Message(), mensagem);
    }
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "outra exceção: " << typeid(e).name() << ": " << e.what();
    return;
  }
  ADD_FAILURE() << "nenhuma exceção";
}

// The model text the simulated FiscNET printer answers by default.
inline const char* const ModeloTexto = "FiscNET: DATAREGIS - EP375";

}  // namespace vorn::teste
