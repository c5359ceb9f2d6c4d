#include "drivers/ncr/VornECFNCR.h"

#include <cmath>
#include <cstdint>
#include <exception>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

const char* const ModeloNCR = "NCR 7167/7197";

}  // namespace

// ---------------------------------------------------------------------------
// Value forms of the parameters

namespace ncr {

std::string Texto(const std::string& texto) {
  std::string r = TextoCampo(texto);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

std::string Texto(const std::string& texto, int n) { return Texto(Copy(texto, 1, n)); }

std::string Decimal(double valor, const std::string& campo) {
  // Beyond 10^15 the shortest form turns to an exponent; below 10^-5 too.
  if (!std::isfinite(valor) || valor < 0 || valor >= 1e15)
    RecusaCampo(campo, std::isfinite(valor) ? FloatToStr(valor) : std::string("não numérico"),
                "um número de 0 a 999999999999999");
  std::string s = FloatToStr(valor);
  if (s.find_first_of("eE") != std::string::npos) RecusaCampo(campo, s, "no máximo 5 casas decimais");
  for (char& c : s)
    if (c == FormatSettings().DecimalSeparator || c == '.') c = ',';
  return s;
}

std::string Inteiro(int64_t valor, const std::string& campo) {
  if (valor < 0) RecusaCampo(campo, IntToStr(valor), "um número inteiro de 0 em diante");
  return IntToStr(valor);
}

std::string Codigo(const std::string& codigo, int largura, const std::string& campo) {
  return CampoCodigo(codigo, 1, largura, TipoCodigo::Alfanumerico, campo);
}

double Dinheiro(const std::string& campo) {
  const std::string t = Trim(campo);
  if (t.empty()) return 0;
  size_t i = (t[0] == '-') ? 1 : 0;
  if (i == t.size()) return 0;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return 0;
  double v = 0;
  for (size_t k = i; k < t.size(); ++k) v = v * 10 + (t[k] - '0');
  if (i == 1) v = -v;
  return RoundTo2(v / 100.0);
}

std::string DDMMYY(TDateTime data, const std::string& campo) {
  CampoData(data, campo, 2000, 2099);
  return FormatDateTime("ddmmyy", data);
}

TDateTime DataDe(const std::string& ddmmyy, const std::string& hhmmss) {
  int64_t d = 0, m = 0, a = 0;
  TDateTime data = 0;
  const bool ok = ddmmyy.size() == 6 && TryStrToInt(Copy(ddmmyy, 1, 2), d) && TryStrToInt(Copy(ddmmyy, 3, 2), m) &&
                  TryStrToInt(Copy(ddmmyy, 5, 2), a) && a >= 0 &&
                  TryEncodeDate(2000 + static_cast<int>(a), static_cast<int>(m), static_cast<int>(d), data);
  if (!ok) throw Exception("Data inválida recebida da Impressora " + std::string(ModeloNCR) + ": \"" + ddmmyy + "\"");
  if (hhmmss.empty()) return data;
  int64_t h = 0, n = 0, s = 0;
  TDateTime hora = 0;
  if (!(hhmmss.size() == 6 && TryStrToInt(Copy(hhmmss, 1, 2), h) && TryStrToInt(Copy(hhmmss, 3, 2), n) &&
        TryStrToInt(Copy(hhmmss, 5, 2), s) &&
        TryEncodeTime(static_cast<int>(h), static_cast<int>(n), static_cast<int>(s), 0, hora)))
    throw Exception("Hora inválida recebida da Impressora " + std::string(ModeloNCR) + ": \"" + hhmmss + "\"");
  return data + hora;
}

}  // namespace ncr

// ---------------------------------------------------------------------------
// Construction

TVornECFNCR::TVornECFNCR(TComponent* AOwner) : TVornECFClass(AOwner) {
  fsComando = std::make_unique<TVornECFNCRComando>();
  fsResposta = std::make_unique<TVornECFNCRResposta>();
  fpDevice->SetBaud(115200);
  fpDevice->SetParity(pNone);
  fpDevice->SetStop(s1);
  fpDevice->SetData(8);
  fpDevice->SetHandShake(hsNenhum);
  fpDecimaisQtd = 3;
  fpDecimaisPreco = 2;
  fpModeloStr = ModeloNCR;
  fpMFD = true;
  fpImpressoraTermica = true;
}

TVornECFNCR::~TVornECFNCR() {
  fsComando.reset();
  fsResposta.reset();
}

// ---------------------------------------------------------------------------
// Commands of the operations

void TVornECFNCR::Prepara(int comando, std::initializer_list<std::string> params) {
  fsComando->SetComando(IntToStr(comando));
  for (const std::string& p : params) fsComando->AddParam(p);
}

TVornECFNCRResposta& TVornECFNCR::Envia() {
  // Framed here first: a command the frame cannot hold is refused before the
  // engine logs it or a byte leaves.
  fsComando->MontaPacote();
  try {
    EnviaComando("");
  } catch (...) {
    // Refused before the exchange took it (inactive, busy, off line): it must
    // not stay waiting for a later empty raw command to send it unasked.
    fsComando->SetPronto(false);
    throw;
  }
  return *fsResposta;
}

namespace {

// Commands that only read (registers, counters, states, table entries by
// their code): sending one again changes nothing. The table walks (164, 165,
// 168, 169) move a cursor and are not among them.
bool SoLeitura(int comando) {
  switch (comando) {
    case 1: case 3: case 7: case 12: case 60: case 63: case 64: case 65: case 66: case 67: case 68: case 69:
    case 70: case 71: case 72: case 74: case 76: case 160: case 161: case 162: case 163: case 166: case 167:
    case 187: case 189: case 220: case 221: case 224: case 225:
      return true;
    default:
      return false;
  }
}

}  // namespace

TVornECFNCRResposta& TVornECFNCR::Comando(int comando, std::initializer_list<std::string> params) {
  if (!SoLeitura(comando)) {
    Prepara(comando, params);
    return Envia();
  }
  // A reading the line spoiled (its acknowledgement or its reply lost, cut
  // or damaged) is simply read again, a few times; only the last try asks
  // the operator about a lost acknowledgement. A record written from it (the
  // COO of a document) is not lost to one bad reply.
  constexpr int Tentativas = 3;
  for (int vez = 1;; ++vez) {
    const bool ultima = vez >= Tentativas;
    const bool semReenvio = fsSemReenvioCego;
    AoSair restaura([this, semReenvio] { fsSemReenvioCego = semReenvio; });
    if (!ultima) fsSemReenvioCego = true;
    fsQuadroTransmitido = false;
    fsRecusado = false;
    try {
      Prepara(comando, params);
      return Envia();
    } catch (const EVornECFSemResposta&) {
      if (ultima || !fsQuadroTransmitido || fsRecusado) throw;
      GravaLog(fpModeloStr + ": leitura " + IntToStr(comando) + " sem resposta válida, lida de novo");
    }
  }
}

std::string TVornECFNCR::Campo0(int comando, std::initializer_list<std::string> params) {
  return Comando(comando, params).Param(0);
}

double TVornECFNCR::Total(int comando, const std::string& registrador) {
  return ncr::Dinheiro(Campo0(comando, {registrador}));
}

// ---------------------------------------------------------------------------
// Exchange

bool TVornECFNCR::OcupadoDemais(int64_t& inicioMs) {
  const int64_t agora = static_cast<int64_t>(std::llround(Now() * 86400000.0));
  if (inicioMs < 0) inicioMs = agora;
  return agora - inicioMs >= static_cast<int64_t>(TimeOut()) * 1000;
}

bool TVornECFNCR::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  return RespostaNCRCompleta(retorno);
}

