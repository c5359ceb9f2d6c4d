// The serial line over termios: real serial devices and pseudo-terminals.
//
// The descriptor stays non-blocking; every wait is a poll() with a bound, so a
// read that waits for a printer sleeps in the kernel and wakes as soon as a
// byte arrives. A pseudo-terminal has no modem lines and keeps neither parity
// nor data bits: there CTS and DSR read high, DTR and RTS do nothing and a line
// setting the device cannot hold is not an error. On a real device every
// failure is one, named with the device and the system's reason.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/FilaSaida.h"
#include "platform/Serial.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

int64_t AgoraMonotonicoMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void DormeReal(int64_t ms) {
  if (ms <= 0) return;
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec resto{};
  while (nanosleep(&req, &resto) != 0 && errno == EINTR) req = resto;
}

std::string TextoErro(int e) {
  char buf[256];
  const char* t = strerror_r(e, buf, sizeof buf);
  return Utf8ParaCp1252(t ? t : "erro desconhecido");
}

bool VelocidadeTermios(int baud, speed_t& v) {
  switch (baud) {
    case 50: v = B50; return true;
    case 75: v = B75; return true;
    case 110: v = B110; return true;
    case 134: v = B134; return true;
    case 150: v = B150; return true;
    case 200: v = B200; return true;
    case 300: v = B300; return true;
    case 600: v = B600; return true;
    case 1200: v = B1200; return true;
    case 1800: v = B1800; return true;
    case 2400: v = B2400; return true;
    case 4800: v = B4800; return true;
    case 9600: v = B9600; return true;
    case 19200: v = B19200; return true;
    case 38400: v = B38400; return true;
    case 57600: v = B57600; return true;
    case 115200: v = B115200; return true;
    case 230400: v = B230400; return true;
#ifdef B460800
    case 460800: v = B460800; return true;
#endif
#ifdef B500000
    case 500000: v = B500000; return true;
#endif
#ifdef B576000
    case 576000: v = B576000; return true;
#endif
#ifdef B921600
    case 921600: v = B921600; return true;
#endif
#ifdef B1000000
    case 1000000: v = B1000000; return true;
#endif
#ifdef B1152000
    case 1152000: v = B1152000; return true;
#endif
#ifdef B1500000
    case 1500000: v = B1500000; return true;
#endif
#ifdef B2000000
    case 2000000: v = B2000000; return true;
#endif
#ifdef B2500000
    case 2500000: v = B2500000; return true;
#endif
#ifdef B3000000
    case 3000000: v = B3000000; return true;
#endif
#ifdef B3500000
    case 3500000: v = B3500000; return true;
#endif
#ifdef B4000000
    case 4000000: v = B4000000; return true;
#endif
    default: return false;
  }
}

// The output queue of an open port, as the driver counts it.
class FilaPorta : public FilaSaida {
public:
  explicit FilaPorta(int fd) : fd_(fd) {}
  int Pendentes() override {
    int q = 0;
    return ioctl(fd_, TIOCOUTQ, &q) == 0 ? q : -1;
  }
  int64_t AgoraUs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }
  void DormeUs(int64_t us) override {
    timespec req{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
    timespec resto{};
    while (nanosleep(&req, &resto) != 0 && errno == EINTR) req = resto;
  }

private:
  int fd_;
};

class SerialPosix : public SerialPort {
public:
  ~SerialPosix() override {
    if (fd_ >= 0) FechaDescritor();
  }

