// Receipts, non-fiscal receipts, reports, readings and the drawer of the
// ICash driver.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/LeituraRepetida.h"
#include "drivers/icash/ICashProtocolo.h"
#include "drivers/icash/VornECFICash.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {
std::string Texto(const std::string& texto, int largura) { return CompletaDireita(TextoCampo(texto), largura); }

// A free text of several lines: every control byte but the line ends becomes
// a blank, so no byte can end or shift the frame of a line.
std::string TextoCampoLinhas(const std::string& texto) {
  std::string r;
  for (char c : texto) {
    if (c == '\r') continue;
    r += (c == '\n') ? std::string(1, c) : TextoCampo(std::string(1, c));
  }
  return r;
}

std::string DescontoSubtotal(double valor, const std::string& campo) {
  return std::string(valor > 0 ? "4" : "2") + "0000" + CampoNumerico(std::fabs(valor), 100, 12, campo);
}
}  // namespace

// ---------------------------------------------------------------------------
// Booking steps settled by the printer's books

std::string TVornECFICash::EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao,
                                           const TApura& apura) {
  for (;;) {
    std::exception_ptr falha;
    bool handshakePerdido = false;
    {
      AoSair fim([this] { fsEmLancamento = false; });
      fsEmLancamento = true;
      fsQuadroTransmitido = fsRecusado = fsHandshakePerdido = false;
      try {
        return EnviaComandoTimeOut(cmd, timeOut);
      } catch (const std::exception&) {
        // Refused before the frame left (inactive, busy), or refused by the
        // printer itself: it has nothing of the command.
        if (!fsQuadroTransmitido || fsRecusado) throw;
        falha = std::current_exception();
        handshakePerdido = fsHandshakePerdido;
      }
    }
    // The figures kept from before describe a receipt this failure may have
    // changed: whatever follows reads them again.
    EsqueceFiguras();
    if (LiquidaLancamento(operacao, falha, apura)) return std::string();
    // Not carried out. A lost handshake is the operator's to retry, now that
    // sending again cannot book the step twice; anything else passes on.
    ReenviaSeOOperadorPedir(falha, handshakePerdido);
  }
}


int64_t TVornECFICash::LeNumero(const std::string& cmd, int inicio, int tamanho, const std::string& campo) {
  // A reading changes nothing: a reply that was not the one asked for (a
  // late reply to the step being settled, one for another frame, one cut or
  // lost) is simply read again, a few times.
  return LeNumeroComTentativas([this, &cmd] { return EnviaComando(cmd); }, inicio, tamanho, campo, fpModeloStr,
                               [this] { return fsFalhaNoHandshake; },
                               [this](const std::string& linha) { GravaLog(linha); });
}

TVornECFEstado TVornECFICash::LeEstadoApuracao() {
  const TVornECFEstado e = Estado();
  if (e == estDesconhecido)
    throw EVornECFSemResposta("Estado ilegível na resposta da Impressora " + fpModeloStr);
  return e;
}

void TVornECFICash::EsqueceFiguras() {
  fsSubtotalCent.reset();
  fsPagoCent.reset();
}

// A figure the step moves by `passo`: unchanged, not done; moved by exactly
// that, done. A step of nothing leaves the two cases alike: unknown.
TVornECFICash::TLeituraApuracao TVornECFICash::ComparaFigura(const std::string& campo, int64_t antes, int64_t depois,
                                                             int64_t passo) {
  TLeituraApuracao r;
  r.Leitura = campo + " " + IntToStr(antes) + " -> " + IntToStr(depois);
  if (passo == 0) return r;
  if (depois == antes)
    r.Resultado = TApuracao::NaoFeito;
  else if (depois == antes + passo)
    r.Resultado = TApuracao::Feito;
  return r;
}

TVornECFICash::TApura TVornECFICash::ApuraSubtotal(int64_t passoCent) {
  if (!fsSubtotalCent) fsSubtotalCent = LeAntesDoLancamento("Subtotal", [this] { return LeSubtotalCent(); });
  const int64_t antes = *fsSubtotalCent;
  return [this, antes, passoCent] { return ComparaFigura("Subtotal", antes, LeSubtotalCent(), passoCent); };
}

