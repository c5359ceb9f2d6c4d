#pragma once
// Driver of the Bematech fiscal printers: a binary framed protocol over a
// serial port. Each command is framed with its length and a byte-sum check,
// acknowledged by one handshake byte and answered by a fixed-length or
// ETX-ended reply that carries two status bytes.
//
// The class is spread over several units:
//   VornECFBematech.cpp            frame, exchange, status, activation, state,
//                                  identity, sensors, information variables
//   VornECFBematechDocumentos.cpp  receipts, reports, linked receipts, cheques
//   VornECFBematechTabelas.cpp     tables, counters, totals, readings, Z data
//   VornECFBematechDLL.cpp         electronic-journal exports through the
//                                  maker's libraries
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECFClass.h"
#include "core/VornZ.h"
#include "drivers/bematech/VornCHQClass.h"
#include "drivers/comum/NaoFiscaisAntesZ.h"

namespace vorn {

class TVornECFBematech : public TVornECFClass {
public:
  explicit TVornECFBematech(TComponent* AOwner);
  ~TVornECFBematech() override;

  // The frame of a command: STX, NBL, NBH, ESC + command, CSL, CSH. An empty
  // command gives an empty frame.
  static std::string MontaPacote(const std::string& cmd);
  // The status texts of a status pair, one per line (CRLF after each). For the
  // status command 0x13 "Cupom aberto" and "Pouco papel" are left out.
  static std::string DescricaoErro(int st1, int st2, bool comandoStatus);

  // ---- what the exchange leaves behind (read by the operations and tests) ----
  int UltimoACK() const { return fsUltimoACK; }
  int ST1() const { return fsST1; }
  int ST2() const { return fsST2; }
  bool ProtocoloNovo() const { return fsProtocoloNovo; }
  // Data length of the next reply: n >= 0 data bytes before the status pair,
  // -1 = status pair first, then data ended by ETX. Reset to 0 after every
  // exchange.
  int TamanhoRespostaEsperado() const { return fsTamanhoRespostaEsperado; }
  void SetTamanhoRespostaEsperado(int v) { fsTamanhoRespostaEsperado = v; }
  TVornCHQModelos* ModelosCheque() const { return fsModelosCheque.get(); }

  // ---- identity (this unit) ----
  TDateTime DataHora() override;
  std::string NumECF() override;
  std::string NumLoja() override;
  std::string NumSerie() override;
  std::string NumVersao() override;
  std::string CNPJ() override;
  std::string IE() override;
  std::string IM() override;
  std::string Cliche() override;
  std::string NumUsuario() override;
  std::string SubModeloECF() override;
  std::string PAF() override;
  TDateTime DataMovimento() override;
  TVornECFEstado Estado() override;

  // ---- sensors and settings (this unit) ----
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool Arredonda() override;
  bool SensorCheque() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void MudaArredondamento(bool arredondar) override;
  void IdentificaPAF(const std::string& linha1, const std::string& linha2) override;
  std::string RetornaInfoECF(const std::string& registrador) override;

  // ---- protocol (this unit) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  bool VerificaFimImpressao(TDateTime& tempoLimite) override;
  void Ativar() override;

  // ======== documents (VornECFBematechDocumentos.cpp) ========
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
  void CortaPapel(bool cortaParcial = false) override;
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "") override;
  void CancelaImpressaoCheque() override;
  void RestauraEstadoLivre(bool permiteReducaoZ = false) override;
  void ImpactoAgulhas(int nivelForca = 2) override;
  // Sum of the payments of the open receipt (what TotalPago answers on new
  // firmware).
  double TotalPagoAcumulado() const { return fsTotalPagoAcumulado; }
  // The non-fiscal item collected on old firmware, until it is printed.
  const std::string& CNFPendente() const { return fsCNFPendente; }
  const std::string& FPGPendente() const { return fsFPGPendente; }
  double ValorCNFPendente() const { return fsValorCNFPendente; }

