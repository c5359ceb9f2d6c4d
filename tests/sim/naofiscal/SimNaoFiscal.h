#pragma once
// A plain printer for the emulation driver: it has no protocol and answers
// nothing; it swallows every byte and keeps them for the test to read. Its
// readiness line (CTS) can be dropped to stand for a printer that is busy or
// off line.
#include <functional>
#include <string>

#include "sim/Simulacao.h"

namespace vorn::sim {

class SimNaoFiscal : public SimImpressora {
public:
  void Recebe(const std::string& bytes) override {
    Impresso += bytes;
    if (AoReceber) AoReceber(bytes);
  }
  // Called with every piece the printer receives (a test's hook).
  std::function<void(const std::string&)> AoReceber;
  // Raises or drops the printer's ready line.
  void DefinePronta(bool pronta) {
    if (Canal()) Canal()->DefineCTS(pronta);
  }
  // Every byte the printer received.
  std::string Impresso;

  // The emulated printer keeps its books in the driver's state file, not in
  // the printer: they are read from there (the program folder's
  // "VornECF001.INI" while ArquivoEstado is empty). The emulator keeps no
  // day totals of discounts, surcharges or cancellations; those read 0.
  std::string ArquivoEstado;
  Livros LivrosDaImpressora() const override;
};

// A new empty folder for an emulator's state file (a run that starts from
// the first use, or from a state file the run writes), as a program folder
// (with its final separator). The folders go when the program ends.
std::string NovaPastaEstadoNaoFiscal();

}  // namespace vorn::sim