TVornECFICash::TApura TVornECFICash::ApuraPago(int64_t passoCent) {
  if (!fsPagoCent) fsPagoCent = LeAntesDoLancamento("TotalPago", [this] { return LePagoCent(); });
  const int64_t antes = *fsPagoCent;
  return [this, antes, passoCent] { return ComparaFigura("TotalPago", antes, LePagoCent(), passoCent); };
}

TVornECFICash::TApura TVornECFICash::ApuraCOO() {
  const int64_t antes = LeAntesDoLancamento("NumCupom", [this] { return LeCOO(); });
  // The six-digit COO goes round after 999999.
  return [this, antes] { return ComparaContador("NumCupom", antes, LeCOO(), 1, 6); };
}

TVornECFICash::TApura TVornECFICash::ApuraFimDocumento() {
  // Only a document open can be finished: the step is sent while one is.
  return [this] {
    const TVornECFEstado e = LeEstadoApuracao();
    TLeituraApuracao r;
    r.Leitura = "Estado " + IntToStr(static_cast<int>(e)) + " (status " + std::string(1, static_cast<char>(fsByteStatus)) + ")";
    const bool aberto = e == estVenda || e == estPagamento || e == estNaoFiscal || e == estRelatorio;
    r.Resultado = aberto ? TApuracao::NaoFeito : TApuracao::Feito;
    return r;
  };
}

// ---------------------------------------------------------------------------
// Consumer and closing texts

void TVornECFICash::ImprimeConsumidorICash() {
  TVornECFConsumidor* c = Consumidor();
  if (!c || c->SemConsumidorPendente() || c->Documento.empty()) return;
  const std::string d = Trim(ApenasDigitos(c->Documento));
  auto D = [&d](int a, int n) { return Copy(d, a, n); };
  std::string campo;
  if (d.size() < 12)
    campo = std::string(18, ' ') + D(1, 3) + "." + D(4, 3) + "." + D(7, 3) + "-" + D(10, 2);
  else
    campo = D(1, 2) + "." + D(3, 3) + "." + D(6, 3) + "/" + D(9, 4) + "-" + D(13, 2) + std::string(14, ' ');
  EnviaComandoTimeOut("2C" + Texto(c->Nome, 30) + Texto(c->Endereco, 79) + campo, 5);
  c->Enviado = true;
}

std::string TVornECFICash::BlocoTexto(const TLinhas& linhas, size_t inicio) {
  std::string bloco;
  for (size_t k = inicio; k < inicio + 4; ++k) bloco += "0" + Texto(k < linhas.size() ? linhas[k] : "", 48);
  return bloco;
}

void TVornECFICash::ImprimeTextoFechamento(const std::string& prefixo, const std::string& texto, int maxLinhas) {
  if (texto.empty()) return;
  const TLinhas linhas = LinhasDeTexto(QuebraLinhas(texto, fpColunas, maxLinhas));
  if (linhas.empty()) return;
  EnviaComandoTimeOut(prefixo + BlocoTexto(linhas, 0), 6);
  if (linhas.size() > 4) EnviaComandoTimeOut(prefixo + BlocoTexto(linhas, 4), 6);
}

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFICash::AbreCupom() {
  fpUltimoAvisoPoucoPapel = 0;
  // The receipt gets the next COO when the printer opens it.
  EnviaLancamento("200", 10, "AbreCupom", ApuraCOO());
  fsSubtotalCent = 0;
  fsPagoCent = 0;
  fsUltimoItem = 0;
  ImprimeConsumidorICash();
}