  // ======== tables, counters, readings, Z data (VornECFBematechTabelas.cpp) ========
  // (DataHoraSwBasico belongs here: it reads the fiscal memory.)
  // Counters and totals.
  std::string NumCupom() override;
  double Subtotal() override;
  double TotalPago() override;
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
  // Old firmware prints the whole non-fiscal receipt with its payment.
  bool AbreNaoFiscalNoPagamento() override { return !fsProtocoloNovo; }
  // What the printer holds now, every part read from it: the receipt flags
  // (information 17) and, on the new protocol, the document flags ("#A"),
  // whose failure is passed on instead of reading a free printer.
  TVornECFSituacao SituacaoDocumento() override;
  // The document state of SituacaoDocumento alone (receipt and document
  // flags), every failure passed on.
  TVornECFEstado EstadoDocumentoLido();
  // A flag byte (information 17, the document flags "#A"): nothing in its
  // reply shows a byte the line spoiled, so it is read until two readings
  // agree (three at most); three that differ fail the reading.
  uint8_t FlagsConfirmados(const std::string& comando, const std::string& nome);
  std::string DadosUltimaReducaoZ() override;
  bool TemDadosReducaoZ() override { return true; }
  // Date and time of the printer's basic software, from the fiscal memory.
  TDateTime DataHoraSwBasico() override;

  // Tables.
  void LerAliquotas() override;
  void LerTotaisAliquota() override;
  TVornECFAliquota* AchaAliquota(std::string& aliquota) override;
  void ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) override;
  void LerFormasPagamento() override;
  void LerTotaisFormaPagamento() override;
  TVornECFFormaPagamento* AchaFPGDescricao(const std::string& descricao, bool buscaExata) override;
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) override;
  void LerRelatoriosGerenciais() override;
  void ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao) override;
  void LerComprovantesNaoFiscais() override;
  void LerTotaisComprovanteNaoFiscal() override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;

  // Readings.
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

  // Reads the printer's register dump into Registradores.
  void LeRegistradoresECF();
  // The cached register dump (empty = not read since the last change).
  const std::string& Registradores() const { return fsRegistradores; }

  // ======== maker's library exports (VornECFBematechDLL.cpp) ========
  void EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  void ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                      TVornECFTiposDocumento documentos = {tdTodosDocumentos}) override;
  // Binds `funcao` of `biblioteca` into `ponteiro` unless it is bound already
  // (the library stays loaded). Raises naming both when it cannot.
  void ObtemFuncaoDLL(const std::string& biblioteca, const std::string& funcao, void*& ponteiro);
  // Binds every entry point the exports use; the type E library is chosen by
  // the sub-model.
  void CarregaFuncoesDLL();
  // Opens the library's port; when the library lacks its settings (-4), writes
  // them and tries once more.
  void AbrePortaDLL(const std::string& porta, const std::string& pasta);

