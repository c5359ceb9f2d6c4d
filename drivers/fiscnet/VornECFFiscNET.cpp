/*
 * Drives a FiscNET fiscal printer over a serial line behind the TVornECFClass interface. An
 * exchange fills fsComando through Comando and the AddParam calls. Envia hands an empty command to
 * EnviaComando, and EnviaComando_ECF sends what fsComando holds, waits until VerificaFimLeitura
 * sees a whole reply, parses it into fsResposta and raises on a return code above 0; Valor then
 * reads the named values. Register reads go through LeRegistrador, which checks each value's shape
 * and reads again after a lost or spoiled reply. Lancamento settles a booking step whose reply was
 * lost, using fsQuadroTransmitido.
 */
#include "drivers/fiscnet/VornECFFiscNET.h"

#include <cmath>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// The firmware that answers neither the time nor some indicators.
const char* const VersaoSemHora = "01.00.01";

// "dd/mm/yyyy" exactly, whatever the locale's separators.
TDateTime DataDDMMYYYY(const std::string& texto, const std::string& campo) {
  // Checks the layout by position (ten bytes, with '/' at offsets 2 and 5) instead of parsing with
  // the locale. TryEncodeDate then refuses day and month pairs that do not exist, and any failure
  // raises EVornECFSemResposta naming the field.
  const std::string t = Trim(texto);
  int64_t d = 0, m = 0, a = 0;
  TDateTime r = 0;
  if (t.size() != 10 || t[2] != '/' || t[5] != '/' || !TryStrToInt(t.substr(0, 2), d) ||
      !TryStrToInt(t.substr(3, 2), m) || !TryStrToInt(t.substr(6, 4), a) ||
      !TryEncodeDate(static_cast<int>(a), static_cast<int>(m), static_cast<int>(d), r))
    throw EVornECFSemResposta("Data inválida recebida da impressora em " + campo + ": \"" + texto + "\"");
  return r;
}

// What a register's value must look like for the figure to be the printer's:
// a value the line spoiled (a digit that arrived as another character) is
// read again, never taken as another figure.
[[noreturn]] void ValorIlegivel(const std::string& registrador, const std::string& valor) {
  // Raising EVornECFSemResposta, not a field refusal, is what lets LeRegistrador read the register
  // again.
  throw EVornECFSemResposta("Resposta do ECF inválida: " + registrador + " \"" + TextoCampo(valor) + "\"");
}

// An integer register: digits only.
void ConfereInteiro(const std::string& registrador, const std::string& valor) {
  const std::string t = Trim(valor);
  int64_t v = 0;
  // Only digits pass: a sign, an inner blank or a value too large for TryStrToInt counts as
  // spoiled, so "12a4" and "-1" are both refused.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(t, v))
    ValorIlegivel(registrador, valor);
}

// Money as the printer writes it: a sign, digits with "." between thousands,
// a decimal comma and its digits ("1.234,56", "-0,50").
void ConfereMoeda(const std::string& registrador, const std::string& valor) {
  const std::string t = Trim(valor);
  // A sign alone or an empty text starts with ok false. Because !ok is tested first below,
  // t.back() is never read on an empty text.
  size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  bool digito = false, virgula = false, ok = i < t.size();
  // "1.234,56" passes. ".5" fails because a dot comes before any digit, "1,2,3" fails at the
  // second comma, "1,2.3" fails at the dot after the comma, and "12," fails on its last byte.
  for (; ok && i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9')
      digito = true;
    else if (c == ',' && !virgula && digito)
      virgula = true;
    else if (c != '.' || virgula || !digito)
      ok = false;
  }
  if (!ok || !digito || t.back() == ',' || t.back() == '.') ValorIlegivel(registrador, valor);
}

