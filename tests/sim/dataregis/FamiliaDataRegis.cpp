// The DataRegis family in the shared harnesses: a printer of the "03"
// firmware, tables programmed, paper in, no receipt open. Its state file goes
// to the program's folder, which the harnesses set to a temporary folder.
#include "sim/Familias.h"
#include "sim/dataregis/SimDataRegis.h"

namespace vorn::sim {

// The bench's status command is the poll "R", which the printer answers with
// its status block at once: only the commands that act are acknowledged
// (ACK CR, then polled), so a silent printer stands for one that acknowledges
// and then says nothing.
REGISTRA_FAMILIA_SIMULADA({"dataregis",
                           ecfDataRegis,
                           [] { return std::make_unique<SimDataRegis>("03"); },
                           {},
                           {},
                           {"R",
                            [](SimImpressora& s) {
                              auto& dr = static_cast<SimDataRegis&>(s);
                              dr.ImpressaoMs = 0;
                              dr.ImprimindoAteMs = 0;
                            },
                            {},
                            "01",
                            "01"},
                           // Types 90 to 99 are the printer's own.
                           "90"});

}  // namespace vorn::sim
