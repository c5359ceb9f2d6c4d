#include "drivers/urano/VornECFUrano.h"

#include "core/VornDevice.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

// ---------------------------------------------------------------------------
// Construction

TVornECFUrano::TVornECFUrano(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsRTS_CTS);
  fpModeloStr = "Urano";
  fpRFDID = "UR";
}

// ---------------------------------------------------------------------------
// Exchange

std::string TVornECFUrano::EnviaComando_ECF(const std::string& cmd) {
  // The expected size holds for this command only, whatever becomes of it.
  AoSair zera([this] { fsTamanhoRespostaEsperado = 0; });
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsTamanhoVisto = 0;
  fsUltimoDado = 0;
  const bool bruto = urano::ComandoBruto(cmd);
  fsBruto = bruto;
  fsUltimoStatus = 0;

  const std::string pacote = urano::MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  serial.LimpaBuffers();
  do {
    serial.LimpaBuffers();
  } while (!TransmitirComando(pacote));
  fpComandoEnviado = pacote;

  // The printer takes its time to start answering.
  Sleep(300);
  LerResposta();

  const std::string resposta = fpRespostaComando;
  std::string resultado;
  if (bruto) {
    resultado = resposta;
  } else {
    resultado = CopyDe(resposta, 2);
    fsUltimoStatus = CharEm(resposta, 1);
    const std::string mensagem = urano::MensagemStatus(resposta);
    if (!mensagem.empty())
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\n\n" + mensagem);
    if (CharEm(resposta, 1) == urano::StatusPoucoPapel) AvisaPoucoPapel("");
  }
  Sleep(fpIntervaloAposComando);
  return resultado;
}

bool TVornECFUrano::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  if (fsTamanhoRespostaEsperado >= 0)
    return urano::RespostaCompleta(retorno, fsTamanhoRespostaEsperado, fsBruto);
  // A reading of any length ends when the printer, having sent something,
  // stays quiet for a while: an empty slice before the first byte, or between
  // two pieces of a long report, is no end.
  if (retorno.empty()) return false;
  if (retorno.size() != fsTamanhoVisto) {
    fsTamanhoVisto = retorno.size();
    fsUltimoDado = Now();
    return false;
  }
  try {
    if (fpDevice->Serial().BytesDisponiveis() > 0) return false;
  } catch (const std::exception&) {
  }
  return MilliSecondsBetween(Now(), fsUltimoDado) >= SilencioFimLeituraMs;
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFUrano::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");
  fpDevice->SetHandShake(hsRTS_CTS);
  TVornECFClass::Ativar();
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumCROCache.clear();
  try {
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Registers

std::string TVornECFUrano::LeRegistrador(const std::string& registrador) {
  fsTamanhoRespostaEsperado = 21;
  return EnviaComando("24" + CodigoNumerico(registrador, 2, "Registrador") + urano::FimComando);
}

std::string TVornECFUrano::RetornaInfoECF(const std::string& registrador) { return Trim(LeRegistrador(registrador)); }

double TVornECFUrano::LeRegistradorNumerico(const std::string& registrador) {
  std::string texto = RetornaInfoECF(registrador);
  const size_t ponto = texto.find('.');
  if (ponto != std::string::npos) texto[ponto] = FormatSettings().DecimalSeparator;
  return RoundTo2(StrToFloatDef(texto, 0));
}

TDateTime TVornECFUrano::DataHora() {
  const std::string data = RetornaInfoECF("27");
  const std::string hora = RetornaInfoECF("28");
  const char sep = FormatSettings().DateSeparator;
  TDateTime d = StrToDateTimeFmt(Copy(data, 1, 2) + sep + Copy(data, 4, 2) + sep + Copy(data, 7, 2), "dd/mm/yy");
  d += EncodeTime(static_cast<int>(StrToInt(Copy(hora, 1, 2))), static_cast<int>(StrToInt(Copy(hora, 4, 2))),
                  static_cast<int>(StrToInt(Copy(hora, 7, 2))), 0);
  return d;
}

std::string TVornECFUrano::NumCupom() { return RetornaInfoECF("18"); }
std::string TVornECFUrano::NumSerie() { return RetornaInfoECF("25"); }
std::string TVornECFUrano::CNPJ() { return RetornaInfoECF("30"); }
std::string TVornECFUrano::IE() { return RetornaInfoECF("31"); }
std::string TVornECFUrano::NumGNF() { return RetornaInfoECF("20"); }
std::string TVornECFUrano::NumCRZ() { return RetornaInfoECF("24"); }
std::string TVornECFUrano::NumCOOInicioDia() { return RetornaInfoECF("17"); }

std::string TVornECFUrano::NumVersao() {
  if (fsVersaoCache.empty()) fsVersaoCache = RetornaInfoECF("97");
  return fsVersaoCache;
}
std::string TVornECFUrano::NumECF() {
  if (fsNumECFCache.empty()) fsNumECFCache = RetornaInfoECF("26");
  return fsNumECFCache;
}
std::string TVornECFUrano::NumCRO() {
  if (fsNumCROCache.empty()) fsNumCROCache = RetornaInfoECF("23");
  return fsNumCROCache;
}

double TVornECFUrano::Subtotal() { return LeRegistradorNumerico("00"); }
double TVornECFUrano::GrandeTotal() { return LeRegistradorNumerico("01"); }
double TVornECFUrano::TotalCancelamentos() { return LeRegistradorNumerico("02"); }
double TVornECFUrano::TotalDescontos() { return LeRegistradorNumerico("04"); }
double TVornECFUrano::TotalAcrescimos() { return LeRegistradorNumerico("05"); }
double TVornECFUrano::TotalIsencao() { return LeRegistradorNumerico("13"); }
double TVornECFUrano::TotalNaoTributado() { return LeRegistradorNumerico("14"); }
double TVornECFUrano::TotalSubstituicaoTributaria() { return LeRegistradorNumerico("15"); }
double TVornECFUrano::VendaBruta() { return RoundTo2(GrandeTotal() - LeRegistradorNumerico("32")); }
double TVornECFUrano::TotalPago() { return 0; }

// ---------------------------------------------------------------------------
// State and sensors

TVornECFEstado TVornECFUrano::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  fpEstado = urano::EstadoDoCaractere(EnviaComando("23" + urano::FimComando));
  return fpEstado;
}

bool TVornECFUrano::SensorPoucoPapel() { return EnviaComando("271" + urano::FimComando) == "1"; }
bool TVornECFUrano::SensorGaveta() { return false; }
bool TVornECFUrano::HorarioVerao() { return false; }
bool TVornECFUrano::Arredonda() { return false; }

}  // namespace vorn
