#pragma once
// What the Epson tests share: a simulated printer on COM1 of a bench in
// simulated time and a component set to drive it, the retry questions it was
// asked, the command log taken apart into its blocks, and the check that a
// call fails with a given exception and message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "drivers/epson/VornECFEpson.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/epson/SimEpson.h"

namespace vorn::teste {

// Fails the test unless `f` raises E whose message (Windows-1252) contains
// `trecho` (or equals it, when `exata`).
template <class E, class F>
void FalhaComTrecho(F&& f, const std::string& trecho, bool exata = false) {
  try {
    f();
  } catch (const E& e) {
    if (exata)
      EXPECT_EQ(e.Message(), trecho);
    else
      EXPECT_NE(e.Message().find(trecho), std::string::npos) << "message: " << e.what();
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "wrong exception: " << e.what();
    return;
  }
  ADD_FAILURE() << "no exception";
}

// One command of the log: its header ("-- hh:nn:ss op"), TX and RX lines, and
// the driver's own lines before the TX line.
struct BlocoLog {
  std::string cabecalho, tx, rx;
  std::vector<std::string> notas;
};

inline std::vector<BlocoLog> BlocosDoLog(const std::string& arquivo) {
  std::string conteudo;
  LeArquivo(arquivo, conteudo);
  const TLinhas linhas = LinhasDeTexto(conteudo);
  std::vector<BlocoLog> blocos;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (linhas[i].rfind("-- ", 0) != 0) continue;
    BlocoLog b;
    b.cabecalho = linhas[i];
    size_t j = i + 1;
    while (j < linhas.size() && linhas[j].rfind("            TX -> ", 0) != 0) b.notas.push_back(linhas[j++]);
    if (j + 1 >= linhas.size()) break;
    b.tx = linhas[j];
    b.rx = linhas[j + 1];
    blocos.push_back(b);
    i = j + 1;
  }
  return blocos;
}

// The operation of a header line, without "-- hh:nn:ss ".
inline std::string OperacaoDoBloco(const BlocoLog& b) { return b.cabecalho.size() > 12 ? b.cabecalho.substr(12) : ""; }

struct AmbienteEpson {
  sim::Bancada bancada;
  sim::SimEpson impressora;
  TVornECF ecf;
  sim::PastaTemporaria pasta;
  std::vector<std::pair<std::string, std::string>> perguntas;  // message, situation
  bool respostaPergunta = false;

  AmbienteEpson() {
    bancada.Conecta("COM1", &impressora);
    // The component names its operator (empty) at activation: a printer
    // with no name has nothing to change.
    impressora.Operador = "";
    ecf.SetModelo(ecfEpson);
    ecf.SetPorta("COM1");
    ecf.SetOnMsgRetentar([this](const std::string& m, const std::string& s, bool& r) {
      perguntas.emplace_back(m, s);
      r = respostaPergunta;
    });
  }
  TVornECFEpson& Epson() { return *dynamic_cast<TVornECFEpson*>(ecf.ECF()); }
  sim::LinhaScript& Linha() { return *bancada.Linha("COM1"); }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
  // Activates and forgets what the activation sent.
  void Ativa() {
    ecf.Ativar();
    Esquece();
  }
  void Esquece() {
    impressora.Pedidos.clear();
    impressora.Quadros.clear();
    impressora.RespostasEnviadas.clear();
  }
  std::vector<std::string> Chaves() const { return impressora.Chaves(); }
  // Sets the command log to a file of the test's folder and returns its path.
  std::string Log(const std::string& nome = "log.txt") {
    const std::string caminho = pasta / nome;
    ecf.SetArqLOG(caminho);
    return caminho;
  }
};

// The log blocks against what the printer saw: one block per executed frame,
// TX the frame, RX the reply the printer sent.
inline void ComparaLogComImpressora(const std::string& log, const sim::SimEpson& impressora) {
  const std::vector<BlocoLog> blocos = BlocosDoLog(log);
  ASSERT_EQ(blocos.size(), impressora.RespostasEnviadas.size());
  for (size_t i = 0; i < blocos.size(); ++i) {
    SCOPED_TRACE("command " + std::to_string(i + 1));
    EXPECT_EQ(blocos[i].tx, "            TX -> " + sim::TraduzLog(impressora.Quadros[i]));
    ASSERT_GE(blocos[i].rx.size(), 18u);
    EXPECT_EQ(blocos[i].rx.substr(11), " RX <- " + sim::TraduzLog(impressora.RespostasEnviadas[i]));
  }
}

}  // namespace vorn::teste