  void Abre(const std::string& nome) override {
    Status(RazaoStatus::Abrindo, nome);
    if (fd_ >= 0) FechaDescritor();
    nome_ = nome;
    caminho_ = CaminhoDispositivo(nome);
    buffer_.clear();
    int fd = ::open(caminho_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      Falha("abrindo", errno);
      return;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
      int e = errno;
      ::close(fd);
      Falha("abrindo", e);
      return;
    }
    int bits = 0;
    semModem_ = false;
    if (ioctl(fd, TIOCMGET, &bits) != 0 && (errno == ENOTTY || errno == EINVAL)) semModem_ = true;
    // A real port is ours alone while open, as on the system the drivers were
    // written for; a pseudo-terminal is shared with its simulator.
    if (!semModem_) ioctl(fd, TIOCEXCL);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0 && !semModem_) {
      int e = errno;
      ::close(fd);
      Falha("abrindo", e);
      return;
    }
    fd_ = fd;
  }

  void Fecha() override {
    Status(RazaoStatus::Fechando, nome_);
    if (fd_ >= 0) FechaDescritor();
    buffer_.clear();
  }

  bool Aberta() const override { return fd_ >= 0; }

  void Configura(const ConfiguracaoLinha& cfg) override {
    Status(RazaoStatus::Configurando, std::to_string(cfg.Baud) + "," + std::to_string(cfg.Data) +
                                          std::string(1, cfg.Parity) + "," + std::to_string(cfg.Stop));
    if (!ExigeAberta()) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return FalhaErrno("configurando");
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    speed_t v{};
    if (!VelocidadeTermios(cfg.Baud, v)) {
      if (!semModem_) return FalhaTexto("velocidade " + std::to_string(cfg.Baud) + " não suportada", EINVAL);
    } else {
      cfsetispeed(&t, v);
      cfsetospeed(&t, v);
    }
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (cfg.Data) {
      case 5: t.c_cflag |= CS5; break;
      case 6: t.c_cflag |= CS6; break;
      case 7: t.c_cflag |= CS7; break;
      case 8: t.c_cflag |= CS8; break;
      default:
        if (!semModem_) return FalhaTexto(std::to_string(cfg.Data) + " bits de dados não suportados", EINVAL);
        t.c_cflag |= CS8;
    }
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | ISTRIP);
    switch (cfg.Parity) {
      case 'N': case 'n': break;
      case 'O': case 'o': t.c_cflag |= PARENB | PARODD; break;
      case 'E': case 'e': t.c_cflag |= PARENB; break;
      case 'M': case 'm': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case 'S': case 's': t.c_cflag |= PARENB | CMSPAR; break;
      default:
        if (!semModem_) return FalhaTexto(std::string("paridade '") + cfg.Parity + "' desconhecida", EINVAL);
    }
    // Linux has no 1.5 stop bits; two is the nearest the line can do.
    if (cfg.Stop == 0) t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else t.c_cflag |= CSTOPB;
    if (cfg.HardFlow) t.c_cflag |= CRTSCTS;
    else t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (cfg.SoftFlow) {
      t.c_iflag |= IXON | IXOFF;
      t.c_cc[VSTART] = 0x11;
      t.c_cc[VSTOP] = 0x13;
    }
    usPorByte_ = MicrossegundosPorByte(cfg.Baud, cfg.Data >= 5 && cfg.Data <= 8 ? cfg.Data : 8,
                                       cfg.Parity != 'N' && cfg.Parity != 'n', cfg.Stop == 0 ? 1 : 2);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
      if (!semModem_) return FalhaErrno("configurando");
      return;
    }
    if (semModem_) return;
    // tcsetattr succeeds when any part was taken: check the device holds it all.
    termios lido{};
    if (tcgetattr(fd_, &lido) != 0) return FalhaErrno("configurando");
    const tcflag_t mascara = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    if ((lido.c_cflag & mascara) != (t.c_cflag & mascara) || cfgetospeed(&lido) != cfgetospeed(&t))
      return FalhaTexto("a porta não aceitou a configuração " + std::to_string(cfg.Baud) + "," +
                            std::to_string(cfg.Data) + std::string(1, cfg.Parity) + "," + std::to_string(cfg.Stop),
                        EINVAL);
  }

  void LimpaBuffers() override {
    Status(RazaoStatus::Purgando, {});
    buffer_.clear();
    if (fd_ < 0) return;
    if (tcflush(fd_, TCIOFLUSH) != 0 && !semModem_) FalhaErrno("limpando os buffers");
  }

  void EnviaTexto(const std::string& dados) override {
    Status(RazaoStatus::Escrevendo, dados);
    if (!ExigeAberta()) return;
    const int limite = tempoLimite_ > 0 ? tempoLimite_ : 1;
    const int bps = maxBandwidth_;
    const int64_t inicio = AgoraMonotonicoMs();
    size_t enviado = 0;
    int64_t prazo = AgoraMonotonicoMs() + limite;  // moves on while bytes flow
    while (enviado < dados.size()) {
      size_t bloco = dados.size() - enviado;
      if (bps > 0) {
        // pace: never ahead of the allowed rate, in slices of ~50 ms
        size_t fatia = static_cast<size_t>(bps / 20 > 0 ? bps / 20 : 1);
        if (bloco > fatia) bloco = fatia;
        int64_t devido = inicio + static_cast<int64_t>(enviado) * 1000 / bps;
        DormeReal(devido - AgoraMonotonicoMs());
      }
      ssize_t w = ::write(fd_, dados.data() + enviado, bloco);
      if (w > 0) {
        enviado += static_cast<size_t>(w);
        prazo = AgoraMonotonicoMs() + limite;
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FalhaErrno("escrevendo");
      int64_t resta = prazo - AgoraMonotonicoMs();
      if (resta <= 0) return FalhaTexto("tempo de escrita esgotado", ESerialErro::CodigoTimeOut);
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, static_cast<int>(resta));
      if (r < 0 && errno != EINTR) return FalhaErrno("escrevendo");
      if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return FalhaTexto("erro na linha ao escrever", EIO);
    }
    if (bps > 0) DormeReal(inicio + static_cast<int64_t>(enviado) * 1000 / bps - AgoraMonotonicoMs());
    if (semModem_) return;
    // On a real port the bytes must leave the port within the limit too (a
    // printer holding CTS low would otherwise keep them in the kernel).
    FilaPorta fila(fd_);
    if (EsperaFilaSaida(fila, usPorByte_, limite) == FimEsperaFila::TempoEsgotado) {
      tcflush(fd_, TCOFLUSH);
      return FalhaTexto("tempo de escrita esgotado", ESerialErro::CodigoTimeOut);
    }
  }

  void EnviaByte(uint8_t b) override { EnviaTexto(std::string(1, static_cast<char>(b))); }

  uint8_t RecebeByte(int ms) override {
    Status(RazaoStatus::Lendo, {});
    if (!ExigeAberta()) return 0;
    if (buffer_.empty() && !Aguarda(ms)) return 0;
    if (buffer_.empty()) {
      TimeOut();
      return 0;
    }
    uint8_t b = static_cast<uint8_t>(buffer_[0]);
    buffer_.erase(0, 1);
    return b;
  }

  std::string RecebeBytes(int n, int ms) override {
    Status(RazaoStatus::Lendo, {});
    if (n <= 0) return {};
    if (!ExigeAberta()) return {};
    const int64_t prazo = AgoraMonotonicoMs() + (ms > 0 ? ms : 0);
    if (!LeDisponivel()) return {};
    while (buffer_.size() < static_cast<size_t>(n)) {
      int64_t resta = prazo - AgoraMonotonicoMs();
      if (resta <= 0) {
        // What arrived stays in the buffer for the next read.
        TimeOut();
        return {};
      }
      if (!Aguarda(static_cast<int>(resta))) return {};
    }
    std::string r = buffer_.substr(0, static_cast<size_t>(n));
    buffer_.erase(0, static_cast<size_t>(n));
    return r;
  }

  std::string RecebePacote(int ms) override {
    Status(RazaoStatus::Lendo, {});
    if (!ExigeAberta()) return {};
    if (!LeDisponivel()) return {};
    if (buffer_.empty()) {
      if (!Aguarda(ms)) return {};
      if (buffer_.empty()) {
        TimeOut();
        return {};
      }
    }
    std::string r;
    r.swap(buffer_);
    return r;
  }

  int BytesDisponiveis() override {
    if (!ExigeAberta()) return 0;
    int q = 0;
    if (ioctl(fd_, FIONREAD, &q) != 0) q = 0;
    return static_cast<int>(buffer_.size()) + (q > 0 ? q : 0);
  }

  void DefineDTR(bool nivel) override { DefineLinha(TIOCM_DTR, nivel, "DTR"); }
  void DefineRTS(bool nivel) override { DefineLinha(TIOCM_RTS, nivel, "RTS"); }
  bool LeCTS() override { return LeLinha(TIOCM_CTS); }
  bool LeDSR() override { return LeLinha(TIOCM_DSR); }

