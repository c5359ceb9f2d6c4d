#pragma once
// The wait for the bytes a serial port still holds to leave it, apart from
// the port so that a test can drive it through a scripted queue.
//
// The port's driver tells how many bytes are still queued (TIOCOUTQ). Each of
// them takes its own wire time (bits per byte / baud): rather than look again
// every few milliseconds, the wait sleeps for the wire time of what is queued,
// so it ends within a fraction of a byte after the last one left (at 115200
// baud a byte is 87 µs). A printer that holds CTS low keeps the queue still:
// the wait gives up `limiteMs` after the queue last moved.
#include <cstdint>

namespace vorn {

class FilaSaida {
public:
  virtual ~FilaSaida() = default;
  // Bytes still queued for the line; below 0 when the port cannot tell.
  virtual int Pendentes() = 0;
  // A monotonic clock, in microseconds.
  virtual int64_t AgoraUs() = 0;
  virtual void DormeUs(int64_t us) = 0;
};

enum class FimEsperaFila {
  Vazia,         // every byte left (or the port cannot tell)
  TempoEsgotado  // the queue did not move for limiteMs
};

// Microseconds one byte takes on the line: start bit, data bits, parity bit
// when there is one, stop bits.
double MicrossegundosPorByte(int baud, int bitsDados, bool paridade, int bitsParada);

FimEsperaFila EsperaFilaSaida(FilaSaida& fila, double usPorByte, int limiteMs);

}  // namespace vorn
