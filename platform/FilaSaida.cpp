#include "platform/FilaSaida.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {
// The shortest nap: a fast line's byte takes a few microseconds, and looking
// again sooner than this only burns the processor.
constexpr int64_t SonoMinimoUs = 50;
}  // namespace

double MicrossegundosPorByte(int baud, int bitsDados, bool paridade, int bitsParada) {
  if (baud <= 0) return 0;
  const int bits = 1 + bitsDados + (paridade ? 1 : 0) + std::max(bitsParada, 1);
  return bits * 1e6 / baud;
}

FimEsperaFila EsperaFilaSaida(FilaSaida& fila, double usPorByte, int limiteMs) {
  const int64_t limiteUs = static_cast<int64_t>(std::max(limiteMs, 1)) * 1000;
  int64_t prazo = fila.AgoraUs() + limiteUs;
  int pendente = -1;
  for (;;) {
    const int q = fila.Pendentes();
    if (q <= 0) return FimEsperaFila::Vazia;  // empty, or cannot tell: the kernel has the bytes
    const int64_t agora = fila.AgoraUs();
    if (q != pendente) {
      // The queue moved: the printer is taking bytes, the limit starts again.
      pendente = q;
      prazo = agora + limiteUs;
    }
    if (agora >= prazo) return FimEsperaFila::TempoEsgotado;
    // The wire time of what is queued, never past the limit.
    const double fio = std::ceil(q * usPorByte);
    const int64_t sono = std::clamp<int64_t>(static_cast<int64_t>(fio), SonoMinimoUs, prazo - agora);
    fila.DormeUs(std::max<int64_t>(sono, 1));
  }
}

}  // namespace vorn
