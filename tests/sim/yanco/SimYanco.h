#pragma once
// A simulated Yanco printer: frames STX, four sequence digits, command, ETX
// and a 16-bit byte sum (high byte first); the handshake byte (DC4 taken, NAK
// refused); replies STX, the frame's sequence, two bytes, the data, ETX and
// the sum; two-character return codes; the status register "25", the "2D0"
// identity, the "2E" dump and the "34nnn" registers; a fiscal receipt with
// its counters, reports and the linked receipt.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimYanco : public SimImpressora {
public:
  SimYanco();
  void Recebe(const std::string& bytes) override;
  // The books in cents. The printer takes amounts in thousandths and books
  // each one in whole cents, its third decimal dropped as it is booked (a
  // percentage: of the item's cents, the fraction of a cent dropped; the
  // subtotal's discount or surcharge: shared over the rates in cents): so
  // every register, every rate and their sums agree to the cent.
  Livros LivrosDaImpressora() const override;
  static int64_t EmCentavos(int64_t mil) { return mil / 10 * 10; }
  // A day just begun (as after a Z): the day's figures at zero, the grand
  // total and the counters as they are.
  void ComecaDia();

  // The frame of a command as the host must send it, and a reply as the
  // printer sends it (both independent of the driver's code).
  static std::string Quadro(int sequencia, const std::string& cmd);
  static std::string Resposta(const std::string& sequencia, const std::string& dados);

  // ---- identity ----
  std::string NumSerie = "YA01234567";  // 10 characters
  std::string Versao = "21";
  std::string ECF = "0001";
  std::string CNPJ = "12345678000199";
  std::string IE = "111222333444";
  std::string Data = "14/12/26";
  std::string Hora = "10:00";
  bool Verao = false;

  // ---- state ----
  char Dia = '2';       // status character 3: '2' free, '3' X required, '4' blocked
  // The date of the Z that blocked the day: on a later date the printer asks
  // for the X reading that begins the new day.
  std::string DataDaReducao;
  char Recibo = '0';    // status character 11: '0' none, '2' sale, '4' payment
  // The last receipt closed can still be cancelled ("1E"): status character
  // 11 reads '1' while nothing is open. Any other document ends it.
  bool UltimoCancelavel = false;
  bool Gaveta = false;  // drawer open (status character 7 '0')
  bool PoucoPapel = false;
  bool RelatorioAberto = false;
  bool VinculadoAberto = false;
  int COO = 100, CRO = 2, CRZ = 7;
  std::vector<int> Aliquotas = {1800, 1200, 700};                      // hundredths; up to 13
  std::vector<std::string> Formas = {"DINHEIRO", "CHEQUE", "CARTAO"};  // up to 30
  // The day, in thousandths (of whole cents). The grand total moves by the gross sale (items
  // and surcharges, as they are registered); the day's gross sale (register
  // 3) is the grand total less its value at the start of the day. Rate totals
  // (by the item's code: "01".."13" the rates, "14" substitution, "15"
  // exempt, "16" not taxed) are net of discounts and cancellations. The day
  // starts at distinct non-zero figures (sales made before the test).
  int64_t SubtotalMil = 0, PagoMil = 0, GrandeTotalMil = 987654321, CanceladoMil = 0, DescontoMil = 0,
          AcrescimoMil = 0;
  int64_t GrandeTotalInicioDiaMil = 0;
  std::map<std::string, int64_t> TotaisMil;
  std::map<int, int64_t> PagamentosMil;  // by the method's position (from 1)
  int CuponsCancelados = 0;
  struct Item {
    std::string Codigo, Texto, Aliquota;
    int64_t TotalMil = 0;  // net of its own adjustment
    bool Cancelado = false;
  };
  // The open (or last) receipt's subtotal adjustment as it was spread over
  // its rates, and its payments.
  std::map<std::string, int64_t> AjusteSubtotalMil;
  std::vector<std::pair<int, int64_t>> PagamentosCupom;
  std::vector<Item> Itens;
  // Every item sold, as decoded from its command (the total in cents of the
  // thousandths the printer books).
  std::vector<ItemRegistrado> ItensVendidos;
  std::vector<std::string> Linhas;  // lines of reports and linked receipts
  std::string LeituraSerial = "LEITURA DA MEMORIA FISCAL\r\nREDUCAO 0001\r\nFIM";

  // ---- misbehaviour ----
  std::map<std::string, std::string> Erros;  // command prefix -> return code of its next reply
  int HandshakeDe = 0;                       // answer frames with this byte instead of DC4 (0 = DC4)
  int FalhasHandshake = 0;                   // ... for the next n frames only
  bool SequenciaErrada = false;              // the next reply carries another sequence
  std::string DadosForcados;                 // the next reply carries these data
  bool SoHandshake = false;                  // take every frame (DC4) and answer nothing
  int AtrasoRespostaMs = 5;                  // the printer's time to work out a reply

  // ---- what the printer saw ----
  std::vector<std::string> Comandos;    // command texts of accepted frames
  std::vector<std::string> Sequencias;  // their sequence digits

private:
  std::string Executa(const std::string& cmd);
  std::string Status() const;
  std::string Dump() const;
  // The receipt's net per rate code.
  std::map<std::string, int64_t> LiquidoPorAliquota() const;
  // The receipt taken off the books (cancelled).
  void EstornaCupom();
  std::string entrada_;
  int64_t ultimoByteMs_ = 0;
  static constexpr int64_t PausaQueDescartaMs = 500;
};

}  // namespace vorn::sim
