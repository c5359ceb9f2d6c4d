// The wait for a real port's output queue to drain, driven through a scripted
// queue in simulated time: it ends within 0.1 ms of the last byte leaving,
// looks only a few times, and gives up when a printer holding CTS low keeps
// the queue still for the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/FilaSaida.h"

using namespace vorn;

namespace {

// A UART sending `bytes` at `usPorByte`, from time 0, while CTS is high; CTS
// is low from `ctsBaixoDeUs` to `ctsAltoEmUs` (the byte on the wire then
// waits). Time moves only when the wait sleeps.
class FilaScript : public FilaSaida {
public:
  FilaScript(int bytes, double usPorByte) : bytes_(bytes), usPorByte_(usPorByte) {}
  int Pendentes() override {
    ++consultas;
    if (naoSabe) return -1;
    return bytes_ - Saidos(agoraUs_);
  }
  int64_t AgoraUs() override { return agoraUs_; }
  void DormeUs(int64_t us) override {
    ASSERT_GT(us, 0);
    sonos.push_back(us);
    agoraUs_ += us;
  }
  // When the last byte left (simulated µs).
  double FimDoUltimoByte() const { return InstanteSaida(bytes_); }

  int64_t ctsBaixoDeUs = -1, ctsAltoEmUs = -1;
  bool naoSabe = false;
  int consultas = 0;
  std::vector<int64_t> sonos;

private:
  // Wire time lost while CTS was low before moment t.
  double Parado(double t) const {
    if (ctsBaixoDeUs < 0 || t <= ctsBaixoDeUs) return 0;
    const double fim = ctsAltoEmUs < 0 ? t : std::min<double>(t, ctsAltoEmUs);
    return fim - ctsBaixoDeUs;
  }
  int Saidos(int64_t t) const {
    const double util = t - Parado(t);
    return std::min(bytes_, static_cast<int>(std::floor(util / usPorByte_)));
  }
  double InstanteSaida(int n) const {
    double t = n * usPorByte_;
    if (ctsBaixoDeUs >= 0 && t > ctsBaixoDeUs) t += (ctsAltoEmUs < 0 ? 1e18 : ctsAltoEmUs - ctsBaixoDeUs);
    return t;
  }
  int bytes_;
  double usPorByte_;
  int64_t agoraUs_ = 0;
};

TEST(PlatformFilaSaida, TempoDeUmByte) {
  EXPECT_NEAR(MicrossegundosPorByte(115200, 8, false, 1), 86.806, 0.001);  // 10 bits
  EXPECT_NEAR(MicrossegundosPorByte(9600, 8, false, 1), 1041.667, 0.001);
  EXPECT_NEAR(MicrossegundosPorByte(9600, 7, true, 2), 1145.833, 0.001);  // 11 bits
  EXPECT_EQ(MicrossegundosPorByte(0, 8, false, 1), 0);
}

TEST(PlatformFilaSaida, TerminaAteUmDecimoDeMilissegundoDepoisDoUltimoByte) {
  struct Caso {
    int baud, bytes;
  };
  for (const Caso c : {Caso{115200, 7}, Caso{115200, 300}, Caso{9600, 7}, Caso{9600, 1}, Caso{19200, 2000},
                       Caso{921600, 64}}) {
    SCOPED_TRACE(std::to_string(c.baud) + " baud, " + std::to_string(c.bytes) + " bytes");
    const double us = MicrossegundosPorByte(c.baud, 8, false, 1);
    FilaScript fila(c.bytes, us);
    EXPECT_EQ(EsperaFilaSaida(fila, us, 2000), FimEsperaFila::Vazia);
    const double atraso = fila.AgoraUs() - fila.FimDoUltimoByte();
    EXPECT_GE(atraso, 0);
    EXPECT_LE(atraso, 100) << "the wait ended " << atraso << " µs after the last byte";
    // It sleeps through the queue's wire time instead of looking every few ms.
    EXPECT_LE(fila.consultas, 6);
  }
}

TEST(PlatformFilaSaida, CTSBaixoParadoDesisteNoLimite) {
  const double us = MicrossegundosPorByte(115200, 8, false, 1);
  FilaScript fila(50, us);
  fila.ctsBaixoDeUs = 1000;  // after 11 bytes the printer holds CTS low for good
  EXPECT_EQ(EsperaFilaSaida(fila, us, 500), FimEsperaFila::TempoEsgotado);
  // The limit counts from the last move of the queue (byte 11 left at 955 µs).
  EXPECT_GE(fila.AgoraUs(), 955 + 500000);
  EXPECT_LE(fila.AgoraUs(), 955 + 500000 + 5000);
  // Naps of the queue's wire time, not a busy loop.
  EXPECT_LE(fila.consultas, 200);
}

TEST(PlatformFilaSaida, CTSQueVoltaAntesDoLimiteTerminaOEnvio) {
  const double us = MicrossegundosPorByte(115200, 8, false, 1);
  FilaScript fila(50, us);
  fila.ctsBaixoDeUs = 1000;
  fila.ctsAltoEmUs = 300000;  // 0.3 s, inside the 0.5 s limit
  EXPECT_EQ(EsperaFilaSaida(fila, us, 500), FimEsperaFila::Vazia);
  const double atraso = fila.AgoraUs() - (50 * us + 299000);
  EXPECT_GE(atraso, 0);
  EXPECT_LE(atraso, 100);
}

TEST(PlatformFilaSaida, FilaVaziaOuDesconhecidaNaoEspera) {
  FilaScript vazia(0, 86.8);
  EXPECT_EQ(EsperaFilaSaida(vazia, 86.8, 1000), FimEsperaFila::Vazia);
  EXPECT_TRUE(vazia.sonos.empty());
  FilaScript desconhecida(100, 86.8);
  desconhecida.naoSabe = true;
  EXPECT_EQ(EsperaFilaSaida(desconhecida, 86.8, 1000), FimEsperaFila::Vazia);
  EXPECT_TRUE(desconhecida.sonos.empty());
}

}  // namespace
