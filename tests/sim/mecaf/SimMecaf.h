#pragma once
// A simulated Mecaf fiscal printer: commands in STX ESC "$" ... ETX frames
// without a check byte, replies STX body ETX whose body begins '+' or '-',
// then four characters echoing the command, then the data of a read or the
// two-digit code of any other command.
//
// It keeps a small fiscal state (COO, open document, receipt totals, grand
// total, counters, tables) so that receipts, reports, readings and table reads
// through the driver see a coherent printer. The older model (default) and the
// newer one (Versao holding "201") parse the item command each by its form.
//
// Misbehaviours: Silencioso, AtrasoMs, TamanhoPedaco, PausaPedacoMs, Baud as
// the framework does them; NakProximos refuses the next frames with code 12
// without acting on them; CorrompeProximoCheck loses the ETX of the next reply
// (there is no check byte), so that reply never completes. A frame whose ETX
// is lost on the way in is abandoned, unanswered, when the next frame begins.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimMecaf : public SimImpressora {
public:
  SimMecaf();
  void Recebe(const std::string& bytes) override;
  Livros LivrosDaImpressora() const override;

  // The frame of a command, as the host must send it.
  static std::string Quadro(const std::string& cmd);
  bool Novo() const;

  // ---- identity ----
  std::string Versao = "V110.05";  // register 47 (7 characters)
  std::string NumSerie = "MC00012345";
  int NumECF = 7;
  std::string CNPJ = "12.345.678/0001-95";
  std::string IE = "123.456.789.110";
  std::string DataHora = "14/12/26 10:00:00";
  // Register 83 as the printer writes it ("dd/mm/yy" or "ddmmyy").
  std::string DataMovimento = "14/12/26";

  // ---- fiscal state ----
  int COO = 1234;
  int CRO = 3;
  int CRZ = 40;
  int GNF = 20;
  int COOInicioDia = 1200;
  // 0 free, 1 fiscal receipt, 2 non-fiscal, 3 linked voucher, 4 report
  int Documento = 0;
  int Itens = 0;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  int64_t SubtotalCent = 0;
  int64_t PagoCent = 0;   // paid, the change included
  int64_t TrocoCent = 0;  // the change, once the closing payment settled it
  bool Subtotalizado = false;
  int64_t GrandeTotalCent = 1000000;
  int64_t VendaBrutaCent = 500000;
  int64_t DescontoCent = 0, AcrescimoCent = 0, CanceladoCent = 0;
  // The day's exempt, not-taxed and substitution totals (registers 32-34).
  int64_t IsentoCent = 0, NaoTributadoCent = 0, SubstituicaoCent = 0;
  // The items of the open (or last) receipt: the fiscal ones with their
  // totalizer (rate 0-15, 16 exempt, 17 not taxed, 18 substitution), the
  // non-fiscal ones with their type (16-31).
  struct ItemCupom {
    int Totalizador = -1;
    int64_t Bruto = 0, Liquido = 0;
    bool Cancelado = false;
  };
  std::vector<ItemCupom> ItensCupom;
  // The fiscal receipt's payments (method, cents): a cancel takes them back
  // off their methods' totals.
  std::vector<std::pair<size_t, int64_t>> PagamentosCupom;
  int64_t BrutoCupom = 0;  // the receipt's gross sale (items, surcharge)
  bool UltimoCancelavel = false;  // "14" on a free printer cancels the last receipt
  int CuponsCancelados = 0, NaoFiscaisCancelados = 0;
  int64_t NaoFiscalDiaCent = 0;
  bool ZHoje = false;       // bit 2 of A
  bool RequerZ = false;     // bit 5 of A
  bool RequerX = false;     // bit 7 of B
  bool HorarioVerao = false;
  bool Arredonda = false;
  bool PoucoPapel = false;  // code 01 on commands and the sensor bit
  bool Gaveta = false;
  bool Cheque = false;
  // Rates ×100 (16), ISS flags, their totals in cents.
  std::vector<int> Aliquotas;
  std::vector<bool> ISS;
  std::vector<int64_t> TotaisAliquota;
  // Payment methods (0-15) and non-fiscal types (16-31): descriptions, totals.
  std::vector<std::string> Descricoes;
  std::vector<int64_t> TotaisTabela;
  // The error code the next command gets (0: none).
  int ErroProximo = 0;
  // The body the next command gets instead of its own, without being carried
  // out (a damaged reply, or another command's); empty: none.
  std::string CorpoProximo;
  // The text of the serial fiscal-memory reading, and whether it follows the
  // "+" at once instead of after the four characters of command echo the
  // other replies carry.
  std::string TextoLeitura = "LEITURA DA MEMORIA FISCAL\nZ 0001";
  bool LeituraSemEco = false;

  // What the printer saw and said.
  std::vector<std::string> Comandos;
  std::vector<std::string> Respostas;
  // Frames abandoned unfinished (their ETX never came before the next frame).
  std::vector<std::string> Abandonados;

private:
  void Processa(const std::string& cmd);
  std::string Executa(const std::string& cmd);
  std::string Registro(int n) const;
  int64_t& Totalizador(int t);
  void EstornaTotalizadores();
  std::string Status() const;
  std::string Ok(const std::string& cmd) const;
  std::string Dado(const std::string& cmd, const std::string& dado) const;
  std::string Erro(const std::string& cmd, int codigo) const;
  void Envia(const std::string& corpo);
  std::string buffer_;
};

}  // namespace vorn::sim
