#include "drivers/bematech/VornECFBematech.h"

#include "drivers/comum/Campos.h"
#include "drivers/bematech/BematechComum.h"
#include "drivers/comum/BCD.h"
#include "drivers/comum/Controle.h"
#include "platform/AoSair.h"
#include "platform/DataHora.h"

#include <cstdint>
#include <utility>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "platform/Relogio.h"

namespace vorn {

using bematech::Byte;
using bematech::ComandoInfo;
using bematech::ESC;

namespace {

using ctl::ACK;
using ctl::ETX;
using ctl::NAK;
using ctl::STX;
constexpr uint8_t BitPoucoPapel = 0x40;
constexpr uint8_t BitComandoInexistente = 0x04;

const char* const MsgST1[8] = {
    "Número de parâmetros de CMD inválido",
    "Cupom aberto",
    "Comando inexistente",
    "Primeiro dado de CMD não foi ESC (27d)",
    "Impressora em erro",
    "Erro no relógio",
    "Pouco papel",
    "Fim de papel",
};

const char* const MsgST2[8] = {
    "Comando não executado",
    "CGC/IE do proprietário não programados",
    "Cancelamento não permitido",
    "Capacidade de alíquotas programáveis lotada",
    "Alíquota não programada",
    "Erro na Memória RAM CMOS não volátil",
    "Memória fiscal lotada",
    "Tipo de parâmetro de CMD inválido",
};

// Expected data length and form of an information variable.
struct FormaInfo {
  int tamanho;
  bool bcd;
};

FormaInfo FormaInformacao(int n) {
  switch (n) {
    case 0: return {15, false};
    case 2: return {33, false};
    case 3: case 68: return {9, true};
    case 4: case 5: case 22: case 30: case 66: return {7, true};
    case 6: case 7: case 27: case 31: case 41: case 54: case 55: case 56: case 67: return {3, true};
    case 13: return {186, false};
    case 16: case 29: case 70: return {2, false};
    case 17: case 20: case 21: case 28: case 65: case 74: case 75: case 253: return {1, false};
    case 23: case 26: case 61: case 64: case 72: return {6, true};
    case 24: case 73: return {18, true};
    case 25: return {171, true};
    case 32: return {1925, false};
    case 33: return {1550, false};
    case 34: return {600, false};
    case 40: case 42: case 43: case 44: case 58: return {20, false};
    case 47: return {60, true};
    case 48: case 51: return {570, false};
    case 49: return {620, false};
    case 50: return {780, false};
    case 60: return {42, true};
    case 62: case 63: return {10, true};
    default: return {2, true};
  }
}

// Reads and drops what the printer still sends, until the line has been
// silent for a while. Bounded, so that a line that never falls silent cannot
// hold the caller.
void DescartaAteSilencio(SerialPort& serial) {
  constexpr int SilencioMs = 300;
  constexpr int MaximoBytes = 4096;
  for (int n = 0; n < MaximoBytes; ++n) {
    try {
      serial.RecebeByte(SilencioMs);
    } catch (const std::exception&) {
      return;
    }
  }
}

// Removes every occurrence of `trecho`, ignoring case.
std::string RemoveTextoSemCaixa(const std::string& texto, const std::string& trecho) {
  std::string resultado = texto;
  const std::string alvo = UpperCase(trecho);
  for (;;) {
    const size_t p = UpperCase(resultado).find(alvo);
    if (p == std::string::npos) break;
    resultado.erase(p, trecho.size());
  }
  return resultado;
}

}  // namespace

// ---------------------------------------------------------------------------
// Identity

TVornECFBematech::TVornECFBematech(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsRTS_CTS);
  fpModeloStr = "Bematech";
  fpRFDID = "BE";
  fsModelosCheque = std::make_unique<TVornCHQModelos>();
}

TVornECFBematech::~TVornECFBematech() { fsModelosCheque.reset(); }

// ---------------------------------------------------------------------------
// Frame and exchange

