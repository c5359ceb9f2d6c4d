#pragma once
// Driver of the classic Sweda fiscal printers (the 7000 and 9000 families and
// the ST100, ST120, ST200 and ST1000): a text protocol over a serial port with
// DTR/DSR handshake. A command goes as ESC "." + two-digit number + fixed-width
// fields + "}"; the printer answers ".+" + counter + data + "}", ".-" + code +
// text + "}" when it refuses, or ".-P" + link status.
//
// The model letter and the firmware version give the sub-model (A, B, C, D,
// ST) on which command forms and register layouts depend.
//
// The class is spread over several units:
//   VornECFSweda.cpp            exchange, end-of-printing wait, report capture,
//                               identification, activation, state
//   VornECFSwedaDocumentos.cpp  receipts, reports, linked receipts, readings,
//                               cheques, drawer, clock
//   VornECFSwedaTabelas.cpp     registers, identity, sensors and the tables
//   SwedaProtocolo.cpp          the protocol as pure functions
//   VornECFSwedaDLL.cpp         electronic-journal files through the maker's
//                               library
#include <initializer_list>
#include <functional>
#include <string>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"
#include "drivers/sweda/SwedaProtocolo.h"

namespace vorn {

class TVornECFSweda : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFSweda(TComponent* AOwner);
  ~TVornECFSweda() override;

  // ---- identification and exchange state (read by operations and tests) ----
  int SubModeloSweda() const { return fsSubModeloSweda; }
  char LetraModeloSweda() const { return fsLetraModeloSweda; }
  const std::string& NomeModeloSweda() const { return fsNomeModeloSweda; }
  const std::string& ContadorUltimaResposta() const { return fsContadorUltimaResposta; }
  TDateTime InicioVerificaImpressao() const { return fsInicioVerificaImpressao; }
  double TotalPagoAcumulado() const { return fsTotalPagoAcumulado; }
  int PagamentosVinculados() const { return fsPagamentosVinculados; }
  const std::string& ChaveCupomVinculado() const { return fsChaveCupomVinculado; }
  bool CupomVinculadoAberto() const { return fsCupomVinculadoAberto; }

  // Identifies the model and answers the sub-model (0 = failure).
  int IdentificaModeloSweda();
  // Waits until Estado is one of `estados` or `tempoMs` pass.
  void EsperaEstado(std::initializer_list<TVornECFEstado> estados, int tempoMs);
  // Runs a report command whose text comes back over the line, block by
  // block, and fills `linhas` with its lines.
  void CapturaTextoSerial(const std::string& comando, TLinhas& linhas);
  // Reads and logs what is left on the line, then purges the port.
  void DescartaRestoResposta(const std::string& rotulo);
  // Most blocks a captured report may take before the transfer is abandoned.
  static constexpr int MaxBlocosCaptura = 20000;
  // Most rounds of the cancellation of a receipt awaiting a linked-receipt
  // reversal on ST printers.
  static constexpr int MaxEstornosCCD = 5;
  // The end-of-printing wait lasts at most this many time-outs from its first
  // poll, however long the printer keeps answering that it prints.
  static constexpr int MaxTimeOutsImpressao = 3;

  // ---- protocol (VornECFSweda.cpp) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  bool VerificaFimImpressao(TDateTime& tempoLimite) override;
  void Ativar() override;
  TVornECFEstado Estado() override;
  // Read from the status register alone (never from the payments this
  // driver counts): an open document is told from the last one finished by
  // the status letter; an unreadable status raises.
  TVornECFSituacao SituacaoDocumento() override;
  std::string NumVersao() override;
  std::string SubModeloECF() override;

