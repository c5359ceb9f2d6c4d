#pragma once
// The serial line the drivers speak through. Two implementations: the POSIX
// termios one (real ports and pseudo-terminals, SerialPosix.cpp) and, for tests,
// a scripted in-process line driven by a printer simulator (tests/sim).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Excecoes.h"

namespace vorn {

// Failure of the serial layer: open, configuration, write, or a read time-out.
class ESerialErro : public Exception {
public:
  ESerialErro(std::string mensagem, int codigo) : Exception(std::move(mensagem)), codigo_(codigo) {}
  int Codigo() const { return codigo_; }  // errno, or CodigoTimeOut
  static constexpr int CodigoTimeOut = 9999;

private:
  int codigo_;
};

struct ConfiguracaoLinha {
  int Baud = 9600;
  int Data = 8;        // data bits 5..8
  char Parity = 'N';   // N O E M S
  int Stop = 0;        // 0 = 1 stop bit, 1 = 1.5, 2 = 2
  bool SoftFlow = false;
  bool HardFlow = false;
};

// Reasons given to the status hook.
enum class RazaoStatus { Abrindo, Fechando, Configurando, Escrevendo, Lendo, Purgando };

class SerialPort {
public:
  using StatusHook = std::function<void(SerialPort* sender, RazaoStatus razao, const std::string& valor)>;

  virtual ~SerialPort() = default;

  // Opens the port by its system name ("COM3", "/dev/ttyUSB0", ...; see
  // CaminhoDispositivo). Raises ESerialErro naming the device when it fails.
  virtual void Abre(const std::string& nome) = 0;
  virtual void Fecha() = 0;
  virtual bool Aberta() const = 0;
  // Applies the line settings in one call. On a device without modem lines or
  // line settings (a pseudo-terminal) what it cannot hold is not an error.
  virtual void Configura(const ConfiguracaoLinha& cfg) = 0;

  // Both directions and the object's own receive buffer are empty afterwards.
  virtual void LimpaBuffers() = 0;
  // Writes every byte or fails (ESerialErro) once the line has taken nothing
  // for TempoLimiteBloqueio (a paced or long write may last longer while it
  // moves).
  virtual void EnviaTexto(const std::string& dados) = 0;
  virtual void EnviaByte(uint8_t b) = 0;
  // One byte, or ESerialErro(CodigoTimeOut) when none arrives within ms.
  virtual uint8_t RecebeByte(int ms) = 0;
  // Exactly n bytes, or ESerialErro(CodigoTimeOut).
  virtual std::string RecebeBytes(int n, int ms) = 0;
  // Every byte available, waiting up to ms for the first; returns as soon as
  // bytes arrive. ESerialErro(CodigoTimeOut) when none arrives.
  virtual std::string RecebePacote(int ms) = 0;
  // Received bytes not yet read; nothing consumed.
  virtual int BytesDisponiveis() = 0;

  virtual void DefineDTR(bool nivel) = 0;
  virtual void DefineRTS(bool nivel) = 0;
  virtual bool LeCTS() = 0;
  virtual bool LeDSR() = 0;

  // Limit in ms of one blocking read or write.
  void SetTempoLimiteBloqueio(int ms) { tempoLimite_ = ms; }
  int TempoLimiteBloqueio() const { return tempoLimite_; }
  // Sending-rate limit in bytes per second (0 = none).
  void SetMaxBandwidth(int bps) { maxBandwidth_ = bps; }
  int MaxBandwidth() const { return maxBandwidth_; }
  // With this off, failures are swallowed (used when closing after an error).
  void SetLevantaExcecao(bool v) { levantaExcecao_ = v; }
  bool LevantaExcecao() const { return levantaExcecao_; }
  void SetOnStatus(StatusHook h) { onStatus_ = std::move(h); }
  const StatusHook& OnStatus() const { return onStatus_; }

protected:
  void Status(RazaoStatus r, const std::string& v) {
    if (onStatus_) onStatus_(this, r, v);
  }
  int tempoLimite_ = 2000;
  int maxBandwidth_ = 0;
  bool levantaExcecao_ = true;
  StatusHook onStatus_;
};

// The device path of a port name on this platform: "COMn" is the device named
// by the environment variable VORN_COMn when it is set, else /dev/ttyS<n-1>;
// "LPTn" is /dev/lp<n-1>; "\\.\NAME" is NAME mapped the same way; anything else
// is returned unchanged.
std::string CaminhoDispositivo(const std::string& porta);
// True for the names that are serial ports: "COM..." (upper case), "\\.\...",
// and "/dev/tty...".
bool NomePortaSerial(const std::string& porta);

// Creates the serial object a device owns: the termios one, unless a test
// installed another maker.
using FabricaSerial = std::function<std::unique_ptr<SerialPort>()>;
std::unique_ptr<SerialPort> CriaSerial();
void DefineFabricaSerial(FabricaSerial f);  // empty: back to termios

// The termios implementation.
std::unique_ptr<SerialPort> CriaSerialPosix();

}  // namespace vorn
