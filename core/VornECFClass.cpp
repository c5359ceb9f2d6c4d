// The driver base: construction and destruction, activation, the tables read
// on first use, the not-implemented error and the base behaviour of every
// operation a driver may leave alone (a neutral value, the not-implemented
// error, a refusal, or a call to a related operation).
//
// The command engine lives in VornECFComando.cpp, the wait window in
// VornECFJanela.cpp and the generic document sequences and table lookups in
// VornECFSequencias.cpp.
#include "core/VornECFClass.h"

#include <cmath>

#include "core/VornNumeros.h"

#include "core/VornECF.h"
#include "core/VornMensagens.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// One string shared by EnderecoForum and DefineEnderecoForum. As a function-local static it is
// built on the first call, so a read from another file's static initialisation still finds it set.
std::string& EnderecoForumAtual() {
  static std::string endereco = "https://forum.vornecf.org";
  return endereco;
}

}  // namespace

// The text is trimmed and upper-cased first, so " a " counts as a surcharge while "AA" or "+" does
// not.
bool TextoDeAcrescimo(const std::string& descontoAcrescimo) { return UpperCase(Trim(descontoAcrescimo)) == "A"; }

bool AcrescimoNoItem(double valorDescontoAcrescimo, const std::string& descontoAcrescimo) {
  // Written as a negated comparison so that a NaN value also lands here: no value means no sign to
  // check, and any text, even garbage, returns false.
  if (!(valorDescontoAcrescimo > 0)) return false;
  if (TextoDeAcrescimo(descontoAcrescimo)) return true;
  const std::string sinal = UpperCase(Trim(descontoAcrescimo));
  if (sinal.empty() || sinal == "D") return false;
  // Raised only when there is a value and the text is neither A, D nor empty. A control byte
  // (below 32) or DEL makes the message show the text hex-escaped. Bytes from 128 up count as
  // visible, so accented text is quoted as it is.
  bool visivel = true;
  for (unsigned char c : descontoAcrescimo) visivel = visivel && c >= 32 && c != 127;
  throw EVornECFCMDInvalido("Valor inválido para o campo DescontoAcrescimo: " +
                            (visivel ? descontoAcrescimo : EscapaHexa(descontoAcrescimo)) +
                            " (\"D\" para desconto ou \"A\" para acréscimo)");
}

const std::string& EnderecoForum() {
  return EnderecoForumAtual();
}

void DefineEnderecoForum(const std::string& endereco) {
  EnderecoForumAtual() = endereco;
}

// ---- construction ----

TVornECFClass::TVornECFClass(TComponent* AOwner) {
  // The driver reads its device, font and colour from the owner below, so a non-TVornECF owner is
  // refused before any field is set.
  auto* dono = dynamic_cast<TVornECF*>(AOwner);
  if (!dono) throw Exception("Essa Classe deve ser instanciada por TVornECF");

  fpOwner = dono;
  // The device belongs to the owner and is only borrowed. The destructor just drops the pointer
  // and never frees it.
  fpDevice = dono->Device();
  // Every model starts from the plain line settings; each driver then sets
  // what its printer needs.
  fpDevice->RestauraPadroes();

  // Keeps the address of the owner's font, not a copy, so the owner must outlive this driver.
  fpFormMsgFonte = &dono->FormMsgFonte();
  fpFormMsgColor = dono->FormMsgColor();

  fpReTentar = true;
  fpBloqueiaMouseTeclado = true;
  fpExibeMensagem = true;
  fpTempoInicioMsg = 3;
  fpIntervaloAposComando = 100;
  // The message settings carry %s and %d placeholders, filled in when the message is shown.
  fpMsgAguarde = "Aguardando a resposta da Impressora: %d segundos";
  fpMsgTrabalhando = "Impressora está trabalhando";
  fpMsgRelatorio = "Imprimindo %s  %dª Via ";
  fpPausaRelatorio = 5;
  fpLinhasEntreCupons = 7;
  fpMaxLinhasBuffer = 0;
  fpMsgPausaRelatorio = "Destaque a %dª via, <ENTER> proxima, %d seg.";
  fpMsgPoucoPapel = 30;
  fpDescricaoGrande = false;
  fpOperador.clear();
  fpArredondaPorQtd = false;
  fpDecimaisPreco = 3;
  fpDecimaisQtd = 3;
  fpArqLOG.clear();

  // Starts inactive and uninitialised. Ativar and Desativar are the only places here that move
  // these two fields.
  fpAtivo = false;
  fpEstado = estNaoInicializada;
  fpColunas = 48;
  fpModeloStr = "Não Definido";
  fpRFDID.clear();
  fpMFD = false;
  fpImpressoraTermica = false;
  fpAguardaImpressao = false;
  fpAguardandoResposta = false;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fpOperacaoLog.clear();
  fpUltimoAvisoPoucoPapel = 0;

  // Unlike the tables, these two exist from construction, so Consumidor() and CodBarras() never
  // answer null.
  fpConsumidor = std::make_unique<TVornECFConsumidor>();
  fpCodBarras = std::make_unique<TVornECFCodBarras>();
}