void TVornECFICash::VendeItem(const std::string& codigo, const std::string& descricao,
                              const std::string& aliquotaICMS, double qtd, double valorUnitario,
                              double valorDescontoAcrescimo, const std::string& unidade,
                              const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  const int d = (std::isfinite(valorUnitario) && valorUnitario != RoundTo2(valorUnitario)) ? 3 : 2;
  const std::string campoQtd = CampoQuantidade(qtd, 3, 7, "Qtd");
  const std::string campoPreco = CampoNumerico(valorUnitario, d == 3 ? 1000 : 100, 8, "ValorUnitario");
  const std::string cmd =
      "21" + CompletaDireita(CampoCodigo(codigo, 0, 14, TipoCodigo::Imprimivel, "Codigo"), 14) + Texto(descricao, 28) +
      campoQtd + CompletaDireita(CampoCodigo(unidade, 0, 3, TipoCodigo::Imprimivel, "Unidade"), 3) + campoPreco +
      IntToStr(d) +
      CampoCodigo(aliquotaICMS, 7, 7, TipoCodigo::Imprimivel, "AliquotaICMS");
  std::string desconto;
  if (valorDescontoAcrescimo > 0) {
    const bool reduz = !AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
    if (tipoDescontoAcrescimo != "%")
      desconto = std::string(reduz ? "2" : "4") + "0000" +
                 CampoNumerico(valorDescontoAcrescimo, 100, 12, "ValorDescontoAcrescimo");
    else
      desconto = std::string(reduz ? "1" : "3") + CampoNumerico(valorDescontoAcrescimo, 100, 4, "ValorDescontoAcrescimo") +
                 std::string(12, '0');
  }
  // The item as sent; the printer rounds its total (Arredonda answers true),
  // and its subtotal moves by that total.
  const int64_t totalCent = TotalItemCentavos(StrToInt(campoQtd), 3, StrToInt(campoPreco), d, true);
  const std::string resposta = EnviaLancamento(cmd, 7, "VendeItem", ApuraSubtotal(totalCent));
  RegistraItemEnviado(StrToInt(campoQtd), 3, StrToInt(campoPreco), d, true);
  if (fsSubtotalCent) *fsSubtotalCent += totalCent;
  // The printer numbers the item in its reply; an item settled from the
  // books (its reply lost) is the one after the last numbered.
  const std::string numero = Copy(resposta, 1, 3);
  int64_t item = 0;
  const bool legivel = numero.size() == 3 && TryStrToInt(numero, item) && item >= 0;
  if (resposta.empty())
    fsUltimoItem = fsUltimoItem < 0 ? -1 : fsUltimoItem + 1;
  else
    fsUltimoItem = legivel ? item : -1;
  if (desconto.empty()) return;
  // The discount names the item by the number the printer gave it. The item
  // is already sold: a number that cannot be read is a reply the printer did
  // not mean, and the caller learns which, never a bare conversion failure.
  if (!resposta.empty() && !legivel)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr +
                              "\r\n\r\nNúmero do item ilegível na resposta: " + TextoCampo(numero));
  if (fsUltimoItem < 0)
    throw EVornECFSemResposta("Número do item desconhecido na Impressora " + fpModeloStr +
                              ": o item foi registrado sem o seu desconto ou acréscimo");
  // The adjustment as the printer books it: a percentage of the item total
  // with the fraction of a cent dropped, or the amount sent.
  const bool reduz = desconto[0] == '1' || desconto[0] == '2';
  const int64_t cent = desconto[0] == '1' || desconto[0] == '3' ? totalCent * StrToInt(desconto.substr(1, 4)) / 10000
                                                                 : StrToInt(desconto.substr(5, 12));
  const int64_t passo = reduz ? -cent : cent;
  EnviaLancamento("26" + desconto + InteiroComZeros(fsUltimoItem, 3), 4, "DescontoAcrescimoItem", ApuraSubtotal(passo));
  if (fsSubtotalCent) *fsSubtotalCent += passo;
  RegistraDescontoAcrescimoEnviado(passo);
}

void TVornECFICash::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (descontoAcrescimo == 0) return;
  const std::string campo = DescontoSubtotal(descontoAcrescimo, "DescontoAcrescimo");
  const int64_t passo = (descontoAcrescimo > 0 ? 1 : -1) * StrToInt(campo.substr(5));
  EnviaLancamento("27" + campo, 0, "SubtotalizaCupom", ApuraSubtotal(passo));
  if (fsSubtotalCent) *fsSubtotalCent += passo;
}

void TVornECFICash::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool imprimeVinculado) {
  (void)observacao;
  (void)imprimeVinculado;
  const std::string centavos = CampoCentavos(valor, 13, "Valor");
  EnviaLancamento("22" + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto") + centavos, 0, "EfetuaPagamento",
                  ApuraPago(StrToInt(centavos)));
  if (fsPagoCent) *fsPagoCent += StrToInt(centavos);
}

void TVornECFICash::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  ImprimeTextoFechamento("23", observacao, 8);
  ImprimeConsumidorICash();
  // The close leaves the printer with no document open.
  EnviaLancamento("17", 5, "FechaCupom", ApuraFimDocumento());
  EsqueceFiguras();
}