std::string TVornECFNCR::EnviaComando_ECF(const std::string& cmd) {
  const std::string m = fpModeloStr;
  if (!cmd.empty()) {
    // A raw command: its own number and parameters, never the command object
    // of the operation before.
    const size_t barra = cmd.find('\\');
    fsComando->SetComando(cmd.substr(0, barra));
    if (barra != std::string::npos) {
      std::string resto = cmd.substr(barra + 1);
      while (!resto.empty()) {
        const size_t p = resto.find('\\');
        fsComando->AddParam(resto.substr(0, p));
        resto = (p == std::string::npos) ? std::string() : resto.substr(p + 1);
      }
    }
  } else if (!fsComando->Pronto()) {
    // The command object was sent already: sending it again unasked could
    // book a sale twice.
    throw EVornECFCMDInvalido("Nenhum comando preparado para a Impressora " + m);
  }

  const std::string pacote = fsComando->MontaPacote();
  fsComando->SetPronto(false);
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsResposta->SetResposta("");
  std::string erro;

  const int timeOutAnterior = TimeOut();
  AoSair restaura([this, timeOutAnterior] {
    if (TimeOut() != timeOutAnterior) SetTimeOut(timeOutAnterior);
  });
  if (fsComando->TimeOutComando() > timeOutAnterior) SetTimeOut(fsComando->TimeOutComando());

  SerialPort& serial = fpDevice->Serial();
  serial.DefineDTR(false);
  serial.DefineRTS(false);
  serial.SetTempoLimiteBloqueio(2000);

  // Acknowledgement: only ACK means the printer took the frame.
  int64_t ocupadoDesde = -1;
  fsRecusado = false;
  fsAckPerdido = false;
  for (;;) {
    serial.LimpaBuffers();
    if (!TransmitirComando(pacote)) continue;
    fsQuadroTransmitido = true;
    int b = 0;
    try {
      b = serial.RecebeByte(2000);
    } catch (const ESerialErro&) {
      b = 0;
    }
    if (b == static_cast<uint8_t>(ctl::ACK)) break;

    std::string mensagem;
    if (b == static_cast<uint8_t>(ctl::DC1)) {
      // Busy: the frame was not taken; it goes again after a pause, for as
      // long as the time-out allows.
      if (!OcupadoDemais(ocupadoDesde)) {
        Sleep(1000);
        continue;
      }
      mensagem = "Impressora " + m + " não responde (ACK = 17)";
    } else if (b == 0) {
      mensagem = "Impressora " + m + " não responde (ACK = 0)";
    } else if (b == static_cast<uint8_t>(ctl::NAK)) {
      mensagem = "Impressora " + m + " não reconheceu o Comando\r\n (NAK)";
    } else {
      mensagem = "Erro. Resposta da Impressora " + m + " inválida\r\n (ACK = " + IntToStr(b) + ")";
    }
    ocupadoDesde = -1;
    serial.LimpaBuffers();
    const bool recusado = b == static_cast<uint8_t>(ctl::NAK) || b == static_cast<uint8_t>(ctl::DC1);
    if (fsSemReenvioCego && !recusado) {
      // No acknowledgement, or a byte that is none: the printer may have
      // taken the frame. Nothing tells that it ignores the same frame sent
      // again, so a booking is read from the printer before it goes again.
      fsAckPerdido = true;
      throw EVornECFSemResposta(mensagem);
    }
    if (!PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK")) {
      fsRecusado = recusado;
      throw EVornECFSemResposta(mensagem);
    }
  }

  fpComandoEnviado = pacote;
  Sleep(100);

  // Polling: ENQ until the printer delivers the reply.
  ocupadoDesde = -1;
  for (;;) {
    serial.EnviaByte(static_cast<uint8_t>(ctl::ENQ));
    LerResposta();
    const uint8_t b = static_cast<uint8_t>(fpRespostaComando.empty() ? 0 : fpRespostaComando[0]);
    try {
      if (b == static_cast<uint8_t>(ctl::SOH)) {
        fsResposta->SetResposta(fpRespostaComando);
        if (fsResposta->Sequencia() != fsComando->Sequencia())
          throw Exception("Sequencia de Resposta diferente da enviada");
        break;
      }
      if (b == static_cast<uint8_t>(ctl::DC1)) {
        if (OcupadoDemais(ocupadoDesde))
          throw EVornECFSemResposta(Fmt("Impressora %s não está respondendo", DescricaoModelo()));
        Sleep(1000);
        continue;
      }
      if (b == static_cast<uint8_t>(ctl::CAN)) {
        fsResposta->SetResposta(fpRespostaComando);
        fsRecusado = true;
        erro = MensagemErroNCR(fsResposta->GrupoErro(), fsResposta->CodigoErro());
        break;
      }
      if (b == static_cast<uint8_t>(ctl::NAK))
        throw Exception("Impressora " + m + " não reconheceu o Comando\r\n (NAK)");
      if (b == 0) throw Exception("Impressora " + m + " não responde (SOH = 0)");
      throw Exception("Erro. Resposta da Impressora " + m + " inválida\r\n (SOH = " + IntToStr(b) + ")");
    } catch (const EVornECFSemResposta&) {
      throw;
    } catch (const std::exception& e) {
      erro = MensagemDe(e);
      break;
    }
  }

  if (!erro.empty()) throw EVornECFSemResposta("Erro retornado pela Impressora: " + m + "\n\n" + erro);
  Sleep(fpIntervaloAposComando);
  return std::string();
}

