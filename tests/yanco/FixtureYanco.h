#pragma once
// The Yanco fixture: the simulated printer on COM1 of a simulated bench, the
// program's folder (where the state file lives) in a temporary folder, and
// the component driving the printer, active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "drivers/yanco/VornECFYanco.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::teste {

// The program's folder for the life of a test (the state file goes there).
struct PastaProgramaYanco {
  sim::PastaTemporaria pasta;
  PastaProgramaYanco() { DefinePastaPrograma(pasta / ""); }
  ~PastaProgramaYanco() { DefinePastaPrograma(""); }
  std::string Estado() const { return pasta / "VornECFYanco.ini"; }
};

struct AmbienteYanco {
  PastaProgramaYanco programa;
  sim::Bancada bancada;
  sim::SimYanco impressora;
  TVornECF ecf;

  explicit AmbienteYanco(bool ativa = true) {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().DateSeparator = '/';
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfYanco);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    if (ativa) ecf.Ativar();
  }
  TVornECFYanco* Yanco() { return dynamic_cast<TVornECFYanco*>(ecf.ECF()); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  size_t Marca() const { return impressora.Comandos.size(); }
  // Commands the printer took since `desde`.
  std::vector<std::string> ComandosDesde(size_t desde) const {
    return {impressora.Comandos.begin() + static_cast<std::ptrdiff_t>(desde), impressora.Comandos.end()};
  }
};

}  // namespace vorn::teste
