#pragma once
// The fiscal-printer component an application uses. It owns the device and
// exactly one driver (chosen by Modelo), keeps the settings across model
// changes, logs each call, forwards it to the driver, mirrors the printed text
// and informs the linked RFD writer. Texts in and out are Windows-1252.
#include <functional>
#include <memory>
#include <string>

#include "core/VornBase.h"
#include "core/VornDevice.h"
#include "core/VornECFClass.h"
#include "core/VornECFRegistros.h"
#include "core/VornZ.h"
#include "platform/Componente.h"
#include "platform/Texto.h"

namespace vorn {

class TVornRFD;

// The driver class a model creates (models whose driver is not built here
// create a plain TVornECFClass).
std::unique_ptr<TVornECFClass> CriaDriver(TVornECFModelo modelo, TVornECF* owner);
// Whether a model has a driver of its own (the port search tries no other).
// Both live with the model table in drivers/: the core names no family.
bool ModeloTemDriver(TVornECFModelo modelo);
// Tests put a maker of their own in front of the model table (a driver double
// that fails its probe, counts calls...); an empty maker, or one that answers
// nullptr, leaves the table in charge.
using FabricaDriver = std::function<std::unique_ptr<TVornECFClass>(TVornECFModelo modelo, TVornECF* owner)>;
void DefineFabricaDriver(FabricaDriver f);

class TVornECF : public TVornComponent {
public:
  explicit TVornECF(TComponent* owner = nullptr);
  ~TVornECF() override;

  // ---- published settings ----
  TVornECFModelo Modelo() const { return fsModelo; }
  void SetModelo(TVornECFModelo v);
  std::string Porta() const;
  void SetPorta(const std::string& v);
  bool ReTentar() const;
  void SetReTentar(bool v);
  int TimeOut() const;
  void SetTimeOut(int v);
  int IntervaloAposComando() const;
  void SetIntervaloAposComando(int v);
  bool DescricaoGrande() const;
  void SetDescricaoGrande(bool v);
  bool GavetaSinalInvertido() const { return fsGavetaSinalInvertido; }
  void SetGavetaSinalInvertido(bool v) { fsGavetaSinalInvertido = v; }
  std::string Operador() const;
  void SetOperador(const std::string& v);
  std::string MsgAguarde() const;
  void SetMsgAguarde(const std::string& v);
  std::string MsgTrabalhando() const;
  void SetMsgTrabalhando(const std::string& v);
  bool ExibeMensagem() const;
  void SetExibeMensagem(bool v);
  int TempoInicioMsg() const;
  void SetTempoInicioMsg(int v);
  bool ArredondaPorQtd() const;
  void SetArredondaPorQtd(bool v);
  bool BloqueiaMouseTeclado() const;
  void SetBloqueiaMouseTeclado(bool v);
  int MsgPoucoPapel() const;
  void SetMsgPoucoPapel(int v);
  std::string MsgRelatorio() const;
  void SetMsgRelatorio(const std::string& v);
  int PausaRelatorio() const;
  void SetPausaRelatorio(int v);
  std::string MsgPausaRelatorio() const;
  void SetMsgPausaRelatorio(const std::string& v);
  int LinhasEntreCupons() const;
  void SetLinhasEntreCupons(int v);
  int MaxLinhasBuffer() const;
  void SetMaxLinhasBuffer(int v);
  TFonte& FormMsgFonte() { return fsFormMsgFonte; }
  const TFonte& FormMsgFonte() const { return fsFormMsgFonte; }
  void SetFormMsgFonte(const TFonte& f) { fsFormMsgFonte = f; }
  TCor FormMsgColor() const { return fsFormMsgColor; }
  void SetFormMsgColor(TCor c) { fsFormMsgColor = c; }
  TVornECFMsgAguarde OnMsgAguarde() const;
  void SetOnMsgAguarde(TVornECFMsgAguarde e);
  TNotifyEvent OnAguardandoRespostaChange() const;
  void SetOnAguardandoRespostaChange(TNotifyEvent e);
  TNotifyEvent OnMsgPoucoPapel() const;
  void SetOnMsgPoucoPapel(TNotifyEvent e);
  TVornECFMsgRetentar OnMsgRetentar() const;
  void SetOnMsgRetentar(TVornECFMsgRetentar e);
  int DecimaisPreco() const;
  void SetDecimaisPreco(int v);
  int DecimaisQtd() const;
  void SetDecimaisQtd(int v);
  TMemo* MemoBobina() const { return fsMemoBobina; }
  void SetMemoBobina(TMemo* m);
  const TLinhas& MemoParams() const { return fsMemoParams; }
  void SetMemoParams(const TLinhas& linhas);
  TVornECFBobinaAdicionaLinhas OnBobinaAdicionaLinhas;
  TVornDevice* Device() const { return fsDevice.get(); }
  TVornRFD* RFD() const { return fsRFD; }
  void SetRFD(TVornRFD* v);
  std::string ArqLOG() const;
  void SetArqLOG(const std::string& v);