void TVornECFNCR::SincronizaNCR() {
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  int64_t ocupadoDesde = -1;
  for (;;) {
    serial.LimpaBuffers();
    serial.EnviaByte(static_cast<uint8_t>(ctl::SYN));
    const uint8_t b = serial.RecebeByte(200);
    if (b == static_cast<uint8_t>(ctl::SYN)) {
      try {
        fsComando->SetSequencia(serial.RecebeByte(200));
      } catch (const ESerialErro&) {
        // The printer's number did not come: the host's stands.
      }
      return;
    }
    if (b == static_cast<uint8_t>(ctl::DC1) && !OcupadoDemais(ocupadoDesde)) {
      Sleep(1000);
      continue;
    }
    ocupadoDesde = -1;
    const std::string mensagem = "Impressora " + fpModeloStr + " não responde ";
    serial.LimpaBuffers();
    if (!PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "Sincronismo"))
      throw EVornECFSemResposta(mensagem);
  }
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFNCR::Ativar() {
  const std::string& m = fpModeloStr;
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + m + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");

  TVornECFClass::Ativar();
  fsNumLoja.clear();
  fsCNPJ.clear();
  fsIE.clear();
  fsHorarioVerao.clear();
  fsPermiteCheque = false;
  fsPermiteCMC7 = false;
  fsItensConhecidos = -1;

  try {
    SincronizaNCR();
    if (Campo0(63) != "0")
      throw Exception("A impressora: " + m + " esta em\r\nmodo de intervenção técnica.");
    TVornECFNCRResposta& r = Comando(187);
    const int64_t colunas = StrToIntDef(Trim(r.Param(11)), 0);
    // No printer prints on no columns: a field that is not a count is taken
    // as the standard width.
    fpColunas = colunas > 0 ? static_cast<int>(colunas) : 48;
    fsPermiteCheque = r.Param(2) == "1";
    fsPermiteCMC7 = r.Param(5) == "1";
  } catch (const std::exception& e) {
    const std::string mensagem = "Erro inicializando a impressora " + m + "\r\n" + MensagemDe(e);
    Desativar();
    throw EVornECFNaoInicializado(mensagem);
  }
}

