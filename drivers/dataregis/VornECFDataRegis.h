#pragma once
// Driver of the DataRegis fiscal printers. Commands go in 0xFE frames with a
// sequence byte and a check byte; the printer answers ACK CR (taken: poll it
// with "R" for the status), BS CR (wait: the data follow) or EOT CR, and
// sends data in blocks ended CR, the last one SUB CR. The printer opens a
// receipt with its first item and reports little about it, so the driver
// keeps the items and totals of the open receipt itself, in a state file that
// survives a restart of the program.
//
//   VornECFDataRegis.cpp            exchange, activation, state, state file
//   VornECFDataRegisDocumentos.cpp  receipts, reports, readings
//   VornECFDataRegisTabelas.cpp     identity, counters, tables, cheques
//   DataRegisProtocolo.cpp          the frame and the answers as pure functions
//
// Three firmware families: "03" and "04" speak one command set, every other
// version ("05", "06") the second one.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"
#include "platform/Ini.h"

namespace vorn {

class TVornECFDataRegis : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFDataRegis(TComponent* AOwner);
  ~TVornECFDataRegis() override;

  // ---- protocol ----
  std::string MontaPacote(const std::string& cmd);
  int Sequencia() const { return fsSequencia; }
  void SetSequencia(int v) { fsSequencia = v; }
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  bool VerificaFimImpressao(TDateTime& tempoLimite) override;
  void Ativar() override;

  bool ModeloDataRegis03() const;
  bool ModeloDataRegis04() const;
  bool ModeloDataRegis05ou06() const;

  // ---- state file ----
  // Full path of the state file: fixed at activation.
  const std::string& ArquivoEstado() const { return fsArquivoEstado; }
  // A path that replaces the default state-file path (empty: the default).
  const std::string& NomeArquivoEstado() const { return fsNomeArquivoEstado; }
  void SetNomeArquivoEstado(const std::string& v) { fsNomeArquivoEstado = v; }
  // The cheque-layout file (empty: "prgbco.txt" in the program's folder).
  const std::string& ArquivoModelosCheque() const { return fsArquivoModelosCheque; }
  void SetArquivoModelosCheque(const std::string& v) { fsArquivoModelosCheque = v; }
  const std::vector<std::string>& ItensCupom() const { return fsItensCupom; }
  const std::vector<std::string>& ModelosCheque() const { return fsModelosCheque; }
  double TotalPagoAcumulado() const { return fsTotalPagoAcumulado; }
  double DescontoAcrescimoPendente() const { return fsDescontoAcrescimoPendente; }
  double TotalAcumulado() const { return fsTotalAcumulado; }

  // ---- identity, counters, state (VornECFDataRegisTabelas.cpp) ----
  TDateTime DataHora() override;
  std::string NumCupom() override;
  // The COO is six digits and goes round after 999999.
  static constexpr int DigitosCOO = 6;
  std::string NumECF() override;
  std::string NumSerie() override;
  std::string NumVersao() override;
  std::string CNPJ() override;
  std::string IE() override;
  TDateTime DataMovimento() override;
  // The printer opens the receipt with its first item.
  bool AbreCupomNoPrimeiroItem() override { return true; }
  // The payment command of a non-fiscal receipt ends it.
  bool PagamentoEncerraNaoFiscal() override { return true; }
  double GrandeTotal() override;
  std::string NumCRO() override;
  std::string NumCCF() override;
  std::string NumCRZ() override;
  double VendaBruta() override;
  double TotalAcrescimos() override;
  double TotalCancelamentos() override;
  double TotalDescontos() override;
  double TotalSubstituicaoTributaria() override;
  double TotalNaoTributado() override;
  double TotalIsencao() override;
  std::string NumCOOInicioDia() override;
  TVornECFEstado Estado() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  // The printer rounds the item total of a three-decimal price and truncates
  // that of a two-decimal one; it answers that it rounds. The registry
  // records each item with the rule its own total (told through
  // ItemEnviado) shows.
  bool Arredonda() override { return true; }
  // The item as VendeItem will send it: three-decimal quantity, the price
  // with two or three decimals, and the total by the rule those decimals
  // take, so an item announced before a stop is recorded as booked.
  bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) override;
  // The item's discount or increase goes in hundredths of a percent of its
  // total: a value becomes the percentage the field holds, and the printer
  // books that percentage of the total, to the nearest cent.
  bool PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd, double valorUnitario,
                                     double valorDescontoAcrescimo, const std::string& tipoDescontoAcrescimo,
                                     const std::string& descontoAcrescimo, int64_t& centavos) override;
  // From the printer's poll alone: it holds no receipt until the first item
  // (AbreCupom sends nothing), and until then its COO is the last
  // document's. A poll that cannot be read raises.
  TVornECFSituacao SituacaoDocumento() override;
  bool SensorCheque() override { return true; }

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
  void LerUnidadesMedida() override;
  void ProgramaUnidadeMedida(std::string& descricao) override;
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido, const std::string& cidade,
                     TDateTime data, const std::string& observacao = "") override;
  void CancelaImpressaoCheque() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void IdentificaOperador(const std::string& nome) override;

  void CarregaModelosCheque();
  std::string AchaModeloCheque(const std::string& banco);

  // ---- documents (VornECFDataRegisDocumentos.cpp) ----
  double Subtotal() override;
  double TotalPago() override;
  int NumUltimoItem() override;
  bool TemNumUltimoItem() override { return true; }
  void AbreCupom() override;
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
  void EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                 const std::string& obs, int codigoExtra = 0) override;
  void AbreNaoFiscal(const std::string& cpfCnpj = "") override;
  void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "") override;
  void SubtotalizaNaoFiscal(double descontoAcrescimo = 0, const std::string& mensagemRodape = "") override;
  void EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                                bool imprimeVinculado = false) override;
  void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0) override;
  void CancelaNaoFiscal() override;
  void AbreGaveta() override;
  void LeituraX() override;
  void LeituraXSerial(TLinhas& linhas) override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;

