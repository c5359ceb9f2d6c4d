#pragma once
// A simulated classic Sweda fiscal printer on the shared side of its text
// protocol (SimProtocoloSweda: frames, replies, fixed replies, refusals,
// printing time, report blocks): its refusals (".-" + code + text + "}"),
// its link statuses (".-P"), the registers read with "27x", "28" and "29x"
// laid out as each sub-model keeps them, the tables, a small document state
// machine and the end-of-printing status.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/Contadores.h"
#include "sim/ItensVendidos.h"
#include "sim/sweda/SimProtocoloSweda.h"

namespace vorn::sim {

class SimSweda : public SimProtocoloSweda {
public:
  SimSweda();

  // Identity presets: model letter and firmware version.
  //   'A'..'E' with Versao ("0.3", "1.A", "1.1", "1.2"...): sub-models A, B, C
  //   'F': sub-model D; 'G'..'J': ST (electronic journal, version in 27H).
  void Configura(char letra, const std::string& versao);

  // Sub-model the driver should find (1 A .. 5 ST).
  int SubModelo() const;
  // The digits the printer keeps the COO in: six on the ST (the journal
  // printer, "27H"), four on the others ("271"); the reduction counter four
  // ("271").
  int DigitosCOO() const { return SubModelo() == 5 ? 6 : 4; }
  static int DigitosCRZ() { return 4; }

  // ---- identity ----
  char Letra = 'H';
  std::string Versao = "1.2";        // 27G characters 28-30
  std::string VersaoST = "01.00.05";  // 27H characters 28-39
  std::string NumECF = "001";         // characters 4-6 of register replies
  std::string NumSerie = "SW031300000000012345";
  std::string CRO = "0003";
  // The reduction counter goes round after 9999 (DigitosCRZ), as the COO
  // after its last number (DigitosCOO): a test may start them there.
  int CRZ = 42;
  std::string DataMovimento = "141226";
  std::string DataHora = "1412261000";  // ddmmyyhhnn
  bool HorarioVerao = false;
  std::string DataSwBasico = "0101250800";
  struct Proprietario {
    std::string CNPJ, IE, IM;
  };
  Proprietario Proprietarios[5];  // records H to L (empty CNPJ = blank record)
  std::string Cliche[5] = {"LOJA DE TESTE LTDA", "RUA DAS FLORES, 100", "CENTRO - SAO PAULO - SP",
                           "CNPJ 12.345.678/0001-95", "IE 123.456.789.110"};

  // ---- counters and totals ----
  int COO = 120;
  int GNF = 30;
  int GRG = 5;
  int CCF = 80;
  int CDC = 2;
  int COOInicioDia = 100;
  int64_t GrandeTotalCent = 1234567;
  int64_t VendaBrutaCent = 45678;
  int64_t CancelamentosCent[2] = {100, 50};
  int64_t DescontosCent = 230;
  int64_t AcrescimosCent = 40;
  int64_t IsencaoCent = 700, NaoTributadoCent = 800, SubstituicaoCent = 900;
  int64_t CancelamentosISSCent = 11, DescontosISSCent = 12, AcrescimosISSCent = 13;
  int64_t IsencaoISSCent = 14, NaoTributadoISSCent = 15, SubstituicaoISSCent = 16;

  // ---- tables ----
  struct Aliquota {
    char Tipo;        // 'T' or 'S'
    int Posicao;      // 1..15
    int Centesimos;   // rate in hundredths of a percent
    int64_t TotalCent = 0;
  };
  std::vector<Aliquota> Aliquotas;
  struct Forma {
    std::string Descricao;
    bool Vinculado = true;
    int64_t TotalCent = 0;
  };
  std::vector<Forma> Formas;
  // Non-fiscal slots 1..52 ("A ", "B ", 01..50): sign + description.
  std::vector<std::string> CNF;
  std::vector<int64_t> TotaisCNF;  // per slot 3..52 (index 0 = slot 3)
  std::vector<int> ContadoresCNF;
  // The printer's own slots "A " (supply) and "B " (withdrawal): booked like
  // the others, read at characters 56-87 of "277".
  int64_t TotaisABCent[2] = {0, 0};
  int ContadoresAB[2] = {0, 0};
  // Management report types 1..30 (empty = free, filled with byte 255).
  std::vector<std::string> RGs;
  std::vector<int> ContadoresRG;