std::string TVornECFBematech::MontaPacote(const std::string& cmd) {
  if (cmd.empty()) return std::string();
  const std::string corpo = std::string(1, ESC) + cmd;
  const size_t n = corpo.size() + 2;
  // NBL and NBH carry the length in two bytes.
  if (n > 0xFFFF)
    throw EVornECFCMDInvalido("Comando muito longo para a Impressora Bematech: NBL/NBH (tamanho " +
                              IntToStr(static_cast<int64_t>(n)) + ", máximo 65535)");
  // CSL and CSH: the byte sum of ESC and the command, low byte first.
  const uint32_t soma = static_cast<uint32_t>(SomaBytes(corpo));
  std::string pacote;
  pacote.reserve(corpo.size() + 5);
  pacote += STX;
  pacote += static_cast<char>(n & 0xFF);
  pacote += static_cast<char>((n >> 8) & 0xFF);
  pacote += corpo;
  pacote += static_cast<char>(soma & 0xFF);
  pacote += static_cast<char>((soma >> 8) & 0xFF);
  return pacote;
}

std::string TVornECFBematech::DescricaoErro(int st1, int st2, bool comandoStatus) {
  std::string texto;
  for (int bit = 0; bit < 8; ++bit) {
    const bool ignorado = comandoStatus && (bit == 1 || bit == 6);
    if (!ignorado && BitLigado(st1, bit)) texto += std::string(MsgST1[bit]) + "\r\n";
    if (BitLigado(st2, bit)) texto += std::string(MsgST2[bit]) + "\r\n";
  }
  return texto;
}

std::string TVornECFBematech::EnviaComandoTamanho(const std::string& cmd, int tamanho, int timeOut) {
  // A call refused because a command is still waiting must not touch the
  // length that command is reading with.
  if (!fpAguardandoResposta) fsTamanhoRespostaEsperado = tamanho;
  try {
    if (timeOut > 0) return EnviaComandoTimeOut(cmd, timeOut);
    return EnviaComando(cmd);
  } catch (...) {
    if (!fpAguardandoResposta) fsTamanhoRespostaEsperado = 0;
    throw;
  }
}

std::string TVornECFBematech::EnviaComando_ECF(const std::string& cmd) {
  AoSair zeraTamanho([this] { fsTamanhoRespostaEsperado = 0; });
  const std::string& m = fpModeloStr;

  fsUltimoACK = 0;
  fsST1 = 0;
  fsST2 = 0;
  fsHandshakePerdido = false;
  fsRespostaParcial.clear();
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsFalhasFimImpressao = 0;
  const bool comandoStatus = (cmd == "\x13");
  // A command the driver does not follow may move the COO or end a
  // document: what it knew of the books is read again before the next step.
  if (!fsPassoSeguido && !ComandoDeLeitura(cmd)) EsqueceLivros();

  const std::string pacote = MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);

  int falhas = 0;
  while (fsUltimoACK != ACK) {
    fsUltimoACK = 0;
    serial.LimpaBuffers();
    if (!TransmitirComando(pacote)) continue;
    fsQuadroTransmitido = true;
    try {
      fsUltimoACK = serial.RecebeByte(4000);
    } catch (const ESerialErro&) {
      fsUltimoACK = 0;
    }
    if (fsUltimoACK == ACK) break;

    std::string mensagem;
    if (fsUltimoACK == 0)
      mensagem = "Impressora " + m + " não responde (ACK = 0)";
    else if (fsUltimoACK == NAK)
      mensagem = "Impressora " + m + " não reconheceu o Comando\r\n (ACK = 21)";
    else
      mensagem = "Erro. Resposta da Impressora " + m + " inválida\r\n (ACK = " + IntToStr(fsUltimoACK) + ")";

    // A garbled handshake byte is the head of a reply whose status pair may
    // still be on its way: it is read off the line here, or it would be
    // taken for the handshake of the next command (the reading that settles
    // this one).
    if (fsUltimoACK != 0 && fsUltimoACK != NAK) DescartaAteSilencio(serial);
    serial.LimpaBuffers();
    ++falhas;
    GravaLog("Bematech EnviaComando_ECF: ACK = " + IntToStr(fsUltimoACK) + " Falha: " + IntToStr(falhas));
    // Only a refusal (NAK) proves the printer did not take the frame. After a
    // missing or garbled handshake it may well have taken it: sending it again
    // unasked could sell an item twice, so the question comes at once.
    if (fsUltimoACK == NAK && falhas < 3) {
      Sleep(100);
      continue;
    }
    if (fsSemReenvioCego && fsUltimoACK != NAK) {
      // The operation asks the printer first, then the operator.
      fsHandshakePerdido = true;
      throw EVornECFSemResposta(mensagem);
    }
    if (!PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK")) throw EVornECFSemResposta(mensagem);
  }

  fpComandoEnviado = pacote;
  LerResposta();

  const std::string dados = ExtraiResposta();
  std::string erro = DescricaoErro(fsST1, fsST2, comandoStatus);

  const std::string poucoPapel = std::string(MsgST1[6]) + "\r\n";
  if (UpperCase(erro).find(UpperCase(poucoPapel)) != std::string::npos) {
    AvisaPoucoPapel("");
    erro = RemoveTextoSemCaixa(erro, poucoPapel);
  }
  if (!erro.empty()) throw EVornECFSemResposta("Erro retornado pela Impressora: " + m + "\r\n\r\n" + erro);

  Sleep(fpIntervaloAposComando);
  return dados;
}

