#pragma once
// The abstract fiscal-printer driver. Every printer driver descends from it and
// overrides what its printer supports; the rest keeps the base behaviour here:
// a neutral value, the not-implemented error, or generic logic built on other
// operations. It also holds the component's settings, the command engine, the
// command log, the wait window and the tables.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/VornDevice.h"
#include "core/VornECFRegistros.h"
#include "core/VornUtil.h"
#include "platform/Componente.h"
#include "platform/DataHora.h"
#include "platform/Interface.h"
#include "platform/Texto.h"

namespace vorn {

class TVornECF;

// Text a failed wait leaves in the reply buffer.
inline constexpr const char* VornErroMarcador = "VornErro";
// The largest reply a command may receive (64 MB). Far above any real
// reading; past it the command fails instead of growing without end.
inline constexpr size_t TamanhoMaximoResposta = size_t{64} * 1024 * 1024;

// Wraps text into lines of at most `colunas` characters, each ended by LF.
std::string QuebraLinhas(const std::string& texto, int colunas, int maxLinhas = 0, bool pad = false);

// How an item's DescontoAcrescimo text reads, the one rule for the component,
// the RFD notice and every driver, so that the printer and the day file book
// the same sign: "A" is a surcharge, "D" a discount, either case, blanks
// around ignored; an empty text is a discount, as the operation's default
// "D" is. Answers True for a surcharge. With no value to apply
// (valorDescontoAcrescimo not above 0) the text says nothing and False comes
// back; with one, any other text is refused with EVornECFCMDInvalido naming
// the field, since guessing its sign would book the opposite of what the
// caller meant.
bool AcrescimoNoItem(double valorDescontoAcrescimo, const std::string& descontoAcrescimo);
// The same rule on the text alone, for a command that names the sign even
// when there is no value to apply: True for "A" in either case, blanks
// around ignored; anything else is not a surcharge.
bool TextoDeAcrescimo(const std::string& descontoAcrescimo);

// What the printer holds, read from it at the moment of asking (never from
// the driver's memory). After a failure whose outcome is unknown (no reply, a
// reply cut or damaged, the operator's "No" to the retry question) the
// library asks this before it sends anything that cancels, closes again or
// reverses: a reply lost after the printer finished a document must not
// undo that document.
struct TVornECFSituacao {
  TVornECFEstado Estado = estDesconhecido;  // as the printer tells it now
  std::string COO;         // the printer's COO now ("" when the family cannot tell)
  int UltimoItem = -1;     // last item of the open receipt (-1: cannot tell)
  double Subtotal = -1;    // the open receipt's subtotal (-1: cannot tell)
  double TotalPago = -1;   // amount paid in the open receipt (-1: cannot tell)
};

// An item as the printer took it: the quantity and unit price exactly as the
// driver put them in the command (whole numbers with their decimals), and the
// item total the printer computes from them, by the same helper the driver
// and the simulators use (core/VornNumeros). The registry records these,
// not the caller's doubles, so that the day file adds up to the printer's
// books for values a double cannot hold.
struct TVornECFItemEnviado {
  bool Valido = false;     // the driver set it for the last VendeItem
  int64_t Qtd = 0;
  int CasasQtd = 0;
  int64_t Preco = 0;
  int CasasPreco = 0;
  int64_t TotalCent = 0;   // quantity x price as the printer takes it to cents
  // The item's discount (negative) or surcharge (positive) in cents as the
  // printer booked it, when the driver knows it (TemDescontoAcrescimo).
  bool TemDescontoAcrescimo = false;
  int64_t DescontoAcrescimoCent = 0;
};

class TVornECFClass {
public:
  // Raises the plain exception "Essa Classe deve ser instanciada por TVornECF"
  // when AOwner is not a TVornECF.
  explicit TVornECFClass(TComponent* AOwner);
  virtual ~TVornECFClass();
  TVornECFClass(const TVornECFClass&) = delete;
  TVornECFClass& operator=(const TVornECFClass&) = delete;

