#pragma once
// The non-fiscal emulation driver: it behaves as a fiscal printer in front of
// an ordinary text printer, a port or a text file. There is no printer
// protocol: every document is laid out here as lines of text, and every
// counter, total and table a fiscal printer would keep lives in a state file
// of its own beside the program ("VornECF" + printer number + ".INI").
//
// Every booked step goes the same way: the lines are gathered, written to the
// spool file (".BUF", flushed to disk), the state is saved as one atomic
// replacement of the state file, then the lines are printed and the spool
// emptied. A failure before the save undoes the step in memory and raises.
// Once saved, the state file (the emulated printer's books) counts the step:
// a printer that does not get the lines leaves them in the spool, printed
// before the next step or at the next activation, and the call ends as done
// (the log keeps the failure), since a caller told it failed would run it
// again and book it twice. A program that stops while printing finds the
// spool at the next activation and prints it then, so no number is used
// twice and no counted document is lost.
//
// The class is spread over several units:
//   VornECFNaoFiscal.cpp            state file, spool, print path, activation,
//                                   state, identity, snapshot
//   VornECFNaoFiscalLayout.cpp      the line shapes as pure functions
//   VornECFNaoFiscalDocumentos.cpp  fiscal receipt, reports, linked and
//                                   non-fiscal receipts, drawer
//   VornECFNaoFiscalTabelas.cpp     tables and readings
#include <functional>
#include <string>
#include <vector>

#include "core/VornECFClass.h"
#include "platform/Ini.h"

namespace vorn {

// Records of the emulated printer's tables and of the current document.
struct TVornECFNaoFiscalAliquota {
  double Aliquota = 0;  // percent
  bool ISS = false;     // service tax
  double TotalDia = 0;
  std::string Descricao;
};

struct TVornECFNaoFiscalFormaPagamento {
  std::string Descricao;
  double TotalDia = 0;
  std::string Indice;  // 2 digits
};

struct TVornECFNaoFiscalComprovanteNaoFiscal {
  std::string Descricao;
  double TotalDia = 0;
  std::string Indice;  // 2 digits
};

struct TVornECFNaoFiscalItemCupom {
  std::string Descricao;
  double ValorUnit = 0;
  double Qtd = 0;       // 0 = cancelled
  int PosAliq = 0;      // 0-based position in the rate table
  std::string Codigo;
  double BaseICMS = 0;  // the item's amount in its rate's total
  double Desconto = 0;  // negative a discount, positive a surcharge
};

struct TVornECFNaoFiscalPagamentoCupom {
  double ValorPago = 0;  // negative: change given
  int PosFPG = 0;        // 0-based position in the payment-method table
};

struct TVornECFNaoFiscalCNFCupom {
  double Valor = 0;
  int PosCNF = 0;  // 0-based position in the non-fiscal receipt types
};

class TVornECFNaoFiscal : public TVornECFClass {
public:
  static constexpr const char* Versao = "0.8.9b";

  explicit TVornECFNaoFiscal(TComponent* AOwner);
  ~TVornECFNaoFiscal() override;

  // Answers the usage notice instead of the interface's Yes/No confirmation
  // when set (a host that confirms in its own way). Only true continues.
  std::function<bool(const std::string& aviso)> OnAvisoUso;

  // ---- files (read by tests and tools) ----
  const std::string& ArquivoEstado() const { return fsArquivoEstado; }
  std::string ArquivoSpool() const;
  const TLinhas& LinhasPendentes() const { return fsLinhasPendentes; }

  // ---- the emulated printer's memory ----
  const std::vector<TVornECFNaoFiscalAliquota>& TabelaAliquotas() const { return fsDados.Aliquotas; }
  const std::vector<TVornECFNaoFiscalFormaPagamento>& TabelaFormasPagamento() const { return fsDados.FormasPagamento; }
  const std::vector<TVornECFNaoFiscalComprovanteNaoFiscal>& TabelaComprovantes() const { return fsDados.Comprovantes; }
  const std::vector<TVornECFNaoFiscalItemCupom>& ItensCupom() const { return fsDados.Itens; }
  const std::vector<TVornECFNaoFiscalPagamentoCupom>& PagamentosCupom() const { return fsDados.Pagamentos; }
  const std::vector<TVornECFNaoFiscalCNFCupom>& CNFsCupom() const { return fsDados.CNFs; }
  int ReducoesZ() const { return fsDados.ReducoesZ; }
  int LeiturasX() const { return fsDados.LeiturasX; }
  int CuponsCancelados() const { return fsDados.CuponsCancelados; }
  int COOInicial() const { return fsDados.COOInicial; }
  int COOFinal() const { return fsDados.COOFinal; }
  int NumCER() const { return fsDados.NumCER; }
  int ContadorCupom() const { return fsDados.NumCupom; }
  int ItensGravados() const { return fsItensGravados; }
  const std::string& MascaraItem() const { return fsMascaraItem; }
  int LarguraExpandido() const;

