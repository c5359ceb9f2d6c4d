// The NCR family in the shared harnesses: a 7197 with its tables programmed,
// the day open and no document.
#include "sim/Familias.h"
#include "sim/ncr/SimNCR.h"

namespace vorn::sim {

REGISTRA_FAMILIA_SIMULADA({"ncr",
                           ecfNCR,
                           [] {
                             auto impressora = std::make_unique<SimNCR>();
                             impressora->ProgramaPadrao();
                             return impressora;
                           },
                           {},
                           {},
                           // The bench: the day state (65), readings that
                           // print at once, and a printer that takes the
                           // frame and then answers no ENQ.
                           {.ComandoStatus = "65",
                            .SemImpressao = [](SimImpressora& s) { static_cast<SimNCR&>(s).AtrasoLeituraMs = 0; },
                            .SoReconhece = [](SimImpressora& s) { static_cast<SimNCR&>(s).SoReconhece = true; }}});

}  // namespace vorn::sim
