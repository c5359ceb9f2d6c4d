// The DataRegis family in the shared harnesses: a printer of the "03"
// firmware, tables programmed, paper in, no receipt open. Its state file goes
// to the program's folder: a temporary folder of this process unless the test
// chose one.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Sistema.h"
#include "sim/Familias.h"
#include "sim/dataregis/SimDataRegis.h"

namespace vorn::sim {

namespace {

// The driver rewrites its state file, synced to disk, on every command of a
// receipt: left in the executable's folder, every harness process of the
// build tree wrote the same file (one process read another's open receipt
// at activation) and waited for the disk on each command. This process's
// own folder lies under TMPDIR (memory, under scripts/roda-testes.sh). It
// lives as long as the process and is removed by the process that made it,
// never by a forked child on its way out.
class PastaEstadoDataRegis {
public:
  PastaEstadoDataRegis() : dono_(::getpid()) {
    std::string modelo = (std::filesystem::temp_directory_path() / "vorn_dataregis_XXXXXX").string();
    if (char* p = ::mkdtemp(modelo.data())) pasta_ = p;
  }
  ~PastaEstadoDataRegis() {
    std::error_code ec;
    if (!pasta_.empty() && ::getpid() == dono_) std::filesystem::remove_all(pasta_, ec);
  }
  PastaEstadoDataRegis(const PastaEstadoDataRegis&) = delete;
  PastaEstadoDataRegis& operator=(const PastaEstadoDataRegis&) = delete;
  const std::string& Pasta() const { return pasta_; }

private:
  pid_t dono_;
  std::string pasta_;
};

}  // namespace

void PreparaPastaDataRegis(TVornECF&) {
  const std::string atual = PastaPrograma();
  DefinePastaPrograma("");
  if (PastaPrograma() != atual) {
    DefinePastaPrograma(atual);
    return;
  }
  static const PastaEstadoDataRegis pasta;
  if (!pasta.Pasta().empty()) DefinePastaPrograma(pasta.Pasta());
}

// The bench's status command is the poll "R", which the printer answers with
// its status block at once: only the commands that act are acknowledged
// (ACK CR, then polled), so a silent printer stands for one that acknowledges
// and then says nothing.
REGISTRA_FAMILIA_SIMULADA({"dataregis",
                           ecfDataRegis,
                           [] { return std::make_unique<SimDataRegis>("03"); },
                           PreparaPastaDataRegis,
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
