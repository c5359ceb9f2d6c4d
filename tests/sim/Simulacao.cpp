/*
 * Provides the machinery behind the simulated printers. RelogioSimulado is a virtual clock with an
 * event queue ordered by time, then by scheduling order. SimImpressora tracks its host channels
 * and splits replies into paced deliveries. LinhaScript is a serial port driven by that clock: it
 * feeds written bytes to a printer, schedules the printer's replies as clock events, and can
 * inject failures. Bancada installs the clock and a serial factory that resolves port names to
 * registered printers. SimPty runs a printer behind a real pseudo-terminal, with a thread that
 * paces output in wall-clock time.
 */
#include "sim/Simulacao.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Texto.h"

namespace vorn::sim {

// ===========================================================================
// simulated clock

RelogioSimulado::RelogioSimulado(TDateTime inicio) {
  // A start of 0 falls back to a fixed moment, so every run begins at the same simulated time.
  inicio_ = inicio != 0 ? inicio : EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0);
}

// Simulated time moves only through AvancaAte, so two calls with no advance in between return the
// same moment.
TDateTime RelogioSimulado::Agora() { return IncMilliSecond(inicio_, agoraMs_); }

// A negative sleep still runs the events that are due now.
void RelogioSimulado::Dorme(int ms) { AvancaAte(agoraMs_ + (ms > 0 ? ms : 0)); }

void RelogioSimulado::Agenda(int64_t emMs, std::function<void()> acao) {
  // An empty action is ignored rather than queued.
  if (!acao) return;
  // A time in the past is clamped to now, so the clock never runs backwards. The (time, sequence)
  // key keeps events with the same time in the order they were scheduled.
  if (emMs < agoraMs_) emMs = agoraMs_;
  eventos_.emplace(std::make_pair(emMs, seq_++), std::move(acao));
}

void RelogioSimulado::AvancaAte(int64_t ms) {
  // Events may schedule more events, also for now: take them one at a time.
  while (!eventos_.empty()) {
    auto it = eventos_.begin();
    if (it->first.first > ms) break;
    // The clock jumps to each event's time before its action runs, so the action reads its own
    // moment as now.
    if (it->first.first > agoraMs_) agoraMs_ = it->first.first;
    // The action is moved out and erased before it runs, so it can schedule new events without
    // touching an iterator that is in use.
    auto acao = std::move(it->second);
    eventos_.erase(it);
    acao();
  }
  // The clock ends at ms even when no event lies there. A target earlier than now leaves the clock
  // unchanged.
  if (ms > agoraMs_) agoraMs_ = ms;
}

int64_t RelogioSimulado::ProximoEvento() const {
  // -1 stands for an empty queue. The waiting loops of LinhaScript stop on it.
  return eventos_.empty() ? -1 : eventos_.begin()->first.first;
}

// ===========================================================================
// printer side

SimImpressora::~SimImpressora() {
  std::vector<CanalHost*> canais;
  // The list is emptied first, so a channel that calls RemoveCanal from its callback does not
  // change the vector being walked.
  canais.swap(canais_);
  for (CanalHost* c : canais) c->SimuladorRemovido(this);
}

void SimImpressora::RegistraCanal(CanalHost* c) {
  // Null and already-registered channels are ignored.
  if (c && std::find(canais_.begin(), canais_.end(), c) == canais_.end()) canais_.push_back(c);
}

void SimImpressora::RemoveCanal(CanalHost* c) {
  canais_.erase(std::remove(canais_.begin(), canais_.end(), c), canais_.end());
  // Removing the active channel also disconnects it, so later replies go nowhere.
  if (canal_ == c) canal_ = nullptr;
}

