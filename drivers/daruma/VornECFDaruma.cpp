#include "drivers/daruma/VornECFDaruma.h"

#include <algorithm>
#include <cstdint>

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

using daruma::BitHexa;
using daruma::Conjunto;
using ctl::ESC;
using ctl::FS;
using ctl::GS;

// ---------------------------------------------------------------------------
// Construction

TVornECFDaruma::TVornECFDaruma(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsRTS_CTS);
  fpModeloStr = "Daruma";
  fpRFDID = "DR";
}

TVornECFDaruma::~TVornECFDaruma() { fsCNFVinculados.reset(); }

Conjunto TVornECFDaruma::ConjuntoComandos() const {
  if (fpMFD) return Conjunto::MFD;
  if (fsVersaoDaruma == "2000") return Conjunto::FS2000;
  return Conjunto::FS345;
}

std::string TVornECFDaruma::TrocaNulosPorEspacos(const std::string& texto) {
  std::string r = texto;
  std::replace(r.begin(), r.end(), '\0', ' ');
  return r;
}

// ---------------------------------------------------------------------------
// Exchange

std::string TVornECFDaruma::EnviaComandoTentativa(const std::string& cmd) {
  // A long report is announced for one reply only, whatever becomes of it.
  AoSair limpaLonga([this] { fsRespostaLonga = false; });
  fsCodigoErro = 0;
  fsCodigoErroEstendido = 0;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsInicioEsperaImpressao = 0;

  const std::string pacote = daruma::MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  do {
    serial.LimpaBuffers();
  } while (!TransmitirComando(pacote));
  fpComandoEnviado = pacote;

  LerResposta();
  // What came after the reply (a trailing LF, the rest of a garbled reply) is
  // thrown away. With nothing waiting there is nothing to throw away, and
  // purging an idle port costs more than the whole reply at full speed.
  try {
    if (serial.BytesDisponiveis() > 0) serial.LimpaBuffers();
  } catch (const std::exception&) {
  }

  const std::string resposta = daruma::ExtraiResposta(fpRespostaComando);
  fpRespostaComando = resposta;

  const daruma::Codigos codigos = daruma::CodigosDaResposta(resposta, cmd, ConjuntoComandos());
  fsCodigoErro = codigos.Erro;
  fsCodigoErroEstendido = codigos.Estendido;

  const std::string inicio = Copy(resposta, 1, 2);
  if (inicio == std::string(":") + '\xC8')
    fsUltimoCOO = Trecho(resposta, 7, 12);
  else if (inicio != ":B")
    fsUltimoCOO.clear();

  if (fsCodigoErro == daruma::CodigoPoucoPapel) {
    // Paper running out is a notice: the command was carried out.
    AvisaPoucoPapel("");
  } else if (fsCodigoErro != 0) {
    std::string mensagem =
        "Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" + daruma::MensagemErro(fsCodigoErro);
    if (fsCodigoErroEstendido != 0)
      mensagem += "\r\nErro estendido (" + InteiroComZeros(fsCodigoErroEstendido, 3) + ")";
    throw EVornECFSemResposta(mensagem);
  }
  Sleep(fpIntervaloAposComando);
  return resposta;
}

std::string TVornECFDaruma::EnviaComando_ECF(const std::string& cmd) {
  // Codes 35 and 99 are the printer asking for the command again: it did not
  // carry it out, so sending it again books nothing twice.
  constexpr int MaxTentativas = 10;
  for (int tentativa = 1;; ++tentativa) {
    try {
      return EnviaComandoTentativa(cmd);
    } catch (const EVornECFSemResposta&) {
      if (!daruma::CodigoReenvia(fsCodigoErro)) throw;
      GravaLog("Daruma: Falha no Envio do CMD. Tentativa: " + IntToStr(tentativa) + " - Erro: " +
               IntToStr(fsCodigoErro) + " - Estendido: " + IntToStr(fsCodigoErroEstendido));
      if (tentativa >= MaxTentativas) throw;
      Sleep(100);
    }
  }
}

bool TVornECFDaruma::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  if (retorno.empty()) return false;
  try {
    if (fpDevice->Serial().BytesDisponiveis() > 0) return false;
  } catch (const std::exception&) {
  }
  return daruma::RespostaCompleta(retorno, fsRespostaLonga);
}

