// Receipts, non-fiscal receipts, reports, readings and the drawer of the
// ICash driver.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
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
  EnviaComandoTimeOut("200", 10);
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
  const std::string resposta = EnviaComandoTimeOut(cmd, 7);
  // The item as sent; the printer rounds its total (Arredonda answers true).
  RegistraItemEnviado(StrToInt(campoQtd), 3, StrToInt(campoPreco), d, true);
  if (desconto.empty()) return;
  // The discount names the item by the number the printer gave it. The item
  // is already sold: a number that cannot be read is a reply the printer did
  // not mean, and the caller learns which, never a bare conversion failure.
  const std::string numero = Copy(resposta, 1, 3);
  int64_t item = 0;
  if (numero.size() != 3 || !TryStrToInt(numero, item) || item < 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr +
                              "\r\n\r\nNúmero do item ilegível na resposta: " + TextoCampo(numero));
  EnviaComandoTimeOut("26" + desconto + InteiroComZeros(item, 3), 4);
  // The adjustment as the printer books it: a percentage of the item total
  // with the fraction of a cent dropped, or the amount sent.
  const bool reduz = desconto[0] == '1' || desconto[0] == '2';
  const int64_t cent = desconto[0] == '1' || desconto[0] == '3'
                           ? fpItemEnviado.TotalCent * StrToInt(desconto.substr(1, 4)) / 10000
                           : StrToInt(desconto.substr(5, 12));
  RegistraDescontoAcrescimoEnviado(reduz ? -cent : cent);
}

void TVornECFICash::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (descontoAcrescimo == 0) return;
  EnviaComando("27" + DescontoSubtotal(descontoAcrescimo, "DescontoAcrescimo"));
}

void TVornECFICash::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool imprimeVinculado) {
  (void)observacao;
  (void)imprimeVinculado;
  EnviaComando("22" + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto") + CampoCentavos(valor, 13, "Valor"));
}

void TVornECFICash::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  ImprimeTextoFechamento("23", observacao, 8);
  ImprimeConsumidorICash();
  EnviaComandoTimeOut("17", 5);
}

void TVornECFICash::CancelaCupom() {
  const TVornECFEstado antes = Estado();
  if (antes == estLivre) {
    EnviaComandoTimeOut("2A", 20);
    return;
  }
  EnviaCancelamento("29", 8, antes == estVenda || antes == estPagamento);
}

void TVornECFICash::EnviaCancelamento(const std::string& cmd, int timeOut, bool abertoAntes) {
  try {
    EnviaComandoTimeOut(cmd, timeOut);
  } catch (...) {
    // The reply lost or damaged: a printer found free has cancelled the
    // receipt it held (the cancel is kept and the call goes on); one still
    // holding it has not, and the failure passes on.
    const std::exception_ptr falha = std::current_exception();
    if (!abertoAntes) throw;
    const TVornECFEstado e = EstadoAposFalha(falha);
    if (e == estVenda || e == estPagamento || e == estNaoFiscal || e == estRelatorio) std::rethrow_exception(falha);
  }
}

void TVornECFICash::CancelaItemVendido(int numItem) {
  EnviaComandoTimeOut("25" + CampoInteiro(numItem, 3, "NumItem"), 10);
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFICash::AbreNaoFiscal(const std::string& cpfCnpj) {
  if (!Trim(cpfCnpj).empty()) {
    TVornECFConsumidor* c = Consumidor();
    c->AtribuiConsumidor(cpfCnpj, c->Nome, c->Endereco);
  }
  EnviaComandoTimeOut("30", 10);
  ImprimeConsumidorICash();
}

void TVornECFICash::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  (void)obs;
  EnviaComando("31" + CampoCentavos(valor, 12, "Valor") + CodigoNumerico(codCNF, 2, "CodCNF"));
}

void TVornECFICash::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (descontoAcrescimo == 0) return;
  EnviaComando("37" + DescontoSubtotal(descontoAcrescimo, "DescontoAcrescimo"));
}

void TVornECFICash::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                             const std::string& observacao, bool imprimeVinculado) {
  (void)observacao;
  (void)imprimeVinculado;
  EnviaComando("32" + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto") + CampoCentavos(valor, 13, "Valor"));
}

void TVornECFICash::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  ImprimeTextoFechamento("33", observacao, 8);
  ImprimeConsumidorICash();
  EnviaComandoTimeOut("18", 5);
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
    EnviaCancelamento("38", 16, true);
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
  EnviaComandoTimeOut("39", 16);
  fsCOONaoFiscalEncerrado.clear();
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
  EnviaComandoTimeOut("41" + indiceCNF + indiceFPG + CampoCentavos(valor, 13, "Valor") +
                          (linhas.empty() ? std::string() : BlocoTexto(linhas, 0)),
                      15);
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
  EnviaComandoTimeOut("72" + relogio, 50);
}

void TVornECFICash::AbreRelatorioGerencial(int indice) {
  (void)indice;
  EnviaComandoTimeOut("5601", 50);
}

void TVornECFICash::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  ImprimeLinhasTexto(TextoCampoLinhas(linha), "570");
}

void TVornECFICash::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                       const std::string& codComprovanteNaoFiscal, double valor) {
  (void)codComprovanteNaoFiscal;
  EnviaComando("47" + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto") + "01" + CampoCentavos(valor, 13, "Valor") +
               CampoCodigo(Trim(COO), 1, 9, TipoCodigo::Digitos, "COO"));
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
