#pragma once
// The SwedaSTX fixture: the simulated printer on COM1 of a simulated bench
// and the component driving it, active.
#include <gtest/gtest.h>

#include <string>

#include "apoio/Falha.h"
#include "core/VornECF.h"
#include "drivers/swedastx/VornECFSwedaSTX.h"
#include "sim/Simulacao.h"
#include "sim/swedastx/SimSwedaSTX.h"

namespace vorn::teste {

struct AmbienteSwedaSTX {
  sim::Bancada bancada;
  sim::SimSwedaSTX impressora;
  TVornECF ecf;

  explicit AmbienteSwedaSTX(bool ativa = true) {
    FormatSettings().DecimalSeparator = ',';
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfSwedaSTX);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    ecf.SetOnMsgPoucoPapel([](void*) {});
    if (ativa) ecf.Ativar();
  }
  TVornECFSwedaSTX* STX() { return dynamic_cast<TVornECFSwedaSTX*>(ecf.ECF()); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  // Commands the printer took since `desde`.
  std::vector<std::string> ComandosDesde(size_t desde) const {
    return {impressora.Comandos.begin() + static_cast<std::ptrdiff_t>(desde), impressora.Comandos.end()};
  }
};

}  // namespace vorn::teste