// An identity text holds letters, digits, blanks and the punctuation of
// registration numbers ("12.345.678/0001-95", "ISENTO", "DR0307BR0001"); any
// other byte is one the printer never sends there.
void ConfereIdentificacao(const std::string& registrador, const std::string& valor) {
  // A blank-only value is refused. The loop checks the untrimmed value and accepts blanks, so
  // outer blanks pass as they are.
  if (Trim(valor).empty()) ValorIlegivel(registrador, valor);
  for (char c : valor) {
    const bool letra = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letra && !(c >= '0' && c <= '9') && c != ' ' && c != '.' && c != '/' && c != '-')
      ValorIlegivel(registrador, valor);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TVornECFFiscNET::TVornECFFiscNET(TComponent* AOwner) : TVornECFClass(AOwner) {
  // The line runs with RTS/CTS handshake, 115200 baud and even parity, and 57 columns until Ativar
  // reads the model.
  fsComando = std::make_unique<TVornECFFiscNETComando>();
  fsResposta = std::make_unique<TVornECFFiscNETResposta>();
  fpDevice->SetHandShake(hsRTS_CTS);
  fpDevice->SetBaud(115200);
  fpDevice->SetParity(pEven);
  fpModeloStr = "FiscNET";
  fpColunas = 57;
  fpMFD = true;
  fpImpressoraTermica = true;
}

TVornECFFiscNET::~TVornECFFiscNET() = default;

// ---------------------------------------------------------------------------
// One request

void TVornECFFiscNET::Comando(const std::string& nome, int timeOut) {
  fsComando->SetComando(nome);
  fsComando->SetTimeOutComando(timeOut);
}

void TVornECFFiscNET::Envia() { EnviaComando(""); }

std::string TVornECFFiscNET::Valor(const std::string& nome) const { return fsResposta->Values(nome); }

int64_t TVornECFFiscNET::InteiroDeTexto(const std::string& texto, const std::string& campo) {
  const std::string t = Trim(texto);
  int64_t v = 0;
  // Anything but an optional leading '-' followed by digits, at most 18 bytes, goes to
  // RecusaCampo. "-" alone fails on t.size() > 1, and "+5" fails on the '+'.
  bool ok = !t.empty() && t.size() <= 18;
  for (size_t i = 0; ok && i < t.size(); ++i)
    ok = (t[i] >= '0' && t[i] <= '9') || (i == 0 && t[i] == '-' && t.size() > 1);
  if (!ok || !TryStrToInt(t, v)) RecusaCampo(campo, texto, "número inteiro");
  return v;
}

void TVornECFFiscNET::PreparaComandoUsuario(const std::string& cmd) {
  // Text up to the first ';' is the command name, and the rest, split into lines, becomes the
  // parameter list as given. With no ';' the whole text is the name and any earlier parameters are
  // cleared.
  const int p = Pos(";", cmd);
  const std::string nome = p > 0 ? Copy(cmd, 1, p - 1) : cmd;
  fsComando->SetComando(nome);
  if (p > 0) {
    TLinhas linhas = LinhasDeTexto(CopyDe(cmd, p + 1));
    fsComando->SetParams(linhas);
  }
}

std::string TVornECFFiscNET::EnviaComando_ECF(const std::string& cmd) {
  if (!cmd.empty()) PreparaComandoUsuario(cmd);
  const std::string pacote = fsComando->MontaPacote();

  // The previous sent frame and reply are cleared before sending, so a failure below never leaves
  // the earlier reply readable through Valor.
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsResposta->SetResposta("");

  const int timeOutAnterior = TimeOut();
  // Restores the line's time-out on every way out, exceptions included. A command's own time-out
  // can only raise the time-out, never lower it.
  AoSair restaura([this, timeOutAnterior] {
    if (TimeOut() != timeOutAnterior) SetTimeOut(timeOutAnterior);
  });
  if (fsComando->TimeOutComando() > timeOutAnterior) SetTimeOut(fsComando->TimeOutComando());

  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  serial.LimpaBuffers();
  // TransmitirComando asks the retry question itself and raises on No; each
  // False is a Yes, so this loop ends with the person who answers.
  while (fpComandoEnviado != pacote) {
    serial.LimpaBuffers();
    // fpComandoEnviado is set only on success, so a failed attempt is sent again after the buffers
    // are cleared.
    if (TransmitirComando(pacote)) fpComandoEnviado = pacote;
  }
  // Marks that the frame left the computer. Lancamento reads this flag to tell a refusal before
  // sending from a step whose result is unknown.
  fsQuadroTransmitido = true;

  LerResposta();

  std::string erro;
  try {
    // SetResposta resets the code to 0 and throws before setting it on a malformed frame, so that
    // case always ends as EVornECFSemResposta, never as EVornECFFiscNETErro. A code of 0 or below
    // is no error.
    fsResposta->SetResposta(fiscnet::QuadroResposta(fpRespostaComando));
    if (fsResposta->CodRetorno() > 0) erro = fiscnet::TextoErro(*fsResposta);
  } catch (const Exception&) {
    erro = "Resposta do ECF inválida";
  }
  if (!erro.empty()) {
    const std::string mensagem = "Erro retornado pela Impressora: " + fpModeloStr + "\n\n" + erro;
    if (fsResposta->CodRetorno() > 0) throw EVornECFFiscNETErro(mensagem, fsResposta->CodRetorno(), Valor("NomeErro"));
    throw EVornECFSemResposta(mensagem);
  }
  // Only a reply without error waits fpIntervaloAposComando before returning.
  Sleep(fpIntervaloAposComando);
  return std::string();
}

bool TVornECFFiscNET::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  return fiscnet::RespostaCompleta(retorno);
}

