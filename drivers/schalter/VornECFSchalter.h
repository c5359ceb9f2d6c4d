#pragma once
// Driver of the Schalter fiscal printers: short binary commands framed with
// ESC "f" and a negated-sum check byte, lines of free text framed with ESC
// and CR, no handshake byte. The printer answers a single status byte, a
// fixed-length data frame that carries its own check byte, or a text ended
// by EOT. Two firmware generations: above version 3 the new command forms
// (consumer, item, payment methods, pending linked receipts), up to it the
// old ones.
//
//   VornECFSchalter.cpp            exchange, completion tests, activation,
//                                  version, state, sensors
//   VornECFSchalterDocumentos.cpp  receipts, reports, linked receipts, drawer,
//                                  clock, recovery
//   VornECFSchalterTabelas.cpp     identity, counters, totals, tables, readings
//   SchalterProtocolo.cpp          the frame and the replies as pure functions
#include <functional>
#include <string>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"

namespace vorn {

class TVornECFSchalter : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFSchalter(TComponent* AOwner);
  ~TVornECFSchalter() override;

  // Bytes expected in the next reply: 1 a status byte, n > 1 a data frame of
  // n bytes, -1 a text ended by EOT. Back to 1 after every exchange.
  int TamanhoRespostaEsperado() const { return fsTamanhoRespostaEsperado; }
  void SetTamanhoRespostaEsperado(int v) { fsTamanhoRespostaEsperado = v; }
  double TotalPagoAcumulado() const { return fsTotalPagoAcumulado; }
  bool EmPagamento() const { return fsEmPagamento; }
  const std::string& VersaoCache() const { return fsVersaoCache; }
  const std::string& DadosLeituraXCache() const { return fsDadosLeituraX; }
  // The firmware version as a number (old generation "2.04" when unreadable).
  double VersaoFirmware();

  // ---- protocol (VornECFSchalter.cpp) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  bool VerificaFimImpressao(TDateTime& tempoLimite) override;
  void Ativar() override;
  std::string NumVersao() override;
  TVornECFEstado Estado() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override { return false; }
  bool Arredonda() override { return true; }

  // ---- identity, counters, tables, readings (VornECFSchalterTabelas.cpp) ----
  TDateTime DataHora() override;
  std::string NumCupom() override;
  std::string NumECF() override;
  std::string NumLoja() override;
  std::string NumSerie() override;
  double Subtotal() override;
  double TotalPago() override;
  std::string CNPJ() override;
  std::string IE() override;
  TDateTime DataMovimento() override;
  double GrandeTotal() override;
  std::string NumCRO() override;
  std::string NumCRZ() override;
  double VendaBruta() override;
  double TotalAcrescimos() override;
  double TotalCancelamentos() override;
  double TotalDescontos() override;
  double TotalSubstituicaoTributaria() override;
  double TotalNaoTributado() override;
  double TotalIsencao() override;
  std::string NumCOOInicioDia() override;
  int NumUltimoItem() override;
  bool TemNumUltimoItem() override { return true; }
  void LerAliquotas() override;
  void LerTotaisAliquota() override;
  TVornECFAliquota* AchaAliquota(std::string& aliquota) override;
  void ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) override;
  void LerFormasPagamento() override;
  void LerTotaisFormaPagamento() override;
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) override;
  void LerComprovantesNaoFiscais() override;
  void LerTotaisComprovanteNaoFiscal() override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;
  void LeituraX() override;
  void LeituraXSerial(TLinhas& linhas) override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  // The day's register block (0x12), kept until a command changes totals.
  std::string LeDadosLeituraX();
  // The shop table (0xE5), kept until the next activation.
  std::string LeTabelaE5();

  // ---- documents (VornECFSchalterDocumentos.cpp) ----
  void AbreCupom() override;
  // The item as VendeItem will send it (the quantity and price fields of
  // the printer's generation, the total it rounds), and its discount in the
  // cents the discount command carries: an item announced before a stop is
  // recorded as booked.
  bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) override;
  bool PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd, double valorUnitario,
                                     double valorDescontoAcrescimo, const std::string& tipoDescontoAcrescimo,
                                     const std::string& descontoAcrescimo, int64_t& centavos) override;
  void VendeItem(const std::string& codigo, const std::string& descricao, const std::string& aliquotaICMS,
                 double qtd, double valorUnitario, double valorDescontoAcrescimo = 0,
                 const std::string& unidade = "", const std::string& tipoDescontoAcrescimo = "%",
                 const std::string& descontoAcrescimo = "D") override;
  void SubtotalizaCupom(double descontoAcrescimo = 0, const std::string& mensagemRodape = "") override;
  void EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                       bool imprimeVinculado = false) override;
  void FechaCupom(const std::string& observacao = "", int codigoExtra = 0) override;
  void CancelaCupom() override;
  void CancelaItemVendido(int numItem) override;
  void AbreNaoFiscal(const std::string& cpfCnpj = "") override;
  void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "") override;
  void SubtotalizaNaoFiscal(double descontoAcrescimo = 0, const std::string& mensagemRodape = "") override;
  // The close of a paid non-fiscal receipt, which this printer cannot cancel:
  // a failed close is settled by asking the printer, and a receipt still
  // paid and open is closed.
  void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0) override;
  // Only an open, unpaid non-fiscal receipt can be cancelled: a paid one is
  // closed and stands, a finished one is left alone (the printer's cancel
  // of the last receipt would reach the fiscal receipt before it).
  void CancelaNaoFiscal() override;
  void AbreGaveta() override;
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void PulaLinhas(int numLinhas = 0) override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void RestauraEstadoLivre(bool permiteReducaoZ = false) override;
  // Cancels every linked receipt the printer still holds pending (new
  // generation only).
  void CancelaVinculadosPendentes();

