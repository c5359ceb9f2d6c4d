// A simulated printer of any registered family on a pseudo-terminal, at the
// line's pace, for trying the library or the test window on a machine with no
// fiscal printer:
//
//   vornimpressora [family [command set]] [baud]
//
// (default: bematech at its driver's rate). A family alone serves its
// default command set; a family and a command set serve that set as the
// whole-day table runs it ("vornimpressora daruma fs345"; the name may also
// come as one argument, "daruma fs345"). A last argument of digits alone is
// the line rate, unless it ends a command set's name ("dataregis 04").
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
#include <functional>
#include <memory>
#include <string>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "ferramentas/ImpressoraServida.h"
#include "sim/DiaInteiro.h"
#include "sim/RitmoDaLinha.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

volatile std::sig_atomic_t parar = 0;

void Para(int) { parar = 1; }

bool SoDigitos(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The name is every argument but a last one of digits alone (the rate),
  // unless the arguments together name a command set whose own name ends in
  // digits ("dataregis 04").
  int ultimo = argc - 1;
  int baud = 0;
  auto junta = [&](int ate) {
    std::string n;
    for (int i = 1; i <= ate; ++i) n += (n.empty() ? "" : " ") + std::string(argv[i]);
    return n;
  };
  if (ultimo >= 2 && SoDigitos(argv[ultimo]) && !sim::ConjuntoDiaDeNome(junta(ultimo)))
    baud = std::atoi(argv[ultimo--]);
  std::string nome = junta(ultimo);
  if (nome.empty()) nome = "bematech";

  // A family's default command set, or a whole-day command set by its name.
  const ferramenta::ImpressoraServida servida = ferramenta::ServidaPeloNome(nome);
  const TVornECFModelo modelo = servida.Modelo;
  const auto& cria = servida.Cria;
  if (!cria) {
    std::string nomes;
    for (const std::string& n : ferramenta::NomesServidos()) nomes += (nomes.empty() ? "" : ", ") + n;
    // Messages are Windows-1252 inside; the terminal gets them in its own form.
    std::fprintf(stderr, "%s\n",
                 TextoLocal("vornimpressora: família ou conjunto de comandos desconhecido: " + nome + " (há: " +
                            nomes + ")")
                     .c_str());
    return 2;
  }
  if (baud <= 0) {
    // The line rate the family's driver opens the port with.
    TVornECF ecf;
    ecf.SetModelo(modelo);
    baud = ecf.Device()->Baud();
  }

  std::signal(SIGINT, Para);
  std::signal(SIGTERM, Para);
  std::signal(SIGHUP, Para);
  // The program that started it (make run's shell) ending ends it too.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  const pid_t pai = ::getppid();
  try {
    sim::RitmoDaLinha linha(cria(), baud);
    sim::SimPty pty(&linha);
    std::printf("%s\n", pty.NomeEscravo().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vornimpressora: impressora %s SIMULADA a %d baud em %s\n", nome.c_str(), baud,
                 pty.NomeEscravo().c_str());
    while (!parar && ::getppid() == pai) ::usleep(200000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornimpressora: %s\n", TextoLocal(e.what()).c_str());
    return 1;
  }
  return 0;
}
