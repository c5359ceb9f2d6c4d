// Timings of the command path, measured against the simulated Bematech printer
// on a pseudo-terminal through the real termios layer, in real time. The
// simulator sends its bytes at the line's rate (10 bits a byte) and answers a
// frame only once the frame would have crossed the line, so the wire time of
// an exchange is what a real line costs; what the library adds is the rest.
//
// Every figure: warm-up first, then repeated runs, the median reported. One
// line per figure, "name value unit"; the names are listed in README.md.
// Arguments name the groups to run (status, recibo, silencio, busca); none
// runs them all.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/VornECF.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::SimBematech;
using vorn::sim::SimBematechDocumentos;
using vorn::sim::SimBematechTabelas;
using vorn::sim::SimPty;
using Cronometro = std::chrono::steady_clock;

namespace {

constexpr int PortaBench = 7;  // COM7 is mapped to the simulator's pty

void Figura(const std::string& nome, double valor, const char* unidade) {
  std::printf("%s %.3f %s\n", nome.c_str(), valor, unidade);
  std::fflush(stdout);
}

double Mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double MsDesde(Cronometro::time_point t0) {
  return std::chrono::duration<double, std::milli>(Cronometro::now() - t0).count();
}

// Wire time of n bytes at a baud rate, 10 bits a byte, in ms.
double MsFio(size_t bytes, int baud) { return static_cast<double>(bytes) * 10000.0 / baud; }

// The printer at the other end of a line of the given rate. A real line hands
// a byte over when its last bit has arrived; the pseudo-terminal hands over
// the host's whole frame at once, and the simulator's paced bytes arrive at
// the start of their slot. So the printer answers only once the frame has
// crossed the line and one byte more has passed: then every byte of the
// reply reaches the host at the moment its last bit would.
class SimLinha : public SimBematech {
public:
  explicit SimLinha(int baud) { Baud = baud; }
  void Recebe(const std::string& bytes) override {
    Recebidos += bytes.size();
    // Printing takes no time here: the figures are the line's and the
    // library's, not the print head's.
    ImprimindoAteMs = 0;
    const double ms = MsFio(bytes.size() + 1, Baud);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    SimBematech::Recebe(bytes);
  }
  size_t Recebidos = 0;  // bytes the host wrote
};

// A component on the simulator through COM7.
struct Conexao {
  explicit Conexao(SimBematech& impressora, int baud) : pty(&impressora) {
    pty.MapeiaCOM(PortaBench);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM" + std::to_string(PortaBench));
    ecf.Device()->SetBaud(baud);
    ecf.SetIntervaloAposComando(0);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
  }
  ~Conexao() {
    try {
      ecf.Desativar();
    } catch (...) {
    }
  }
  SimPty pty;
  TVornECF ecf;
};

// ---- one status exchange ----
void MedeTrocaStatus(int baud) {
  SimLinha impressora(baud);
  impressora.ConfiguraNovaGeracaoTermica();
  Conexao c(impressora, baud);

  // Frame of 0x13 (7 bytes) out, handshake and status pair (3 bytes) back.
  const size_t bytes = TVornECFBematech::MontaPacote("\x13").size() + 3;
  const double fio = MsFio(bytes, baud);

  for (int i = 0; i < 30; ++i) c.ecf.EnviaComando("\x13");
  std::vector<double> tempos;
  for (int rodada = 0; rodada < 7; ++rodada) {
    for (int i = 0; i < 40; ++i) {
      const auto t0 = Cronometro::now();
      c.ecf.EnviaComando("\x13");
      tempos.push_back(MsDesde(t0));
    }
  }
  const double mediana = Mediana(tempos);
  const std::string nome = "troca_status_" + std::to_string(baud);
  Figura(nome, mediana, "ms");
  Figura(nome + "_fio", fio, "ms");
  Figura(nome + "_razao", mediana / fio, "x");
  Figura(nome + "_excesso", mediana - fio, "ms");
}

// ---- CPU while the printer stays silent ----
// The printer acknowledges the status command and then says nothing: the read
// loop waits out the whole TimeOut (3 s).
void MedeEsperaSilencio() {
  const int baud = 115200;
  SimLinha impressora(baud);
  impressora.ConfiguraNovaGeracaoTermica();
  Conexao c(impressora, baud);
  {
    auto trava = c.pty.Trava();
    impressora.Comandos["\x13"] = [](const std::string&) {
      SimBematech::Resposta r;
      r.SoHandshake = true;
      return r;
    };
  }
  auto cpuMs = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
  };
  std::vector<double> fracoes, paredes;
  for (int rodada = 0; rodada < 4; ++rodada) {
    const double cpu0 = cpuMs();
    const auto t0 = Cronometro::now();
    try {
      c.ecf.EnviaComando("\x13");
    } catch (const EVornECFSemResposta&) {
      // the expected end: no reply within TimeOut
    }
    const double parede = MsDesde(t0);
    const double cpu = cpuMs() - cpu0;
    if (rodada == 0) continue;  // warm-up
    fracoes.push_back(cpu / parede);
    paredes.push_back(parede);
  }
  Figura("espera_silencio_parede", Mediana(paredes) / 1000.0, "s");
  Figura("espera_silencio_cpu", Mediana(fracoes) * 100.0, "%");
}

