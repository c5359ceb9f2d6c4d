/*
 * Drives Daruma fiscal printers over a serial port. On activation it detects which of the three
 * command sets the printer speaks; ConjuntoComandos then picks the framing, status command and bit
 * positions for every later call. Every command goes through EnviaComando_ECF, which retries only
 * the codes the printer marks for resending. EnviaComandoTentativa frames each command, reads the
 * reply and turns error codes into EVornECFSemResposta. It leaves fsCodigoErro,
 * fsCodigoErroEstendido and fsRecusado for the callers that settle a failed step. The read-end and
 * print-end hooks decide when a reply or printing is finished. The checked-read helpers turn a
 * malformed field into EVornECFSemResposta instead of a zero.
 */
#include "drivers/daruma/VornECFDaruma.h"

#include <algorithm>
#include <cstdint>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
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

// An electronic journal takes precedence; without one, only the version text "2000" that NumVersao
// stores selects FS2000, and any other version, including an unknown one, selects FS345.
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
  // The codes are cleared before anything is sent. A failure before a reply arrives, such as a
  // timeout, therefore leaves code 0, and EnviaComando_ECF does not take it for a resend request.
  fsCodigoErro = 0;
  fsCodigoErroEstendido = 0;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsInicioEsperaImpressao = 0;
  fsRecusado = false;

  const std::string pacote = daruma::MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  // Each transmission attempt starts from empty buffers, so bytes left over from an earlier
  // exchange cannot be read as this reply.
  do {
    serial.LimpaBuffers();
  } while (!TransmitirComando(pacote));
  fpComandoEnviado = pacote;
  // Marks that the frame went out, which separates a failure before sending from one after it.
  fsQuadroTransmitido = true;

  LerResposta();
  // What came after the reply (a trailing LF, the rest of a garbled reply) is
  // thrown away. With nothing waiting there is nothing to throw away, and
  // purging an idle port costs more than the whole reply at full speed.
  try {
    if (serial.BytesDisponiveis() > 0) serial.LimpaBuffers();
  } catch (const std::exception&) {
  }

  const std::string resposta = daruma::ExtraiResposta(fpRespostaComando);
  // From here on, fpRespostaComando holds only the reply from ':' on. It is empty when no ':' came
  // before the last CR.
  fpRespostaComando = resposta;

  // The error code of an electronic-journal reply is two digits: one the
  // line spoiled would read as "no error" and let a refusal pass for data.
  if (!cmd.empty() && cmd[0] == FS && !resposta.empty() && !fsRespostaLonga) {
    const std::string codigo = Trecho(resposta, 2, 3);
    if (codigo.size() != 2 || !EhDigito(codigo[0]) || !EhDigito(codigo[1]))
      throw EVornECFSemResposta("Resposta inválida do ECF: " + fpModeloStr + " (código de erro ilegível)");
  }
  const daruma::Codigos codigos = daruma::CodigosDaResposta(resposta, cmd, ConjuntoComandos());
  fsCodigoErro = codigos.Erro;
  fsCodigoErroEstendido = codigos.Estendido;

  // A reply opening with ':' then 0xC8 has its characters 7 to 12 kept as the last COO. A ":B"
  // reply leaves the stored value as it was, and any other reply clears it.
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
    // The extended code is padded to three digits: 7 shows as "(007)".
    if (fsCodigoErroEstendido != 0)
      mensagem += "\r\nErro estendido (" + InteiroComZeros(fsCodigoErroEstendido, 3) + ")";
    // The printer refused the command itself: it booked nothing.
    fsRecusado = true;
    throw EVornECFSemResposta(mensagem);
  }
  // The pause after each command runs only when the reply carried no error or only the paper
  // warning.
  Sleep(fpIntervaloAposComando);
  return resposta;
}

bool TVornECFDaruma::ComandoDeLeitura(const std::string& cmd) {
  // The registers (FS R), and the state, table, counter and setting reads
  // of the older sets.
  if (cmd.size() >= 2 && cmd[0] == FS && cmd[1] == 'R') return true;
  // Only a two-byte ESC command can match: ESC 0xEF counts as a read, but ESC 0xEF followed by a
  // parameter does not.
  if (cmd.size() != 2 || cmd[0] != ESC) return false;
  switch (cmd[1]) {
    case '\xE5':
    case '\xE7':
    case '\xEA':
    case '\xEB':
    case '\xED':
    case '\xEE':
    case '\xEF':
    case '\xF4': return true;
    default: return false;
  }
}

