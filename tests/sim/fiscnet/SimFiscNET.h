#pragma once
// A simulated FiscNET printer: the printer's side of the named-command
// protocol. It takes "{seq;Comando;params;len}" frames apart (quoted texts
// with their escapes, #dates#, bare numbers and t/f), checks the length
// field, runs the command against its state and answers
// "{seq;codigo;valores;len}", with NomeErro and Circunstancia on an error.
//
// It keeps what its reads need: integer, text, money, indicator and date
// registers; the tables of rates, payment methods, non-fiscal and report
// types; a fiscal receipt, a non-fiscal receipt, reports and credit/debit
// vouchers with the COO and the counters; the text of serial readings handed
// out in pieces by LeImpressao; the record of the last Z reduction.
//
// Misbehaviours besides the framework's: FiscNET has no NAK and no check
// byte, so NakProximos answers the next frames with a protocol error and
// CorrompeProximoCheck spoils the return code of the next reply. The reply
// may also come in the other forms real printers use: an empty length field,
// value names in lower case, extra blanks, bytes after the closing brace.
// A frame that lost its closing brace on the line is dropped when the next
// frame's opening brace arrives, as a printer does.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimFiscNET : public SimImpressora {
public:
  // A request as the printer read it.
  struct Pedido {
    std::string Quadro;      // the frame as received
    int64_t Sequencia = 0;
    std::string Comando;
    // Parameters in frame order: name and decoded value.
    std::vector<std::pair<std::string, std::string>> Params;
    bool Tem(const std::string& nome) const;
    std::string Valor(const std::string& nome) const;
  };
  // What a command handler answers.
  struct Resposta {
    int64_t Codigo = 0;
    std::string NomeErro;
    std::string Circunstancia;
    // Named values as they go on the line (use Texto/Data/Hora/Numero).
    std::vector<std::pair<std::string, std::string>> Valores;
    bool Mudo = false;  // no answer at all
    int AtrasoMs = 0;   // processing time before the reply
  };
  using Tratador = std::function<Resposta(const Pedido&)>;

  // The error names and codes this printer answers.
  static constexpr int CodComandoInexistente = 1;
  static constexpr int CodNomeRegistrador = 2;
  static constexpr int CodAliquotaNaoCarregada = 3;
  static constexpr int CodFormaPagamentoIndefinida = 4;
  static constexpr int CodNaoFiscalIndefinido = 5;
  static constexpr int CodGerencialIndefinido = 6;
  static constexpr int CodEstado = 7;
  static constexpr int CodQuadro = 9;
  static constexpr int CodCancelamentoComCDC = 8000;
  static constexpr int CodHoraReducao = 8092;

  SimFiscNET();

  void Recebe(const std::string& bytes) override;

  // ---- value forms ----
  static std::string Texto(const std::string& valor);  // "..." with escapes
  static std::string Numero(double valor);             // 12,5 (decimal comma)
  static std::string Moeda(double valor);              // 1.234,56
  static std::string Escapa(const std::string& valor);
  static std::string Desescapa(const std::string& valor);
  // The frame a host must send for a command with these parameter texts.
  static std::string Quadro(int seq, const std::string& comando, const std::vector<std::string>& params);

  // ---- identity and registers ----
  std::map<std::string, std::string> Inteiros;
  std::map<std::string, std::string> Textos;
  std::map<std::string, double> Moedas;
  std::map<std::string, std::string> Indicadores;  // numeric value ("0"/"1")
  std::map<std::string, std::string> Datas;        // dd/mm/yyyy
  std::string Hora = "10:00:00";
  bool SemHora = false;  // LeHora is unknown (first firmware)
  std::set<std::string> RegistradoresInexistentes;

  // ---- tables ----
  struct Aliquota {
    double Percentual = 0;
    bool ICMS = true;
  };
  std::map<int, Aliquota> Aliquotas;
  struct Meio {
    std::string Nome;
    bool Vinculado = true;
  };
  std::map<int, Meio> Meios;
  std::map<int, std::string> NaoFiscais;
  std::map<int, std::string> Gerenciais;

  // ---- documents ----
  int EstadoFiscal = 1;
  int64_t Coo() const;
  // The open document, or the last one: net total and amount paid (also in
  // the registers TotalDocLiquido and TotalDocValorPago), items registered.
  double TotalDocumento = 0;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  double PagoDocumento = 0;
  int ItensDocumento = 0;
  // The items of the open (or last) fiscal receipt, as the printer booked
  // them: total, the item's discount (negative) or surcharge, the rate code
  // (-1 for the codes without a rate: F, I, N), cancelled or not.
  struct ItemDoc {
    int64_t TotalCent = 0;
    int64_t AjusteCent = 0;
    int64_t Aliquota = -1;
    bool Cancelado = false;
    int64_t RateioCent = 0;  // its share of the subtotal's discount or surcharge
    int64_t Liquido() const { return Cancelado ? 0 : TotalCent + AjusteCent; }
  };
  std::vector<ItemDoc> ItensDoc;
  int64_t AjusteSubtotalCent = 0;  // the subtotal's discount (negative) or surcharge
  // The fiscal receipt's payments (register, cents), for its cancel.
  std::vector<std::pair<std::string, int64_t>> PagamentosDoc;
  // What the last document was, and whether it was cancelled.
  enum class UltimoDoc { Nenhum, Fiscal, NaoFiscal } Ultimo = UltimoDoc::Nenhum;
  bool UltimoCancelado = false;
  int CuponsCancelados = 0, NaoFiscaisCancelados = 0;
  // The items of the open (or last) non-fiscal receipt: type code, cents.
  std::vector<std::pair<int64_t, int64_t>> ItensNaoFiscal;
  // The printer rounds the item total to cents (register Arredondamento 0
  // or 2), else it truncates it.
  bool ArredondaItem() const;
  // The day's books at a distinct non-zero start that adds up (the rate
  // totals, the other totals, the discounts and the cancellations make the
  // gross sale), as a printer that sold before this test began.
  void DiaComMovimento();
  // The printer's books (counters, the document, the day's totals).
  Livros LivrosDaImpressora() const override;
  // COOs of the credit/debit vouchers printed after the last receipt.
  std::vector<int64_t> Vouchers;
  // Texts printed by ImprimeTexto, in order.
  std::vector<std::string> TextosImpressos;
  // Commands this firmware does not know.
  std::set<std::string> Inexistentes;

  // ---- serial readings ----
  std::string TextoLeitura;      // what a serial reading prints
  size_t PedacoImpressao = 200;  // characters per LeImpressao
  std::deque<std::string> ImpressaoPendente;
  bool ImpressaoSemFim = false;  // LeImpressao never answers empty

  // ---- forced errors: the next `Vezes` frames of `Comando` fail ----
  struct ErroForcado {
    std::string Comando;
    int64_t Codigo = 0;
    std::string Nome;
    std::string Circunstancia;
    int Vezes = 1;
    // Only when the parameter has this value (empty: any).
    std::string Param, ValorParam;
  };
  std::vector<ErroForcado> Erros;
  void Falha(const std::string& comando, int64_t codigo, const std::string& nome,
             const std::string& circunstancia = "", int vezes = 1);

  // ---- reply forms ----
  bool TamanhoVazio = false;
  bool NomesMinusculos = false;
  bool EspacosExtras = false;
  std::string Sufixo;  // bytes after the closing brace

  // ---- what the printer saw ----
  std::vector<Pedido> Pedidos;
  std::vector<std::string> Respostas;
  std::vector<std::string> Comandos() const;  // names of Pedidos, in order

  std::map<std::string, Tratador> Tratadores;

  // The record of the last reduction, from the day's figures.
  std::string RegistroZ() const;

private:
  void Executa(const Pedido& p);
  Resposta Erro(int64_t codigo, const std::string& nome, const std::string& circ = "") const;
  Resposta ErroEstado(const std::string& circ) const { return Erro(CodEstado, "ErroCMDEstadoInvalido", circ); }
  void IncInteiro(const std::string& nome, int64_t n = 1);
  // A money register in cents, and a sum into it in cents.
  int64_t Cent(const std::string& nome) const;
  void Soma(const std::string& nome, int64_t cent);
  // The open document's net total and amount paid into their registers.
  void AtualizaDocumento();
  // The rate register of an item's code ("" for the codes without a rate).
  static std::string RegistroAliquota(int64_t codigo);
  // Reverses the open or last fiscal receipt in the day's books.
  void CancelaFiscal();
  // The Z: the record from the day's books, then a new day.
  void FazReducaoZ();
  void Imprime(const std::string& texto);
  std::string entrada_;
};

}  // namespace vorn::sim