  // ---- state ----
  bool Ativo() const { return fsAtivo; }
  void SetAtivo(bool v);
  void Ativar();
  void Desativar();
  TVornECFClass* ECF() const { return fsECF.get(); }
  bool RFDAtivo() const;

  // ---- operations (each: log text, driver, mirror, RFD) ----
  void OperacaoLog(const std::string& texto);

  // Getters that log.
  std::string NumCupom();
  std::string NumECF();
  std::string NumCRO();
  std::string NumCCF();
  std::string NumGNF();
  std::string NumGRG();
  std::string NumCDC();
  std::string NumSerie();
  std::string NumVersao();
  std::string NumCRZ();
  std::string CNPJ();
  std::string IE();
  std::string SubModeloECF();
  TVornECFEstado Estado();
  bool Arredonda();
  TDateTime DataMovimento();
  int NumUltimoItem();
  double GrandeTotal();
  double Subtotal();
  double TotalPago();
  // Getters that do not log.
  std::string RFDID() const;
  bool MFD() const;
  std::string DadosUltimaReducaoZ();
  std::string DescricaoModelo() const;
  TVornECFConsumidor* Consumidor() const;
  TVornECFCodBarras* CodBarras() const;

  // Forwarding operations.
  void EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                       bool imprimeVinculado = false);
  void EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                                bool imprimeVinculado = false);
  void FechaCupom(const std::string& observacao = "", int codigoExtra = 0);
  void AbreNaoFiscal(const std::string& cpfCnpj = "");
  void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "");
  void SubtotalizaNaoFiscal(double descontoAcrescimo = 0, const std::string& mensagemRodape = "");
  void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0);
  void CancelaNaoFiscal();
  void FechaRelatorio();
  void PulaLinhas(int numLinhas = 0);
  void CortaPapel(bool cortaParcial = false);
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0);
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor);
  void LinhaCupomVinculado(const std::string& linha);
  TVornECFFormaPagamento* AchaFPGIndice(const std::string& indice);
  TVornECFComprovanteNaoFiscal* AchaCNFIndice(const std::string& indice);
  void IdentificaOperador(const std::string& nome);

  // ---- further entry points to the driver ----
  // Each follows the same order as the operations above: the log text, the
  // driver's operation, then the receipt mirror. Money is rounded to two
  // decimals (ties to even) before it reaches the driver; unit prices,
  // quantities and percentages go as given (the driver sends them with
  // DecimaisPreco / DecimaisQtd).

  // Getters that log their own name.
  TDateTime DataHora();
  std::string NumLoja();
  std::string IM();
  std::string Cliche();
  std::string NumUsuario();
  TDateTime DataHoraSwBasico();
  std::string PAF();
  std::string NumCOOInicioDia();
  double VendaBruta();
  double TotalAcrescimos();
  double TotalCancelamentos();
  double TotalDescontos();
  double TotalSubstituicaoTributaria();
  double TotalNaoTributado();
  double TotalIsencao();
  double TotalNaoFiscal();
  double TotalAcrescimosISSQN();
  double TotalCancelamentosISSQN();
  double TotalDescontosISSQN();
  double TotalIsencaoISSQN();
  double TotalNaoTributadoISSQN();
  double TotalSubstituicaoTributariaISSQN();
  bool SensorGaveta();
  bool SensorPoucoPapel();
  bool HorarioVerao();
  bool SensorCheque();
  bool EmLinha(int timeOut = 1);

  // Tables (each read from the printer on first use).
  TVornECFAliquotas* Aliquotas();
  TVornECFFormasPagamento* FormasPagamento();
  TVornECFComprovantesNaoFiscais* ComprovantesNaoFiscais();
  TVornECFRelatoriosGerenciais* RelatoriosGerenciais();
  TVornECFUnidadesMedida* UnidadesMedida();

  // Fiscal receipt.
  void AbreCupom();
  void LegendaInmetroProximoItem();
  void VendeItem(const std::string& codigo, const std::string& descricao, const std::string& aliquotaICMS,
                 double qtd, double valorUnitario, double valorDescontoAcrescimo = 0, const std::string& unidade = "",
                 const std::string& tipoDescontoAcrescimo = "%", const std::string& descontoAcrescimo = "D");
  void DescontoAcrescimoItemAnterior(double valorDescontoAcrescimo, const std::string& descontoAcrescimo = "D",
                                     const std::string& tipoDescontoAcrescimo = "%");
  // The footer message is kept for FechaCupom, as with SubtotalizaNaoFiscal.
  void SubtotalizaCupom(double descontoAcrescimo = 0, const std::string& mensagemRodape = "");
  void CancelaDescontoAcrescimoSubTotal(char tipoAcrescimoDesconto);
  void EstornaPagamento(const std::string& codFormaPagtoEstornar, const std::string& codFormaPagtoEfetivar,
                        double valor, const std::string& observacao = "");
  // Also forgets the closing message, the consumer and the bar code of the
  // cancelled receipt.
  void CancelaCupom();
  void CancelaItemVendido(int numItem);
  void CancelaItemVendidoParcial(int numItem, double quantidade);
  void CancelaDescontoAcrescimoItem(int numItem);
  // The consumer (CPF/CNPJ, name, address) and the bar code of the current
  // receipt; both are cleared when the receipt closes.
  void AtribuiConsumidor(const std::string& cpfCnpj, const std::string& nome = "", const std::string& endereco = "");
  void AtribuiCodBarras(uint8_t tipoCodigo, const std::string& codigo, int largura = 0, int altura = 0,
                        bool exibeCodigo = false);

  // Non-fiscal receipts in one call.
  void EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                 const std::string& obs = "", int codigoExtra = 0);
  void EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& descricaoCNF, double valor,
                                          const std::string& descricaoFPG);
  void Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                  const std::string& descricaoFPG);

  // Reports and linked receipts. RelatorioGerencial and the first CupomVinculado
  // print into a document already opened (AbreRelatorioGerencial,
  // AbreCupomVinculado) and close it; the second CupomVinculado opens the
  // linked receipt itself.
  void AbreRelatorioGerencial(int indice = 0);
  void RelatorioGerencial(const TLinhas& relatorio, int vias = 1, int indice = 0);
  void CupomVinculado(const TLinhas& relatorio, int vias = 1);
  void CupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                      const std::string& codComprovanteNaoFiscal, double valor, const TLinhas& relatorio,
                      int vias = 1);

  // Readings.
  void LeituraX();
  void LeituraXSerial(TLinhas& linhas);
  // dataHora 0: the driver's own choice (now).
  void ReducaoZ(TDateTime dataHora = 0);
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false);
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false);
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false);
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas, bool simplificada = false);
  void LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                        TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  void LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas,
                        TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  void EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  void EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  void ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos});
  void ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos});

  // Tables: readers, lookups and programming.
  void LerAliquotas();
  void LerTotaisAliquota();
  // Turns an application's rate text (18, 18T, T03, F, I, N) into the
  // printer's index and returns the entry (none for F, I, N).
  TVornECFAliquota* AchaAliquota(std::string& aliquota);
  TVornECFAliquota* AchaAliquotaIndice(const std::string& indice);
  TVornECFAliquota* AchaAliquotaValor(char tipo, double valor);
  void ProgramaAliquota(double aliquota, char tipo = 'T', const std::string& posicao = "");
  void LerFormasPagamento();
  void LerTotaisFormaPagamento();
  TVornECFFormaPagamento* AchaFPGDescricao(const std::string& descricao, bool buscaExata = false);
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado = true, const std::string& posicao = "");
  void LerRelatoriosGerenciais();
  TVornECFRelatorioGerencial* AchaRGDescricao(const std::string& descricao, bool buscaExata = false);
  TVornECFRelatorioGerencial* AchaRGIndice(const std::string& indice);
  void ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao = "");
  void LerComprovantesNaoFiscais();
  void LerTotaisComprovanteNaoFiscal();
  TVornECFComprovanteNaoFiscal* AchaCNFDescricao(const std::string& descricao, bool buscaExata = false);
  TVornECFComprovanteNaoFiscal* AchaCNFFormaPagamento(const std::string& codFormaPagto);
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo = "",
                                    const std::string& posicao = "");
  void LerUnidadesMedida();
  TVornECFUnidadeMedida* AchaUMDDescricao(const std::string& descricao);
  TVornECFUnidadeMedida* AchaUMDIndice(const std::string& indice);
  void ProgramaUnidadeMedida(std::string& descricao);

  // Printer.
  void AbreGaveta();
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "");
  void CancelaImpressaoCheque();
  std::string LeituraCMC7();
  void MudaHorarioVerao();
  void MudaHorarioVerao(bool eHorarioVerao);
  void MudaArredondamento(bool arredondar);
  void RecarregaTabelas();
  void RestauraEstadoLivre(bool permiteReducaoZ = false);
  void ImpactoAgulhas(int nivelForca = 2);
  void IdentificaPAF(const std::string& linha1, const std::string& linha2);
  std::string RetornaInfoECF(const std::string& registrador);
  bool VerificaPodeAbrirCupom();
  bool DecodificaTexto(char operacao, const std::string& texto, std::string& resposta);
  // A raw command, framed by the driver; returns the driver's reply.
  std::string EnviaComando(const std::string& cmd);
  std::string EnviaComando(const std::string& cmd, int timeOut);
  // ---- end of further entry points ----

  // ---- port search ----
  bool AcharECF(bool procuraModelo = true, bool procuraPorta = true, int timeOut = 3);
  bool AcharPorta(int timeOut = 3);

  // ---- receipt mirror ----
  bool MemoAtivo() const;
  void CarregaMemoParams();
  void MemoAdicionaLinhas(const std::string& linhas);
  std::string MemoTrocaTags(const std::string& texto);
  void MemoCabecalho();
  void MemoTitulo(const std::string& titulo);
  void MemoSubTotaliza(double descontoAcrescimo);
  void MemoEfetuaPagamento(const std::string& descricao, const std::string& observacao, double valor);