// ---------------------------------------------------------------------------
// Register reads

std::string TVornECFFiscNET::LeRegistrador(const std::string& comando, const std::string& parametro,
                                           const std::string& nome, const std::string& valor,
                                           const std::function<void(const std::string&)>& confere) {
  // A reading changes nothing: one whose reply the line lost, cut or spoiled
  // is simply read again, a few times (a record written from it, such as a
  // document's COO, is not lost to one bad reply). The printer's own refusal
  // is its answer, and is not asked again.
  constexpr int Tentativas = 3;
  // Each pass rebuilds the command, so every retry goes out with a new frame number.
  for (int vez = 1;; ++vez) {
    try {
      Comando(comando);
      fsComando->AddParamString(parametro, nome);
      Envia();
      const std::string v = Valor(valor);
      if (confere) confere(v);
      return v;
    } catch (const EVornECFFiscNETErro& e) {
      // This handler precedes the one for EVornECFSemResposta, its base class, so a printer error
      // is judged by RecusaDaImpressora before the general retry. After three tries the error is
      // passed on.
      if (vez >= Tentativas || RecusaDaImpressora(e)) throw;
    } catch (const EVornECFResultadoDesconhecido&) {
      // An unknown result is passed on at once, without another try.
      throw;
    } catch (const EVornECFSemResposta&) {
      if (vez >= Tentativas) throw;
    }
    // Reached only when another try follows, since the last failure has already rethrown.
    GravaLog(fpModeloStr + ": leitura " + nome + " sem resposta válida, lida de novo");
  }
}

int64_t TVornECFFiscNET::LeInteiro(const std::string& nome) {
  // Trimmed before StrToInt; ConfereInteiro has already proved the trimmed text holds digits only.
  return StrToInt(Trim(LeRegistrador("LeInteiro", "NomeInteiro", nome, "ValorInteiro",
                                     [nome](const std::string& v) { ConfereInteiro(nome, v); })));
}

std::string TVornECFFiscNET::LeTexto(const std::string& nome, const std::function<void(const std::string&)>& confere) {
  return LeRegistrador("LeTexto", "NomeTexto", nome, "ValorTexto", confere);
}

std::string TVornECFFiscNET::LeIdentificacao(const std::string& nome) {
  return LeTexto(nome, [nome](const std::string& v) { ConfereIdentificacao(nome, v); });
}