private:
  // The quantity and price fields of an item, and the figures they carry.
  struct CamposItemSchalter {
    bool nova = false;  // the new generation's command
    std::string quantidade, preco;
    int64_t qtdEnviada = 0, precoEnviado = 0;
    int casasQtd = 2, casasPreco = 2;
  };
  CamposItemSchalter CamposDoItem(double qtd, double valorUnitario);
  // The item discount command's value field (cents, a percentage turned
  // into them).
  static std::string CampoDescontoItem(double qtd, double valorUnitario, double valorDescontoAcrescimo,
                                       const std::string& tipoDescontoAcrescimo);
  // One command with the reply length it expects and, when above 0, its own
  // time-out in seconds.
  std::string EnviaComandoTamanho(const std::string& cmd, int tamanho, int timeOut = 0);
  // A command that prints: the read then waits for the end of printing.
  std::string EnviaImpressao(const std::string& cmd, int timeOut = 0);
  std::string LeStatus();
  std::string LeE0();
  // Closes the paid non-fiscal receipt open at the printer, which it cannot
  // cancel, and raises saying so.
  [[noreturn]] void EncerraNaoFiscalPago();
  // A day total of the register block [de..ate]; a reply without the block
  // is refused naming the total.
  double TotalRegistros(int de, int ate, const std::string& total);
  // The register cache is stale once totals may have changed.
  void LimpaCacheRegistros() { fsDadosLeituraX.clear(); }
  // Operator field: the setting, cleaned and blank-filled to 8.
  std::string Op();
  // The consumer command of the new generation ("" when no document).
  std::string ComandoConsumidor(const std::string& documento);
  void EnviaTextoImpresso(const std::string& texto);

  // ---- settling a booking step ----
  // Sends a command that books or undoes something (printing when
  // `imprime`, with its own time-out when above 0). The reading `leAntes`
  // takes before the frame goes settles a failure after the frame left:
  // done returns, not done passes the failure on, unreadable raises
  // EVornECFResultadoDesconhecido. Never sent twice on a guess.
  void EnviaLancamento(const std::string& cmd, int timeOut, bool imprime, const std::string& operacao,
                       const std::function<TApura()>& leAntes);
  // What follows a step the printer carried out (a paper feed, a line of
  // text, a report closed): a failure of it goes to the log only.
  void Arremata(const std::string& operacao, const std::function<void()>& arremate);
  // A figure the step moves by `passo` (0: a step that moves nothing
  // cannot be told done from not done).
  // `conhecido`: the figure as the driver knows it from the steps the
  // printer answered (-1: read it). `digitos`: the counter's width, as for
  // ComparaContador (0 for money).
  TApura ApuraFigura(const std::string& campo, const std::function<int64_t()>& le, int64_t passo,
                     int64_t conhecido = -1, int digitos = 0);
  // The COO, moved by one by a step that prints under a COO of its own; it
  // goes round after its last number.
  TApura ApuraCOO();
  // The open receipt's subtotal in cents as the answered steps left it (-1
  // not known).
  int64_t fsSubtotalConhecido = -1;
  // The state letter of the status reading, judged by `julga` from before
  // and after.
  TApura ApuraLetra(const std::function<TApuracao(char, char)>& julga);
  // The close of the open receipt (0x06), by the state letter.
  TApura ApuraFechamento();
  // The cancel of the open receipt (0x07), by the state letter.
  TApura ApuraCancelamentoAberto();
  // A table slot read back with `leitura` (a reply of `tamanho` bytes, the
  // description at positions `de` to `ate`): the step programs `descricao`
  // there. With `conhecido`, the slot held `antes` (empty: free).
  TApura ApuraEntradaTabela(const std::string& leitura, int tamanho, int de, int ate, const std::string& descricao,
                            bool conhecido, const std::string& antes);
  // What the readings settle on: the COO as the printer counts it, the
  // receipt's subtotal in cents, the reduction counter, the state letter.
  int64_t LeCOOBruto();
  int64_t LeSubtotalCent();
  int64_t LeContadorZ();
  char LeLetra();

  int fsTamanhoRespostaEsperado = 1;
  std::string fsVersaoCache;
  std::string fsNumECFCache;
  std::string fsTabelaE5;
  std::string fsDadosLeituraX;
  double fsTotalPagoAcumulado = 0;
  bool fsEmPagamento = false;
  // A payment of the open receipt failed without the printer telling
  // whether it took it: what was paid is unknown to the driver.
  bool fsPagoIncerto = false;
  // Calls of the completion test that saw the same single byte of a text
  // reading: a lone status byte followed by silence ends the read.
  int fsChecagensByteUnico = 0;
  // Set by the exchange: the frame left for the printer; the printer refused
  // the command with its status byte alone.
  bool fsQuadroTransmitido = false;
  bool fsRecusado = false;
};

}  // namespace vorn
