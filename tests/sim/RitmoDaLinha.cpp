/*
 * Wraps a simulated printer so that it runs at the pace of a serial line. Each host frame is held
 * for its wire time plus one byte before it reaches the printer. The printer's outgoing bytes are
 * passed to the host channel, and both directions are counted. The wrapper registers itself as the
 * printer's channel and forwards line signals and the clock to its own host channel.
 */
#include "sim/RitmoDaLinha.h"

#include <chrono>
#include <thread>

namespace vorn::sim {

RitmoDaLinha::RitmoDaLinha(std::unique_ptr<SimImpressora> impressora, int baud)
    : impressora_(std::move(impressora)), baud_(baud > 0 ? baud : 9600) {
  impressora_->Baud = baud_;
  impressora_->RegistraCanal(this);
  impressora_->Conecta(this);
}

RitmoDaLinha::~RitmoDaLinha() { impressora_->RemoveCanal(this); }

void RitmoDaLinha::Recebe(const std::string& bytes) {
  BytesDoHost += bytes.size();
  ++QuadrosDoHost;
  // At 10 bits a byte, a 10-byte frame at 9600 baud sleeps 11 x 10000 / 9600, about 11.5 ms,
  // before the printer sees it.
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(MsFio(bytes.size() + 1)));
  if (AntesDeCadaQuadro) AntesDeCadaQuadro(*impressora_);
  impressora_->Recebe(bytes);
}

void RitmoDaLinha::Entrega(const std::string& bytes, int atrasoMs, double msPorByte) {
  BytesDaImpressora += bytes.size();
  // In silent mode the bytes are still counted, but nothing reaches the host.
  if (Silencioso) return;
  if (canal_) canal_->Entrega(bytes, atrasoMs, msPorByte);
}

void RitmoDaLinha::DefineCTS(bool nivel) {
  if (canal_) canal_->DefineCTS(nivel);
}

void RitmoDaLinha::DefineDSR(bool nivel) {
  if (canal_) canal_->DefineDSR(nivel);
}

int64_t RitmoDaLinha::AgoraMs() { return canal_ ? canal_->AgoraMs() : 0; }

}  // namespace vorn::sim