void SimImpressora::Responde(const std::string& bytes, int atrasoExtraMs) {
  if (!canal_ || Silencioso || bytes.empty()) return;
  // For example, 9600 baud spaces bytes about 1.04 ms apart. With no baud rate set, all bytes
  // arrive at once.
  const double msPorByte = Baud > 0 ? 10000.0 / Baud : 0.0;  // 10 bits per byte
  const int atraso = std::max(0, AtrasoMs + atrasoExtraMs);
  // A reply goes out as one delivery when there is no piece size or the piece covers the whole
  // reply.
  if (TamanhoPedaco <= 0 || static_cast<size_t>(TamanhoPedaco) >= bytes.size()) {
    canal_->Entrega(bytes, atraso, msPorByte);
    return;
  }
  // Pieces: each starts when the one before has gone out and the pause passed.
  double inicio = atraso;
  for (size_t p = 0; p < bytes.size(); p += static_cast<size_t>(TamanhoPedaco)) {
    std::string pedaco = bytes.substr(p, static_cast<size_t>(TamanhoPedaco));
    canal_->Entrega(pedaco, static_cast<int>(std::llround(inicio)), msPorByte);
    // Example at 9600 baud: 10 bytes in pieces of 4, with no delay and a 5 ms pause, start at 0, 9
    // and 18 ms.
    inicio += static_cast<double>(pedaco.size()) * msPorByte + std::max(0, PausaPedacoMs);
  }
}

// ===========================================================================
// scripted line

LinhaScript::LinhaScript(RelogioSimulado& relogio, SimImpressora* impressora)
    : relogio_(relogio), impressora_(nullptr), vivo_(std::make_shared<LinhaScript*>(this)) {
  // impressora_ starts as null so that Liga registers and connects the given printer. vivo_ lets
  // queued events and callbacks see that this line has been destroyed.
  Liga(impressora);
}

LinhaScript::~LinhaScript() {
  *vivo_ = nullptr;
  if (AoDestruir) AoDestruir(this);
  Liga(nullptr);
}

void LinhaScript::Liga(SimImpressora* s) {
  // Liga with the same printer only makes this line the active channel again, without registering
  // it a second time.
  if (impressora_ == s) {
    if (s) s->Conecta(this);
    return;
  }
  // The line detaches from the previous printer before taking the new one.
  if (impressora_) impressora_->RemoveCanal(this);
  impressora_ = s;
  if (s) {
    s->RegistraCanal(this);
    s->Conecta(this);
  }
}

void LinhaScript::SimuladorRemovido(SimImpressora* s) {
  // The printer is being destroyed, so the line forgets it without calling back.
  if (impressora_ == s) impressora_ = nullptr;
}

void LinhaScript::Erro(const std::string& motivo, int codigo) {
  // When levantaExcecao_ is false, errors are dropped and the caller goes on to return its empty
  // value.
  if (!levantaExcecao_) return;
  throw ESerialErro("Erro na porta " + NomeAberto + ": " + motivo, codigo);
}

bool LinhaScript::ExigeAberta() {
  if (aberta_) return true;
  Erro("porta não está aberta", EBADF);
  return false;
}

bool LinhaScript::ContaOperacao() {
  ++Operacoes;
  // Every operation is counted. Only the FalhaNaOperacao-th one fails, and only for failure kinds
  // that FalhaDeResposta rejects; reply failures are counted in Entrega against Respostas instead.
  return FalhaNaOperacao > 0 && Operacoes == FalhaNaOperacao && !FalhaDeResposta(Falha);
}

void LinhaScript::Abre(const std::string& nome) {
  Status(RazaoStatus::Abrindo, nome);
  // Opening an open port closes it first, which clears what it had received.
  if (aberta_) Fecha();
  NomeAberto = nome;
  if (ResolvePorta) {
    SimImpressora* s = ResolvePorta(nome);
    // With ResolvePorta set, the name picks the printer. An unknown name raises the error and
    // leaves the port closed.
    if (!s) {
      Erro("abrindo: dispositivo inexistente (" + CaminhoDispositivo(nome) + ")", ENOENT);
      return;
    }
    Liga(s);
  } else if (impressora_) {
    impressora_->Conecta(this);
  }
  // Bytes left over from before the open are discarded.
  recebidos_.clear();
  aberta_ = true;
  if (AoAbrir) AoAbrir(this);
}

void LinhaScript::Fecha() {
  Status(RazaoStatus::Fechando, NomeAberto);
  aberta_ = false;
  // Replies still scheduled for later are dropped on arrival, because the delivery event checks
  // aberta_.
  recebidos_.clear();
}

void LinhaScript::Configura(const ConfiguracaoLinha& cfg) {
  Status(RazaoStatus::Configurando, std::to_string(cfg.Baud));
  // The configuration is stored only while the port is open.
  if (!ExigeAberta()) return;
  Configuracao = cfg;
}