private:
  void FechaDescritor() {
    if (!semModem_) ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }

  bool ExigeAberta() {
    if (fd_ >= 0) return true;
    FalhaTexto("porta não está aberta", EBADF);
    return false;
  }

  void FalhaTexto(const std::string& motivo, int codigo) {
    if (!levantaExcecao_) return;
    std::string disp = nome_;
    if (caminho_ != nome_ && !caminho_.empty()) disp += " (" + caminho_ + ")";
    throw ESerialErro("Erro na porta " + disp + ": " + motivo, codigo);
  }

  void Falha(const char* acao, int e) { FalhaTexto(std::string(acao) + ": " + TextoErro(e), e); }
  void FalhaErrno(const char* acao) { Falha(acao, errno); }

  void TimeOut() { FalhaTexto("tempo de leitura esgotado", ESerialErro::CodigoTimeOut); }

  // Moves whatever the kernel holds into the buffer without waiting. False
  // after a failure that was reported (or swallowed).
  bool LeDisponivel() {
    char tmp[4096];
    while (true) {
      ssize_t r = ::read(fd_, tmp, sizeof tmp);
      if (r > 0) {
        buffer_.append(tmp, static_cast<size_t>(r));
        if (buffer_.size() > (1u << 24)) {  // a line that never stops: refuse to grow without bound
          FalhaTexto("excesso de dados recebidos", EOVERFLOW);
          return false;
        }
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (r == 0) {  // non-blocking: 0 is the end of the line, not "nothing yet"
        fimDeArquivo_ = true;
        return true;
      }
      if (!buffer_.empty()) return true;  // keep what came before the failure
      FalhaErrno("lendo");
      return false;
    }
  }

  // Waits up to ms for bytes and reads what came. True when the wait ended
  // normally (bytes or not); false after a reported failure.
  bool Aguarda(int ms) {
    const int64_t prazo = AgoraMonotonicoMs() + (ms > 0 ? ms : 0);
    while (true) {
      if (!LeDisponivel()) return false;
      if (!buffer_.empty()) return true;
      int64_t resta = prazo - AgoraMonotonicoMs();
      if (resta <= 0) return true;
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(resta));
      if (r < 0) {
        if (errno == EINTR) continue;
        FalhaErrno("lendo");
        return false;
      }
      if (r == 0) continue;
      fimDeArquivo_ = false;
      if (!LeDisponivel()) return false;
      if (!buffer_.empty()) return true;
      if (fimDeArquivo_ || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The other end is gone (a pseudo-terminal without its master, a
        // device unplugged): fail now instead of spinning on poll.
        FalhaTexto("a linha foi desligada", EIO);
        return false;
      }
    }
  }

  void DefineLinha(int bit, bool nivel, const char* nomeLinha) {
    if (!ExigeAberta()) return;
    if (semModem_) return;
    if (ioctl(fd_, nivel ? TIOCMBIS : TIOCMBIC, &bit) != 0)
      Falha((std::string("definindo ") + nomeLinha).c_str(), errno);
  }

  bool LeLinha(int bit) {
    if (!ExigeAberta()) return false;
    if (semModem_) return true;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) {
      Falha("lendo as linhas de controle", errno);
      return false;
    }
    return (bits & bit) != 0;
  }

  int fd_ = -1;
  bool semModem_ = false;
  // Wire time of one byte at the configured line (9600 8N1 until configured).
  double usPorByte_ = MicrossegundosPorByte(9600, 8, false, 1);
  bool fimDeArquivo_ = false;
  std::string nome_, caminho_;
  std::string buffer_;  // bytes read from the device, not yet handed out
};

}  // namespace

std::unique_ptr<SerialPort> CriaSerialPosix() { return std::make_unique<SerialPosix>(); }

}  // namespace vorn
