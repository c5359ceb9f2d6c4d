#pragma once
// A simulated Epson fiscal printer: the printer's side of the framed protocol
// (STX, sequence, code FS extension FS fields, ETX, four check digits, ESC
// before the bytes that could end a field), the ACK/NAK of each frame both
// ways, busy frames while it works, replies with the two status words and a
// return code, and the registers, tables and documents the driver reads and
// drives.
//
// Commands are dispatched by "CCCC/EEEE" (code and extension as upper-case
// hexadecimal), falling back to "CCCC" alone. A test replaces or adds a
// handler there, or queues a return code for a command in `Erros`.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimEpson : public SimImpressora {
public:
  // A command as the printer read it.
  struct Pedido {
    uint8_t Sequencia = 0;
    std::string Codigo;    // "0A02"
    std::string Extensao;  // "0000"
    std::vector<std::string> Campos;
    std::string Chave() const { return Codigo + "/" + Extensao; }
  };
  // What a handler answers.
  struct Resposta {
    uint16_t Retorno = 0;
    std::vector<std::string> Campos;
    int Ocupados = 0;  // busy frames before the reply, IntervaloOcupadosMs apart
    int AtrasoMs = 0;  // silent working time after the ACK, before the reply
  };
  using Tratador = std::function<Resposta(const Pedido&)>;

  SimEpson();

  void Recebe(const std::string& bytes) override;

  // ---- frames, as the printer builds them ----
  static std::string Escapa(const std::string& dados);
  static std::string Desescapa(const std::string& dados);
  static std::string Checksum(const std::string& dados);
  // A reply frame: sequence, status words, return code and data fields.
  static std::string QuadroResposta(uint8_t seq, uint16_t statusImpressora, uint16_t statusFiscal, uint16_t retorno,
                                    const std::vector<std::string>& campos);
  // A host frame (for tests that build what the driver must send).
  static std::string QuadroComando(uint8_t seq, const std::string& codigo, const std::string& extensao,
                                   const std::vector<std::string>& campos);

  // ---- identity ----
  std::string NumSerie = "EP09000000000012345";
  std::string Versao = "010203";
  std::string SubModelo = "TM-T81 FBII";
  std::string DataSwBasico = "15032010";
  std::string Cliche = "LOJA DE TESTE LTDA";
  std::string CNPJ = "12.345.678/0001-95";
  std::string IE = "123.456.789.110";
  std::string IM = "9876543";
  std::string NumECF = "001";
  std::string NumLoja = "0001";
  std::string NumUsuario = "1";
  std::string Data = "14122026";
  std::string Hora = "100000";
  // The day the printer's movement belongs to: set to the clock's date by
  // the first document after a reduction (or by a reduction with no document
  // before it); between a reduction and that document it still names the
  // day the reduction closed.
  std::string DataMovimento = "14122026";
  bool DiaAberto = true;  // a document was issued since the last reduction
  std::string Colunas = "48";
  std::string DecimaisQtd = "3";
  std::string DecimaisPreco = "2";
  bool TemCheque = false;
  bool TemCMC7 = false;

  // ---- status ----
  uint16_t StatusImpressora = 0;
  // Top bits of the fiscal status (11 = in operation) and the document open
  // in the low four bits: 0 none, 1 fiscal receipt, 8 non-fiscal, 2/3/4
  // report or linked receipt.
  uint16_t StatusFiscalAlto = 0xC000;
  int Documento = 0;
  std::string Situacao = "1";  // field 0 of 0810: 2 blocked, 3 X needed, 4 Z needed
  uint16_t StatusFiscal() const { return static_cast<uint16_t>(StatusFiscalAlto | (Documento & 0x0F)); }

  // ---- registers ----
  // The replies give the counters without a fixed width; the printer keeps
  // the COO in six digits and the CRZ in four (as its readings print them)
  // and a non-fiscal type's counter in four, and each goes round to zero
  // after its last number.
  static constexpr int DigitosCOO = 6, DigitosCRZ = 4, DigitosContadorNaoFiscal = 4;
  int COO = 100, CRZ = 10, CRO = 2, GNF = 20, CDC = 3, GRG = 4, CCF = 50, COOInicioDia = 90;
  int64_t GT = 1234567, VendaBruta = 0, Cancelamentos = 0, Descontos = 0, Acrescimos = 0;
  bool HorarioVerao = false;
  bool Gaveta = false;
  std::string Operador = "CAIXA 1";

  struct Aliquota {
    std::string Indice;  // "T01", "S01"
    int Centesimos;
    int64_t Total = 0;
  };
  std::vector<Aliquota> Aliquotas;
  struct FormaPagamento {
    std::string Descricao;
    bool Vinculado = false;
    int64_t Total = 0;
  };
  std::map<int, FormaPagamento> FormasPagamento;  // 1..20
  struct Comprovante {
    std::string Descricao;
    int64_t Total = 0;
    int Contador = 0;
  };
  std::map<int, Comprovante> Comprovantes;  // 1..20
  struct Relatorio {
    std::string Descricao;
    int Contador = 0;
  };
  std::vector<Relatorio> Relatorios;

  // ---- the open document ----
  std::vector<int64_t> Itens;  // totals in cents (cancelled: -1)
  // Per item of the open (or last) receipt: its rate index ("T01", "F"...)
  // and its discount (negative) or surcharge in cents.
  std::vector<std::string> ItensAliquota;
  std::vector<int64_t> ItensAjuste;
  int ItensCancelados = 0;
  std::vector<int64_t> ItensRateio;  // each live item's share of the subtotal's adjustment
  int64_t AjusteSubtotal = 0;
  std::vector<std::pair<int, int64_t>> PagamentosCupom;  // the fiscal receipt's payments, for its cancel  // the subtotal's discount (negative) or surcharge
  // What the last document was, and whether it was cancelled (a cancel on a
  // free printer reaches it).
  enum class UltimoDoc { Nenhum, Fiscal, NaoFiscal } Ultimo = UltimoDoc::Nenhum;
  bool UltimoCancelado = false;
  std::vector<std::pair<int, int64_t>> ItensNaoFiscal;  // the last non-fiscal receipt: type, cents
  int CuponsCancelados = 0, NaoFiscaisCancelados = 0;
  // The printer's books.
  Livros LivrosDaImpressora() const override;
  // The day's books at a distinct non-zero start that adds up.
  void DiaComMovimento();
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  int64_t SubtotalCupom = 0;
  int64_t PagoCupom = 0;
  std::string Fase = "1";  // field 10 of 0A0A: 1 items, 2 payments
  std::vector<std::string> Rodape, LinhasPAF, LinhasImpressas;
  std::vector<std::string> Consumidor;  // last 0A20 fields

  // ---- readings ----
  std::vector<std::string> LinhasLeituraX;      // served in blocks of BlocoLeitura lines
  std::vector<std::string> LinhasMemoriaFiscal;
  int BlocoLeitura = 3;
  // Z reduction with date and time refused with 0107 (outside intervention).
  bool RecusaDataReducao = false;

  // ---- cheque and CMC-7 ----
  // Status words that the next 0001 queries answer, in turn (then StatusImpressora).
  std::deque<uint16_t> StatusSeguintes;
  std::string CMC7 = "<00100010<0010001000>000100010001:";

  // ---- misbehaviour beyond the framework's ----
  int OcupadosAntes = 0;            // busy frames before every reply
  int IntervaloOcupadosMs = 100;    // working time before each busy frame
  bool QuadroEstranhoProximo = false;  // a frame of another sequence before the next reply
  bool ChecksumMinusculo = false;   // check digits in lower case
  std::string RuidoAntes;           // bytes before the next reply's STX
  bool CorrompeSempre = false;      // every reply and resend with wrong check digits
  bool SoReconhece = false;         // acknowledge every frame, then answer nothing
  int PerdeRespostas = 0;           // do the next n commands, their replies lost on the line
  // Return codes queued per command ("0A02" or "0A02/0000"): the next one is
  // answered with the code, without doing the command.
  std::map<std::string, std::deque<uint16_t>> Erros;

  // ---- what the printer saw ----
  std::vector<Pedido> Pedidos;               // commands executed, in order
  std::vector<std::string> RespostasEnviadas;  // reply frames, per executed command
  int AcksRecebidos = 0;
  int NaksRecebidos = 0;
  int Repeticoes = 0;  // frames the same as the last one carried out (carried out again)
  // The commands executed, as "CCCC/EEEE".
  std::vector<std::string> Chaves() const;

  std::map<std::string, Tratador> Comandos;

  // Drives the modem lines of the host.
  void DefineCTS(bool nivel);
  void DefineDSR(bool nivel);

private:
  void Executa(const std::string& quadro);
  void EnviaResposta(const std::string& quadro, int ocupados, int atrasoMs);
  void Reenvia();
  void InstalaIdentidade();
  void InstalaTabelas();
  void InstalaDocumentos();
  void InstalaLeituras();
  Resposta Erro(uint16_t codigo) const;
  bool ExigeDocumento(int doc, Resposta& r) const;
  // Moves a rate's total (F, I, N and the like have none here).
  void SomaAliquota(const std::string& indice, int64_t cent);
  // Shares a subtotal discount (negative) or surcharge among the receipt's rates.
  void RateiaAjusteSubtotal(int64_t ajuste);
  // Reverses the open or last fiscal receipt in the day's books.
  void CancelaFiscal();
  void CancelaNaoFiscal();

  std::string entrada_;
  std::string ultimoQuadro_;
  std::string ultimaResposta_;
  int blocoX_ = 0, blocoMF_ = 0;
};

}  // namespace vorn::sim