TVornECFClass::~TVornECFClass() {
  // The component deactivates through the full driver before freeing it; this
  // is the last guard, and a destructor must not throw.
  try {
    // The qualified call runs the base version: the port is closed only if fpAtivo is still set.
    // Any failure is swallowed here.
    TVornECFClass::Desativar();
  } catch (...) {
  }
  fpDevice = nullptr;
}

// Goes through the virtual Ativar/Desativar, so a driver's override takes part.
void TVornECFClass::SetAtivo(bool v) {
  if (v)
    Ativar();
  else
    Desativar();
}

// The time-out lives on the device, not in the driver; the driver keeps no copy.
int TVornECFClass::TimeOut() const {
  return fpDevice->TimeOut();
}

void TVornECFClass::SetTimeOut(int v) {
  fpDevice->SetTimeOut(v);
}

// ---- tables read on first use ----

namespace {

// Runs the reader when the list does not exist yet. A reader that fails
// leaves no half-read list behind, so the next use reads the printer again.
template <class L, class Leitor>
L* TabelaSobDemanda(std::unique_ptr<L>& lista, Leitor leitor) {
  // The reader is expected to fill `lista` (each base Ler* creates an empty list). A reader that
  // returns without doing so leaves the result null, which callers must check. Once a list exists,
  // later calls return it without asking the printer.
  if (!lista) {
    try {
      leitor();
    } catch (...) {
      // Drops whatever the failed reader had built, so a half-read table is never returned; the
      // next call reads again.
      lista.reset();
      throw;
    }
  }
  return lista.get();
}

}  // namespace

// Each accessor pairs its list with its virtual reader. A driver override of Ler* fills the same
// member that the accessor hands out.
TVornECFAliquotas* TVornECFClass::Aliquotas() {
  return TabelaSobDemanda(fpAliquotas, [this] { LerAliquotas(); });
}

TVornECFFormasPagamento* TVornECFClass::FormasPagamento() {
  return TabelaSobDemanda(fpFormasPagamento, [this] { LerFormasPagamento(); });
}

TVornECFComprovantesNaoFiscais* TVornECFClass::ComprovantesNaoFiscais() {
  return TabelaSobDemanda(fpComprovantesNaoFiscais, [this] { LerComprovantesNaoFiscais(); });
}

TVornECFRelatoriosGerenciais* TVornECFClass::RelatoriosGerenciais() {
  return TabelaSobDemanda(fpRelatoriosGerenciais, [this] { LerRelatoriosGerenciais(); });
}

TVornECFUnidadesMedida* TVornECFClass::UnidadesMedida() {
  return TabelaSobDemanda(fpUnidadesMedida, [this] { LerUnidadesMedida(); });
}

// ---- errors ----

void TVornECFClass::ErroNaoImplementado(const std::string& nomeProcedure) {
  // The forum address is appended after Fmt rather than passed through it, so any '%' in that
  // setting is never taken as a format code.
  throw EVornECFCMDInvalido(Fmt("Procedure: %s \r\n não implementada para a Impressora: %s\r\n\r\n"
                                "Ajude no desenvolvimento do VornECF. \r\nAcesse nosso Forum em: ",
                                nomeProcedure, DescricaoModelo()) +
                            EnderecoForum());
}

void TVornECFClass::DoErro(const EVornECFCMDInvalido& e) {
  // `throw e` throws a copy of the static type EVornECFCMDInvalido, whatever object was passed.
  throw e;
}

// ---- identity and counters ----

std::string TVornECFClass::DescricaoModelo() {
  // E.g. "Não Definido" right after construction, or "Não Definido MFD" once a driver sets fpMFD.
  return fpMFD ? fpModeloStr + " MFD" : fpModeloStr;
}

