// The communication device: port name and kind, serial line settings, opening
// and closing, sending text (to the serial line or to a file) and the on-line
// test through the modem lines.
#include "core/VornDevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/DataHora.h"
#include "platform/Relogio.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

// The system's error text for errno, as a Windows-1252 message.
std::string TextoErroSistema(int erro) {
  return Utf8ParaCp1252(std::strerror(erro));
}

// Closes a C stream however the caller leaves; Fecha() reports whether the
// buffered bytes reached the file. The open never blocks (a FIFO without a
// reader fails at once) and never creates a plain file under /dev/.
class ArquivoC {
public:
  ArquivoC(const std::string& caminho, bool anexar) {
    const int fd = AbreParaEscrita(caminho, anexar);
    if (fd < 0) {
      erro_ = errno;
      return;
    }
    f_ = ::fdopen(fd, anexar ? "ab" : "wb");
    if (!f_) {
      erro_ = errno;
      ::close(fd);
    }
  }
  ~ArquivoC() {
    if (f_) std::fclose(f_);
  }
  ArquivoC(const ArquivoC&) = delete;
  ArquivoC& operator=(const ArquivoC&) = delete;
  bool Aberto() const { return f_ != nullptr; }
  int Erro() const { return erro_; }
  // Writes and flushes; false with Erro() set when either fails.
  bool Grava(const char* dados, size_t n) {
    if (n > 0 && std::fwrite(dados, 1, n, f_) != n) {
      erro_ = errno ? errno : EIO;
      return false;
    }
    if (std::fflush(f_) != 0) {
      erro_ = errno ? errno : EIO;
      return false;
    }
    return true;
  }
  bool Fecha() {
    std::FILE* f = f_;
    f_ = nullptr;
    if (f && std::fclose(f) != 0) {
      erro_ = errno ? errno : EIO;
      return false;
    }
    return true;
  }

private:
  std::FILE* f_ = nullptr;
  int erro_ = 0;
};

// A time-out in seconds as the milliseconds the serial layer takes, in 64
// bits: a wait longer than an int holds is the longest it can hold, never a
// wrapped (negative or short) number.
int MsDeSegundos(int segundos) {
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(segundos) * 1000, 0, INT_MAX));
}

// Creates the file, or empties it when it exists, and closes it.
void CriaOuEsvazia(const std::string& caminho) {
  errno = 0;
  ArquivoC arq(caminho, false);
  if (!arq.Aberto() || !arq.Fecha())
    throw Exception(caminho + ": " + TextoErroSistema(arq.Erro() ? arq.Erro() : EIO));
}

// Switches the serial object's raising off for one call and back afterwards,
// whatever happens.
class SemExcecaoSerial {
public:
  explicit SemExcecaoSerial(SerialPort& s) : s_(s), anterior_(s.LevantaExcecao()) { s_.SetLevantaExcecao(false); }
  ~SemExcecaoSerial() { s_.SetLevantaExcecao(anterior_); }
  SemExcecaoSerial(const SemExcecaoSerial&) = delete;
  SemExcecaoSerial& operator=(const SemExcecaoSerial&) = delete;

private:
  SerialPort& s_;
  bool anterior_;
};

// Closes the serial object without letting a failure of the close escape.
void FechaSerialQuieto(SerialPort& s) noexcept {
  try {
    SemExcecaoSerial guarda(s);
    s.Fecha();
  } catch (...) {
    // A port that cannot even be closed is left as it is; the caller reports
    // the failure that brought it here.
  }
}

}  // namespace

TVornDevice::TVornDevice(TComponent* owner) : TComponent(owner), serial_(CriaSerial()) {
  serial_->SetLevantaExcecao(true);
  porta_.clear();
  timeOut_ = 3;
  sendBytesCount_ = 0;
  sendBytesInterval_ = 0;
  RestauraPadroes();
}

TVornDevice::~TVornDevice() = default;