  // ---- status ----
  char LetraStatus = 'C';    // 'C' closed, 'A' open, 'P' paying
  std::string Documento;     // "VENDAS", "N.FISCAL", "LEIT. X"
  std::string SubEstado = "00";
  int64_t SubtotalCent = 0;
  int64_t RestanteCent = 0;
  int64_t NaoFiscalCent = 0;
  int Itens = 0;
  // Every item sold, as decoded from its command (quantity and price in
  // thousandths, the total the printer computes from them).
  std::vector<ItemRegistrado> ItensVendidos;
  // The printer rounds the item total (sub-model A and version 1.0 of B),
  // else truncates it; an item whose total field differs is refused.
  bool ArredondaItem() const;
  char FlagX = ' ', FlagZ = ' ';
  bool PoucoPapel = false;
  bool FimPapel = false;
  bool ChequePosicionado = false;
  bool GavetaAberta = false;
  bool RelatorioComoLeituraX = false;  // "13S" opens "LEIT. X" instead of "N.FISCAL"

  // While it prints (ImprimindoAteMs), the status "23" shows a '6' and the
  // poll "271" of sub-model A a zero COO.

  // ---- refusals ----
  // Commands refused by their leading characters: the text of ".-" + code +
  // text + "}". Each refusal is used once when Vezes > 0, always when 0.
  struct Recusa {
    std::string Codigo = "0001";
    std::string Texto;
    int Vezes = 1;
  };
  std::map<std::string, Recusa> Recusas;
  // Register replies replaced as they are ("271" -> text).
  std::map<std::string, std::string> Registros;

  // ---- what the printer saw, beyond the commands and replies ----
  std::vector<int64_t> InstantesComandos;
  std::vector<bool> DTRNoQuadro;      // DTR level when each frame arrived

  // ---- the day's books beyond the registers ----
  int CuponsCancelados = 0;
  int NaoFiscaisCancelados = 0;
  int64_t NaoFiscalDiaCent = 0;  // every non-fiscal item of the day ("A ", "B " too)
  // The Z records made, each from the day's books at its moment.
  std::vector<Livros> Reducoes;

  // What the printer has booked.
  Livros LivrosDaImpressora() const override;
  // The day's totals at zero, as after a Z (counters and the grand total
  // stay as they are).
  void NovoDia();

  // Drops or raises DSR on the host side.
  void DefineDSR(bool nivel);

  // The register reply the printer would send now.
  std::string Registrador(const std::string& cmd);
  // The status reply "28".
  std::string Status28();

private:
  void Executa(const std::string& cmd) override;
  void QuadroRecebido() override;
  int64_t pagoUltimoCent_ = 0;
  int cooUltimoCupom_ = -1;  // COO of the last fiscal receipt opened

  // Moves the day's total of a rate code as sent ("T01", "S03", "F  ",
  // "FS1"...); false when the code names no rate of the printer.
  bool Lanca(const std::string& aliquota, int64_t centavos);
  static bool DeISS(const std::string& aliquota);
  // Books a non-fiscal item (negative: takes it back) in its type's slot.
  void Lanca07(const std::string& codigo, int64_t centavos);
  // Spreads a subtotal discount (negative) or surcharge over the rates of
  // the open receipt, in proportion, the rest on the last.
  void Rateia(int64_t centavos);
  void ReduzZ();
  // The COO (the reduction counter) moved to the next number.
  void AvancaCOO() { COO = ContadorSeguinte(COO, DigitosCOO()); }
  void AvancaCRZ() { CRZ = ContadorSeguinte(CRZ, DigitosCRZ()); }

  // The document open now, or the last one finished.
  struct ItemCupom {
    std::string Aliquota;
    int64_t TotalCent = 0;
    int64_t DescontoCent = 0;
    bool Cancelado = false;
  };
  Livros::Documento aberto_ = Livros::Nenhum;
  std::vector<ItemCupom> itensCupom_;
  std::map<std::string, int64_t> aliquotasCupom_;  // net per rate of the receipt
  std::map<size_t, int64_t> pagamentosCupom_;      // per payment method
  int64_t subtotalCupomCent_ = 0;                  // net of the receipt (kept after the close)
  int64_t pagoCupomCent_ = 0;
  std::map<std::string, int64_t> cnfCupom_;        // non-fiscal items per type code
  int64_t naoFiscalCupomCent_ = 0;
  // The last document finished, while the printer can still cancel it.
  enum { NadaACancelar, UltimoCupom, UltimoNaoFiscal } cancelavel_ = NadaACancelar;
};

}  // namespace vorn::sim
