#pragma once
// Driver of the Sweda printers that speak the STX block protocol: each
// command is a frame with a sequence byte and a byte sum, acknowledged by one
// handshake byte and answered by blocks that the host acknowledges one by
// one. Counters and identity come from information registers read with
// command "34" and kept in a cache until a command may have changed them.
//
//   VornECFSwedaSTX.cpp            exchange, activation, state, identity,
//                                  information cache
//   VornECFSwedaSTXDocumentos.cpp  receipt, readings, drawer
//   SwedaSTXProtocolo.cpp          the frame and the blocks as pure functions
//
// Many operations of the driver interface do nothing on this family: they
// are overridden with empty bodies and send nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECFClass.h"

namespace vorn {

// One information register as the printer last answered it.
struct TVornECFSwedaInfo34 {
  std::string Registrador;
  std::string Dados;
};

class TVornECFSwedaCache {
public:
  // Index of the first entry whose register is exactly `id`, or -1.
  int AchaRegistrador(const std::string& id) const;
  void Adiciona(const std::string& id, const std::string& dados);
  const TVornECFSwedaInfo34& operator[](int i) const { return *itens_[static_cast<size_t>(i)]; }
  int Count() const { return static_cast<int>(itens_.size()); }
  void Clear() { itens_.clear(); }

private:
  std::vector<std::unique_ptr<TVornECFSwedaInfo34>> itens_;
};

class TVornECFSwedaSTX : public TVornECFClass {
public:
  explicit TVornECFSwedaSTX(TComponent* AOwner);
  ~TVornECFSwedaSTX() override;

  // Advances the sequence and frames a command (empty: empty, no advance).
  std::string MontaPacote(const std::string& cmd);
  uint8_t Sequencia() const { return fsSequencia; }
  void SetSequencia(uint8_t v) { fsSequencia = v; }
  const std::string& BlocosResposta() const { return fsBlocosResposta; }
  int FalhasChecksum() const { return fsFalhasChecksum; }
  const std::string& LetraFirmwareSwedaSTX() const { return fsLetraFirmware; }
  const TVornECFSwedaCache& Cache() const { return *fsCache; }

  // ---- protocol ----
  std::string EnviaComando_ECF(const std::string& cmd) override;
  bool VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) override;
  bool VerificaFimImpressao(TDateTime& tempoLimite) override;
  void Ativar() override;
  std::string RetornaInfoECF(const std::string& registrador) override;

  // ---- identity, counters, state ----
  TDateTime DataHora() override;
  std::string NumCupom() override;
  std::string NumECF() override;
  std::string NumLoja() override;
  std::string NumSerie() override;
  std::string NumVersao() override;
  double Subtotal() override;
  double TotalPago() override;
  std::string NumCRO() override;
  std::string NumCCF() override;
  TVornECFEstado Estado() override;
  bool SensorGaveta() override;
  bool SensorPoucoPapel() override;
  bool HorarioVerao() override;
  bool Arredonda() override;

  // ---- documents (VornECFSwedaSTXDocumentos.cpp) ----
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
  void AbreGaveta() override;
  void LeituraX() override;
  void LeituraXSerial(TLinhas& linhas) override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;

  // ---- operations this family does not have: neutral answers, nothing sent ----
  // The printer cannot tell its movement day or a record of its last
  // reduction. The answers for them are ones no printer that can tell would
  // give (no date, an empty record), so the RFD writer can tell "cannot
  // tell" from a real day and must not take them for one.
  std::string CNPJ() override { return ""; }
  std::string IE() override { return ""; }
  std::string IM() override { return ""; }
  std::string Cliche() override { return ""; }
  std::string PAF() override { return ""; }
  std::string NumGNF() override { return ""; }
  std::string NumGRG() override { return ""; }
  std::string NumCDC() override { return ""; }
  std::string NumCOOInicioDia() override { return ""; }
  std::string DadosUltimaReducaoZ() override { return ""; }
  TDateTime DataMovimento() override { return 0; }
  // The day's figures the printer keeps but this driver has no reading of:
  // a 0 (or an empty counter) would pass for the printer's own grand total,
  // gross sale or reduction count, so each says it is not read here.
  std::string NumCRZ() override { ErroNaoImplementado("NumCRZ"); }
  double GrandeTotal() override { ErroNaoImplementado("GrandeTotal"); }
  double VendaBruta() override { ErroNaoImplementado("VendaBruta"); }
  double TotalAcrescimos() override { ErroNaoImplementado("TotalAcrescimos"); }
  double TotalCancelamentos() override { ErroNaoImplementado("TotalCancelamentos"); }
  double TotalDescontos() override { ErroNaoImplementado("TotalDescontos"); }
  double TotalSubstituicaoTributaria() override { ErroNaoImplementado("TotalSubstituicaoTributaria"); }
  double TotalNaoTributado() override { ErroNaoImplementado("TotalNaoTributado"); }
  double TotalIsencao() override { ErroNaoImplementado("TotalIsencao"); }
  int NumUltimoItem() override { return 0; }
  bool SensorCheque() override { return false; }
  // The table readers keep the base's: an empty list (not an absent one), so
  // a getter that finds a table empty does not read it again and again.
  void LerTotaisAliquota() override {}
  void LerTotaisFormaPagamento() override {}
  void LerTotaisComprovanteNaoFiscal() override {}
  void ProgramaAliquota(double, char, const std::string&) override {}
  void ProgramaFormaPagamento(std::string&, bool, const std::string&) override {}
  void ProgramaRelatorioGerencial(std::string&, const std::string&) override {}
  void ProgramaComprovanteNaoFiscal(std::string&, const std::string&, const std::string&) override {}
  void AbreNaoFiscal(const std::string& = "") override {}
  void RegistraItemNaoFiscal(const std::string&, double, const std::string& = "") override {}
  void SubtotalizaNaoFiscal(double = 0, const std::string& = "") override {}
  void EfetuaPagamentoNaoFiscal(const std::string&, double, const std::string& = "", bool = false) override {}
  void FechaNaoFiscal(const std::string& = "", int = 0) override {}
  void CancelaNaoFiscal() override {}
  void AbreRelatorioGerencial(int = 0) override {}
  void LinhaRelatorioGerencial(const std::string&, int = 0) override {}
  void AbreCupomVinculado(const std::string&, const std::string&, const std::string&, double) override {}
  void LinhaCupomVinculado(const std::string&) override {}
  void FechaRelatorio() override {}
  void CortaPapel(bool = false) override {}
  // No cheque station: nothing is sent, and the caller hears so (the base's
  // refusal), never a silent success that would pass for a printed cheque.
  void ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido, const std::string& cidade,
                     TDateTime data, const std::string& observacao = "") override {
    TVornECFClass::ImprimeCheque(banco, valor, favorecido, cidade, data, observacao);
  }
  void CancelaImpressaoCheque() override {}
  void LeituraMemoriaFiscal(TDateTime, TDateTime, bool = false) override {}
  void LeituraMemoriaFiscal(int, int, bool = false) override {}
  void LeituraMemoriaFiscalSerial(TDateTime, TDateTime, TLinhas&, bool = false) override {}
  void LeituraMemoriaFiscalSerial(int, int, TLinhas&, bool = false) override {}
  void IdentificaPAF(const std::string&, const std::string&) override {}
  TVornECFAliquota* AchaAliquota(std::string&) override { return nullptr; }