// From here the base answers neutral values without talking to the printer. The time readings
// answer Now(), the numbers "" or "001", the reduction count "00000", and the totals 0.
TDateTime TVornECFClass::DataHora() { return Now(); }
std::string TVornECFClass::NumCupom() { return ""; }
std::string TVornECFClass::NumECF() { return "001"; }
std::string TVornECFClass::NumLoja() { return "001"; }
std::string TVornECFClass::NumSerie() { return ""; }
std::string TVornECFClass::NumVersao() { return ""; }
double TVornECFClass::Subtotal() { return 0; }
double TVornECFClass::TotalPago() { return 0; }
std::string TVornECFClass::CNPJ() { return ""; }
std::string TVornECFClass::IE() { return ""; }
std::string TVornECFClass::IM() { return ""; }
std::string TVornECFClass::Cliche() { return ""; }
std::string TVornECFClass::NumUsuario() { return ""; }
TDateTime TVornECFClass::DataHoraSwBasico() { return Now(); }
std::string TVornECFClass::SubModeloECF() { return ""; }
std::string TVornECFClass::PAF() { return ""; }
TDateTime TVornECFClass::DataMovimento() { return Now(); }
double TVornECFClass::GrandeTotal() { return 0; }
std::string TVornECFClass::NumCRO() { return "001"; }
std::string TVornECFClass::NumCCF() { return ""; }
std::string TVornECFClass::NumGNF() { return ""; }
std::string TVornECFClass::NumGRG() { return ""; }
std::string TVornECFClass::NumCDC() { return ""; }
std::string TVornECFClass::NumCRZ() { return "00000"; }
double TVornECFClass::VendaBruta() { return 0; }
double TVornECFClass::TotalAcrescimos() { return 0; }
double TVornECFClass::TotalCancelamentos() { return 0; }
double TVornECFClass::TotalDescontos() { return 0; }
double TVornECFClass::TotalSubstituicaoTributaria() { return 0; }
double TVornECFClass::TotalNaoTributado() { return 0; }
double TVornECFClass::TotalIsencao() { return 0; }

// Only EVornECFCMDInvalido, the type ErroNaoImplementado raises, turns into zero. Any other
// failure of the totals reading passes on.
double TVornECFClass::TotalNaoFiscal() {
  // A printer without the totals reading has none to give: zero. A read the
  // printer or the line fails reaches the caller, since a zero would pass
  // for a day without withdrawals or supplies.
  try {
    LerTotaisComprovanteNaoFiscal();
  } catch (const EVornECFCMDInvalido&) {
    return 0;
  }
  double total = 0;
  // The reading comes first, then the list. If the list is absent it is read now through
  // LerComprovantesNaoFiscais. E.g. entries with totals 10.00 and 5.50 give 15.50; a null list
  // gives 0.
  if (TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais())
    for (const auto& cnf : *lista) total += cnf->Total;
  return total;
}

double TVornECFClass::TotalAcrescimosISSQN() { return 0; }
double TVornECFClass::TotalCancelamentosISSQN() { return 0; }
double TVornECFClass::TotalDescontosISSQN() { return 0; }
double TVornECFClass::TotalIsencaoISSQN() { return 0; }
double TVornECFClass::TotalNaoTributadoISSQN() { return 0; }
double TVornECFClass::TotalSubstituicaoTributariaISSQN() { return 0; }
std::string TVornECFClass::NumCOOInicioDia() { return ""; }
int TVornECFClass::NumUltimoItem() { return 0; }
// Always raises, since ErroNaoImplementado does not return.
std::string TVornECFClass::DadosUltimaReducaoZ() { ErroNaoImplementado("DadosUltimaReducaoZ"); }
// The base answers from memory: fpEstado is set only by the constructor, Ativar and Desativar.
TVornECFEstado TVornECFClass::Estado() { return fpEstado; }

// Only Estado and the trimmed COO are filled. UltimoItem, Subtotal and TotalPago keep their -1
// "cannot tell" defaults, which ItemNaoFiscalRegistrado relies on.
TVornECFSituacao TVornECFClass::SituacaoDocumento() {
  TVornECFSituacao s;
  s.Estado = Estado();
  s.COO = Trim(NumCupom());
  return s;
}

void TVornECFClass::RegistraItemEnviado(int64_t qtd, int casasQtd, int64_t preco, int casasPreco, bool arredonda) {
  // The struct is reset first, so a discount or surcharge flag from the previous item never
  // carries over to this one.
  fpItemEnviado = TVornECFItemEnviado{};
  fpItemEnviado.Valido = true;
  fpItemEnviado.Qtd = qtd;
  fpItemEnviado.CasasQtd = casasQtd;
  fpItemEnviado.Preco = preco;
  fpItemEnviado.CasasPreco = casasPreco;
  fpItemEnviado.TotalCent = TotalItemCentavos(qtd, casasQtd, preco, casasPreco, arredonda);
}