void LinhaScript::LimpaBuffers() {
  Status(RazaoStatus::Purgando, {});
  // What is still on its way (scheduled later) arrives afterwards, as on a wire.
  relogio_.AvancaAte(relogio_.AgoraMs());
  // Bytes that became due just now are discarded along with the rest.
  recebidos_.clear();
}

void LinhaScript::EnviaTexto(const std::string& dados) {
  Status(RazaoStatus::Escrevendo, dados);
  if (!ExigeAberta()) return;
  const bool falha = ContaOperacao();
  // An Escrita failure means the printer never sees the bytes.
  if (falha && Falha == TipoFalha::Escrita) {
    Erro("escrevendo: falha simulada", EIO);
    return;
  }
  // A byte spoiled on the way out: the last one, so the printer sees a frame
  // whose check does not match (a spoiled length byte would leave a printer
  // without a frame time-out waiting for bytes that never come).
  if (falha && Falha == TipoFalha::ByteCorrompido && !dados.empty()) {
    std::string estragado = dados;
    // Every bit of the last byte is inverted.
    estragado.back() = static_cast<char>(estragado.back() ^ 0xFF);
    return EnviaTextoSemFalha(estragado);
  }
  EnviaTextoSemFalha(dados);
}

void LinhaScript::EnviaTextoSemFalha(const std::string& dados) {
  // The hook sees each frame before the printer does, including corrupted ones.
  if (AntesDeEnviar) AntesDeEnviar(dados);
  if (maxBandwidth_ > 0) {
    // Paced: each byte reaches the printer at the allowed rate.
    const int64_t t0 = relogio_.AgoraMs();
    for (size_t i = 0; i < dados.size(); ++i) {
      // The rate is in bytes per second. At 100, byte i is handed over at t0 + 10i ms, and a
      // 5-byte frame ends at t0 + 50.
      relogio_.AvancaAte(t0 + static_cast<int64_t>(i) * 1000 / maxBandwidth_);
      Escrito += dados[i];
      // Bytes go over one at a time, so replies the printer schedules mid-frame can run on the
      // clock between them.
      if (impressora_) impressora_->Recebe(std::string(1, dados[i]));
    }
    relogio_.AvancaAte(t0 + static_cast<int64_t>(dados.size()) * 1000 / maxBandwidth_);
    return;
  }
  Escrito += dados;
  // Without pacing, the printer gets the whole frame in one call and the clock does not move.
  if (impressora_) impressora_->Recebe(dados);
}

void LinhaScript::EnviaByte(uint8_t b) { EnviaTexto(std::string(1, static_cast<char>(b))); }

bool LinhaScript::Espera(int ms) {
  const int64_t prazo = relogio_.AgoraMs() + std::max(0, ms);
  while (true) {
    // The wait returns as soon as any byte has arrived, so the clock stops at that event rather
    // than at the deadline.
    relogio_.AvancaAte(relogio_.AgoraMs());  // what is due now
    if (!recebidos_.empty()) return true;
    int64_t prox = relogio_.ProximoEvento();
    // When no event falls before the deadline, the clock moves to the deadline and nothing has
    // arrived.
    if (prox < 0 || prox > prazo) break;
    relogio_.AvancaAte(prox);
  }
  relogio_.AvancaAte(prazo);
  return !recebidos_.empty();
}

bool LinhaScript::EsperaQuantos(size_t n, int ms) {
  const int64_t prazo = relogio_.AgoraMs() + std::max(0, ms);
  while (true) {
    relogio_.AvancaAte(relogio_.AgoraMs());
    // Same as Espera, but it waits until n bytes are buffered.
    if (recebidos_.size() >= n) return true;
    int64_t prox = relogio_.ProximoEvento();
    if (prox < 0 || prox > prazo) break;
    relogio_.AvancaAte(prox);
  }
  relogio_.AvancaAte(prazo);
  return recebidos_.size() >= n;
}

