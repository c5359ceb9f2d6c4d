#pragma once
// Driver of the NCR 7167 and 7197 fiscal printers: a binary framed protocol
// over a serial port. A request is a command number with positional text
// parameters; the printer acknowledges the frame with one byte and is then
// polled (ENQ) until it delivers a data frame, whose fields have fixed widths
// that depend on the command, or an error frame with a group and a code.
//
// The class is spread over several units:
//   NCRProtocolo.cpp            command and reply objects, field widths,
//                               completion test (pure functions)
//   NCRErros.cpp                the printer's error texts
//   VornECFNCR.cpp              exchange, synchronisation, activation, state,
//                               identity, sensors
//   VornECFNCRDocumentos.cpp    receipts, reports, linked receipts, cheque
//   VornECFNCRTabelas.cpp       tables, counters, totals, readings, clock
#include <exception>
#include <initializer_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/VornECFClass.h"
#include "drivers/ncr/NCRProtocolo.h"

namespace vorn {

class TVornECFNCR : public TVornECFClass {
public:
  explicit TVornECFNCR(TComponent* AOwner);
  ~TVornECFNCR() override;

  TVornECFNCRComando* ObjetoComando() const { return fsComando.get(); }
  TVornECFNCRResposta* ObjetoResposta() const { return fsResposta.get(); }
  bool PermiteCheque() const { return fsPermiteCheque; }
  bool PermiteCMC7() const { return fsPermiteCMC7; }

  // ---- protocol (VornECFNCR.cpp) ----
  // A non-empty command text is a raw command: its number, then each
  // parameter, every one after a "\" ("220\02"); it is framed as its own
  // command. An empty text sends the command prepared in ObjetoComando.
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  // Aligns the frame numbering with the printer's (SYN handshake).
  void SincronizaNCR();
  void Ativar() override;

  // ---- state, identity, sensors (VornECFNCR.cpp) ----
  TVornECFEstado Estado() override;
  TDateTime DataHora() override;
  TDateTime DataMovimento() override;
  std::string NumECF() override;
  std::string NumLoja() override;
  std::string NumSerie() override;
  std::string NumVersao() override;
  std::string CNPJ() override;
  std::string IE() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool SensorCheque() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;

  // ======== documents (VornECFNCRDocumentos.cpp) ========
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
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void PulaLinhas(int numLinhas = 0) override;
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "") override;
  std::string LeituraCMC7() override;
  void RestauraEstadoLivre(bool permiteReducaoZ = false) override;
  // The printer's sequence of the payment with the given code (with no code:
  // the first credit or debit payment) among the payments of the current or
  // last document; empty when there is none.
  std::string BuscaPagamentoNCR(const std::optional<std::string>& codigo = std::nullopt);

  // ======== tables, counters, readings (VornECFNCRTabelas.cpp) ========
  std::string NumCupom() override;
  std::string NumCRO() override;
  std::string NumCCF() override;
  std::string NumCRZ() override;
  std::string NumCOOInicioDia() override;
  double Subtotal() override;
  double TotalPago() override;
  double GrandeTotal() override;
  double VendaBruta() override;
  double TotalAcrescimos() override;
  double TotalCancelamentos() override;
  double TotalDescontos() override;
  double TotalSubstituicaoTributaria() override;
  double TotalNaoTributado() override;
  double TotalIsencao() override;

  void LerAliquotas() override;
  void LerTotaisAliquota() override;
  void ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) override;
  void LerFormasPagamento() override;
  void LerTotaisFormaPagamento() override;
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) override;
  void LerComprovantesNaoFiscais() override;
  void LerTotaisComprovanteNaoFiscal() override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;

  // The document state (day and document registers), the COO and, with a
  // receipt open, its item count, subtotal and amount paid, read from the
  // printer. Command 68 alone cannot tell an open receipt from the last one
  // finished; the document register can.
  TVornECFSituacao SituacaoDocumento() override;

  void LeituraX() override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;

protected:

private:
  // Prepares a command with its parameters.
  void Prepara(int comando, std::initializer_list<std::string> params = {});
  // Sends the prepared command (checked and framed first, so a refused one
  // sends nothing) and answers the reply object.
  TVornECFNCRResposta& Envia();
  // Prepare and send in one.
  TVornECFNCRResposta& Comando(int comando, std::initializer_list<std::string> params = {});
  // A register read: field 0 of the command.
  std::string Campo0(int comando, std::initializer_list<std::string> params = {});
  // Money of field 0 of a totals command.
  double Total(int comando, const std::string& registrador);
  // The table readers' entries, added to the list just renewed.
  void LeAliquotasNCR();
  void LeFormasPagamentoNCR();
  void LeComprovantesNaoFiscaisNCR();

  // ---- exchange ----
  // A busy printer (DC1) holds a wait at most this long: the time-out.
  bool OcupadoDemais(int64_t& inicioMs);

  // ---- settling a booking step whose exchange failed ----
  // Sends a booking command (`envia` prepares and sends it); after a failed
  // exchange that the printer neither refused nor left untaken, `apura`
  // settles it (LiquidaLancamento). A frame whose acknowledgement was lost
  // is sent again (a new frame) only after the printer shows it not done
  // and the operator answers Yes.
  void Lancamento(const std::string& operacao, const std::function<void()>& envia, const TApura& apura);
  // Figures that settle a booking, each read again a few times when the
  // line spoils it; raising when the printer cannot tell.
  // The close (command 22), settled by whether a document is still open.
  void Fecha(const std::string& operacao);
  int64_t LeContadorNCR(const std::string& registrador);  // command 220
  int64_t LeItensNCR();                                    // command 64, field 2
  int64_t LeValorDocumento(const std::string& registrador);  // command 70, cents; 0 with no document open
  // Settles a step by a figure that moves by `passo`.
  TApura ApuraFigura(const std::string& campo, std::function<int64_t()> le, int64_t antes, int64_t passo,
                     int digitos = 0);
  // Items of the open receipt as the printer last answered them; -1 = not
  // known.
  int fsItensConhecidos = -1;
  bool fsQuadroTransmitido = false;
  // The printer's own refusal: an error frame, or a NAK the operator did not
  // want sent again.
  bool fsRecusado = false;
  // While a booking is sent: a lost acknowledgement is not answered by
  // sending the same frame again on a guess, and is noted here.
  bool fsSemReenvioCego = false;
  bool fsAckPerdido = false;

  std::unique_ptr<TVornECFNCRComando> fsComando;
  std::unique_ptr<TVornECFNCRResposta> fsResposta;

  // ---- caches emptied by Ativar ----
  std::string fsNumLoja, fsCNPJ, fsIE;  // fields 0, 1, 2 of command 3
  std::string fsHorarioVerao;           // field 2 of command 12
  bool fsPermiteCheque = false;
  bool fsPermiteCMC7 = false;
};

// ---- value forms of the NCR parameters (shared by the driver's units) ----
namespace ncr {

// A text for a parameter: control bytes become blanks, and "\" (the
// parameter end) becomes "/", so no text can end or shift a parameter.
std::string Texto(const std::string& texto);
// The first n characters of a text, made a parameter.
std::string Texto(const std::string& texto, int n);
// A number in its shortest decimal form with the decimal comma ("0,333",
// "3"); NaN, infinities, negative numbers and numbers the form cannot hold
// are refused naming the field.
std::string Decimal(double valor, const std::string& campo);
// A whole number from 0 up, in decimal.
std::string Inteiro(int64_t valor, const std::string& campo);
// A code of 1 to `largura` letters or digits, unchanged.
std::string Codigo(const std::string& codigo, int largura, const std::string& campo);
// Money of a field: its number / 100, 0 when it is not a number.
double Dinheiro(const std::string& campo);
// A date as ddmmyy.
std::string DDMMYY(TDateTime data, const std::string& campo);
// A ddmmyy (and hhmmss) text of the printer as a date-time, years in 20yy;
// raises naming the text when it is no date.
TDateTime DataDe(const std::string& ddmmyy, const std::string& hhmmss = std::string());

}  // namespace ncr

}  // namespace vorn
