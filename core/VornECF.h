#pragma once
// The fiscal-printer component an application uses. It owns the device and
// exactly one driver (chosen by Modelo), keeps the settings across model
// changes, logs each call, forwards it to the driver, mirrors the printed text
// and informs the linked RFD writer. Texts in and out are Windows-1252.
#include <memory>
#include <string>

#include "core/VornBase.h"
#include "core/VornDevice.h"
#include "core/VornECFClass.h"
#include "core/VornECFRegistros.h"
#include "platform/Componente.h"
#include "platform/Texto.h"

namespace vorn {

class TVornRFD;

// The driver class a model creates (models whose driver is not built here
// create a plain TVornECFClass).
std::unique_ptr<TVornECFClass> CriaDriver(TVornECFModelo modelo, TVornECF* owner);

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

  TVornECFModelo fsModelo = ecfNenhum;
  std::unique_ptr<TVornDevice> fsDevice;
  std::unique_ptr<TVornECFClass> fsECF;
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

  // Mirror state.
  int fsMemoColunas = 48;
  bool fsMemoHTML = true;
  int fsMemoHTMLTitleSize = 2;
  std::string fsMemoHTMLFont;
  std::string fsMemoMascItens;
  std::string fsMemoCabecalho;
  std::string fsMemoRodape;
  std::string fsMemoCabItens;
  std::string fsMemoOperacao;
  int fsMemoItens = 0;
  double fsSubTotalPagto = 0;

  friend class TVornECFClass;
};

// The default receipt-mirror layout.
TLinhas MemoParamsPadrao();

}  // namespace vorn
