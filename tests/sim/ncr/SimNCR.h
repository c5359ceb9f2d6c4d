#pragma once
// A simulated NCR 7167/7197 fiscal printer: the printer's side of the framed
// protocol. SYN is answered SYN + the printer's last frame number; a command
// frame (SOH, sequence, command, length, parameters each ended by "\", byte
// sum) is acknowledged with ACK (NAK when its check byte is wrong) and
// executed; every ENQ afterwards is answered DC1 while the printer still works
// and then with the reply: a data frame (SOH, sequence, command, length in two
// bytes, fixed-width fields, byte sum) or an error frame (CAN, two unused
// bytes, group, code).
//
// The printer keeps what its commands need: identity, clock, day and document
// state, counters, totals, tax rates, payment methods, non-fiscal receipt
// types, the payments of the current document and the lines it printed.
// Commands are dispatched through `Comandos`, which a test may replace or
// extend.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimNCR : public SimImpressora {
public:
  struct Resposta {
    std::vector<std::string> Campos;  // each filled to its width (blanks on the right, digits zero-filled)
    std::string Dados;                // raw data, when Crua
    bool Crua = false;
    int Grupo = -1;                   // >= 0: an error frame with this group and Codigo
    int Codigo = 0;
    int AtrasoMs = 0;                 // working time: ENQs before it are answered DC1
  };
  using Tratador = std::function<Resposta(const std::vector<std::string>& params)>;

  SimNCR();

  void Recebe(const std::string& bytes) override;

  // ---- frames, as either side builds them ----
  static std::string QuadroComando(uint8_t sequencia, int comando, const std::vector<std::string>& params);
  static std::string QuadroDados(uint8_t sequencia, uint8_t comando, const std::string& dados);
  static std::string QuadroErro(uint8_t grupo, uint8_t codigo, uint8_t byte2 = 0, uint8_t byte3 = 0);
  static const std::vector<int>& Larguras(int comando);
  static uint8_t Soma(const std::string& bytes);
  // Text of a parameter as a number ("1,5" -> 1.5); 0 when it is none.
  static double Numero(const std::string& texto);
  static std::string Centavos(int64_t centavos, int largura);

  std::map<int, Tratador> Comandos;

  // ---- line behaviour, for the tests ----
  uint8_t SequenciaSincronismo = 37;  // the number the SYN handshake gives
  int DC1Sincronismo = 0;     // answer the next n SYN with DC1
  int RespostaSincronismo = -1;  // answer the next SYN with this byte (once)
  bool SincronismoSemNumero = false;  // SYN without the number after it
  int DC1Quadros = 0;         // answer the next n frames with DC1 (not taken)
  int RespostaQuadro = -1;    // answer the next frame with this byte (not taken, once)
  int DC1Enq = 0;             // answer the next n ENQ with DC1
  std::string RespostaEnq;    // answer the next ENQ with these bytes (once)
  int SequenciaErrada = 0;    // the next n replies carry another frame number
  bool ByteExtra = false;     // a stray byte after every data frame
  bool SoReconhece = false;   // acknowledge every frame, then answer no ENQ

  // ---- what the printer saw ----
  std::vector<int> ComandosRecebidos;                 // command numbers of frames taken
  std::vector<std::vector<std::string>> Parametros;   // their parameters
  std::vector<std::string> Respostas;                 // the reply frame of each command taken
  int Sincronismos = 0;
  int Repeticoes = 0;  // frames sent again with the same number, answered without doing them again
  int Enqs = 0;
  std::vector<int64_t> InstantesEnq;                  // host clock (ms) of each ENQ

  // ---- identity ----
  std::string NumSerie = "NC0107BR000000012345";
  std::string NumECF = "001";
  std::string NumLoja = "001";
  std::string CNPJ = "12345678000195";
  std::string IE = "123456789110";
  std::string Versao[3] = {"02", "05", "01"};
  std::string ModoIntervencao = "0";
  std::string Colunas = "48";     // field 11 of command 187 (two characters)
  bool Cheque = false;
  bool CMC7 = false;
  std::string LeituraCMC7 = "<34191234<0010000095>123456789012:";

  // ---- clock and day ----
  std::string Data = "141226";    // ddmmyy
  std::string Hora = "100000";    // hhmmss
  std::string HorarioVerao = "0";
  std::string EstadoDia = "2";    // "1" day not opened, "9" Z pending, other: open
  std::string DataMovimento = "141226";
  std::string DataUltimaZ = "131226";

  // ---- sensors ----
  std::string PoucoPapel = "0";
  std::string Gaveta = "0";
  std::string SensorCheque = "0";

  // ---- document ----
  std::string EstadoDocumento = "15";  // 15 idle, 04 fiscal, 07 non-fiscal, 09 linked, 14 report
  std::string Fase = "00";             // 04 from the subtotal on, 05 once paid
  struct Item {
    int64_t Total = 0;  // cents, net of its discount or increase
    bool Cancelado = false;
    int64_t Ajuste = 0;           // its discount (negative) or increase, cents
    std::string Totalizador;      // the rate ("A1800") or register ("01") it is booked on
    int64_t Rateio = 0;           // its share of the subtotal's discount or increase, cents
  };
  std::vector<Item> Itens;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  int64_t AjusteSubtotal = 0;          // cents, negative for a discount
  struct Pagamento {
    std::string Codigo;
    int64_t Valor = 0;
    bool Vinculado = false;
  };
  std::vector<Pagamento> Pagamentos;   // of the current or last document
  bool ConsumidorImpresso = false;
  bool UltimoCancelavel = false;       // the last document may still be cancelled
  int64_t UltimoTotal = 0;
  // The last document as it closed: fiscal ("04") or non-fiscal ("07"), its
  // items and its subtotal's adjustment, so that a cancel of it on a free
  // printer takes back what it booked.
  std::string UltimoTipo;
  std::vector<Item> UltimosItens;
  int64_t UltimoAjusteSubtotal = 0;
  std::vector<Pagamento> UltimosPagamentos;  // the last receipt's payments, for its cancel
  std::vector<std::pair<std::string, int64_t>> ItensNaoFiscal, UltimosItensNaoFiscal;  // type code, cents
  int CuponsCancelados = 0, NaoFiscaisCancelados = 0;
  // The printer's books.
  Livros LivrosDaImpressora() const override;
  // The day's books at a distinct non-zero start that adds up.
  void DiaComMovimento();
  std::vector<std::string> LinhasImpressas;  // report and linked-receipt lines, observations
  std::vector<std::string> Consumidor;       // the last consumer block
  int64_t Subtotal() const;
  int64_t Pago() const;

  // ---- counters and totals ----
  // Six digits each, none zero at either end: a field read one place off
  // cannot pass for the right one. Those the printer moves (COO, CCF, CRZ,
  // a non-fiscal type's count) go round after 999999 to 000000, as the
  // six-digit fields of commands 220 and 76 do.
  int COO = 123457, CRO = 200003, CRZ = 100041, CCF = 100098, COOInicioDia = 123401;
  int64_t GrandeTotal = 1500000;             // cents
  std::map<std::string, int64_t> Registros;  // command 69 registers, cents
  // Command 71 "10": the grand total when the day began (the last Z), cents;
  // the day's gross sale is the grand total less it.
  int64_t VendaLiquida = 1500000;
  int LeiturasX = 0, ReducoesZ = 0, AvancosLinha = 0, Gavetas = 0;
  std::vector<std::string> LeiturasMF;       // command number and parameters
  int AtrasoLeituraMs = 2500;                 // printing time of X and Z

  // ---- tables ----
  struct Aliquota {
    int Centesimos;     // 1800 = 18,00 %
    bool ICMS = true;
    int64_t Total = 0;  // cents
  };
  std::vector<Aliquota> Aliquotas;
  struct Forma {
    std::string Codigo, Descricao;
    bool Vinculado = false;
    int64_t Total = 0;
  };
  std::vector<Forma> Formas;
  struct CNF {
    std::string Codigo, Descricao;
    int Contador = 0;
    int64_t Total = 0;
  };
  std::vector<CNF> CNFs;
  size_t CursorFormas = 0, CursorCNFs = 0;

  // A printer as shops have it: two rates, three payment methods, two
  // non-fiscal types.
  void ProgramaPadrao();

  // A data reply with these fields.
  static Resposta Dados(std::vector<std::string> campos) {
    Resposta r;
    r.Campos = std::move(campos);
    return r;
  }
  static Resposta Erro(int grupo, int codigo) {
    Resposta r;
    r.Grupo = grupo;
    r.Codigo = codigo;
    return r;
  }

private:
  void TrataQuadro(const std::string& quadro);
  void Executa(uint8_t sequencia, int comando, const std::vector<std::string>& params);
  void InstalaComandos();
  void FechaDocumento();
  // Moves the total an item is booked on (a rate or a register of command 69).
  void SomaTotalizador(const std::string& totalizador, int64_t cent);
  // Takes back what a fiscal receipt booked (its items, its subtotal's
  // adjustment), into the day's cancellations.
  void CancelaFiscal(const std::vector<Item>& itens, int64_t ajusteSubtotal, const std::vector<Pagamento>& pagamentos);
  void CancelaNaoFiscal(const std::vector<std::pair<std::string, int64_t>>& itens);
  std::string entrada_;
  std::string pendente_;       // the reply frame waiting for ENQ
  std::string ultimoQuadro_, ultimaResposta_;  // the last frame carried out and its reply
  int64_t prontoEmMs_ = 0;     // when the printer has it ready
};

}  // namespace vorn::sim
