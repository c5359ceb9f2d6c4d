#pragma once
// Driver of the Epson fiscal printers: a binary framed protocol over a serial
// port at 38400 baud with DTR/DSR. Every operation fills the command object
// (code, extension, fields), sends it through the command engine and reads the
// data fields the reply object took apart; the printer acknowledges each
// frame, may send busy frames while it works, and reports failures as a
// return code.
//
// The class is spread over several units:
//   EpsonProtocolo.cpp             command and reply objects, escaping, frame
//                                  search, return-code texts (no line needed)
//   VornECFEpson.cpp               exchange, activation, state, identity,
//                                  counters, totals, sensors
//   VornECFEpsonDocumentos.cpp     receipts, reports, linked receipts,
//                                  readings, cheques, CMC-7, paper, drawer
//   VornECFEpsonTabelas.cpp        rates, payment methods, report and
//                                  non-fiscal types, operator
//   VornECFEpsonDLL.cpp            electronic-journal mirror and data file
//                                  through the maker's library
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/VornECFClass.h"
#include "core/VornItemPrevisto.h"
#include "drivers/epson/EpsonProtocolo.h"

namespace vorn {

// The document kinds of a journal export as the maker's library takes them:
// FFFFh for all (an empty set, or one holding only tdTodosDocumentos), else
// one bit per kind it knows, the others ignored.
uint16_t MascaraDocumentosEpson(TVornECFTiposDocumento documentos);

class TVornECFEpson : public TVornECFClass, public TVornPrevisaoItem {
public:
  explicit TVornECFEpson(TComponent* AOwner);
  ~TVornECFEpson() override;

  TVornECFEpsonComando& ObjetoComando() { return *fsComando; }
  TVornECFEpsonResposta& ObjetoResposta() { return *fsResposta; }

  bool PermiteCheque() const { return fsPermiteCheque; }
  bool PermiteCMC7() const { return fsPermiteCMC7; }
  bool EmPagamento() const { return fsEmPagamento; }
  // The raw replies the register getters parse again (empty = not read).
  const std::string& CacheTotalizadores() const { return fsTotalizadores; }
  const std::string& CacheContadores() const { return fsContadores; }

  // ---- protocol (VornECFEpson.cpp) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  // Fills the command object from an application's command text: code, FS,
  // extension, then FS and each field.
  void PreparaComandoUsuario(const std::string& texto);
  void Ativar() override;

  // ---- state, identity, counters, totals, sensors (VornECFEpson.cpp) ----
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
  std::string PAF() override;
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
  TVornECFEstado Estado() override;
  // The document state, the COO and, with a receipt open, its item count,
  // subtotal and amount paid, read from the printer now (the register
  // caches are emptied first).
  TVornECFSituacao SituacaoDocumento() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool SensorCheque() override;
  void IdentificaPAF(const std::string& linha1, const std::string& linha2) override;

  // The register blocks, read when their cache is empty.
  void LeTotalizadoresEpson();
  void LeContadoresEpson();
  // Empties both register caches (after anything that moves a counter or a
  // total).
  void LimpaCaches();

  // ---- tables (VornECFEpsonTabelas.cpp) ----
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
  TVornECFComprovanteNaoFiscal* AchaCNFDescricao(const std::string& descricao, bool buscaExata) override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;
  void IdentificaOperador(const std::string& nome) override;

  // ---- documents and readings (VornECFEpsonDocumentos.cpp) ----
  void AbreCupom() override;
  bool PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) override;
  // A percentage goes in hundredths and the printer takes it of the item's
  // total, to cents; a value goes in cents.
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
  void SubtotalizaNaoFiscal(double descontoAcrescimo = 0, const std::string& mensagemRodape = "") override;
  void EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                                bool imprimeVinculado = false) override;
  void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0) override;
  void CancelaNaoFiscal() override;
  void Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                  const std::string& descricaoFPG) override;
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
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "") override;
  void CancelaImpressaoCheque() override;
  std::string LeituraCMC7() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void RestauraEstadoLivre(bool permiteReducaoZ = false) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;

  // ---- bounds of the waits on the printer (settable for tests) ----
  // Status queries of a cheque or a CMC-7 read before giving up.
  int MaxConsultasStatus() const { return fsMaxConsultasStatus; }
  void SetMaxConsultasStatus(int n) { fsMaxConsultasStatus = n; }
  // Blocks of a serial reading before giving up.
  int MaxBlocosLeitura() const { return fsMaxBlocosLeitura; }
  void SetMaxBlocosLeitura(int n) { fsMaxBlocosLeitura = n; }

  // ======== maker's library exports (VornECFEpsonDLL.cpp) ========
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
  // Binds the four entry points.
  void CarregaFuncoesDLL();
  // Has the library open the printer's port at the device's speed.
  void AbrePortaDLL();


