#pragma once
// Printer simulation for tests. A simulated printer (SimImpressora) speaks the
// printer's side of a protocol. It is reached either through the scripted
// in-process line (LinhaScript, a SerialPort) in simulated time
// (RelogioSimulado), or through a pseudo-terminal (SimPty) in real time.
//
// The scripted line and the simulated clock form a small discrete-event
// simulation: the simulator answers a written frame by scheduling bytes at
// simulated times; a read that waits up to N ms advances the clock to the next
// scheduled byte or by N ms, whichever comes first; Sleep advances the clock
// and lets the simulator act.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Relogio.h"
#include "platform/Serial.h"

namespace vorn::sim {

// ---- simulated clock ----
class RelogioSimulado : public Relogio {
public:
  // Starts at the given moment (default: 2026-12-14 10:00:00).
  explicit RelogioSimulado(TDateTime inicio = 0);
  TDateTime Agora() override;
  void Dorme(int ms) override;
  int64_t AgoraMs() const { return agoraMs_; }
  // Runs `acao` when the clock reaches `emMs` (absolute simulated ms).
  void Agenda(int64_t emMs, std::function<void()> acao);
  // Advances to `ms`, running every event due on the way, in order.
  void AvancaAte(int64_t ms);
  // Time of the next pending event, or -1.
  int64_t ProximoEvento() const;

private:
  TDateTime inicio_;
  int64_t agoraMs_ = 0;
  uint64_t seq_ = 0;
  std::multimap<std::pair<int64_t, uint64_t>, std::function<void()>> eventos_;
};

class SimImpressora;

// Where a simulator's bytes go (the scripted line, or the pty thread).
class CanalHost {
public:
  virtual ~CanalHost() = default;
  // Delivers bytes to the host after atrasoMs, one byte every msPorByte (0 =
  // all at once).
  virtual void Entrega(const std::string& bytes, int atrasoMs, double msPorByte) = 0;
  // Modem lines the printer drives.
  virtual void DefineCTS(bool nivel) = 0;
  virtual void DefineDSR(bool nivel) = 0;
  // Current simulated (or real) time in ms.
  virtual int64_t AgoraMs() = 0;
  // The simulator is being destroyed: forget it.
  virtual void SimuladorRemovido(SimImpressora*) {}
};

// ---- the printer's books ----
// What a simulated printer has booked, in whole cents, read straight from the
// simulator (never through a driver): the tests compare the driver, the
// receipt mirror and the RFD day file with it, so a fault in any of them
// shows. Each command the simulator accepts moves these figures the way the
// printer's own do; a figure the printer does not keep is -1 (counters) or
// absent (maps).
struct Livros {
  bool Conhecidos = false;  // false: this simulator keeps no books
  // Counters.
  int64_t COO = -1, CCF = -1, GNF = -1, CRO = -1, CRZ = -1;
  // The document open now.
  enum Documento { Nenhum, CupomFiscal, NaoFiscal, Relatorio, Vinculado } Aberto = Nenhum;
  // The open receipt, or the last one when none is open: items registered
  // (cancelled ones included), items cancelled, net subtotal (after item and
  // subtotal discounts, surcharges and cancellations), amount paid.
  int Itens = 0;
  int ItensCancelados = 0;
  int64_t SubtotalCent = 0;
  int64_t PagoCent = 0;
  // The day, since the last Z. The gross sale counts every item registered,
  // before cancellations and discounts; the rate totals are net of them.
  int64_t GrandeTotalCent = 0;
  int64_t VendaBrutaCent = 0;
  int64_t DescontosCent = 0;       // ICMS discounts (items and subtotals)
  int64_t AcrescimosCent = 0;      // ICMS surcharges
  int64_t CancelamentosCent = 0;   // ICMS cancellations (items and receipts)
  int64_t NaoFiscalCent = 0;       // non-fiscal receipts of the day
  int CuponsCancelados = 0;        // fiscal receipts cancelled today
  int NaoFiscaisCancelados = 0;    // non-fiscal receipts cancelled today
  // The day's totalizers as the printer's Z would give them, by the day
  // file's totalizer code ("01T1800", "F1", "I1", "N1", "DT", "AT", "Can-T").
  std::map<std::string, int64_t> Totalizadores;
  // Paid per payment method of the day, by the method's description.
  std::map<std::string, int64_t> PagamentosCent;
};

// The counters and money every simulator that keeps them under the usual
// names fills alike; the gross sale, the open document, the non-fiscal
// total and the totalizers are each printer's own.
template <class S>
Livros LivrosComuns(const S& s) {
  Livros l;
  l.Conhecidos = true;
  l.COO = s.COO;
  l.CRO = s.CRO;
  l.CRZ = s.CRZ;
  l.GNF = s.GNF;
  l.SubtotalCent = s.SubtotalCent;
  l.PagoCent = s.PagoCent;
  l.GrandeTotalCent = s.GrandeTotalCent;
  l.DescontosCent = s.DescontoCent;
  l.AcrescimosCent = s.AcrescimoCent;
  l.CancelamentosCent = s.CanceladoCent;
  l.CuponsCancelados = s.CuponsCancelados;
  l.NaoFiscaisCancelados = s.NaoFiscaisCancelados;
  return l;
}

// The receipt's items (each with Cancelado), cancelled ones included.
template <class Itens>
void ContaItensDosLivros(Livros& l, const Itens& itens) {
  l.Itens = static_cast<int>(itens.size());
  for (const auto& i : itens)
    if (i.Cancelado) ++l.ItensCancelados;
}

// ---- the printer side ----
class SimImpressora {
public:
  SimImpressora() = default;
  SimImpressora(const SimImpressora&) = delete;
  SimImpressora& operator=(const SimImpressora&) = delete;
  // Tells every channel that still points here (lines may outlive it).
  virtual ~SimImpressora();

