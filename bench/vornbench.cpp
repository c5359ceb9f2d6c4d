// Timings of the command path, measured against the simulated Bematech printer
// on a pseudo-terminal through the real termios layer, in real time. The
// simulator sends its bytes at the line's rate (10 bits a byte) and answers a
// frame only once the frame would have crossed the line, so the wire time of
// an exchange is what a real line costs; what the library adds is the rest.
//
// Every figure: warm-up first, then repeated runs, the median reported. One
// line per figure: "name value unit".
//
//   troca_status_<baud>            one status command (0x13) and its reply
//   troca_status_<baud>_fio        wire time of the bytes of that exchange
//   troca_status_<baud>_razao      the two above divided
//   troca_status_<baud>_excesso    the time beyond the wire time
//   espera_silencio_cpu            CPU time of the process while the printer
//                                  stays silent for TimeOut = 3 s, over wall time
//   busca_portas_ausentes          AcharECF over six absent COM ports, every model
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "drivers/bematech/VornECFBematech.h"
#include "sim/SimBematech.h"
#include "sim/Simulacao.h"

#include "Bancada.h"

using namespace vorn;
using namespace vorn::bench;

int main(int argc, char** argv) {
  std::vector<std::string> pedidos(argv + 1, argv + argc);
  auto pedido = [&](const std::string& nome) {
    return pedidos.empty() || std::find(pedidos.begin(), pedidos.end(), nome) != pedidos.end();
  };
  try {
    if (pedido("status")) {
      MedeTrocaStatus(9600);
      MedeTrocaStatus(115200);
    }
    if (pedido("recibo")) MedeRecibo(115200);
    if (pedido("silencio")) MedeEsperaSilencio();
    if (pedido("busca")) MedeBuscaPortas();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