bool TVornECFBematech::RecusadoPelaImpressora() const {
  // The status pair is taken only from a reply that came whole; paper low
  // alone refuses nothing.
  if (fsUltimoACK != ACK) return false;
  if ((fsST1 & ~BitPoucoPapel) != 0 || fsST2 != 0) return true;
  // A reading of fixed length the printer does not know is answered with
  // the status pair alone ("Comando inexistente") and then silence.
  return fsRespostaParcial.size() == 2 && (Byte(fsRespostaParcial, 1) & BitComandoInexistente) != 0;
}

std::string TVornECFBematech::ExtraiResposta() {
  const std::string& r = fpRespostaComando;
  const int tamanho = fsTamanhoRespostaEsperado;
  if (tamanho >= 0) {
    fsST1 = Byte(r, tamanho + 1);
    fsST2 = Byte(r, tamanho + 2);
    return Copy(r, 1, tamanho);
  }
  fsST1 = Byte(r, 1);
  fsST2 = Byte(r, 2);
  return Trecho(r, 3, static_cast<int64_t>(r.size()) - 1);
}

bool TVornECFBematech::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  fsRespostaParcial = retorno;
  const int tamanho = fsTamanhoRespostaEsperado;
  if (tamanho >= 0) return retorno.size() >= static_cast<size_t>(tamanho) + 2;

  if (retorno.size() >= 2) {
    const uint8_t st1 = Byte(retorno, 1);
    const uint8_t st2 = Byte(retorno, 2);
    // A status pair reporting an error ends the read at once: the printer
    // sends nothing after it. Paper running low is no error, and the reading
    // that follows it must be read to its end.
    if ((st1 & ~BitPoucoPapel) != 0 || st2 != 0) return true;
  }
  const size_t n = retorno.size();
  for (size_t i = (n > 4 ? n - 4 : 0); i < n; ++i)
    if (retorno[i] == ETX) return true;
  return false;
}

bool TVornECFBematech::VerificaFimImpressao(TDateTime& tempoLimite) {
  if (!EmLinha(1)) {
    Sleep(100);
    return false;
  }
  bool recebeuACK = false;
  bool terminou = false;
  try {
    SerialPort& serial = fpDevice->Serial();
    serial.LimpaBuffers();
    fpDevice->EnviaTexto(MontaPacote("\x13"));
    if (serial.RecebeByte(1500) != ACK) throw Exception("ACK diferente de 6");
    recebeuACK = true;
    tempoLimite = IncSecond(Now(), TimeOut());
    fsFalhasFimImpressao = 0;
    terminou = serial.RecebeBytes(2, 2000).size() == 2;
  } catch (const Exception&) {
    terminou = false;
    if (!recebeuACK) ++fsFalhasFimImpressao;
  }
  if (fsFalhasFimImpressao >= 5) throw EVornECFSemResposta("Impressora " + fpModeloStr + " não está em linha");
  return terminou;
}

