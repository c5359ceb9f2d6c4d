#pragma once
// A simulated Daruma fiscal printer, speaking one of the three command sets:
// the electronic-journal set (FS, class letter, command byte, fields split by
// 0xFF, an XOR check byte with a NUL after ESC, FS or GS; numbered registers
// read with FS "R" 0xC8), or the FS345 and FS2000 sets (ESC, command byte,
// fixed fields, CR). Every reply is ':' ... CR; long reports end 0xFF CR.
//
// It keeps the printer's books: counters, the open (or last) receipt item by
// item, and the day's figures (gross sale, rate totals net of discounts and
// cancellations, discounts, surcharges, cancellations, non-fiscal totals,
// payments by method, grand total). Every command it accepts moves them as the
// printer's move; a Z reduction keeps the day's record (register 140 on the
// journal set) and starts a new day. Replies are built at the positions the
// driver reads; everything else is filler.
//
// How the books move (the rules the day file is checked against):
// - an item adds its total (quantity x price, truncated to cents on the
//   journal and FS2000 sets, rounded or truncated on the FS345 set as its
//   rounding setting says) to the gross sale, the grand total and its rate;
//   an item discount comes off the rate into the discounts, a surcharge goes
//   onto the rate, into the surcharges and, as the gross sale the grand total
//   counts, into both;
// - an item cancelled (whole or part) takes what is left of it off its rate
//   into the cancellations; a cancelled item discount goes back onto the rate
//   and out of the discounts; a cancelled surcharge comes off the rate into
//   the cancellations (the grand total never goes back);
// - a subtotal discount or surcharge is spread over the receipt's rates in
//   proportion, the last rate taking the remainder, and is cancelled the same
//   way; a receipt cancelled takes its net off its rates into the
//   cancellations and its payments off their methods;
// - so the gross sale is always the rates plus the discounts plus the
//   cancellations, as the Z record's gross sale is made;
// - payments are booked per method as given (change is not taken off).
//
// Misbehaviours: Silencioso, AtrasoMs, TamanhoPedaco, PausaPedacoMs, Baud as
// the framework does them; NakProximos answers the next frames with code 35
// (the printer asks for the command again); CorrompeProximoCheck garbles the
// next reply (its ':' is lost, so it never completes). A frame whose check
// byte is wrong (or whose CR is lost) is never whole, so it gets no answer;
// after MsFimDeQuadro of silence the printer drops it, and the next command is
// answered as usual.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/Contadores.h"
#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimDaruma : public SimImpressora {
public:
  enum class Conjunto { MFD, FS345, FS2000 };

  SimDaruma();
  // Presets: an FS-600 (electronic journal), an FS-345 (or FS-315 with
  // versao "315"), an FS-2000.
  void ConfiguraMFD(const std::string& codigoModelo = "010053");
  void ConfiguraFS345(const std::string& id = ":10043");
  void ConfiguraFS2000();

  void Recebe(const std::string& bytes) override;
  Livros LivrosDaImpressora() const override;

  // The frame of a command, as the host must send it.
  static std::string Quadro(const std::string& cmd);

  Conjunto Set = Conjunto::MFD;
  // ---- identity ----
  std::string CodigoModelo = "010053";  // register 82
  std::string Firmware = "010500";      // register 83
  std::string Decimais = "32";          // register 139: quantity, price
  std::string Identificacao = ":10043";  // ESC 0xC3 reply (FS345/FS2000)
  // The FS345 set's firmware, as the identification gives it.
  int FirmwareFS345() const;
  // The digits the set keeps the COO in (six on every set: register 26, the
  // state replies, the Z record) and the reduction counter in (four on the
  // journal and FS345 sets: register 24, the counters reply, the Z record;
  // six on the FS2000's counters reply).
  int DigitosCOO() const { return 6; }
  int DigitosCRZ() const { return Set == Conjunto::FS2000 ? 6 : 4; }
  std::string NumSerie = "DR0106BR000000012345";
  std::string NumECF = "0001";
  std::string CNPJ = "12.345.678/0001-95";
  std::string IE = "123.456.789.110";
  std::string IM = "9876543";
  std::string Cliche = "LOJA DE TESTE LTDA";
  std::string DataHora = "14122026100000";  // ddmmyyyyhhnnss
  bool Cortador = true;                      // register 113
  bool HorarioVerao = false;
  bool Arredonda = false;

  // ---- fiscal state ----
  // The COO and the reduction counter go round after their last number, at
  // the width of the field the set shows them in (DigitosCOO, DigitosCRZ): a
  // test may start them there.
  int COO = 1234;
  int CCF = 100;
  int GNF = 20;
  int GRG = 5;
  int CDC = 2;
  int CRO = 3;
  int CRZ = 40;
  int COOInicioDia = 1200;
  // 0 free, 1 fiscal receipt, 2 non-fiscal, 3 linked voucher, 4 report
  int Documento = 0;
  int Fase = 0;  // fiscal receipt: 1 sale, 2 subtotal, 3 payment
  int Itens = 0;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  int64_t SubtotalCent = 0;
  int64_t PagoCent = 0;
  // The day: the grand total moves by the gross sale; the gross sale is the
  // grand total less its value at the start of the day. The day's books start
  // at distinct non-zero values (sales made before the test).
  int64_t GrandeTotalCent = 1000000;
  int64_t GrandeTotalInicioDiaCent = 1000000 - 8725;
  int64_t CanceladoCent = 456;    // ICMS cancellations of the day
  int64_t DescontoCent = 123;     // ICMS discounts of the day
  int64_t AcrescimoCent = 78;     // ICMS surcharges of the day (in the rates too)
  int64_t CanceladoISSCent = 0;
  int64_t DescontoISSCent = 0;
  int64_t AcrescimoISSCent = 0;
  // Tax substitution, exempt and not taxed: "F", "I", "N" (ICMS) and "FS",
  // "IS", "NS" (ISS).
  std::map<std::string, int64_t> Outras;
  int CuponsCancelados = 0;  // fiscal receipts cancelled today
  bool Bloqueada = false;
  bool RequerZ = false;
  bool RequerX = false;  // FS345/FS2000: the day's first X reading is missing
  bool Gaveta = false;
  bool PoucoPapel = false;
  char EstadoFS345 = 0;  // forces [8] of the FS345 state reply when set
  // FS345/FS2000 sets: the non-fiscal item opens a receipt (Documento 2) that
  // the payment of its value finishes; the receipt cancel then reaches the
  // open one, and with nothing open the last fiscal receipt.
  int64_t NaoFiscalCent = 0;
  int NaoFiscaisCancelados = 0;
  int UltimosCuponsCancelados = 0;

  // The open receipt (or the last one), item by item.
  struct ItemCupom {
    std::string Tot;  // the totalizer: a rate's slot "01".."16", or "F", "I", "N", "FS", "IS", "NS"
    ItemRegistrado Item;
    bool Arredonda = false;
    int64_t BrutoCent = 0;       // as registered
    int64_t DescontoCent = 0;    // its discount (still given)
    int64_t AcrescimoCent = 0;   // its surcharge (still given)
    int64_t QtdCancelada = 0;    // in the item's quantity decimals
    int64_t CanceladoCent = 0;
    bool Cancelado = false;
  };
  std::vector<ItemCupom> Cupom;
  // The subtotal adjustment of the receipt, per totalizer as it was spread.
  std::map<std::string, int64_t> DescontoSubtotal, AcrescimoSubtotal;
  // Payments of the receipt by method index.
  std::vector<std::pair<std::string, int64_t>> PagamentosCupom;
  // The last document the printer finished: 1 a fiscal receipt, 2 a
  // non-fiscal receipt that a cancel still reaches; 0 anything else.
  int UltimoDocumento = 0;
  // Journal set non-fiscal receipt: its type entries and payments.
  std::vector<std::pair<std::string, int64_t>> ItensNaoFiscal;
  int64_t NaoFiscalPagoCent = 0;

  // Tables (index -> description); rates as "T1800" style entries.
  // A table entry sits in the slot its index names: "01" slot 1 (MFD), "A"
  // or "a" slot 1 (FS345), payment "51" slot 17 (FS2000).
  struct Aliquota { std::string Indice; bool ISS; int Centesimos; int64_t TotalCent = 0; };
  std::vector<Aliquota> Aliquotas;
  struct Forma { std::string Indice; std::string Descricao; bool Vinculado; int64_t TotalCent; };
  std::vector<Forma> Formas;
  std::vector<Forma> NaoFiscais;   // general types
  std::vector<Forma> Vinculados;   // FS345 linked-voucher types
  std::vector<Forma> Relatorios;   // MFD management reports

  // The record of the last Z reduction (register 140); before the first Z of
  // the simulation, a record of an earlier day made from the tables.
  std::string RegistroZ;

  // Registers the test sets by hand (win over the computed ones).
  std::map<int, std::string> Registros;
  // Text of the long reports (readings to text).
  std::string TextoRelatorio = "LEITURA\r\nLINHA 2\r\n";

  // ---- printing ----
  int MsPorImpressao = 300;         // how long a printing command prints
  int64_t ImprimindoAteMs = 0;
  bool ImprimeParaSempre = false;  // never ends printing

  // ---- faults the test asks for ----
  int ErroProximos = 0;  // the next n commands answer this error
  int CodigoErro = 0;
  int CodigoEstendido = 0;

  // Bytes added after every reply (a printer that ends its lines CR LF).
  std::string SufixoResposta;
  // Called with each command before it is answered (tests arm faults here).
  std::function<void(const std::string& cmd)> AoReceber;

  // ---- what the printer saw ----
  std::vector<std::string> Comandos;   // commands without check byte / CR
  std::vector<std::string> Respostas;  // what was answered to each frame
  std::vector<std::string> Descartados;  // unfinished frames dropped unanswered

  // How long the line may stay silent inside a frame before the printer drops
  // what it has of it.
  int MsFimDeQuadro = 500;

  // Drops or raises CTS on the host side (the printer not ready).
  void DefineCTS(bool nivel) {
    if (canal_) canal_->DefineCTS(nivel);
  }

  // Builds a reply of `tamanho` characters of filler with values at positions.
  static void Poe(std::string& r, int pos, const std::string& valor);
  static std::string Centavos(int64_t c, int digitos);