  // ======== documents (VornECFSwedaDocumentos.cpp) ========
  void AbreCupom() override;
  void VendeItem(const std::string& codigo, const std::string& descricao, const std::string& aliquotaICMS,
                 double qtd, double valorUnitario, double valorDescontoAcrescimo = 0,
                 const std::string& unidade = "", const std::string& tipoDescontoAcrescimo = "%",
                 const std::string& descontoAcrescimo = "D") override;
  // The item and its discount as VendeItem will send them: quantity and price
  // in thousandths, the total by the printer's rounding, a percentage turned
  // into cents of that total.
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
  void EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                 const std::string& obs, int codigoExtra = 0) override;
  void AbreNaoFiscal(const std::string& cpfCnpj = "") override;
  void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "") override;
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
  void PulaLinhas(int numLinhas = 0) override;
  void CortaPapel(bool cortaParcial = false) override;
  void RelatorioGerencial(const TLinhas& relatorio, int vias, int indice) override;
  void CupomVinculado(const TLinhas& relatorio, int vias) override;
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "") override;
  void CancelaImpressaoCheque() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void RestauraEstadoLivre(bool permiteReducaoZ = false) override;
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
  void IdentificaPAF(const std::string& linha1, const std::string& linha2) override;

  // ======== registers, identity, tables (VornECFSwedaTabelas.cpp) ========
  std::string NumCupom() override;
  std::string NumCCF() override;
  std::string NumGNF() override;
  std::string NumGRG() override;
  std::string NumCDC() override;
  std::string NumECF() override;
  std::string NumCRO() override;
  std::string NumSerie() override;
  std::string NumCRZ() override;
  std::string NumCOOInicioDia() override;
  int NumUltimoItem() override;
  bool TemNumUltimoItem() override;
  std::string CNPJ() override;
  std::string IE() override;
  std::string IM() override;
  std::string NumUsuario() override;
  std::string Cliche() override;
  TDateTime DataHora() override;
  TDateTime DataHoraSwBasico() override;
  TDateTime DataMovimento() override;
  double Subtotal() override;
  double TotalPago() override;
  double GrandeTotal() override;
  double VendaBruta() override;
  double TotalAcrescimos() override;
  double TotalAcrescimosISSQN() override;
  double TotalCancelamentos() override;
  double TotalCancelamentosISSQN() override;
  double TotalDescontos() override;
  double TotalDescontosISSQN() override;
  double TotalIsencao() override;
  double TotalIsencaoISSQN() override;
  double TotalNaoTributado() override;
  double TotalNaoTributadoISSQN() override;
  double TotalSubstituicaoTributaria() override;
  double TotalSubstituicaoTributariaISSQN() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool SensorCheque() override;
  bool HorarioVerao() override;
  bool Arredonda() override;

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
  TVornECFComprovanteNaoFiscal* AchaCNFDescricao(const std::string& descricao, bool buscaExata) override;

  // A register read: "27x" (".+C"), "29x" (".+T") or "28"; the reply text.
  std::string LeRegistrador(const std::string& registrador);

  // ======== maker's library exports (VornECFSwedaDLL.cpp) ========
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
  // Checks the companion library, drops the library's settings file and binds
  // the four entry points.
  void CarregaFuncoesDLL();
  // Has the library open the printer's port.
  void AbrePortaDLL();