  // 0-based position of the first entry whose Indice is exactly the text, -1 none.
  int IndiceFPGLista(const std::string& indice) const;
  int IndiceCNFLista(const std::string& indice) const;

  // ---- state file, spool and print path (VornECFNaoFiscal.cpp) ----
  void LeEstadoINI();
  void GravaEstadoINI();
  void EnviaTextoImpressora(const std::string& texto);
  void ImprimeLista(const TLinhas& linhas);
  std::string EnviaComando_ECF(const std::string& cmd) override;

  // ---- activation, state, identity ----
  void Ativar() override;
  void Desativar() override;
  TVornECFEstado Estado() override;
  std::string NumCupom() override;
  std::string NumCCF() override;
  std::string NumGNF() override;
  std::string NumGRG() override;
  std::string NumCDC() override;
  std::string NumCRO() override;
  // The reductions the emulated books count, as the X reading prints them:
  // the base's fixed "00000" would reach the day's records as the printer's.
  std::string NumCRZ() override;
  std::string NumECF() override;
  std::string NumSerie() override;
  std::string IE() override;
  std::string CNPJ() override;
  std::string IM() override;
  std::string PAF() override;
  std::string NumUsuario() override;
  std::string NumVersao() override;
  std::string SubModeloECF() override;
  TDateTime DataHoraSwBasico() override;
  std::string Cliche() override;
  TDateTime DataMovimento() override;
  double GrandeTotal() override;
  double VendaBruta() override;
  double Subtotal() override;
  double TotalPago() override;
  double TotalSubstituicaoTributaria() override;
  double TotalNaoTributado() override;
  double TotalIsencao() override;
  bool Arredonda() override;
  bool HorarioVerao() override;
  void MudaHorarioVerao() override;
  void MudaHorarioVerao(bool eHorarioVerao) override;

  // The snapshot every operation undoes its bookkeeping with.
  void GuardaEstado();
  void RecuperaEstado();

  // ---- tables (VornECFNaoFiscalTabelas.cpp) ----
  void LerAliquotas() override;
  void LerTotaisAliquota() override;
  TVornECFAliquota* AchaAliquota(std::string& aliquota) override;
  void ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) override;
  void LerFormasPagamento() override;
  void LerTotaisFormaPagamento() override;
  TVornECFFormaPagamento* AchaFPGDescricao(const std::string& descricao, bool buscaExata) override;
  void ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) override;
  void LerComprovantesNaoFiscais() override;
  void LerTotaisComprovanteNaoFiscal() override;
  TVornECFComprovanteNaoFiscal* AchaCNFDescricao(const std::string& descricao, bool buscaExata) override;
  void ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                    const std::string& posicao) override;

  // ---- readings (VornECFNaoFiscalTabelas.cpp) ----
  void LeituraX() override;
  void ReducaoZ(TDateTime dataHora = 0) override;
  TLinhas MontaCorpoLeitura();

  // ---- documents (VornECFNaoFiscalDocumentos.cpp) ----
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
  void AbreRelatorioGerencial(int indice = 0) override;
  void LinhaRelatorioGerencial(const std::string& linha, int codigoExtra = 0) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                          const std::string& codComprovanteNaoFiscal, double valor) override;
  void LinhaCupomVinculado(const std::string& linha) override;
  void FechaRelatorio() override;
  void AbreNaoFiscal(const std::string& cpfCnpj = "") override;
  void RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs = "") override;
  void AbreGaveta() override;

  TLinhas MontaCabecalhoDocumento();
  TLinhas MontaCabecalhoItens();
  TLinhas MontaRodapeDocumento();