std::string TVornECFDaruma::EnviaComando_ECF(const std::string& cmd) {
  // A command that may change the books outside a booking step leaves what
  // the driver knew of the receipt in doubt.
  if (!fsPassoSeguido && !ComandoDeLeitura(cmd)) EsqueceLivros();
  // Codes 35 and 99 are the printer asking for the command again: it did not
  // carry it out, so sending it again books nothing twice.
  constexpr int MaxTentativas = 10;
  for (int tentativa = 1;; ++tentativa) {
    try {
      return EnviaComandoTentativa(cmd);
    } catch (const EVornECFSemResposta&) {
      // Any other failure, or one that came with no code at all, goes out on the first try.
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
    // Bytes still waiting mean the reply is not over, even if a ':' … CR already appears in what
    // was read.
    if (fpDevice->Serial().BytesDisponiveis() > 0) return false;
  } catch (const std::exception&) {
  }
  return daruma::RespostaCompleta(retorno, fsRespostaLonga);
}

bool TVornECFDaruma::VerificaFimImpressao(TDateTime& tempoLimite) {
  // While EmLinha(1) is false, the method sleeps 100 and reports printing as not finished, without
  // asking for status.
  if (!EmLinha(1)) {
    Sleep(100);
    return false;
  }
  // The start of the overall wait is taken at the first poll that finds the printer online. It is
  // reset to 0 with every command sent.
  if (fsInicioEsperaImpressao == 0) fsInicioEsperaImpressao = Now();

  const Conjunto conjunto = ConjuntoComandos();
  std::string cmd(1, GS);
  // The status command differs by set: GS 0x05 on FS2000, GS 0x06 with the electronic journal, and
  // GS 0xFF on FS345.
  cmd += conjunto == Conjunto::FS2000 ? '\x05' : conjunto == Conjunto::MFD ? '\x06' : '\xFF';
  SerialPort& serial = fpDevice->Serial();
  try {
    Sleep(100);
    serial.LimpaBuffers();
    // A failure to send is swallowed: the read below then finds nothing and returns false, so the
    // caller's wait polls again.
    fpDevice->EnviaTexto(daruma::MontaPacote(cmd));
  } catch (const std::exception&) {
  }

  // Bounded: a few empty slices end the read.
  std::string buffer;
  int vazias = 0;
  // An empty slice is counted only when nothing is waiting either, so the read ends after six of
  // them or when a whole reply arrives.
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
      // FS2000 reports printing finished when the bit is set; the other sets report it when their
      // bit is clear. A non-hex digit leaves the wait going.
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
  // The detected version is cached until Ativar clears it.
  if (!fsVersaoDaruma.empty()) return fsVersaoDaruma;

  try {
    const int timeOut = TimeOut();
    const bool reTentar = fpReTentar;
    AoSair restaura([&] {
      SetTimeOut(timeOut);
      fpReTentar = reTentar;
    });
    // The probe uses a 1-second timeout and no retries; AoSair restores both settings on every way
    // out of this block.
    SetTimeOut(1);
    fpReTentar = false;

    // Any Exception raised by this probe sends detection to the older command sets in the catch
    // below.
    const std::string resposta = EnviaComando(std::string(1, FS) + "R\xC8" + "082");
    const int indice = daruma::IndiceCodigoMFD(Trecho(resposta, 6, 11));
    // An unknown code keeps fsIndiceModelo as it was, and its name comes out empty, so the model
    // reads "Daruma ".
    if (indice != daruma::ModeloNaoIdentificado) fsIndiceModelo = indice;
    fpModeloStr = "Daruma " + daruma::NomeModelo(indice);
    fpMFD = true;
    fpImpressoraTermica = true;
    fsVersaoDaruma = RetornaInfoECF("83");
    fpDecimaisQtd = 3;
    fpDecimaisPreco = 2;
    const std::string decimais = RetornaInfoECF("139");
    // Each digit of this register replaces the default of 3 quantity decimals and 2 price decimals
    // only when it is a digit.
    if (EhDigito(CharEm(decimais, 1))) fpDecimaisQtd = CharEm(decimais, 1) - '0';
    if (EhDigito(CharEm(decimais, 2))) fpDecimaisPreco = CharEm(decimais, 2) - '0';
  } catch (const Exception&) {
    // No electronic journal: the identification command of the older sets.
    fpMFD = false;
    fpImpressoraTermica = false;
    fsVersaoDaruma.clear();
    // Only the timeout is shortened here. fpReTentar was already restored when the first block
    // unwound, so this probe runs with the caller's retry setting.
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
      // An unknown identification keeps characters 2 to 5 as the version. Since that is never
      // "2000", the printer is driven as FS345.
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

  // All cached readings are cleared before detection, so nothing learned from a printer on an
  // earlier activation carries over.
  fsVersaoDaruma.clear();
  fsNumECFCache.clear();
  fsContadoresFS345.clear();
  fsNumCROCache.clear();
  fsUltimoCOO.clear();
  // Nothing is known of a receipt the printer may have carried on with.
  EsqueceLivros();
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
  // A positive timeout applies to this call only; 0 or less uses the driver's own timeout.
  if (timeOut > 0) return EnviaComandoTimeOut(cmd, timeOut);
  return EnviaComando(cmd);
}

std::string TVornECFDaruma::EnviaImprimindo(const std::string& cmd, int timeOut) {
  fpAguardaImpressao = true;
  try {
    return Envia(cmd, timeOut);
  } catch (...) {
    // The print-wait flag is cleared only when sending fails; on success it stays set.
    fpAguardaImpressao = false;
    throw;
  }
}

int TVornECFDaruma::FirmwareFS345() { return static_cast<int>(StrToInt(fsVersaoDaruma)); }

// Unlike FirmwareFS345, a version that is not a number gives 0 instead of raising.
int TVornECFDaruma::FirmwareFS345Def() { return static_cast<int>(StrToIntDef(fsVersaoDaruma, 0)); }

// ---------------------------------------------------------------------------
// State and sensors

TVornECFEstado TVornECFDaruma::Estado() {
  fpEstado = estNaoInicializada;
  if (!fpAtivo) return fpEstado;
  // estDesconhecido stays when no branch below recognizes what the printer reported.
  fpEstado = estDesconhecido;

  switch (ConjuntoComandos()) {
    case Conjunto::FS2000: {
      // While fsEmPagamento is set, the state is taken from it without asking the printer.
      if (fsEmPagamento) {
        fpEstado = estPagamento;
        break;
      }
      // Character 7 of the ESC 0xEB reply gives the document state. '6' or any other character not
      // listed keeps estDesconhecido.
      const char c = CharEm(LeEB("Estado"), 7);
      if (c == '0')
        fpEstado = estLivre;
      else if (c == '1')
        fpEstado = estVenda;
      else if (c >= '2' && c <= '5')
        fpEstado = estRelatorio;
      else if (c >= '7' && c <= '9')
        fpEstado = estPagamento;
      // Only a printer that looks free is asked for status, where the blocking and pending-X bits
      // can override estLivre.
      if (fpEstado == estLivre) {
        const std::string st = EnviaComando(std::string(1, GS) + '\x05');
        if (BitLido(st, 5, 2, "Estado"))
          fpEstado = estBloqueada;
        else if (!BitLido(st, 5, 1, "Estado"))
          fpEstado = estRequerX;
      }
      break;
    }
    case Conjunto::MFD: {
      const int64_t documento = RegistroNumerico("56", "Estado");
      if (documento == 1) {
        const int64_t fase = RegistroNumerico("57", "Estado");
        // A receipt whose phase register is 0 or above 4 keeps estDesconhecido.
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
        if (BitLido(st, 5, 3, "Estado"))
          fpEstado = estBloqueada;
        else if (BitLido(st, 5, 2, "Estado"))
          fpEstado = estRequerZ;
      }
      break;
    }
    case Conjunto::FS345: {
      if (fsEmPagamento) {
        fpEstado = estPagamento;
        break;
      }
      const char c = CharEm(LeEF("Estado"), 8);
      if (c == '1')
        fpEstado = estVenda;
      else if (c == '0' || c == '3')
        fpEstado = estRelatorio;
      else
        fpEstado = estLivre;
      if (fpEstado == estLivre) {
        const std::string st = EnviaComando(std::string(1, GS) + '\xFF');
        // The checks run in order and the first bit found set decides. A set bit 2 of character 5
        // gives estVenda even when the blocking bit is also set.
        if (BitLido(st, 5, 2, "Estado"))
          fpEstado = estVenda;
        else if (BitLido(st, 7, 1, "Estado"))
          fpEstado = estBloqueada;
        else if (BitLido(st, 3, 1, "Estado"))
          fpEstado = estRequerZ;
        else if (!BitLido(st, 7, 2, "Estado"))
          fpEstado = estRequerX;
      }
      break;
    }
  }
  return fpEstado;
}

bool TVornECFDaruma::SensorGaveta() {
  // This sensor uses GS 0xFF with the electronic journal as well, not the GS 0x06 that the status
  // poll uses.
  const char cmd = ConjuntoComandos() == Conjunto::FS2000 ? '\x05' : '\xFF';
  return BitLido(EnviaComando(std::string(1, GS) + cmd), 2, 3, "SensorGaveta");
}

bool TVornECFDaruma::SensorPoucoPapel() {
  if (ConjuntoComandos() == Conjunto::FS2000) {
    const std::string st = EnviaComando(std::string(1, GS) + '\x05');
    // Either of the two bits reports low paper.
    return BitLido(st, 3, 0, "SensorPoucoPapel") || BitLido(st, 3, 1, "SensorPoucoPapel");
  }
  const std::string st = EnviaComando(std::string(1, GS) + '\xFF');
  return BitLido(st, 3, 0, "SensorPoucoPapel") || BitLido(st, 2, 0, "SensorPoucoPapel");
}

// ---------------------------------------------------------------------------
// Registers

std::string TVornECFDaruma::RetornaInfoECF(const std::string& registrador) {
  // Without an electronic journal, no register exists: the result is empty and nothing is sent.
  if (!fpMFD) return std::string();
  const int64_t n = daruma::Numero(Trim(registrador));
  // A register name that is not a number reads as 0 and is rejected by this range check.
  if (n < 1 || n > 578)
    throw Exception("Não existe nenhum Informação com o Registrador: " + registrador + "(" + IntToStr(n) + ")");
  // The register number is sent as three digits: "56" goes out as "056".
  const std::string resposta = EnviaComando(std::string(1, FS) + "R\xC8" + InteiroComZeros(n, 3));
  // The value runs from character 6 to the one before the last, so the reply's final character is
  // dropped. NULs become blanks before trimming.
  return Trim(TrocaNulosPorEspacos(Trecho(resposta, 6, static_cast<int64_t>(resposta.size()) - 1)));
}

int64_t TVornECFDaruma::RegistroNumerico(const std::string& registrador, const std::string& nome) {
  return NumeroLido(RetornaInfoECF(registrador), nome);
}

std::string TVornECFDaruma::RegistroDigitos(const std::string& registrador, const std::string& nome) {
  return DigitosLidos(RetornaInfoECF(registrador), nome);
}

double TVornECFDaruma::RegistroValor(const std::string& registrador, const std::string& nome) {
  return ValorLido(RetornaInfoECF(registrador), nome);
}

// ---------------------------------------------------------------------------
// Checked reads

void TVornECFDaruma::RespostaInvalida(const std::string& nome) {
  // Every checked read fails the same way, naming the field, so garbled data is treated as no
  // reply rather than as a value.
  throw EVornECFSemResposta("Resposta inválida do ECF: " + fpModeloStr + " (" + nome + ")");
}

const std::string& TVornECFDaruma::ExigeResposta(const std::string& resposta, const std::string& nome, char byte) {
  // With no byte given, only the leading ':' is checked. Otherwise the reply must begin with ':'
  // ESC and the command byte it answers.
  const bool ok = byte == 0 ? CharEm(resposta, 1) == ':' : Copy(resposta, 1, 3) == std::string(1, ':') + ESC + byte;
  if (!ok) RespostaInvalida(nome);
  return resposta;
}

int64_t TVornECFDaruma::NumeroLido(const std::string& campo, const std::string& nome) {
  const std::string t = Trim(campo);
  // Wider fields than 18 digits (the FS-315's subtotal) hold leading zeros.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) RespostaInvalida(nome);
  const size_t inicio = std::min(t.find_first_not_of('0'), t.size());
  // Leading zeros do not count toward the 18-digit limit: 21 characters with three leading zeros
  // pass, while 19 significant digits raise.
  if (t.size() - inicio > 18) RespostaInvalida(nome);
  return daruma::Numero(t.substr(inicio));
}

std::string TVornECFDaruma::DigitosLidos(const std::string& campo, const std::string& nome) {
  NumeroLido(campo, nome);
  // The digits come back as text, keeping their leading zeros: " 000123 " gives "000123".
  return Trim(campo);
}

double TVornECFDaruma::ValorLido(const std::string& campo, const std::string& nome) {
  // Whole cents become currency units: "12345" gives 123.45.
  return RoundTo2(static_cast<double>(NumeroLido(campo, nome)) / 100.0);
}

std::string TVornECFDaruma::IdentidadeLida(const std::string& campo, const std::string& nome) {
  // Only letters, digits, blank, '.', '/' and '-' pass. An empty field passes unchanged.
  for (char c : campo) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool ok = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || c == ' ' ||
                    c == '.' || c == '/' || c == '-';
    if (!ok) RespostaInvalida(nome);
  }
  return campo;
}

bool TVornECFDaruma::BitLido(const std::string& texto, int pos, int bit, const std::string& nome) {
  try {
    return BitHexa(texto, pos, bit);
  } catch (const EConvertError&) {
    // A non-hex digit at the position becomes an invalid-reply error naming the field, instead of
    // EConvertError.
    RespostaInvalida(nome);
  }
}

std::string TVornECFDaruma::LeEF(const std::string& nome) {
  // Unlike LeEB, this read also requires the reply to echo ESC 0xEF after the ':'.
  return ExigeResposta(EnviaComando(std::string(1, ESC) + '\xEF'), nome, '\xEF');
}

std::string TVornECFDaruma::LeEB(const std::string& nome) {
  return ExigeResposta(EnviaComando(std::string(1, ESC) + '\xEB'), nome);
}

}  // namespace vorn
