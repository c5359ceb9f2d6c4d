#pragma once
// A simulated Urano fiscal printer: commands ESC "f" + text ended by "XXXXX",
// replies one status character ('!' done, 'W' done with paper low, any other
// an error) followed by the data of a read; the state query "23XXXXX" and the
// "27" commands answer raw. Registers ("24" + two digits) answer 21 bytes.
//
// It keeps a small fiscal state (COO, open document, receipt totals, grand
// total, counters, tables) so that receipts, reports, readings and table
// reads through the driver see a coherent printer.
//
// Misbehaviours: Silencioso, AtrasoMs, TamanhoPedaco, PausaPedacoMs, Baud as
// the framework does them; NakProximos answers the next commands with status
// 39h (transmission time-out) without acting on them; CorrompeProximoCheck
// loses the last byte of the next reply (there is no check byte), so that
// reply never completes.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimUrano : public SimImpressora {
public:
  SimUrano();
  void Recebe(const std::string& bytes) override;
  Livros LivrosDaImpressora() const override;
  static std::string Quadro(const std::string& cmd);

  // ---- identity ----
  std::string Versao = "01.05";
  std::string NumSerie = "UR0000012345";
  std::string NumECF = "0003";
  std::string CNPJ = "12.345.678/0001-95";
  std::string IE = "123.456.789.110";
  std::string Data = "14/12/26";
  std::string Hora = "10:00:00";

  // ---- fiscal state ----
  int COO = 500;
  int CRO = 2;
  int CRZ = 30;
  int GNF = 10;
  int COOInicioDia = 480;
  // 0 free, 1 sale, 2 payment, 3 report or linked voucher, 4 non-fiscal
  // receipt. A non-fiscal receipt goes through the sale's payment, close and
  // cancel, and the state query shows it as a sale ("w") or, once paid, a
  // payment ("x").
  int Documento = 0;
  int Itens = 0;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  int64_t SubtotalCent = 0;
  int64_t PagoCent = 0;
  int64_t GrandeTotalCent = 2000000;
  int64_t CanceladoCent = 0, DescontoCent = 0, AcrescimoCent = 0, IsentoCent = 0;
  int64_t NaoTributadoCent = 0, SubstituicaoCent = 0;  // registers 14 and 15
  // Register 32: the grand total at the last Z (the day's gross sale is the
  // grand total less it).
  int64_t VendaBrutaDescontoCent = 2000000 - 12345;
  // The items of the open (or last) receipt: the totalizer (rate 0-6, 16
  // substitution, 17 exempt, 18 not taxed; -1 non-fiscal), gross and net.
  struct ItemCupom {
    int Totalizador = -1;
    int64_t Bruto = 0, Liquido = 0;
    bool Cancelado = false;
  };
  std::vector<ItemCupom> ItensCupom;
  // The fiscal receipt's payments (method, cents): a cancel takes them back
  // off their methods' totals.
  std::vector<std::pair<size_t, int64_t>> PagamentosCupom;
  void EstornaPagamentos() {
    for (const auto& [f, v] : PagamentosCupom) TotaisForma[f] -= v;
    PagamentosCupom.clear();
  }
  int64_t BrutoCupom = 0;
  // "081" cancels the last fiscal receipt (a printer of the bench starts with
  // one behind it).
  bool UltimoCancelavel = true;
  int CuponsCancelados = 0, NaoFiscaisCancelados = 0;
  int64_t NaoFiscalDiaCent = 0;
  bool RequerZ = false;
  bool Bloqueada = false;
  bool PoucoPapel = false;
  // The text of register 34 + n (tax rates), 42 + n (payment methods), 62 + n
  // (non-fiscal types), and the totals (cents) of 06 + n and 52 + n.
  std::vector<std::string> Taxas;
  std::vector<int64_t> TotaisTaxa;
  std::vector<std::string> Formas;
  std::vector<int64_t> TotaisForma;
  std::vector<std::string> NaoFiscais;
  // The status character of the next command (0: none).
  char ErroProximo = 0;
  // The raw reply of the paper sensor ("271XXXXX"), when not empty.
  std::string RespostaPapel;
  // The raw reply of the state query ("23XXXXX"), when not empty (a damaged
  // or unknown state letter).
  std::string RespostaEstado;
  // The text of the serial fiscal-memory reading.
  std::string TextoLeitura = "LEITURA DA MEMORIA FISCAL\r\nZ 0001\r\n";

  std::vector<std::string> Comandos;
  std::vector<std::string> Respostas;
  // How long a command may stop arriving before the printer drops what it
  // holds of it.
  int PrazoTransmissaoMs = 1000;

private:
  void Processa(const std::string& cmd);
  std::string Executa(const std::string& cmd);
  std::string Registro(int n) const;
  char Status() const;
  int64_t& Totalizador(int t);
  void EstornaTotalizadores();
  void Envia(const std::string& r);
  std::string buffer_;
  // When the last bytes of an unfinished command came: the printer drops a
  // command that stops arriving for longer than its transmission time-out
  // (a terminator spoiled on the way would otherwise glue the fragment to
  // the next command, and the printer would refuse it as unknown).
  int64_t ultimoByteMs_ = 0;
};

}  // namespace vorn::sim
