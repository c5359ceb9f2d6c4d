// SwedaSTX: the exchange of one command (frame, handshake with its retries,
// reply blocks acknowledged one by one), the end-of-printing poll,
// activation, state, identity and the information-register cache.
#include "drivers/swedastx/VornECFSwedaSTX.h"

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/ColetaResposta.h"
#include "drivers/comum/Controle.h"
#include "drivers/swedastx/SwedaSTXProtocolo.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"
#include "platform/Serial.h"
#include "platform/Texto.h"

namespace vorn {

using ctl::ACK;
using ctl::ETX;
using ctl::NAK;
using ctl::STX;

namespace {

// A reply block whose check byte failed this often in one command means a
// line that no resend will cure.
constexpr int MaxFalhasChecksum = 4;
// Time the end-of-printing poll's reply is collected for before the round
// counts as not done: twenty read slices. Time, not reads: at the line's
// pace each read brings a byte or two of the reply.
constexpr int MsColetaFimImpressao = 2000;

std::string SimNao(bool v) { return v ? "True" : "False"; }

}  // namespace

// The time-out in milliseconds, never past what an int holds.
int TVornECFSwedaSTX::MsTimeOut() const {
  return static_cast<int>(std::min<int64_t>(int64_t{TimeOut()} * 1000, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Information cache

int TVornECFSwedaCache::AchaRegistrador(const std::string& id) const {
  for (size_t i = 0; i < itens_.size(); ++i)
    if (itens_[i]->Registrador == id) return static_cast<int>(i);
  return -1;
}

void TVornECFSwedaCache::Adiciona(const std::string& id, const std::string& dados) {
  auto info = std::make_unique<TVornECFSwedaInfo34>();
  info->Registrador = id;
  info->Dados = dados;
  itens_.push_back(std::move(info));
}

// ---------------------------------------------------------------------------
// Construction

TVornECFSwedaSTX::TVornECFSwedaSTX(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsDTR_DSR);
  fpModeloStr = "SwedaSTX";
  fpRFDID = "SW";
  fsCache = std::make_unique<TVornECFSwedaCache>();
}

TVornECFSwedaSTX::~TVornECFSwedaSTX() { fsCache.reset(); }

std::string TVornECFSwedaSTX::MontaPacote(const std::string& cmd) {
  if (cmd.empty()) return std::string();
  fsSequencia = swedastx::ProximaSequencia(fsSequencia);
  return swedastx::MontaQuadro(fsSequencia, cmd);
}

void TVornECFSwedaSTX::AjustaSinalControle(bool nivel) {
  SerialPort& serial = fpDevice->Serial();
  if (fpDevice->HandShake() == hsDTR_DSR)
    serial.DefineDTR(nivel);
  else if (fpDevice->HandShake() == hsRTS_CTS)
    serial.DefineRTS(nivel);
}

// ---------------------------------------------------------------------------
// One command

std::string TVornECFSwedaSTX::EnviaComando_ECF(const std::string& cmd) {
  const std::string& m = fpModeloStr;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsBlocosResposta.clear();
  fsFalhasChecksum = 0;

  // Any command but a register read may change the registers.
  if (Copy(cmd, 1, 2) != "34") {
    fsCache->Clear();
    // A command the driver does not follow may move the COO or end the
    // receipt: what it knew of the books is read again before the next step.
    if (!fsPassoSeguido) EsqueceLivros();
  }
  fsHandshakePerdido = false;
  fsRecusado = false;

  const std::string quadro = MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();

  int falhas = 0;
  for (;;) {
    fsRecusado = false;
    serial.SetTempoLimiteBloqueio(2000);
    serial.LimpaBuffers();
    AjustaSinalControle(false);
    if (!TransmitirComando(quadro)) continue;
    fsQuadroTransmitido = true;

    int ack = 0;
    try {
      ack = serial.RecebeByte(MsTimeOut());
    } catch (const std::exception&) {
      ack = 0;
    }
    if (ack == ACK) break;

    std::string mensagem;
    if (ack == 0)
      mensagem = "Impressora " + m + " não responde (ACK = 0)";
    else if (ack == NAK)
      mensagem = "Impressora " + m + " não reconheceu o Comando\r\n (ACK = 21). Falha: " + IntToStr(falhas);
    else
      mensagem = "Erro. Resposta da Impressora " + m + " inválida\r\n (ACK = " + IntToStr(ack) + ")";

    serial.LimpaBuffers();
    if (ack != NAK) {
      // No handshake byte, or one the line spoiled: the printer may have
      // taken the frame and carried it out, and a resend would book it a
      // second time. The printer is asked first: its reply to this frame,
      // if it has one, comes again after a NAK.
      fpComandoEnviado = quadro;
      if (RespostaPendente(mensagem)) return ConcluiResposta();
      // No reply came to the NAK. That proves nothing when the NAK or the
      // reply itself was lost: a booking is settled by the printer's books
      // (the operation reads them) before it may go again.
      if (fsSemReenvioCego) {
        fsHandshakePerdido = true;
        throw EVornECFSemResposta(mensagem);
      }
    } else {
      fsRecusado = true;
    }
    // The printer did not take the frame (it refused it, or holds no reply
    // to it): the same frame goes again, the first two times without a
    // question.
    const bool silenciosa = falhas < 2;
    ++falhas;
    if (silenciosa) {
      Sleep(100);
      continue;
    }
    if (!PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK")) throw EVornECFSemResposta(mensagem);
  }

  fpComandoEnviado = quadro;
  AjustaSinalControle(true);
  LerResposta();
  return ConcluiResposta();
}

std::string TVornECFSwedaSTX::ConcluiResposta() {
  const std::string& m = fpModeloStr;
  // The read buffer holds the final block here.
  const std::string codigo = Copy(fpRespostaComando, 6, 4);
  const int numero = swedastx::CodigoRetorno(fpRespostaComando);
  fpRespostaComando = swedastx::RemoveBlocosStatus(fsBlocosResposta);

  const std::string texto = swedastx::DescricaoErro(numero);
  fsRecusado = !texto.empty();
  if (!texto.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + m + "\r\n\r\nErro (" + codigo + ") " + texto);

  Sleep(fpIntervaloAposComando);
  return swedastx::ExpandeRepeticoes(fpRespostaComando);
}

bool TVornECFSwedaSTX::RespostaPendente(const std::string& falha) {
  SerialPort& serial = fpDevice->Serial();
  GravaLog("SwedaSTX: " + falha + ": pedindo de novo a resposta do comando (NAK)", true);
  try {
    AjustaSinalControle(false);
    serial.EnviaByte(NAK);
    AjustaSinalControle(true);
  } catch (const std::exception& e) {
    // The printer cannot be asked: whether it took the frame is unknown, and
    // sending it again could book it twice.
    GravaLog("SwedaSTX: " + MensagemDe(e), true);
    throw EVornECFSemResposta(falha);
  }
  std::string buffer;
  TDateTime limite = IncSecond(Now(), TimeOut());
  bool completo = false;
  while (!completo && Now() <= limite) {
    try {
      buffer += serial.RecebePacote(100);
    } catch (const std::exception&) {
      // Nothing within the slice: the deadline decides.
    }
    completo = VerificaFimLeitura(buffer, limite);
  }
  if (!completo) {
    // Part of a reply came: the printer took the frame, and what it did
    // cannot be read. Sending it again could book it twice.
    if (!fsBlocosResposta.empty() || buffer.find(STX) != std::string::npos) throw EVornECFSemResposta(falha);
    // Nothing came: the printer holds no reply to this frame.
    fsBlocosResposta.clear();
    fsFalhasChecksum = 0;
    return false;
  }
  fpRespostaComando = buffer;
  GravaLog("SwedaSTX: o ECF recebeu o comando; resposta: " + buffer, true);
  // A printing command still waits for the end of its printing, as the read
  // loop would.
  AoSair limpa([this] { fpAguardaImpressao = false; });
  while (fpAguardaImpressao) {
    if (VerificaFimImpressao(limite)) break;
    if (Now() > limite) throw EVornECFSemResposta(Fmt("Impressora %s não está respondendo", DescricaoModelo()));
    Sleep(200);
  }
  return true;
}

bool TVornECFSwedaSTX::VerificaFimLeitura(std::string& retorno, TDateTime& /*tempoLimite*/) {
  // Blocks are taken one at a time, from the front; whatever follows waits
  // for the next call.
  for (;;) {
    if (retorno.size() < 5) return false;
    const size_t stx = retorno.find(STX);
    if (stx == std::string::npos) {
      retorno.clear();
      return false;
    }
    if (stx > 0) retorno.erase(0, stx);
    if (retorno.size() < 5) return false;
    const size_t etx = retorno.find(ETX);
    // Without its check byte the block is not whole yet.
    if (etx == std::string::npos || etx + 1 >= retorno.size()) return false;

    const std::string bloco = retorno.substr(0, etx + 2);
    GravaLog("SwedaSTX VerificaFimLeitura: Verificando Bloco: " + bloco, true);

    bool completo = false;
    const bool curto = etx < 5;  // ETX before the type byte: no block at all
    const uint8_t seq = static_cast<uint8_t>(CharEm(bloco, 2));
    const std::string tarefa = Copy(bloco, 3, 2);
    const char tipo = CharEm(bloco, 5);

    if (!curto && tipo == '!') {
      GravaLog("SwedaSTX VerificaFimLeitura: Bloco (!) Descartado: " + bloco, true);
    } else {
      bool aceito = true;
      char resposta = ACK;
      if (!curto && seq != fsSequencia) {
        GravaLog("Sequencia de Resposta (" + IntToStr(seq) + ")" + "diferente da enviada (" + IntToStr(fsSequencia) +
                 ")");
        aceito = false;
      }
      const bool checkOk =
          !curto && static_cast<uint8_t>(bloco.back()) == swedastx::CalculaChecksum(bloco.substr(0, bloco.size() - 1));
      if (aceito && !checkOk) {
        if (fsFalhasChecksum >= MaxFalhasChecksum)
          throw EVornECFSemResposta("Erro no digito Verificador da Resposta.\r\nFalha: " + IntToStr(fsFalhasChecksum));
        ++fsFalhasChecksum;
        resposta = NAK;
        aceito = false;
      }
      AjustaSinalControle(false);
      fpDevice->Serial().EnviaByte(static_cast<uint8_t>(resposta));
      // Waiting for the printer again.
      AjustaSinalControle(true);
      if (aceito) fsBlocosResposta += bloco;

      if (resposta == ACK && aceito) {
        if (tipo == '-') {
          // A refused command prints nothing to wait for.
          fpAguardaImpressao = false;
          completo = true;
        } else if (tipo == '+') {
          completo = true;
        }
      }
      GravaLog("SwedaSTX VerificaFimLeitura: Seq:" + IntToStr(seq) + " Tarefa:" + tarefa + " Tipo: " +
                   std::string(1, tipo) + " ACK:" + IntToStr(static_cast<uint8_t>(resposta)) + " Result: " +
                   SimNao(completo),
               true);
    }
    if (completo) {
      retorno = bloco;
      return true;
    }
    GravaLog("Retorno Antes do ajuste: " + retorno, true);
    retorno.erase(0, etx + 2);
    GravaLog("Retorno APOS o ajuste: " + retorno, true);
  }
}

bool TVornECFSwedaSTX::VerificaFimImpressao(TDateTime& tempoLimite) {
  if (!EmLinha(1)) {
    Sleep(100);
    GravaLog("SwedaSTX VerificaFimImpressao: ECF fora de linha");
    return false;
  }
  const std::string quadro = MontaPacote("34");
  GravaLog("SwedaSTX VerificaFimImpressao: Pedindo o Status. Seq:" + IntToStr(fsSequencia));
  try {
    SerialPort& serial = fpDevice->Serial();
    serial.LimpaBuffers();
    AjustaSinalControle(false);
    fpDevice->EnviaTexto(quadro);
    AjustaSinalControle(true);
    int ack = 0;
    try {
      ack = serial.RecebeByte(MsTimeOut());
    } catch (const ESerialErro&) {
      ack = 0;
    }
    if (ack != ACK) return false;
    GravaLog("SwedaSTX VerificaFimImpressao: ACK = 6, OK... Aguardando Bloco");
    std::string buffer;
    int rodada = 0;
    tempoLimite = IncSecond(Now(), TimeOut());
    const bool completo = ColetaResposta(serial, buffer, MsColetaFimImpressao, [&](std::string& r) {
      if (rodada++ == 0) return false;  // nothing read yet
      tempoLimite = IncSecond(Now(), TimeOut());
      GravaLog("SwedaSTX VerificaFimImpressao: I: " + IntToStr(rodada - 1) + " Bloco Lido: " + r, true);
      TDateTime limite = tempoLimite;
      return VerificaFimLeitura(r, limite);
    });
    return completo && swedastx::EstadoSemImpressao(CharEm(buffer, 11));
  } catch (const std::exception& e) {
    GravaLog("SwedaSTX VerificaFimImpressao: Exception:" + MensagemDe(e), true);
    return false;
  }
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFSwedaSTX::Ativar() {
  const std::string& m = fpModeloStr;
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + m + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");
  fpDevice->SetHandShake(hsDTR_DSR);
  TVornECFClass::Ativar();

  fsLetraFirmware.clear();
  fpMFD = true;
  fpImpressoraTermica = true;
  fsCache->Clear();
  EsqueceLivros();
  fsBlocosResposta.clear();
  fsFalhasChecksum = 0;

  try {
    fsLetraFirmware = Trim(Campo("I1", 82, 1));
    if (fsLetraFirmware.empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + m);

    const std::string h2 = RetornaInfoECF("H2");
    fpDecimaisPreco = (CharEm(h2, 10) == 'S' ? 2 : 0) + (CharEm(h2, 11) == 'S' ? 1 : 0);

    const char u2 = CharEm(RetornaInfoECF("U2"), 1);
    fpDecimaisQtd = (u2 >= '0' && u2 <= '9') ? u2 - '0' : 2;
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Information registers

std::string TVornECFSwedaSTX::RetornaInfoECF(const std::string& registrador) {
  const int i = fsCache->AchaRegistrador(registrador);
  if (i >= 0) return (*fsCache)[i].Dados;

  const std::string r = EnviaComando("34|" + registrador);
  std::string dados;
  // From the 10th character to the byte before the ETX and its check byte.
  if (Copy(r, 3, 2) == "34" && r.size() >= 11) dados = Copy(r, 10, static_cast<int64_t>(r.size()) - 11);
  // The date and time register changes by itself: never kept.
  if (registrador.find("I8") == std::string::npos) fsCache->Adiciona(registrador, dados);
  return dados;
}

std::string TVornECFSwedaSTX::Campo(const std::string& registrador, int inicio, int tamanho) {
  return Copy(RetornaInfoECF(registrador), inicio, tamanho);
}

std::string TVornECFSwedaSTX::PedeStatus() { return EnviaComando("34"); }

// ---------------------------------------------------------------------------
// Identity and counters

TDateTime TVornECFSwedaSTX::DataHora() {
  const std::string i8 = Trim(RetornaInfoECF("I8"));
  const std::string texto = Copy(i8, 1, 10) + " " + Copy(i8, 12, 2) + ":" + Copy(i8, 15, 2) + ":" + Copy(i8, 18, 2);
  try {
    return TextoParaDataHora(texto, "dd/mm/yyyy hh:nn:ss");
  } catch (const std::exception&) {
    throw EVornECFSemResposta("Resposta inválida da Impressora " + fpModeloStr + ": data e hora (" +
                              EscapaHexa(i8) + ")");
  }
}

std::string TVornECFSwedaSTX::NumCupom() { return Trim(Campo("A4", 33, 6)); }
std::string TVornECFSwedaSTX::NumECF() { return Trim(Campo("H2", 6, 4)); }
std::string TVornECFSwedaSTX::NumLoja() { return Trim(Campo("H2", 1, 5)); }
std::string TVornECFSwedaSTX::NumSerie() { return Trim(Campo("I1", 51, 22)); }
std::string TVornECFSwedaSTX::NumVersao() { return Trim(Campo("I1", 73, 9)); }
std::string TVornECFSwedaSTX::NumCRO() { return Trim(Campo("A4", 1, 4)); }
std::string TVornECFSwedaSTX::NumCCF() { return Trim(Campo("A4", 21, 6)); }

namespace {

// Hundredths in a register field; a field that is no number reads 0.
double Centesimos(const std::string& campo) {
  int64_t v = 0;
  const std::string t = Trim(campo);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 18 || !TryStrToInt(t, v))
    return 0;
  return static_cast<double>(v) / 100.0;
}

}  // namespace

double TVornECFSwedaSTX::Subtotal() { return Centesimos(Campo("L1", 26, 13)); }
double TVornECFSwedaSTX::TotalPago() { return Centesimos(Campo("L1", 52, 13)); }

bool TVornECFSwedaSTX::HorarioVerao() { return UpperCase(Copy(Trim(RetornaInfoECF("I8")), 20, 1)) == "V"; }

bool TVornECFSwedaSTX::Arredonda() { return fsLetraFirmware > "D"; }

// ---------------------------------------------------------------------------
// State and sensors

TVornECFEstado TVornECFSwedaSTX::Estado() {
  fpEstado = estNaoInicializada;
  if (!fpAtivo) return fpEstado;
  fpEstado = estDesconhecido;
  fpEstado = swedastx::EstadoDoStatus(swedastx::LeStatus(PedeStatus()));
  return fpEstado;
}

bool TVornECFSwedaSTX::SensorGaveta() {
  const swedastx::StatusSTX s = swedastx::LeStatus(PedeStatus());
  return s.Valido && s.Bit(1, 2);
}

bool TVornECFSwedaSTX::SensorPoucoPapel() {
  const swedastx::StatusSTX s = swedastx::LeStatus(PedeStatus());
  return s.Valido && s.Bit(1, 5);
}

}  // namespace vorn
