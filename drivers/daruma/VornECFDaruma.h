#pragma once
// Driver of the Daruma fiscal printers. At activation it finds out which of
// three command sets the printer speaks: the electronic-journal set (FS-600,
// FS-2100T, FS-700, FS-MACH: FS commands with an XOR check, most figures read
// from numbered registers), the FS345 set (FS-345, FS-315: ESC commands with
// fixed fields and CR) or the FS2000 set (the FS345 framing with command bytes
// and reply positions of its own).
//
// The class is spread over several units:
//   DarumaProtocolo.cpp           frame, reply, error codes and texts (pure)
//   VornECFDaruma.cpp             exchange and retries, detection, activation,
//                                 state, sensors, registers
//   VornECFDarumaDocumentos.cpp   receipts, reports, linked vouchers, cheque
//   VornECFDarumaTabelas.cpp      identity, counters, totals, tables, Z data,
//                                 readings and printer settings
//   VornECFDarumaDLL.cpp          electronic-journal exports through the
//                                 maker's library
#include <functional>
#include <memory>
#include <string>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"
#include "drivers/daruma/DarumaProtocolo.h"

namespace vorn {

class TVornECFDaruma : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFDaruma(TComponent* AOwner);
  ~TVornECFDaruma() override;

  using Conjunto = daruma::Conjunto;
  // The command set in force (fixed by the detection at activation).
  Conjunto ConjuntoComandos() const;

  // ---- what the detection and the exchange leave behind ----
  const std::string& VersaoDaruma() const { return fsVersaoDaruma; }
  int IndiceModelo() const { return fsIndiceModelo; }
  const std::string& UltimoCOO() const { return fsUltimoCOO; }
  int CodigoErro() const { return fsCodigoErro; }
  int CodigoErroEstendido() const { return fsCodigoErroEstendido; }
  bool RespostaLonga() const { return fsRespostaLonga; }
  void SetRespostaLonga(bool v) { fsRespostaLonga = v; }
  double SaldoAPagar() const { return fsSaldoAPagar; }
  bool EmPagamento() const { return fsEmPagamento; }
  char TipoRelatorioAberto() const { return fsTipoRelatorioAberto; }
  const std::string& ContadoresFS345() const { return fsContadoresFS345; }
  TVornECFComprovantesNaoFiscais* CNFVinculados() const { return fsCNFVinculados.get(); }

  // A copy of a text with every NUL made a blank.
  static std::string TrocaNulosPorEspacos(const std::string& texto);

  // ---- protocol, identity, state (VornECFDaruma.cpp) ----
  std::string NumVersao() override;
  TVornECFEstado Estado() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  bool VerificaFimImpressao(TDateTime& tempoLimite) override;
  void Ativar() override;
  std::string RetornaInfoECF(const std::string& registrador) override;

