#pragma once
// A simulated Quattro fiscal printer on the classic Sweda side of its text
// protocol (SimProtocoloSweda: frames, replies, fixed replies, refusals,
// printing time, report blocks): its refusals (".-" + code + text +
// three-digit error number + "}"), its link statuses (".-P"), the counters
// read with "56nn", the registers "27x", the status "28", the tables and
// owner records "29x", a small document state machine, the end-of-printing
// status "23" and the cheque commands "5901" to "5909".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/sweda/SimProtocoloSweda.h"

namespace vorn::sim {

class SimQuattro : public SimProtocoloSweda {
public:
  SimQuattro();

  // ---- identity ----
  std::string Versao = "01.03";   // counter 04, five characters
  std::string NumSerie = "QT1234";  // counter 03, six characters
  std::string NumECF = "007";
  int CRO = 2;
  int CRZ = 41;
  std::string DataMovimento = "141226";
  std::string DataHora = "1412261000";  // ddmmyyhhnn
  bool HorarioVerao = false;
  char LetraArredonda = 'N';
  struct Proprietario {
    std::string CNPJ, IE;
  };
  std::vector<Proprietario> Proprietarios;  // the records in order; dashes after the last

  // ---- counters and totals ----
  int COO = 120;
  int CCF = 80;
  int COOInicioDia = 100;
  int64_t GrandeTotalCent = 1234567;
  int64_t VendaBrutaCent = 45678;
  int64_t CancelamentosCent[2] = {100, 50};
  int64_t DescontosCent = 230;
  int64_t AcrescimosCent = 40;
  int64_t IsencaoCent = 700, NaoTributadoCent = 800, SubstituicaoCent = 900;

  // ---- tables ----
  struct Aliquota {
    char Tipo;       // 'T' or 'S'
    int Posicao;     // 1..15
    int Centesimos;  // rate in hundredths of a percent
    int64_t TotalCent = 0;
  };
  std::vector<Aliquota> Aliquotas;     // each in the slot of its Posicao
  struct Forma {
    std::string Descricao;  // "$" in front when a linked receipt is allowed
    int64_t TotalCent = 0;
  };
  std::vector<Forma> Formas;           // slots 1 to 10; an empty description is a free slot
  struct CNF {
    std::string Descricao;  // sign + description; empty = free (15 dashes)
    int Contador = 0;
    int64_t TotalCent = 0;
  };
  std::vector<CNF> CNFs;               // 20 slots ("11" to "30")

  // ---- status ----
  enum Documento { Livre, Venda, Pagamento, NaoFiscal, Vinculado, Relatorio };
  Documento Doc = Livre;
  bool Subtotalizado = false;
  int64_t SubtotalCent = 0;
  int64_t PagoCent = 0;
  int Itens = 0;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  char FlagZ = ' ';  // 'F' Z pending, 'S' blocked
  char FlagX = 'S';  // 'N' X pending
  bool PoucoPapel = false;  // commands run and answer the paper-end mark
  bool FimPapel = false;    // commands do not run
  bool GavetaAberta = false;

  // While it prints (ImprimindoAteMs), the status "23" shows a '6' in
  // character 6.

  // ---- refusals ----
  // Commands refused by their leading characters with a printer error
  // number (the longest key wins). Used once when Vezes > 0, always when 0.
  struct Recusa {
    int Numero = 19;
    int Vezes = 1;
  };
  std::map<std::string, Recusa> Recusas;

  // ---- what the printer saw, beyond the commands and replies ----
  std::vector<std::string> Cheque;     // the cheque commands, in order

  // ---- the day's books beyond the registers ----
  int CuponsCancelados = 0;
  int NaoFiscaisCancelados = 0;
  int64_t NaoFiscalDiaCent = 0;
  std::vector<Livros> Reducoes;  // the Z records made, from the day's books
  Livros LivrosDaImpressora() const override;
  // The day's totals at zero, as after a Z (counters and the grand total
  // stay as they are).
  void NovoDia();

  // The replies the printer would send now.
  std::string Status28() const;
  std::string Registrador(const std::string& cmd) const;
  std::string LeContador(const std::string& numero) const;

private:
  void Executa(const std::string& cmd) override;
  void Acao(const std::string& cmd, std::string& resposta);
  std::string Erro(int numero) const;

  // Moves the day's total of a rate code as sent; false when it names none.
  bool Lanca(const std::string& aliquota, int64_t centavos);
  // Spreads a subtotal discount (negative) or surcharge over the rates of
  // the open receipt, in proportion, the rest on the last.
  void Rateia(int64_t centavos);
  void ReduzZ();

  struct ItemCupom {
    std::string Aliquota;
    int64_t TotalCent = 0;
    int64_t DescontoCent = 0;
    bool Cancelado = false;
  };
  std::vector<ItemCupom> itensCupom_;
  std::map<std::string, int64_t> aliquotasCupom_;
  std::map<size_t, int64_t> pagamentosCupom_;
  std::map<size_t, int64_t> cnfCupom_;
  int64_t subtotalCupomCent_ = 0;  // the receipt's net, kept after the close
  int64_t pagoCupomCent_ = 0;
  Livros::Documento ultimoDoc_ = Livros::Nenhum;  // what the last closed document was
  bool cancelavel_ = false;        // the last document may still be cancelled
};

}  // namespace vorn::sim
