#pragma once
// The RFD writer: the companion component of TVornECF that keeps the
// detail-tape registry of one fiscal printer.
//
// During the movement day it keeps the open fiscal receipt in "cupom.ini" and
// appends the record bodies of finished documents to the logs of its "log"
// folder (e14.txt receipts, e15.txt items, e16.txt other documents, e21.txt
// payments); for every movement day it builds one day file from the logs and
// the day's Z data and signs it (EAD line).
//
// Folder tree under DirRFD: "rfdid.ini" (makers and models), then one folder
// per printer named from its serial number, holding "VornRFD.ini", "log/" and
// one folder per month "yyyymm" with the day files and the Z data files.
//
// Every record reaches its file whole or not at all: appends are checked and
// taken back on failure, state and day files are replaced atomically, and the
// logs are removed only once the day file is complete. Failures reach the
// caller; nothing is dropped silently.
//
// Texts are Windows-1252, like the component's.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/VornBase.h"
#include "platform/DataHora.h"
#include "platform/Excecoes.h"

namespace vorn {

class TVornECF;
class TVornECFClass;
class TVornRFD;
class TCustomIniFile;
struct TVornECFItemEnviado;

// A folder of the registry could not be created.
class EVornRFDDirInvalido : public Exception {
public:
  using Exception::Exception;
};
// The software-house data is incomplete.
class EVornRFDSH_Invalido : public Exception {
public:
  using Exception::Exception;
};
// VornRFD.ini lacks data the records need.
class EVornRFDINIIncompleto : public Exception {
public:
  using Exception::Exception;
};

// Events.
using TVornRFDGetKeyHashLog = std::function<void(std::string& chave)>;
using TVornRFDCalcHashLog = std::function<void(const std::string& linha, std::string& hash)>;
using TVornRFDGetKeyRSA = std::function<void(std::string& privateKeyRSA)>;
using TVornRFDCalcEAD = std::function<void(const std::string& arqRFD, std::string& ead)>;

// One item of the open receipt.
class TVornRFDItemCupom {
public:
  std::string Descricao;
  double ValorUnit = 0;
  double Qtd = 0;
  std::string Aliquota;
  std::string Codigo;
  double Desconto = 0;  // positive value
  std::string Unidade;
  double Acrescimo = 0;  // positive value
  // What was taken back from the item after its sale: a quantity cancelled
  // (the item stays sold for the rest) and a surcharge cancelled.
  double QtdCancelada = 0;
  double AcrescimoCancelado = 0;
  // The quantity and unit price as the printer took them (whole numbers
  // with their decimals) and the item total it computed from them, in cents
  // (TotalCent -1: not told by the printer; worked out from the fields by the
  // printer's rounding rule when the receipt is recorded).
  int64_t QtdEnviada = 0;
  int CasasQtd = 0;
  int64_t PrecoEnviado = 0;
  int CasasPreco = 0;
  int64_t TotalCent = -1;
  char Cancelado() const { return fsCancelado; }
  // "S" or "N" (any case); anything else raises.
  void SetCancelado(char c);

private:
  char fsCancelado = 'N';
};

// A change of the open receipt: the state it writes ("Section|key=value"
// entries) and what the printer shows once it made the change ("key=value"
// expectations), so that a change announced before the printer was told can
// be settled against the printer after a stop.
struct TVornRFDAlteracao {
  // 'I' an item sold, 'C' a change of the subtotal, 'P' a payment, 'X' the
  // receipt cancelled, 'S' the subtotal, 'E' a payment reversal.
  char Tipo = 0;
  std::vector<std::string> Entradas;
  std::vector<std::string> Esperado;
};

// One payment of the open receipt.
class TVornRFDPagamentoCupom {
public:
  double ValorPago = 0;
  std::string Descricao;
  // The part of the payment moved to another method afterwards.
  double ValorEstornado = 0;
};

// The open fiscal receipt, kept in its state file across restarts. The file's
// existence is the sign that a receipt is open. Items, item cancellations and
// payments are appended to the receipt's journal beside it (each line flushed
// before the call returns) and taken into the state file at its next full
// write (subtotal, close, finishing), so an item costs the same at any size
// of the receipt; reading the state replays the journal.
class TVornRFDCupom {
public:
  explicit TVornRFDCupom(TVornRFD* owner);