bool LinhaScript::FalhaLeitura(int ms, bool& corrompe) {
  corrompe = false;
  if (!ContaOperacao()) return false;
  // A simulated timeout spends the whole wait on the clock before failing, as a real one would.
  if (Falha == TipoFalha::TimeOutLeitura) {
    relogio_.AvancaAte(relogio_.AgoraMs() + std::max(0, ms));
    Erro("tempo de leitura esgotado (falha simulada)", ESerialErro::CodigoTimeOut);
    return true;
  }
  if (Falha == TipoFalha::Escrita) {
    Erro("lendo: falha simulada", EIO);
    return true;
  }
  // Any other failure kind read here corrupts what is returned instead of failing.
  corrompe = true;
  return false;
}

uint8_t LinhaScript::RecebeByte(int ms) {
  Status(RazaoStatus::Lendo, {});
  if (!ExigeAberta()) return 0;
  bool corrompe = false;
  if (FalhaLeitura(ms, corrompe)) return 0;
  if (!Espera(ms)) {
    Erro("tempo de leitura esgotado", ESerialErro::CodigoTimeOut);
    return 0;
  }
  uint8_t b = recebidos_.front();
  recebidos_.pop_front();
  // A corrupted read returns the byte with every bit inverted.
  return corrompe ? static_cast<uint8_t>(b ^ 0xFF) : b;
}

std::string LinhaScript::RecebeBytes(int n, int ms) {
  Status(RazaoStatus::Lendo, {});
  // Asking for nothing returns at once: the open state is not checked and no operation is counted.
  if (n <= 0) return {};
  if (!ExigeAberta()) return {};
  bool corrompe = false;
  if (FalhaLeitura(ms, corrompe)) return {};
  if (!EsperaQuantos(static_cast<size_t>(n), ms)) {
    // What arrived stays for the next read.
    Erro("tempo de leitura esgotado", ESerialErro::CodigoTimeOut);
    return {};
  }
  std::string r;
  for (int i = 0; i < n; ++i) {
    r += static_cast<char>(recebidos_.front());
    recebidos_.pop_front();
  }
  // Only the first byte of the block is corrupted.
  if (corrompe) r[0] = static_cast<char>(r[0] ^ 0xFF);
  return r;
}

std::string LinhaScript::RecebePacote(int ms) {
  Status(RazaoStatus::Lendo, {});
  if (!ExigeAberta()) return {};
  bool corrompe = false;
  if (FalhaLeitura(ms, corrompe)) return {};
  if (!Espera(ms)) {
    Erro("tempo de leitura esgotado", ESerialErro::CodigoTimeOut);
    return {};
  }
  // The packet is whatever had arrived when the first byte landed: bytes scheduled on the same
  // millisecond come together, and later ones stay behind.
  std::string r(recebidos_.begin(), recebidos_.end());
  recebidos_.clear();
  if (corrompe) r[0] = static_cast<char>(r[0] ^ 0xFF);
  return r;
}

int LinhaScript::BytesDisponiveis() {
  if (!ExigeAberta()) return 0;
  // Due events run first, so the count includes bytes that became due by now.
  relogio_.AvancaAte(relogio_.AgoraMs());
  return static_cast<int>(recebidos_.size());
}

void LinhaScript::DefineDTR(bool nivel) {
  if (!ExigeAberta()) return;
  // The histories record only the changes made while the port is open.
  HistoricoDTR.push_back(nivel);
  if (impressora_) impressora_->MudouDTR(nivel);
}

void LinhaScript::DefineRTS(bool nivel) {
  if (!ExigeAberta()) return;
  HistoricoRTS.push_back(nivel);
  if (impressora_) impressora_->MudouRTS(nivel);
}

