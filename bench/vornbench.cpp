// Timings of the command path, measured against each family's simulated
// printer on a pseudo-terminal through the real termios layer, in real time,
// on Google Benchmark. The printer runs at the line's pace (RitmoDaLinha: 10
// bits a byte, a frame answered once it would have crossed the line), so the
// wire time of an exchange is what a real line costs; what the library adds
// is the rest.
//
// Every figure is timed by hand (UseManualTime): only the exchanges count,
// not the setting up of the printer. Repetitions and medians, and the JSON
// output (--benchmark_format=json, --benchmark_out=<file>), come from the
// library. Counters: fio_ms (wire time), razao (time over wire time),
// excesso_ms (time beyond the wire), cmd_s (commands per second). The names
// are listed in README.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "rfd/VornRFD.h"
#include "sim/Familias.h"
#include "sim/RitmoDaLinha.h"
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

using namespace vorn;
using sim::RitmoDaLinha;
using sim::SimPty;
using Cronometro = std::chrono::steady_clock;

namespace {

using FamiliaBench = sim::FamiliaSimulada::DadosBench;

constexpr int PortaBench = 7;  // COM7 is mapped to the simulator's pty

// One status exchange of the family.
void Status(TVornECF& ecf, const FamiliaBench& fb) {
  if (fb.Status)
    fb.Status(ecf);
  else
    ecf.EnviaComando(fb.ComandoStatus);
}

// The fastest of the family's line rates.
int MaisRapida(const FamiliaBench& fb) { return *std::max_element(fb.Velocidades.begin(), fb.Velocidades.end()); }

double MsDesde(Cronometro::time_point t0) {
  return std::chrono::duration<double, std::milli>(Cronometro::now() - t0).count();
}

// A family's printer at the line's pace behind a pty mapped to COM7, and a
// component on it.
struct Conexao {
  Conexao(const sim::FamiliaSimulada& familia, const FamiliaBench& fb, int baud)
      : linha(familia.CriaImpressora(), baud), pty(&linha) {
    linha.AntesDeCadaQuadro = fb.SemImpressao;
    pty.MapeiaCOM(PortaBench);
    ecf.SetModelo(familia.Modelo);
    ecf.SetPorta("COM" + std::to_string(PortaBench));
    if (familia.Prepara) familia.Prepara(ecf);
    ecf.Device()->SetBaud(baud);
    ecf.SetIntervaloAposComando(0);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
  }
  ~Conexao() {
    try {
      ecf.Desativar();
    } catch (...) {}
  }
  size_t Bytes() const { return linha.BytesDoHost + linha.BytesDaImpressora; }
  RitmoDaLinha linha;
  SimPty pty;
  TVornECF ecf;
};

// ---- one status exchange ----
void TrocaStatus(benchmark::State& state, const sim::FamiliaSimulada& familia, const FamiliaBench& fb, int baud) {
  Conexao c(familia, fb, baud);
  for (int i = 0; i < 30; ++i) Status(c.ecf, fb);  // warm-up
  const size_t bytes0 = c.Bytes();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Cronometro::now();
    Status(c.ecf, fb);
    const double ms = MsDesde(t0);
    total += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  const double fio = c.linha.MsFio(c.Bytes() - bytes0) / n;
  const double media = total / n;
  state.counters["fio_ms"] = fio;
  state.counters["razao"] = media / fio;
  state.counters["excesso_ms"] = media - fio;
}

// ---- a whole receipt of 100 items, with and without the command log ----
// IntervaloAposComando 0 and a printer that prints instantly: what is left is
// the wire and the library.
void Recibo100(TVornECF& ecf, const FamiliaBench& fb) {
  ecf.AbreCupom();
  for (int i = 1; i <= 100; ++i)
    ecf.VendeItem(IntToStr(7891000000000LL + i), "PRODUTO DE TESTE " + IntToStr(i), fb.Aliquota, 1, 1.00 + i / 100.0);
  ecf.SubtotalizaCupom(0);
  if (fb.PagamentoPeloDriver)
    ecf.ECF()->EfetuaPagamento(fb.Pagamento, 200.00);
  else
    ecf.EfetuaPagamento(fb.Pagamento, 200.00);
  ecf.FechaCupom("Obrigado");
}

void Recibo(benchmark::State& state, const sim::FamiliaSimulada& familia, const FamiliaBench& fb, int baud,
            bool comLog) {
  Conexao c(familia, fb, baud);
  const std::string log = JuntaCaminho(PastaPrograma(), "vornbench_log_" + familia.Nome + ".txt");
  if (comLog) {
    ApagaArquivo(log);
    c.ecf.SetArqLOG(log);
  }
  Recibo100(c.ecf, fb);  // warm-up (tables are read once here)
  double total = 0, fio = 0;
  size_t quadros = 0;
  uint64_t syncs = 0;
  int recibos = 0;
  for (auto _ : state) {
    ++recibos;
    const size_t bytes0 = c.Bytes();
    const size_t quadros0 = c.linha.QuadrosDoHost;
    const uint64_t syncs0 = SincronizacoesDeArquivo();
    const auto t0 = Cronometro::now();
    Recibo100(c.ecf, fb);
    const double ms = MsDesde(t0);
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    fio += c.linha.MsFio(c.Bytes() - bytes0);
    quadros += c.linha.QuadrosDoHost - quadros0;
    syncs += SincronizacoesDeArquivo() - syncs0;
  }
  ApagaArquivo(log);
  state.counters["cmd_s"] = quadros / (total / 1000.0);
  state.counters["excesso_ms"] = (total - fio) / quadros;
  state.counters["fio_ms"] = fio / quadros;
  state.counters["syncs_cmd"] = static_cast<double>(syncs) / quadros;
  // Frames and time a whole receipt costs: one frame per command is the floor.
  state.counters["quadros_recibo"] = static_cast<double>(quadros) / recibos;
  state.counters["ms_recibo"] = total / recibos;
}

// ---- CPU while the printer stays silent ----
// The printer acknowledges the status command and then says nothing: the read
// loop waits out the whole TimeOut (3 s).
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

void EsperaSilencio(benchmark::State& state, const sim::FamiliaSimulada& familia, const FamiliaBench& fb) {
  Conexao c(familia, fb, MaisRapida(fb));
  {
    auto trava = c.pty.Trava();
    if (fb.SoReconhece)
      fb.SoReconhece(c.linha.Impressora());
    else
      c.linha.Silencioso = true;
  }
  double cpuTotal = 0, paredeTotal = 0;
  for (auto _ : state) {
    const double cpu0 = CpuMs();
    const auto t0 = Cronometro::now();
    try {
      Status(c.ecf, fb);
    } catch (const EVornECFSemResposta&) {
      // the expected end: no reply within TimeOut
    }
    const double parede = MsDesde(t0);
    cpuTotal += CpuMs() - cpu0;
    paredeTotal += parede;
    state.SetIterationTime(parede / 1000.0);
  }
  state.counters["cpu_pct"] = cpuTotal / paredeTotal * 100.0;
}

// ---- port search over absent ports ----
void BuscaPortas(benchmark::State& state) {
  for (int n = 1; n <= 6; ++n) {
    const std::string var = "VORN_COM" + std::to_string(n);
    ::setenv(var.c_str(), ("/nonexistent/vornbench/ttyS" + std::to_string(n)).c_str(), 1);
  }
  for (auto _ : state) {
    TVornECF ecf;
    const auto t0 = Cronometro::now();
    const bool achou = ecf.AcharECF(true, true, 3);
    state.SetIterationTime(MsDesde(t0) / 1000.0);
    if (achou) state.SkipWithError("a busca achou uma impressora numa porta ausente");
  }
}

// ---- the RFD writer along a long receipt ----
// A receipt of 300 items on the simulated Bematech printer over the scripted
// line in simulated time (the printer costs next to nothing), once with the
// writer on and once without it: the writer's cost of an item is the
// difference. Counters: escritor_1a50_ms and escritor_251a300_ms (mean writer
// cost of an item in each range), razao (the second over the first; the
// writer keeps it at most 2, or the run is marked failed).
struct BancadaBematech {
  BancadaBematech() {
    impressora.ConfiguraNovaGeracaoTermica();
    bancada.Conecta("COM1", &impressora);
  }
  sim::Bancada bancada;
  sim::SimBematech impressora;
  sim::SimBematechDocumentos docs{impressora};
  sim::SimBematechTabelas tabelas{impressora, docs};
};

// The time of each item of one 300-item receipt, in ms.
std::vector<double> TemposDosItens(const std::string& pastaRFD) {
  BancadaBematech b;
  TVornECF ecf;
  ecf.SetModelo(ecfBematech);
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  std::unique_ptr<TVornRFD> rfd;
  if (!pastaRFD.empty()) {
    rfd = std::make_unique<TVornRFD>();
    rfd->SetDirRFD(pastaRFD);
    rfd->SetIgnoraEcfMfd(false);  // the thermal printer's receipts are recorded too
    rfd->SetECF(&ecf);
  }
  ecf.Ativar();
  ecf.AbreCupom();
  std::vector<double> tempos;
  for (int i = 1; i <= 300; ++i) {
    const auto t0 = Cronometro::now();
    ecf.VendeItem(IntToStr(7891000000000LL + i), "PRODUTO DE TESTE " + IntToStr(i), "01", 1, 1.00 + i / 100.0);
    tempos.push_back(MsDesde(t0));
  }
  ecf.CancelaCupom();
  ecf.Desativar();
  return tempos;
}

double Media(const std::vector<double>& v, int de, int ate) {
  double t = 0;
  for (int i = de; i <= ate; ++i) t += v[static_cast<size_t>(i - 1)];
  return t / (ate - de + 1);
}

void EscritorRecibo300(benchmark::State& state) {
  const std::string pasta = JuntaCaminho(PastaPrograma(), "vornbench_rfd");
  double inicio = 0, fim = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(pasta);
    const auto t0 = Cronometro::now();
    const std::vector<double> com = TemposDosItens(pasta);
    const std::vector<double> sem = TemposDosItens("");
    state.SetIterationTime(MsDesde(t0) / 1000.0);
    inicio += Media(com, 1, 50) - Media(sem, 1, 50);
    fim += Media(com, 251, 300) - Media(sem, 251, 300);
  }
  std::filesystem::remove_all(pasta);
  const double n = static_cast<double>(state.iterations());
  state.counters["escritor_1a50_ms"] = inicio / n;
  state.counters["escritor_251a300_ms"] = fim / n;
  state.counters["razao"] = fim / inicio;
  if (fim > 2 * inicio) state.SkipWithError("o custo do escritor por item cresce com o cupom");
}