  // Bytes the host wrote. Implementations parse frames and call Responde.
  virtual void Recebe(const std::string& bytes) = 0;
  // What the printer has booked (Conhecidos false: not kept).
  virtual Livros LivrosDaImpressora() const { return {}; }
  // The host changed DTR/RTS (recorded by the line; printers may react).
  virtual void MudouDTR(bool) {}
  virtual void MudouRTS(bool) {}

  void Conecta(CanalHost* canal) { canal_ = canal; }
  CanalHost* Canal() const { return canal_; }
  // Channels holding a pointer to this simulator register here, so that its
  // destruction reaches them (SimuladorRemovido).
  void RegistraCanal(CanalHost* c);
  void RemoveCanal(CanalHost* c);

  // ---- misbehaviour, for the tests ----
  int NakProximos = 0;          // answer NAK to the next n frames
  bool Silencioso = false;      // answer nothing
  int AtrasoMs = 0;             // latency before every answer
  int TamanhoPedaco = 0;        // send replies in pieces of this size (0 = whole)
  int PausaPedacoMs = 0;        // pause between pieces
  bool CorrompeProximoCheck = false;  // corrupt the check byte of the next reply
  int Baud = 0;                 // pace bytes at this rate (0 = instant)

  // Frames received, as the protocol parser split them.
  std::vector<std::string> Quadros;

protected:
  // Sends bytes to the host honouring latency, pieces and pacing. Nothing
  // when Silencioso or not connected.
  void Responde(const std::string& bytes, int atrasoExtraMs = 0);
  CanalHost* canal_ = nullptr;

private:
  std::vector<CanalHost*> canais_;
};

// ---- the scripted line ----
class LinhaScript : public SerialPort, public CanalHost {
public:
  LinhaScript(RelogioSimulado& relogio, SimImpressora* impressora);
  ~LinhaScript() override;

  void Abre(const std::string& nome) override;
  void Fecha() override;
  bool Aberta() const override { return aberta_; }
  void Configura(const ConfiguracaoLinha& cfg) override;
  void LimpaBuffers() override;
  void EnviaTexto(const std::string& dados) override;
  void EnviaByte(uint8_t b) override;
  uint8_t RecebeByte(int ms) override;
  std::string RecebeBytes(int n, int ms) override;
  std::string RecebePacote(int ms) override;
  int BytesDisponiveis() override;
  void DefineDTR(bool nivel) override;
  void DefineRTS(bool nivel) override;
  bool LeCTS() override { return cts_; }
  bool LeDSR() override { return dsr_; }

  // CanalHost
  void Entrega(const std::string& bytes, int atrasoMs, double msPorByte) override;
  void DefineCTS(bool nivel) override { cts_ = nivel; }
  void DefineDSR(bool nivel) override { dsr_ = nivel; }
  int64_t AgoraMs() override { return relogio_.AgoraMs(); }
  void SimuladorRemovido(SimImpressora* s) override;

  // The simulator behind the line (may change at Abre when ResolvePorta is set).
  SimImpressora* Impressora() const { return impressora_; }
  // Set by Bancada: the simulator behind a port name, nullptr when the name
  // names no device (Abre then fails like a missing device).
  std::function<SimImpressora*(const std::string& nome)> ResolvePorta;
  // Told after a successful Abre and at destruction (Bancada keeps its list).
  std::function<void(LinhaScript*)> AoAbrir, AoDestruir;

