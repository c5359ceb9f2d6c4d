/*
 * Gathers a reply in slices until the caller's test says it is whole, bounded both by elapsed time
 * and by a count of empty reads.
 */
#include "drivers/comum/ColetaResposta.h"

#include <algorithm>

#include "platform/DataHora.h"
#include "platform/Relogio.h"
#include "platform/Serial.h"

namespace vorn {

bool ColetaResposta(SerialPort& serial, std::string& buffer, int msTotal,
                    const std::function<bool(std::string&)>& completa, int msFatia) {
  msFatia = std::max(1, msFatia);
  // msTotal 1000 over 100-ms slices allows 10 empty reads before giving up.
  const int maxVazias = std::max(1, msTotal / msFatia);
  const TDateTime limite = IncMilliSecond(Now(), std::max(0, msTotal));
  int vazias = 0;
  for (;;) {
    if (completa(buffer)) return true;
    if (vazias >= maxVazias || Now() >= limite) return false;
    std::string pedaco;
    try {
      pedaco = serial.RecebePacote(msFatia);
    } catch (const std::exception&) {
      // Nothing within the slice.
    }
    if (pedaco.empty())
      ++vazias;
    else
      buffer += pedaco;
  }
}

}  // namespace vorn