// ---- port search over absent ports ----
void MedeBuscaPortas() {
  for (int n = 1; n <= 6; ++n) {
    const std::string var = "VORN_COM" + std::to_string(n);
    ::setenv(var.c_str(), ("/nonexistent/vornbench/ttyS" + std::to_string(n)).c_str(), 1);
  }
  std::vector<double> tempos;
  for (int rodada = 0; rodada < 4; ++rodada) {
    TVornECF ecf;
    const auto t0 = Cronometro::now();
    const bool achou = ecf.AcharECF(true, true, 3);
    const double ms = MsDesde(t0);
    if (achou) throw Exception("a busca achou uma impressora numa porta ausente");
    if (rodada > 0) tempos.push_back(ms);
  }
  Figura("busca_portas_ausentes", Mediana(tempos) / 1000.0, "s");
}

// ---- a whole receipt of 100 items ----
// IntervaloAposComando 0 and a printer that prints instantly: what is left is
// the wire and the library. With and without the command log (the log writes
// three lines a command, each flushed to disk).
void Recibo100(TVornECF& ecf) {
  ecf.AbreCupom();
  for (int i = 1; i <= 100; ++i)
    ecf.VendeItem(IntToStr(7891000000000LL + i), "PRODUTO DE TESTE " + IntToStr(i), "01", 1, 1.00 + i / 100.0);
  ecf.SubtotalizaCupom(0);
  ecf.EfetuaPagamento("01", 200.00);
  ecf.FechaCupom("Obrigado");
}

void MedeRecibo(int baud) {
  for (bool comLog : {false, true}) {
    SimLinha impressora(baud);
    impressora.ConfiguraNovaGeracaoTermica();
    SimBematechDocumentos docs(impressora);
    SimBematechTabelas tabelas(impressora, docs);
    Conexao c(impressora, baud);
    const std::string log = JuntaCaminho(PastaPrograma(), "vornbench_log.txt");
    if (comLog) {
      ApagaArquivo(log);
      c.ecf.SetArqLOG(log);
    }

    Recibo100(c.ecf);  // warm-up (the payment table is read once here)
    std::vector<double> porSegundo, excessos;
    for (int rodada = 0; rodada < 5; ++rodada) {
      size_t quadros0, bytes0;
      {
        auto trava = c.pty.Trava();
        quadros0 = impressora.Quadros.size();
        bytes0 = impressora.Recebidos;
        for (const auto& r : impressora.Respostas) bytes0 += r.size() + 1;  // handshake byte and reply
      }
      const auto t0 = Cronometro::now();
      Recibo100(c.ecf);
      const double ms = MsDesde(t0);
      size_t quadros, bytes;
      {
        auto trava = c.pty.Trava();
        quadros = impressora.Quadros.size() - quadros0;
        bytes = impressora.Recebidos;
        for (const auto& r : impressora.Respostas) bytes += r.size() + 1;
        bytes -= bytes0;
      }
      porSegundo.push_back(quadros / (ms / 1000.0));
      excessos.push_back((ms - MsFio(bytes, baud)) / quadros);
    }
    ApagaArquivo(log);
    const std::string nome = std::string("recibo100_") + std::to_string(baud) + (comLog ? "_com_log" : "");
    Figura(nome + "_comandos", Mediana(porSegundo), "cmd/s");
    Figura(nome + "_excesso", Mediana(excessos), "ms/cmd");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> pedidos(argv + 1, argv + argc);
  auto pedido = [&](const std::string& nome) {
    return pedidos.empty() || std::find(pedidos.begin(), pedidos.end(), nome) != pedidos.end();
  };
  try {
    if (pedido("status")) {
      MedeTrocaStatus(9600);
      MedeTrocaStatus(115200);
    }
    if (pedido("recibo")) MedeRecibo(115200);
    if (pedido("silencio")) MedeEsperaSilencio();
    if (pedido("busca")) MedeBuscaPortas();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
