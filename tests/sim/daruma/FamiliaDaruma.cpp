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

// On the bench: the journal set's status command (GS 0x06, framed with its
// check byte by the driver), printing that takes no time, and no
// acknowledgement in the protocol (a silent printer stands for one that only
// acknowledges). Rate "01" and payment method "01" are the journal set's codes.
REGISTRA_FAMILIA_SIMULADA({"daruma",
                           ecfDaruma,
                           CriaDaruma,
                           {},
                           {},
                           {"\x1D\x06",
                            [](SimImpressora& s) {
                              auto& d = static_cast<SimDaruma&>(s);
                              d.MsPorImpressao = 0;
                              d.ImprimindoAteMs = 0;
                            },
                            {},
                            "01",
                            "01"}});

}  // namespace vorn::sim