// Leaves Valido alone. Called before RegistraItemEnviado, the figures stay behind an invalid
// record, and that later call wipes them.
void TVornECFClass::RegistraDescontoAcrescimoEnviado(int64_t centavos) {
  fpItemEnviado.TemDescontoAcrescimo = true;
  fpItemEnviado.DescontoAcrescimoCent = centavos;
}

void TVornECFClass::ErroEstadoDesconhecido(std::exception_ptr falha) {
  std::string causa;
  // The failure is rethrown only to read its message. An exception not derived from std::exception
  // adds no cause, and the message is then the fixed text alone.
  try {
    std::rethrow_exception(falha);
  } catch (const std::exception& e) {
    causa = MensagemDe(e);
  } catch (...) {
  }
  throw EVornECFResultadoDesconhecido(std::string(MsgEstadoDocumentoDesconhecido) +
                                      (causa.empty() ? "" : "\n\n" + causa));
}

void TVornECFClass::ReenviaSeOOperadorPedir(std::exception_ptr falha, bool handshakePerdido) {
  std::string mensagem;
  try {
    // Only std::exception is caught. Any other type leaves straight from this rethrow, unchanged.
    std::rethrow_exception(falha);
  } catch (const std::exception& e) {
    mensagem = MensagemDe(e);
  }
  // Returns normally only when the handshake was lost and the operator answers yes. In every other
  // case the original failure is raised again.
  if (!handshakePerdido || !PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK"))
    std::rethrow_exception(falha);
}

// E.g. "Subtotal 1500 -> 1200" is Feito, 1500 -> 1500 is NaoFeito, and 1500 -> 1600 keeps the
// default Desconhecido.
TVornECFClass::TLeituraApuracao TVornECFClass::ComparaQueda(const std::string& campo, int64_t antes, int64_t depois) {
  TLeituraApuracao r;
  r.Leitura = campo + " " + IntToStr(antes) + " -> " + IntToStr(depois);
  if (depois == antes)
    r.Resultado = TApuracao::NaoFeito;
  else if (depois < antes)
    r.Resultado = TApuracao::Feito;
  return r;
}

bool TVornECFClass::LiquidaLancamento(const std::string& operacao, std::exception_ptr falha, const TApura& apura) {
  TLeituraApuracao r;
  try {
    // Only std::exception from the reading becomes Desconhecido. Other types leave without a log
    // line.
    r = apura();
  } catch (const std::exception& e) {
    r.Resultado = TApuracao::Desconhecido;
    r.Leitura = "leitura falhou: " + MensagemDe(e);
  }
  // The reading is shown in parentheses only when apura wrote one.
  const std::string leitura = r.Leitura.empty() ? std::string() : " (" + r.Leitura + ")";
  switch (r.Resultado) {
    case TApuracao::Feito:
      GravaLog(DescricaoModelo() + ": " + operacao + " executado pela impressora" + leitura +
               "; apenas a resposta se perdeu");
      return true;
    case TApuracao::NaoFeito:
      GravaLog(DescricaoModelo() + ": " + operacao + " não executado pela impressora" + leitura);
      return false;
    case TApuracao::Desconhecido:
      break;
  }
  // Only Desconhecido reaches here. ErroEstadoDesconhecido always raises, so this function never
  // falls off its end.
  GravaLog(DescricaoModelo() + ": " + operacao + " de resultado desconhecido" + leitura);
  try {
    ErroEstadoDesconhecido(falha);
  } catch (const EVornECFSemResposta& e) {
    // Raised outside the exchange: the log gets its ERRO block here.
    RegistraErroLog(e.Message());
    throw;
  }
}

namespace {

// The entries of a table just read that `igual` accepts; a table that could
// not be read raises, for a count of nothing would read as "not written".
template <class Lista, class Igual>
int64_t ContaIguais(const Lista* lista, const std::string& tabela, const std::string& modelo, Igual igual) {
  // A null list means the read produced no table. Counting it as zero would look like "not
  // written", so it raises instead.
  if (!lista)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + modelo + "\r\n\r\nA tabela de " + tabela +
                              " não pôde ser lida");
  int64_t n = 0;
  // Null entries are skipped rather than counted.
  for (const auto& e : *lista)
    if (e && igual(*e)) ++n;
  return n;
}

}  // namespace

