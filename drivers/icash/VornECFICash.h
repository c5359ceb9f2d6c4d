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
  // Sends the cancel of the receipt open on the printer (`abertoAntes`);
  // after a failure whose outcome is unknown the printer is asked, and a
  // receipt it no longer holds was cancelled: the call goes on.
  void EnviaCancelamento(const std::string& cmd, int timeOut, bool abertoAntes);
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
};

}  // namespace vorn
