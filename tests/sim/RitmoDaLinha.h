#pragma once
// Any simulated printer at the pace of a real line, for the real-time uses of
// the simulators (the bench, the printer of `make run`), over a SimPty.
//
// A real line hands a byte over when its last bit has arrived; the
// pseudo-terminal hands over the host's whole frame at once. So the printer
// answers only once the frame has crossed the line and one byte more has
// passed, and its own bytes go out one every byte time (10 bits a byte): then
// every byte of the reply reaches the host at the moment its last bit would.
// The wrapper also counts the bytes of both directions, for the wire time.
//
//   RitmoDaLinha linha(familia.CriaImpressora(), 115200);
//   SimPty pty(&linha);
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "sim/Simulacao.h"

namespace vorn::sim {

class RitmoDaLinha : public SimImpressora, public CanalHost {
public:
  RitmoDaLinha(std::unique_ptr<SimImpressora> impressora, int baud);
  ~RitmoDaLinha() override;

  void Recebe(const std::string& bytes) override;
  void MudouDTR(bool nivel) override { impressora_->MudouDTR(nivel); }
  void MudouRTS(bool nivel) override { impressora_->MudouRTS(nivel); }

  // CanalHost: the printer's side, passed on to the line.
  void Entrega(const std::string& bytes, int atrasoMs, double msPorByte) override;
  void DefineCTS(bool nivel) override;
  void DefineDSR(bool nivel) override;
  int64_t AgoraMs() override;

  SimImpressora& Impressora() { return *impressora_; }
  int Baud() const { return baud_; }
  // Wire time of n bytes at this line's rate, in ms.
  double MsFio(size_t bytes) const { return static_cast<double>(bytes) * 10000.0 / baud_; }
  // Runs before every frame reaches the printer (the bench makes printing
  // take no time with it).
  std::function<void(SimImpressora&)> AntesDeCadaQuadro;

  std::atomic<size_t> BytesDoHost{0};        // bytes the host wrote
  std::atomic<size_t> BytesDaImpressora{0};  // bytes the printer sent
  std::atomic<size_t> QuadrosDoHost{0};      // writes of the host that reached the printer

private:
  std::unique_ptr<SimImpressora> impressora_;
  int baud_;
};

}  // namespace vorn::sim
