#pragma once
// Driver of the ICash fiscal printers: framed ASCII commands with a 16-bit
// byte sum, accepted by one handshake byte (ACK), answered by a status byte,
// an error byte and a framed reply that the host checks and acknowledges
// (ACK, or NAK to have it sent again); text readings come in report mode,
// ended by FF.
//
//   VornECFICash.cpp            exchange, activation, state, identity,
//                               registers
//   VornECFICashDocumentos.cpp  receipts, non-fiscal receipts, reports,
//                               readings, drawer
//   VornECFICashTabelas.cpp     rates, payment methods, non-fiscal types
//   ICashProtocolo.cpp          the frame and the reply as pure functions
#include <cstdint>
#include <optional>
#include <string>

#include "core/VornECFClass.h"

namespace vorn {

class TVornECFICash : public TVornECFClass {
public:
  explicit TVornECFICash(TComponent* AOwner);
  ~TVornECFICash() override;

  std::string MontaPacote(const std::string& cmd);
  uint8_t ByteStatus() const { return fsByteStatus; }
  uint8_t ByteErro() const { return fsByteErro; }
  bool ModoRelatorio() const { return fsModoRelatorio; }
  // A reply whose check bytes keep failing is asked again at most this many
  // times within one exchange.
  static constexpr int MaxReenvios = 5;

  // ---- protocol ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  void Ativar() override;

  // ---- identity, registers, state ----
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
  std::string NumCOOInicioDia() override;
  TVornECFEstado Estado() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool Arredonda() override { return true; }

  // ---- tables (VornECFICashTabelas.cpp) ----
  void LerAliquotas() override;
  void LerTotaisAliquota() override { LerAliquotas(); }
  TVornECFAliquota* AchaAliquota(std::string& aliquota) override;
  void ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) override;
  void LerFormasPagamento() override;
  void LerTotaisFormaPagamento() override { LerFormasPagamento(); }
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) override;
  void LerComprovantesNaoFiscais() override;
  void LerTotaisComprovanteNaoFiscal() override { LerComprovantesNaoFiscais(); }
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;

  // ---- documents (VornECFICashDocumentos.cpp) ----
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
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void IdentificaOperador(const std::string& nome) override;

private:
  // Reads and drops what the line brings until it falls silent; true when
  // anything came.
  bool DescartaAteSilencio(SerialPort& serial);

  // ---- booking steps ----
  // Sends a command that books or undoes something. A failure once the frame
  // may have reached the printer (handshake lost or garbled, reply lost, cut
  // or damaged) is settled by `apura`, which reads the printer: done, the
  // call returns (with an empty reply); not done, the failure passes on, and
  // only then may the operator's yes send the frame again; unreadable,
  // EVornECFResultadoDesconhecido. A refusal (NAK, error byte) or a failure
  // before the frame left passes on at once: the printer has nothing of it.
  std::string EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao, const TApura& apura);
  // Strict readings for settling: a field that cannot be read raises, so it
  // is never taken for a zero (`tamanho` 0: the whole reply).
  int64_t LeNumero(const std::string& cmd, int inicio, int tamanho, const std::string& campo);
  int64_t LeSubtotalCent() { return LeNumero("2E", 1, 14, "Subtotal"); }
  int64_t LePagoCent() { return LeNumero("2E", 29, 14, "TotalPago"); }
  int64_t LeCOO() { return LeNumero("67002", 7, 6, "NumCupom"); }
  // The document state after a failure: '0'..'H' as Estado reads it.
  TVornECFEstado LeEstadoApuracao();
  // The subtotal (or the amount paid) moves by `passoCent`: its figure
  // before, kept from the last answered step or read now, against the one
  // read after the failure. A step that moves it by nothing cannot be told.
  TApura ApuraSubtotal(int64_t passoCent);
  TApura ApuraPago(int64_t passoCent);
  static TLeituraApuracao ComparaFigura(const std::string& campo, int64_t antes, int64_t depois, int64_t passo);
  // The COO moves by one (an opening, a document in one command).
  TApura ApuraCOO();
  // The document open before is finished (closed or cancelled).
  TApura ApuraFimDocumento();
  // The last receipt cancelled: the day's cancellations grow.
  TApura ApuraCancelamentoUltimo();
  // The day's non-fiscal totals added up (registers 67045 to 67064), in
  // cents: the cancel of the last non-fiscal receipt takes its amount off.
  int64_t LeTotalNaoFiscaisCent();
  // The figures of the open receipt as of the last answered step (unknown
  // after a failure, a cancel, a close or an activation).
  void EsqueceFiguras();
  void ImprimeConsumidorICash();
  // Keeps the COO of the non-fiscal receipt just finished (read from the
  // printer; empty when it cannot be read): the only receipt "39" may cancel.
  void LembraNaoFiscalEncerrado();
  // Closing texts: up to 8 lines of 48 columns in blocks of four slots.
  void ImprimeTextoFechamento(const std::string& prefixo, const std::string& texto, int maxLinhas);
  std::string BlocoTexto(const TLinhas& linhas, size_t inicio);
  // A text reading in report mode.
  TLinhas LeRelatorio(const std::string& cmd, int timeOut);
  double Dinheiro(const std::string& registrador);
  double SomaDinheiro(const std::string& r1, const std::string& r2);
  // The first position 01..n that no entry of a list holds.
  template <class Lista>
  std::string PosicaoLivre(const Lista* lista, int n, const std::string& tabela);

  uint8_t fsByteStatus = 0;
  uint8_t fsByteErro = 0;
  uint8_t fsHandshake = 0;
  bool fsModoRelatorio = false;
  int fsReenvios = 0;
  bool fsRespostaComDados = false;  // the command's reply carries a frame of data
  std::string fsVersaoCache, fsNumECFCache, fsNumLojaCache, fsNumCROCache;
  // COO of the last non-fiscal receipt this driver finished, while no cancel
  // has ended it ("" none).
  std::string fsCOONaoFiscalEncerrado;
  // The open document's subtotal and amount paid, in cents, as the last
  // answered step left them (empty: unknown, read before the next step that
  // may need them), and the number of its last item.
  std::optional<int64_t> fsSubtotalCent, fsPagoCent;
  int64_t fsUltimoItem = -1;  // -1: unknown
  // The exchange of a booking step: whether its frame left, whether the
  // printer refused it (NAK, error byte), whether its handshake was lost.
  bool fsEmLancamento = false;
  bool fsQuadroTransmitido = false;
  bool fsRecusado = false;
  bool fsHandshakePerdido = false;
  // The last exchange failed on its handshake (already retried and put to
  // the person there).
  bool fsFalhaNoHandshake = false;
};

}  // namespace vorn