  // ---- settings mirrored by the component ----
  bool ReTentar() const { return fpReTentar; }
  void SetReTentar(bool v) { fpReTentar = v; }
  bool BloqueiaMouseTeclado() const { return fpBloqueiaMouseTeclado; }
  void SetBloqueiaMouseTeclado(bool v) { fpBloqueiaMouseTeclado = v; }
  bool ExibeMensagem() const { return fpExibeMensagem; }
  void SetExibeMensagem(bool v) { fpExibeMensagem = v; }
  int TempoInicioMsg() const { return fpTempoInicioMsg; }
  void SetTempoInicioMsg(int v) { fpTempoInicioMsg = v; }
  int IntervaloAposComando() const { return fpIntervaloAposComando; }
  void SetIntervaloAposComando(int v) { fpIntervaloAposComando = v; }
  const std::string& MsgAguarde() const { return fpMsgAguarde; }
  void SetMsgAguarde(const std::string& v) { fpMsgAguarde = v; }
  const std::string& MsgTrabalhando() const { return fpMsgTrabalhando; }
  void SetMsgTrabalhando(const std::string& v) { fpMsgTrabalhando = v; }
  const std::string& MsgRelatorio() const { return fpMsgRelatorio; }
  void SetMsgRelatorio(const std::string& v) { fpMsgRelatorio = v; }
  int PausaRelatorio() const { return fpPausaRelatorio; }
  void SetPausaRelatorio(int v) { fpPausaRelatorio = v; }
  int LinhasEntreCupons() const { return fpLinhasEntreCupons; }
  void SetLinhasEntreCupons(int v) { fpLinhasEntreCupons = v; }
  int MaxLinhasBuffer() const { return fpMaxLinhasBuffer; }
  void SetMaxLinhasBuffer(int v) { fpMaxLinhasBuffer = v; }
  const std::string& MsgPausaRelatorio() const { return fpMsgPausaRelatorio; }
  void SetMsgPausaRelatorio(const std::string& v) { fpMsgPausaRelatorio = v; }
  int MsgPoucoPapel() const { return fpMsgPoucoPapel; }
  void SetMsgPoucoPapel(int v) { fpMsgPoucoPapel = v; }
  bool DescricaoGrande() const { return fpDescricaoGrande; }
  void SetDescricaoGrande(bool v) { fpDescricaoGrande = v; }
  const std::string& Operador() const { return fpOperador; }
  void SetOperador(const std::string& v) { fpOperador = v; }
  bool ArredondaPorQtd() const { return fpArredondaPorQtd; }
  void SetArredondaPorQtd(bool v) { fpArredondaPorQtd = v; }
  int DecimaisPreco() const { return fpDecimaisPreco; }
  void SetDecimaisPreco(int v) { fpDecimaisPreco = v; }
  int DecimaisQtd() const { return fpDecimaisQtd; }
  void SetDecimaisQtd(int v) { fpDecimaisQtd = v; }
  const std::string& ArqLOG() const { return fpArqLOG; }
  void SetArqLOG(const std::string& v) { fpArqLOG = v; }
  // The device's time-out, in seconds.
  int TimeOut() const;
  void SetTimeOut(int v);

  TVornECFMsgAguarde OnMsgAguarde;
  TNotifyEvent OnAguardandoRespostaChange;
  TNotifyEvent OnMsgPoucoPapel;
  TVornECFMsgRetentar OnMsgRetentar;

  // ---- identity and state ----
  TVornECF* Owner() const { return fpOwner; }
  TVornDevice* Device() const { return fpDevice; }
  bool Ativo() const { return fpAtivo; }
  void SetAtivo(bool v);
  int Colunas() const { return fpColunas; }
  const std::string& ModeloStr() const { return fpModeloStr; }
  const std::string& RFDID() const { return fpRFDID; }
  bool MFD() const { return fpMFD; }
  bool ImpressoraTermica() const { return fpImpressoraTermica; }
  bool AguardaImpressao() const { return fpAguardaImpressao; }
  void SetAguardaImpressao(bool v) { fpAguardaImpressao = v; }
  bool AguardandoResposta() const { return fpAguardandoResposta; }
  void SetAguardandoResposta(bool v);
  const std::string& ComandoEnviado() const { return fpComandoEnviado; }
  void SetComandoEnviado(const std::string& v) { fpComandoEnviado = v; }
  const std::string& RespostaComando() const { return fpRespostaComando; }
  void SetRespostaComando(const std::string& v) { fpRespostaComando = v; }
  const std::string& OperacaoLog() const { return fpOperacaoLog; }
  void SetOperacaoLog(const std::string& v) { fpOperacaoLog = v; }