int64_t TVornECFClass::ContaAliquotasIguais(char tipo, int64_t centesimos) {
  // Calls LerAliquotas directly instead of going through Aliquotas(), so the table is read from
  // the printer again each time and replaces the cached one.
  LerAliquotas();
  return ContaIguais(fpAliquotas.get(), "Alíquotas", fpModeloStr, [tipo, centesimos](const TVornECFAliquota& a) {
    // Compared in whole hundredths: a rate stored as 17.999999 gives llround(1799.9999) = 1800 and
    // matches a requested 1800.
    return a.Tipo() == tipo && std::llround(a.Aliquota * 100.0) == centesimos;
  });
}

int64_t TVornECFClass::ContaFormasPagamentoIguais(const std::string& descricao) {
  LerFormasPagamento();
  // Both sides are trimmed, so "Dinheiro " matches "Dinheiro". The comparison stays
  // case-sensitive.
  const std::string procurada = Trim(descricao);
  return ContaIguais(fpFormasPagamento.get(), "Formas de Pagamento", fpModeloStr,
                     [&procurada](const TVornECFFormaPagamento& f) { return Trim(f.Descricao) == procurada; });
}

int64_t TVornECFClass::ContaComprovantesNaoFiscaisIguais(const std::string& descricao) {
  LerComprovantesNaoFiscais();
  const std::string procurada = Trim(descricao);
  return ContaIguais(fpComprovantesNaoFiscais.get(), "Comprovantes Não Fiscais", fpModeloStr,
                     [&procurada](const TVornECFComprovanteNaoFiscal& c) { return Trim(c.Descricao) == procurada; });
}

TVornECFClass::TLeituraApuracao TVornECFClass::ComparaContador(const std::string& campo, int64_t antes, int64_t depois,
                                                               int64_t passo, int digitos) {
  TLeituraApuracao r;
  r.Leitura = campo + " " + IntToStr(antes) + " -> " + IntToStr(depois);
  // E.g. antes 41, passo 1: esperado 42. Without a width the comparison is a plain sum.
  int64_t esperado = antes + passo;
  // Under a width not known, a counter that shows all nines (at least three)
  // may be that wide and go round, or be wider and carry on: both are done.
  const int64_t seguinte = esperado;
  const bool presumida = digitos == LarguraDesconhecida;
  // E.g. antes 9999: width 3 tests 999 (no match), width 4 tests 9999 (match), then 99999 is above
  // antes and the loop stops, leaving digitos 4. A value such as 1234 matches nothing, and digitos
  // stays 0.
  if (presumida) {
    digitos = 0;
    int64_t noves = 999;
    for (int largura = 3; largura < 18 && noves <= antes; ++largura, noves = noves * 10 + 9)
      if (antes == noves) digitos = largura;
  }
  // Widths below 18 keep the power of ten within int64. A zero or negative step never wraps.
  if (digitos > 0 && digitos < 18 && passo > 0) {
    int64_t volta = 1;
    for (int i = 0; i < digitos; ++i) volta *= 10;
    // The printer shows only the counter's last digits.
    if (antes >= 0 && antes < volta) esperado %= volta;
  }
  // Unchanged wins first, even when passo is 0. Under a presumed width, both 0 and 10000 after
  // 9999 count as done. Any other value stays Desconhecido.
  if (depois == antes)
    r.Resultado = TApuracao::NaoFeito;
  else if (depois == esperado || (presumida && depois == seguinte))
    r.Resultado = TApuracao::Feito;
  return r;
}

TVornECFEstado TVornECFClass::EstadoECOOAposRecusa(std::exception_ptr falha) {
  TVornECFEstado e = estDesconhecido;
  try {
    // NumCupom's answer is discarded: only the fact that the printer answered it matters. A
    // failure of either reading, or an unknown state, raises.
    e = Estado();
    (void)NumCupom();
  } catch (const std::exception&) {
    e = estDesconhecido;
  }
  if (e == estDesconhecido) ErroEstadoDesconhecido(falha);
  return e;
}

bool TVornECFClass::ItemNaoFiscalRegistrado(std::exception_ptr falha, double valor) {
  const TVornECFSituacao s = SituacaoAposFalha(falha);
  if (s.Estado != estNaoFiscal) return false;
  // The printer cannot say what the receipt holds: it is left as it is.
  if (s.Subtotal < 0) ErroEstadoDesconhecido(falha);
  // Half a cent of slack for the double subtotal: valor 10.00 and subtotal 9.996 give 10.001,
  // counted as booked.
  return s.Subtotal + 0.005 >= valor;
}

