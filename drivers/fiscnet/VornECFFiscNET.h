#pragma once
// Driver of the printers that speak FiscNET (DataRegis, TermoPrinter and
// others): every request is a named command with named, typed parameters in
// one line of text, and every answer a text of the same shape with a return
// code and named values. The driver keeps one command object that frames the
// request and one reply object that takes the answer apart; each operation
// prepares its command, sends it through the command engine and reads the
// values it needs by name.
//
// The class is spread over several units:
//   FiscNETProtocolo.cpp          command and reply objects, completion test,
//                                 escapes, error text, document codes
//   VornECFFiscNET.cpp            exchange, activation, state, identity,
//                                 counters, totals, sensors
//   VornECFFiscNETDocumentos.cpp  receipts, reports, linked receipts, paper,
//                                 drawer, cheque
//   VornECFFiscNETTabelas.cpp     tables, readings, journal, Z data
//   VornECFFiscNETDLL.cpp         the electronic-journal data file through an
//                                 outside library
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"
#include "drivers/comum/NaoFiscaisAntesZ.h"
#include "drivers/fiscnet/FiscNETProtocolo.h"

namespace vorn {

class TVornECFFiscNET : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFFiscNET(TComponent* AOwner);
  ~TVornECFFiscNET() override;

  TVornECFFiscNETComando* ObjetoComando() const { return fsComando.get(); }
  TVornECFFiscNETResposta* ObjetoResposta() const { return fsResposta.get(); }
  // The sale command's name once the printer refused "VendeItem" (empty:
  // "VendeItem").
  const std::string& ComandoVendeItem() const { return fsComandoVendeItem; }
  // A subtotal was given and the receipt is being paid.
  bool EmPagamento() const { return fsEmPagamento; }

  // An application's own command text: the name before the first ";", then
  // one parameter per line, taken as written.
  void PreparaComandoUsuario(const std::string& cmd);

  // ---- exchange (VornECFFiscNET.cpp) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;

  // ---- activation, state, identity ----
  void Ativar() override;
  TVornECFEstado Estado() override;
  // The document state, COO and, with a document open, its last item,
  // subtotal and amount paid, all read from the printer.
  TVornECFSituacao SituacaoDocumento() override;
  TDateTime DataHora() override;
  std::string NumCupom() override;
  std::string NumECF() override;
  std::string NumLoja() override;
  std::string NumSerie() override;
  std::string NumVersao() override;
  double Subtotal() override;
  double TotalPago() override;
  std::string CNPJ() override;
  std::string IE() override;
  std::string IM() override;
  std::string Cliche() override;
  std::string NumUsuario() override;
  TDateTime DataHoraSwBasico() override;
  std::string SubModeloECF() override;
  TDateTime DataMovimento() override;
  double GrandeTotal() override;
  std::string NumCRO() override;
  std::string NumCCF() override;
  std::string NumGNF() override;
  std::string NumGRG() override;
  std::string NumCDC() override;
  std::string NumCRZ() override;
  double VendaBruta() override;
  double TotalAcrescimos() override;
  double TotalCancelamentos() override;
  double TotalDescontos() override;
  double TotalSubstituicaoTributaria() override;
  double TotalNaoTributado() override;
  double TotalIsencao() override;
  double TotalAcrescimosISSQN() override;
  double TotalCancelamentosISSQN() override;
  double TotalDescontosISSQN() override;
  double TotalIsencaoISSQN() override;
  double TotalNaoTributadoISSQN() override;
  double TotalSubstituicaoTributariaISSQN() override;
  std::string NumCOOInicioDia() override;
  int NumUltimoItem() override;
  bool TemNumUltimoItem() override { return true; }
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool Arredonda() override;
  bool SensorCheque() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void RestauraEstadoLivre(bool permiteReducaoZ = false) override;

  // ======== documents (VornECFFiscNETDocumentos.cpp) ========
  void AbreCupom() override;
  // The item as VendeItem sends it: quantity and price with four decimals,
  // the total by the printer's rounding mode (read from it when not known).
  bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) override;
  // A percentage is of the item's total, to cents by that mode; a value goes
  // with four decimals and is booked to the cent.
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
  void EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                 const std::string& obs, int codigoExtra = 0) override;
  void AbreNaoFiscal(const std::string& cpfCnpj = "") override;
  void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "") override;
  void AbreGaveta() override;
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void PulaLinhas(int numLinhas = 0) override;
  void CortaPapel(bool cortaParcial = false) override;
  void CancelaImpressaoCheque() override;
  std::string LeituraCMC7() override;
  // The COO of the fiscal receipt this driver opened last in this
  // activation (0: none), the lower bound of what CancelaCupom may reverse.
  int64_t COOCupomAberto() const { return fsCOOCupom; }

  // ======== tables, readings, journal, Z data (VornECFFiscNETTabelas.cpp) ========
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
  void LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                        TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas,
                        TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  // The COO form keeps the base behaviour (not implemented).
  using TVornECFClass::EspelhoMFD_DLL;
  // ======== the data-file export (VornECFFiscNETDLL.cpp) ========
  void ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  // Checks the printer's brand and binds the library's export.
  void CarregaFuncoesDLL();
  std::string DadosUltimaReducaoZ() override;
  bool TemDadosReducaoZ() override { return true; }

  // Most LeImpressao pieces one capture reads before it gives up: a printer
  // that never answers an empty piece must not hold the caller for ever.
  static constexpr int MaximoPedacosImpressao = 20000;
  // Most voucher reversals one CancelaCupom makes.
  static constexpr int MaximoEstornos = 16;