// ---------------------------------------------------------------------------
// Activation and generation

void TVornECFBematech::Ativar() {
  const std::string& m = fpModeloStr;
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + m + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");

  fpDevice->SetHandShake(hsRTS_CTS);
  TVornECFClass::Ativar();

  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumLojaCache.clear();
  fsNumCROCache.clear();
  fsSubModeloCache.clear();
  fsCOOInicioDiaCache.clear();
  fsRegistradores.clear();
  // The non-fiscal totals read before the last Z stay: they are told from
  // another reduction's by the record's COO.
  fsCNFPendente.clear();
  fsValorCNFPendente = 0;
  fsNaoFiscalImpresso = false;
  EsqueceLivros();
  fpMFD = false;
  fpImpressoraTermica = false;
  fsArredondaCache = ' ';
  fsProtocoloNovo = false;
  // A handshake left from an earlier activation must not pass for the probe's.
  fsUltimoACK = 0;
  fsST1 = 0;
  fsST2 = 0;

  try {
    try {
      EnviaComandoTamanho("\x13", 0);
    } catch (const Exception&) {
      // A printer that acknowledged the probe answered; what it reported is
      // the failure. One that never acknowledged it is not there.
      if (fsUltimoACK == ACK) throw;
    }
    if (fsUltimoACK != ACK) throw EVornECFNaoInicializado("Erro inicializando a impressora " + m);

    NumVersao();
    std::string serie;
    try {
      serie = NumSerie();
    } catch (const Exception&) {
      // Only its first four characters count here (the 40-column model),
      // and the short form holds them: a fault on the line does not stop
      // the activation.
      serie = Trim(EnviaComandoTamanho(ComandoInfo(0), 15));
    }
    fpColunas = (Copy(serie, 1, 4) == "5708") ? 40 : 48;
  } catch (...) {
    Desativar();
    throw;
  }
}

std::string TVornECFBematech::NumVersao() {
  if (!fsVersaoCache.empty()) return fsVersaoCache;

  const bool reTentar = fpReTentar;
  const int timeOut = TimeOut();
  AoSair restaura([&] {
    fpReTentar = reTentar;
    SetTimeOut(timeOut);
  });
  fpReTentar = false;
  SetTimeOut(1);

  // Only a printer that does not answer information 41 is of the old
  // generation; one that answers it with damaged digits is refused, not taken
  // for an old one (or for another version).
  std::string versaoNova;
  bool novo = false;
  try {
    versaoNova = EnviaComandoTamanho(ComandoInfo(41), 3);
    novo = true;
  } catch (const Exception&) {
  }
  if (novo) {
    fsVersaoCache = Trim(DigitosBCDChecados(versaoNova, "NumVersao", fpModeloStr));
    fsProtocoloNovo = true;
    try {
      const std::string info = Trim(EnviaComandoTamanho(ComandoInfo(60), 42));
      fsSubModeloCache = Trecho(info, 16, 35);
      const bool termica = Pos("TH ", info) > 0;
      fpMFD = termica;
      fpImpressoraTermica = termica;
    } catch (const Exception&) {
    }
  } else {
    fpMFD = false;
    fsVersaoCache = Trim(DigitosBCDChecados(EnviaComandoTamanho(ComandoInfo(1), 2), "NumVersao", fpModeloStr));
  }
  return fsVersaoCache;
}

int TVornECFBematech::VersaoFirmware() { return static_cast<int>(StrToIntDef(NumVersao(), 0)); }

// ---------------------------------------------------------------------------
// State