void LinhaScript::Entrega(const std::string& entregue, int atrasoMs, double msPorByte) {
  if (entregue.empty()) return;
  ++Respostas;
  std::string bytes = entregue;
  // The reply failure hits the FalhaNaOperacao-th reply, counted here rather than in
  // ContaOperacao.
  if (FalhaDeResposta(Falha) && FalhaNaOperacao > 0 && Respostas == FalhaNaOperacao) {
    // The printer sent it; the wire lost all of it, or its second half.
    if (Falha == TipoFalha::RespostaPerdida || bytes.size() < 2) return;
    // A truncated reply keeps its first half. For example, 7 bytes become 3.
    bytes.resize(bytes.size() / 2);
  }
  if (DanificaNaResposta > 0 && Respostas == DanificaNaResposta) {
    int digitos = 0;
    for (char& c : bytes)
      if (c >= '0' && c <= '9' && ++digitos == DanificaDigito) {
        c = DigitoDanificado;
        Danificou = true;
        break;
      }
  }
  // A negative or non-finite spacing delivers all bytes in the same millisecond.
  if (msPorByte < 0 || !std::isfinite(msPorByte)) msPorByte = 0;
  const double agora = static_cast<double>(relogio_.AgoraMs());
  // One line: a reply never overtakes the bytes sent before it.
  double inicio = std::max(agora + std::max(0, atrasoMs), livreEm_);
  // Events hold only a weak reference, so a line destroyed before its bytes are due is skipped.
  std::weak_ptr<LinhaScript*> vivo = vivo_;
  // Bytes landing on the same millisecond travel together.
  size_t i = 0;
  while (i < bytes.size()) {
    // Example at 115200 baud (about 0.087 ms a byte) starting at 10 ms: bytes 0 to 5 round to 10
    // ms and go in one event, and byte 6 rounds to 11 ms.
    const int64_t em = static_cast<int64_t>(std::llround(inicio + static_cast<double>(i) * msPorByte));
    size_t j = i + 1;
    while (j < bytes.size() &&
           static_cast<int64_t>(std::llround(inicio + static_cast<double>(j) * msPorByte)) == em)
      ++j;
    std::string parte = bytes.substr(i, j - i);
    relogio_.Agenda(em, [vivo, parte] {
      auto p = vivo.lock();
      if (!p || !*p) return;
      LinhaScript* l = *p;
      if (!l->aberta_) return;  // a closed port loses what arrives
      l->recebidos_.insert(l->recebidos_.end(), parte.begin(), parte.end());
    });
    i = j;
  }
  // The next reply cannot start before this one has finished.
  livreEm_ = inicio + static_cast<double>(bytes.size()) * msPorByte;
}

// ===========================================================================
// bench

Bancada::Bancada() : vivo_(std::make_shared<Bancada*>(this)) {
  // DefineRelogio and the serial factory installed here are both cleared in the destructor.
  DefineRelogio(&relogio_);
  std::weak_ptr<Bancada*> vivo = vivo_;
  // Each port the code under test creates is a LinhaScript on this bench's clock. Its printer is
  // resolved by name only when the port opens.
  DefineFabricaSerial([this, vivo]() -> std::unique_ptr<SerialPort> {
    auto linha = std::make_unique<LinhaScript>(relogio_, nullptr);
    linha->ResolvePorta = [vivo](const std::string& nome) -> SimImpressora* {
      auto p = vivo.lock();
      if (!p || !*p) return nullptr;
      Bancada* b = *p;
      std::string r = b->Registro(nome);
      return r.empty() ? nullptr : b->impressoras_[r];
    };
    // The line is recorded under its registered name so that Linha can find it. The most recently
    // opened line with that name replaces the previous one.
    linha->AoAbrir = [vivo](LinhaScript* l) {
      auto p = vivo.lock();
      if (!p || !*p) return;
      Bancada* b = *p;
      std::string r = b->Registro(l->NomeAberto);
      if (!r.empty()) b->linhas_[r] = l;
    };
    // Entries pointing at a destroyed line are nulled, so Linha never returns a dangling pointer.
    linha->AoDestruir = [vivo](LinhaScript* l) {
      auto p = vivo.lock();
      if (!p || !*p) return;
      for (auto& [nome, ptr] : (*p)->linhas_)
        if (ptr == l) ptr = nullptr;
    };
    return linha;
  });
}

Bancada::~Bancada() {
  *vivo_ = nullptr;
  DefineFabricaSerial({});
  DefineRelogio(nullptr);
}

std::string Bancada::Registro(const std::string& nome) const {
  // An exact name wins. Otherwise the first registered name in key order that matches
  // case-insensitively, or names the same device path, is used. With no match the result is empty.
  if (impressoras_.count(nome)) return nome;
  const std::string caminho = CaminhoDispositivo(nome);
  for (const auto& [registrado, imp] : impressoras_) {
    (void)imp;
    if (UpperCase(registrado) == UpperCase(nome) || CaminhoDispositivo(registrado) == caminho) return registrado;
  }
  return {};
}

