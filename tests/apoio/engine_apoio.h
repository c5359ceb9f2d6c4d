#pragma once
// What the command-engine and wait-window tests share: a tiny printer that
// answers frames ended by ETX, a tiny driver that frames a command between STX
// and ETX and takes the reply as complete at its ETX, a user interface that
// records what it is asked, and a wait window that records what it is told.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VornECF.h"
#include "core/VornECFClass.h"
#include "platform/Interface.h"
#include "platform/Relogio.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

// Answers every frame ended by ETX with STX "OK" ETX, unless told otherwise.
class SimEco : public sim::SimImpressora {
public:
  using sim::SimImpressora::Responde;
  // Called for each frame instead of the default answer.
  std::function<void(const std::string& quadro)> AoReceber;
  int64_t UltimoQuadroMs = -1;

  void Recebe(const std::string& bytes) override {
    buffer_ += bytes;
    for (size_t p = buffer_.find('\x03'); p != std::string::npos; p = buffer_.find('\x03')) {
      std::string quadro = buffer_.substr(0, p + 1);
      buffer_.erase(0, p + 1);
      Quadros.push_back(quadro);
      UltimoQuadroMs = canal_->AgoraMs();
      if (Silencioso) continue;
      if (AoReceber)
        AoReceber(quadro);
      else
        Responde("\x02OK\x03");
    }
  }
  // Bytes to the host after atrasoMs, one every msPorByte.
  void Envia(const std::string& bytes, int atrasoMs, double msPorByte = 0) {
    canal_->Entrega(bytes, atrasoMs, msPorByte);
  }

private:
  std::string buffer_;
};

// Frames a command as STX cmd ETX; the reply is complete at its ETX; a reply
// holding "ERR" is a printer error.
class DriverTeste : public TVornECFClass {
public:
  explicit DriverTeste(TVornECF* dono) : TVornECFClass(dono) { fpModeloStr = "Teste"; }

  std::function<void()> AoVerificar;          // run at every reply check
  std::function<bool()> FimImpressao;         // end-of-printing answer
  int Reenvios = 0;                           // frames sent again after a Yes
  std::function<void()> AoComecar;            // first thing of every exchange

  std::string EnviaComando_ECF(const std::string& cmd) override {
    if (AoComecar) AoComecar();
    SetComandoEnviado("\x02" + cmd + "\x03");
    while (!TransmitirComando(ComandoEnviado())) ++Reenvios;
    LerResposta();
    const std::string r = RespostaComando();
    if (r.find("ERR") != std::string::npos)
      throw EVornECFSemResposta("Erro retornado pela Impressora: Teste\r\n\r\nComando rejeitado");
    return Trecho(r, 2, static_cast<int64_t>(r.size()) - 1);
  }
  bool VerificaFimLeitura(std::string& retorno, TDateTime&) override {
    if (AoVerificar) AoVerificar();
    return !retorno.empty() && retorno.back() == '\x03';
  }
  bool VerificaFimImpressao(TDateTime&) override { return FimImpressao ? FimImpressao() : true; }

  void SetTermica(bool v) { fpImpressoraTermica = v; }
  void SetColunasTeste(int c) { fpColunas = c; }
  bool Bloqueado() const { return fpBloqueado; }
};

// A printer on the scripted line in simulated time, with the tiny driver
// active on it: TimeOut 3, no retry question.
struct Ambiente {
  sim::Bancada bancada;
  SimEco impressora;
  TVornECF ecf;
  std::unique_ptr<DriverTeste> drv;

  Ambiente() {
    bancada.Conecta("COM1", &impressora);
    drv = std::make_unique<DriverTeste>(&ecf);
    drv->Device()->SetPorta("COM1");
    drv->SetReTentar(false);
    drv->SetTimeOut(3);
    drv->Ativar();
  }
  ~Ambiente() { drv.reset(); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
};

// ---- the user interface, recorded ----

struct RegistroJanela {
  int criadas = 0;
  int modais = 0;
  int mostradas = 0;
  int fechadas = 0;
  int recusouFechar = 0;
  int trazFrente = 0;
  TCor cor = 0;
  TFonte fonte;
  std::vector<std::pair<int, int>> tamanhos;  // every resize
  std::vector<std::string> pinturas;          // every text painted
};

class JanelaFalsa : public JanelaEspera {
public:
  explicit JanelaFalsa(RegistroJanela& r) : r_(r) { ++r_.criadas; }
  void Configura(TCor cor, const TFonte& fonte) override {
    r_.cor = cor;
    r_.fonte = fonte;
    largura_ = altura_ = 0;
  }
  void ExecutaModal(const std::function<void()>& proc) override {
    ++r_.modais;
    visivel_ = true;
    proc();
    visivel_ = false;
  }
  void Mostra() override {
    ++r_.mostradas;
    visivel_ = true;
  }
  void Fecha() override {
    if (OnPodeFechar && !OnPodeFechar()) {
      ++r_.recusouFechar;
      return;
    }
    ++r_.fechadas;
    visivel_ = false;
  }
  bool Visivel() const override { return visivel_; }
  void TrazFrente() override { ++r_.trazFrente; }
  // 7 pixels a character, 13 a line.
  void MedeTexto(const std::string& texto, int& largura, int& altura) override {
    largura = 7 * static_cast<int>(texto.size());
    altura = 13;
  }
  int Largura() const override { return largura_; }
  int Altura() const override { return altura_; }
  void Redimensiona(int largura, int altura) override {
    largura_ = largura;
    altura_ = altura;
    r_.tamanhos.emplace_back(largura, altura);
  }
  void Pinta(const std::string& texto) override { r_.pinturas.push_back(texto); }

private:
  RegistroJanela& r_;
  bool visivel_ = false;
  int largura_ = 0, altura_ = 0;
};

class InterfaceTeste : public InterfaceSemJanela {
public:
  bool principalVisivel = true;
  bool bloqueioDisponivel = false;
  bool respostaConfirma = false;
  std::vector<std::string> confirmacoes, erros;
  std::vector<std::string> eventos;  // lock, clear, unlock, and what tests add
  int aplicacaoFrente = 0;
  RegistroJanela janela;
  JanelaFalsa* janelaAtual = nullptr;

  bool Confirma(const std::string& m) override {
    confirmacoes.push_back(m);
    return respostaConfirma;
  }
  void Erro(const std::string& m) override { erros.push_back(m); }
  bool JanelaPrincipalVisivel() override { return principalVisivel; }
  std::unique_ptr<JanelaEspera> CriaJanelaEspera() override {
    auto j = std::make_unique<JanelaFalsa>(janela);
    janelaAtual = j.get();
    return j;
  }
  void TrazAplicacaoFrente() override { ++aplicacaoFrente; }
  bool BloqueioEntradaDisponivel() override { return bloqueioDisponivel; }
  void BloqueiaEntrada(bool b) override { eventos.push_back(b ? "bloqueia" : "desbloqueia"); }
  void LimpaTeclado() override { eventos.push_back("limpa"); }
};

// Installs an interface for the scope.
struct UsaInterface {
  explicit UsaInterface(InterfaceUsuario* ui) { DefineInterface(ui); }
  ~UsaInterface() { DefineInterface(nullptr); }
};

}  // namespace vorn::teste