double TVornECFFiscNET::LeMoeda(const std::string& nome) {
  return fiscnet::ValorMoeda(LeRegistrador("LeMoeda", "NomeDadoMonetario", nome, "ValorMoeda",
                                           [nome](const std::string& v) { ConfereMoeda(nome, v); }));
}

std::string TVornECFFiscNET::LeIndicador(const std::string& nome, const char* valor) {
  return Trim(LeRegistrador("LeIndicador", "NomeIndicador", nome, valor,
                            [nome](const std::string& v) { ConfereInteiro(nome, v); }));
}

TDateTime TVornECFFiscNET::LeData(const std::string& nome) {
  // The date layout is checked after LeRegistrador returns, so a malformed date raises without
  // another read.
  return DataDDMMYYYY(LeRegistrador("LeData", "NomeData", nome, "ValorData"), nome);
}

std::string TVornECFFiscNET::LeContador(const std::string& nome, int digitos) {
  // Filled to the width, never cut: a counter past it is still that number.
  const int64_t valor = LeInteiro(nome);
  const std::string texto = IntToStr(valor);
  return static_cast<int>(texto.size()) >= digitos ? texto : InteiroComZeros(valor, digitos);
}

// ---------------------------------------------------------------------------
// Settling a booking step whose exchange failed

void TVornECFFiscNET::Lancamento(const std::string& operacao, const std::function<void()>& envia,
                                 const TApura& apura) {
  std::exception_ptr falha;
  // Cleared before the step, so only this step's exchange can set it.
  fsQuadroTransmitido = false;
  try {
    envia();
    return;
  } catch (const EVornECFFiscNETErro& e) {
    // The printer's own refusal: it booked nothing.
    if (!fsQuadroTransmitido || RecusaDaImpressora(e)) throw;
    falha = std::current_exception();
  } catch (const std::exception&) {
    // Refused before the frame left (inactive, busy, not sent).
    if (!fsQuadroTransmitido) throw;
    falha = std::current_exception();
  }
  // What the receipt was known to hold may have changed.
  fsItensConhecidos = -1;
  // LiquidaLancamento uses the apura reading to decide whether the step took effect. When it
  // cannot settle the step, the original failure is raised again unchanged.
  if (LiquidaLancamento(operacao, falha, apura)) return;
  std::rethrow_exception(falha);
}

int64_t TVornECFFiscNET::LeCentavos(const std::string& nome) {
  // Converts to whole cents, so "1.234,56", read as 1234.56, gives 123456 and counters compare as
  // integers.
  return static_cast<int64_t>(std::llround(LeMoeda(nome) * 100.0));
}

TVornECFClass::TApura TVornECFFiscNET::ApuraInteiro(const std::string& registrador, int64_t antes, int64_t passo,
                                                    int digitos) {
  // The closure copies every value it needs, so it stays usable after this call returns. Each run
  // reads the register afresh and gives ComparaContador the earlier value, the reading and the
  // expected step.
  return [this, registrador, antes, passo, digitos] {
    return ComparaContador(registrador, antes, LeInteiro(registrador), passo, digitos);
  };
}

TVornECFClass::TApura TVornECFFiscNET::ApuraCentavos(const std::string& registrador, int64_t antesCent,
                                                     int64_t passoCent) {
  return [this, registrador, antesCent, passoCent] {
    return ComparaContador(registrador, antesCent, LeCentavos(registrador), passoCent);
  };
}

TVornECFClass::TApura TVornECFFiscNET::ApuraDocumentoFechado() {
  return [this] {
    const int64_t estado = LeInteiro("EstadoFiscal");
    TLeituraApuracao r;
    r.Leitura = "EstadoFiscal " + IntToStr(estado);
    // EstadoFiscal 1, the free state, counts as done, and each state of an open document counts as
    // not done. Any other value leaves Resultado as TLeituraApuracao starts it.
    if (estado == 1)
      r.Resultado = TApuracao::Feito;
    else if (estado == 2 || estado == 4 || estado == 8 || estado == 16 || estado == 32 || estado == 64 ||
             estado == 128)
      r.Resultado = TApuracao::NaoFeito;
    return r;
  };
}