  // Tables, read from the printer on first use.
  TVornECFAliquotas* Aliquotas();
  TVornECFFormasPagamento* FormasPagamento();
  TVornECFComprovantesNaoFiscais* ComprovantesNaoFiscais();
  TVornECFRelatoriosGerenciais* RelatoriosGerenciais();
  TVornECFUnidadesMedida* UnidadesMedida();
  TVornECFConsumidor* Consumidor() const { return fpConsumidor.get(); }
  TVornECFCodBarras* CodBarras() const { return fpCodBarras.get(); }

  // Raises EVornECFCMDInvalido naming the operation and the model.
  [[noreturn]] void ErroNaoImplementado(const std::string& nomeProcedure);
  [[noreturn]] void DoErro(const EVornECFCMDInvalido& e);

  // ---- command engine ----
  std::string EnviaComando(const std::string& cmd);
  std::string EnviaComandoTimeOut(const std::string& cmd, int timeOut);
  std::string EnviaComandoTempoMsg(const std::string& cmd, int timeOut, int tempoInicioMsg);
  bool PerguntaRetentar(const std::string& mensagem, const std::string& situacao);
  void AvisaPoucoPapel(const std::string& mensagem = "");
  void ImprimeLinhasTexto(const std::string& texto, const std::string& prefixo = "");
  void GravaLog(const std::string& texto, bool traduz = false);
  // The log's ERRO block for a failure the caller is about to get. Outside an
  // exchange (a driver that prints or keeps its files without a command and
  // its reply) the operation's line goes first, so the block says what failed.
  void RegistraErroLog(const std::string& mensagem);
  // What the caller is told when the port itself fails (a write refused, the
  // device gone): the printer named, then what the port said.
  std::string MensagemErroComunicacao(const std::string& erroPorta);

  // ---- wait window ----
  void FormMsgDoProcedure(const std::function<void()>& procedimento, char teclaCancela);
  void FormMsgPinta(const std::string& mensagem);
  bool FormMsgPodeExibir();
  void BloqueiaEntrada(bool bloqueia, bool limpaTeclado);
  // Run state of the wait window: 1 running, 2 finished, 3 cancelled.
  int FormMsgEstado() const { return fpFormMsgEstado; }
  void SetFormMsgEstado(int v) { fpFormMsgEstado = v; }
  char FormMsgTeclaCancela() const { return fpFormMsgTeclaCancela; }
  void SetFormMsgTeclaCancela(char c) { fpFormMsgTeclaCancela = c; }
  // Whether the read loop may use the wait window (switched off by callers
  // that run the loop inside a window of their own).
  bool FormMsgExibeLerResposta() const { return fpFormMsgExibeLerResposta; }
  void SetFormMsgExibeLerResposta(bool v) { fpFormMsgExibeLerResposta = v; }
  bool FormMsgExiste() const { return fpFormMsg != nullptr; }
  JanelaEspera* FormMsg() const { return fpFormMsg.get(); }
  // Window handlers.
  void FormMsgTimer(bool doTimer);
  bool FormMsgKeyPress(char& tecla);
  bool FormMsgCloseQuery();

  // ---- generic sequences (non-virtual) ----
  void CupomVinculadoVias(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor, const TLinhas& relatorio,
                          int vias);
  void PausaEntreVias(int via);
  char ExtraiTipoAliquota(std::string& aliquota);