protected:
  void Notification(TComponent* c, TOperation op) override;

private:
  bool TestaPortaModelo();
  void ProcuraPortas();
  // Before a Z reduction of a printer that gives no record of it, while an
  // RFD writer is active: the day's totals, read while they still hold the
  // day (the reduction zeroes them).
  void PreparaReducaoZ();
  // The mirror and record of a Z reduction the driver has just made.
  void RegistraReducaoZ();

  TVornECFModelo fsModelo = ecfNenhum;
  std::unique_ptr<TVornDevice> fsDevice;
  std::unique_ptr<TVornECFClass> fsECF;
  // The day's totals read by PreparaReducaoZ, for the next RegistraReducaoZ.
  std::unique_ptr<TVornDadosReducaoZ> fsTotaisReducaoZ;
  bool fsAtivo = false;
  bool fsGavetaSinalInvertido = false;
  bool fsIdentificarOperador = true;   // operator pending
  bool fsProcurandoECF = false;        // models search in progress
  bool fsProcurandoPorta = false;      // ports search in progress
  TFonte fsFormMsgFonte;
  TCor fsFormMsgColor = clHighlight;
  TMemo* fsMemoBobina = nullptr;
  TLinhas fsMemoParams;
  TVornRFD* fsRFD = nullptr;
  std::string fsMensagemRodape;        // closing message kept from subtotal to close
  int fsPassosNaoFiscais = 0;          // non-fiscal steps (open, item, subtotal, payment, close) the driver carried out
  // What the component does after the driver's part of the non-fiscal step
  // under way (mirror, record), kept until the driver returns.
  std::function<void()> fsDepoisPassoNaoFiscal;
  // Runs a non-fiscal step: the driver's part, then (counted as carried out)
  // what follows it.
  void PassoNaoFiscal(const std::function<void()>& driver, std::function<void()> depois);
  // The step under way was carried out by the printer although the driver
  // failed (its reply was lost): counts it and does what follows it. False
  // when no step is under way.
  bool ConcluiPassoNaoFiscal();
  // The record of a non-fiscal receipt's opening (E16 "CN") carries the
  // printer's COO: on a printer whose opening sends nothing, the receipt gets
  // its COO only at the step that opens it there, and the one-call receipt
  // holds the record back until then (fsCNAdiado). fsCNPendente: an opening
  // whose record waits for that step.
  bool fsCNAdiado = false;
  bool fsCNPendente = false;
  // Writes the opening's record held back, once the printer holds the
  // receipt; a failure leaves it waiting.
  void RegistraAberturaNaoFiscal();

  // Mirror state.
  int fsMemoColunas = 48;
  bool fsMemoHTML = true;
  int fsMemoHTMLTitleSize = 2;
  std::string fsMemoHTMLFont = "<font size=\"2\" face=\"Lucida Console\">";
  std::string fsMemoMascItens =
      "III CCCCCCCCCCCCC DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDQQQQQQQQ UU x VVVVVVVVVVVVV AAAAAA TTTTTTTTTTTTT";
  std::string fsMemoCabecalho;
  std::string fsMemoRodape;
  std::string fsMemoCabItens;
  std::string fsMemoOperacao;
  int fsMemoItens = 0;
  double fsSubTotalPagto = 0;

  friend class TVornECFClass;
  friend class TVornECFNaoFiscalEmCurso;
};

// The default receipt-mirror layout.
TLinhas MemoParamsPadrao();

}  // namespace vorn