private:
  // What the snapshot holds: everything an operation books.
  struct Dados {
    bool HorarioVerao = false;
    TDateTime DiaMovimento = 0;
    TVornECFEstado Estado = estNaoInicializada;
    int ReducoesZ = 0, LeiturasX = 0, CuponsCancelados = 0, COOInicial = 0, COOFinal = 0;
    int NumCupom = 0, NumGNF = 0, NumGRG = 0, NumCDC = 0, NumCER = 0, NumCCF = 0;
    double GrandeTotal = 0, VendaBruta = 0, SubTotal = 0, TotalPago = 0;
    // The state closing a report returns to: a report printed on the day
    // after a reduction goes back to that reduced day, whose next document
    // is still the X reading that opens the new one.
    TVornECFEstado EstadoAposRelatorio = estLivre;
    std::vector<TVornECFNaoFiscalAliquota> Aliquotas;
    std::vector<TVornECFNaoFiscalFormaPagamento> FormasPagamento;
    std::vector<TVornECFNaoFiscalComprovanteNaoFiscal> Comprovantes;
    std::vector<TVornECFNaoFiscalItemCupom> Itens;
    std::vector<TVornECFNaoFiscalPagamentoCupom> Pagamentos;
    std::vector<TVornECFNaoFiscalCNFCupom> CNFs;
  };

  // ---- spool ----
  void AbreSpool();
  void AnexaSpool();
  void DescarregaSpool();
  void LimpaSpool();
  // Sends text to the printer and waits until it is ready again; a port
  // failure becomes the library's "no answer" naming the printer. Unlike
  // EnviaTextoImpressora it leaves the log to the caller.
  void EnviaTextoDispositivo(const std::string& texto);
  // The printer must be ready within a second: otherwise "not ready" (or the
  // port's own failure as the library's error), with its ERRO block.
  void VerificaPronta();
  // Starts the lines of a new step: a document whose printing failed is
  // printed first (raising, before anything changes, when it still cannot
  // be), then the pending lines are emptied.
  void IniciaLinhas();

  // The document start: date and readiness checks, the next COO, a new
  // movement day when asked, the document header put above the gathered lines.
  void IniciaNovoDocumento(bool novoDia);
  // One booked step: snapshot, the changes in memory (which may start a
  // document), the lines to the spool, the state saved (whole, or only the
  // keys `grava` writes, still as one replacement of the file), then the
  // lines printed. Any failure up to the save restores the snapshot and
  // raises; a printing failure after it raises with the step counted.
  void ExecutaPasso(const std::function<void()>& altera,
                    const std::function<void(TCustomIniFile&)>& grava = nullptr);
  // A table change without lines: snapshot, change, state saved; a failure
  // restores the snapshot and raises.
  void GravaComSnapshot(const std::function<void()>& altera);
  // The drawer command of section Impressora (the built-in one when the key
  // is missing).
  std::string LeComandoGaveta() const;
  // Changes some keys of the state file in one atomic replacement.
  void AlteraEstadoINI(const std::function<void(TCustomIniFile&)>& altera);
  void LeIniAtual(TMemIniFile& ini) const;
  void GravaIni(const TMemIniFile& ini);
  void GravaItem(TCustomIniFile& ini, int i) const;
  void GravaAliquota(TCustomIniFile& ini, int i) const;
  void AvisoUsoEmulador();

  // Amounts kept to two decimals, halves to the even neighbour.
  static double R2(double v);

  std::string fsArquivoEstado;
  std::string fsNumSerie, fsNumECF;
  std::string fsIE = "012.345.678.90", fsCNPJ = "01.234.567/0001-22", fsPAF = "VornMonitor", fsIM = "1234-0";
  int fsCRO = 1;
  TLinhas fsLinhasCabecalho, fsLinhasCabecalhoItem;
  std::string fsMascaraItem;
  std::string fsComandoAbrirGaveta, fsComandoInicializacao, fsComandoAtivarCondensado, fsComandoExpandido,
      fsComandoFimExpandido;

  Dados fsDados;
  Dados fsCopia;
  int fsItensGravados = -1;
  TLinhas fsLinhasPendentes;
  // The spool holds a counted document whose printing failed.
  bool fsSpoolPendente = false;
};

}  // namespace vorn
