// Waiting for a silent printer costs no processor time: over a real
// pseudo-terminal, in real time, the read loop blocks in the read instead of
// spinning. The one test of the engine that waits for real (3 seconds).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>

#include "apoio/engine_apoio.h"

namespace vorn::teste {
namespace {

double CpuDaThreadSegundos() {
  rusage uso{};
  getrusage(RUSAGE_THREAD, &uso);
  return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
         static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

TEST(EnginePty, EsperaSilenciosaNaoGastaProcessador) {
  SimEco impressora;
  impressora.Silencioso = true;
  sim::SimPty pty(&impressora);
  pty.MapeiaCOM(8);

  TVornECF ecf;
  DriverTeste drv(&ecf);
  drv.Device()->SetPorta("COM8");
  drv.SetReTentar(false);
  drv.SetTimeOut(3);
  drv.Ativar();

  const double cpuAntes = CpuDaThreadSegundos();
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_THROW(drv.EnviaComando("X"), EVornECFSemResposta);
  const double parede = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  const double cpu = CpuDaThreadSegundos() - cpuAntes;

  EXPECT_GE(parede, 3.0);
  // Once, not twice: a loaded machine may wake the waiting thread late, but
  // not by another whole time-out.
  EXPECT_LT(parede, 6.0);
  EXPECT_LT(cpu / parede, 0.05) << "cpu " << cpu << " s over " << parede << " s";
  EXPECT_EQ(impressora.Quadros.size(), 1u);
}

}  // namespace
}  // namespace vorn::teste
