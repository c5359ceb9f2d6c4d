#pragma once
// Driver of the Quattro fiscal printers: the classic Sweda text protocol over
// a serial port with DTR/DSR handshake (ESC "." command "}"; replies ".+" +
// counter + data + "}", ".-" + code + text + three-digit error number + "}",
// ".-P" link statuses), with rules of its own: a reply ends at its final "}",
// refusals carry an error number decoded by the printer's table of messages,
// the state comes from the status "28" and the counters "56", and bank
// cheques print from a table of layouts ("Formato_cheque.txt" or built-in).
//
// The class is spread over several units:
//   VornECFQuattro.cpp            exchange, end-of-printing test, report
//                                 capture, activation, state
//   VornECFQuattroDocumentos.cpp  receipts, reports, linked receipts,
//                                 readings, drawer, clock and cheques
//   VornECFQuattroTabelas.cpp     counters, registers, sensors and tables
//   QuattroProtocolo.cpp          the protocol as pure functions
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/VornECFClass.h"
#include "drivers/quattro/QuattroProtocolo.h"

namespace vorn {

class TVornECFQuattro : public TVornECFClass {
public:
  explicit TVornECFQuattro(TComponent* AOwner);
  ~TVornECFQuattro() override;

  // ---- state of the exchange and of the receipt (read by tests) ----
  const std::string& ContadorUltimaResposta() const { return fsContadorUltimaResposta; }
  bool EmPagamento() const { return fsEmPagamento; }

  // ---- cheque layouts ----
  // Optional path of the layout file; empty = "Formato_cheque.txt" in the
  // program's folder.
  const std::string& ArquivoModelosCheque() const { return fsArquivoModelosCheque; }
  void SetArquivoModelosCheque(const std::string& v) { fsArquivoModelosCheque = v; }
  const std::vector<std::string>& ModelosCheque() const { return fsModelosCheque; }
  void CarregaModelosCheque();
  // The layout digits of a bank; empty when the table has no row for it.
  std::string AchaModeloCheque(const std::string& banco);

  // Runs a report command whose text comes back over the line, block by
  // block, and fills `linhas` with its lines.
  void CapturaTextoSerial(const std::string& comando, TLinhas& linhas);
  // Most blocks a captured report may take before the transfer is abandoned.
  static constexpr int MaxBlocosCaptura = 20000;

  // ---- protocol (VornECFQuattro.cpp) ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  bool VerificaFimImpressao(TDateTime& tempoLimite) override;
  void Ativar() override;
  TVornECFEstado Estado() override;
  // Read from the printer alone: the status and the counters, never the
  // payment this driver remembers; a status that cannot be read raises.
  TVornECFSituacao SituacaoDocumento() override;
  std::string NumVersao() override;

  // ======== documents (VornECFQuattroDocumentos.cpp) ========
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
  void EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor, const std::string& observacao = "",
                                bool imprimeVinculado = false) override;
  void FechaNaoFiscal(const std::string& observacao = "", int codigoExtra = 0) override;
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
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                     const std::string& cidade, TDateTime data, const std::string& observacao = "") override;
  void CancelaImpressaoCheque() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;
  void MudaArredondamento(bool arredondar) override;
  void LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                  bool simplificada = false) override;
  void LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                  bool simplificada = false) override;

  // ======== counters, registers, tables (VornECFQuattroTabelas.cpp) ========
  std::string NumCupom() override;
  std::string NumCRZ() override;
  std::string NumCRO() override;
  std::string NumSerie() override;
  std::string NumECF() override;
  std::string NumCCF() override;
  std::string NumCOOInicioDia() override;
  int NumUltimoItem() override;
  bool TemNumUltimoItem() override { return true; }
  std::string CNPJ() override;
  std::string IE() override;
  TDateTime DataHora() override;
  TDateTime DataMovimento() override;
  double Subtotal() override;
  double TotalPago() override;
  double GrandeTotal() override;
  double VendaBruta() override;
  double TotalAcrescimos() override;
  double TotalCancelamentos() override;
  double TotalDescontos() override;
  double TotalIsencao() override;
  double TotalNaoTributado() override;
  double TotalSubstituicaoTributaria() override;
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
  void LerComprovantesNaoFiscais() override;
  void LerTotaisComprovanteNaoFiscal() override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;