private:
  bool Conjunto0304() const { return ModeloDataRegis03() || ModeloDataRegis04(); }
  // A printing command: the read waits for the end of printing; the wait
  // ends with the command, whatever ends it.
  std::string EnviaImpressao(const std::string& cmd, int timeOut);
  // The subtotal by "C"; false when the reply cannot be read (subtotal 0).
  bool LeSubtotal(double& subtotal, std::string& resposta);
  // A reply the exchange took but whose field cannot be read: logged as the
  // failure of the operation and raised.
  [[noreturn]] void RespostaInvalida(const std::string& campo, const std::string& valor);
  // Hundredths in a reply field; a field that is no number raises (a total
  // of 0 in its place would go into the day's records).
  double CentesimosExigidos(const std::string& campo, const std::string& nome);
  // The answer to the poll "R" (sent through the command engine).
  std::string PedeStatus();
  // Sends a poll frame straight through the device, outside the engine.
  void EnviaPoll();
  // How long the reply being read has stayed as it is: a damaged block is
  // judged only once the printer has stopped sending.
  struct Quietude {
    size_t tamanho = std::string::npos;
    TDateTime desde = 0;
    // The length of the reply when its last EOT went: one EOT per block.
    size_t eotEm = std::string::npos;
  };
  static bool LinhaQuieta(Quietude& q, const std::string& retorno);
  // The completion test of one reading, with its own quiet tracker.
  bool FimDaLeitura(std::string& retorno, Quietude& q);
  void LeEstadoINI();
  void GravaEstadoINI();
  // The item about to go, its net in cents and the subtotal before it,
  // written before the frame: a restart after a stop in between settles it
  // by the printer's subtotal (ResolveItemEnviando).
  // Returns the file as it was (nullopt: there was none), for
  // RestauraArquivoEstado when the printer shows it never took the item.
  std::optional<std::string> GravaItemEnviandoINI(const std::string& registro, int64_t liquidoCent);
  void RestauraArquivoEstado(const std::optional<std::string>& anterior);
  void ResolveItemEnviando(TMemIniFile& ini);
  // The open receipt's subtotal as the printer reads it ("C"), in cents; an
  // answer that cannot be read raises.
  int64_t SubtotalDaImpressoraCent();
  // The balance the printer shows by "C", in cents: due (positive) or
  // change (negative); an answer that cannot be read raises.
  int64_t SaldoDaImpressoraCent();
  // What the printer shows after a payment whose exchange failed: the
  // balance due before it, and the one it leaves when taken (0 or less: the
  // payment ends the receipt, and the printer is free again).
  TLeituraApuracao ApuraPagamento(int64_t saldoAntes, int64_t saldoEsperado);
  // The state file after a step the printer took: one that cannot be
  // written is logged and left to the next write, which writes it whole.
  // Raised, the failure would tell the caller (and the RFD writer) that the
  // step failed, and a payment or an item the printer booked would be sent
  // again.
  void GravaEstadoAposPasso();
  // The item's frame, sent after its note in the state file; a lost reply is
  // settled by the printer's subtotal, moved by the item's net or not.
  void EnviaItem(const std::string& cmd, bool primeiro, const std::string& registro, int64_t liquidoCent);
  // The discount field (hundredths of a percent, 4 digits) of an item.
  static std::string CampoDescontoItem(double qtd, double valorUnitario, double valorDescontoAcrescimo,
                                       const std::string& tipoDescontoAcrescimo);
  // What the printer books for that field on an item total, signed.
  static int64_t AjusteDoItemCent(int64_t totalCent, int64_t centesimosPercentual, bool acrescimo);
  // The serial number the state file is written with, read (when it has not
  // been) before a step the file records is sent: read after it, a failure
  // would report as failed an item, a payment or a Z the printer took, and
  // the caller would send it again.
  void SerieAntesDoPasso();
  // After a later item: its key and the running total only.
  void GravaItemINI(size_t indice);
  std::string CaminhoArquivoEstado();
  // The local reset of the receipt: items gone, totals 0 (the running total
  // too when zeraTotal).
  void ZeraCupom(bool zeraTotal);
  void EnviaLinhasMensagemDataRegis(const std::string& texto);
  void EnviaOperadorDataRegis(int64_t numero);
  // A failure whose outcome is unknown: the exchange failed (no reply, a
  // reply cut, damaged or unreadable, the frame not written) and the printer
  // may have carried the command out. A refusal (a status letter) or a
  // failure before anything was sent is no such failure.
  bool FalhaIncerta(std::exception_ptr falha) const;
  // Sends a command that writes a table entry to the fiscal memory or opens
  // a document. `conta` counts what shows it (the entries, the COO), read
  // before the command goes and again when its exchange failed: one more
  // settles it done, as many not done. Without `conta` (no reading shows it)
  // such a failure is of unknown outcome. Never sent again on a guess.
  // `digitos`: the width of a counter that goes round (the COO), 0 for a
  // count of entries.
  void EnviaApuradoPorContagem(const std::string& operacao, const std::string& campo,
                               const std::function<void()>& envia, const std::function<int64_t()>& conta,
                               int digitos = 0);
  // What a payment the printer took changes in the receipt's state.
  void PagamentoFeito(double valor);
  // The cancellation's payment and its "F", each settled by asking the
  // printer when its reply is lost: a step the printer carried out is never
  // sent again, and one it finished is kept. An "F" the printer shows it
  // never got (free, its COO unchanged) is sent again, at most
  // TentativasCancelamento times in all.
  void PagaParaCancelar(double valor);
  // "F" after the receipt was paid off; `cooAntes` is the COO the printer
  // showed before it ("" to read it now).
  void EnviaCancelamento(std::string cooAntes = std::string());
  // The printer's COO, asked again when a reply was lost.
  std::string LeCOOParaCancelar();
  // A cancel stopped between its payment and its "F" (the program killed):
  // the receipt paid off only to be cancelled is cancelled now.
  void RetomaCancelamento(TMemIniFile& ini, TVornECFEstado estado);
  static constexpr int TentativasCancelamento = 3;
  std::string ObservacaoPagamento(const std::string& observacao) const;

  int fsSequencia = 0;
  Quietude fsQuietude;
  // Polls sent again for a command whose outcome came in a damaged answer.
  int fsNovasConsultas = 0;
  // The last command failed by the printer's own refusal (a status letter):
  // the printer did not carry it out.
  bool fsRecusou = false;
  std::string fsVersao;
  std::string fsNumECF;
  std::string fsNumSerie;
  std::vector<std::string> fsItensCupom;
  double fsTotalPagoAcumulado = 0;
  double fsDescontoAcrescimoPendente = 0;
  double fsTotalAcumulado = 0;
  // The open receipt's subtotal in cents as the printer holds it (items net
  // of their adjustments, cancellations taken off): what an item's lost
  // reply or a stop is settled against.
  int64_t fsSubtotalCent = 0;
  // Fiscal payments the printer took: tells a payment refused from a state
  // file that could not be written after it.
  int fsPagamentosAceitos = 0;
  // The COO of the receipt a cancel is paying off, noted in the state file
  // until its "F" is done ("" none).
  std::string fsCancelandoCOO;
  // A write of the state file failed after a step the printer took: the
  // next write is a whole one (an item's own key alone would leave the
  // items before it out).
  bool fsArquivoDesatualizado = false;
  std::string fsArquivoEstado;
  std::string fsNomeArquivoEstado;
  std::string fsIndiceSubstituicao, fsIndiceIsencao, fsIndiceNaoTributado;
  std::vector<std::string> fsModelosCheque;
  std::string fsArquivoModelosCheque;
};

}  // namespace vorn
