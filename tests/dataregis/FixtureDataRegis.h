#pragma once
// The DataRegis fixture: the simulated printer on COM1 of a simulated bench,
// the program's folder (where the state file and the cheque layouts live) in
// a temporary folder, and the component driving the printer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "drivers/dataregis/VornECFDataRegis.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/dataregis/SimDataRegis.h"

namespace vorn::teste {

struct AmbienteDataRegis {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimDataRegis impressora;
  std::unique_ptr<TVornECF> componente;

  explicit AmbienteDataRegis(const std::string& variante = "03", bool ativa = true) : impressora(variante) {
    FormatSettings().DecimalSeparator = ',';
    DefinePastaPrograma(pasta / ".");
    bancada.Conecta("COM1", &impressora);
    NovoComponente();
    if (ativa) Ativa();
  }
  // Active, with the serial number read (as the state file's first write
  // would read it).
  void Ativa() {
    ecf().Ativar();
    ecf().NumSerie();
  }
  ~AmbienteDataRegis() {
    componente.reset();
    DefinePastaPrograma("");
  }
  // A new component on the same printer and folder, as after a restart of
  // the program (the old one is dropped without closing anything).
  void NovoComponente() {
    componente = std::make_unique<TVornECF>();
    ecf().SetModelo(ecfDataRegis);
    ecf().SetPorta("COM1");
    ecf().SetReTentar(false);
    ecf().SetTimeOut(3);
    ecf().SetOnMsgPoucoPapel([](void*) {});
  }
  TVornECF& ecf() { return *componente; }
  TVornECFDataRegis* DR() { return dynamic_cast<TVornECFDataRegis*>(ecf().ECF()); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  std::string ArquivoEstado() const { return pasta / ("VornECFDataRegis" + impressora.NumECF + ".ini"); }
  // Commands the printer took since `desde` (polls not counted).
  std::vector<std::string> ComandosDesde(size_t desde) const {
    return {impressora.Comandos.begin() + static_cast<std::ptrdiff_t>(desde), impressora.Comandos.end()};
  }
};

inline std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

}  // namespace vorn::teste
