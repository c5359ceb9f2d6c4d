// A command that books something meets a lost, late or silent handshake:
// the printer may have booked it, so the frame never goes again on a guess,
// whatever the operator answers, and the books hold it once.
#include <string>

#include "FixtureYanco.h"
#include "apoio/ReenvioSemHandshake.h"

namespace vorn::teste {

TEST(YancoReenvio, LancamentoSemHandshakeNaoVaiDeNovoEFicaUmaVez) {
  ConfereLancamentoSemHandshake<AmbienteYanco>(
      "14", "15", [](AmbienteYanco&) { return std::string("01"); },
      [](AmbienteYanco& a) { return static_cast<long>(a.impressora.Itens.size()); });
}

}  // namespace vorn::teste
