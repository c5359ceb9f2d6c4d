#pragma once
// Driver of the Yanco fiscal printers: framed ASCII commands with a
// four-digit sequence and a 16-bit byte sum, accepted by one handshake byte
// (DC4) and answered by a reply that carries the data or a two-character
// return code. The printer cannot report what has been paid in the open
// receipt, so the driver keeps that amount in a small state file.
//
//   VornECFYanco.cpp            exchange, activation, state, identity,
//                               registers, state file
//   VornECFYancoDocumentos.cpp  receipt, reports, readings, drawer
//   VornECFYancoTabelas.cpp     rates and payment methods
//   YancoProtocolo.cpp          the frame and the reply as pure functions
#include <cstdint>
#include <optional>
#include <string>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"

namespace vorn {

class TVornECFYanco : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFYanco(TComponent* AOwner);
  ~TVornECFYanco() override;

  // Advances the sequence and frames a command (empty: empty, no advance).
  std::string MontaPacote(const std::string& cmd);
  int Sequencia() const { return fsSequencia; }
  void SetSequencia(int v) { fsSequencia = v; }
  const std::string& ArquivoEstado() const { return fsArquivoEstado; }
  bool EmPagamento() const { return fsEmPagamento; }
  bool CupomAberto() const { return fsCupomAberto; }
  int ProximoItem() const { return fsProximoItem; }

  // ---- protocol ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  void Ativar() override;

  // ---- identity, registers, state ----
  TDateTime DataHora() override;
  std::string NumCupom() override;
  std::string NumECF() override;
  std::string NumSerie() override;
  std::string NumVersao() override;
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
  TVornECFEstado Estado() override;
  // What the printer holds now, read from its status alone: Estado answers
  // "paying" from memory, which a lost reply to the close leaves set.
  TVornECFSituacao SituacaoDocumento() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool SensorCheque() override { return false; }

  // ---- tables (VornECFYancoTabelas.cpp) ----
  void LerAliquotas() override;
  void LerTotaisAliquota() override;
  TVornECFAliquota* AchaAliquota(std::string& aliquota) override;
  void LerFormasPagamento() override;

  // ---- documents (VornECFYancoDocumentos.cpp) ----
  void AbreCupom() override;
  void VendeItem(const std::string& codigo, const std::string& descricao, const std::string& aliquotaICMS,
                 double qtd, double valorUnitario, double valorDescontoAcrescimo = 0,
                 const std::string& unidade = "", const std::string& tipoDescontoAcrescimo = "%",
                 const std::string& descontoAcrescimo = "D") override;
  // The item and its discount or surcharge as the printer will book them.
  bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) override;
  bool PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd, double valorUnitario,
                                     double valorDescontoAcrescimo, const std::string& tipoDescontoAcrescimo,
                                     const std::string& descontoAcrescimo, int64_t& centavos) override;
  void SubtotalizaCupom(double descontoAcrescimo = 0, const std::string& mensagemRodape = "") override;
  void EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                       bool imprimeVinculado = false) override;
  void FechaCupom(const std::string& observacao = "", int codigoExtra = 0) override;
  void CancelaCupom() override;
  void CancelaItemVendido(int numItem) override;
  void AbreGaveta() override;
  void LeituraX() override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void CancelaImpressaoCheque() override {}
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  using TVornECFClass::LeituraMemoriaFiscalSerial;
  void IdentificaOperador(const std::string& nome) override;

private:
  // The item's fields as sent (quantity and price in thousandths) and its
  // total as the printer books it, in cents.
  struct ItemYanco {
    std::string Quantidade, Unitario;
    int64_t TotalMil = 0, TotalCent = 0;
  };
  static ItemYanco CamposItem(double qtd, double valorUnitario);
  // The item's discount or surcharge field (17 characters) and what the
  // printer books for it, in cents (negative for a discount), on an item of
  // `itemCent`.
  static std::string CampoDescontoItem(double valorDescontoAcrescimo, const std::string& tipoDescontoAcrescimo,
                                       const std::string& descontoAcrescimo, int64_t itemCent, int64_t& passoCent);
  // The amount paid so far in the open receipt: a value adds to it, 0 clears
  // it; the state file is rewritten whole (atomically) after each change.
  void AcumulaTotalPago(double valor);
  // The status register "25".
  std::string Status();
  // The "2E" dump (rates, payment methods, counters).
  std::string Dump();
  // A register's money: the text in hundredths, unreadable = 0.
  double Dinheiro(const std::string& registrador, int descarta = 0);
  // A counter's text, refused (EVornECFSemResposta) unless digits only.
  std::string Contador(const std::string& texto, const std::string& nome);
  // Each line of a report block as its own command (prefix + 46 columns).
  void ImprimeLinhas46(const std::string& prefixo, const std::string& texto);

  // ---- booking steps ----
  // Sends a command that books or undoes something. A failure once the frame
  // may have reached the printer (handshake lost or garbled, reply lost,
  // damaged or for another frame) is settled by `apura`, which reads the
  // printer: done, the call returns; not done, the failure passes on, and
  // only then may the operator's yes send the frame again; unreadable,
  // EVornECFResultadoDesconhecido. A refusal (NAK, a return code) or a
  // failure before the frame left passes on at once.
  void EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao, const TApura& apura);
  // Strict readings for settling: a figure that cannot be read raises, so it
  // is never taken for a zero.
  // (`tamanho` 0: the whole reply).
  int64_t LeNumero(const std::string& cmd, const std::string& campo, int inicio = 1, int tamanho = 0);
  int64_t LeSubtotalCent() { return LeNumero("34072", "Subtotal"); }
  int64_t LeCOO() { return LeNumero("34077", "NumCupom"); }
  // The receipt's subtotal moves by `passoCent`: its figure before, kept
  // from the last answered step or read now, against the one read after.
  TApura ApuraSubtotal(int64_t passoCent);
  // The COO moves by one.
  TApura ApuraCOO();
  // The receipt open before is finished: the status shows none in course.
  TApura ApuraFimCupom();

  int fsSequencia = 0;
  std::string fsVersaoCache, fsNumECFCache, fsNumCROCache, fsNumCRZCache;
  std::string fsArquivoEstado;
  double fsTotalPagoAcumulado = 0;
  bool fsEmPagamento = false;
  bool fsCupomAberto = false;
  int fsProximoItem = 0;
  // The open receipt's subtotal in cents as the last answered step left it
  // (empty: unknown, read before the next step that needs it).
  std::optional<int64_t> fsSubtotalCent;
  // The exchange of a booking step: whether its frame left, whether the
  // printer refused it, whether its handshake was lost.
  bool fsEmLancamento = false;
  bool fsQuadroTransmitido = false;
  bool fsRecusado = false;
  bool fsHandshakePerdido = false;
  // The last exchange failed on its handshake (already put to the person
  // there).
  bool fsFalhaNoHandshake = false;
};

}  // namespace vorn