  int CCF = 0;
  int COO = 0;
  double SubTotal = 0;
  double Desconto = 0;
  TDateTime DataEmissao = 0;
  char TipoDesconto = 'V';
  char TipoAcrescimo = 'V';
  double Acrescimo = 0;
  char OdemDA = 'D';
  // A subtotal surcharge cancelled after it was given.
  double AcrescimoCancelado = 0;
  // Counts the full writes of the state file: journal lines of an earlier
  // write are never replayed over a later one.
  int Geracao = 0;
  double TotalLiquido = 0;
  // The figures of the receipt's identity the printer has not given yet
  // ("COO", "CCF", comma-separated; empty: identified). Read again at the
  // receipt's next step; a receipt finished without them is kept apart and
  // recorded nowhere until they are known.
  std::string SemIdentidade;
  // The movement day the receipt belongs to, noted when it is set apart
  // (0: not noted): its records go into that day's logs when it is finished
  // later, even once the writer records another day.
  TDateTime DiaMovimento = 0;
  // Changes announced that the printer could show neither made nor not made
  // before the receipt went on ("; "-separated descriptions; empty: none).
  // Its figures are then unknown: the receipt is kept apart once finished,
  // recorded nowhere, and its day waits until the user completes it from the
  // printed receipt and removes the key.
  std::string Inconcluso;
  // The printer's close of the receipt was told (it existed there).
  bool Fechado = false;
  std::string NomeConsumidor;
  char Cancelado() const { return fsCancelado; }
  void SetCancelado(char c);
  const std::string& DoctoConsumidor() const { return fsDoctoConsumidor; }
  void SetDoctoConsumidor(const std::string& v);
  std::vector<std::unique_ptr<TVornRFDItemCupom>> ListaItens;
  std::vector<std::unique_ptr<TVornRFDPagamentoCupom>> ListaPagamentos;

  const std::string& ArquivoCupom() const { return fsArquivoCupom; }
  // Binds the state file and loads the receipt from it.
  void SetArquivoCupom(const std::string& arquivo);
  // Whether a receipt is open (its state file exists).
  bool Aberto() const;

  void LimpaCupom();
  void LeCupomIni();
  void GravaCupomIni();
  void AdicionaItem(const std::string& codigo, const std::string& descricao, double qtd, double valorUnitario,
                    const std::string& unidade, double descontoAcrescimo, const std::string& aliquota);
  void CancelaItem(int numItem);
  // The most items a receipt's records can number (three digits).
  static constexpr int MaxItens = 999;
  // Raises, naming why, when one more item could not be recorded.
  void VerificaNovoItem() const;
  void AdicionaPagamento(const std::string& descricao, double valor);
  // The most payments a receipt's state can number (two digits).
  static constexpr int MaxPagamentos = 100;
  void VerificaNovoPagamento() const;
  // A change of the open receipt, made in memory and in the files. While
  // the writer announces (TVornRFD::Anuncia), it is only noted in the
  // journal as announced: the printer is told next.
  void Altera(const TVornRFDAlteracao& a);
  // An announced change the printer refused: forgotten.
  void Desiste();
  // The announced change the printer could not settle is noted in
  // Inconcluso (and no longer announced).
  void MarcaInconcluso();
  // Whether a change was announced and neither done nor refused since.
  bool Pendente() const { return fsPendente.Tipo != 0; }
  const TVornRFDAlteracao& AlteracaoPendente() const { return fsPendente; }
  // Settles the announced change against what the printer holds: made when
  // the printer shows it, forgotten when the printer shows it was not, kept
  // announced when the printer cannot tell. Returns whether it was settled.
  // aoAtivar: the driver was just activated (what it counts in memory is
  // still nothing).
  bool ResolvePendente(bool aoAtivar = false);
  // The receipt's total before the subtotal's discount or surcharge, and the
  // amount paid, in cents, from its items and payments.
  int64_t SubtotalCent(char arredonda) const;
  int64_t PagoCent() const;
  // The net total (after the subtotal's discount or surcharge) now, and as
  // a change would leave it.
  int64_t LiquidoCent(char arredonda) const;
  int64_t LiquidoApos(const TVornRFDAlteracao& a);
  // Writes the receipt's records to the logs, then forgets it and removes the
  // state file. A failure part-way leaves the state file: the next call ends
  // the job without writing any record twice.
  void FinalizaCupom();
  // The folder whose logs FinalizaCupom writes to (empty: the writer's
  // current logs).
  void SetPastaLogs(const std::string& pasta) { fsPastaLogs = pasta; }