private:
  // DTR or RTS, as the handshake says: low while the host sends, high while
  // it waits for the printer.
  void AjustaSinalControle(bool nivel);
  // The information register's data from `inicio` for `tamanho` characters.
  std::string Campo(const std::string& registrador, int inicio, int tamanho);
  int MsTimeOut() const;
  // The reply to the status poll "34".
  std::string PedeStatus();
  // After a handshake that did not acknowledge the frame (no byte, or a
  // spoiled one): asks the printer, with a NAK, for its reply to the frame
  // again. True when a final block of this frame came (the printer took it;
  // the print wait is done too); false when the printer holds no reply to
  // it. Raises `falha` when the printer cannot be asked.
  bool RespostaPendente(const std::string& falha);
  // The reply of the command in the read buffer: its return code checked,
  // its blocks unpacked.
  std::string ConcluiResposta();
  // A printing command: the read waits for the end of printing.
  std::string EnviaImpressao(const std::string& cmd);

  // ---- settling a booking whose exchange failed ----
  // Sends a command that books or undoes something. `leAntes` takes, before
  // the frame goes, the figure the command moves (from what the driver knows
  // or from the printer) and gives back the reading that settles a failure.
  // A frame the printer refused (a NAK, a refusal code) or that never left
  // goes as the engine decides. After a lost handshake, when the printer
  // answers the NAK that asks for its reply with nothing, or after a reply
  // lost or cut, the printer's books settle the step: carried out, the call
  // returns normally; not carried out, the frame goes again only after a
  // lost handshake and the operator's yes; unreadable,
  // EVornECFResultadoDesconhecido, and nothing goes again.
  std::string EnviaLancamento(const std::string& cmd, bool impressao, const std::string& operacao,
                              const std::function<TApura()>& leAntes);
  // Register figures as the printer keeps them, refused when the field is
  // no number (a settling reading must not take a damaged one for 0).
  int64_t LeContador(const std::string& registrador, int inicio, int tamanho, const std::string& campo);
  // The reading of a figure a carried-out step moves by `passo`; `antes` is
  // the figure the driver knows (-1: read now) and holds the one used.
  TApura ApuraCampo(const std::string& registrador, int inicio, int tamanho, const std::string& campo,
                    int64_t passo, int64_t& antes);
  // The reading of a step that moves the receipt from `de` (estDesconhecido:
  // any open fiscal receipt) to a state `feito` accepts.
  TApura ApuraEstado(TVornECFEstado de, const std::function<bool(TVornECFEstado)>& feito);
  void EsqueceLivros();

  // Set around a booking command: a lost handshake the printer holds no
  // reply to fails the exchange at once (fsHandshakePerdido set) instead of
  // sending the frame again unasked.
  bool fsSemReenvioCego = false;
  bool fsHandshakePerdido = false;
  bool fsQuadroTransmitido = false;
  bool fsRecusado = false;  // the printer answered with a refusal code or a NAK
  // What the driver knows of the books from the last step the printer
  // answered (-1, estDesconhecido: not known; read before the next step).
  int64_t fsCOOConhecido = -1;
  int64_t fsSubtotalConhecido = -1;
  int64_t fsPagoConhecido = -1;
  TVornECFEstado fsDocumentoConhecido = estDesconhecido;
  bool fsPassoSeguido = false;

  uint8_t fsSequencia = 42;
  std::string fsBlocosResposta;
  int fsFalhasChecksum = 0;
  std::string fsLetraFirmware;
  std::unique_ptr<TVornECFSwedaCache> fsCache;
};

}  // namespace vorn
