#pragma once
// The emulation driver's test bench: a component on the emulated printer,
// its state file in a folder of its own, the usage notice answered Yes, and
// the printer either a plain printer on a simulated serial port or a text
// file. The clock is the bench's simulated one (2026-12-14 10:00:00), which
// moves only when the driver pauses after a line.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "sim/Simulacao.h"
#include "sim/naofiscal/SimNaoFiscal.h"

namespace vorn::teste {

enum class Porta { Serial, ArquivoTXT };

struct AmbienteNaoFiscal {
  sim::Bancada bancada;
  sim::PastaTemporaria pasta;
  sim::SimNaoFiscal impressora;
  std::unique_ptr<TVornECF> ecf;
  Porta tipo;
  // How the usage notice is answered (and how many times it was asked).
  bool respostaAviso = true;
  int avisos = 0;

  explicit AmbienteNaoFiscal(Porta p = Porta::Serial) : tipo(p) {
    FormatSettings() = TFormatSettings{};
    DefinePastaPrograma(Pasta());
    bancada.Conecta("COM1", &impressora);
    NovoComponente();
  }
  ~AmbienteNaoFiscal() {
    ecf.reset();
    DefinePastaPrograma("");
  }

  // A component as a program starting up would make it (the earlier one, if
  // any, is freed first, as at the end of a program).
  void NovoComponente() {
    ecf.reset();
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfNaoFiscal);
    ecf->SetPorta(tipo == Porta::Serial ? std::string("COM1") : ArquivoImpressora());
    ecf->SetIntervaloAposComando(0);
    Driver()->OnAvisoUso = [this](const std::string&) {
      ++avisos;
      return respostaAviso;
    };
  }

  TVornECFNaoFiscal* Driver() const { return dynamic_cast<TVornECFNaoFiscal*>(ecf->ECF()); }
  std::string Pasta() const { return PastaDoArquivo(pasta / "x"); }
  std::string ArquivoImpressora() const { return pasta / "IMPRESSORA.TXT"; }
  std::string ArquivoEstado(const std::string& num = "001") const { return pasta / ("VornECF" + num + ".INI"); }
  std::string ArquivoSpool(const std::string& num = "001") const { return pasta / ("VornECF" + num + ".BUF"); }

  // Everything the printer received so far.
  std::string Saida() const {
    if (tipo == Porta::Serial) return impressora.Impresso;
    std::string conteudo;
    LeArquivo(ArquivoImpressora(), conteudo);
    return conteudo;
  }
  // What the printer received from the given offset on.
  std::string SaidaDesde(size_t inicio) const { return Saida().substr(std::min(inicio, Saida().size())); }

  TMemIniFile Estado() const {
    std::string conteudo;
    LeArquivo(ArquivoEstado(), conteudo);
    return TMemIniFile(LinhasDeTexto(conteudo));
  }
  std::string Variavel(const std::string& chave) const { return Estado().ReadString("Variaveis", chave, "?"); }
  void AvancaRelogio(double dias) {
    bancada.Relogio().AvancaAte(bancada.Relogio().AgoraMs() + static_cast<int64_t>(dias * 86400000.0));
  }
};

// The call fails with exactly this exception class and this Windows-1252 message.
template <class E>
void FalhaExata(const std::function<void()>& chamada, const std::string& mensagem) {
  try {
    chamada();
  } catch (const E& e) {
    EXPECT_EQ(Cp1252ParaUtf8(MensagemDe(e)), Cp1252ParaUtf8(mensagem));
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other exception: " << e.what();
    return;
  }
  ADD_FAILURE() << "no exception; expected: " << Cp1252ParaUtf8(mensagem);
}

// The text split at CR LF (the last, empty piece after a final CR LF left out).
inline TLinhas LinhasCRLF(const std::string& texto) {
  TLinhas r;
  size_t inicio = 0;
  for (;;) {
    const size_t fim = texto.find("\r\n", inicio);
    if (fim == std::string::npos) {
      if (inicio < texto.size()) r.push_back(texto.substr(inicio));
      return r;
    }
    r.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
}

}  // namespace vorn::teste