bool TVornDevice::PortaSerial() const {
  return NomePortaSerial(porta_);
}

bool TVornDevice::PortaArquivoTXT() const {
  return porta_.size() >= 4 && UpperCase(porta_.substr(porta_.size() - 4)) == ".TXT";
}

void TVornDevice::SetPorta(const std::string& v) {
  std::string nova = v;
  const std::string inicio = UpperCase(Copy(v, 1, 3));
  if (inicio == "LPT" || inicio == "COM") nova = UpperCase(v);
  if (nova == porta_) return;
  if (ativo_) throw Exception("Não é possível mudar a Porta com o Dispositivo Ativo");
  porta_ = nova;
}

void TVornDevice::SetTimeOut(int v) {
  if (v <= 0) v = 1;
  if (v == timeOut_) return;
  timeOut_ = v;
  if (PortaSerial()) serial_->SetTempoLimiteBloqueio(MsDeSegundos(timeOut_));
}

void TVornDevice::SetBaud(int v) {
  if (v == baud_) return;
  if (v < 50 || v > 4000000)
    throw Exception("Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600");
  baud_ = v;
  AplicaConfiguracao();
}

void TVornDevice::SetData(int v) {
  if (v == data_) return;
  if (v < 5 || v > 8)
    throw Exception("Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8");
  data_ = v;
  AplicaConfiguracao();
}

TVornSerialParity TVornDevice::Parity() const {
  switch (parity_) {
    case 'O': return pOdd;
    case 'E': return pEven;
    case 'M': return pMark;
    case 'S': return pSpace;
    default: return pNone;
  }
}

void TVornDevice::SetParity(TVornSerialParity v) {
  static constexpr char letras[] = {'N', 'O', 'E', 'M', 'S'};
  const int i = static_cast<int>(v);
  const char letra = (i >= 0 && i < 5) ? letras[i] : 'N';
  if (letra == parity_) return;
  parity_ = letra;
  AplicaConfiguracao();
}

TVornSerialStop TVornDevice::Stop() const {
  switch (stop_) {
    case 1: return s1eMeio;
    case 2: return s2;
    default: return s1;
  }
}

void TVornDevice::SetStop(TVornSerialStop v) {
  const int codigo = std::clamp(static_cast<int>(v), 0, 2);
  if (codigo == stop_) return;
  stop_ = codigo;
  AplicaConfiguracao();
}

int TVornDevice::MaxBandwidth() const {
  return serial_->MaxBandwidth();
}

void TVornDevice::SetMaxBandwidth(int v) {
  serial_->SetMaxBandwidth(v);
}

void TVornDevice::SetHandShake(TVornHandShake v) {
  hardFlow_ = (v == hsRTS_CTS);
  softFlow_ = (v == hsXON_XOFF);
  handShake_ = v;
  AplicaConfiguracao();
}

void TVornDevice::SetSoftFlow(bool v) {
  if (v)
    SetHandShake(hsXON_XOFF);
  else if (handShake_ == hsXON_XOFF)
    SetHandShake(hsNenhum);
}

void TVornDevice::SetHardFlow(bool v) {
  if (v)
    SetHandShake(hsRTS_CTS);
  else if (handShake_ == hsRTS_CTS)
    SetHandShake(hsNenhum);
}

const SerialPort::StatusHook& TVornDevice::OnStatus() const {
  return serial_->OnStatus();
}

void TVornDevice::SetOnStatus(SerialPort::StatusHook h) {
  serial_->SetOnStatus(std::move(h));
}

void TVornDevice::RestauraPadroes() {
  hardFlow_ = false;
  softFlow_ = false;
  handShake_ = hsNenhum;
  parity_ = 'N';
  data_ = 8;
  baud_ = 9600;
  stop_ = 0;
}