TVornECFEstado TVornECFBematech::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  TVornECFEstado estado = estDesconhecido;
  const uint8_t f = FlagsConfirmados(ComandoInfo(17), "Informação 17");

  if (BitLigado(f, 1)) {
    estado = estPagamento;
  } else if (BitLigado(f, 0)) {
    estado = estVenda;
  } else if (fpMFD && fpImpressoraTermica) {
    try {
      const uint8_t g = FlagsConfirmados("#A", "Informação 65");
      if (BitLigado(g, 0))
        estado = estNaoFiscal;
      else if (BitLigado(g, 1) || BitLigado(g, 2))
        estado = estRelatorio;
    } catch (const Exception&) {
      // A printer that answers it does not know the document flags shows
      // its documents in the fiscal flags alone. One whose reply was lost
      // may hold a non-fiscal receipt or a report open: it is not taken for
      // a free printer.
      if (!RecusadoPelaImpressora()) throw;
    }
  }

  if (estado == estDesconhecido) {
    if (BitLigado(f, 3)) {
      estado = estBloqueada;
    } else {
      estado = estLivre;
      const std::string movimento = RetornaInfoECF("27");
      if (movimento != "000000" && movimento != Copy(RetornaInfoECF("23"), 1, 6)) estado = estRequerZ;
    }
  }
  fpEstado = estado;
  return estado;
}

uint8_t TVornECFBematech::FlagsConfirmados(const std::string& comando, const std::string& nome) {
  const uint8_t primeira = Byte(EnviaComandoTamanho(comando, 1), 1);
  const uint8_t segunda = Byte(EnviaComandoTamanho(comando, 1), 1);
  if (primeira == segunda) return primeira;
  GravaLog(fpModeloStr + ": " + nome + " diferente em duas leituras, lida de novo");
  const uint8_t terceira = Byte(EnviaComandoTamanho(comando, 1), 1);
  if (terceira == primeira || terceira == segunda) return terceira;
  throw EVornECFSemResposta("Resposta inválida da Impressora " + fpModeloStr + ": " + nome +
                            " diferente em três leituras");
}

TVornECFSituacao TVornECFBematech::SituacaoDocumento() {
  TVornECFSituacao s;
  s.Estado = EstadoDocumentoLido();
  s.COO = Trim(NumCupom());
  if (s.Estado == estVenda || s.Estado == estPagamento) {
    s.UltimoItem = NumUltimoItem();
    s.Subtotal = Subtotal();
    // The amount paid, where the printer keeps it (information 22, old
    // firmware only): a payment whose reply was lost, or that a stop cut
    // short, is settled by it. A reading that fails tells nothing (-1).
    if (!fsProtocoloNovo) {
      try {
        s.TotalPago = RoundTo2(static_cast<double>(LeNumeroBCD(bematech::ComandoInfo(22), 7, "TotalPago")) / 100.0);
      } catch (const EVornECFSemResposta&) {
      }
    }
  }
  return s;
}

TVornECFEstado TVornECFBematech::EstadoDocumentoLido() {
  TVornECFSituacao s;
  const uint8_t f = FlagsConfirmados(ComandoInfo(17), "Informação 17");
  if (BitLigado(f, 1)) {
    s.Estado = estPagamento;
  } else if (BitLigado(f, 0)) {
    s.Estado = estVenda;
  } else {
    s.Estado = estDesconhecido;
    // An open non-fiscal receipt, report or linked receipt shows only in the
    // document flags; a printer that cannot tell them is not taken as free.
    if (fsProtocoloNovo) {
      const uint8_t g = FlagsConfirmados("#A", "Informação 65");
      if (BitLigado(g, 0))
        s.Estado = estNaoFiscal;
      else if (BitLigado(g, 1) || BitLigado(g, 2))
        s.Estado = estRelatorio;
    }
    if (s.Estado == estDesconhecido) s.Estado = BitLigado(f, 3) ? estBloqueada : estLivre;
  }
  return s.Estado;
}

// ---------------------------------------------------------------------------
// Information variables