bool TVornECFDaruma::VerificaFimImpressao(TDateTime& tempoLimite) {
  if (!EmLinha(1)) {
    Sleep(100);
    return false;
  }
  if (fsInicioEsperaImpressao == 0) fsInicioEsperaImpressao = Now();

  const Conjunto conjunto = ConjuntoComandos();
  std::string cmd(1, GS);
  cmd += conjunto == Conjunto::FS2000 ? '\x05' : conjunto == Conjunto::MFD ? '\x06' : '\xFF';
  SerialPort& serial = fpDevice->Serial();
  try {
    Sleep(100);
    serial.LimpaBuffers();
    fpDevice->EnviaTexto(daruma::MontaPacote(cmd));
  } catch (const std::exception&) {
  }

  // Bounded: a few empty slices end the read.
  std::string buffer;
  int vazias = 0;
  while (vazias <= 5 && !daruma::RespostaCompleta(buffer, false)) {
    bool chegou = false;
    try {
      const std::string pedaco = serial.RecebePacote(200);
      buffer += pedaco;
      chegou = !pedaco.empty();
    } catch (const std::exception&) {
    }
    if (!chegou) {
      int esperando = 0;
      try {
        esperando = serial.BytesDisponiveis();
      } catch (const std::exception&) {
      }
      if (esperando == 0) {
        ++vazias;
        Sleep(50);
      }
    }
  }
  const std::string status = daruma::ExtraiResposta(buffer);
  try {
    serial.LimpaBuffers();
  } catch (const std::exception&) {
  }
  if (status.empty()) return false;

  // The printer answered: the wait goes on, but never past an overall bound,
  // so a printer stuck printing cannot hold the caller for ever.
  const TDateTime teto = IncSecond(fsInicioEsperaImpressao, std::max(EsperaImpressaoMaximaSeg, TimeOut()));
  const TDateTime novo = std::min(IncSecond(Now(), TimeOut()), teto);
  if (novo > tempoLimite) tempoLimite = novo;

  try {
    switch (conjunto) {
      case Conjunto::FS2000: return BitHexa(status, 6, 0);
      case Conjunto::MFD: return !BitHexa(status, 7, 0);
      case Conjunto::FS345: return !BitHexa(status, 9, 0);
    }
  } catch (const EConvertError&) {
  }
  return false;
}

// ---------------------------------------------------------------------------
// Detection and activation

std::string TVornECFDaruma::NumVersao() {
  if (!fsVersaoDaruma.empty()) return fsVersaoDaruma;

  try {
    const int timeOut = TimeOut();
    const bool reTentar = fpReTentar;
    AoSair restaura([&] {
      SetTimeOut(timeOut);
      fpReTentar = reTentar;
    });
    SetTimeOut(1);
    fpReTentar = false;

    const std::string resposta = EnviaComando(std::string(1, FS) + "R\xC8" + "082");
    const int indice = daruma::IndiceCodigoMFD(Trecho(resposta, 6, 11));
    if (indice != daruma::ModeloNaoIdentificado) fsIndiceModelo = indice;
    fpModeloStr = "Daruma " + daruma::NomeModelo(indice);
    fpMFD = true;
    fpImpressoraTermica = true;
    fsVersaoDaruma = RetornaInfoECF("83");
    fpDecimaisQtd = 3;
    fpDecimaisPreco = 2;
    const std::string decimais = RetornaInfoECF("139");
    if (EhDigito(CharEm(decimais, 1))) fpDecimaisQtd = CharEm(decimais, 1) - '0';
    if (EhDigito(CharEm(decimais, 2))) fpDecimaisPreco = CharEm(decimais, 2) - '0';
  } catch (const Exception&) {
    // No electronic journal: the identification command of the older sets.
    fpMFD = false;
    fpImpressoraTermica = false;
    fsVersaoDaruma.clear();
    const int timeOut = TimeOut();
    AoSair restaura([&] { SetTimeOut(timeOut); });
    SetTimeOut(1);
    const std::string id = Copy(EnviaComando(std::string(1, ESC) + '\xC3'), 1, 6);
    if (id == ":10043") {
      fsVersaoDaruma = "345";
      fsIndiceModelo = 1;
    } else if (id == ":10033") {
      fsVersaoDaruma = "315";
      fsIndiceModelo = 0;
    } else if (id == ":10004") {
      fsVersaoDaruma = "2000";
      fsIndiceModelo = 2;
    } else {
      fsVersaoDaruma = Trecho(id, 2, 5);
      fsIndiceModelo = daruma::ModeloNaoIdentificado;
    }
    fpModeloStr = "Daruma " + daruma::NomeModelo(fsIndiceModelo);
  }
  return fsVersaoDaruma;
}

void TVornECFDaruma::InicializaMFD() {
  if (fpMFD) EnviaComando(std::string(1, GS) + '\x08');
}