  // ---- virtual operations, in slot order ----
  virtual std::string DescricaoModelo();
  virtual TDateTime DataHora();
  virtual std::string NumCupom();
  virtual std::string NumECF();
  virtual std::string NumLoja();
  virtual std::string NumSerie();
  virtual std::string NumVersao();
  virtual double Subtotal();
  virtual double TotalPago();
  virtual std::string CNPJ();
  virtual std::string IE();
  virtual std::string IM();
  virtual std::string Cliche();
  virtual std::string NumUsuario();
  virtual TDateTime DataHoraSwBasico();
  virtual std::string SubModeloECF();
  virtual std::string PAF();
  virtual TDateTime DataMovimento();
  virtual double GrandeTotal();
  virtual std::string NumCRO();
  virtual std::string NumCCF();
  virtual std::string NumGNF();
  virtual std::string NumGRG();
  virtual std::string NumCDC();
  virtual std::string NumCRZ();
  virtual double VendaBruta();
  virtual double TotalAcrescimos();
  virtual double TotalCancelamentos();
  virtual double TotalDescontos();
  virtual double TotalSubstituicaoTributaria();
  virtual double TotalNaoTributado();
  virtual double TotalIsencao();
  virtual double TotalNaoFiscal();
  virtual double TotalAcrescimosISSQN();
  virtual double TotalCancelamentosISSQN();
  virtual double TotalDescontosISSQN();
  virtual double TotalIsencaoISSQN();
  virtual double TotalNaoTributadoISSQN();
  virtual double TotalSubstituicaoTributariaISSQN();
  virtual std::string NumCOOInicioDia();
  virtual int NumUltimoItem();
  virtual std::string DadosUltimaReducaoZ();
  // Whether DadosUltimaReducaoZ reads the record of the reduction from the
  // printer. Without it, the component gathers the reduction's figures from
  // the counters and totals around the reduction for the RFD writer.
  virtual bool TemDadosReducaoZ() { return false; }
  // Whether DataMovimento reads the movement day from the printer. False on
  // a printer that cannot tell it: DataMovimento then answers the stand-in
  // its driver gives (0, or today), which no record may take for the
  // printer's day.
  virtual bool TemDataMovimento() { return true; }
  // Whether NumUltimoItem reads the number of the open receipt's last item
  // from the printer. False on a printer that cannot tell it: NumUltimoItem
  // then answers the base's 0, which nothing may settle an item on.
  virtual bool TemNumUltimoItem() { return false; }
  // Whether the printer opens a fiscal receipt only at its first item (the
  // receipt's COO and CCF are then those of the document before until that
  // item is sold).
  virtual bool AbreCupomNoPrimeiroItem() { return false; }
  // Whether the printer takes a non-fiscal receipt whole at its payment (the
  // opening, item and subtotal send nothing): until then it has no COO, and
  // a receipt cancelled before it left nothing on the printer.
  virtual bool AbreNaoFiscalNoPagamento() { return false; }
  // Whether the printer ends a non-fiscal receipt with its one payment (no
  // close of its own follows): a receipt the printer no longer holds open,
  // with no document after it, was then ended by that payment.
  virtual bool PagamentoEncerraNaoFiscal() { return false; }
  virtual TVornECFEstado Estado();
  virtual bool SensorGaveta();
  virtual bool SensorPoucoPapel();
  virtual bool HorarioVerao();
  virtual bool Arredonda();
  virtual bool SensorCheque();
  virtual std::string EnviaComando_ECF(const std::string& cmd);
  virtual void LerResposta();
  virtual bool TransmitirComando(const std::string& cmd);
  virtual bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite);
  virtual bool VerificaFimImpressao(TDateTime& tempoLimite);
  virtual void VerEmLinha(int timeOut);
  virtual void RelatorioGerencial(const TLinhas& relatorio, int vias, int indice);
  virtual void CupomVinculado(const TLinhas& relatorio, int vias);
  virtual void Ativar();
  virtual void Desativar();
  virtual void LerAliquotas();
  virtual void LerTotaisAliquota();
  virtual TVornECFAliquota* AchaAliquotaValor(char tipo, double valor);
  virtual TVornECFAliquota* AchaAliquota(std::string& aliquota);
  virtual TVornECFAliquota* AchaAliquotaIndice(const std::string& indice);
  virtual void ProgramaAliquota(double aliquota, char tipo, const std::string& posicao);
  virtual void LerFormasPagamento();
  virtual void LerTotaisFormaPagamento();
  virtual TVornECFFormaPagamento* AchaFPGDescricao(const std::string& descricao, bool buscaExata);
  virtual TVornECFFormaPagamento* AchaFPGIndice(const std::string& indice);
  virtual void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao);
  virtual void LerRelatoriosGerenciais();
  virtual TVornECFRelatorioGerencial* AchaRGDescricao(const std::string& descricao, bool buscaExata);
  virtual TVornECFRelatorioGerencial* AchaRGIndice(const std::string& indice);
  virtual void ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao);
  virtual void LerComprovantesNaoFiscais();
  virtual void LerTotaisComprovanteNaoFiscal();
  virtual TVornECFComprovanteNaoFiscal* AchaCNFDescricao(const std::string& descricao, bool buscaExata);
  virtual TVornECFComprovanteNaoFiscal* AchaCNFIndice(const std::string& indice);
  virtual TVornECFComprovanteNaoFiscal* AchaCNFFormaPagamento(const std::string& codFormaPagto);
  virtual void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo, const std::string& posicao);
  virtual void LerUnidadesMedida();
  virtual TVornECFUnidadeMedida* AchaUMDDescricao(const std::string& descricao);
  virtual TVornECFUnidadeMedida* AchaUMDIndice(const std::string& indice);
  virtual void ProgramaUnidadeMedida(std::string& descricao);
  virtual bool EmLinha(int timeOut = 1);
  virtual void AbreCupom();
  virtual void LegendaInmetroProximoItem();
  virtual void VendeItem(const std::string& codigo, const std::string& descricao, const std::string& aliquotaICMS,
                         double qtd, double valorUnitario, double valorDescontoAcrescimo = 0,
                         const std::string& unidade = "", const std::string& tipoDescontoAcrescimo = "%",
                         const std::string& descontoAcrescimo = "D");
  virtual void DescontoAcrescimoItemAnterior(double valorDescontoAcrescimo, const std::string& descontoAcrescimo = "D",
                                             const std::string& tipoDescontoAcrescimo = "%");
  virtual void SubtotalizaCupom(double descontoAcrescimo = 0, const std::string& mensagemRodape = "");
  virtual void CancelaDescontoAcrescimoSubTotal(char tipoAcrescimoDesconto);
  virtual void EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                               bool imprimeVinculado = false);
  virtual void EstornaPagamento(const std::string& codFormaPagtoEstornar, const std::string& codFormaPagtoEfetivar,
                                double valor, const std::string& observacao = "");
  virtual void FechaCupom(const std::string& observacao = "", int codigoExtra = 0);
  virtual void CancelaCupom();
  virtual void CancelaItemVendido(int numItem);
  virtual void CancelaItemVendidoParcial(int numItem, double quantidade);
  virtual void CancelaDescontoAcrescimoItem(int numItem);
  virtual void EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                         const std::string& obs, int codigoExtra = 0);
  virtual void AbreNaoFiscal(const std::string& cpfCnpj = "");
  virtual void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "");
  virtual void SubtotalizaNaoFiscal(double descontoAcrescimo = 0, const std::string& mensagemRodape = "");
  virtual void EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                        const std::string& observacao = "", bool imprimeVinculado = false);
  virtual void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0);
  virtual void CancelaNaoFiscal();
  virtual void EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& descricaoCNF,
                                                  double valor, const std::string& descricaoFPG);
  virtual void Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                          const std::string& descricaoFPG);
  virtual void AbreGaveta();
  virtual void LeituraX();
  virtual void LeituraXSerial(TLinhas& linhas);
  virtual void ReducaoZ(TDateTime dataHora = 0);
  virtual void AbreRelatorioGerencial(int indice = 0);
  virtual void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0);
  virtual void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                  const std::string& codComprovanteNaoFiscal, double valor);
  virtual void LinhaCupomVinculado(const std::string& linha);
  virtual void FechaRelatorio();
  virtual void PulaLinhas(int numLinhas = 0);
  virtual void CortaPapel(bool cortaParcial = false);
  virtual void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                             const std::string& cidade, TDateTime data, const std::string& observacao = "");
  virtual void CancelaImpressaoCheque();
  virtual std::string LeituraCMC7();
  virtual void MudaHorarioVerao();
  virtual void MudaHorarioVerao(bool eHorarioVerao);
  virtual void MudaArredondamento(bool arredondar);
  virtual void RecarregaTabelas();
  virtual void RestauraEstadoLivre(bool permiteReducaoZ = false);
  virtual void ImpactoAgulhas(int nivelForca = 2);
  virtual void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false);
  virtual void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false);
  virtual void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                          bool simplificada = false);
  virtual void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                          bool simplificada = false);
  virtual void LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  virtual void LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas,
                                TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  virtual void EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  virtual void EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  virtual void ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  virtual void ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  virtual void IdentificaOperador(const std::string& nome);
  virtual void IdentificaPAF(const std::string& linha1, const std::string& linha2);
  virtual std::string RetornaInfoECF(const std::string& registrador);
  virtual bool VerificaPodeAbrirCupom();
  virtual bool DecodificaTexto(char operacao, const std::string& texto, std::string& resposta);

  // ---- what the printer holds (not a slot of the original interface) ----
  // The document state and counters, read from the printer now. Raises when
  // they cannot be read. The base asks Estado and NumCupom; a family whose
  // Estado answers from memory, or cannot tell an open document from the last
  // one it finished, answers here from the printer.
  virtual TVornECFSituacao SituacaoDocumento();

  // The last item as the printer took it (ItemEnviado().Valido false when the
  // driver has not said). The component empties it before every VendeItem.
  const TVornECFItemEnviado& ItemEnviado() const { return fpItemEnviado; }
  void ZeraItemEnviado() { fpItemEnviado = TVornECFItemEnviado{}; }