private:
  // ---- exchange ----
  // A command that prints: the end of printing is awaited after its reply;
  // the time-out raised to timeOut seconds when above 0.
  std::string EnviaImpressao(const std::string& cmd, int timeOut);
  // The reply of a read when it begins with `prefixo`, else empty.
  std::string Leitura(const std::string& cmd, const std::string& prefixo);
  // A counter "56nn": the reply when it begins ".+nn", else empty.
  std::string Contador(const std::string& numero);

  // ---- tables ----
  struct Faixa {
    const char* registrador;
    int de;
    int ate;
  };
  // Reads a chain of registers, each only after the previous answered with
  // `prefixo`; `completa` tells whether all did. The fields of each are
  // joined in order, a short reply padded so the positions after it hold.
  std::string LeCadeia(std::initializer_list<Faixa> faixas, const std::string& prefixo, bool& completa);
  // The fields of several registers, each taken only when it answered ".+C".
  std::string LeTotais(std::initializer_list<Faixa> faixas);
  // Reads the rate table into the list; false (the list left as it was)
  // when the chain of reads broke.
  bool LeAliquotasImpressora();
  double TotalRegistro(const std::string& registrador, int de, int ate);
  // A figure is never made up: a register that does not answer as itself,
  // or a money field that is no number, raises.
  std::string LeituraExigida(const std::string& cmd, const std::string& prefixo);
  double DinheiroExigido(const std::string& campo, const std::string& registrador);
  // The last owner field (CNPJ or IE) before the end mark.
  std::string UltimoProprietario(bool ie);
  // A fiscal-memory reading: printed with its time-out, or captured.
  void LeituraMF(const std::string& cmd, int quantidade, bool serial, TLinhas* linhas);

  std::string fsVersaoCache;
  std::string fsNumECFCache;
  std::string fsNumCROCache;
  std::string fsContadorUltimaResposta;
  bool fsEmPagamento = false;
  // The last exchange ended in the printer's refusal: it read the command
  // and did not run it.
  bool fsUltimoRecusado = false;
  // The state a status reply with "!" gives, the counters asked where it
  // does not tell.
  TVornECFEstado EstadoDaImpressora(const std::string& status28, bool emPagamento);
  char fsLetraArredonda = ' ';

  // ---- settling a booking step whose exchange failed ----
  // The frame of the last exchange left for the printer: a failure before it
  // did (inactive, busy, off line) booked nothing.
  bool fsQuadroTransmitido = false;
  // Items of the open receipt as the printer last answered them; -1 = not
  // known (read from the printer before the next item).
  int fsItensConhecidos = -1;
  // What the status "28" tells of the open receipt, in cents.
  struct TStatusLancamento {
    int64_t Itens = 0, SubtotalCent = 0, FaltaCent = 0;
  };
  TStatusLancamento LeStatusLancamento();
  // A counter "56nn" as a number; raises when the reply does not hold one.
  int64_t LeContadorNumero(const std::string& numero);
  // Its width: the COO and the Z counter go round after 9999.
  static constexpr int DigitosContador = 4;
  // Whether the printer holds a receipt open (counter "5606").
  bool CupomAbertoNaImpressora();
  // A reading the line spoiled is taken again, a few times, before it fails.
  // Sends a booking command; after a failed exchange that was not the
  // printer's refusal, `apura` settles it (LiquidaLancamento): done returns
  // normally, not done passes the failure on.
  void Lancamento(const std::string& operacao, const std::function<void()>& envia, const TApura& apura);
  // Opens a document that takes a COO of its own (a non-fiscal receipt, a
  // report, a linked receipt): a lost answer is settled by the COO.
  void AbreDocumentoComCOO(const std::string& operacao, const std::function<void()>& envia);
  // The close of a receipt ("12"), settled by whether one is still open.
  void Fecha(const std::string& operacao, const std::string& cmd, bool imprime);
  std::vector<std::string> fsModelosCheque;
  std::string fsArquivoModelosCheque;
};

}  // namespace vorn