void Bancada::Conecta(const std::string& porta, SimImpressora* impressora) {
  // A null printer unregisters the port.
  if (impressora)
    impressoras_[porta] = impressora;
  else
    impressoras_.erase(porta);
}

LinhaScript* Bancada::Linha(const std::string& porta) {
  std::string r = Registro(porta);
  // An unregistered name is looked up as given. The result is null if no line has opened under it
  // or that line was destroyed.
  auto it = linhas_.find(r.empty() ? porta : r);
  return it == linhas_.end() ? nullptr : it->second;
}

// ===========================================================================
// simulator behind a pseudo-terminal

struct SimPty::Impl {
  SimImpressora* impressora = nullptr;
  int mestre = -1;
  int escravo = -1;  // kept open so the master never sees a hang-up between opens
  // A pipe that the thread polls next to the master, so Acorda can cut its wait short.
  int acorda[2] = {-1, -1};
  std::thread fio;
  std::atomic<bool> parar{false};
  std::mutex sim;   // held while the simulator runs
  std::mutex fila;  // the outgoing bytes
  std::deque<std::pair<double, char>> saida;  // (ms since start, byte)
  // The time at which the last queued byte finishes. Later replies queue behind it.
  double livreEm = 0;
  std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();
  // Each mapped variable's value before the first MapeiaCOM, restored by the destructor.
  std::map<std::string, std::pair<bool, std::string>> ambienteAnterior;

  double AgoraMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  }

  void Acorda() {
    char c = 1;
    // Failure is ignored: the pipe is non-blocking, and a full pipe already wakes the thread.
    ssize_t r = ::write(acorda[1], &c, 1);
    (void)r;
  }

  void Laco() {
    std::string pendente;  // due bytes the master could not take yet
    while (!parar.load()) {
      // The wait runs to the next byte's moment with microsecond precision:
      // at 115200 baud bytes are 87 us apart, and a wait rounded up to whole
      // milliseconds would pace them ten times slower than the line.
      double espera = 50;
      {
        std::lock_guard<std::mutex> g(fila);
        // Bytes the master refused are retried every 2 ms.
        if (!pendente.empty()) espera = 2;
        else if (!saida.empty()) {
          double falta = saida.front().first - AgoraMs();
          // The wait is capped at 50 ms, so the stop flag is checked at least that often.
          espera = falta <= 0 ? 0 : std::min(falta, 50.0);
        }
      }
      pollfd p[2] = {{mestre, POLLIN, 0}, {acorda[0], POLLIN, 0}};
      const auto us = static_cast<long long>(espera * 1000.0);
      // For example, 0.087 ms becomes 87 microseconds, which is {0 s, 87000 ns}.
      const timespec limite{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
      int r = ::ppoll(p, 2, &limite, nullptr);
      if (r < 0 && errno != EINTR) break;
      if (r > 0 && (p[1].revents & POLLIN)) {
        char buf[64];
        // The pipe is drained so the next poll does not return at once.
        while (::read(acorda[0], buf, sizeof buf) > 0) {
        }
      }
      if (r > 0 && (p[0].revents & POLLIN)) {
        char buf[4096];
        ssize_t n = ::read(mestre, buf, sizeof buf);
        if (n > 0) {
          // The simulator runs under sim, so a Trava holder keeps it idle. fila is not held here,
          // so a reply the simulator sends through Entrega can take it.
          std::lock_guard<std::mutex> g(sim);
          try {
            if (impressora) impressora->Recebe(std::string(buf, static_cast<size_t>(n)));
          } catch (const std::exception& e) {
            // A failing simulator must not take the whole test program down.
            std::fprintf(stderr, "SimPty: o simulador falhou: %s\n", e.what());
          }
        }
      }
      {
        std::lock_guard<std::mutex> g(fila);
        const double agora = AgoraMs();
        // Bytes whose moment has come join the pending buffer in order.
        while (!saida.empty() && saida.front().first <= agora) {
          pendente += saida.front().second;
          saida.pop_front();
        }
      }
      while (!pendente.empty()) {
        ssize_t w = ::write(mestre, pendente.data(), pendente.size());
        if (w > 0) {
          pendente.erase(0, static_cast<size_t>(w));
          continue;
        }
        if (w < 0 && errno == EINTR) continue;
        break;  // full: try again on the next turn
      }
    }
  }
};

