#pragma once
// Driver of the Urano fiscal printers. Commands are ESC "f" + plain ASCII
// text with fixed-width fields, ended by "XXXXX"; the reply is one status
// character, followed by data for the reads. The state query and the "27"
// commands answer raw, without a status character. Figures are read from
// numbered registers ("24" + two digits), 21 data bytes each.
//
// The class is spread over several units:
//   UranoProtocolo.cpp           frame, completion, status texts, state (pure)
//   VornECFUrano.cpp             exchange, activation, state, registers
//   VornECFUranoDocumentos.cpp   receipts, reports, linked vouchers, readings
//   VornECFUranoTabelas.cpp      tax rates, payment methods, non-fiscal types
#include <functional>
#include <string>

#include "core/VornECFClass.h"
#include "drivers/urano/UranoProtocolo.h"

namespace vorn {

class TVornECFUrano : public TVornECFClass {
public:
  explicit TVornECFUrano(TComponent* AOwner);

  // Data bytes that complete the next reply after its status character:
  // 0 the status alone, 21 a register, -1 a reading of any length.
  int TamanhoRespostaEsperado() const { return fsTamanhoRespostaEsperado; }
  void SetTamanhoRespostaEsperado(int v) { fsTamanhoRespostaEsperado = v; }
  // A register's data as received (21 bytes, untrimmed).
  std::string LeRegistrador(const std::string& registrador);
  // A register read as a number, rounded to two decimals (0 when not one).
  double LeRegistradorNumerico(const std::string& registrador);

  // The longest quiet line that ends a reading of any length, once data came.
  static constexpr int SilencioFimLeituraMs = 500;

  // ---- exchange, identity, state (VornECFUrano.cpp) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  void Ativar() override;
  std::string RetornaInfoECF(const std::string& registrador) override;
  TDateTime DataHora() override;
  std::string NumCupom() override;
  std::string NumECF() override;
  std::string NumSerie() override;
  std::string NumVersao() override;
  std::string CNPJ() override;
  std::string IE() override;
  std::string NumCRO() override;
  std::string NumGNF() override;
  std::string NumCRZ() override;
  std::string NumCOOInicioDia() override;
  double Subtotal() override;
  // The printer tells no movement day of its own: DataMovimento is today.
  bool TemDataMovimento() override { return false; }
  double TotalPago() override;
  double GrandeTotal() override;
  double VendaBruta() override;
  double TotalAcrescimos() override;
  double TotalCancelamentos() override;
  double TotalDescontos() override;
  double TotalSubstituicaoTributaria() override;
  double TotalNaoTributado() override;
  double TotalIsencao() override;
  TVornECFEstado Estado() override;
  // The printer's state answers an open non-fiscal receipt as a sale: while
  // the one-call non-fiscal receipt runs on a printer that was free when it
  // began, a document open is that receipt.
  TVornECFSituacao SituacaoDocumento() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool Arredonda() override;

  // ---- documents and readings (VornECFUranoDocumentos.cpp) ----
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
  // Cancels the receipt open on the printer, never the last one issued.
  void CancelaNaoFiscal() override;
  void AbreGaveta() override;
  void LeituraX() override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void PulaLinhas(int numLinhas = 0) override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void MudaArredondamento(bool arredondar) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;

  // ---- tables (VornECFUranoTabelas.cpp) ----
  void LerAliquotas() override;
  void LerTotaisAliquota() override;
  TVornECFAliquota* AchaAliquota(std::string& aliquota) override;
  void LerFormasPagamento() override;
  void LerTotaisFormaPagamento() override;
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) override;
  void LerComprovantesNaoFiscais() override;
  // The printer keeps no total of its non-fiscal types: raises, so that no
  // figure of 0 stands for the day's non-fiscal total.
  void LerTotaisComprovanteNaoFiscal() override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;

private:
  // The operator's name in its 8-character field.
  std::string CampoOperador() const;

  using Conferencia = std::function<void(const std::string& dado)>;
  // A register read whose data are checked inside the exchange by `confere`:
  // a damaged, short or foreign reply then fails as the command itself (the
  // library's error, its ERRO block in the log) and nothing of it is used.
  std::string LeRegistradorConferido(const std::string& registrador, Conferencia confere);
  // A counter register, its digits checked, as the printer wrote it.
  std::string Contador(const std::string& registrador, const std::string& campo);
  // A text identity register (serial number, CNPJ, IE), trimmed; a byte
  // the printer never writes there raises.
  std::string Identidade(const std::string& registrador, const std::string& campo);
  [[noreturn]] void RecusaResposta(const std::string& campo, const std::string& valor,
                                   const std::string& esperado) const;
  // Register 27 ("dd/mm/yy") and register 28 ("hh:mm:ss"), checked.
  TDateTime DataDoRegistro(const std::string& dado) const;
  TDateTime HoraDoRegistro(const std::string& dado) const;

  // ---- settling a booking step whose reply was lost ----
  // Sends a command that books or undoes something. A refusal the printer
  // named and a frame that never left pass on as they are; any other failure
  // is settled by reading the printer (LiquidaLancamento): `leAntes` takes
  // the "before" figure (read again once when that read fails) and gives the
  // reading that compares.
  void EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao,
                       const std::function<TApura()>& leAntes);
  // A counter register, its digits checked.
  int64_t LeContador(const std::string& registrador, const std::string& campo);
  // A money register in cents, read strictly.
  int64_t LeCentavos(const std::string& registrador, const std::string& campo);
  TApura ApuraContador(const std::string& registrador, const std::string& campo, int64_t passo);
  TApura ApuraSubtotal(int64_t passoCent);
  // The document state moving from `antes` (an open receipt) to free.
  TApura ApuraFim(TVornECFEstado antes);
  void EsqueceCupom() { fsCupomConhecido = false; }
  bool fsQuadroTransmitido = false;
  bool fsRecusado = false;
  // The receipt's subtotal as the printer last answered it.
  bool fsCupomConhecido = false;
  int64_t fsSubtotalCent = 0;

  // The check of the reply of the command being sent, empty otherwise.
  Conferencia fsConfere;
  int fsTamanhoRespostaEsperado = 0;
  char fsUltimoStatus = 0;  // the status character of the last reply (0: none)
  bool fsBruto = false;  // the command in flight is answered raw
  // The one-call non-fiscal receipt runs, begun on a free printer.
  bool fsNaoFiscalEmCurso = false;
  std::string fsVersaoCache;
  std::string fsNumECFCache;
  std::string fsNumCROCache;
  // The idle-gap watch of a reading of any length.
  size_t fsTamanhoVisto = 0;
  TDateTime fsUltimoDado = 0;
};

}  // namespace vorn
