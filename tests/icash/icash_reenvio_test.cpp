// A command that books something meets a lost, late or silent handshake:
// the printer may have booked it, so the frame never goes again on a guess,
// whatever the operator answers, and the books hold it once.
#include <string>

#include "FixtureICash.h"
#include "apoio/ReenvioSemHandshake.h"

namespace vorn::teste {

TEST(ICashReenvio, LancamentoSemHandshakeNaoVaiDeNovoEFicaUmaVez) {
  ConfereLancamentoSemHandshake<AmbienteICash>(
      "21", "22",
      [](AmbienteICash& a) {
        std::string t18 = "T01";
        a.D()->AchaAliquota(t18);
        return t18;
      },
      [](AmbienteICash& a) { return static_cast<long>(a.impressora.LivrosDaImpressora().Itens); });
}

}  // namespace vorn::teste