private:
  // One export: the library's call (given the file it writes) on the
  // released port, then its file copied onto nomeArquivo.
  void ExportaDLL(const std::string& nomeFuncao, const std::string& nomeArquivo,
                  const std::function<int(const std::string& arquivo)>& chamada);

  // ---- exchange ----
  void DefineLinhaControle(bool nivel);
  // A command that prints: the end of printing is awaited after its reply;
  // the time-out raised to timeOut seconds when above 0.
  std::string EnviaImpressao(const std::string& cmd, int timeOut);
  // The reply of a register read when it begins with `prefixo`, else empty.
  std::string Registrador(const std::string& registrador, const std::string& prefixo);
  // The status register read and decoded.
  sweda::Status LeStatus28();
  // Time-out of a command: `st` on ST printers, `outros` on the others.
  int TO(int st, int outros) const;
  // The value NumVersao answers, trimmed.
  std::string VersaoAparada();

  // ---- tables ----
  // Reads a chain of registers, each only after the previous answered with
  // `prefixo`; `completa` tells whether all did. The fields of each are
  // joined in order.
  struct Faixa {
    const char* registrador;
    int de;
    int ate;
  };
  std::string LeCadeia(std::initializer_list<Faixa> faixas, const std::string& prefixo, bool& completa);
  // A table read whose chain broke is not the printer's table: it is
  // refused (naming the table) rather than kept as if whole.
  void ExigeTabelaInteira(bool completa, const std::string& tabela);
  std::string TextoTabelaFormas(bool& completa);
  std::string TextoTabelaCNF(bool& completa);
  // The five owner records (H to L); the last that is not empty.
  bool UltimoProprietario(std::string& registro, char& letra);
  double TotalRegistro(const std::string& registrador, int de, int ate);
  // A figure is never made up: a register that does not answer as itself,
  // or a money field that is no number, raises.
  std::string RegistradorExigido(const std::string& registrador, const std::string& prefixo);
  double DinheiroExigido(const std::string& campo, const std::string& registrador);
  // An identity text (serial number, CNPJ, IE, IM) holding only the
  // characters the printer writes there; raises otherwise.
  std::string IdentidadeExigida(const std::string& valor, const std::string& nome, const std::string& permitidos);
  std::string ContadorMFD(int de, int ate, int digitos, const std::string& registrador, int rde, int rate);
  // A fiscal-memory reading: printed with its time-out, or captured.
  void LeituraMF(const std::string& cmd, int quantidade, bool serial, bool simplificada, TLinhas* linhas);

  // ---- settling a booking whose exchange failed (VornECFSwedaLancamentos.cpp) ----
  // Sends a command that books or undoes something (`envia` sends it). A
  // failure before the frame left, or the printer's refusal, passes on as
  // it is. Any other failure (no reply, a reply cut or spoiled, a link
  // status) is settled by the printer's books: `leAntes` reads them before
  // the frame goes and gives the reading that compares them after. Shown
  // done, the call returns (empty text); shown not done, the failure passes
  // on; unreadable, EVornECFResultadoDesconhecido. Nothing goes twice.
  // `seguiu`, given, carries the figures the driver knows over the step when
  // the printer answered it; without it (and after any failure) they are
  // forgotten and the next step reads them.
  std::string EnviaLancamento(const std::string& operacao, const std::function<std::string()>& envia,
                              const std::function<TApura()>& leAntes, const std::function<void()>& seguiu = {});
  // The status register read whole: every figure a settling reading takes
  // is checked (a spoiled one raises, never reads as another number).
  struct StatusLido {
    char Letra = ' ';
    std::string Documento;
    int64_t SubtotalCent = 0;
    int64_t RestanteCent = 0;
    int64_t Itens = -1;  // -1 on the layout without an item count
    bool Fechado() const { return Letra == 'C' || Letra == 'E'; }
    // What is left to pay: the subtotal until the receipt is in payment.
    int64_t APagarCent() const { return Letra == 'P' ? RestanteCent : SubtotalCent; }
  };
  StatusLido LeStatusExigido();
  // The status before a step: the one the last answered steps left known,
  // else read (and then known).
  const StatusLido& StatusAntes();
  StatusLido LeStatusDepois();  // the same, taken again when the line spoils it
  int64_t LeCOO();
  int64_t LeCRZ();
  // The width of the COO counter, after which it goes round.
  int DigitosCOO() const;
  // The readings of the booking steps.
  TApura ApuraCOO(int64_t passo);
  TApura ApuraSubtotal(int64_t passoCent);
  TApura ApuraQuedaSubtotal();
  TApura ApuraItem(int64_t totalCent);
  TApura ApuraPagamento(int64_t valorCent);
  TApura ApuraEmPagamento();
  TApura ApuraFechamento();
  TApura ApuraCRZ();
  TApura ApuraCancelamento();
  // `conta` gives how many entries of a table hold the new one (reading the
  // table from the printer first when `le` is set).
  TApura ApuraTabela(const std::string& campo, const std::function<int(bool le)>& conta);
  // The frame of the last command left for the printer.
  bool fsQuadroEnviado = false;
  // What the driver knows of the printer's books from the steps it answered
  // since they were last read: the COO (-1 unknown) and the status register.
  // A failure, an unknown outcome or any other command that is not a
  // reading forgets them (`EsqueceLivros`).
  int64_t fsCOOConhecido = -1;
  bool fsStatusSabido = false;
  StatusLido fsStatusConhecido;
  bool fsPassoSeguido = false;  // the command under way is a step whose figures are followed
  void EsqueceLivros();
  static bool ComandoDeLeitura(const std::string& cmd);
  // The step answered: the item booked (its total), a discount or surcharge
  // (signed), the subtotal taken to payment, a payment.
  void SeguiuNovoDocumento();  // the next COO; the new document's status is read
  void SeguiuItem(int64_t totalCent);
  void SeguiuSubtotal(int64_t passoCent);
  void SeguiuEmPagamento();
  void SeguiuPagamento(int64_t valorCent);

  // ---- identification ----
  int fsSubModeloSweda = 0;
  char fsLetraModeloSweda = ' ';
  std::string fsVersaoCache;
  std::string fsNomeModeloSweda;
  bool fsArredonda = false;
  std::string fsNumECFCache;
  std::string fsNumCROCache;

  // ---- exchange ----
  std::string fsContadorUltimaResposta;
  // The last exchange ended in the printer's refusal (".-" + code + text):
  // the printer read the command and did not run it.
  bool fsUltimoRecusado = false;
  TDateTime fsInicioVerificaImpressao = 0;
  TDateTime fsInicioPollImpressao = 0;  // first end-of-printing poll of the command

  // ---- documents ----
  double fsTotalPagoAcumulado = -1;
  int fsAberturasNaoFiscal = 0;  // non-fiscal receipts the item opened on the printer
  int fsSubtotalizacoes = 0;     // subtotals the printer answered
  // The one-call non-fiscal receipt is under way: its payment, the only one
  // of the receipt, is settled by the amount paid when its answer is lost.
  bool fsNaoFiscalEmUmaChamada = false;
  int fsPagamentosVinculados = 0;
  std::string fsChaveCupomVinculado;
  bool fsCupomVinculadoAberto = false;

  // ---- the maker's library for electronic-journal files: its four entry
  // points, bound on first use by the exports ----
  void* fsDLLEspelhoMFD = nullptr;
  void* fsDLLArquivoMFD = nullptr;
  void* fsDLLAbrePorta = nullptr;
  void* fsDLLFechaPorta = nullptr;
};

}  // namespace vorn