protected:
  // ---- one request ----
  // SetComando on the command object.
  void Comando(const std::string& nome, int timeOut = 0);
  // Sends the prepared command through the command engine.
  void Envia();
  // The value of the last reply.
  std::string Valor(const std::string& nome) const;

  // Register reads: LeInteiro, LeTexto, LeMoeda, LeIndicador, LeData with the
  // register's name, answering the reply value.
  // One register read, read again when the line spoils its reply.
  // `confere` raises EVornECFSemResposta for a value the line spoiled (the
  // register is then read again, like a lost reply).
  std::string LeRegistrador(const std::string& comando, const std::string& parametro, const std::string& nome,
                            const std::string& valor, const std::function<void(const std::string&)>& confere = {});
  // An integer register: digits only, or the read fails.
  int64_t LeInteiro(const std::string& nome);
  std::string LeTexto(const std::string& nome, const std::function<void(const std::string&)>& confere = {});
  // CNPJ, IE, serial number: a byte no such number holds fails the read.
  std::string LeIdentificacao(const std::string& nome);
  // Money as the printer writes it, or the read fails.
  double LeMoeda(const std::string& nome);
  // The indicator's digits (trimmed), or the read fails.
  std::string LeIndicador(const std::string& nome, const char* valor = "ValorNumericoIndicador");
  TDateTime LeData(const std::string& nome);
  // A counter zero-filled to `digitos`; one with more digits is kept whole,
  // never cut to another number.
  std::string LeContador(const std::string& nome, int digitos);

  // The capture of a serial reading: the pause, then LeImpressao until an
  // empty piece, made readable and split into lines.
  void CapturaImpressao(TLinhas& linhas, int pausaMs);

  // The scan of a printer table: `comando` with the integer parameter
  // `parametro` for each code in order; a code the printer answers with the
  // error named `codigoLivre` holds nothing and is skipped, every answered
  // code goes to `acrescenta` (which reads the reply). Any other failure
  // runs `descarta` (a half-read table is never kept) and passes on.
  void VarreTabela(const std::string& comando, const std::string& parametro, const std::vector<int>& codigos,
                   const std::string& codigoLivre, const std::function<void(int codigo)>& acrescenta,
                   const std::function<void()>& descarta);

  // An integer parameter taken from a caller's text: refused with
  // EVornECFCMDInvalido naming the field when it is not a whole number.
  static int64_t InteiroDeTexto(const std::string& texto, const std::string& campo);
  // Whether a failed command was refused by the printer (its return code and
  // error name), rather than lost or spoiled on the line.
  static bool RecusaDaImpressora(const EVornECFFiscNETErro& e);

  // ---- settling a booking step whose exchange failed ----
  // Sends a command that books or undoes something (`envia` prepares and
  // sends it). Refused before the frame left, or by the printer itself: the
  // failure passes on. Its reply lost, cut or spoiled: the printer may have
  // booked it, and `apura` reads whether (LiquidaLancamento): done returns,
  // not done passes the failure on (this protocol has no handshake whose
  // loss the operator could retry), unreadable raises the unknown outcome.
  void Lancamento(const std::string& operacao, const std::function<void()>& envia, const TApura& apura);
  // A money register in cents, the line's spoiled replies read again.
  int64_t LeCentavos(const std::string& nome);
  // Settles by an integer register that the step moves by `passo`.
  TApura ApuraInteiro(const std::string& registrador, int64_t antes, int64_t passo, int digitos = 0);
  // Settles by a money register that the step moves by `passoCent`.
  TApura ApuraCentavos(const std::string& registrador, int64_t antesCent, int64_t passoCent);
  // Settles the close of a document: the printer free again is done, a
  // document still open is not.
  TApura ApuraDocumentoFechado();
  // Writes an entry named `descricao` to a printer table (`envia`). After a
  // failed exchange the table is read again (`esquece` drops the list held,
  // `conta` counts the entries of that name): one more than before is done.
  // True when it was read again (the list then holds the entry).
  bool ProgramaNaTabela(const std::string& operacao, const std::string& tabela, const std::string& descricao,
                        const std::function<int64_t()>& conta, const std::function<void()>& esquece,
                        const std::function<void()>& envia);
  // The reading taken before a step, read once more when the line spoils it.
  int64_t InteiroAntes(const std::string& registrador);
  int64_t CentavosAntes(const std::string& registrador);

private:
  std::unique_ptr<TVornECFFiscNETComando> fsComando;
  std::unique_ptr<TVornECFFiscNETResposta> fsResposta;

  // Caches of what cannot change while active (emptied by Ativar).
  std::string fsVersaoCache;
  std::string fsNumECFCache;
  std::string fsNumLojaCache;
  int fsModoArredondamento = -1;

  std::string fsComandoVendeItem;
  bool fsEmPagamento = false;
  int64_t fsCOOCupom = 0;
  // The frame of the current exchange left for the printer.
  bool fsQuadroTransmitido = false;
  // Items of the open receipt as the printer last answered them (-1: not
  // known, read before the next item).
  int64_t fsItensConhecidos = -1;
  // The record of the last Z holds the totals of the non-fiscal types of
  // codes 0 to 8 only: the whole list is read just before the Z the driver
  // makes, for the Z data of that reduction.
  TNaoFiscaisAntesZ fsNaoFiscaisAntesZ;
  void LeNaoFiscaisAntesZ();

  // The export of the data file from the range's first date or COO.
  void ArquivoMFDDLL(const std::string& dataOuCOO, const std::string& nomeArquivo);
  // The library's single export, bound on first use and kept.
  void* fsDLLGeraAtoCotepe = nullptr;
};

}  // namespace vorn