TVornECFSituacao TVornECFClass::SituacaoAposFalha(std::exception_ptr falha) {
  try {
    // ErroEstadoDesconhecido never returns, so the catch branch needs no return of its own.
    return SituacaoDocumento();
  } catch (const std::exception&) {
    // Nothing can be known: the document is left as it is, and the caller
    // learns that its state is unknown.
    ErroEstadoDesconhecido(falha);
  }
}

TVornECFEstado TVornECFClass::EstadoAposFalha(std::exception_ptr falha) { return SituacaoAposFalha(falha).Estado; }

bool TVornECFClass::DocumentoFinalizado(std::exception_ptr falha) {
  const TVornECFEstado e = EstadoAposFalha(falha);
  // Any state other than an open document counts as finished. An estDesconhecido that
  // SituacaoDocumento returns without raising counts as not finished.
  return e != estVenda && e != estPagamento && e != estNaoFiscal && e != estRelatorio && e != estDesconhecido;
}
bool TVornECFClass::SensorGaveta() { return false; }
bool TVornECFClass::SensorPoucoPapel() { return false; }
bool TVornECFClass::HorarioVerao() { return false; }
bool TVornECFClass::Arredonda() { return false; }
// The cheque sensor defaults to present, unlike the other sensors.
bool TVornECFClass::SensorCheque() { return true; }

// ---- command engine hooks a driver supplies ----

std::string TVornECFClass::EnviaComando_ECF(const std::string&) { ErroNaoImplementado("EnviaComando_ECF"); }

bool TVornECFClass::VerificaFimLeitura(std::string&, TDateTime&) {
  // Raises a plain Exception rather than EVornECFCMDInvalido, so handlers that treat the
  // not-implemented error as "no value" do not catch it.
  throw Exception(Fmt("Erro Function VerificaFimLeitura não implementada em %s ", DescricaoModelo()));
}

bool TVornECFClass::VerificaFimImpressao(TDateTime&) {
  // Ignores the deadline and only asks the device whether it is ready within 1.
  return EmLinha(1);
}

// ---- activation ----

void TVornECFClass::Ativar() {
  // Repeated calls do nothing. The port opens before the flags change, so a failing AbrePorta
  // leaves the driver inactive. The state is unknown until the printer is read.
  if (fpAtivo) return;
  fpDevice->AbrePorta();
  fpEstado = estDesconhecido;
  fpAtivo = true;
}

void TVornECFClass::Desativar() {
  // The port closes first; if FechaPorta raises, fpAtivo stays true and a later Desativar tries
  // again.
  if (!fpAtivo) return;
  fpDevice->FechaPorta();
  fpEstado = estNaoInicializada;
  fpAtivo = false;
}

// ---- tables ----

void TVornECFClass::LerAliquotas() { fpAliquotas = std::make_unique<TVornECFAliquotas>(); }
void TVornECFClass::LerTotaisAliquota() { ErroNaoImplementado("LerTotaisAliquota"); }
void TVornECFClass::ProgramaAliquota(double, char, const std::string&) { ErroNaoImplementado("ProgramaAliquota"); }

// Each base reader builds a fresh empty list, replacing any earlier one, so on the base the table
// accessors answer an empty, non-null list.
void TVornECFClass::LerFormasPagamento() { fpFormasPagamento = std::make_unique<TVornECFFormasPagamento>(); }
void TVornECFClass::LerTotaisFormaPagamento() { ErroNaoImplementado("LerTotaisFormaPagamento"); }
void TVornECFClass::ProgramaFormaPagamento(std::string&, bool, const std::string&) {
  ErroNaoImplementado("ProgramaFormaPagamento");
}

void TVornECFClass::LerRelatoriosGerenciais() {
  fpRelatoriosGerenciais = std::make_unique<TVornECFRelatoriosGerenciais>();
}
void TVornECFClass::ProgramaRelatorioGerencial(std::string&, const std::string&) {
  ErroNaoImplementado("ProgramaRelatóriosGerenciais");
}

void TVornECFClass::LerComprovantesNaoFiscais() {
  fpComprovantesNaoFiscais = std::make_unique<TVornECFComprovantesNaoFiscais>();
}
void TVornECFClass::LerTotaisComprovanteNaoFiscal() { ErroNaoImplementado("LerTotaisComprovanteNaoFiscal"); }
void TVornECFClass::ProgramaComprovanteNaoFiscal(std::string&, const std::string&, const std::string&) {
  ErroNaoImplementado("ProgramaComprovanteNaoFiscal");
}