void TVornECFICash::CancelaCupom() {
  const TVornECFEstado antes = Estado();
  EsqueceFiguras();
  if (antes == estLivre) {
    // The last receipt cancelled goes into the day's cancellations: the
    // total moves by its net. (Nothing else the printer shows tells a
    // cancelled receipt from one that stands.)
    EnviaLancamento("2A", 20, "CancelaCupom", ApuraCancelamentoUltimo());
    return;
  }
  // The open document cancelled leaves the printer with none open.
  EnviaLancamento("29", 8, "CancelaCupom", ApuraFimDocumento());
}

TVornECFICash::TApura TVornECFICash::ApuraCancelamentoUltimo() {
  const int64_t antes = LeAntesDoLancamento("TotalCancelamentos", [this] { return LeNumero("67011", 1, 0, "TotalCancelamentos"); });
  return [this, antes] {
    const int64_t depois = LeNumero("67011", 1, 0, "TotalCancelamentos");
    TLeituraApuracao r;
    r.Leitura = "TotalCancelamentos " + IntToStr(antes) + " -> " + IntToStr(depois);
    if (depois == antes)
      r.Resultado = TApuracao::NaoFeito;
    else if (depois > antes)
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

void TVornECFICash::CancelaItemVendido(int numItem) {
  // A cancelled item leaves the subtotal lower.
  const std::string cmd = "25" + CampoInteiro(numItem, 3, "NumItem");
  if (!fsSubtotalCent) fsSubtotalCent = LeAntesDoLancamento("Subtotal", [this] { return LeSubtotalCent(); });
  const int64_t antes = *fsSubtotalCent;
  EnviaLancamento(cmd, 10, "CancelaItemVendido", [this, antes] {
    const int64_t depois = LeSubtotalCent();
    return ComparaQueda("Subtotal", antes, depois);
  });
  // The item's total as the printer booked it is not known here.
  fsSubtotalCent.reset();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFICash::AbreNaoFiscal(const std::string& cpfCnpj) {
  if (!Trim(cpfCnpj).empty()) {
    TVornECFConsumidor* c = Consumidor();
    c->AtribuiConsumidor(cpfCnpj, c->Nome, c->Endereco);
  }
  EnviaLancamento("30", 10, "AbreNaoFiscal", ApuraCOO());
  fsSubtotalCent = 0;
  fsPagoCent = 0;
  ImprimeConsumidorICash();
}

void TVornECFICash::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  (void)obs;
  const std::string centavos = CampoCentavos(valor, 12, "Valor");
  EnviaLancamento("31" + centavos + CodigoNumerico(codCNF, 2, "CodCNF"), 0, "RegistraItemNaoFiscal",
                  ApuraSubtotal(StrToInt(centavos)));
  if (fsSubtotalCent) *fsSubtotalCent += StrToInt(centavos);
}

void TVornECFICash::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (descontoAcrescimo == 0) return;
  const std::string campo = DescontoSubtotal(descontoAcrescimo, "DescontoAcrescimo");
  const int64_t passo = (descontoAcrescimo > 0 ? 1 : -1) * StrToInt(campo.substr(5));
  EnviaLancamento("37" + campo, 0, "SubtotalizaNaoFiscal", ApuraSubtotal(passo));
  if (fsSubtotalCent) *fsSubtotalCent += passo;
}

void TVornECFICash::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                             const std::string& observacao, bool imprimeVinculado) {
  (void)observacao;
  (void)imprimeVinculado;
  const std::string centavos = CampoCentavos(valor, 13, "Valor");
  EnviaLancamento("32" + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto") + centavos, 0, "EfetuaPagamentoNaoFiscal",
                  ApuraPago(StrToInt(centavos)));
  if (fsPagoCent) *fsPagoCent += StrToInt(centavos);
}

void TVornECFICash::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  ImprimeTextoFechamento("33", observacao, 8);
  ImprimeConsumidorICash();
  EnviaLancamento("18", 5, "FechaNaoFiscal", ApuraFimDocumento());
  EsqueceFiguras();
  LembraNaoFiscalEncerrado();
}

void TVornECFICash::LembraNaoFiscalEncerrado() {
  fsCOONaoFiscalEncerrado.clear();
  try {
    fsCOONaoFiscalEncerrado = Trim(NumCupom());
  } catch (const std::exception&) {
    // Unknown: the receipt can no longer be told from the last document,
    // and its cancel is refused rather than sent at a guess.
  }
}