  // The journal of the open receipt's items and payments, beside the state
  // file ("cupom.jnl" for "cupom.ini").
  std::string ArquivoDiario() const;

  // A change the printer is told of while no fiscal receipt is open here (a
  // payment of a non-fiscal receipt 'N', the cancellation of the receipt
  // already finished 'U'): announced in the journal the same way before the
  // printer is told, and settled against the printer at the next activation
  // when its end was never noted. One at a time.
  void AnunciaAvulso(const TVornRFDAlteracao& a);
  // Done or refused: the announcement goes.
  void ConcluiAvulso();
  bool AvulsoPendente() const { return fsAvulso.Tipo != 0; }
  const TVornRFDAlteracao& AlteracaoAvulsa() const { return fsAvulso; }
  // Reads an announcement left in the journal with no receipt open.
  void LeAvulso();
  // Sets the announcement apart in the new file `arquivo`, with `extra`
  // ("key=value") among its entries, and forgets it here: one the printer
  // cannot settle now is kept, never replaced by the next one nor dropped
  // with the journal when a receipt opens.
  void SeparaAvulso(const std::string& arquivo, const std::string& extra);
  // Writes an announcement set apart into the new file `arquivo`.
  static void GravaAvulsoSeparado(const std::string& arquivo, const TVornRFDAlteracao& a);
  // An announcement set apart, read back from its file (Tipo 0: none).
  static TVornRFDAlteracao LeAvulsoSeparado(const std::string& arquivo);
  // Moves the receipt's state file and journal into `pasta` (numbered in
  // order) and forgets it here: a receipt whose records cannot be written
  // now is set apart, so that the next receipt never joins it.
  void MovePara(const std::string& pasta);

private:
  // The whole receipt into an INI (other keys and sections it holds stay).
  void MontaIni(TCustomIniFile& ini) const;
  // Whether the printer shows it never opened this receipt: a printer that
  // opens the receipt at its first item, holding none open now, while no
  // item of it is recorded here (nor one announced that the printer booked).
  bool NuncaAbertoNoECF();
  // Replaces the state file with `ini`, which holds every journal line.
  void GravaEstadoInteiro(TCustomIniFile& ini);
  // Replays the journal of this receipt over its state file's content;
  // an announced change still open is left in fsPendente.
  void AplicaDiario(TCustomIniFile& ini);
  // One section of the state into memory (keys absent keep their values).
  void CarregaSecao(const TCustomIniFile& ini, const std::string& secao);
  void AnexaLinha(const std::string& corpo);
  std::string Marca() const;
  TVornRFDAlteracao fsPendente;
  TVornRFDAlteracao fsAvulso;

  TVornRFD* fsOwner;
  char fsCancelado = 'N';
  std::string fsDoctoConsumidor;
  std::string fsArquivoCupom;
  std::string fsPastaLogs;
};

// The figures the writer signs that a driver may be unable to read from its
// printer (it then answers a stand-in of the driver base: today, 0, no
// text), and whether the driver reads each. The writer signs no stand-in:
//  - DataMovimento: the movement day that names the day file and marks the
//    day change; without it the printer is not recorded;
//  - DadosReducaoZ: the printer's record of its last Z; without it the
//    component gathers the Z figures around the reduction, and a figure it
//    cannot read leaves the day waiting;
//  - NumUltimoItem: the open receipt's item count, which settles an item
//    whose outcome a failure left unknown; without it the receipt's subtotal
//    settles it, or the item waits.
struct TVornRFDFiguras {
  bool DataMovimento = false;
  bool DadosReducaoZ = false;
  bool NumUltimoItem = false;
};
TVornRFDFiguras FigurasDoECF(TVornECFClass& drv);

class TVornRFD : public TVornComponent {
public:
  explicit TVornRFD(TComponent* owner = nullptr);
  ~TVornRFD() override;