int64_t TVornECFFiscNET::InteiroAntes(const std::string& registrador) {
  return LeAntesDoLancamento(registrador, [this, &registrador] { return LeInteiro(registrador); });
}

int64_t TVornECFFiscNET::CentavosAntes(const std::string& registrador) {
  return LeAntesDoLancamento(registrador, [this, &registrador] { return LeCentavos(registrador); });
}

// ---------------------------------------------------------------------------
// Activation and state

void TVornECFFiscNET::Ativar() {
  // Only a serial port is accepted, and this check runs before the base Ativar.
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");

  TVornECFClass::Ativar();

  // The cached identity, the rounding mode and the receipt state are cleared so that reads after
  // activation ask the printer again.
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumLojaCache.clear();
  fsModoArredondamento = -1;
  fsComandoVendeItem.clear();
  fsCOOCupom = 0;
  fsItensConhecidos = -1;
  fpDecimaisQtd = 3;
  fpDecimaisPreco = 3;

  try {
    // NumVersao is the first exchange after activation; an empty version stops activation, and a
    // good one refills the version cache.
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
    const std::string marca = LeTexto("Marca");
    fpModeloStr = "FiscNET: " + marca;
    const std::string modelo = LeTexto("Modelo");
    fpModeloStr += " - " + modelo;
    // Model TPF2001 prints 40 columns instead of the 57 set in the constructor.
    if (modelo == "TPF2001") fpColunas = 40;
  } catch (...) {
    // Any failure during activation deactivates before the error is passed on.
    Desativar();
    throw;
  }
}

TVornECFEstado TVornECFFiscNET::Estado() {
  fpEstado = estNaoInicializada;
  if (!fpAtivo) return fpEstado;

  fpEstado = estDesconhecido;
  // Values 1, 2, 4/8/16, 32/64 and 128 map to free, sale, payment, report and non-fiscal; any
  // other value stays unknown.
  switch (LeInteiro("EstadoFiscal")) {
    case 1: fpEstado = estLivre; break;
    case 2: fpEstado = estVenda; break;
    case 4: case 8: case 16: fpEstado = estPagamento; break;
    case 32: case 64: fpEstado = estRelatorio; break;
    case 128: fpEstado = estNaoFiscal; break;
    default: break;
  }
  // A sale is reported as payment while fsEmPagamento is set.
  if (fpEstado == estVenda && fsEmPagamento) fpEstado = estPagamento;

  if (fpEstado == estDesconhecido || fpEstado == estLivre) {
    // Indicators are read only for a free or unknown state. Bit 5 means blocked and is tested
    // before bit 7, which means a Z reduction is required.
    const int64_t indicadores = LeInteiro("Indicadores");
    if (BitLigado(indicadores, 5))
      fpEstado = estBloqueada;
    else if (BitLigado(indicadores, 7))
      fpEstado = estRequerZ;
  }
  return fpEstado;
}

// ---------------------------------------------------------------------------
// Identity

std::string TVornECFFiscNET::NumVersao() {
  // Cached after the first non-empty reply; an empty reply is asked for again next time.
  if (fsVersaoCache.empty()) fsVersaoCache = LeTexto("VersaoSW");
  return fsVersaoCache;
}

std::string TVornECFFiscNET::NumSerie() { return LeIdentificacao("NumeroSerieECF"); }

std::string TVornECFFiscNET::NumECF() {
  // Filled to 4 digits, so 1 gives "0001", and cached like the version.
  if (fsNumECFCache.empty()) fsNumECFCache = LeContador("ECF", 4);
  return fsNumECFCache;
}

std::string TVornECFFiscNET::NumLoja() {
  if (fsNumLojaCache.empty()) fsNumLojaCache = LeContador("Loja", 3);
  return fsNumLojaCache;
}