SimPty::SimPty(SimImpressora* impressora) : impl_(std::make_unique<Impl>()) {
  impl_->impressora = impressora;
  // The master is non-blocking, so writes into a full terminal return at once and the loop
  // retries.
  int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0)
    throw ESerialErro("SimPty: não foi possível criar o pseudo-terminal", errno);
  char nome[256];
  if (::ptsname_r(m, nome, sizeof nome) != 0) {
    ::close(m);
    throw ESerialErro("SimPty: ptsname falhou", errno);
  }
  impl_->mestre = m;
  escravo_ = nome;
  impl_->escravo = ::open(nome, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (impl_->escravo >= 0) {
    termios t{};
    if (tcgetattr(impl_->escravo, &t) == 0) {
      // Raw mode keeps the terminal's line discipline from echoing or translating the printer's
      // bytes.
      cfmakeraw(&t);
      tcsetattr(impl_->escravo, TCSANOW, &t);
    }
  }
  if (::pipe2(impl_->acorda, O_NONBLOCK | O_CLOEXEC) != 0) {
    ::close(m);
    if (impl_->escravo >= 0) ::close(impl_->escravo);
    // Both ends of the terminal are closed before the throw.
    throw ESerialErro("SimPty: pipe falhou", errno);
  }
  if (impressora) {
    impressora->RegistraCanal(this);
    impressora->Conecta(this);
  }
  // The thread starts last, once every descriptor it polls is ready.
  impl_->fio = std::thread([this] { impl_->Laco(); });
}

SimPty::~SimPty() {
  impl_->parar.store(true);
  impl_->Acorda();
  // The thread is stopped and joined before its descriptors are closed and the printer is
  // detached.
  if (impl_->fio.joinable()) impl_->fio.join();
  if (impl_->impressora) impl_->impressora->RemoveCanal(this);
  ::close(impl_->mestre);
  if (impl_->escravo >= 0) ::close(impl_->escravo);
  ::close(impl_->acorda[0]);
  ::close(impl_->acorda[1]);
  // Each variable goes back to its earlier value, or is removed if it did not exist before.
  for (const auto& [var, antes] : impl_->ambienteAnterior) {
    if (antes.first)
      ::setenv(var.c_str(), antes.second.c_str(), 1);
    else
      ::unsetenv(var.c_str());
  }
}

void SimPty::MapeiaCOM(int n) {
  const std::string var = "VORN_COM" + std::to_string(n);
  // Only the first mapping of a variable saves its earlier value, so mapping it again still
  // restores the original.
  if (!impl_->ambienteAnterior.count(var)) {
    const char* v = std::getenv(var.c_str());
    impl_->ambienteAnterior[var] = {v != nullptr, v ? v : ""};
  }
  ::setenv(var.c_str(), escravo_.c_str(), 1);
}

// While the lock is held, the pty thread cannot pass host bytes to the printer.
std::unique_lock<std::mutex> SimPty::Trava() { return std::unique_lock<std::mutex>(impl_->sim); }

void SimPty::Entrega(const std::string& bytes, int atrasoMs, double msPorByte) {
  if (bytes.empty()) return;
  if (msPorByte < 0 || !std::isfinite(msPorByte)) msPorByte = 0;
  {
    std::lock_guard<std::mutex> g(impl_->fila);
    // Bytes are queued with their due times, behind anything already queued, so replies never
    // overlap.
    double inicio = std::max(impl_->AgoraMs() + std::max(0, atrasoMs), impl_->livreEm);
    for (size_t i = 0; i < bytes.size(); ++i)
      impl_->saida.emplace_back(inicio + static_cast<double>(i) * msPorByte, bytes[i]);
    impl_->livreEm = inicio + static_cast<double>(bytes.size()) * msPorByte;
  }
  // The thread is woken so it recalculates its wait for the new first byte.
  impl_->Acorda();
}

int64_t SimPty::AgoraMs() { return static_cast<int64_t>(impl_->AgoraMs()); }

void SimPty::SimuladorRemovido(SimImpressora* s) {
  // The lock waits until the thread is out of the printer before the pointer is cleared.
  std::lock_guard<std::mutex> g(impl_->sim);
  if (impl_->impressora == s) impl_->impressora = nullptr;
}

}  // namespace vorn::sim