  // ======== documents (VornECFDarumaDocumentos.cpp) ========
  void AbreCupom() override;
  void LegendaInmetroProximoItem() override;
  void VendeItem(const std::string& codigo, const std::string& descricao, const std::string& aliquotaICMS,
                 double qtd, double valorUnitario, double valorDescontoAcrescimo = 0,
                 const std::string& unidade = "", const std::string& tipoDescontoAcrescimo = "%",
                 const std::string& descontoAcrescimo = "D") override;
  void SubtotalizaCupom(double descontoAcrescimo = 0, const std::string& mensagemRodape = "") override;
  void CancelaDescontoAcrescimoSubTotal(char tipoAcrescimoDesconto) override;
  void EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                       bool imprimeVinculado = false) override;
  void EstornaPagamento(const std::string& codFormaPagtoEstornar, const std::string& codFormaPagtoEfetivar,
                        double valor, const std::string& observacao = "") override;
  void FechaCupom(const std::string& observacao = "", int codigoExtra = 0) override;
  void CancelaCupom() override;
  void CancelaItemVendido(int numItem) override;
  void CancelaItemVendidoParcial(int numItem, double quantidade) override;
  void CancelaDescontoAcrescimoItem(int numItem) override;
  void EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                 const std::string& obs, int codigoExtra = 0) override;
  void AbreNaoFiscal(const std::string& cpfCnpj = "") override;
  void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "") override;
  void SubtotalizaNaoFiscal(double descontoAcrescimo = 0, const std::string& mensagemRodape = "") override;
  void EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                                bool imprimeVinculado = false) override;
  void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0) override;
  void CancelaNaoFiscal() override;
  void EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& descricaoCNF, double valor,
                                          const std::string& descricaoFPG) override;
  void Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                  const std::string& descricaoFPG) override;
  void AbreGaveta() override;
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void CortaPapel(bool cortaParcial = false) override;
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "") override;
  void CancelaImpressaoCheque() override;
  // The voucher type of CNFVinculados with that description (upper-cased,
  // trimmed); the list is read first when absent.
  TVornECFComprovanteNaoFiscal* AchaCNFDescricaoLocal(const std::string& descricao);
  // The voucher type of CNFVinculados with exactly that index.
  TVornECFComprovanteNaoFiscal* AchaCNFIndiceLocal(const std::string& indice);

  // ======== identity, counters, totals, tables, Z data (VornECFDarumaTabelas.cpp) ========
  TDateTime DataHora() override;
  std::string NumCupom() override;
  std::string NumECF() override;
  std::string NumSerie() override;
  double Subtotal() override;
  double TotalPago() override;
  std::string CNPJ() override;
  std::string IE() override;
  std::string IM() override;
  std::string Cliche() override;
  std::string NumUsuario() override;
  TDateTime DataHoraSwBasico() override;
  std::string SubModeloECF() override;
  std::string PAF() override;
  TDateTime DataMovimento() override;
  // False where the printer cannot tell its movement day (FS345 firmware up
  // to 344, FS2000).
  bool TemDataMovimento() override;
  // What the printer holds now, read from it (never from the payment flag
  // the FS345 and FS2000 sets' Estado answers from).
  TVornECFSituacao SituacaoDocumento() override;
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
  double TotalNaoFiscal() override;
  double TotalAcrescimosISSQN() override;
  double TotalCancelamentosISSQN() override;
  double TotalDescontosISSQN() override;
  double TotalIsencaoISSQN() override;
  double TotalNaoTributadoISSQN() override;
  double TotalSubstituicaoTributariaISSQN() override;
  std::string NumCOOInicioDia() override;
  int NumUltimoItem() override;
  bool TemNumUltimoItem() override;
  std::string DadosUltimaReducaoZ() override;
  // Only a printer with an electronic journal gives the record of a reduction.
  bool TemDadosReducaoZ() override { return fpMFD; }
  void LerAliquotas() override;
  void LerTotaisAliquota() override;
  TVornECFAliquota* AchaAliquota(std::string& aliquota) override;
  void ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) override;
  void LerFormasPagamento() override;
  void LerTotaisFormaPagamento() override;
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) override;
  void LerRelatoriosGerenciais() override;
  void ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao) override;
  void LerComprovantesNaoFiscais() override;
  void LerTotaisComprovanteNaoFiscal() override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;
  // The FS345 counters reply (ESC 0xF4), cached until totals change.
  std::string LeContadoresFS345();

  // ======== readings and printer settings (VornECFDarumaTabelas.cpp) ========
  bool HorarioVerao() override;
  bool Arredonda() override;
  void LeituraX() override;
  void LeituraXSerial(TLinhas& linhas) override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void MudaArredondamento(bool arredondar) override;
  void ImpactoAgulhas(int nivelForca = 2) override;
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
  void IdentificaOperador(const std::string& nome) override;
  void IdentificaPAF(const std::string& linha1, const std::string& linha2) override;
  bool DecodificaTexto(char operacao, const std::string& texto, std::string& resposta) override;

  // ======== maker's library exports (VornECFDarumaDLL.cpp) ========
  void EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  // Binds one entry point of the library unless it is bound already.
  void ObtemFuncaoDLL(const std::string& funcao, void*& ponteiro);
  // Binds the six entry points the exports use.
  void CarregaFuncoesDLL();
  // Gives the library the printer's line and its working folder, then has it
  // open the port.
  void AbrePortaDLL(const std::string& pasta);

  // The longest the driver waits for a printer that keeps reporting it is
  // still printing, for one command.
  static constexpr int EsperaImpressaoMaximaSeg = 300;