std::string TVornECFFiscNET::NumCupom() { return LeContador("COO", 6); }
std::string TVornECFFiscNET::CNPJ() { return LeIdentificacao("CNPJ"); }
std::string TVornECFFiscNET::IE() { return LeIdentificacao("IE"); }
std::string TVornECFFiscNET::IM() { return LeTexto("IM"); }
std::string TVornECFFiscNET::Cliche() { return LeTexto("Cliche"); }
std::string TVornECFFiscNET::NumUsuario() {
  // Returns the owner counter as the raw digits read, without LeContador's zero-filling.
  return LeRegistrador("LeInteiro", "NomeInteiro", "ContadorProprietarios", "ValorInteiro",
                       [](const std::string& v) { ConfereInteiro("ContadorProprietarios", v); });
}
TDateTime TVornECFFiscNET::DataHoraSwBasico() { return Now(); }
std::string TVornECFFiscNET::SubModeloECF() { return LeTexto("Modelo"); }

TDateTime TVornECFFiscNET::DataHora() {
  TDateTime data = LeData("Data");
  std::string hora;
  try {
    Comando("LeHora");
    fsComando->AddParamString("NomeHora", "Hora");
    Envia();
    hora = Valor("ValorHora");
  } catch (const Exception&) {
    // The first firmware does not answer the time: the computer's stands in.
    if (NumVersao() != VersaoSemHora) throw;
    // Only firmware VersaoSemHora falls back: the printer's date is kept and the computer supplies
    // only the time of day.
    return data + TimeOf(Now());
  }
  int64_t h = 0, n = 0, s = 0;
  TDateTime t = 0;
  // The fields are taken by position (bytes 1, 4 and 7, two each) from hh:nn:ss and must form a
  // real time.
  if (!TryStrToInt(Copy(hora, 1, 2), h) || !TryStrToInt(Copy(hora, 4, 2), n) || !TryStrToInt(Copy(hora, 7, 2), s) ||
      !TryEncodeTime(static_cast<int>(h), static_cast<int>(n), static_cast<int>(s), 0, t))
    throw EVornECFSemResposta("Hora inválida recebida da impressora em Hora: \"" + hora + "\"");
  return data + t;
}

TDateTime TVornECFFiscNET::DataMovimento() {
  const std::string aberto = LeIndicador("DiaAberto", "ValorTextoIndicador");
  const std::string fechado = LeIndicador("DiaFechado", "ValorTextoIndicador");
  // When neither indicator reads "1", the current date is the movement date; otherwise the day's
  // opening date is.
  if (aberto != "1" && fechado != "1") return LeData("Data");
  return LeData("DataAbertura");
}

// ---------------------------------------------------------------------------
// Counters and totals

