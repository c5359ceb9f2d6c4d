// The Daruma family in the shared harnesses: an FS-600 with the electronic
// journal, tables programmed, paper in.
#include "sim/Familias.h"
#include "sim/daruma/SimDaruma.h"

namespace vorn::sim {

namespace {

std::unique_ptr<SimImpressora> CriaDaruma() {
  auto s = std::make_unique<SimDaruma>();
  s->ConfiguraMFD();
  return s;
}

}  // namespace

REGISTRA_FAMILIA_SIMULADA({"daruma", ecfDaruma, CriaDaruma, {}, {}, {}});

}  // namespace vorn::sim