  // ---- published settings ----
  // The linked component. Setting it links both sides (TVornECF::RFD follows);
  // a component that is not a TVornECF raises "VornRFD.ECF deve ser do tipo
  // TVornECF". A change an active TVornECF would refuse is refused before
  // anything changes.
  TVornECF* ECF() const { return fsECF; }
  void SetECF(TVornComponent* v);
  // Empty reads as the program's folder + "RFD". Refused while active.
  std::string DirRFD() const;
  void SetDirRFD(const std::string& v);
  bool IgnoraEcfMfd() const { return fsIgnoraEcfMfd; }
  void SetIgnoraEcfMfd(bool v) { fsIgnoraEcfMfd = v; }
  const std::string& SH_CNPJ() const { return fsSH_CNPJ; }
  void SetSH_CNPJ(const std::string& v);
  const std::string& SH_IE() const { return fsSH_IE; }
  void SetSH_IE(const std::string& v);
  const std::string& SH_IM() const { return fsSH_IM; }
  void SetSH_IM(const std::string& v);
  const std::string& SH_RazaoSocial() const { return fsSH_RazaoSocial; }
  void SetSH_RazaoSocial(const std::string& v);
  const std::string& SH_NomeAplicativo() const { return fsSH_NomeAplicativo; }
  void SetSH_NomeAplicativo(const std::string& v);
  const std::string& SH_NumeroAplicativo() const { return fsSH_NumeroAplicativo; }
  void SetSH_NumeroAplicativo(const std::string& v);
  const std::string& SH_VersaoAplicativo() const { return fsSH_VersaoAplicativo; }
  void SetSH_VersaoAplicativo(const std::string& v);
  const std::string& SH_COO() const { return fsSH_COO; }
  void SetSH_COO(const std::string& v);
  const std::string& SH_Linha1() const { return fsSH_Linha1; }
  void SetSH_Linha1(const std::string& v);
  const std::string& SH_Linha2() const { return fsSH_Linha2; }
  void SetSH_Linha2(const std::string& v);
  TVornRFDGetKeyHashLog OnGetKeyHashLog;
  TVornRFDCalcHashLog OnCalcHashLog;
  TVornRFDGetKeyRSA OnGetKeyRSA;
  TVornRFDCalcEAD OnCalcEAD;
  // PEM text of the RSA private key that signs the day files when OnGetKeyRSA
  // gives none. Kept in memory only; never logged.
  const std::string& ChavePrivadaRSA() const { return fsChavePrivadaRSA; }
  void SetChavePrivadaRSA(const std::string& v) { fsChavePrivadaRSA = v; }

  // ---- run-time state ----
  bool Ativo() const { return fsAtivo; }
  const std::string& DirECF() const { return fsDirECF; }
  const std::string& DirLog() const { return fsDirLog; }
  const std::string& NumSerie() const { return fsNumSerie; }
  TDateTime DiaMov() const { return fsDiaMov; }
  const std::string& ArquivoRFD() const { return fsArquivoRFD; }
  const std::string& DirMes() const { return fsDirMes; }
  const std::string& ArquivoRZ() const { return fsArquivoRZ; }
  int CROAtual() const { return fsCROAtual; }
  const std::string& RFDID() const { return fsRFDID; }
  const std::string& VersaoAtoCotepe() const { return fsVersaoAtoCotepe; }
  TDateTime DataHoraSwBasico() const { return fsDataHoraSwBasico; }
  const std::string& Nome() const { return fsNome; }
  const std::string& CNPJ() const { return fsCNPJ; }
  const std::string& IE() const { return fsIE; }
  const std::string& Endereco() const { return fsEndereco; }
  int NumUsuario() const { return fsNumUsuario; }
  TDateTime DataHoraCadastro() const { return fsDataHoraCadastro; }
  int CROCadastro() const { return fsCROCadastro; }
  double GTCadastro() const { return fsGTCadastro; }
  TVornRFDCupom& Cupom() { return *fsCupom; }
  // The settings file of the printer ("" while DirECF is unknown) and the
  // makers' table.
  std::string ArqINI() const;
  std::string ArqRFDID() const;

