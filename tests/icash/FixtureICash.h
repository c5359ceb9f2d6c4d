/*
 * Puts the ICash simulator on COM1 of a simulated bench and points a component with the ICash
 * model at that port, with retries off and a timeout of 3, then activates it unless `ativa` is
 * false. Tests call Marca before a step and ComandosDesde with that mark afterwards to get only
 * the commands the step sent.
 */
#pragma once
// The ICash fixture: the simulated printer on COM1 of a simulated bench and
// the component driving it, active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "drivers/icash/VornECFICash.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/icash/SimICash.h"

namespace vorn::teste {

struct AmbienteICash {
  sim::Bancada bancada;
  sim::SimICash impressora;
  TVornECF ecf;

  explicit AmbienteICash(bool ativa = true) {
    // These are global format settings, set again by each fixture so that amounts come out with a
    // comma and dates with slashes.
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().DateSeparator = '/';
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfICash);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    if (ativa) ecf.Ativar();
  }
  TVornECFICash* ICash() { return dynamic_cast<TVornECFICash*>(ecf.ECF()); }
  TVornECFClass* D() { return ecf.ECF(); }
  size_t Marca() const { return impressora.Comandos.size(); }
  std::vector<std::string> ComandosDesde(size_t desde) const {
    return {impressora.Comandos.begin() + static_cast<std::ptrdiff_t>(desde), impressora.Comandos.end()};
  }
};

}  // namespace vorn::teste
