#pragma once
// The RFD writer's test bench: a simulated Bematech printer (documents,
// tables, readings) on COM1 of a simulated bench, an active TVornECF driving
// it, and a TVornRFD linked to it that writes under a temporary folder. The
// simulated clock starts at 2026-12-14 10:00:00 and moves only with the
// printer's work, so every time written is the same on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"
#include "apoio/Falha.h"
#include "apoio/PastaTemporaria.h"
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

namespace vorn::teste {

inline std::string Le(const std::string& arquivo) {
  std::string s;
  LeArquivo(arquivo, s);
  return s;
}

inline bool Existe(const std::string& caminho) { return std::filesystem::exists(caminho); }

// The writer as the tests' application sets it up: records under `dirRFD`,
// the electronic journal recorded, the software house's identity and a
// fixed signature.
inline void ConfiguraRFDDeTeste(TVornRFD& rfd, const std::string& dirRFD) {
  rfd.SetDirRFD(dirRFD);
  rfd.SetIgnoraEcfMfd(false);
  rfd.SetSH_CNPJ("11.222.333/0001-81");
  rfd.SetSH_IE("111.222.333.444");
  rfd.SetSH_IM("12345");
  rfd.SetSH_RazaoSocial("SOFTWARE HOUSE LTDA");
  rfd.SetSH_NomeAplicativo("CAIXA");
  rfd.SetSH_NumeroAplicativo("1");
  rfd.SetSH_VersaoAplicativo("2.0");
  rfd.OnCalcEAD = [](const std::string&, std::string& ead) { ead = "0123456789ABCDEF"; };
}

// Removes an injected failure on every way out of a test.
struct SemFalhaInjetada {
  ~SemFalhaInjetada() { rfd::DefineFalhaInjetada(nullptr); }
};

struct AmbienteRFD {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimBematech impressora;
  sim::SimBematechDocumentos docs{impressora};
  sim::SimBematechTabelas tabelas{impressora, docs};
  std::unique_ptr<TVornECF> ecf;
  std::unique_ptr<TVornRFD> rfd;
  SemFalhaInjetada semFalha;

  // The serial folder the default printer's records go to.
  static constexpr const char* PastaSerie = "00000123.456";

  AmbienteRFD() {
    impressora.ConfiguraNovaGeracaoTermica();
    // Rates as the simulated printer starts: 01 T 18,00, 02 T 12,00, 03 S 5,00.
    bancada.Conecta("COM1", &impressora);
    CriaComponentes();
  }

  void CriaComponentes() {
    rfd.reset();
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfBematech);
    ecf->SetPorta("COM1");
    ecf->SetReTentar(false);
    ecf->SetTimeOut(3);
    rfd = std::make_unique<TVornRFD>();
    // The thermal printer keeps an electronic journal; these tests record it.
    ConfiguraRFDDeTeste(*rfd, pasta / "RFD");
    rfd->SetSH_COO("123");
    rfd->SetSH_Linha1("LINHA UM");
    rfd->SetSH_Linha2("LINHA DOIS");
    rfd->SetECF(ecf.get());
  }

  // A program restart: both components made anew on the same folders and
  // the same printer.
  void Reinicia() {
    ecf->Desativar();
    CriaComponentes();
    ecf->Ativar();
  }

  std::string DirECF() const { return pasta / (std::string("RFD/") + PastaSerie); }
  std::string DirLog() const { return DirECF() + "/log"; }
  std::string Log(const std::string& nome) const { return DirLog() + "/" + nome; }

  // VornRFD.ini as the user completes it, written before the first activation.
  void ConfiguraIni(const std::string& rfdid = "BE6", const std::string& pastaSerie = PastaSerie) {
    const std::string dir = pasta / ("RFD/" + pastaSerie);
    std::filesystem::create_directories(dir);
    GravaArquivoAtomico(dir + "/VornRFD.ini",
                        "[ECF]\r\nDiaMov=20261214\r\nCROAtual=1\r\nRFDID=" + rfdid +
                            "\r\nVersaoAtoCotepe=PC5207 01.00.00\r\nDataHoraSwBasico=20250601120000\r\n"
                            "[CONTRIBUINTE]\r\nNome=MERCADO EXEMPLO LTDA\r\nCNPJ=12345678000195\r\n"
                            "IE=123456789110\r\nEndereco=RUA DAS FLORES, 10\r\nNumUsuario=1\r\n"
                            "DataHoraCadastro=20260101080000\r\nCROCadastro=1\r\nGTCadastro=0\r\n");
  }

  void Ativa() { ecf->Ativar(); }
};

// The record log's lines without their hashes.
inline std::vector<std::string> Corpos(const std::string& texto) {
  std::vector<std::string> r;
  for (std::string l : LinhasDeTexto(texto)) {
    if (l.empty()) continue;
    const size_t p = l.find("|$|");
    r.push_back(p == std::string::npos ? l : l.substr(0, p));
  }
  return r;
}

inline std::vector<std::string> Log(AmbienteRFD& a, const std::string& nome) { return Corpos(Le(a.Log(nome))); }

// A writer configured and active on the simulated printer.
struct Ativo : AmbienteRFD {
  Ativo() {
    ConfiguraIni();
    Ativa();
  }
};

// A field of a day-file record: `pos` is its 1-based position in the body
// that follows the type and the 43-character prefix.
inline std::string CampoTxt(const std::string& linha, int pos, int largura) {
  return linha.substr(static_cast<size_t>(3 + 43 + pos - 1), static_cast<size_t>(largura));
}
inline int64_t CampoNum(const std::string& linha, int pos, int largura) {
  return StrToInt(CampoTxt(linha, pos, largura));
}

}  // namespace vorn::teste
