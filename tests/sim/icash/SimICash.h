#pragma once
// A simulated ICash printer: frames STX, command, ETX and a 16-bit byte sum
// (high byte first); the handshake byte (ACK taken, NAK refused); replies of
// the status and error bytes alone, or followed by a framed reply that waits
// for the host's ACK (a NAK has it sent again); report texts ended by FF and
// the two bytes; the "67nnn" registers, the "2E" totals; a fiscal receipt,
// the non-fiscal receipt, reports and the tables.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimICash : public SimImpressora {
public:
  SimICash();
  void Recebe(const std::string& bytes) override;
  Livros LivrosDaImpressora() const override;
  // A day just begun (as after a Z): the day's figures at zero, the grand
  // total and the counters as they are.
  void ComecaDia();

  static std::string Quadro(const std::string& cmd);
  // A framed reply with its status and error bytes.
  static std::string Resposta(char status, char erro, const std::string& dados);

  // ---- identity ----
  std::string NumSerie = "IC0123456789";
  std::string Versao = "01.05";
  std::string ECF = "001";
  std::string Loja = "0001";
  std::string CNPJ = "12345678000199";
  std::string IE = "111222333444";
  std::string Operador = "CAIXA";
  std::string DataHora = "14122026100000";  // ddmmyyyyhhnnss
  bool Verao = false;
  bool Gaveta = false;
  bool PoucoPapel = false;

  // ---- state ----
  char Status = '0';
  // The date ("ddmmyyyy") of the Z that closed the day ('D'): on a later date
  // the printer is out of its sales period ('H') until a document begins it.
  std::string DataDaReducao;
  int COO = 1237, COOInicio = 1229, CRO = 2, CRZ = 7, CCF = 1351, GNF = 3, GRG = 1, CDC = 0;
  int64_t SubtotalCent = 0, PagoCent = 0;
  // Distinct figures in every register, each filling its field with a
  // non-zero first and last digit, so a field read one character off (early
  // or late) shows. The counters too end in a non-zero digit. The figures
  // stay within what a printer holds and the day file takes: each rate, each
  // of the other totalizers (substitution, exempt and not taxed as the sum
  // of their two registers, discounts, surcharges, cancellations) and the
  // non-fiscal types together fit the 13 digits of their record, the gross
  // sale its 14 (the field of its register) and the grand total, which the
  // gross sale stays under, its 14. Cancellations, discounts and surcharges
  // come in 13 digits for that reason.
  //
  // The day's books: the grand total moves by the gross sale (items and
  // surcharges, as they are registered), the day's gross sale (register 10)
  // is the grand total less its value when the day began; the rate totals
  // (and substitution, exempt, not taxed: registers 36 to 41) are net of
  // discounts and cancellations; payments by method, non-fiscal totals by
  // type. A Z starts a new day.
  int64_t GrandeTotalCent = 98765432101237, CanceladoCent = 1234567890129, DescontoCent = 2345678901231,
          AcrescimoCent = 3456789012347;
  int64_t GrandeTotalInicioDiaCent = 0;
  std::map<int, int64_t> Outras;  // registers 36 to 41
  int CuponsCancelados = 0, NaoFiscaisCancelados = 0;
  // The last document finished: 1 a fiscal receipt, 2 a non-fiscal one, 0
  // anything else.
  int UltimoDocumento = 0;
  struct Aliquota {
    char Tipo;
    std::string Valor;  // "18,00"
    int64_t TotalCent;
  };
  std::map<int, Aliquota> Aliquotas = {{1, {'T', "18,00", 1234567890123}},
                                         {2, {'T', "07,00", 2345678901237}},
                                         {3, {'S', "05,00", 3456789012341}}};
  struct Forma {
    std::string Descricao;
    bool Vinculado;
    int64_t TotalCent;
  };
  std::map<int, Forma> Formas = {{1, {"DINHEIRO", false, 11223344556671}}, {2, {"CARTAO", true, 44556677889913}}};
  struct CNF {
    std::string Descricao;
    int Contador;
    int64_t TotalCent;
  };
  std::map<int, CNF> Comprovantes = {{1, {"FUNDO DE CAIXA", 1234, 1678912345613}},
                                     {2, {"SANGRIA", 3456, 2789123456713}}};
  struct Item {
    std::string Comando;
    int64_t TotalCent = 0;  // net of its own adjustment
    bool Cancelado = false;
    int Tot = 0;            // its rate's position, or 36, 38, 40 (F, I, N)
  };
  // The open (or last) receipt: its subtotal adjustment as spread, its
  // payments, its non-fiscal items.
  std::map<int, int64_t> AjusteSubtotal;
  std::vector<std::pair<int, int64_t>> PagamentosCupom, ItensNaoFiscal;
  std::vector<Item> Itens;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  std::vector<std::string> Linhas;  // lines of reports and linked receipts
  std::string TextoLeitura = "LEITURA X\r\nGRANDE TOTAL: 0,00\r\nFIM";

  // ---- misbehaviour ----
  std::map<std::string, char> Erros;  // command prefix -> error byte of its next reply
  int HandshakeDe = 0;                // answer frames with this byte instead of ACK...
  int FalhasHandshake = 0;            // ... for the next n frames
  int CorrompeRespostas = 0;          // spoil the check of the next n framed replies sent
  std::string ExtraDepois;            // bytes sent after the next reply
  std::string DadosProximoItem;       // data of the next item's reply instead of its number
  bool SoHandshake = false;           // take every frame (ACK) and answer nothing
  int AtrasoRespostaMs = 5;           // the printer's time to work out a reply

  // ---- what the printer saw ----
  std::vector<std::string> Comandos;
  int AcksRecebidos = 0, NaksRecebidos = 0;

private:
  // The reply to a command: data (framed) or nothing (two bytes alone).
  struct Saida {
    char Erro = ' ';
    bool Quadro = false;
    bool Relatorio = false;
    std::string Dados;
  };
  Saida Executa(const std::string& cmd);
  int64_t& TotalDe(int tot);
  void EstornaCupom();
  void EstornaNaoFiscal();
  void EnviaResposta();
  std::string entrada_;
  int64_t ultimoByteMs_ = 0;
  static constexpr int64_t PausaQueDescartaMs = 500;
  std::string pendente_;  // a framed reply awaiting the host's ACK
  Saida ultima_;
};

}  // namespace vorn::sim