std::string TVornECFBematech::RetornaInfoECF(const std::string& registrador) { return LeInformacao(registrador, ""); }

std::string TVornECFBematech::LeInformacao(const std::string& registrador, const std::string& campo) {
  // The variable's number is one byte of the command (its low byte counts); a
  // text that is no number would quietly read variable 0.
  int64_t numero = 0;
  if (!TryStrToInt(registrador, numero)) RecusaCampo("Registrador", registrador, "o ECF aceita um número");
  const int n = static_cast<int>(static_cast<uint64_t>(numero) & 0xFF);
  const FormaInfo forma = FormaInformacao(n);
  const std::string resposta = EnviaComandoTamanho(ComandoInfo(n), forma.tamanho);
  // A damaged half-byte is refused: a counter or a date read as another
  // number would be a wrong figure.
  if (forma.bcd)
    return Trim(DigitosBCDChecados(resposta, campo.empty() ? "Informação " + IntToStr(n) : campo, fpModeloStr));
  return resposta;
}

// ---------------------------------------------------------------------------
// Identity getters

TDateTime TVornECFBematech::DataDeDDMMYY(const std::string& ddmmyy, const std::string& hhnnss,
                                         const std::string& campo) const {
  // The printer answers digits; a day, month or hour outside its range (a
  // clock never set, a damaged reply) is its fault, not a conversion error of
  // the caller's.
  auto recusa = [&]() -> TDateTime {
    throw EVornECFSemResposta("Resposta inválida da Impressora " + fpModeloStr + ": " + campo +
                              " não é uma data válida (" + EscapaHexa(ddmmyy + hhnnss) + ")");
  };
  const char sep = FormatSettings().DateSeparator;
  const std::string texto = Copy(ddmmyy, 1, 2) + sep + Copy(ddmmyy, 3, 2) + sep + Copy(ddmmyy, 5, 2);
  TDateTime resultado = 0;
  try {
    resultado = StrToDateTimeFmt(texto, "dd/mm/yy");
  } catch (const EConvertError&) {
    return recusa();
  }
  if (!hhnnss.empty()) {
    int64_t h = -1, n = -1, s = -1;
    TDateTime hora = 0;
    if (hhnnss.size() != 6 || !TryStrToInt(Copy(hhnnss, 1, 2), h) || !TryStrToInt(Copy(hhnnss, 3, 2), n) ||
        !TryStrToInt(Copy(hhnnss, 5, 2), s) ||
        !TryEncodeTime(static_cast<int>(h), static_cast<int>(n), static_cast<int>(s), 0, hora))
      return recusa();
    resultado += hora;
  }
  return resultado;
}

TDateTime TVornECFBematech::DataHora() {
  const std::string texto = RetornaInfoECF("23");
  return DataDeDDMMYY(Copy(texto, 1, 6), Copy(texto, 7, 6), "DataHora");
}

TDateTime TVornECFBematech::DataMovimento() {
  const std::string texto = RetornaInfoECF("27");
  if (texto == "000000") return DataHora();
  return DataDeDDMMYY(texto, "", "DataMovimento");
}

std::string TVornECFBematech::NumECF() {
  if (fsNumECFCache.empty()) fsNumECFCache = RetornaInfoECF("14");
  return fsNumECFCache;
}

std::string TVornECFBematech::NumLoja() {
  if (fsNumLojaCache.empty()) fsNumLojaCache = RetornaInfoECF("15");
  return fsNumLojaCache;
}