void TVornECFICash::CancelaNaoFiscal() {
  const TVornECFEstado estado = Estado();
  if (estado == estNaoFiscal) {
    // The open receipt: the one finished before it is no longer the last.
    fsCOONaoFiscalEncerrado.clear();
    EsqueceFiguras();
    EnviaLancamento("38", 16, "CancelaNaoFiscal", ApuraFimDocumento());
    return;
  }
  if (estado == estDesconhecido) throw EVornECFResultadoDesconhecido(MsgEstadoDocumentoDesconhecido);
  // "39" cancels the last receipt the printer finished: only when that is
  // the non-fiscal receipt this driver closed (no document since: the same
  // COO), never a fiscal receipt or another document printed after it.
  const std::string coo = fsCOONaoFiscalEncerrado;
  if (estado != estLivre || coo.empty() || Trim(NumCupom()) != coo)
    throw EVornECFSemResposta("Nenhum Comprovante Não Fiscal a cancelar na Impressora " + fpModeloStr +
                              ": o último documento não é um comprovante não fiscal encerrado.");
  // The cancel takes the receipt's amount off its type's total: lower,
  // done; unchanged, not done.
  const int64_t antes =
      LeAntesDoLancamento("Totais dos Comprovantes Não Fiscais", [this] { return LeTotalNaoFiscaisCent(); });
  EnviaLancamento("39", 16, "CancelaNaoFiscal", [this, antes] {
    return ComparaQueda("Totais dos Comprovantes Não Fiscais", antes, LeTotalNaoFiscaisCent());
  });
  fsCOONaoFiscalEncerrado.clear();
}

int64_t TVornECFICash::LeTotalNaoFiscaisCent() {
  int64_t soma = 0;
  for (int n = 1; n <= 20; ++n)
    soma += LeNumero("67" + InteiroComZeros(44 + n, 3), 1, 13, "Total do Comprovante Não Fiscal " + InteiroComZeros(n, 2));
  return soma;
}

void TVornECFICash::EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& descricaoCNF,
                                                       double valor, const std::string& descricaoFPG) {
  TVornECFComprovanteNaoFiscal* cnf = AchaCNFDescricao(descricaoCNF, true);
  if (!cnf)
    throw Exception("Não existe nenhum Comprovante Não Fiscal cadastrado como: \"" + descricaoCNF + "\"");
  const std::string indiceCNF = cnf->Indice;
  TVornECFFormaPagamento* fpg = AchaFPGDescricao(descricaoFPG, true);
  if (!fpg) throw Exception("Não existe nenhuma Forma de Pagamento cadastrada como: \"" + descricaoFPG + "\"");
  const std::string indiceFPG = fpg->Indice;
  const TLinhas linhas = obs.empty() ? TLinhas() : LinhasDeTexto(QuebraLinhas(obs, fpColunas, 4));
  // The whole receipt in one command: it gets a COO of its own.
  EnviaLancamento("41" + indiceCNF + indiceFPG + CampoCentavos(valor, 13, "Valor") +
                      (linhas.empty() ? std::string() : BlocoTexto(linhas, 0)),
                  15, "EmiteComprovanteNaoFiscal", ApuraCOO());
  LembraNaoFiscalEncerrado();
}

void TVornECFICash::Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                               const std::string& descricaoFPG) {
  std::string cnf = descricaoCNF;
  if (AnsiUpperCase(Trim(cnf)) == "SUPRIMENTO") cnf = "FUNDO DE CAIXA";
  EmiteComprovanteNaoFiscalDescricao(obs, cnf, valor, descricaoFPG);
}

// ---------------------------------------------------------------------------
// Reports and readings

TLinhas TVornECFICash::LeRelatorio(const std::string& cmd, int timeOut) {
  fsModoRelatorio = true;
  // A reading refused before its exchange began (component inactive or busy,
  // printer off line) must not leave the next command read as a report.
  AoSair fimRelatorio([this] { fsModoRelatorio = false; });
  return LinhasDeTexto(EnviaComandoTimeOut(cmd, timeOut));
}

void TVornECFICash::AbreGaveta() { EnviaComando("45"); }
void TVornECFICash::LeituraX() { EnviaComandoTimeOut("510", 50); }