private:
  // Sends a command with the given reply length (and, when above 0, a raised
  // time-out in seconds) through the command engine.
  std::string EnviaComandoTamanho(const std::string& cmd, int tamanho, int timeOut = 0);
  // Takes the data and the status pair out of the reply buffer.
  std::string ExtraiResposta();
  // RetornaInfoECF, a damaged packed-BCD reply refused naming `campo` (the
  // operation that reads it; empty: "Informação <n>").
  std::string LeInformacao(const std::string& registrador, const std::string& campo);
  // Integer value of NumVersao (0 when it is not a number).
  int VersaoFirmware();
  // "ddmmyy" (and optionally "hhnnss" after it) as a date-time. Digits that
  // name no date or time are refused as a bad reply naming `campo`.
  TDateTime DataDeDDMMYY(const std::string& ddmmyy, const std::string& hhnnss, const std::string& campo) const;

  // ---- exchange ----
  int fsUltimoACK = 0;
  int fsST1 = 0;
  int fsST2 = 0;
  bool fsProtocoloNovo = false;
  int fsTamanhoRespostaEsperado = 0;
  int fsFalhasFimImpressao = 0;
  // Set around a command that must not be sent twice: a missing or garbled
  // handshake then fails the exchange at once (fsHandshakePerdido set), and
  // the operation reads what the printer holds before it sends the frame
  // again.
  bool fsSemReenvioCego = false;
  bool fsHandshakePerdido = false;
  // A frame of the last exchange left the port (the printer may have it).
  bool fsQuadroTransmitido = false;
  // What the last exchange had read of its reply (kept when it timed out).
  std::string fsRespostaParcial;
  // The last EnviaDocumentoUnico could not tell whether the printer took it.
  bool fsDocumentoIncerto = false;
  // The payment being sent belongs to a non-fiscal receipt.
  bool fsPagamentoNaoFiscal = false;

  // What the driver knows of the printer's books from the last step the
  // printer answered, so that a booking needs no reading before it goes:
  // the COO, the number of the open receipt's last item, its amount paid in
  // cents (-1: not known), the open document (estDesconhecido: not known).
  // Every command the driver does not follow (a report, a reading that
  // prints, a command of the caller's own) and every failed step forget
  // them: the next booking then reads the printer first.
  int64_t fsCOOConhecido = -1;
  // The COO answers in six digits (three BCD bytes) and goes round to zero
  // after 999999.
  static constexpr int DigitosCOO = 6;
  int64_t fsItensConhecidos = -1;
  int64_t fsPagoConhecidoCent = -1;
  TVornECFEstado fsDocumentoConhecido = estDesconhecido;
  // Set while a step the driver follows is sent.
  bool fsPassoSeguido = false;
  void EsqueceLivros();
  // A command that changes none of the figures above (the readings).
  static bool ComandoDeLeitura(const std::string& cmd);
  // The last exchange failed on a complete reply whose status reports an
  // error, or on a fixed-length reading answered with "Comando inexistente"
  // alone: the printer answered, it refused.
  bool RecusadoPelaImpressora() const;

  // ---- caches of values that cannot change while active (emptied by Ativar) ----
  std::string fsVersaoCache;
  std::string fsNumECFCache;
  std::string fsNumLojaCache;
  std::string fsNumCROCache;
  std::string fsSubModeloCache;
  std::string fsCOOInicioDiaCache;
  char fsArredondaCache = ' ';  // ' ' not read, 'S' rounds, 'N' truncates
  std::string fsRegistradores;   // raw register dump

  // ---- the day's non-fiscal totals handed to the Z data ----
  // The Z record holds the totals of types 1 to 9 only, while the day's
  // non-fiscal total covers every slot the printer books (withdrawal and
  // supply included): the whole list is read just before the Z goes, with
  // the COO it was read at, and the record of that Z (its COO one above)
  // takes it. A reading that failed leaves that Z's figure as not read, and
  // so does a record read without it (a program started after the Z).
  TNaoFiscaisAntesZ fsNaoFiscaisAntesZ;
  void LeNaoFiscaisAntesZ();

  // ---- documents ----
  double fsTotalPagoAcumulado = 0;
  std::string fsTextoPAF;  // the 84 characters last sent by IdentificaPAF
  // The single non-fiscal item kept on old firmware.
  std::string fsCNFPendente;
  std::string fsFPGPendente;
  double fsValorCNFPendente = 0;
  // Old firmware: the non-fiscal receipt printed by its payment step and
  // not closed yet (its close sends nothing; it cannot be cancelled).
  bool fsNaoFiscalImpresso = false;

  std::unique_ptr<TVornCHQModelos> fsModelosCheque;

  // Sends a command answered by the status pair only, the time-out raised to
  // timeOut seconds when above 0, with the end-of-printing wait when asked.
  std::string EnviaDocumento(const std::string& cmd, int timeOut, bool aguardaImpressao, int tamanho = 0);
  // Sends a command that books or undoes something (a receipt opened, an
  // item, a payment, a close, a cancel, a Z). `leAntes` reads, before the
  // frame goes, what the command changes and gives back the reading that
  // settles a failure (a failure of that first reading passes on: nothing
  // was sent). A frame the printer refused (NAK) or that never left goes as
  // the engine decides. Any other failure (a handshake or a reply lost, cut
  // or damaged, an error status) is settled by the printer's books: carried
  // out, the call returns normally (the log keeps the failure and the
  // reading); not carried out, the frame goes again only after a lost
  // handshake and the operator's yes, and the failure passes on otherwise;
  // unreadable or inconsistent, EVornECFSemResposta says the state is
  // unknown and nothing goes again.
  // Answers the reply of `tamanho` bytes; a step settled by the books has
  // none (empty).
  std::string EnviaLancamento(const std::string& cmd, int timeOut, bool aguardaImpressao, const std::string& operacao,
                              const std::function<TApura()>& leAntes, int tamanho = 0);
  // Sends a command that books a whole document in one frame (the old
  // firmware's non-fiscal receipt), or opens one under a COO of its own (a
  // report, a linked receipt): settled by the COO.
  void EnviaDocumentoUnico(const std::string& cmd, int timeOut, bool aguardaImpressao,
                           const std::string& operacao = "Comprovante Não Fiscal");
  // The old firmware's whole non-fiscal receipt in one command.
  void EmiteNaoFiscalAntigo(const std::string& codCNF, double valor, const std::string& codFormaPagto);
  // Old firmware: prints the non-fiscal receipt kept by the driver once its
  // item and payment method are known.
  void ImprimeNaoFiscalPendente();
  // Readings that settle a failed booking: an unsigned packed-BCD counter or
  // amount of `tamanho` bytes answered to `cmd`, checked; the fiscal flags
  // (information 17).
  // A reading changes nothing: one that fails (lost, cut or damaged) is
  // asked again a few times before the failure passes on.
  int64_t LeNumeroBCD(const std::string& cmd, int tamanho, const std::string& campo);
  uint8_t LeFlagsFiscais();
  // The reading of a counter that a carried-out command moves by `passo`.
  // `antes` is the figure the driver knows (-1: not known, it is read
  // now); it holds the figure used when the call returns.
  TApura ApuraContador(const std::string& cmd, int tamanho, const std::string& campo, int64_t passo,
                       int64_t& antes);
  // The reading of a command that ends the document `encerra` says it ends
  // (the state before it goes in, read unless the driver knows the document
  // open): carried out when that document gave way to a known state with
  // none open, not when it is still open.
  TApura ApuraFimDeDocumento(const std::function<bool(TVornECFEstado)>& encerra);
  // A step no reading of the printer settles: a failure after the frame
  // went leaves it unknown.
  static TApura SemLeitura();
  // Sends a command answered by one data byte.
  std::string LeByteDireto(const std::string& cmd);
  // The consumer identification sent with the opening of a receipt.
  std::string TextoConsumidor();
  // Prints report or linked-receipt text behind the line command `prefixo`:
  // line by line on impact heads, in pieces on thermal ones.
  void ImprimeTextoRelatorio(const std::string& linha, const std::string& prefixo);
  // A register-dump total: the 7-byte packed-BCD field at the 1-based byte
  // position, in currency units (the dump is read when not cached).
  double TotalRegistrador(int posicao, const char* campo);
  // The record of the last Z reduction as its 616 decimal digits.
  std::string LeRegistroZ();
  // A command that prints (the end of printing is awaited), with the time-out
  // raised to timeOut seconds.
  void EnviaComandoImpressao(const std::string& cmd, int timeOut);
  // A reading to text: the ETX-ended reply, with the time-out raised to
  // timeOut seconds, split into lines.
  void LeituraSerial(const std::string& cmd, int timeOut, TLinhas& linhas);
  // NumUsuario as the libraries take it (1 when it is not a number).
  std::string UsuarioDLL();
  // The first two lines of the cliche (empty when missing or unreadable).
  void CabecalhoDLL(std::string& linha1, std::string& linha2);
  // The frame of every export: working files beside nomeArquivo (base =
  // its folder + "Vorn"), entry points bound, the port handed to the library
  // for `chamadas` and back on every path.
  void ExportaDLL(const std::string& nomeArquivo, bool textoCOO,
                  const std::function<void(const std::string& base)>& chamadas);
  void DownloadMFDDLL(const std::string& base, const std::string& tipo, const std::string& inicio,
                      const std::string& fim, const std::string& usuario);
  void GeraRegistrosTipoEDLL(const std::string& base, const std::string& nomeArquivo, const std::string& inicio,
                             const std::string& fim, const std::string& cabecalho1, const std::string& cabecalho2);
  void EspelhoMFDPorFaixaDLL(const std::string& tipo, const std::string& inicio, const std::string& fim,
                             const std::string& nomeArquivo);
  // Entry points, bound once and kept.
  void* fsDLLAbrePortaSerial = nullptr;
  void* fsDLLFechaPortaSerial = nullptr;
  void* fsDLLDownloadMFD = nullptr;
  void* fsDLLFormatoDadosMFD = nullptr;
  void* fsDLLHabilitaRetornoEstendidoMFD = nullptr;
  void* fsDLLRetornoImpressoraMFD = nullptr;
  void* fsDLLGeraRegistrosTipoE = nullptr;
  void* fsDLLGeraTxtPorCOO = nullptr;  // GeraTxtPorCOO or BemaGeraTxtPorCOO
  std::string fsSubModeloDLL;          // the sub-model read when binding
};

}  // namespace vorn
