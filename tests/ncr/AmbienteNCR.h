#pragma once
// What the NCR tests share: a simulated NCR printer on COM1 of a simulated
// bench, the component set to drive it, the retry questions it asked, helpers
// to read what the printer received, and the check that a call fails with a
// given exception and message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apoio/Falha.h"
#include "apoio/LogComandos.h"
#include "core/VornECF.h"
#include "drivers/ncr/VornECFNCR.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "sim/Simulacao.h"
#include "sim/ncr/SimNCR.h"

namespace vorn::teste {

inline std::string Bytes(std::initializer_list<int> l) {
  std::string s;
  for (int b : l) s += static_cast<char>(b);
  return s;
}

// The call fails with E and a message holding this text.
template <class E, class F>
std::string FalhaContendo(F&& chamada, const std::string& trecho) {
  try {
    chamada();
    ADD_FAILURE() << "no exception; expected one holding: " << Cp1252ParaUtf8(trecho);
  } catch (const E& e) {
    EXPECT_NE(e.Message().find(trecho), std::string::npos) << e.what();
    return e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other exception: " << e.what();
  }
  return {};
}

struct AmbienteNCR {
  sim::Bancada bancada;
  sim::SimNCR impressora;
  TVornECF ecf;
  std::vector<std::pair<std::string, std::string>> perguntas;  // message, situation
  int respostasSim = 0;                                        // how many questions to answer Yes before answering No

  explicit AmbienteNCR(bool programa = true) {
    FormatSettings().DecimalSeparator = ',';
    if (programa) impressora.ProgramaPadrao();
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfNCR);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetOnMsgRetentar([this](const std::string& m, const std::string& s, bool& r) {
      perguntas.emplace_back(m, s);
      r = respostasSim > 0;
      if (r) --respostasSim;
    });
  }
  TVornECFNCR* NCR() { return dynamic_cast<TVornECFNCR*>(ecf.ECF()); }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  // Activates and forgets what activation sent.
  void Ativa() {
    ecf.Ativar();
    Esquece();
  }
  void Esquece() {
    impressora.ComandosRecebidos.clear();
    impressora.Parametros.clear();
    impressora.Respostas.clear();
    impressora.Quadros.clear();
  }
  // Commands the printer took, with their parameters: "30|code|desc|...".
  std::vector<std::string> Recebidos() const {
    std::vector<std::string> r;
    for (size_t i = 0; i < impressora.ComandosRecebidos.size(); ++i) {
      std::string s = std::to_string(impressora.ComandosRecebidos[i]);
      for (const std::string& p : impressora.Parametros[i]) s += "|" + p;
      r.push_back(s);
    }
    return r;
  }
};

// The command blocks of a log: the header, TX and RX lines after "-- ".
struct BlocoLog {
  std::string cabecalho, tx, rx;
};

inline std::vector<BlocoLog> BlocosDoLog(const std::string& arquivo) {
  std::string conteudo;
  LeArquivo(arquivo, conteudo);
  const TLinhas linhas = LinhasDeTexto(conteudo);
  std::vector<BlocoLog> blocos;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (linhas[i].rfind("-- ", 0) != 0) continue;
    BlocoLog b;
    b.cabecalho = linhas[i].size() > 12 ? linhas[i].substr(12) : std::string();  // without "-- hh:nn:ss "
    size_t j = i + 1;
    while (j < linhas.size() && linhas[j].rfind("            TX -> ", 0) != 0) ++j;
    if (j + 1 >= linhas.size()) break;
    b.tx = linhas[j].substr(18);
    b.rx = linhas[j + 1].size() > 18 ? linhas[j + 1].substr(18) : std::string();
    blocos.push_back(b);
    i = j + 1;
  }
  return blocos;
}

inline std::string ArquivoTemporario(const std::string& nome) {
  const std::string caminho = ::testing::TempDir() + nome;
  ApagaArquivo(caminho);
  return caminho;
}

// The model the simulated printer reports, as the driver shows it.
inline const std::string M = "NCR 7167/7197";

}  // namespace vorn::teste
