#pragma once
// A bench for the journal exports through a maker's library: the family's
// simulated printer on COM1 of a simulated bench, an active component set to
// drive it, the family's stand-in libraries (tests/<family>dll, built by
// vorn_biblioteca_fabricante) copied into a temporary program folder, an
// output folder, and a temporary folder of its own as the system's (TMPDIR),
// so that a test can see that an export leaves nothing behind. The
// stand-ins record every call (Chamadas) and, through the observer, whether
// the driver had let go of the port while they ran.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

struct ObservacaoExportacao {
  std::string funcao;
  bool driverAtivo;
  bool portaAberta;
};

class AmbienteExportacao;
inline AmbienteExportacao*& AmbienteExportacaoAtual() {
  static AmbienteExportacao* a = nullptr;
  return a;
}
extern "C" inline void ObservaChamadaExportacao(const char* funcao);

class AmbienteExportacao {
public:
  // `bibliotecas`: the stand-ins to put beside the program, as paths under
  // the test's VORN_FABRICANTE_DIR ("incompleta/Daruma32.so"); each lands
  // under its own file name.
  AmbienteExportacao(TVornECFModelo modelo, const std::vector<std::string>& bibliotecas, const std::string& origem,
                     std::unique_ptr<sim::SimImpressora> impressora = nullptr, bool ativar = true) {
    for (const char* v : Variaveis) ::unsetenv(v);
    if (const char* t = std::getenv("TMPDIR")) tmpAntes_ = t;
    DefinePastaPrograma(pastaPrograma / "");
    ::setenv("VORN_FAB_LOG", ArquivoLog().c_str(), 1);
    for (const std::string& b : bibliotecas) {
      const std::string destino = pastaPrograma / std::filesystem::path(b).filename().string();
      std::filesystem::copy_file(origem + "/" + b, destino);
      void* bib = CarregaBiblioteca(destino);
      if (!bib) throw std::runtime_error("biblioteca de teste: " + b);
      auto define =
          reinterpret_cast<void (*)(void (*)(const char*))>(ObtemFuncao(bib, "VornFabTeste_Observador"));
      if (define) define(&ObservaChamadaExportacao);
    }
    AmbienteExportacaoAtual() = this;

    const sim::FamiliaSimulada* familia = sim::FamiliaDoModelo(modelo);
    if (!familia) throw std::runtime_error("família sem simulador");
    this->impressora = impressora ? std::move(impressora) : familia->CriaImpressora();
    bancada.Conecta("COM1", this->impressora.get());
    ecf.SetModelo(modelo);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    if (familia->Prepara) familia->Prepara(ecf);
    if (ativar) ecf.Ativar();
    // The exports' working folders go here from now on.
    ::setenv("TMPDIR", (pastaTemp / "").c_str(), 1);
  }

  ~AmbienteExportacao() {
    AmbienteExportacaoAtual() = nullptr;
    if (tmpAntes_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", tmpAntes_.c_str(), 1);
    DefinePastaPrograma("");
    for (const char* v : Variaveis) ::unsetenv(v);
  }

  sim::PastaTemporaria pastaPrograma;
  sim::PastaTemporaria pastaSaida;
  sim::PastaTemporaria pastaTemp;
  // Declared before the bench and the component, so that it outlives them.
  std::unique_ptr<sim::SimImpressora> impressora;
  sim::Bancada bancada;
  TVornECF ecf;
  std::vector<ObservacaoExportacao> observacoes;

  template <class D>
  D* Driver() {
    return dynamic_cast<D*>(ecf.ECF());
  }
  std::string Saida(const std::string& nome) { return pastaSaida / nome; }
  std::string ArquivoLog() { return pastaPrograma / "chamadas.log"; }
  bool PortaAberta() {
    sim::LinhaScript* l = bancada.Linha("COM1");
    return l && l->Aberta();
  }
  // The calls the stand-ins recorded, one per line.
  std::vector<std::string> Chamadas() {
    std::string c;
    LeArquivo(ArquivoLog(), c);
    TLinhas linhas = LinhasDeTexto(c);
    return std::vector<std::string>(linhas.begin(), linhas.end());
  }
  void LimpaChamadas() {
    ApagaArquivo(ArquivoLog());
    observacoes.clear();
  }
  std::string Le(const std::string& caminho) {
    std::string c;
    LeArquivo(caminho, c);
    return c;
  }
  // The working folders of the exports are gone.
  bool TempVazio() { return std::filesystem::is_empty(pastaTemp / ""); }
  // The driver is back as it was before the export.
  void EsperaDriver(bool ativo) {
    EXPECT_EQ(ecf.ECF()->Ativo(), ativo);
    EXPECT_EQ(PortaAberta(), ativo);
    if (ativo) {
      EXPECT_NO_THROW(ecf.NumSerie());
    }
  }
  // While a library worked, the driver had let go of the port.
  void EsperaPortaLiberadaNasChamadas(const std::string& excetoFuncao = "") {
    EXPECT_FALSE(observacoes.empty());
    for (const ObservacaoExportacao& o : observacoes) {
      if (o.funcao == excetoFuncao) continue;
      SCOPED_TRACE(o.funcao);
      EXPECT_FALSE(o.driverAtivo);
      EXPECT_FALSE(o.portaAberta);
    }
  }

private:
  static constexpr const char* Variaveis[] = {"VORN_FAB_LOG",         "VORN_FAB_ABRE",     "VORN_FAB_EXPORTA",
                                              "VORN_FAB_EXPORTA_ARQUIVO", "VORN_FAB_REGISTRO", "VORN_FAB_REGISTRO_FALHA"};
  std::string tmpAntes_;
};

extern "C" inline void ObservaChamadaExportacao(const char* funcao) {
  AmbienteExportacao* a = AmbienteExportacaoAtual();
  if (!a || !a->ecf.ECF()) return;
  a->observacoes.push_back({funcao, a->ecf.ECF()->Ativo(), a->PortaAberta()});
}

}  // namespace vorn::teste