std::string TVornECFBematech::NumSerie() {
  // The reply carries no check: a byte damaged on the way is told by what a
  // serial number never holds (the number names the printer's folder and
  // its day files).
  const auto confere = [this](const std::string& serie) {
    for (const char c : serie)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
        throw EVornECFSemResposta("Resposta inválida da Impressora " + fpModeloStr + ": NumSerie (" +
                                  EscapaHexa(serie) + ")");
    return IdentidadeDaResposta(serie, "NumSerie", fpModeloStr);
  };
  if (fsProtocoloNovo) {
    const bool reTentar = fpReTentar;
    AoSair restaura([&] { fpReTentar = reTentar; });
    fpReTentar = false;
    // Only a printer that answers that it has no information 40 has no
    // longer number: after a fault on the line, information 0 would answer
    // its first 15 characters, which is another printer's number (and
    // another folder for its records). The read changes nothing, so it is
    // asked again; a line that keeps failing fails the call.
    constexpr int Tentativas = 3;
    for (int tentativa = 1;; ++tentativa) {
      try {
        return confere(Trim(EnviaComandoTamanho(ComandoInfo(40), 20)));
      } catch (const Exception&) {
        if (RecusadoPelaImpressora()) break;
        if (tentativa >= Tentativas) throw;
      }
    }
  }
  return confere(Trim(EnviaComandoTamanho(ComandoInfo(0), 15)));
}

// The owner's numbers carry no check of their own: a byte they never hold
// is one the line spoiled, and the read fails rather than name another owner.
std::string TVornECFBematech::CNPJ() {
  const std::string cnpj = fsProtocoloNovo ? RetornaInfoECF("42") : Trecho(Trim(RetornaInfoECF("2")), 1, 18);
  IdentidadeDaResposta(Trim(cnpj), "CNPJ", fpModeloStr);
  return cnpj;
}

std::string TVornECFBematech::IE() {
  const std::string ie = fsProtocoloNovo ? RetornaInfoECF("43") : Trecho(Trim(RetornaInfoECF("2")), 19, 36);
  IdentidadeDaResposta(Trim(ie), "IE", fpModeloStr);
  return ie;
}

std::string TVornECFBematech::IM() {
  if (fsProtocoloNovo) return RetornaInfoECF("44");
  return Trecho(Trim(RetornaInfoECF("2")), 37, 54);
}

std::string TVornECFBematech::Cliche() { return RetornaInfoECF("13"); }

std::string TVornECFBematech::NumUsuario() { return RetornaInfoECF("11"); }

std::string TVornECFBematech::SubModeloECF() {
  if (fsSubModeloCache.empty()) fsSubModeloCache = Trim(EnviaComandoTamanho(ComandoInfo(60), 42));
  return fsSubModeloCache;
}

std::string TVornECFBematech::PAF() { return fsTextoPAF; }

// ---------------------------------------------------------------------------
// Sensors and settings

bool TVornECFBematech::SensorGaveta() { return Byte(EnviaComandoTamanho("\x17", 1), 1) != 0; }

bool TVornECFBematech::SensorPoucoPapel() { return (fsST1 & BitPoucoPapel) != 0; }

bool TVornECFBematech::HorarioVerao() { return BitLigado(Byte(RetornaInfoECF("17"), 1), 2); }

bool TVornECFBematech::Arredonda() {
  if (fsArredondaCache == ' ') fsArredondaCache = Byte(RetornaInfoECF("28"), 1) != 0 ? 'S' : 'N';
  return fsArredondaCache == 'S';
}

bool TVornECFBematech::SensorCheque() { return !BitLigado(Byte(EnviaComandoTamanho(">0", 1), 1), 5); }

void TVornECFBematech::MudaHorarioVerao() { EnviaComandoTamanho("\x12", 0); }

void TVornECFBematech::MudaHorarioVerao(bool eHorarioVerao) {
  if (eHorarioVerao != HorarioVerao()) MudaHorarioVerao();
}

void TVornECFBematech::MudaArredondamento(bool arredondar) {
  EnviaComandoTamanho(std::string{'\'', static_cast<char>(arredondar ? 1 : 0)}, 0);
}

void TVornECFBematech::IdentificaPAF(const std::string& linha1, const std::string& linha2) {
  fsTextoPAF = CompletaDireita(TextoCampo(linha1), 42) + CompletaDireita(TextoCampo(linha2), 42);
  EnviaComandoTamanho(">\x40" + fsTextoPAF, 0);
}

}  // namespace vorn