  // ---- activation, day change, configuration ----
  // Called by TVornECF at the end of its activation.
  void AtivaRFD();
  // Clears the run-time state (the settings and the open receipt stay).
  void LimpaEstado();
  void VerificaMudancaDia();
  // Whether the day held has records and no Z yet: a Z made now reduces
  // it, whatever day the printer's calendar (or its clock) shows.
  bool DiaSemReducao() const;
  // Raises when the registry cannot be written; names every missing item.
  void VerificaConfiguracao();
  void DefineDiaMovimento(TDateTime dia);
  void LeIniRFD();
  void GravaIniRFD();

  // ---- documents ----
  void AbreCupom();
  void VendeItem(const std::string& codigo, const std::string& descricao, double qtd, double valorUnitario,
                 const std::string& unidade, double descontoAcrescimo, const std::string& aliquota);
  void SubTotalizaCupom(double descontoAcrescimo);
  void FechaCupom();
  void CancelaCupom(int COO);
  void CancelaItemVendido(int numItem);
  // The item as the printer took it (TVornECF passes its driver's
  // ItemEnviado; nullptr or not Valido: the caller's values).
  void VendeItem(const std::string& codigo, const std::string& descricao, double qtd, double valorUnitario,
                 const std::string& unidade, double descontoAcrescimo, const std::string& aliquota,
                 const TVornECFItemEnviado* enviado);
  // Runs the notice `aviso` (one of the receipt notices below) as an
  // announcement: the change is noted in the journal before the printer is
  // told, so that a stop at any moment is settled against the printer at the
  // next activation. The notice itself, after the printer, completes it;
  // DesisteAnuncio, after a driver error of any kind, settles it by what
  // the printer shows (forgotten only when the printer shows it not made).
  void Anuncia(const std::function<void()>& aviso);
  // The printer may have opened a receipt whose opening failed with an
  // unknown outcome: the next change or cancel first asks the printer which
  // receipt it holds open, and takes it up when it is not the one here.
  void ConfereCupomNoProximoPasso() { fsConfereCupom = true; }
  void DesisteAnuncio();
  // Settles now, against the printer, the changes announced whose outcome is
  // still unknown (a failure left them so). TVornECF calls it before the
  // Z: the printer's day figures that tell a cancel made from one not made
  // are zeroed by the reduction.
  void ResolveAnunciados();
  // Changes to the open receipt after a sale. Each is told after the printer
  // made it; the Verifica calls say beforehand, raising with the reason, when
  // the change could not be recorded. numItem 0 is the last item sold.
  void VerificaItemCupom(int numItem);
  void VerificaCupomAberto();
  void VerificaEstorno(const std::string& descricaoEstornar, double valor);
  // descontoAcrescimo: negative a discount, positive a surcharge; with
  // percentual, a percentage of the item's value.
  void DescontoAcrescimoItemAnterior(double descontoAcrescimo, bool percentual);
  void CancelaItemVendidoParcial(int numItem, double quantidade);
  void CancelaDescontoAcrescimoItem(int numItem);
  // tipo 'D' the discount, 'A' the surcharge.
  void CancelaDescontoAcrescimoSubTotal(char tipo);
  void EstornaPagamento(const std::string& descricaoEstornar, const std::string& descricaoEfetivar, double valor);
  void Documento(const std::string& tipo);
  // What a document's record does before it (an announcement settled, the
  // receipt before it finished, the day checked with `verificaDia`): for a
  // document whose record waits for the printer (a non-fiscal receipt the
  // printer takes at its payment).
  void PreparaDocumento(bool verificaDia = true);
  void EfetuaPagamento(const std::string& descricao, double valor);

  // ---- the log writer ----
  void GravaLinhaLog(const std::string& arquivo, const std::string& corpo);
  std::string CalculaHashLinha(const std::string& corpo);
  bool ConfereHashLinha(std::string& linha);

  // ---- the day file ----
  std::string NomeArquivoRFD(TDateTime dia) const;
  static char DigitoBase36(int n);
  std::string DescricaoRFDID(const std::string& codigo);
  void CriaArquivoRFDID();
  void CapturaDadosRZ();
  // The Z data of the reduction just made, read after it: the day's totals
  // are only in the record of the reduction itself. From the application
  // (lidosAposReducao false) the text must be that record for the day being
  // recorded (its DataMovimento the day, its NumCRZ the printer's current
  // one); any other text (read before the reduction, the record of the
  // previous one) is refused before anything is recorded. TVornECF passes
  // lidosAposReducao: an empty text (unreadable) leaves the day waiting for
  // its Z data rather than signed with zeros. Counters are kept as read.
  void ReducaoZ(const std::string& dadosRZ, bool lidosAposReducao = false);
  void GeraArquivoRFD();