// ---------------------------------------------------------------------------
// State

TVornECFEstado TVornECFNCR::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  fpEstado = estDesconhecido;
  TVornECFEstado estado = estDesconhecido;

  TVornECFNCRResposta& dia = Comando(65);
  const std::string estadoDia = dia.Param(0);
  const std::string movimento = dia.Param(1);
  if (estadoDia == "9") estado = estRequerZ;

  if (estado == estDesconhecido && estadoDia == "1" && movimento == "000000") {
    // Day not opened: past 02:00 of the day after the last reduction a new day
    // may start (an X reading opens it); before that the printer stays locked.
    const std::string campoZ = Comando(60).Param(1);
    TDateTime limite = 0;
    if (campoZ != "000000") limite = IncDay(ncr::DataDe(campoZ), 1) + EncodeTime(2, 0, 0, 0);
    estado = DataHora() > limite ? estRequerX : estBloqueada;
  }

  TVornECFNCRResposta& doc = Comando(64);
  const std::string documento = doc.Param(0);
  const std::string fase = doc.Param(1);
  if (estado == estDesconhecido) {
    // The document's kind before its phase: a non-fiscal receipt (or a
    // linked voucher) in its payments is still no fiscal receipt, and a
    // state that said so would have the receipt recorded as a sale.
    if (documento == "15")
      estado = estLivre;
    else if (documento == "07" || documento == "09")
      estado = estNaoFiscal;
    else if (fase >= "04")
      estado = estPagamento;
    else if (documento == "04")
      estado = estVenda;
    else if (documento == "14")
      estado = estRelatorio;
  }
  fpEstado = estado;
  return estado;
}

// ---------------------------------------------------------------------------
// Identity

TDateTime TVornECFNCR::DataHora() {
  TVornECFNCRResposta& r = Comando(12);
  const std::string data = r.Param(0), hora = r.Param(1);
  fsHorarioVerao = r.Param(2);
  return ncr::DataDe(data, hora);
}

TDateTime TVornECFNCR::DataMovimento() {
  const std::string movimento = Comando(65).Param(1);
  if (movimento != "000000") return ncr::DataDe(movimento);
  // Between a reduction and the next day's first document the printer has no
  // movement day yet: the day it holds is still the one its last reduction
  // closed (0 only when it never made one).
  const std::string ultimaZ = Comando(60).Param(1);
  if (ultimaZ == "000000") return 0;
  return ncr::DataDe(ultimaZ);
}

