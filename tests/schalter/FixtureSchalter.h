#pragma once
// The Schalter fixture: the simulated printer on COM1 of a simulated bench
// and the component driving it, active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "core/VornECF.h"
#include "drivers/schalter/VornECFSchalter.h"
#include "sim/Simulacao.h"
#include "sim/schalter/SimSchalter.h"

namespace vorn::teste {

struct AmbienteSchalter {
  sim::Bancada bancada;
  sim::SimSchalter impressora;
  TVornECF ecf;

  explicit AmbienteSchalter(bool ativa = true, const std::string& versao = "3.10") {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    impressora.Versao = versao;
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfSchalter);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    ecf.SetOnMsgPoucoPapel([](void*) {});
    if (ativa) {
      ecf.Ativar();
      ecf.NumVersao();  // the generation known before a test counts commands
    }
  }
  TVornECFSchalter* SC() { return dynamic_cast<TVornECFSchalter*>(ecf.ECF()); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  // Commands the printer took since `desde`, status polls of the printing
  // wait and the readings a booking step takes of the figure it moves (the
  // COO and subtotal, the register block) left out.
  std::vector<std::string> ComandosDesde(size_t desde) const {
    std::vector<std::string> r;
    for (size_t i = desde; i < impressora.Comandos.size(); ++i) {
      const std::string& c = impressora.Comandos[i];
      if (c == std::string("\xDF") + "  " || c == std::string("\xE0") + "  " || c == std::string("\x12") + " ")
        continue;
      r.push_back(c);
    }
    return r;
  }
  size_t Marca() const { return impressora.Comandos.size(); }
};

inline std::string B(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// `s` blank-filled to `n` characters.
inline std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }
// The frame that reads the printer's state (0xE0 and two blanks).
inline const std::string E0 = std::string("\xE0") + "  ";

}  // namespace vorn::teste