void TVornECFClass::LerUnidadesMedida() { fpUnidadesMedida = std::make_unique<TVornECFUnidadesMedida>(); }
void TVornECFClass::ProgramaUnidadeMedida(std::string&) { ErroNaoImplementado("ProgramaUnidadeMedida"); }

// Every readiness check here ends in the device's AguardaPronto with the given time-out.
bool TVornECFClass::EmLinha(int timeOut) {
  return fpDevice->AguardaPronto(timeOut);
}

// ---- fiscal receipt ----

void TVornECFClass::AbreCupom() { ErroNaoImplementado("AbreCupom"); }
void TVornECFClass::LegendaInmetroProximoItem() { ErroNaoImplementado("LegendaInmetroProximoItem"); }
// The fiscal receipt steps have no base behaviour: each raises the not-implemented error naming
// itself.
void TVornECFClass::VendeItem(const std::string&, const std::string&, const std::string&, double, double, double,
                              const std::string&, const std::string&, const std::string&) {
  ErroNaoImplementado("VendeItem");
}
void TVornECFClass::DescontoAcrescimoItemAnterior(double, const std::string&, const std::string&) {
  ErroNaoImplementado("DescontoAcrescimoItemAnterior");
}
void TVornECFClass::SubtotalizaCupom(double, const std::string&) { ErroNaoImplementado("SubtotalizaCupom"); }
void TVornECFClass::CancelaDescontoAcrescimoSubTotal(char) {
  ErroNaoImplementado("CancelaDescontoAcrescimoSubTotal");
}
void TVornECFClass::EfetuaPagamento(const std::string&, double, const std::string&, bool) {
  ErroNaoImplementado("EfetuaPagamento");
}
void TVornECFClass::EstornaPagamento(const std::string&, const std::string&, double, const std::string&) {
  ErroNaoImplementado("EstornaPagamento");
}
void TVornECFClass::FechaCupom(const std::string&, int) { ErroNaoImplementado("FechaCupom"); }
void TVornECFClass::CancelaCupom() { ErroNaoImplementado("CancelaCupom"); }
void TVornECFClass::CancelaItemVendido(int) { ErroNaoImplementado("CancelaItemVendido"); }
void TVornECFClass::CancelaItemVendidoParcial(int, double) { ErroNaoImplementado("CancelaItemVendidoParcial"); }
void TVornECFClass::CancelaDescontoAcrescimoItem(int) { ErroNaoImplementado("CancelaDescontoAcrescimoItem"); }

// ---- non-fiscal receipt: by default the fiscal receipt's own steps ----

void TVornECFClass::AbreNaoFiscal(const std::string&) { ErroNaoImplementado("AbreNaoFiscal"); }
void TVornECFClass::RegistraItemNaoFiscal(const std::string&, double, const std::string&) {
  ErroNaoImplementado("RegistraItemNaoFiscal");
}
void TVornECFClass::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  // These delegate to the virtual fiscal steps, so a driver that overrides only the fiscal step
  // serves both receipt kinds.
  SubtotalizaCupom(descontoAcrescimo, mensagemRodape);
}
void TVornECFClass::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                             const std::string& observacao, bool imprimeVinculado) {
  EfetuaPagamento(codFormaPagto, valor, observacao, imprimeVinculado);
}
void TVornECFClass::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  FechaCupom(observacao, codigoExtra);
}
void TVornECFClass::CancelaNaoFiscal() { CancelaCupom(); }
void TVornECFClass::Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                               const std::string& descricaoFPG) {
  // A supply is one whole non-fiscal receipt, built by EmiteComprovanteNaoFiscalDescricao from
  // descriptions rather than codes.
  EmiteComprovanteNaoFiscalDescricao(obs, descricaoCNF, valor, descricaoFPG);
}

// ---- drawer, readings, reports and linked receipts ----

void TVornECFClass::AbreGaveta() {
  // A refusal worded as "does not handle", raised as the same exception type as the
  // not-implemented error.
  DoErro(EVornECFCMDInvalido(Fmt("A Impressora %s não manipula Gavetas", DescricaoModelo())));
}
void TVornECFClass::LeituraX() { ErroNaoImplementado("LeituraX"); }
void TVornECFClass::LeituraXSerial(TLinhas&) { ErroNaoImplementado("LeituraXSerial"); }
void TVornECFClass::ReducaoZ(TDateTime) { ErroNaoImplementado("ReducaoZ"); }
void TVornECFClass::AbreRelatorioGerencial(int) { ErroNaoImplementado("AbreRelatorioGerencial"); }
void TVornECFClass::LinhaRelatorioGerencial(const std::string&, int) {
  ErroNaoImplementado("LinhaRelatorioGerencial");
}
void TVornECFClass::AbreCupomVinculado(const std::string&, const std::string&, const std::string&, double) {
  ErroNaoImplementado("AbreCupomVinculado");
}
void TVornECFClass::LinhaCupomVinculado(const std::string&) { ErroNaoImplementado("LinhaCupomVinculado"); }
void TVornECFClass::FechaRelatorio() { ErroNaoImplementado("FechaRelatorio"); }

