#pragma once
// A simulated Schalter printer: frames ESC "f" + command + negated-sum check
// byte (a wrong check byte is answered with status 79), text lines ESC "n"
// ... CR, one status byte per command, fixed-length data frames for the
// status, E0, E4, E5, register-block and table reads, EOT-ended texts for
// the serial readings; both firmware generations (version text at E4); a
// fiscal receipt, a non-fiscal receipt, reports and linked receipts with
// their counters and tables.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimSchalter : public SimImpressora {
public:
  SimSchalter();
  void Recebe(const std::string& bytes) override;
  Livros LivrosDaImpressora() const override;

  // The frame of a command as the host must send it, and a data reply.
  static std::string Quadro(const std::string& cmd);
  static std::string Dados(const std::string& cmdEDados);
  // A money text as the printer writes it ("1.234,56"), right-aligned in n.
  static std::string Dinheiro(int64_t centavos, int n);
  // Bytes of a command (NULs allowed).
  static std::string Bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

  // ---- identity ----
  std::string Versao = "3.10";         // E4 positions 31-34 ("2.04" old generation)
  std::string NumSerie = "SC01234567";  // E4 positions 36-45
  std::string NumECF = "0007";
  std::string Loja = "0003";
  std::string CNPJ = "12.345.678/0001-90";
  std::string IE = "111.222.333.444";
  uint8_t IndiceE5 = 2;  // status position 4
  std::string Data = "14/12/26";
  std::string Hora = "103000";
  std::string Movimento = "13/12/26";  // movement date of the register block

  // ---- state ----
  char Letra = 'R';        // status position 6 ("R" free)
  uint8_t Sensores = 0;    // status position 7
  char TipoDocumento = '1';  // E0 position 8
  // The COO shows in six digits (E0), the reduction counter in four: the
  // register block holds the number of the reduction to come, so it shows
  // 0000 once the 9999th is made. Each goes round to zero after its last
  // number, as does a non-fiscal type's six-digit counter.
  int COO = 120, CRO = 2, CRZ = 14, COOInicioDia = 100;
  int64_t SubtotalCent = 0, PagoCent = 0, GTCent = 123456789;
  int64_t CanceladoCent = 0, DescontoCent = 0, AcrescimoCent = 0, BrutaCent = 0;
  int64_t STCent = 1000, IsentoCent = 2000, NTCent = 3000;
  struct Item {
    std::string Comando;
    int64_t TotalCent = 0;
    bool Cancelado = false;
    int Totalizador = -1;  // rate index 0-15, 16 substitution, 17 exempt, 18 not taxed
    int CNF = -1;          // a non-fiscal item's type
  };
  std::vector<Item> Itens;
  // Every fiscal item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  std::string UltimoConsumidor;
  std::vector<std::string> Linhas;  // text lines printed
  // A fiscal receipt (or linked receipt) closed and not cancelled since: the
  // one 0xC7 cancels, even with non-fiscal receipts closed after it.
  bool UltimoFoiCupomFiscal = false;
  // The day's non-fiscal receipts (closed) and cancellations.
  int64_t NaoFiscalDiaCent = 0;
  int CuponsCancelados = 0, NaoFiscaisCancelados = 0;
  // Paid today per payment method index.
  std::map<int, int64_t> PagoDia;

  // ---- tables ----
  struct Aliquota {
    bool Programada = false;
    bool ISS = false;
    std::string Taxa;  // "18,00"
    int64_t TotalCent = 0;
  };
  std::array<Aliquota, 16> Aliquotas{};
  struct FormaPagto {
    bool Programada = false;
    bool Vinculado = false;
    std::string Descricao;
    int64_t TotalCent = 0;
  };
  std::array<FormaPagto, 20> Formas{};
  struct CNF {
    bool Programado = false;
    std::string Descricao;
    bool Vinculado = false;
    std::string Forma = "  ";
    int Contador = 0;
    int64_t TotalCent = 0;
    std::string Flags;  // D, A, C, P, V as programmed ("S" or "N" each)
  };
  std::array<CNF, 20> CNFs{};
  struct Pendente {
    bool Pendente = false;
    std::string Forma = "01";
    int64_t ValorCent = 0, Valor2Cent = 0;
    int COO = 0;
  };
  std::array<Pendente, 30> Pendentes{};
  std::string TextoLeitura = "LEITURA DA MEMORIA FISCAL\nREDUCAO 0001\nFIM\n";

  // ---- timing and misbehaviour ----
  int ImpressaoMs = 300;             // printing time of a printing command
  std::map<uint8_t, int> Erros;      // command byte -> status code of its next reply
  std::map<uint8_t, std::string> RespostasFixas;  // command byte -> raw bytes answered instead (every time)
  std::string Sobra;                 // bytes appended once after the next data reply
  // command byte -> how many of its next frames are carried out with the
  // reply lost on the line
  std::map<uint8_t, int> RespostasPerdidas;
  // command byte -> how many of its next frames are carried out with their
  // status byte spoiled on the line (it arrives as 0xFF, a code the printer
  // never sends)
  std::map<uint8_t, int> RespostasDanificadas;
  // command byte -> how many of its next frames are lost on the way: the
  // printer never takes them, nor answers.
  std::map<uint8_t, int> QuadrosPerdidos;

  // ---- what the printer saw ----
  std::vector<std::string> Comandos;  // command bytes of accepted frames (without ESC "f" and check byte)
  int StatusPedidos = 0;

private:
  void Executa(const std::string& cmd);
  void ExecutaComando(const std::string& cmd);
  void Texto(const std::string& linha);
  void Status(int codigo, int atraso = 0);
  void EnviaDados(const std::string& cmdEDados);
  void Imprime();
  int64_t RestaImprimir() const;
  std::string E0() const;
  std::string RegistroDia() const;
  // The rate or fixed total (Item::Totalizador) of a tax code as an item names it.
  int Totalizador(int codigo) const;
  // Moves a total of the day's rate or fixed totals.
  void MoveTotalizador(int totalizador, int64_t cent);
  // Net per totalizer of the open (or last) fiscal receipt.
  std::map<int, int64_t> PorTotalizador_;
  // The net and the per-totalizer net of the fiscal receipt 0xC7 cancels.
  int64_t SubtotalUltimoCupomCent_ = 0;
  std::map<int, int64_t> PorTotalizadorUltimoCupom_;
  // The fiscal receipt's payments (method, cents): a cancel takes them back
  // off their methods' totals.
  std::vector<std::pair<int, int64_t>> PagamentosCupom_;
  // Those of the fiscal receipt 0xC7 cancels (a non-fiscal receipt's
  // opening clears the ones above).
  std::vector<std::pair<int, int64_t>> PagamentosUltimoCupom_;
  void EstornaPagamentos(std::vector<std::pair<int, int64_t>>& pagamentos) {
    for (const auto& [i, v] : pagamentos) {
      Formas[static_cast<size_t>(i)].TotalCent -= v;
      PagoDia[i] -= v;
    }
    pagamentos.clear();
  }
  int64_t ImprimindoAteMs_ = 0;
  std::string entrada_;
};

}  // namespace vorn::sim