void TVornECFICash::LeituraXSerial(TLinhas& linhas) {
  linhas.clear();
  linhas = LeRelatorio("650", 20);
}

void TVornECFICash::ReducaoZ(TDateTime dataHora) {
  std::string relogio = "00";
  if (dataHora != 0) {
    CampoData(dataHora, "DataHora");
    const TDateTime ecf = DataHora();
    const long long s = std::min<long long>(std::llabs(SecondsBetween(dataHora, ecf)), 5);
    if (s != 0) relogio = std::string(dataHora <= ecf ? "1" : "0") + IntToStr(s);
  }
  // The reduction moves its counter by one.
  const int64_t antes = LeAntesDoLancamento("NumCRZ", [this] { return LeNumero("67001", 1, 0, "NumCRZ"); });
  EnviaLancamento("72" + relogio, 50, "ReducaoZ",
                  [this, antes] { return ComparaContador("NumCRZ", antes, LeNumero("67001", 1, 0, "NumCRZ"), 1); });
}

void TVornECFICash::AbreRelatorioGerencial(int indice) {
  (void)indice;
  // The report prints under a COO of its own.
  EnviaLancamento("5601", 50, "AbreRelatorioGerencial", ApuraCOO());
}

void TVornECFICash::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  ImprimeLinhasTexto(TextoCampoLinhas(linha), "570");
}

void TVornECFICash::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                       const std::string& codComprovanteNaoFiscal, double valor) {
  (void)codComprovanteNaoFiscal;
  const std::string cmd = "47" + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto") + "01" +
                          CampoCentavos(valor, 13, "Valor") + CampoCodigo(Trim(COO), 1, 9, TipoCodigo::Digitos, "COO");
  // The linked receipt prints under a COO of its own.
  EnviaLancamento(cmd, 0, "AbreCupomVinculado", ApuraCOO());
}

void TVornECFICash::LinhaCupomVinculado(const std::string& linha) { ImprimeLinhasTexto(TextoCampoLinhas(linha), "420"); }

void TVornECFICash::FechaRelatorio() {
  if (Estado() != estRelatorio) return;
  EnviaComando(fsByteStatus == 'B' ? "58" : "43");
}

void TVornECFICash::PulaLinhas(int numLinhas) {
  EnviaComando("44" + InteiroComZeros(std::clamp(numLinhas, 0, 99), 2));
}

void TVornECFICash::MudaHorarioVerao() { EnviaComandoTimeOut("71", 3); }

void TVornECFICash::MudaHorarioVerao(bool eHorarioVerao) {
  if (eHorarioVerao != HorarioVerao()) MudaHorarioVerao();
}

void TVornECFICash::IdentificaOperador(const std::string& nome) {
  const std::string atual = EnviaComando("67090");
  if (AnsiUpperCase(Trim(atual)) != AnsiUpperCase(Trim(nome))) EnviaComando("70" + Texto(nome, 10));
}

void TVornECFICash::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  CampoData(dataInicial, "DataInicial");
  CampoData(dataFinal, "DataFinal");
  const long long dias = std::llabs(static_cast<long long>(std::floor(dataFinal)) -
                                    static_cast<long long>(std::floor(dataInicial)));
  EnviaComandoTimeOut("55" + FormatDateTime("ddmmyyyy", dataInicial) + FormatDateTime("ddmmyyyy", dataFinal) +
                          (simplificada ? "1" : "0"),
                      static_cast<int>(std::min<long long>(dias, 100000)) + 60);
}

void TVornECFICash::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  const std::string ini = CampoInteiro(reducaoInicial, 4, "ReducaoInicial");
  const std::string fim = CampoInteiro(reducaoFinal, 4, "ReducaoFinal");
  EnviaComandoTimeOut("54" + ini + fim + (simplificada ? "1" : "0"), std::abs(reducaoFinal - reducaoInicial) + 60);
}

void TVornECFICash::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                               bool simplificada) {
  (void)dataInicial;
  (void)dataFinal;
  (void)simplificada;
  linhas.clear();
  linhas = LeRelatorio("660", 20);
}

void TVornECFICash::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                               bool simplificada) {
  (void)reducaoInicial;
  (void)reducaoFinal;
  LeituraMemoriaFiscalSerial(Now(), Now(), linhas, simplificada);
}

}  // namespace vorn