double TVornECFFiscNET::Subtotal() { return LeMoeda("TotalDocLiquido"); }
double TVornECFFiscNET::TotalPago() { return LeMoeda("TotalDocValorPago"); }
double TVornECFFiscNET::GrandeTotal() { return LeMoeda("GT"); }
std::string TVornECFFiscNET::NumCRO() { return LeContador("CRO", 6); }
std::string TVornECFFiscNET::NumCCF() { return LeContador("CCF", 6); }
std::string TVornECFFiscNET::NumGNF() { return LeContador("GNF", 6); }
std::string TVornECFFiscNET::NumGRG() { return LeContador("GRG", 6); }
std::string TVornECFFiscNET::NumCDC() { return LeContador("CDC", 6); }
std::string TVornECFFiscNET::NumCRZ() { return LeContador("CRZ", 6); }
std::string TVornECFFiscNET::NumCOOInicioDia() { return LeContador("COOInicioDia", 6); }
int TVornECFFiscNET::NumUltimoItem() { return static_cast<int>(LeInteiro("ContadorDocUltimoItemVendido")); }
double TVornECFFiscNET::VendaBruta() { return LeMoeda("TotalDiaVendaBruta"); }
double TVornECFFiscNET::TotalAcrescimos() { return LeMoeda("TotalDiaAcrescimos"); }
double TVornECFFiscNET::TotalCancelamentos() { return LeMoeda("TotalDiaCancelamentosIcms"); }
double TVornECFFiscNET::TotalDescontos() { return LeMoeda("TotalDiaDescontos"); }
double TVornECFFiscNET::TotalSubstituicaoTributaria() { return LeMoeda("TotalDiaSubstituicaoTributariaICMS"); }
double TVornECFFiscNET::TotalNaoTributado() { return LeMoeda("TotalDiaNaoTributadoICMS"); }
double TVornECFFiscNET::TotalIsencao() { return LeMoeda("TotalDiaIsencaoICMS"); }
double TVornECFFiscNET::TotalAcrescimosISSQN() { return LeMoeda("TotalDiaAcrescimosISSQN"); }
double TVornECFFiscNET::TotalCancelamentosISSQN() { return LeMoeda("TotalDiaCancelamentosISSQN"); }
double TVornECFFiscNET::TotalDescontosISSQN() { return LeMoeda("TotalDiaDescontosISSQN"); }
double TVornECFFiscNET::TotalSubstituicaoTributariaISSQN() { return LeMoeda("TotalDiaSubstituicaoTributariaISSQN"); }
double TVornECFFiscNET::TotalNaoTributadoISSQN() { return LeMoeda("TotalDiaNaoTributadoISSQN"); }
double TVornECFFiscNET::TotalIsencaoISSQN() { return LeMoeda("TotalDiaIsencaoISSQN"); }

// ---------------------------------------------------------------------------
// Sensors and settings

bool TVornECFFiscNET::SensorGaveta() { return LeIndicador("SensorGaveta") == "1"; }
bool TVornECFFiscNET::SensorCheque() { return LeIndicador("SensorCheque") == "1"; }

bool TVornECFFiscNET::SensorPoucoPapel() {
  try {
    return LeIndicador("SensorPoucoPapel") == "1";
  } catch (const Exception&) {
    // Only firmware VersaoSemHora, which lacks this indicator, reads false; on any other firmware
    // the error is raised.
    if (NumVersao() != VersaoSemHora) throw;
    return false;
  }
}

bool TVornECFFiscNET::HorarioVerao() {
  try {
    return LeIndicador("HorarioVerao") == "1";
  } catch (const Exception&) {
    // The same fallback as SensorPoucoPapel: false only on firmware VersaoSemHora.
    if (NumVersao() != VersaoSemHora) throw;
    return false;
  }
}

bool TVornECFFiscNET::Arredonda() {
  if (fsModoArredondamento < 0) {
    try {
      // Read once and kept in fsModoArredondamento, where -1 means not yet read.
      fsModoArredondamento = static_cast<int>(LeInteiro("Arredondamento"));
    } catch (const EVornECFFiscNETErro& e) {
      // A firmware without the register always truncates.
      if (!e.Nome("ErroProtNomeRegistrador")) throw;
      fsModoArredondamento = 1;
    }
  }
  // Modes 0 and 2 round; 1 and any other value do not.
  return fsModoArredondamento == 0 || fsModoArredondamento == 2;
}

// Flips the printer's current setting, so it costs one read before the change.
void TVornECFFiscNET::MudaHorarioVerao() { MudaHorarioVerao(!HorarioVerao()); }

void TVornECFFiscNET::MudaHorarioVerao(bool eHorarioVerao) {
  Comando("AcertaHorarioVerao");
  fsComando->AddParamInteger("EntradaHV", eHorarioVerao ? 1 : 0);
  Envia();
}

void TVornECFFiscNET::RestauraEstadoLivre(bool permiteReducaoZ) {
  // The base restore runs first, and a reset is sent only if the printer is not free afterwards.
  TVornECFClass::RestauraEstadoLivre(permiteReducaoZ);
  if (Estado() == estLivre) return;
  try {
    Comando("ReinicializaEquipamento");
    Envia();
    Sleep(200);
  } catch (const Exception&) {
    // The last resort; what state it leaves is read by the caller.
  }
}

}  // namespace vorn
