// A simulated printer of any registered family on a pseudo-terminal, at the
// line's pace, for trying the library or the test window on a machine with no
// fiscal printer:
//
//   vornimpressora [family] [baud]      (default: bematech at its driver's rate)
//
// Prints the pseudo-terminal's device name on the first line of its output
// (set VORN_COM1 to it, and COM1 reaches this printer), then serves until it
// is told to stop (SIGINT, SIGTERM or SIGHUP) or the process that started it
// ends.
// This printer is simulated: nothing it "prints" is a fiscal document.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/VornECF.h"
#include "sim/Familias.h"
#include "sim/RitmoDaLinha.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

volatile std::sig_atomic_t parar = 0;

void Para(int) { parar = 1; }

}  // namespace

int main(int argc, char** argv) {
  const std::string nome = argc > 1 ? argv[1] : "bematech";
  const sim::FamiliaSimulada* familia = nullptr;
  std::string nomes;
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) {
    nomes += " " + f.Nome;
    if (f.Nome == nome) familia = sim::FamiliaDoModelo(f.Modelo);
  }
  if (!familia) {
    std::fprintf(stderr, "vornimpressora: família desconhecida: %s (há:%s)\n", nome.c_str(), nomes.c_str());
    return 2;
  }
  int baud = argc > 2 ? std::atoi(argv[2]) : 0;
  if (baud <= 0) {
    // The line rate the family's driver opens the port with.
    TVornECF ecf;
    ecf.SetModelo(familia->Modelo);
    baud = ecf.Device()->Baud();
  }

  std::signal(SIGINT, Para);
  std::signal(SIGTERM, Para);
  std::signal(SIGHUP, Para);
  // The program that started it (make run's shell) ending ends it too.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  const pid_t pai = ::getppid();
  try {
    sim::RitmoDaLinha linha(familia->CriaImpressora(), baud);
    sim::SimPty pty(&linha);
    std::printf("%s\n", pty.NomeEscravo().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vornimpressora: impressora %s SIMULADA a %d baud em %s\n", nome.c_str(), baud,
                 pty.NomeEscravo().c_str());
    while (!parar && ::getppid() == pai) ::usleep(200000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornimpressora: %s\n", e.what());
    return 1;
  }
  return 0;
}