// Every registered family that names its status exchange, at its own rates.
void Registra() {
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) {
    if ((f.Bench.ComandoStatus.empty() && !f.Bench.Status) || f.Bench.Velocidades.empty()) continue;
    const int rapida = MaisRapida(f.Bench);
    for (int baud : f.Bench.Velocidades)
      benchmark::RegisterBenchmark(("troca_status/" + f.Nome + "/" + std::to_string(baud)).c_str(),
                                   [f, baud](benchmark::State& s) { TrocaStatus(s, f, f.Bench, baud); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(40)
          ->Repetitions(7)
          ->ReportAggregatesOnly(true);
    for (bool comLog : {false, true})
      benchmark::RegisterBenchmark(
          ("recibo100/" + f.Nome + "/" + std::to_string(rapida) + (comLog ? "/com_log" : "")).c_str(),
          [f, rapida, comLog](benchmark::State& s) { Recibo(s, f, f.Bench, rapida, comLog); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("espera_silencio/" + f.Nome).c_str(),
                                 [f](benchmark::State& s) { EsperaSilencio(s, f, f.Bench); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  benchmark::RegisterBenchmark("escritor_rfd/recibo300/bematech", EscritorRecibo300)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("busca_portas_ausentes", BuscaPortas)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  Registra();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