// ---- cheques and printer settings ----

void TVornECFClass::ImprimeCheque(const std::string&, double, const std::string&, const std::string&, TDateTime,
                                  const std::string&) {
  DoErro(EVornECFCMDInvalido(
      Fmt("Rotina de Impressão de Cheques não implementada para Impressora %s ", DescricaoModelo())));
}
void TVornECFClass::CancelaImpressaoCheque() { ErroNaoImplementado("CancelaImpressaoCheque"); }
std::string TVornECFClass::LeituraCMC7() {
  DoErro(EVornECFCMDInvalido(
      Fmt("Rotina de Leitura de CMC7 de Cheques não implementada para Impressora %s ", DescricaoModelo())));
}
void TVornECFClass::MudaHorarioVerao() { ErroNaoImplementado("MudaHorarioVerao"); }
// The overloads name themselves differently, so the message tells which one was called.
void TVornECFClass::MudaHorarioVerao(bool) { ErroNaoImplementado("MudaHorarioVerao(EHorarioVerao: Boolean)"); }
void TVornECFClass::MudaArredondamento(bool) { ErroNaoImplementado("MudaArredondamento"); }
void TVornECFClass::ImpactoAgulhas(int) {
  DoErro(EVornECFCMDInvalido(
      Fmt("A Impressora %s não permite ajustar o Impacto das Agulhas", DescricaoModelo())));
}

// ---- fiscal memory and electronic journal ----

void TVornECFClass::LeituraMemoriaFiscal(TDateTime, TDateTime, bool) { ErroNaoImplementado("LeituraMemoriaFiscal"); }
// The date-range and number-range overloads share one message name, so the error does not say
// which one was used.
void TVornECFClass::LeituraMemoriaFiscal(int, int, bool) { ErroNaoImplementado("LeituraMemoriaFiscal"); }
void TVornECFClass::LeituraMemoriaFiscalSerial(TDateTime, TDateTime, TLinhas&, bool) {
  ErroNaoImplementado("LeituraMemoriaFiscalSerial");
}
void TVornECFClass::LeituraMemoriaFiscalSerial(int, int, TLinhas&, bool) {
  ErroNaoImplementado("LeituraMemoriaFiscalSerial");
}
void TVornECFClass::LeituraMFDSerial(TDateTime, TDateTime, TLinhas&, TVornECFTiposDocumento) {
  ErroNaoImplementado("LeituraMFDSerial");
}
void TVornECFClass::LeituraMFDSerial(int, int, TLinhas&, TVornECFTiposDocumento) {
  ErroNaoImplementado("LeituraMFDSerial");
}
void TVornECFClass::EspelhoMFD_DLL(TDateTime, TDateTime, const std::string&, TVornECFTiposDocumento) {
  ErroNaoImplementado("EspelhoMFD_DLL");
}
void TVornECFClass::EspelhoMFD_DLL(int, int, const std::string&, TVornECFTiposDocumento) {
  ErroNaoImplementado("EspelhoMFD_DLL");
}
void TVornECFClass::ArquivoMFD_DLL(TDateTime, TDateTime, const std::string&, TVornECFTiposDocumento) {
  ErroNaoImplementado("ArquivoMFD_DLL");
}
void TVornECFClass::ArquivoMFD_DLL(int, int, const std::string&, TVornECFTiposDocumento) {
  ErroNaoImplementado("ArquivoMFD_DLL");
}

// ---- identification ----

void TVornECFClass::IdentificaOperador(const std::string&) {}
void TVornECFClass::IdentificaPAF(const std::string&, const std::string&) { ErroNaoImplementado("IdentificaPAF"); }
std::string TVornECFClass::RetornaInfoECF(const std::string&) { ErroNaoImplementado("RetornaInfoECF"); }
// Raises before `resposta` is touched.
bool TVornECFClass::DecodificaTexto(char, const std::string&, std::string&) {
  ErroNaoImplementado("DecodificaTexto");
}

}  // namespace vorn