std::string TVornECFNCR::NumSerie() { return Campo0(1); }

std::string TVornECFNCR::NumECF() { return Campo0(7); }

std::string TVornECFNCR::NumLoja() {
  if (fsNumLoja.empty()) {
    TVornECFNCRResposta& r = Comando(3, {"0"});
    fsNumLoja = r.Param(0);
    fsCNPJ = r.Param(1);
    fsIE = r.Param(2);
  }
  return fsNumLoja;
}

std::string TVornECFNCR::CNPJ() {
  if (fsCNPJ.empty()) NumLoja();
  return fsCNPJ;
}

std::string TVornECFNCR::IE() {
  if (fsIE.empty()) NumLoja();
  return fsIE;
}

std::string TVornECFNCR::NumVersao() {
  TVornECFNCRResposta& r = Comando(189, {"0"});
  return r.Param(0) + "." + r.Param(1) + "." + r.Param(2);
}

// ---------------------------------------------------------------------------
// Sensors and clock

bool TVornECFNCR::SensorGaveta() { return Campo0(67) == "1"; }

bool TVornECFNCR::SensorPoucoPapel() { return Campo0(66) == "1"; }

bool TVornECFNCR::SensorCheque() { return Comando(66).Param(2) == "1"; }

bool TVornECFNCR::HorarioVerao() {
  if (fsHorarioVerao.empty()) DataHora();
  return fsHorarioVerao == "1";
}

void TVornECFNCR::MudaHorarioVerao() { MudaHorarioVerao(!HorarioVerao()); }

void TVornECFNCR::MudaHorarioVerao(bool eHorarioVerao) {
  Comando(11, {eHorarioVerao ? "1" : "0"});
  // The printer changed its flag: a cached one would make the next toggle
  // send the same change again.
  fsHorarioVerao = eHorarioVerao ? "1" : "0";
}

// ---------------------------------------------------------------------------
// Settling a booking step whose exchange failed

int64_t TVornECFNCR::LeContadorNCR(const std::string& registrador) {
  return DigitosDaResposta(Campo0(220, {registrador}), "Contador " + registrador, fpModeloStr);
}

int64_t TVornECFNCR::LeItensNCR() {
  return DigitosDaResposta(Comando(64).Param(2), "Número do último item", fpModeloStr);
}

int64_t TVornECFNCR::LeValorDocumento(const std::string& registrador) {
  try {
    return DigitosDaResposta(Campo0(70, {registrador}), "Registrador 70/" + registrador, fpModeloStr);
  } catch (const EVornECFSemResposta& e) {
    // The printer in repose holds no document: nothing in it.
    if (Pos("012/015", e.Message()) > 0) return 0;
    throw;
  }
}

TVornECFClass::TApura TVornECFNCR::ApuraFigura(const std::string& campo, std::function<int64_t()> le, int64_t antes,
                                               int64_t passo, int digitos) {
  return [this, campo, le, antes, passo, digitos] {
    return ComparaContador(campo, antes, LeFiguraComTentativas(le), passo, digitos);
  };
}

void TVornECFNCR::Lancamento(const std::string& operacao, const std::function<void()>& envia, const TApura& apura) {
  for (;;) {
    std::exception_ptr falha;
    bool ackPerdido = false;
    {
      AoSair restaura([this] { fsSemReenvioCego = false; });
      fsSemReenvioCego = true;
      fsQuadroTransmitido = false;
      fsRecusado = false;
      fsAckPerdido = false;
      try {
        envia();
        return;
      } catch (const std::exception&) {
        // Refused before the frame left, or by the printer itself: nothing
        // of it was booked.
        if (!fsQuadroTransmitido || fsRecusado) throw;
        falha = std::current_exception();
        ackPerdido = fsAckPerdido;
      }
    }
    if (LiquidaLancamento(operacao, falha, apura)) return;
    // Not carried out: a lost acknowledgement is the operator's to retry,
    // now that sending again cannot book it twice.
    std::string mensagem;
    try {
      std::rethrow_exception(falha);
    } catch (const std::exception& e) {
      mensagem = MensagemDe(e);
    }
    if (!ackPerdido || !PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK"))
      std::rethrow_exception(falha);
  }
}

}  // namespace vorn
