/*
 * Maps port names to device paths and creates serial objects. A maker installed with
 * DefineFabricaSerial is kept behind a mutex. CriaSerial uses that maker when it yields an object
 * and falls back to the termios one otherwise.
 */
#include "platform/Serial.h"

#include <cstdlib>
#include <mutex>

#include "platform/Texto.h"

namespace vorn {

namespace {

// The number after a prefix ("COM12" -> 12); 0 when the rest is not a number.
int NumeroApos(const std::string& nome, size_t prefixo) {
  // Takes 1 to 4 digits only: "COM12" gives 12, while "COM", "COM1a" and "COM12345" give 0.
  if (nome.size() <= prefixo || nome.size() > prefixo + 4) return 0;
  int n = 0;
  for (size_t i = prefixo; i < nome.size(); ++i) {
    if (nome[i] < '0' || nome[i] > '9') return 0;
    n = n * 10 + (nome[i] - '0');
  }
  return n;
}

std::mutex& MutexFabrica() {
  static std::mutex m;
  return m;
}

FabricaSerial& Fabrica() {
  static FabricaSerial f;
  return f;
}

}  // namespace

std::string CaminhoDispositivo(const std::string& porta) {
  // "\\.\COM3" maps the same as "COM3".
  if (porta.rfind("\\\\.\\", 0) == 0) return CaminhoDispositivo(porta.substr(4));
  const std::string maiuscula = UpperCase(porta);
  // Matching is on the upper-cased name, so "com2" maps too, while NomePortaSerial accepts only
  // upper-case "COM".
  if (maiuscula.rfind("COM", 0) == 0) {
    int n = NumeroApos(maiuscula, 3);
    if (n >= 1) {
      const std::string var = "VORN_COM" + std::to_string(n);
      const char* v = std::getenv(var.c_str());
      if (v && *v) return v;
      // COM1 is /dev/ttyS0.
      return "/dev/ttyS" + std::to_string(n - 1);
    }
  } else if (maiuscula.rfind("LPT", 0) == 0) {
    int n = NumeroApos(maiuscula, 3);
    if (n >= 1) return "/dev/lp" + std::to_string(n - 1);
  }
  return porta;
}

bool NomePortaSerial(const std::string& porta) {
  return porta.rfind("COM", 0) == 0 || porta.rfind("\\\\.\\", 0) == 0 || porta.rfind("/dev/tty", 0) == 0;
}

std::unique_ptr<SerialPort> CriaSerial() {
  // The maker is copied under the lock and called outside it, so a maker that calls
  // DefineFabricaSerial itself does not wait on that lock. A maker returning null falls back to
  // termios.
  FabricaSerial f;
  {
    std::lock_guard<std::mutex> g(MutexFabrica());
    f = Fabrica();
  }
  if (f) {
    auto s = f();
    if (s) return s;
  }
  return CriaSerialPosix();
}

void DefineFabricaSerial(FabricaSerial f) {
  std::lock_guard<std::mutex> g(MutexFabrica());
  Fabrica() = std::move(f);
}

}  // namespace vorn