private:
  void Trata(const std::string& quadro);
  std::string Executa(const std::string& cmd);
  std::string ExecutaMFD(const std::string& cmd);
  std::string ExecutaESC(const std::string& cmd);
  std::string Registro(int n);
  std::string Erro(int codigo, int estendido = 0) const;
  std::string Ok() const;
  std::string Longo() const;
  bool Imprimindo() const;
  void Imprime();
  void FechaCupom();
  int64_t Valor(const std::string& texto) const;
  std::string StatusESC();
  // The item total rule of the set: the FS345 follows its rounding setting,
  // the others truncate.
  bool ArredondaItem() const;
  // A totalizer's day total (a rate's, or one of Outras) and whether it is ISS.
  int64_t& TotalDe(const std::string& tot);
  bool TotISS(const std::string& tot) const;
  // The totalizer an item's rate code names ("" when the printer has none).
  std::string TotDoCodigo(const std::string& codigo) const;
  // An item sold: books it; `ajuste` the adjustment field of its set.
  std::string RegistraItem(const std::string& codigo, ItemRegistrado item, char tipoAjuste, bool percentual,
                           int64_t ajuste);
  std::string CancelaItem(int numero);
  std::string CancelaItemParcial(int numero, int64_t qtd);
  std::string CancelaAjusteItem(int numero);
  std::string AjusteSubtotal(bool acrescimo, int64_t valor);
  std::string CancelaAjusteSubtotal(bool acrescimo);
  // A payment of the receipt (false: the method is not programmed).
  bool Paga(const std::string& indice, int64_t valor);
  Forma* FormaDe(const std::string& indice);
  // The receipt's net per totalizer.
  std::map<std::string, int64_t> LiquidoPorTot() const;
  // Cancels a fiscal receipt (open, or the last one) in the books.
  void EstornaCupom();
  void EstornaNaoFiscal();
  // The day's Z record (register 140) from the books.
  std::string RegistroZDoDia() const;
  std::string RegistroZAnterior() const;
  // The day-file code of a rate ("01T1800").
  std::string CodigoTotalizador(const Aliquota& a) const;
  // The grand total at the start of the day that makes the gross sale the
  // books' (after the tables are set).
  void AcertaInicioDia();

public:
  // A day just begun (as after a Z): the day's figures at zero, the grand
  // total and the counters as they are.
  void ComecaDia();

private:
  // The operations the FS345 and FS2000 sets share under other command bytes.
  enum class OpESC {
    Outra, Subtotal, Pagamento, FechaCupom, CancelaCupom, LeituraX, ReducaoZ, LeituraMemoria,
    AbreRelatorio, AbreVinculado, Linha, FechaRelatorio, NaoFiscal
  };
  OpESC OperacaoESC(char b) const;
  // A printing command carried out: Ok.
  std::string Imprimiu();
  // The COO moved to the next number; the reduction counter likewise.
  void AvancaCOO();
  void AvancaCRZ();
  // A document of kind `documento` opened (a new COO), or the open one closed.
  std::string AbreDocumento(int documento);
  std::string FechaDocumento();
  // A fiscal receipt opened (a new COO, nothing sold yet), cancelled, or the
  // day closed by a Z reduction.
  void AbreCupom();
  std::string CancelaCupom();
  std::string ReducaoZ();
  std::string entrada_;
  int64_t ultimoByteMs_ = 0;
  bool emFS_ = false;  // the command being answered is an FS command
};

}  // namespace vorn::sim