  // What the test inspects.
  std::string Escrito;                 // every byte the host wrote
  std::vector<bool> HistoricoDTR, HistoricoRTS;
  ConfiguracaoLinha Configuracao;
  std::string NomeAberto;
  // Fault injection: the n-th operation (1-based, counting writes and reads)
  // fails; 0 = never. A write error fails a write or a read with EIO; a read
  // time-out fails a read only; a corrupted byte spoils the first byte a read
  // returns, or the last byte a write sends.
  //
  // The reply faults count the printer's replies instead (each batch of bytes
  // the simulator hands the line, in Respostas): the printer has carried the
  // command out, and the n-th reply is lost whole (RespostaPerdida) or only
  // its first half reaches the host (RespostaCortada, nothing of a one-byte
  // reply). The host cannot tell, from the line alone, whether the printer
  // did what it asked.
  int FalhaNaOperacao = 0;
  enum class TipoFalha {
    Escrita,
    TimeOutLeitura,
    ByteCorrompido,
    RespostaPerdida,
    RespostaCortada
  } Falha = TipoFalha::Escrita;
  int Operacoes = 0;
  int Respostas = 0;
  // True for the faults that count replies (Respostas), not operations.
  static bool FalhaDeResposta(TipoFalha t) { return t == TipoFalha::RespostaPerdida || t == TipoFalha::RespostaCortada; }
  // A field damaged on the way: in the DanificaNaResposta-th reply (counted
  // in Respostas; 0 = never) the DanificaDigito-th decimal digit (1-based)
  // arrives as DigitoDanificado, every other byte as sent. The printer meant
  // its figure; a reader must notice or fail, never take the damaged one.
  // Danificou tells whether the reply had that digit.
  int DanificaNaResposta = 0;
  int DanificaDigito = 1;
  char DigitoDanificado = '?';
  bool Danificou = false;
  // Called with the bytes of every write before they reach the printer (a
  // test takes the printer's books there, command by command).
  std::function<void(const std::string&)> AntesDeEnviar;

private:
  bool ContaOperacao();  // true when this operation must fail
  // The injected fault of a read: true when the read ends here (failed);
  // `corrompe` asks the caller to spoil the first byte it returns.
  bool FalhaLeitura(int ms, bool& corrompe);
  void EnviaTextoSemFalha(const std::string& dados);
  void Liga(SimImpressora* s);
  bool ExigeAberta();
  void Erro(const std::string& motivo, int codigo);
  // Runs the clock until bytes are waiting or ms passed; true when some are.
  bool Espera(int ms);
  bool EsperaQuantos(size_t n, int ms);
  RelogioSimulado& relogio_;
  SimImpressora* impressora_;
  bool aberta_ = false;
  bool cts_ = true, dsr_ = true;
  std::deque<uint8_t> recebidos_;  // bytes that reached the host, not yet read
  double livreEm_ = 0;             // when the printer's side of the line is free again
  std::shared_ptr<LinhaScript*> vivo_;  // scheduled deliveries reach the line only while it lives
};

// ---- a bench of simulated ports ----
// Installs the simulated clock and a serial maker whose lines reach the
// simulator registered under the opened port name; an unregistered name fails
// to open like a missing device. Restores the real clock and termios on
// destruction. Make it before the components that open ports: a line that
// outlives it may be closed and destroyed, but no longer used.
class Bancada {
public:
  Bancada();
  ~Bancada();
  RelogioSimulado& Relogio() { return relogio_; }
  // Registers a simulator under a port name ("COM4", "/dev/ttyS3").
  void Conecta(const std::string& porta, SimImpressora* impressora);
  // The line opened last on that port (nullptr before).
  LinhaScript* Linha(const std::string& porta);

private:
  std::string Registro(const std::string& nome) const;  // the registered name a port name reaches ("" none)
  RelogioSimulado relogio_;
  std::map<std::string, SimImpressora*> impressoras_;
  std::map<std::string, LinhaScript*> linhas_;
  std::shared_ptr<Bancada*> vivo_;  // lines call back only while the bench lives
};

// ---- a simulator behind a pseudo-terminal, in real time ----
// Opens a pty, runs a thread that feeds what the host writes to the simulator
// and writes its replies (pacing them at Baud). NomeEscravo() is the device the
// host opens; MapeiaCOM(n) sets VORN_COMn to it. The simulator runs on the
// pty thread: make it before the SimPty (so it outlives the thread) and read
// its state under Trava().
class SimPty : public CanalHost {
public:
  explicit SimPty(SimImpressora* impressora);
  ~SimPty() override;
  const std::string& NomeEscravo() const { return escravo_; }
  // Sets VORN_COMn to the pseudo-terminal (restored on destruction).
  void MapeiaCOM(int n);
  // The simulator runs on the pty thread: hold this while a test reads or
  // changes its state.
  std::unique_lock<std::mutex> Trava();
  void Entrega(const std::string& bytes, int atrasoMs, double msPorByte) override;
  void DefineCTS(bool) override {}
  void DefineDSR(bool) override {}
  int64_t AgoraMs() override;
  void SimuladorRemovido(SimImpressora* s) override;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string escravo_;
};

}  // namespace vorn::sim