private:
  // One run of a command: frame, send, reply, error codes.
  std::string EnviaComandoTentativa(const std::string& cmd);
  // GS 0x08: sent after the detection to electronic-journal printers.
  void InicializaMFD();
  // Sends a command with the print wait set (and its time-out raised to
  // timeOut seconds when above 0).
  std::string EnviaImprimindo(const std::string& cmd, int timeOut = 0);
  // Sends a command with its time-out raised to timeOut seconds when above 0.
  std::string Envia(const std::string& cmd, int timeOut = 0);
  // The FS345 firmware as a number (EConvertError when the version is none).
  int FirmwareFS345();
  // The same, 0 when the version is not a number.
  int FirmwareFS345Def();
  // ---- settling a booking step ----
  // Sends a command that books or undoes something (with the print wait when
  // `imprime`, its time-out raised to timeOut seconds when above 0). The
  // reading `leAntes` takes before the frame goes settles a failure after it
  // left: done returns (the reply then empty), not done passes the failure
  // on, unreadable raises EVornECFResultadoDesconhecido. Never sent twice.
  std::string EnviaLancamento(const std::string& cmd, int timeOut, bool imprime, const std::string& operacao,
                              const std::function<TApura()>& leAntes);
  // A figure the step moves by `passo` (0: a step that moves nothing cannot
  // be told done from not done).
  // `digitos`: the counter's width, as for ComparaContador (0 for money).
  TApura ApuraFigura(const std::string& campo, const std::function<int64_t()>& le, int64_t passo, int digitos = 0);
  // The COO, moved by one by a step that prints under a COO of its own; it
  // goes round after its last number.
  TApura ApuraCOO();
  // Sends, with print wait, a command that opens a document under a COO of
  // its own (a report, a linked voucher): the COO settles a failed exchange.
  void AbreDocumentoComCOO(const std::string& cmd, int timeOut, const std::string& operacao);
  // The same, from a figure the driver already knows (-1: read it).
  TApura ApuraFiguraConhecida(const std::string& campo, const std::function<int64_t()>& le, int64_t passo,
                              int64_t conhecido, int digitos = 0);
  // A figure the step lowers by an amount the driver cannot tell.
  TApura ApuraQueda(const std::string& campo, const std::function<int64_t()>& le);
  // A figure the step moves by an amount the driver cannot tell: upward
  // (`sentido` 1), downward (-1) or either way (0). Unchanged: not done;
  // moved that way: done; moved the other way: unknown.
  // The printer's tables a programming command writes.
  enum class TabelaProgramavel { Pagamento, NaoFiscal, Vinculado, Relatorio };
  // One more entry of `descricao` in the table, read back.
  TApura ApuraTabela(TabelaProgramavel tabela, const std::string& descricao);
  TApura ApuraMudanca(const std::string& campo, const std::function<int64_t()>& le, int sentido);
  // The document state, judged by `julga` from the states before and after.
  // The state before is `conhecido` when the driver knows it, else read.
  TApura ApuraEstado(const std::function<TApuracao(TVornECFEstado, TVornECFEstado)>& julga,
                     TVornECFEstado conhecido = estDesconhecido);
  // A step no reading of this printer shows.
  static TApura SemLeitura();
  // What the readings settle on, read from the printer (checked): the COO
  // as the printer counts it, the receipt's subtotal and item count, the
  // reduction counter.
  int64_t LeCOOBruto();
  int64_t LeSubtotalCent();
  int64_t LeItensCupom();
  int64_t LeCRZ();
  // What the driver knows of the open receipt from the steps the printer
  // answered (-1: not known, read it).
  void EsqueceLivros();
  int64_t fsSubtotalConhecido = -1;
  int64_t fsItensConhecidos = -1;
  // The receipt's state as its answered steps left it (estDesconhecido:
  // read it), and whether the last booking step was answered without a
  // failure (a step settled by the books leaves the figures to be read).
  TVornECFEstado fsEstadoConhecido = estDesconhecido;
  bool fsPassoRespondido = false;
  // The command under way is a booking step's own frame.
  bool fsPassoSeguido = false;
  static bool ComandoDeLeitura(const std::string& cmd);
  // Set by the exchange: the frame left for the printer; the printer
  // answered a well-formed error of its own.
  bool fsQuadroTransmitido = false;
  bool fsRecusado = false;

  // ---- checked reads ----
  // A figure the records sign or a booking is settled on is never read from
  // a reply the line spoiled: a field that is not what the printer sends
  // there raises EVornECFSemResposta naming the figure (never 0, never the
  // damaged text).
  [[noreturn]] void RespostaInvalida(const std::string& nome);
  // A reply that must begin ':' (and, when given, ESC and the command byte).
  const std::string& ExigeResposta(const std::string& resposta, const std::string& nome, char byte = 0);
  // A field of digits: its number, or its text as sent.
  int64_t NumeroLido(const std::string& campo, const std::string& nome);
  std::string DigitosLidos(const std::string& campo, const std::string& nome);
  // A money field in whole cents, in currency units.
  double ValorLido(const std::string& campo, const std::string& nome);
  // An identity text (serial number, CNPJ, IE): letters, digits, blanks and
  // the punctuation ". / -" the printer writes there; anything else was
  // spoiled on the way.
  std::string IdentidadeLida(const std::string& campo, const std::string& nome);
  // Bit `bit` of the hex digit at `pos`; a character that is no hex digit
  // raises as a spoiled reply.
  bool BitLido(const std::string& texto, int pos, int bit, const std::string& nome);
  // A register read as a number (checked).
  int64_t RegistroNumerico(const std::string& registrador, const std::string& nome);
  // The day's total of the journal set's payment method in `slot` (1..20),
  // in cents.
  int64_t LeTotalFormaPagamentoCent(int slot);
  // The day's total of the journal set's non-fiscal type in `slot` (1..20),
  // in cents.
  int64_t LeTotalNaoFiscalCent(int slot);
  // A register of digits, its text as sent (checked).
  std::string RegistroDigitos(const std::string& registrador, const std::string& nome);
  // A register money value in currency units (checked).
  double RegistroValor(const std::string& registrador, const std::string& nome);
  // A money field of register 3 (checked).
  double ValorRegistro3(int de, int ate, const std::string& nome);
  // The FS345 totals reply (ESC 0xF0) when the firmware is above 344; else
  // empty. A reply that is not it raises.
  std::string TotaisFS345();
  // The ESC 0xEF status reply of the FS345 set (checked) and the ESC 0xEB
  // reply of the FS2000 set (checked).
  std::string LeEF(const std::string& nome);
  std::string LeEB(const std::string& nome);
  // The prefix a closing or report text carries: the extra code, or the
  // pending bar code.
  std::string PrefixoCodigo(int codigoExtra);
  // The item of the FS345 and FS2000 sets.
  bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) override;
  bool PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd, double valorUnitario,
                                     double valorDescontoAcrescimo, const std::string& tipoDescontoAcrescimo,
                                     const std::string& descontoAcrescimo, int64_t& centavos) override;
  // The quantity and price fields of the journal (MFD) and FS2000 sets, and
  // the item as they give it to the printer.
  void CamposQtdPreco(double qtd, double valorUnitario, std::string& campoQtd, std::string& campoPreco,
                      TVornECFItemEnviado& enviado);
  std::string ItemFS345(const std::string& codigo, const std::string& descricao, const std::string& aliquota,
                        double qtd, double valorUnitario, double valorDescontoAcrescimo, const std::string& unidade,
                        bool percentual, bool desconto, TVornECFItemEnviado& enviado);
  // A serial reading: the reply text cleaned of formatting sequences into
  // linhas, one line per line.
  void LeituraSerial(const std::string& cmd, int timeOut, TLinhas& linhas);
  // "ddmmyyhhnnss" / "ddmmyyyyhhnnss" texts as a date-time; a text that is
  // no date raises as a spoiled reply naming `nome`.
  TDateTime DataDeTexto(const std::string& texto, bool anoQuatro, bool comHora, const std::string& nome);

  std::string fsVersaoDaruma;
  int fsIndiceModelo = daruma::ModeloNaoIdentificado;
  std::string fsUltimoCOO;
  std::string fsNumECFCache;
  std::string fsNumCROCache;
  char fsArredondaCache = ' ';
  double fsSaldoAPagar = 0;
  bool fsEmPagamento = false;
  // The one-call non-fiscal receipt: the printer answered the step under way
  // (what failed after it was the component's own part: mirror, record).
  bool fsPassoNaoFiscalRespondido = false;
  // FS345 and FS2000 sets: the one-call non-fiscal receipt's item went to a
  // free printer, so a receipt in progress is the one it opened (the state
  // reading cannot tell it from a fiscal sale).
  bool fsNaoFiscalAbertoPeloItem = false;
  std::unique_ptr<TVornECFComprovantesNaoFiscais> fsCNFVinculados;
  char fsTipoRelatorioAberto = ' ';
  bool fsRespostaLonga = false;
  std::string fsContadoresFS345;
  int fsCodigoErro = 0;
  int fsCodigoErroEstendido = 0;
  // When the print wait of the current command began (0 = not yet).
  TDateTime fsInicioEsperaImpressao = 0;

  // One export: E of the library with start and end, then its file F copied
  // onto nomeArquivo.
  void ExportaDLL(void* const& funcao, const std::string& nomeFuncao, const std::string& inicio,
                  const std::string& fim, const std::string& arquivoBiblioteca, const std::string& nomeArquivo);
  // The library's entry points, bound on first use and kept.
  void* fsDLLAbrePortaSerial = nullptr;
  void* fsDLLFechaPortaSerial = nullptr;
  void* fsDLLAlterarRegistry = nullptr;
  void* fsDLLAtoCotepeData = nullptr;
  void* fsDLLAtoCotepeCOO = nullptr;
  void* fsDLLDownloadMFD = nullptr;
};

}  // namespace vorn
