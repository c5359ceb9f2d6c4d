#pragma once
// The documents of a simulated Bematech printer: the fiscal receipt (open,
// items in the "?" form and the old 0x09 / 0x38 forms with the ">3" unit and
// ">4" long description, subtotal, payments, close, cancellations), the
// non-fiscal receipt ("M" "N" "O" "Q" on the new generation, the one-command
// 0x19 on the old one), management reports (0x14, "S"), linked receipts ("B",
// "C"), the report close (0x15), cheques ("9", ">1"), the drawer (0x16),
// needle impact ("|"), "F" and "f".
//
// It keeps the open document, its items and payments, the closed receipts and
// the counters, refuses what a printer refuses (with the status bits the
// driver decodes) and keeps the printer's fiscal flags (information 17) and
// document flags (information 65, "#A") in step.
//
// Use: SimBematech impressora; SimBematechDocumentos docs(impressora);
// it registers its handlers in impressora.Comandos.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/bematech/SimBematech.h"

namespace vorn::sim {

class SimBematechDocumentos {
public:
  using Resposta = SimBematech::Resposta;

  // Refusal bits.
  static constexpr uint8_t St1ParametrosInvalidos = 0x01;  // "Número de parâmetros de CMD inválido"
  static constexpr uint8_t St1ComandoInexistente = 0x04;
  static constexpr uint8_t St2NaoExecutado = 0x01;         // "Comando não executado"
  static constexpr uint8_t St2CancelamentoNegado = 0x04;   // "Cancelamento não permitido"
  static constexpr uint8_t St2AliquotaNaoProgramada = 0x10;
  static constexpr uint8_t St2TipoParametroInvalido = 0x80;
  // Information 65 bit: a document step that "f" must end before a cancel.
  static constexpr uint8_t F65PendenteF = 0x40;

  explicit SimBematechDocumentos(SimBematech& impressora);
  SimBematechDocumentos(const SimBematechDocumentos&) = delete;
  SimBematechDocumentos& operator=(const SimBematechDocumentos&) = delete;

  // ---- the printer's tables ----
  struct FormaPagamento {
    std::string Codigo;      // "01"
    std::string Descricao;   // as programmed
    bool PermiteVinculado = true;
    int64_t Total = 0;       // cents paid today
  };
  std::vector<FormaPagamento> FormasPagamento;
  // Non-fiscal receipt types by code ("29" withdrawal, "30" supply).
  std::map<std::string, std::string> ComprovantesNaoFiscais;
  // Tax codes the items may name.
  std::set<std::string> Aliquotas;
  // Management report types by 2-digit index (journal printers).
  std::map<std::string, std::string> RelatoriosGerenciais;

  // ---- documents ----
  enum class Documento { Nenhum, CupomFiscal, NaoFiscal, Relatorio, Vinculado };

  struct Item {
    int Numero = 0;
    std::string Codigo;
    std::string Descricao;
    std::string Aliquota;
    std::string Unidade;
    int64_t QtdMilesimos = 0;
    int64_t PrecoMilesimos = 0;
    int64_t Desconto = 0;    // cents
    int64_t Acrescimo = 0;   // cents
    bool Cancelado = false;
    // The item's value in cents (the printer's rounding), with its discount
    // and surcharge.
    int64_t Total = 0;
  };
  struct Pagamento {
    std::string Codigo;
    int64_t Valor = 0;  // cents
    std::string Observacao;
  };
  struct Cupom {
    int COO = 0;
    bool NaoFiscal = false;
    std::string Consumidor;          // what followed the opening command
    std::vector<Item> Itens;         // non-fiscal: Codigo is the type, Total the value
    bool Subtotalizado = false;
    int64_t DescontoAcrescimo = 0;   // cents, discount negative
    std::vector<Pagamento> Pagamentos;
    std::string Observacao;          // closing text
    bool Fechado = false;
    bool Cancelado = false;
    int64_t Subtotal() const;        // items not cancelled
    int64_t Total() const;           // Subtotal + DescontoAcrescimo
    // What the receipt moves the grand total by: every item registered
    // (cancelled ones too) before its discount, with its surcharge, and the
    // subtotal's surcharge; discounts and cancellations do not lower it.
    int64_t Bruto() const;
    int64_t TotalPago() const;
    int64_t PagoEm(const std::string& codigo) const;
  };