void TVornDevice::AplicaConfiguracao() {
  if (!serial_->Aberta()) return;
  ConfiguracaoLinha cfg;
  cfg.Baud = baud_;
  cfg.Data = data_;
  cfg.Parity = parity_;
  cfg.Stop = stop_;
  cfg.SoftFlow = softFlow_;
  cfg.HardFlow = hardFlow_;
  serial_->Configura(cfg);
  if (handShake_ == hsRTS_CTS)
    serial_->DefineRTS(true);
  else if (handShake_ == hsDTR_DSR)
    serial_->DefineDTR(true);
}

void TVornDevice::AbrePorta() {
  if (ativo_) return;
  if (porta_.empty()) throw Exception("Porta não definida");

  if (PortaSerial()) {
    try {
      serial_->Fecha();
      serial_->SetTempoLimiteBloqueio(MsDeSegundos(timeOut_));
      serial_->Abre(porta_);
      AplicaConfiguracao();
      serial_->LimpaBuffers();
    } catch (...) {
      FechaSerialQuieto(*serial_);
      throw;
    }
  } else {
    // A printer on a file or device path starts from an empty file; the
    // second try covers a device that refuses the first open after a reset.
    const std::string caminho = CaminhoDispositivo(porta_);
    try {
      CriaOuEsvazia(caminho);
    } catch (const std::exception&) {
      try {
        CriaOuEsvazia(caminho);
      } catch (const Exception& e) {
        throw Exception(Fmt("Erro abrindo: %s \r\n %s ", porta_, e.Message()));
      }
    }
  }
  ativo_ = true;
}

void TVornDevice::FechaPorta() {
  if (ativo_ && PortaSerial()) FechaSerialQuieto(*serial_);
  ativo_ = false;
}

bool TVornDevice::AguardaPronto(int segundos) {
  if (!PortaSerial()) return true;
  if (!serial_->Aberta()) return false;

  const TDateTime limite = IncSecond(Now(), std::max(segundos, 1));
  for (;;) {
    bool pronto;
    switch (handShake_) {
      case hsRTS_CTS: pronto = serial_->LeCTS(); break;
      case hsDTR_DSR: pronto = serial_->LeDSR(); break;
      default: pronto = true; break;
    }
    if (pronto) return true;
    if (Now() > limite) return false;
    ProcessaMensagens();
    Sleep(10);
  }
}

void TVornDevice::EnviaTexto(const std::string& texto) {
  const size_t tamanho = texto.size();
  const size_t pedaco = sendBytesCount_ > 0 ? static_cast<size_t>(sendBytesCount_) : std::max<size_t>(tamanho, 1);

  if (PortaSerial()) {
    for (size_t pos = 0; pos < tamanho; pos += pedaco) {
      serial_->EnviaTexto(texto.substr(pos, pedaco));
      if (sendBytesInterval_ > 0) Sleep(sendBytesInterval_);
    }
    return;
  }

  // A text file keeps what earlier sends wrote (it was emptied at
  // activation); any other path gets each send on its own.
  const std::string caminho = CaminhoDispositivo(porta_);
  const bool anexa = PortaArquivoTXT() && ArquivoExiste(caminho);
  errno = 0;
  ArquivoC arq(caminho, anexa);
  if (!arq.Aberto())
    throw Exception(Fmt("Erro abrindo: %s \r\n %s ", porta_, TextoErroSistema(arq.Erro() ? arq.Erro() : EIO)));
  for (size_t pos = 0; pos < tamanho; pos += pedaco) {
    const size_t n = std::min(pedaco, tamanho - pos);
    if (!arq.Grava(texto.data() + pos, n))
      throw Exception(Fmt("Erro gravando em: %s \r\n %s ", porta_, TextoErroSistema(arq.Erro())));
    if (sendBytesInterval_ > 0) Sleep(sendBytesInterval_);
  }
  if (!arq.Fecha())
    throw Exception(Fmt("Erro gravando em: %s \r\n %s ", porta_, TextoErroSistema(arq.Erro())));
}

}  // namespace vorn
