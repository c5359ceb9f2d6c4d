// The termios serial line, on a pseudo-terminal, and the port names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/Serial.h"

using namespace vorn;
using Clock = std::chrono::steady_clock;

namespace {

int64_t MsDesde(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A pseudo-terminal: the test holds the master, the port opens the slave.
class Pty {
public:
  Pty() {
    mestre = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (mestre >= 0 && grantpt(mestre) == 0 && unlockpt(mestre) == 0) {
      char nome[256];
      if (ptsname_r(mestre, nome, sizeof nome) == 0) escravo = nome;
    }
  }
  ~Pty() {
    if (mestre >= 0) close(mestre);
  }
  void Escreve(const std::string& s) const {
    ASSERT_EQ(write(mestre, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // What the port wrote, waiting up to ms for n bytes.
  std::string Le(size_t n, int ms = 2000) const {
    std::string r;
    auto t0 = Clock::now();
    while (r.size() < n && MsDesde(t0) < ms) {
      pollfd p{mestre, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[256];
        ssize_t k = read(mestre, buf, sizeof buf);
        if (k > 0) r.append(buf, static_cast<size_t>(k));
      }
    }
    return r;
  }
  termios Termios() const {
    termios t{};
    tcgetattr(mestre, &t);
    return t;
  }
  int mestre = -1;
  std::string escravo;
};

class PlataformaSerialPty : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(pty.escravo.empty());
    porta = CriaSerialPosix();
  }
  Pty pty;
  std::unique_ptr<SerialPort> porta;
};

// Restores an environment variable at the end of a test.
class Ambiente {
public:
  explicit Ambiente(std::string nome) : nome_(std::move(nome)) {
    const char* v = getenv(nome_.c_str());
    if (v) antes_ = v, tinha_ = true;
  }
  ~Ambiente() {
    if (tinha_) setenv(nome_.c_str(), antes_.c_str(), 1);
    else unsetenv(nome_.c_str());
  }

private:
  std::string nome_, antes_;
  bool tinha_ = false;
};

}  // namespace

TEST(PlataformaSerialNomes, CaminhoDoDispositivo) {
  Ambiente a3("VORN_COM3"), a12("VORN_COM12");
  unsetenv("VORN_COM3");
  unsetenv("VORN_COM12");
  struct Caso {
    const char* porta;
    const char* caminho;
  };
  const Caso casos[] = {
      {"COM1", "/dev/ttyS0"}, {"COM3", "/dev/ttyS2"}, {"com3", "/dev/ttyS2"}, {"COM12", "/dev/ttyS11"},
      {"LPT1", "/dev/lp0"}, {"\\\\.\\COM3", "/dev/ttyS2"}, {"\\\\.\\/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM", "COM"}, {"COM0", "COM0"}, {"COMX", "COMX"},
      {"COM1a", "COM1a"}, {"cupom.txt", "cupom.txt"}, {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(CaminhoDispositivo(c.porta), c.caminho) << c.porta;
  setenv("VORN_COM3", "/dev/pts/77", 1);
  EXPECT_EQ(CaminhoDispositivo("COM3"), "/dev/pts/77");
  EXPECT_EQ(CaminhoDispositivo("\\\\.\\COM3"), "/dev/pts/77");
  setenv("VORN_COM3", "", 1);  // empty: as if unset
  EXPECT_EQ(CaminhoDispositivo("COM3"), "/dev/ttyS2");
}

TEST(PlataformaSerialNomes, NomesDePortaSerial) {
  EXPECT_TRUE(NomePortaSerial("COM1"));
  EXPECT_TRUE(NomePortaSerial("\\\\.\\COM10"));
  EXPECT_TRUE(NomePortaSerial("/dev/ttyUSB0"));
  EXPECT_TRUE(NomePortaSerial("/dev/ttyS0"));
  EXPECT_FALSE(NomePortaSerial("com1"));  // the device stores COM names in upper case
  EXPECT_FALSE(NomePortaSerial("LPT1"));
  EXPECT_FALSE(NomePortaSerial("cupom.txt"));
  EXPECT_FALSE(NomePortaSerial("/dev/lp0"));
  EXPECT_FALSE(NomePortaSerial(""));
}

TEST_F(PlataformaSerialPty, AbrePeloNomeEAplicaConfiguracao) {
  porta->Abre(pty.escravo);
  EXPECT_TRUE(porta->Aberta());
  ConfiguracaoLinha cfg;
  cfg.Baud = 115200;
  cfg.Data = 7;      // a pseudo-terminal keeps no data bits ...
  cfg.Parity = 'E';  // ... nor parity: not an error there
  cfg.Stop = 2;
  cfg.HardFlow = true;
  cfg.SoftFlow = true;
  porta->Configura(cfg);
  termios t = pty.Termios();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_EQ(cfgetispeed(&t), B115200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_iflag & IXON);
  // Raw: no echo, no line editing, no translation of bytes.
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR));

  cfg = ConfiguracaoLinha{};
  cfg.Baud = 9600;
  porta->Configura(cfg);
  t = pty.Termios();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_FALSE(t.c_cflag & (CSTOPB | CRTSCTS));
  EXPECT_FALSE(t.c_iflag & IXON);
  // A rate termios does not know is not an error on a pseudo-terminal.
  cfg.Baud = 14400;
  EXPECT_NO_THROW(porta->Configura(cfg));
  porta->Fecha();
  EXPECT_FALSE(porta->Aberta());
}

TEST_F(PlataformaSerialPty, AbrePorComMapeada) {
  Ambiente a("VORN_COM7");
  setenv("VORN_COM7", pty.escravo.c_str(), 1);
  porta->Abre("COM7");
  ASSERT_TRUE(porta->Aberta());
  porta->EnviaTexto("ABC");
  EXPECT_EQ(pty.Le(3), "ABC");
  porta->Fecha();
  porta->Abre("\\\\.\\COM7");
  EXPECT_TRUE(porta->Aberta());
}

TEST_F(PlataformaSerialPty, BytesPassamSemTraducao) {
  porta->Abre(pty.escravo);
  std::string todos;
  for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
  porta->EnviaTexto(todos);
  EXPECT_EQ(pty.Le(256), todos);
  pty.Escreve(todos);
  EXPECT_EQ(porta->RecebeBytes(256, 2000), todos);
  porta->EnviaByte(0x06);
  EXPECT_EQ(pty.Le(1), "\x06");
}

namespace {

// The other end of a second pseudo-terminal, read by hand (raw, poll and
// read): what the machine's own delay is, for a comparison with the port.
class LeitorDeControle {
public:
  explicit LeitorDeControle(const Pty& pty) {
    fd = open(pty.escravo.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
  }
  ~LeitorDeControle() {
    if (fd >= 0) close(fd);
  }
  // Whatever is there, waiting up to ms for the first byte.
  std::string Le(int ms) const {
    pollfd p{fd, POLLIN, 0};
    std::string r;
    if (poll(&p, 1, ms) > 0) {
      char buf[256];
      ssize_t k = read(fd, buf, sizeof buf);
      if (k > 0) r.assign(buf, static_cast<size_t>(k));
    }
    return r;
  }
  int fd = -1;
};

}  // namespace

// A packet read returns as the bytes come, not after a wait of its own. A
// wall-clock ceiling that a loaded machine cannot break is loose enough to
// let a stall of a second or more through; so each round times the port
// against a reader by hand on a second pseudo-terminal, both woken by the
// same write: a stall of the port's own shows as the gap between the two,
// whatever the machine's load adds to both. The best of a few rounds keeps
// one unlucky wake-up from failing the test; a port that stalls before
// every packet stalls in every round.
TEST_F(PlataformaSerialPty, RecebePacoteVoltaAssimQueChegamBytes) {
  porta->Abre(pty.escravo);
  Pty controle;
  ASSERT_FALSE(controle.escravo.empty());
  LeitorDeControle leitor(controle);
  ASSERT_GE(leitor.fd, 0);

  constexpr int kRodadas = 3;
  constexpr int64_t kFolgaMs = 750;  // half the stall the port once had
  int64_t menorEspera = INT64_MAX, menorPronto = INT64_MAX;
  for (int rodada = 0; rodada < kRodadas; ++rodada) {
    // Bytes that come while the port waits.
    Clock::time_point fimPorta, fimControle;
    std::string recebidoControle;
    std::thread escritor([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pty.Escreve("\x02OK\x03");
      controle.Escreve("\x02OK\x03");
    });
    std::thread porControle([&] {
      recebidoControle = leitor.Le(5000);
      fimControle = Clock::now();
    });
    const auto t0 = Clock::now();
    const std::string r = porta->RecebePacote(5000);
    fimPorta = Clock::now();
    escritor.join();
    porControle.join();
    EXPECT_EQ(r, "\x02OK\x03");
    ASSERT_EQ(recebidoControle, "\x02OK\x03");
    EXPECT_GE(MsDesde(t0), 50) << "returned before the bytes came";
    menorEspera = std::min<int64_t>(
        menorEspera, std::chrono::duration_cast<std::chrono::milliseconds>(fimPorta - fimControle).count());

    // Bytes already there: at once, as by hand.
    pty.Escreve("XY");
    controle.Escreve("XY");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto t1 = Clock::now();
    EXPECT_EQ(leitor.Le(5000), "XY");
    const int64_t msControle = MsDesde(t1);
    t1 = Clock::now();
    EXPECT_EQ(porta->RecebePacote(5000), "XY");
    menorPronto = std::min<int64_t>(menorPronto, MsDesde(t1) - msControle);
  }
  EXPECT_LT(menorEspera, kFolgaMs) << "the port returned later than a read by hand in every round";
  EXPECT_LT(menorPronto, kFolgaMs) << "bytes already there took longer through the port in every round";
}

TEST_F(PlataformaSerialPty, LeiturasEsgotamOTempo) {
  porta->Abre(pty.escravo);
  auto t0 = Clock::now();
  try {
    porta->RecebeByte(200);
    ADD_FAILURE() << "no time-out";
  } catch (const ESerialErro& e) {
    EXPECT_EQ(e.Codigo(), ESerialErro::CodigoTimeOut);
    EXPECT_NE(std::string(e.what()).find(pty.escravo), std::string::npos) << e.what();
  }
  int64_t ms = MsDesde(t0);
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 3000);
  try {
    porta->RecebePacote(100);
    ADD_FAILURE();
  } catch (const ESerialErro& e) {
    EXPECT_EQ(e.Codigo(), ESerialErro::CodigoTimeOut);
  }
  // Fewer bytes than asked: a time-out, and the bytes wait for the next read.
  pty.Escreve("AB");
  EXPECT_THROW(porta->RecebeBytes(3, 150), ESerialErro);
  pty.Escreve("C");
  EXPECT_EQ(porta->RecebeBytes(3, 1000), "ABC");
  pty.Escreve("Z");
  EXPECT_EQ(porta->RecebeByte(1000), 'Z');
}

TEST_F(PlataformaSerialPty, LimpaBuffersEsvaziaOPendente) {
  porta->Abre(pty.escravo);
  pty.Escreve("lixo antigo");
  auto t0 = Clock::now();
  while (porta->BytesDisponiveis() < 11 && MsDesde(t0) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(porta->BytesDisponiveis(), 11);
  EXPECT_EQ(porta->BytesDisponiveis(), 11);  // nothing consumed
  EXPECT_EQ(porta->RecebeByte(100), 'l');    // one in the object's own buffer now
  porta->LimpaBuffers();
  EXPECT_EQ(porta->BytesDisponiveis(), 0);
  EXPECT_THROW(porta->RecebePacote(50), ESerialErro);
  pty.Escreve("novo");
  EXPECT_EQ(porta->RecebeBytes(4, 1000), "novo");
}

TEST_F(PlataformaSerialPty, LimpaBuffersNaoDesfazOQueJaFoiEnviado) {
  // On a pseudo-terminal a write hands the bytes to the other end at once: an
  // acknowledgement sent just before the next command's purge must still
  // reach it, not be taken back unread.
  porta->Abre(pty.escravo);
  porta->EnviaByte(0x06);
  porta->LimpaBuffers();
  EXPECT_EQ(pty.Le(1, 500), "\x06");
}

TEST_F(PlataformaSerialPty, PseudoTerminalNaoTemLinhasDeModem) {
  porta->Abre(pty.escravo);
  EXPECT_TRUE(porta->LeCTS());
  EXPECT_TRUE(porta->LeDSR());
  EXPECT_NO_THROW(porta->DefineDTR(true));
  EXPECT_NO_THROW(porta->DefineRTS(false));
}

TEST_F(PlataformaSerialPty, DispositivoAusenteNomeiaODispositivo) {
  Ambiente a("VORN_COM9");
  setenv("VORN_COM9", "/dev/vorn-nao-existe", 1);
  auto t0 = Clock::now();
  try {
    porta->Abre("COM9");
    ADD_FAILURE();
  } catch (const ESerialErro& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("COM9"), std::string::npos) << m;
    EXPECT_NE(m.find("/dev/vorn-nao-existe"), std::string::npos) << m;
    EXPECT_NE(e.Codigo(), ESerialErro::CodigoTimeOut);
  }
  EXPECT_LT(MsDesde(t0), 2000);
  EXPECT_FALSE(porta->Aberta());
  try {
    porta->Abre("/dev/ttyVornNaoExiste");
    ADD_FAILURE();
  } catch (const ESerialErro& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/ttyVornNaoExiste"), std::string::npos);
  }
  // Switched off, failures are swallowed.
  porta->SetLevantaExcecao(false);
  EXPECT_NO_THROW(porta->Abre("COM9"));
  EXPECT_FALSE(porta->Aberta());
  EXPECT_NO_THROW(porta->EnviaTexto("x"));
  EXPECT_NO_THROW(porta->RecebeByte(10));
  EXPECT_EQ(porta->RecebePacote(10), "");
  EXPECT_NO_THROW(porta->Fecha());
}

TEST_F(PlataformaSerialPty, OperacaoComPortaFechadaFalha) {
  EXPECT_THROW(porta->EnviaTexto("x"), ESerialErro);
  EXPECT_THROW(porta->RecebePacote(10), ESerialErro);
  EXPECT_THROW(porta->Configura(ConfiguracaoLinha{}), ESerialErro);
  EXPECT_NO_THROW(porta->Fecha());
}

TEST_F(PlataformaSerialPty, EscritaTemLimiteQuandoNinguemLe) {
  porta->Abre(pty.escravo);
  porta->SetTempoLimiteBloqueio(200);
  auto t0 = Clock::now();
  try {
    porta->EnviaTexto(std::string(4 << 20, 'x'));  // far more than the kernel holds
    ADD_FAILURE() << "write did not stop";
  } catch (const ESerialErro& e) {
    EXPECT_EQ(e.Codigo(), ESerialErro::CodigoTimeOut);
  }
  int64_t ms = MsDesde(t0);
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 3000);
}

TEST_F(PlataformaSerialPty, LimiteDeBandaCadenciaAEscrita) {
  porta->Abre(pty.escravo);
  porta->SetMaxBandwidth(1000);  // bytes per second
  std::thread leitor([this] { (void)pty.Le(300, 3000); });
  auto t0 = Clock::now();
  porta->EnviaTexto(std::string(300, 'a'));
  int64_t ms = MsDesde(t0);
  leitor.join();
  EXPECT_GE(ms, 280);
  EXPECT_LT(ms, 3000);
}

TEST_F(PlataformaSerialPty, OutroLadoDesligadoFalhaSemGirar) {
  porta->Abre(pty.escravo);
  close(pty.mestre);
  pty.mestre = -1;
  auto t0 = Clock::now();
  EXPECT_THROW(porta->RecebePacote(2000), ESerialErro);
  // Short of the 2 s limit: it failed, it did not wait.
  EXPECT_LT(MsDesde(t0), 1900);
}

TEST_F(PlataformaSerialPty, StatusAvisaCadaOperacao) {
  std::vector<RazaoStatus> razoes;
  porta->SetOnStatus([&](SerialPort* s, RazaoStatus r, const std::string&) {
    EXPECT_EQ(s, porta.get());
    razoes.push_back(r);
  });
  porta->Abre(pty.escravo);
  porta->Configura(ConfiguracaoLinha{});
  porta->EnviaTexto("a");
  porta->LimpaBuffers();
  porta->Fecha();
  EXPECT_EQ(razoes, (std::vector<RazaoStatus>{RazaoStatus::Abrindo, RazaoStatus::Configurando,
                                              RazaoStatus::Escrevendo, RazaoStatus::Purgando,
                                              RazaoStatus::Fechando}));
}

TEST(PlataformaSerialFabrica, FabricaInstaladaEPadrao) {
  int criadas = 0;
  DefineFabricaSerial([&]() -> std::unique_ptr<SerialPort> {
    ++criadas;
    return CriaSerialPosix();
  });
  auto a = CriaSerial();
  EXPECT_EQ(criadas, 1);
  DefineFabricaSerial({});
  auto b = CriaSerial();
  EXPECT_EQ(criadas, 1);
  EXPECT_NE(b, nullptr);
}