  Documento Aberto = Documento::Nenhum;
  Cupom Atual;                  // the open receipt (fiscal or non-fiscal)
  std::vector<Cupom> Cupons;    // every receipt that ended (closed or cancelled), in order
  // Text of the open report or linked receipt, and the commands that printed it.
  std::string TextoRelatorio;
  std::vector<std::string> LinhasRelatorio;   // each 0x14 / "C" command's text
  std::vector<std::string> Relatorios;        // texts of closed reports and linked receipts
  struct Vinculado {
    int COO = 0;                // of the linked receipt itself
    int COOCupom = 0;           // of the receipt it belongs to
    std::string FormaPagamento;
    int64_t Valor = 0;          // cents named in the full form (0 in the short one)
    bool Completo = false;
  };
  std::vector<Vinculado> Vinculados;

  // Counters and totals. Each goes round to zero after the last number its
  // reply holds: the COO, CCF, GNF and GRG in six digits (three BCD bytes),
  // the CDC in four.
  static constexpr int DigitosCOO = 6, DigitosCCF = 6, DigitosGNF = 6, DigitosGRG = 6, DigitosCDC = 4;
  int COO = 0;
  int CCF = 0;
  int GNF = 0;
  int GRG = 0;
  int CDC = 0;
  int64_t GrandeTotal = 0;       // cents
  int64_t TotalCancelado = 0;    // cents: receipts and items cancelled
  int64_t TotalNaoFiscal = 0;    // cents
  bool UltimoCancelavel = false; // 0x0E may still cancel the last receipt

  // Other devices.
  std::string UltimoCheque;      // command bytes after "9"
  int ChequesCancelados = 0;
  int AberturasGaveta = 0;
  int NivelImpacto = 0;
  int ComandosF = 0;             // "F" received

  // ---- behaviour knobs ----
  // The firmware takes the full form of "B" (value and COO).
  bool AceitaVinculadoCompleto = true;
  // A report line carrying the cutter command (ESC "m" / ESC "w") is refused
  // with "Comando inexistente".
  bool SemGuilhotina = false;
  // Printing time, used for the end-of-printing wait and as processing time
  // of report pieces (per line).
  int MsImpressaoDocumento = 300;
  int MsPorLinha = 0;
  // A document step is pending that "f" must end: 0x0E is refused until then
  // (shown by bit 6 of information 65).
  bool ExigeF = false;
  // Called with every command this unit handles, before it is executed.
  std::function<void(const std::string& cmd)> AoExecutar;

  // Puts the printer's fiscal and document flags (information 17 and 65) and
  // the paid total (information 22) in step with the documents; call it after
  // changing the state above by hand.
  void AtualizaFlags();

private:
  void Registra(const std::string& chave, Resposta (SimBematechDocumentos::*metodo)(const std::string&));
  bool TemDocumentoAberto() const { return Aberto != Documento::Nenhum; }
  FormaPagamento* AchaFPG(const std::string& codigo);
  FormaPagamento* AchaFPGDescricao(const std::string& descricao16);
  int64_t TotalItem(int64_t precoMil, int64_t qtdMil) const;
  Resposta Recusa(uint8_t st1, uint8_t st2) const;
  Resposta Imprimiu(int ms) const;
  void EncerraCupom(bool cancelado);
  Resposta VendeItem(Item item);

  Resposta AbreCupom(const std::string& cmd);
  Resposta VendeNovo(const std::string& cmd);
  Resposta VendeAntigo(const std::string& cmd);
  Resposta Unidade(const std::string& cmd);
  Resposta DescricaoLonga(const std::string& cmd);
  Resposta Subtotaliza(const std::string& cmd);
  Resposta Paga(const std::string& cmd);
  Resposta Fecha(const std::string& cmd);
  Resposta Cancela(const std::string& cmd);
  Resposta CancelaItem(const std::string& cmd);
  Resposta AbreNaoFiscal(const std::string& cmd);
  Resposta ItemNaoFiscal(const std::string& cmd);
  Resposta SubtotalizaNaoFiscal(const std::string& cmd);
  Resposta CancelaNaoFiscal(const std::string& cmd);
  Resposta ComprovanteAntigo(const std::string& cmd);
  Resposta LinhaRelatorio(const std::string& cmd);
  Resposta AbreRelatorioTipo(const std::string& cmd);
  Resposta AbreVinculado(const std::string& cmd);
  Resposta LinhaVinculado(const std::string& cmd);
  Resposta FechaRelatorio(const std::string& cmd);
  Resposta Cheque(const std::string& cmd);
  Resposta CancelaCheque(const std::string& cmd);
  Resposta Gaveta(const std::string& cmd);
  Resposta Impacto(const std::string& cmd);
  Resposta ComandoF(const std::string& cmd);
  Resposta Comandof(const std::string& cmd);

  SimBematech& imp_;
  std::string unidadePendente_;
  std::string descricaoPendente_;
};

}  // namespace vorn::sim