  // ---- day files that wait ----
  // Why day files wait to be built, one line per day ("" when none waits):
  // the contributor's or the software house's data incomplete, figures of
  // the day's Z reduction not read yet, a build that failed. The printer's
  // work goes on meanwhile: a waiting day keeps its records apart, in
  // log/dias/yyyymmdd, and is built at the next activation, Z reduction or
  // day change that finds what it lacked.
  std::string Pendencia() const;
  // For printers that give no record of their Z reduction: the day's figures
  // read just before the reduction (a Z-report data text with the section
  // [VornRFD]: CRZAntes, COOAntes, NaoLidos), kept on disk before the printer
  // is told to reduce, so that nothing the reduction zeroes is lost.
  void PreparaReducaoZ(const std::string& dadosAntes);

protected:
  void Notification(TComponent* c, TOperation op) override;

private:
  friend class TVornRFDCupom;
  void DefineRFDID(const std::string& v);
  void ExigeECF() const;
  // The folders are known (activation got that far): nothing is written
  // anywhere else.
  void ExigePastas() const;
  // Documento without the day-change check (the reduction's own record
  // belongs to the day it closes).
  void RegistraDocumento(const std::string& tipo, bool verificaDia);
  // The body of a document record, with the counters the printer shows now;
  // a counter that cannot be read raises.
  std::string CorpoDocumento(const std::string& tipo, const std::string& momento);
  // The reduction's own record (E16 "RZ") whose counters could not be read
  // right after it: written once the printer shows them, still in the state
  // the reduction left. Returns "" when written (or none waits), else why it
  // waits.
  std::string CompletaRegistroRZ(const std::string& arquivoRZ, const std::string& pastaLogs);
  void VerificaDiaSeNecessario();
  [[noreturn]] void RecusaSemDiaMovimento();
  TVornRFDItemCupom& ItemCupom(int numItem);
  // At activation: a fiscal receipt open in the printer but not here.
  void RetomaCupomAberto();
  // Settles a change announced with no receipt open (TVornRFDCupom::
  // AnunciaAvulso) against the printer: recorded when the printer shows it
  // made it, forgotten when it shows it did not, kept announced otherwise.
  void ResolveAvulso(bool aoAtivar);
  // Why the day `dia` cannot be signed yet for a payment outside a fiscal
  // receipt or a cancel of a finished receipt that the printer has not shown
  // made or not made ("" when none). `atual`: the day held, whose logs are
  // the current ones (the announcement in the journal counts too).
  std::string MotivoPagamentoPendente(TDateTime dia, bool atual);
  // Settles announcement `a` (made with no receipt open) against the
  // printer, its records going to the logs of `pastaLogs`; false when the
  // printer cannot tell.
  bool AcertaAvulso(const TVornRFDAlteracao& a, bool aoAtivar, const std::string& pastaLogs);
  // The announcement with no receipt open, when the printer cannot settle
  // it now, set apart with its day (PastaAvulsos): the next announcement or
  // receipt never replaces it, and its day waits for it.
  void SeparaAvulsoPendente();
  std::string PastaAvulsos() const;
  // Where the records of day `dia` go now: its folder while it waits, else
  // the current logs.
  std::string PastaLogsDoDia(TDateTime dia) const;
  std::string DescreveAvulso(const TVornRFDAlteracao& a, TDateTime dia, const std::string& apagar);
  // The E21 body of a payment outside a fiscal receipt, with the printer's
  // counters now.
  std::string CorpoPagamentoAvulso(const std::string& descricao, double valor);
  // Its first fields: the printer's COO, CCF and GNF now.
  std::string ContadoresPagamentoAvulso();
  // The records of a non-fiscal receipt the printer took whole with its
  // payment (TVornECFClass::AbreNaoFiscalNoPagamento), under the COO it gave
  // it: its opening (E16 "CN", unless already written) and the payment's E21
  // (`restoE21`: the body after the counters).
  void RegistraTomadoNoPagamento(const std::string& restoE21);
  // Marks the receipt of that COO in the log cancelled (its last line of
  // that COO); false when it already is. A COO the log does not hold raises.
  bool MarcaCupomCancelado(int coo);
  // Reads the open receipt's identity figures it still lacks, after the
  // printer's step (the printer's counters are then this receipt's); a read
  // that fails leaves them missing.
  void IdentificaCupom();
  // With no receipt open here, takes up the one the printer holds open
  // (its opening was never told): its counters are read now.
  void AssumeCupomDoECF();
  // Finishes the receipts set apart that can be now (errors leave them).
  void FinalizaEstacionados();
  // Why the day `dia` waits for receipts set apart ("" none).
  std::string MotivoCuponsPendentes(TDateTime dia);
  std::string PastaEstacionados() const;
  // How many times IdentificaCupom asks each counter before it leaves it
  // missing.
  static constexpr int LeiturasIdentidade = 3;
  std::string PastaSemIdentidade() const;
  bool fsAnunciando = false;
  bool fsConfereCupom = false;
  void ConfereCupomDoECF();
  // Notes in an announced payment (`para` empty) or reversal the printer's
  // day totals of the methods it moves, so that a stop before its end is
  // settled by them where the printer gives no other sign of it. With
  // soSemTotalPago, only when the printer cannot give the amount paid.
  void AnotaFormas(TVornRFDAlteracao& a, const std::string& de, const std::string& para, double valor,
                   bool soSemTotalPago);
  void CriaPasta(const std::string& pasta) const;
  // The software-house, contributor and user data the records carry; raises
  // as VerificaConfiguracao does, naming every missing item.
  void VerificaDadosRegistro();
  std::string Assina(const std::string& arqTmp);
  void ConcluiDiaGerado();
  void ConcluiDiaGerado(const std::string& pastaLogs);
  // The day file of `dia` from the logs of `pastaLogs`: "" when built (or
  // nothing to build), else why it waits (nothing is then touched).
  std::string GeraDia(TDateTime dia, const std::string& pastaLogs);
  // After a Z reduction or a day change: the day's file, or its records kept
  // apart while it waits.
  void FechaDia(TDateTime dia);
  void SeparaDia(TDateTime dia);
  void TentaDiasPendentes();
  std::string ArquivoRZDe(TDateTime dia) const;
  std::string PastaDiasPendentes() const;
  std::string PastaDiaPendente(TDateTime dia) const;
  std::string ArquivoAntesReducaoZ() const;
  // Figures the day file needs that the Z data file lacks.
  std::vector<std::string> FaltasRZ(const std::string& arquivoRZ) const;
  // Reads from the printer what a waiting Z data file lacks, when the printer
  // still shows it.
  void CompletaRZ(TDateTime dia, const std::string& arquivoRZ);
  // Whether the log of other documents holds a reduction's record (E16 "RZ").
  bool TemRegistroRZNoLog() const;
  // A reduction prepared (figures saved) whose record was not completed.
  void RetomaReducaoInterrompida();

  TVornECF* fsECF = nullptr;
  std::string fsDirRFD;
  bool fsIgnoraEcfMfd = true;
  std::string fsSH_CNPJ, fsSH_IE, fsSH_IM, fsSH_RazaoSocial, fsSH_NomeAplicativo, fsSH_NumeroAplicativo,
      fsSH_VersaoAplicativo, fsSH_COO, fsSH_Linha1, fsSH_Linha2;
  std::string fsChavePrivadaRSA;

  bool fsAtivo = false;
  std::string fsDirECF, fsDirLog, fsNumSerie, fsArquivoRFD, fsDirMes, fsArquivoRZ;
  TDateTime fsDiaMov = 0;
  int fsCROAtual = 0;
  std::string fsRFDID;
  std::string fsVersaoAtoCotepe;
  TDateTime fsDataHoraSwBasico = 0;
  std::string fsNome, fsCNPJ, fsIE, fsEndereco;
  int fsNumUsuario = -1;
  TDateTime fsDataHoraCadastro = 0;
  int fsCROCadastro = -1;
  double fsGTCadastro = -1;
  std::unique_ptr<TVornRFDCupom> fsCupom;
  std::map<TDateTime, std::string> fsPendencias;
};

}  // namespace vorn
