// Inputs that must neither reach the printer nor hold the caller: an empty
// raw command, time-outs past what an int of milliseconds holds, file ports
// and logs on a FIFO without a reader or on a missing device, and a printer
// that never stops sending.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "apoio/PastaTemporaria.h"
#include "core/VornDevice.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"

using namespace vorn;
using sim::SimBematech;

namespace {

struct Ambiente {
  sim::Bancada bancada;
  SimBematech impressora;
  TVornECF ecf;
  Ambiente() {
    impressora.ConfiguraNovaGeracaoTermica();
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.Ativar();
  }
};

TEST(Limites, ComandoVazioERecusadoSemEsperarNemEnviar) {
  Ambiente a;
  const size_t quadros = a.impressora.Quadros.size();
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  EXPECT_THROW(a.ecf.EnviaComando(""), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.EnviaComando("", 10), EVornECFCMDInvalido);
  EXPECT_EQ(a.impressora.Quadros.size(), quadros);
  EXPECT_EQ(a.bancada.Relogio().AgoraMs(), antes);
  // The component is still usable.
  EXPECT_FALSE(a.ecf.NumSerie().empty());
}

// A time-out in seconds whose milliseconds do not fit an int is the longest
// wait the serial layer holds, never a wrapped one (the sanitizer build
// aborts on the overflow itself).
TEST(Limites, TimeOutsEnormesNaoTransbordam) {
  Ambiente a;
  a.ecf.SetTimeOut(2147484);
  EXPECT_EQ(a.ecf.TimeOut(), 2147484);
  EXPECT_EQ(a.bancada.Linha("COM1")->TempoLimiteBloqueio(), INT_MAX);
  EXPECT_FALSE(a.ecf.NumSerie().empty());
  a.ecf.SetTimeOut(INT_MAX);
  EXPECT_EQ(a.bancada.Linha("COM1")->TempoLimiteBloqueio(), INT_MAX);
  a.ecf.SetTimeOut(4);
  EXPECT_EQ(a.bancada.Linha("COM1")->TempoLimiteBloqueio(), 4000);
  // A raw command with the largest time-out.
  EXPECT_NO_THROW(a.ecf.EnviaComando(std::string(1, '\x13'), INT_MAX));
}

// Bytes without end after the handshake: the reply grows until its bound,
// then the reading fails; memory stays near the bound.
class Inundacao : public SimBematech {
public:
  void Recebe(const std::string& bytes) override {
    if (!inundando_) {
      SimBematech::Recebe(bytes);
      return;
    }
    // The handshake and a clean status pair, then data that never ends
    // (no ETX).
    Canal()->Entrega(std::string("\x06\x00\x00", 3), 0, 0);
    Continua();
  }
  void Inunda() { inundando_ = true; }
  size_t Enviados = 0;

private:
  void Continua() {
    // Pieces of 1 MB, one every 10 ms of simulated time, for as long as
    // the host keeps the line open: far past any bound a reading could
    // have.
    if (Enviados > 512u * 1024 * 1024) return;
    Enviados += Pedaco.size();
    Canal()->Entrega(Pedaco, 1, 0);
    auto* relogio = relogio_;
    if (relogio) relogio->Agenda(relogio->AgoraMs() + 10, [this] { Continua(); });
  }

public:
  sim::RelogioSimulado* relogio_ = nullptr;
  const std::string Pedaco = std::string(1024 * 1024, 'A');

private:
  bool inundando_ = false;
};

long PicoDeMemoriaKB() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_maxrss;
}

TEST(Limites, RespostaSemFimParaNoLimiteEPoupaAMemoria) {
  sim::Bancada bancada;
  Inundacao impressora;
  impressora.ConfiguraNovaGeracaoTermica();
  impressora.relogio_ = &bancada.Relogio();
  bancada.Conecta("COM1", &impressora);
  TVornECF ecf;
  ecf.SetModelo(ecfBematech);
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  ecf.Ativar();
  impressora.Inunda();
  const long antes = PicoDeMemoriaKB();
  TLinhas linhas;
  try {
    ecf.LeituraXSerial(linhas);
    FAIL() << "a reply without end was accepted";
  } catch (const EVornECFSemResposta& e) {
    EXPECT_NE(e.Message().find("excede o limite de 67108864 bytes"), std::string::npos) << e.Message();
  }
  // It stopped at the bound, not when the printer ran out.
  EXPECT_LT(impressora.Enviados, TamanhoMaximoResposta + 8 * impressora.Pedaco.size());
  EXPECT_FALSE(ecf.ECF()->AguardandoResposta());
  // Twice the bound for the growing text, the line's own queue, and the
  // sanitizer's quarantine of freed blocks (256 MB): far from the gigabytes
  // an unbounded reply reaches.
  EXPECT_LT(PicoDeMemoriaKB() - antes, static_cast<long>(8 * TamanhoMaximoResposta / 1024));
}

// A file port or a log on a FIFO that nobody reads fails (or, for the log,
// is skipped) at once instead of blocking in the open.
TEST(Limites, FifoSemLeitorNaoPrende) {
  sim::PastaTemporaria pasta;
  const std::string fifo = pasta / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  TVornDevice dev(nullptr);
  dev.SetPorta(fifo);
  try {
    dev.AbrePorta();
    FAIL() << "a FIFO without a reader opened";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Erro abrindo: " + fifo), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(dev.Ativo());

  // The command log on it: the commands go on, the log is skipped.
  Ambiente a;
  a.ecf.SetArqLOG(fifo);
  EXPECT_FALSE(a.ecf.NumSerie().empty());
}

// A device path is never created as a plain file: a printer port that does
// not exist is an error.
TEST(Limites, DispositivoAusenteNaoViraArquivo) {
  const std::string caminho = "/dev/lp7";
  if (ArquivoExiste(caminho)) GTEST_SKIP() << caminho << " exists here";
  TVornDevice dev(nullptr);
  dev.SetPorta("LPT8");
  EXPECT_THROW(dev.AbrePorta(), Exception);
  EXPECT_FALSE(ArquivoExiste(caminho));
  EXPECT_EQ(AbreParaEscrita(caminho, true), -1);
  EXPECT_FALSE(ArquivoExiste(caminho));
}

// /dev/shm holds plain files in memory (a common TMPDIR): the command log
// goes there like anywhere else, the failed command's ERRO block included.
TEST(Limites, LogEmDevShmEhCriado) {
  std::string modelo = "/dev/shm/vorn_limites_XXXXXX";
  if (::mkdtemp(modelo.data()) == nullptr) GTEST_SKIP() << "no /dev/shm here";
  const std::string pasta = modelo;
  const std::string log = pasta + "/comandos.log";
  {
    Ambiente a;
    a.ecf.SetArqLOG(log);
    EXPECT_FALSE(a.ecf.NumSerie().empty());
    a.impressora.Silencioso = true;
    EXPECT_THROW(a.ecf.LeituraX(), Exception);
  }
  std::string conteudo;
  const bool lido = LeArquivo(log, conteudo);
  ::unlink(log.c_str());
  ::rmdir(pasta.c_str());
  ASSERT_TRUE(lido) << log << " was not created";
  EXPECT_NE(conteudo.find("----------------- ERRO -----------------"), std::string::npos) << conteudo;
}

}  // namespace