void TVornECFDaruma::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\nPorta Serial:  (COM1, COM2, COM3, ...)");

  TVornECFClass::Ativar();

  fsVersaoDaruma.clear();
  fsNumECFCache.clear();
  fsContadoresFS345.clear();
  fsNumCROCache.clear();
  fsUltimoCOO.clear();
  fpMFD = false;
  fpImpressoraTermica = false;
  fsRespostaLonga = false;
  fsArredondaCache = ' ';
  fsTipoRelatorioAberto = ' ';
  fsIndiceModelo = daruma::ModeloNaoIdentificado;

  try {
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
    InicializaMFD();
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Sending helpers

std::string TVornECFDaruma::Envia(const std::string& cmd, int timeOut) {
  if (timeOut > 0) return EnviaComandoTimeOut(cmd, timeOut);
  return EnviaComando(cmd);
}

std::string TVornECFDaruma::EnviaImprimindo(const std::string& cmd, int timeOut) {
  fpAguardaImpressao = true;
  try {
    return Envia(cmd, timeOut);
  } catch (...) {
    fpAguardaImpressao = false;
    throw;
  }
}

int TVornECFDaruma::FirmwareFS345() { return static_cast<int>(StrToInt(fsVersaoDaruma)); }

int TVornECFDaruma::FirmwareFS345Def() { return static_cast<int>(StrToIntDef(fsVersaoDaruma, 0)); }

// ---------------------------------------------------------------------------
// State and sensors

TVornECFEstado TVornECFDaruma::Estado() {
  fpEstado = estNaoInicializada;
  if (!fpAtivo) return fpEstado;
  fpEstado = estDesconhecido;

  switch (ConjuntoComandos()) {
    case Conjunto::FS2000: {
      if (fsEmPagamento) {
        fpEstado = estPagamento;
        break;
      }
      const char c = CharEm(EnviaComando(std::string(1, ESC) + '\xEB'), 7);
      if (c == '0')
        fpEstado = estLivre;
      else if (c == '1')
        fpEstado = estVenda;
      else if (c >= '2' && c <= '5')
        fpEstado = estRelatorio;
      else if (c >= '7' && c <= '9')
        fpEstado = estPagamento;
      if (fpEstado == estLivre) {
        const std::string st = EnviaComando(std::string(1, GS) + '\x05');
        if (BitHexa(st, 5, 2))
          fpEstado = estBloqueada;
        else if (!BitHexa(st, 5, 1))
          fpEstado = estRequerX;
      }
      break;
    }
    case Conjunto::MFD: {
      const int64_t documento = RegistroNumerico("56");
      if (documento == 1) {
        const int64_t fase = RegistroNumerico("57");
        if (fase == 1)
          fpEstado = estVenda;
        else if (fase >= 2 && fase <= 4)
          fpEstado = estPagamento;
      } else if (documento == 2) {
        fpEstado = estNaoFiscal;
      } else if (documento == 3 || documento == 4) {
        fpEstado = estRelatorio;
      } else {
        fpEstado = estLivre;
        const std::string st = EnviaComandoTimeOut(std::string(1, GS) + '\x06', 1);
        if (BitHexa(st, 5, 3))
          fpEstado = estBloqueada;
        else if (BitHexa(st, 5, 2))
          fpEstado = estRequerZ;
      }
      break;
    }
    case Conjunto::FS345: {
      if (fsEmPagamento) {
        fpEstado = estPagamento;
        break;
      }
      const char c = CharEm(EnviaComando(std::string(1, ESC) + '\xEF'), 8);
      if (c == '1')
        fpEstado = estVenda;
      else if (c == '0' || c == '3')
        fpEstado = estRelatorio;
      else
        fpEstado = estLivre;
      if (fpEstado == estLivre) {
        const std::string st = EnviaComando(std::string(1, GS) + '\xFF');
        if (BitHexa(st, 5, 2))
          fpEstado = estVenda;
        else if (BitHexa(st, 7, 1))
          fpEstado = estBloqueada;
        else if (BitHexa(st, 3, 1))
          fpEstado = estRequerZ;
        else if (!BitHexa(st, 7, 2))
          fpEstado = estRequerX;
      }
      break;
    }
  }
  return fpEstado;
}

bool TVornECFDaruma::SensorGaveta() {
  const char cmd = ConjuntoComandos() == Conjunto::FS2000 ? '\x05' : '\xFF';
  return BitHexa(EnviaComando(std::string(1, GS) + cmd), 2, 3);
}

bool TVornECFDaruma::SensorPoucoPapel() {
  if (ConjuntoComandos() == Conjunto::FS2000) {
    const std::string st = EnviaComando(std::string(1, GS) + '\x05');
    return BitHexa(st, 3, 0) || BitHexa(st, 3, 1);
  }
  const std::string st = EnviaComando(std::string(1, GS) + '\xFF');
  return BitHexa(st, 3, 0) || BitHexa(st, 2, 0);
}

// ---------------------------------------------------------------------------
// Registers

std::string TVornECFDaruma::RetornaInfoECF(const std::string& registrador) {
  if (!fpMFD) return std::string();
  const int64_t n = daruma::Numero(Trim(registrador));
  if (n < 1 || n > 578)
    throw Exception("Não existe nenhum Informação com o Registrador: " + registrador + "(" + IntToStr(n) + ")");
  const std::string resposta = EnviaComando(std::string(1, FS) + "R\xC8" + InteiroComZeros(n, 3));
  return Trim(TrocaNulosPorEspacos(Trecho(resposta, 6, static_cast<int64_t>(resposta.size()) - 1)));
}

int64_t TVornECFDaruma::RegistroNumerico(const std::string& registrador) {
  return daruma::Numero(RetornaInfoECF(registrador));
}

double TVornECFDaruma::RegistroValor(const std::string& registrador) {
  return daruma::Centavos(RetornaInfoECF(registrador));
}

}  // namespace vorn
