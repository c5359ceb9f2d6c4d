#pragma once
// Driver of the Mecaf fiscal printers. Commands are text (a command number and
// fixed fields) in an STX ESC "$" ... ETX frame; replies begin '+' or '-'.
// Most figures are read from numbered registers ("34M" + two digits). The
// newer models (firmware "201" or "301") print 48 columns and take newer forms
// of the item and payment commands.
//
// The class is spread over several units:
//   MecafProtocolo.cpp           frame, reply, codes, texts, status bytes (pure)
//   VornECFMecaf.cpp             exchange, activation, state, sensors, registers
//   VornECFMecafDocumentos.cpp   receipts, reports, linked vouchers, cheque
//   VornECFMecafTabelas.cpp      tables, readings and printer settings
#include <functional>
#include <string>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"
#include "drivers/mecaf/MecafProtocolo.h"

namespace vorn {

class TVornECFMecaf : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFMecaf(TComponent* AOwner);

  std::string DescricaoModelo() override;
  // The newer models: the firmware version holds "201" or "301".
  bool ModeloMecafNovo() const;
  // A copy of a text with every NUL made a blank.
  static std::string TrocaNulosPorEspacos(const std::string& texto);
  bool VinculadoPendente() const { return fsVinculadoPendente; }
  // The code of the last refused (or accepted) reply, 0 when none.
  int UltimoCodigo() const { return fsUltimoCodigo; }

  // ---- exchange, identity, state (VornECFMecaf.cpp) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  void Ativar() override;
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
  std::string NumGNF() override;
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
  // What the printer holds now: Estado, with an open non-fiscal receipt told
  // apart from a report (both show in the mode byte), and the COO; a read
  // that fails or is refused raises.
  TVornECFSituacao SituacaoDocumento() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool Arredonda() override;
  bool SensorCheque() override;

  // ---- documents (VornECFMecafDocumentos.cpp) ----
  void AbreCupom() override;
  // The item and its discount as VendeItem sends them, and what the printer
  // books of them, told before the sale.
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
  void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0) override;
  void CancelaNaoFiscal() override;
  void AbreGaveta() override;
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "") override;
  void CancelaImpressaoCheque() override;

  // ---- tables, readings, settings (VornECFMecafTabelas.cpp) ----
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
  void ReducaoZ(TDateTime dataHora = 0) override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void MudaArredondamento(bool arredondar) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;

private:
  using Conferencia = std::function<void(const std::string& corpo)>;
  // A read whose accepted reply is checked inside the exchange by `confere`:
  // a damaged, short or foreign reply then fails as the command itself (the
  // library's error, its ERRO block in the log) and nothing of it is used.
  std::string Le(const std::string& cmd, Conferencia confere);
  // Refuses the reply unless [pos..pos+1] is a hexadecimal byte.
  void ConfereHexa(const std::string& corpo, int pos, const std::string& campo) const;
  [[noreturn]] void RecusaResposta(const std::string& campo, const std::string& valor,
                                   const std::string& esperado) const;
  // The clock reply of "33" (date and time), checked field by field.
  TDateTime DataHoraDoCorpo(const std::string& corpo) const;
  // The movement date of register 83, checked.
  TDateTime DataMovimentoDoCorpo(const std::string& corpo) const;
  // A date of two-digit fields read by the short "dd/mm/yy" form; a field
  // that is no number or no day of the calendar refuses the reply.
  TDateTime DataDeCampos(const std::string& dia, const std::string& mes, const std::string& ano,
                         const std::string& campo) const;

  // A register read ("34M" + two digits): the reply body.
  std::string Registro(int numero);
  // A register of the payment and non-fiscal tables, its total checked.
  std::string RegistroTabela(int numero);
  // Writes the description of payment method or non-fiscal type `n`
  // (command "29"), settled by reading its register back after a failure.
  void ProgramaDescricao(int n, const std::string& descricao, const std::string& operacao);
  // A money register: [6..b] /100; a reply whose digits cannot be read
  // raises (naming `campo`).
  double RegistroValor(int numero, int ate, const std::string& campo);
  // The status reply body (command "32").
  std::string Status();
  // The mode byte of register 84 (0 when not hexadecimal).
  int ByteModo();
  // An item's quantity and price fields as the model takes them: the mode
  // letter ("G", "H", "" or "-"), the fields and the price's decimals.
  struct TCamposItem {
    std::string Modo, Quantidade, Preco;
    int CasasPreco = 2;
  };
  TCamposItem CamposItem(double qtd, double valorUnitario) const;
  // The discount field ("%" + hundredths of a percent, or "&" + cents) and
  // the cents the printer takes off an item of `totalCent` for it.
  static std::string CampoDesconto(double valor, const std::string& tipo);
  static int64_t DescontoCentavos(const std::string& campo, int64_t totalCent);
  // A plain item of the receipt, used by the cancelling recovery.
  void VendeItemRecuperacao();

  // ---- settling a booking step whose reply was lost (Documentos) ----
  // Sends a command that books or undoes something. A refusal ('-') and a
  // frame that never left pass on as they are; any other failure (no reply,
  // a reply cut or damaged) is settled by reading the printer: `leAntes`
  // takes the "before" figure (from what the driver knows, else read, read
  // again once when that read fails) and gives the reading that compares.
  void EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao,
                       const std::function<TApura()>& leAntes);
  // A counter register ([a..b] all digits), read strictly.
  int64_t RegistroNumero(int numero, int a, int b, const std::string& campo);
  // A money register in cents ([6..ate] all digits), read strictly.
  int64_t RegistroCentavos(int numero, int ate, const std::string& campo);
  // The balance of the receipt in cents from register 97: positive while
  // something is still to pay, negative for the change.
  int64_t SaldoCent();
  // Whether the fiscal receipt is open (bit 0 of status byte A).
  bool CupomAberto();
  // Whether a non-fiscal receipt, linked voucher or report is open (mode byte).
  bool DocumentoNaoFiscalAberto();
  TApura ApuraContador(int registro, int a, int b, const std::string& campo, int64_t passo);
  TApura ApuraSubtotal(int64_t passoCent);
  TApura ApuraSaldo(int64_t passoCent);
  // A document's end (or start) shown by `aberto` going from `antes` to its
  // opposite.
  TApura ApuraAberto(const std::string& campo, bool antes, const std::function<bool()>& aberto);
  // The receipt's figures as the printer last answered them: known only
  // while every step of the receipt opened here was answered or settled.
  void EsqueceCupom() {
    fsSubtotalConhecido = fsSaldoConhecido = false;
    fsTotalizado = -1;
  }

  bool fsQuadroTransmitido = false;
  bool fsRecusado = false;
  bool fsSubtotalConhecido = false;
  bool fsSaldoConhecido = false;
  int fsTotalizado = -1;  // the receipt moved to its payments: 1 yes, 0 no, -1 not known
  int64_t fsSubtotalCent = 0;
  int64_t fsSaldoCent = 0;

  std::string fsVersaoCache;
  std::string fsNumECFCache;
  std::string fsNumCROCache;
  std::string fsCNPJCache;
  std::string fsIECache;
  char fsArredondaCache = ' ';
  bool fsVinculadoPendente = false;
  int fsUltimoCodigo = 0;
  // The check of the reply of the command being sent (Le), empty otherwise.
  Conferencia fsConfere;
};

}  // namespace vorn