private:
  // The command engine with an empty text: the command object is the command.
  void Envia();
  // A new command with its extension ("0000" leaves it as it is).
  void Comando(const std::string& codigo, const std::string& extensao = "0000");
  void Campo(const std::string& campo) { fsComando->AddParam(campo); }
  // Data field n of the last reply.
  std::string Resposta(int n) const { return fsResposta->Campo(n); }
  // A getter's field of a cached register block, parsed again.
  std::string CampoTotalizadores(int n);
  std::string CampoContadores(int n);
  double TotalDoCampo(int n);
  // Fills every identity cache from one 0507 reply.
  void LeIdentificacao();
  // Subtotal, TotalPago, NumUltimoItem: 0 outside a receipt (0102).
  std::string CampoDentroDoCupom(const std::string& codigo, int campo);

  // ---- documents ----
  void EnviaConsumidor(const std::string& extensao);
  void EnviaRodape(const std::string& texto);
  void ImprimeIdentificacaoPAF();
  void ImprimeLinhas(const std::string& linha);
  // Closes a report or linked receipt when one is open; true when it did.
  bool FechaRelatorioAberto();
  void ReducaoZComData(TDateTime dataHora, bool jaSemData, bool jaCancelou);
  void LeituraSerial(TLinhas& linhas, bool ultimoCampoContinua, const std::string& extensaoContinua);
  void MemoriaFiscal(const std::string& extensao, const std::string& c1, const std::string& c2,
                     const std::string& c3, const std::string& c4);
  void MemoriaFiscalSerial(const std::string& ext1, const std::string& ext2, const std::string& c1,
                           const std::string& c2, const std::string& c3, const std::string& c4, TLinhas& linhas);
  // The payment-method index of a command field (1..20, as given).
  static const std::string& CodigoFormaPagamento(const std::string& cod);

  // ---- settling a booking step whose exchange failed ----
  // Sends a command that books or undoes something (`envia` prepares and
  // sends it). Refused before the frame left, or by the printer itself (a
  // NAK the operator did not want sent again, an error reply): the failure
  // passes on. A lost handshake or a reply lost, cut or spoiled: the printer
  // may have booked it, and `apura` reads whether (LiquidaLancamento). Only a
  // step shown not done may go again, as a new frame, on the operator's Yes.
  void Lancamento(const std::string& operacao, const std::function<void()>& envia, const TApura& apura);
  // Settles by a figure that the step moves by `passo`.
  TApura ApuraFigura(const std::string& campo, std::function<int64_t()> le, int64_t antes, int64_t passo,
                     int digitos = 0);
  // Settles the close of a document: none open is done, one open is not.
  TApura ApuraDocumentoFechado();
  // The reading taken before a step, read once more when the line spoils it.
  int64_t Antes(const std::string& campo, const std::function<int64_t()>& le);
  // Figures that settle a booking; raising when the reply cannot tell.
  int64_t LeContadorEpson(int campo, const std::string& nome);  // 0907
  int64_t LeItensEpson();                                         // 0903, field 0
  int64_t LeSubtotalEpson();                                      // 0A03, field 0, cents
  int64_t LePagoEpson();                                          // 0A0A, field 2, cents
  int64_t LeDocumentoEpson();                                     // 0810, the document open (low 4 bits)
  int64_t LeTotalFormaEpson(const std::string& indice);           // 0902, field 1, cents
  int64_t LeContadorCNFEpson(const std::string& indice);          // 0902/0001, field 2
  // The step of cancelling a document: one open is cancelled when none is
  // left open; the last one, from a free printer, prints a document of its
  // own (the COO moves on).
  void CancelaDocumento(const std::string& operacao, const std::string& codigo, const std::string& extensao,
                        const std::string& campo);
  // Items of the open receipt as the printer last answered them (-1: not
  // known, read before the next item).
  int64_t fsItensConhecidos = -1;
  // The exchange of the current command.
  bool fsQuadroTransmitido = false;  // a frame of it left for the printer
  bool fsRecusado = false;           // a NAK not sent again, or an error reply
  bool fsHandshakePerdido = false;   // no ACK, or a byte that was none
  // While a booking goes or is settled: a lost handshake is not answered by
  // the same frame again, on a guess, but raised to be settled.
  bool fsSemReenvioCego = false;

  std::unique_ptr<TVornECFEpsonComando> fsComando;
  std::unique_ptr<TVornECFEpsonResposta> fsResposta;
  int fsQuadrosRecusados = 0;

  // Identity caches (emptied by Ativar).
  std::string fsVersao;
  std::string fsNumECF, fsNumLoja, fsCNPJ, fsIE, fsIM, fsCliche, fsNumUsuario;
  // Register caches (raw replies).
  std::string fsTotalizadores;
  std::string fsContadores;

  bool fsPermiteCheque = false;
  bool fsPermiteCMC7 = false;
  bool fsEmPagamento = false;
  std::string fsLinhaPAF1, fsLinhaPAF2;

  // Entry points of the maker's library for the electronic-journal exports,
  // bound by name on first use and kept while the driver lives.
  void* fsDLLObtemDadosMFD = nullptr;
  void* fsDLLAbrePorta = nullptr;
  void* fsDLLFechaPorta = nullptr;
  void* fsDLLEstadoCom = nullptr;
  // One export: range kind, output kind, then the library's file copied onto
  // nomeArquivo.
  void ExportaDLL(const std::string& inicio, const std::string& fim, int tipoFaixa,
                  TVornECFTiposDocumento documentos, int tipoSaida, bool porCOO, const std::string& nomeArquivo);

  int fsMaxConsultasStatus = 200;
  int fsMaxBlocosLeitura = 10000;
};

}  // namespace vorn