protected:
  // For drivers, from VendeItem once the fields are built: the fields as
  // sent, with the item total by the printer's own rule (rounded or
  // truncated to cents).
  void RegistraItemEnviado(int64_t qtd, int casasQtd, int64_t preco, int casasPreco, bool arredonda);
  // The item's discount or surcharge as the printer booked it, in cents
  // (negative for a discount), after RegistraItemEnviado.
  void RegistraDescontoAcrescimoEnviado(int64_t centavos);
  TVornECFItemEnviado fpItemEnviado;

  // For drivers that settle a failure of their own document sequence by
  // asking the printer (SituacaoDocumento) before they cancel or close again.
  // After a failure on the step that finishes a document: true when the
  // printer holds no document open (the step was carried out), false when it
  // is still open; raises EVornECFSemResposta saying the state is unknown
  // (with the failure's message) when the printer cannot be read.
  bool DocumentoFinalizado(std::exception_ptr falha);
  // After a failure whose outcome is unknown: the document state read from
  // the printer; raises EVornECFSemResposta saying the state is unknown (with
  // the failure's message) when the printer cannot be read.
  TVornECFEstado EstadoAposFalha(std::exception_ptr falha);
  // The same, with all the printer tells (subtotal, amount paid).
  TVornECFSituacao SituacaoAposFalha(std::exception_ptr falha);
  // After a failure on the item of a non-fiscal receipt: whether the printer
  // holds it open with the item booked (its subtotal reaches `valor`); false
  // when it does not; raises EVornECFSemResposta saying the state is unknown
  // when a receipt open cannot tell its subtotal.
  bool ItemNaoFiscalRegistrado(std::exception_ptr falha, double valor);
  // After a step the printer refused: the state and the COO read (nothing
  // more, so the refusal costs two short commands); raises as
  // ErroEstadoDesconhecido when the state cannot be read.
  TVornECFEstado EstadoECOOAposRecusa(std::exception_ptr falha);
  // Raises EVornECFResultadoDesconhecido saying the document's state is
  // unknown, with the failure's own message after it.
  [[noreturn]] void ErroEstadoDesconhecido(std::exception_ptr falha);

  // ---- settling a booking step whose exchange failed ----
  // A command that books or undoes something (an opening, an item, a
  // payment, a close, a cancel, a supply, a Z, a write to fiscal memory)
  // whose exchange failed after the frame may have reached the printer is
  // never sent again nor undone on a guess: the printer is read, and what
  // it shows settles the step.
  enum class TApuracao { Feito, NaoFeito, Desconhecido };
  struct TLeituraApuracao {
    TApuracao Resultado = TApuracao::Desconhecido;
    std::string Leitura;  // what was read, for the log
  };
  // Reads the printer after the failure and compares it with what was known
  // before the frame went.
  using TApura = std::function<TLeituraApuracao()>;
  // Settles the failed booking `operacao` through `apura`: true when the
  // printer shows it done (the log keeps the failure and the reading that
  // settled it), false when it shows it not done (the caller passes the
  // failure on, or sends the frame again after the operator's yes). A reading
  // that fails or cannot tell raises EVornECFResultadoDesconhecido, with its
  // ERRO block in the log, and nothing goes again.
  bool LiquidaLancamento(const std::string& operacao, std::exception_ptr falha, const TApura& apura);
  // After a step the printer shows not done: a lost handshake is the
  // operator's to retry (the question "LerACK"; Yes returns, to send the
  // frame again, which can no longer book it twice); anything else, and the
  // operator's No, passes the failure on.
  void ReenviaSeOOperadorPedir(std::exception_ptr falha, bool handshakePerdido);
  // A settling reading: it changes nothing, so one the line spoiled is taken
  // again, up to three times, before its failure passes on.
  static int64_t LeFiguraComTentativas(const std::function<int64_t()>& le) {
    constexpr int Tentativas = 3;
    for (int vez = 1;; ++vez) {
      try {
        return le();
      } catch (const std::exception&) {
        if (vez >= Tentativas) throw;
      }
    }
  }
  // A reading taken before a booking step goes out: one the line spoiled is
  // taken again once (nothing was sent yet); a component that refuses the
  // call (inactive, busy) refuses it at once.
  template <class F>
  auto LeAntesDoLancamento(const std::string& campo, F&& leitura) -> decltype(leitura()) {
    try {
      return leitura();
    } catch (const EVornECFNaoInicializado&) {
      throw;
    } catch (const EVornECFOcupado&) {
      throw;
    } catch (const std::exception&) {
      GravaLog(fpModeloStr + ": " + campo + " ilegível antes do lançamento, lido de novo");
    }
    return leitura();
  }
  // The same, for a driver that keeps figures of the open document between
  // steps: a "before" reading that fails again (or is refused) leaves them
  // unknown through `esquece`, so that the next step reads them from the
  // printer instead of trusting them.
  template <class F, class G>
  auto LeAntesDoLancamento(const std::string& campo, F&& leitura, G&& esquece) -> decltype(leitura()) {
    try {
      return LeAntesDoLancamento(campo, std::forward<F>(leitura));
    } catch (...) {
      esquece();
      throw;
    }
  }
  // A write to one of the printer's tables (fiscal memory) is settled by the
  // table read anew: the entries equal to the one written, counted before the
  // write and after a failed exchange (one more: written). A table the
  // printer does not give raises.
  int64_t ContaAliquotasIguais(char tipo, int64_t centesimos);
  int64_t ContaFormasPagamentoIguais(const std::string& descricao);
  int64_t ContaComprovantesNaoFiscaisIguais(const std::string& descricao);
  // The common readings: a counter the step moves by `passo` (the COO, the
  // item count), and a money figure it moves by `passoCent` cents (the
  // subtotal, the amount paid): NaoFeito when unchanged, Feito when moved by
  // exactly that, Desconhecido otherwise. A counter the printer keeps in
  // `digitos` digits goes round after its last number (9999, then 0000):
  // given its width, the number after the wrap is the next one; 0 for a
  // figure that never wraps (money, a count of entries).
  // `LarguraDesconhecida` is for a counter whose width the reader does not
  // know: one that read all nines (999, 9999, ...) and then 0 went round,
  // since a wider counter would show the next power of ten, never 0. Only
  // for counters: a money figure may well fall from 999 to 0.
  static constexpr int LarguraDesconhecida = -1;
  static TLeituraApuracao ComparaContador(const std::string& campo, int64_t antes, int64_t depois, int64_t passo,
                                          int digitos = 0);
  // A figure the step lowers by an amount the driver cannot tell (an item
  // cancelled takes off what the printer booked for it): NaoFeito when
  // unchanged, Feito when lower, Desconhecido when higher.
  static TLeituraApuracao ComparaQueda(const std::string& campo, int64_t antes, int64_t depois);

  // How a printer tells its refusals from a fault on the line, for
  // EmiteNaoFiscalPorPassos (a predicate left empty: never a refusal).
  struct TRecusasNaoFiscal {
    // The opening refused: nothing was opened, no state is read.
    std::function<bool(const std::exception&)> Abertura;
    // The item (or the payment) refused: the printer booked nothing.
    std::function<bool(const std::exception&)> Item;
    // After such a refusal the state and the COO are read first, and only a
    // receipt still open is cancelled.
    bool EstadoAposRecusa = false;
    // The closing message refused: the receipt is closed again without it.
    std::function<bool(const std::exception&)> TextoFechamento;
    // A failed subtotal skips the payment (which is then settled as unpaid).
    bool SubtotalFalhoPulaPagamento = false;
  };
  // The one-call non-fiscal receipt run step by step through the component
  // (open, item, subtotal, payment, close), each failure settled by asking
  // the printer under the shared rule (TVornECFNaoFiscalEmCurso). A payment
  // that did not go through is never swallowed: the amount paid is read and
  // the receipt closes only when the printer holds it paid; otherwise the
  // receipt this call opened is cancelled and the failure reaches the caller.
  void EmiteNaoFiscalPorPassos(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                               const std::string& obs, const TRecusasNaoFiscal& recusas);

  // The read loop that LerResposta runs (directly or inside the wait window).
  void LerRespostaLoop();

  TVornECF* fpOwner = nullptr;
  TVornDevice* fpDevice = nullptr;

  bool fpReTentar = true;
  bool fpBloqueiaMouseTeclado = true;
  bool fpExibeMensagem = true;
  int fpTempoInicioMsg = 3;
  int fpIntervaloAposComando = 100;
  std::string fpMsgAguarde;
  std::string fpMsgTrabalhando;
  std::string fpMsgRelatorio;
  int fpPausaRelatorio = 5;
  int fpLinhasEntreCupons = 7;
  int fpMaxLinhasBuffer = 0;
  std::string fpMsgPausaRelatorio;
  int fpMsgPoucoPapel = 30;
  bool fpDescricaoGrande = false;
  std::string fpOperador;
  bool fpArredondaPorQtd = false;
  int fpDecimaisPreco = 3;
  int fpDecimaisQtd = 3;
  std::string fpArqLOG;
  // Inside a command exchange the log stays open: its lines are written at
  // once and forced to disk together, with one sync, when the exchange ends.
  bool fpLogDaTroca = false;
  TAnexoArquivo fpLogTroca;

  bool fpAtivo = false;
  TVornECFEstado fpEstado = estNaoInicializada;
  int fpColunas = 48;
  std::string fpModeloStr;
  std::string fpRFDID;
  bool fpMFD = false;
  bool fpImpressoraTermica = false;
  bool fpAguardaImpressao = false;
  bool fpAguardandoResposta = false;
  std::string fpComandoEnviado;
  std::string fpRespostaComando;
  std::string fpOperacaoLog;
  TDateTime fpUltimoAvisoPoucoPapel = 0;
  size_t fpTamanhoRespostaAnterior = 0;

  std::unique_ptr<TVornECFAliquotas> fpAliquotas;
  std::unique_ptr<TVornECFFormasPagamento> fpFormasPagamento;
  std::unique_ptr<TVornECFRelatoriosGerenciais> fpRelatoriosGerenciais;
  std::unique_ptr<TVornECFComprovantesNaoFiscais> fpComprovantesNaoFiscais;
  std::unique_ptr<TVornECFUnidadesMedida> fpUnidadesMedida;
  std::unique_ptr<TVornECFConsumidor> fpConsumidor;
  std::unique_ptr<TVornECFCodBarras> fpCodBarras;

  // Wait window.
  const TFonte* fpFormMsgFonte = nullptr;
  TCor fpFormMsgColor = clHighlight;
  std::unique_ptr<JanelaEspera> fpFormMsg;
  std::function<void()> fpFormMsgProcedure;
  char fpFormMsgTeclaCancela = 0;
  int fpFormMsgEstado = 0;
  std::string fpFormMsgException;
  bool fpFormMsgExibeLerResposta = true;
  bool fpBloqueado = false;

  // Kept for CupomVinculadoVias while it runs inside the wait window.
  TLinhas fpRelatorio;
  int fpVias = 0;
};

// Address of the project's forum that ends the not-implemented message (a setting).
const std::string& EnderecoForum();
void DefineEnderecoForum(const std::string& endereco);

}  // namespace vorn
