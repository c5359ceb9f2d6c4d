#pragma once
// Tables, counters, totals and readings of a simulated Bematech printer: the
// tax rates (0x1A, information 29, programming 0x07), payment methods
// (information 32, "G"), management report types (information 51, "R"),
// non-fiscal receipt types (information 33, "("), the counters and totals of
// the information variables, the register dump ("W" and 0x1B), the record of
// the last Z reduction (">7"), the X and Z readings (0x06, 0x05), the
// fiscal-memory readings printed and to text (0x08), the X reading to text
// ("E") and the journal reading to text (">E").
//
// The figures come from the receipts SimBematechDocumentos keeps: the day's
// totals are those of the receipts that ended since the last reduction, and a
// reduction (0x05) writes them into the fiscal memory and the Z record.
//
// Use: SimBematech impressora; SimBematechDocumentos docs(impressora);
// SimBematechTabelas tabelas(impressora, docs); its handlers go into
// impressora.Comandos ("#" is wrapped: the information variables it does not
// know, and those set by hand in impressora.Informacoes, keep their answer).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"

namespace vorn::sim {

class SimBematechTabelas {
public:
  using Resposta = SimBematech::Resposta;

  static constexpr uint8_t St2AliquotasLotadas = 0x08;  // "Capacidade de alíquotas programáveis lotada"

  SimBematechTabelas(SimBematech& impressora, SimBematechDocumentos& documentos);
  ~SimBematechTabelas();
  SimBematechTabelas(const SimBematechTabelas&) = delete;
  SimBematechTabelas& operator=(const SimBematechTabelas&) = delete;

  // ---- tax rates: position i (1 to 16) is Aliquotas[i - 1] ----
  struct Aliquota {
    int Centesimos = 0;  // 1800 = 18,00 %
    bool ISS = false;
  };
  std::vector<Aliquota> Aliquotas;
  // Programs a rate as 0x07 does (the receipts may then use its code);
  // returns its position, 0 when the table is full.
  int ProgramaAliquota(int centesimos, bool iss);

  // ---- counters kept here (the documents' counters live in the documents) ----
  // The reduction counter answers in four digits (two BCD bytes) and goes
  // round to zero after 9999.
  static constexpr int DigitosCRZ = 4;
  int CRZ = 0;
  int CRO = 1;
  // The day begins after the reduction `crz`, which was document `coo` and
  // left the grand total at `grandeTotal` cents: the counters and the last
  // reduction's record agree.
  void ComecaDiaApos(int crz, int coo, int64_t grandeTotal);
  // Counters of the management report types, by 2-digit index.
  std::map<std::string, int> ContadoresRelatorio;

  // ---- reductions ----
  struct Reducao {
    int CRZ = 0;
    int COO = 0;                    // the reduction's own COO
    std::string Data = "000000";    // movement date, ddmmyy
    int64_t GrandeTotal = 0;        // cents, after the reduction
    int64_t Cancelamentos = 0;
    int64_t Descontos = 0;
    int64_t Acrescimos = 0;
    std::array<int64_t, 16> Aliquotas{};
    int64_t Isencao = 0;
    int64_t NaoTributado = 0;
    int64_t Substituicao = 0;
    std::array<int64_t, 9> NaoFiscais{};  // non-fiscal types 1 to 9
    int64_t VendaBruta() const;
  };
  // What ">7" answers (the reduction before the first one here: the grand
  // total and COO the printer started with).
  Reducao UltimaReducao;
  // Every reduction, oldest first (the fiscal memory).
  std::vector<Reducao> MemoriaFiscal;
  // The 308 bytes of a reduction record as ">7" sends them.
  static std::string RegistroZ(const Reducao& r);
  // The totals of the day so far, in the form of a reduction (not stored).
  Reducao TotaisDoDia() const;
  // The printer's books (SimImpressora::LivrosDaImpressora).
  Livros LivrosDaImpressora() const;
  // Adds n reductions with made-up figures to the fiscal memory (a long
  // reading); the last becomes UltimaReducao.
  void AcrescentaReducoes(int n);
  // After a reduction the printer is blocked until the next day (bit 3 of
  // information 17).
  bool BloqueiaAposZ = true;

  // ---- the register dump ----
  // 436 bytes ("W") or 219 (0x1B): sixteen rate totals of 7 bytes, then the
  // ICMS and ISSQN totals, in packed BCD.
  std::string Registradores(size_t tamanho) const;

  // ---- readings ----
  struct VersaoSoftware {
    std::string Versao;    // "01.03.00"
    std::string DataHora;  // "dd/mm/yyyy hh:nn:ss"
  };
  // Versions of the basic software the fiscal-memory reading lists.
  std::vector<VersaoSoftware> SoftwareBasico;
  // Commands of the readings received (after ESC), in order.
  std::vector<std::string> Leituras;
  // Printing time of each reading.
  int MsLeituraX = 3000;
  int MsReducaoZ = 5000;
  int MsLeituraMemoria = 8000;
  // Processing time before the reply of a printed reading.
  int AtrasoLeituraMs = 0;
  // A reading to text stops after this many bytes of its text and says no
  // more (-1: the whole text and ETX).
  int CortaLeituraEm = -1;

  // The texts the readings to text send.
  std::string TextoLeituraX() const;
  std::string TextoMemoriaFiscal(const std::vector<Reducao>& reducoes, bool simplificada) const;
  std::string TextoMFD(int cooInicial, int cooFinal) const;
  // The reductions of a fiscal-memory reading by counters or by dates.
  std::vector<Reducao> ReducoesPorCRZ(int inicial, int final) const;
  std::vector<Reducao> ReducoesPorData(const std::string& ddmmyyInicial, const std::string& ddmmyyFinal) const;

  // Money in cents as the readings print it ("1.234,56" without the thousands dot).
  static std::string Dinheiro(int64_t centavos);

private:
  bool Informacao(int n, std::string& dados) const;
  int64_t TotalNaoFiscal(int tipo) const;
  int ContadorNaoFiscal(int tipo) const;
  int UltimoItem() const;
  Resposta Texto(const std::string& texto) const;
  Resposta Recusa(uint8_t st1, uint8_t st2) const;
  bool DocumentoAberto() const;

  Resposta LeAliquotas(const std::string& cmd);
  Resposta ProgramaAliquotaCmd(const std::string& cmd);
  Resposta ProgramaFormaPagamento(const std::string& cmd);
  Resposta ProgramaRelatorio(const std::string& cmd);
  Resposta ProgramaNaoFiscal(const std::string& cmd);
  Resposta LeRegistradores(const std::string& cmd);
  Resposta LeRegistroZ(const std::string& cmd);
  Resposta NumCupom(const std::string& cmd);
  Resposta Subtotal(const std::string& cmd);
  Resposta LeituraX(const std::string& cmd);
  Resposta LeituraXSerial(const std::string& cmd);
  Resposta ReducaoZ(const std::string& cmd);
  Resposta LeituraMemoria(const std::string& cmd);
  Resposta LeituraMFD(const std::string& cmd);

  SimBematech& imp_;
  SimBematechDocumentos& docs_;
  size_t inicioDia_ = 0;          // first receipt of the day in docs_.Cupons
  int64_t canceladoInicioDia_ = 0;
};

}  // namespace vorn::sim
