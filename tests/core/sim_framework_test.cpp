// The simulation framework itself: simulated clock, scripted line, bench,
// and a simulator behind a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Relogio.h"
#include "platform/Serial.h"
#include "sim/Simulacao.h"

using namespace vorn;
using namespace vorn::sim;
using Clock = std::chrono::steady_clock;

namespace {

// Answers every line ended by CR with "OK:" + the line + CR, recording when
// each arrived.
class SimEco : public SimImpressora {
public:
  void Recebe(const std::string& bytes) override {
    entrada_ += bytes;
    for (size_t p = entrada_.find('\r'); p != std::string::npos; p = entrada_.find('\r')) {
      std::string q = entrada_.substr(0, p);
      entrada_.erase(0, p + 1);
      Quadros.push_back(q);
      Instantes.push_back(canal_ ? canal_->AgoraMs() : -1);
      Responde("OK:" + q + "\r", Extra);
    }
  }
  void MudouDTR(bool v) override { Dtr.push_back(v); }
  using SimImpressora::Responde;
  std::vector<int64_t> Instantes;
  std::vector<bool> Dtr;
  int Extra = 0;

private:
  std::string entrada_;
};

}  // namespace

// ---- the clock ----

TEST(SimRelogio, EventosNaOrdemEDataInicial) {
  RelogioSimulado r;
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", r.Agora()), "14/12/2026 10:00:00");
  std::vector<std::string> ordem;
  r.Agenda(300, [&] { ordem.push_back("c"); });
  r.Agenda(100, [&] { ordem.push_back("a"); });
  r.Agenda(100, [&] { ordem.push_back("b"); });  // same time: in the order scheduled
  r.Agenda(200, [&] {
    ordem.push_back("x@" + std::to_string(r.AgoraMs()));
    r.Agenda(r.AgoraMs(), [&] { ordem.push_back("agora"); });  // runs in the same advance
    r.Agenda(250, [&] { ordem.push_back("y"); });
  });
  EXPECT_EQ(r.ProximoEvento(), 100);
  r.AvancaAte(260);
  EXPECT_EQ(ordem, (std::vector<std::string>{"a", "b", "x@200", "agora", "y"}));
  EXPECT_EQ(r.AgoraMs(), 260);
  r.Dorme(40);
  EXPECT_EQ(ordem.back(), "c");
  EXPECT_EQ(r.AgoraMs(), 300);
  EXPECT_EQ(r.ProximoEvento(), -1);
  // The past is now: an event scheduled before it runs at the next advance.
  r.Agenda(10, [&] { ordem.push_back("atrasado@" + std::to_string(r.AgoraMs())); });
  r.Dorme(0);
  EXPECT_EQ(ordem.back(), "atrasado@300");
  EXPECT_EQ(MilliSecondsBetween(r.Agora(), RelogioSimulado().Agora()), 300);
  r.Dorme(-5);  // never backwards
  EXPECT_EQ(r.AgoraMs(), 300);
}

// ---- the scripted line ----

class SimLinha : public ::testing::Test {
protected:
  RelogioSimulado relogio;
  SimEco sim;
  LinhaScript linha{relogio, &sim};
  void SetUp() override { linha.Abre("COM1"); }
};

TEST_F(SimLinha, EntregaAgendadaNoTempoSimulado) {
  sim.AtrasoMs = 40;
  linha.EnviaTexto("ID\r");
  EXPECT_EQ(linha.Escrito, "ID\r");
  EXPECT_EQ(sim.Quadros, std::vector<std::string>{"ID"});
  EXPECT_EQ(sim.Instantes, std::vector<int64_t>{0});
  EXPECT_EQ(linha.BytesDisponiveis(), 0);  // not yet: 40 ms of latency
  EXPECT_EQ(linha.RecebePacote(100), "OK:ID\r");
  EXPECT_EQ(relogio.AgoraMs(), 40);  // the read ended when the bytes came
  relogio.Dorme(1000);
  linha.EnviaTexto("X\r");
  EXPECT_EQ(sim.Instantes.back(), 1040);
  EXPECT_EQ(linha.RecebeBytes(5, 1000), "OK:X\r");
  EXPECT_EQ(relogio.AgoraMs(), 1080);
}

TEST_F(SimLinha, TempoEsgotadoDe30SegundosCustaMicrossegundos) {
  sim.Silencioso = true;
  auto t0 = Clock::now();
  linha.EnviaTexto("ID\r");
  try {
    linha.RecebeByte(30000);
    ADD_FAILURE();
  } catch (const ESerialErro& e) {
    EXPECT_EQ(e.Codigo(), ESerialErro::CodigoTimeOut);
    EXPECT_NE(std::string(e.what()).find("COM1"), std::string::npos);
  }
  EXPECT_EQ(relogio.AgoraMs(), 30000);
  EXPECT_THROW(linha.RecebePacote(30000), ESerialErro);
  EXPECT_THROW(linha.RecebeBytes(1, 30000), ESerialErro);
  EXPECT_EQ(relogio.AgoraMs(), 90000);
  // Nothing like the 90 s simulated, even on a loaded machine.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 5000);
}

TEST_F(SimLinha, PedacosECadencia) {
  // 9600 baud: 10 bits a byte, 1.0417 ms each; pieces of 4 with 50 ms between.
  sim.Baud = 9600;
  sim.TamanhoPedaco = 4;
  sim.PausaPedacoMs = 50;
  linha.EnviaTexto("ABCDEFGH\r");  // reply: "OK:ABCDEFGH\r", 12 bytes, 3 pieces
  std::vector<std::pair<int64_t, std::string>> lidos;
  while (true) {
    try {
      std::string p = linha.RecebePacote(100);
      lidos.emplace_back(relogio.AgoraMs(), p);
    } catch (const ESerialErro&) {
      break;
    }
  }
  std::string tudo;
  for (const auto& l : lidos) tudo += l.second;
  EXPECT_EQ(tudo, "OK:ABCDEFGH\r");
  // Bytes of one piece come about a millisecond apart; pieces 54 ms apart.
  ASSERT_GE(lidos.size(), 3u);
  EXPECT_EQ(lidos.front().first, 0);
  EXPECT_EQ(lidos.front().second, "O");
  int64_t ultimo = lidos.back().first;
  EXPECT_NEAR(static_cast<double>(ultimo), 2 * (4 * 10000.0 / 9600 + 50) + 3 * 10000.0 / 9600, 1.0);

  // A reply never overtakes the bytes before it.
  sim.TamanhoPedaco = 0;
  sim.Baud = 1000;  // 10 ms a byte
  sim.Extra = 0;
  linha.LimpaBuffers();
  linha.EnviaTexto("A\r");
  linha.EnviaTexto("B\r");
  EXPECT_EQ(linha.RecebeBytes(10, 1000), "OK:A\rOK:B\r");
}

TEST_F(SimLinha, RecebePacoteDevolveOQueJaChegou) {
  sim.Baud = 0;
  sim.TamanhoPedaco = 2;
  sim.PausaPedacoMs = 30;
  linha.EnviaTexto("X\r");  // "OK:X\r" in pieces "OK", ":X", "\r"
  EXPECT_EQ(linha.RecebePacote(100), "OK");
  EXPECT_EQ(linha.RecebePacote(100), ":X");
  EXPECT_EQ(relogio.AgoraMs(), 30);
  EXPECT_EQ(linha.RecebePacote(100), "\r");
  EXPECT_EQ(relogio.AgoraMs(), 60);
}

TEST_F(SimLinha, InjecaoDeFalhas) {
  // Write fault on the first write.
  linha.FalhaNaOperacao = 1;
  linha.Falha = LinhaScript::TipoFalha::Escrita;
  EXPECT_THROW(linha.EnviaTexto("A\r"), ESerialErro);
  EXPECT_TRUE(sim.Quadros.empty());  // never reached the printer
  linha.EnviaTexto("A\r");
  EXPECT_EQ(linha.RecebePacote(100), "OK:A\r");

  // Read time-out on the next read, although the bytes are there.
  linha.FalhaNaOperacao = linha.Operacoes + 2;
  linha.Falha = LinhaScript::TipoFalha::TimeOutLeitura;
  linha.EnviaTexto("B\r");
  int64_t t0 = relogio.AgoraMs();
  try {
    linha.RecebePacote(500);
    ADD_FAILURE();
  } catch (const ESerialErro& e) {
    EXPECT_EQ(e.Codigo(), ESerialErro::CodigoTimeOut);
  }
  EXPECT_EQ(relogio.AgoraMs() - t0, 500);
  EXPECT_EQ(linha.RecebePacote(100), "OK:B\r");

  // A corrupted byte.
  linha.FalhaNaOperacao = linha.Operacoes + 2;
  linha.Falha = LinhaScript::TipoFalha::ByteCorrompido;
  linha.EnviaTexto("C\r");
  EXPECT_EQ(linha.RecebeByte(100), static_cast<uint8_t>('O' ^ 0xFF));
  EXPECT_EQ(linha.RecebePacote(100), "K:C\r");

  // Swallowed when the port raises nothing.
  linha.FalhaNaOperacao = linha.Operacoes + 1;
  linha.Falha = LinhaScript::TipoFalha::Escrita;
  linha.SetLevantaExcecao(false);
  EXPECT_NO_THROW(linha.EnviaTexto("D\r"));
  EXPECT_EQ(sim.Quadros.back(), "C");
}

TEST_F(SimLinha, RespostaPerdidaOuCortadaDepoisQueOECFExecutou) {
  linha.EnviaTexto("A\r");
  EXPECT_EQ(linha.RecebePacote(100), "OK:A\r");
  EXPECT_EQ(linha.Respostas, 1);
  std::vector<std::string> antes;
  linha.AntesDeEnviar = [&antes](const std::string& d) { antes.push_back(d); };

  // The next reply is lost whole: the printer took the command, the host
  // hears nothing, and the operations count on as before.
  linha.FalhaNaOperacao = linha.Respostas + 1;
  linha.Falha = LinhaScript::TipoFalha::RespostaPerdida;
  const int operacoes = linha.Operacoes;
  linha.EnviaTexto("B\r");
  EXPECT_EQ(sim.Quadros.back(), "B");
  EXPECT_THROW(linha.RecebePacote(100), ESerialErro);
  EXPECT_EQ(linha.Operacoes, operacoes + 2);
  EXPECT_EQ(linha.Respostas, 2);

  // Cut short: only its first half arrives ("OK:C\r" is five bytes).
  linha.FalhaNaOperacao = linha.Respostas + 1;
  linha.Falha = LinhaScript::TipoFalha::RespostaCortada;
  linha.EnviaTexto("C\r");
  EXPECT_EQ(sim.Quadros.back(), "C");
  EXPECT_EQ(linha.RecebePacote(100), "OK");
  EXPECT_THROW(linha.RecebePacote(100), ESerialErro);

  // The faults hit one reply only; a reply fault never fails an operation.
  linha.EnviaTexto("D\r");
  EXPECT_EQ(linha.RecebePacote(100), "OK:D\r");
  EXPECT_EQ(antes, (std::vector<std::string>{"B\r", "C\r", "D\r"}));

  // A one-byte reply cut short is lost.
  linha.FalhaNaOperacao = linha.Respostas + 1;
  sim.Responde("\x06");
  EXPECT_EQ(linha.BytesDisponiveis(), 0);
  sim.Responde("\x06");
  EXPECT_EQ(linha.RecebeByte(100), 6);
}

TEST_F(SimLinha, LinhasDeModemELimpeza) {
  EXPECT_TRUE(linha.LeCTS());
  EXPECT_TRUE(linha.LeDSR());
  linha.DefineCTS(false);
  EXPECT_FALSE(linha.LeCTS());
  linha.DefineDTR(true);
  linha.DefineDTR(false);
  linha.DefineRTS(true);
  EXPECT_EQ(linha.HistoricoDTR, (std::vector<bool>{true, false}));
  EXPECT_EQ(linha.HistoricoRTS, std::vector<bool>{true});
  EXPECT_EQ(sim.Dtr, (std::vector<bool>{true, false}));
  // Purge: what arrived goes; what is still on the wire arrives later.
  sim.TamanhoPedaco = 3;
  sim.PausaPedacoMs = 100;
  linha.EnviaTexto("Z\r");  // "OK:" now, "Z\r" at 100 ms
  linha.LimpaBuffers();
  EXPECT_EQ(linha.BytesDisponiveis(), 0);
  EXPECT_EQ(linha.RecebePacote(200), "Z\r");
  ConfiguracaoLinha cfg;
  cfg.Baud = 115200;
  linha.Configura(cfg);
  EXPECT_EQ(linha.Configuracao.Baud, 115200);
  linha.Fecha();
  EXPECT_THROW(linha.EnviaTexto("x"), ESerialErro);
}

TEST_F(SimLinha, LimiteDeBandaGastaTempoSimulado) {
  linha.SetMaxBandwidth(100);  // 10 ms a byte
  linha.EnviaTexto("ABCD\r");
  EXPECT_EQ(relogio.AgoraMs(), 50);
  EXPECT_EQ(sim.Instantes, std::vector<int64_t>{40});  // the CR reached it last
}

TEST(SimLinhaVida, LinhaDestruidaNaoRecebeEntregasPendentes) {
  RelogioSimulado relogio;
  SimEco sim;
  {
    LinhaScript linha(relogio, &sim);
    linha.Abre("COM1");
    sim.AtrasoMs = 100;
    linha.EnviaTexto("A\r");
  }
  EXPECT_EQ(sim.Canal(), nullptr);
  relogio.Dorme(500);  // the delivery finds no line: nothing happens
  // A simulator that goes first is forgotten by the line.
  {
    SimEco curto;
    LinhaScript outra(relogio, &curto);
    outra.Abre("COM2");
  }
  auto sim2 = std::make_unique<SimEco>();
  LinhaScript terceira(relogio, sim2.get());
  terceira.Abre("COM3");
  sim2.reset();
  EXPECT_NO_THROW(terceira.EnviaTexto("x\r"));
  EXPECT_EQ(terceira.Escrito, "x\r");
}

// ---- the bench ----

TEST(SimBancada, InstalaRelogioEFabricaERestaura) {
  Relogio* antes = &RelogioAtual();
  SimEco sim;
  {
    Bancada b;
    EXPECT_EQ(&RelogioAtual(), &b.Relogio());
    b.Conecta("COM4", &sim);
    Sleep(30000);  // through the seam: simulated
    EXPECT_EQ(b.Relogio().AgoraMs(), 30000);
    auto porta = CriaSerial();
    EXPECT_EQ(b.Linha("COM4"), nullptr);
    porta->Abre("COM4");
    ASSERT_NE(b.Linha("COM4"), nullptr);
    EXPECT_EQ(b.Linha("COM4"), porta.get());
    EXPECT_EQ(b.Linha("COM4")->NomeAberto, "COM4");
    porta->EnviaTexto("ID\r");
    EXPECT_EQ(porta->RecebePacote(100), "OK:ID\r");
    EXPECT_EQ(sim.Instantes, std::vector<int64_t>{30000});
    // The same device by another of its names.
    auto outra = CriaSerial();
    outra->Abre("\\\\.\\COM4");
    EXPECT_EQ(b.Linha("COM4"), outra.get());
    outra.reset();
    EXPECT_EQ(b.Linha("COM4"), nullptr);
    // An unregistered name is a missing device.
    auto ausente = CriaSerial();
    try {
      ausente->Abre("COM5");
      ADD_FAILURE();
    } catch (const ESerialErro& e) {
      EXPECT_NE(std::string(e.what()).find("COM5"), std::string::npos);
      EXPECT_NE(e.Codigo(), ESerialErro::CodigoTimeOut);
    }
    EXPECT_FALSE(ausente->Aberta());
  }
  EXPECT_EQ(&RelogioAtual(), antes);
  // Back to termios: a missing device is a real one now.
  auto porta = CriaSerial();
  EXPECT_EQ(dynamic_cast<LinhaScript*>(porta.get()), nullptr);
}

TEST(SimBancada, LinhaQueSobrevivemABancadaNaoQuebra) {
  SimEco sim;
  std::unique_ptr<SerialPort> porta;
  {
    Bancada b;
    b.Conecta("COM1", &sim);
    porta = CriaSerial();
    porta->Abre("COM1");
  }
  porta->Fecha();
  porta.reset();
}

// ---- a simulator behind a pseudo-terminal ----

TEST(SimPtyEco, EcoIdaEVoltaPeloTermios) {
  SimEco sim;
  SimPty pty(&sim);
  ASSERT_FALSE(pty.NomeEscravo().empty());
  const char* antes = getenv("VORN_COM8");
  std::string valorAntes = antes ? antes : "";
  {
    SimPty outra(&sim);  // a second one maps and restores on its own
    outra.MapeiaCOM(8);
    EXPECT_EQ(CaminhoDispositivo("COM8"), outra.NomeEscravo());
  }
  EXPECT_EQ(getenv("VORN_COM8") ? std::string(getenv("VORN_COM8")) : "", valorAntes);
  // The simulator moved to the second pty and back.
  sim.Conecta(&pty);
  pty.MapeiaCOM(8);
  auto porta = CriaSerialPosix();
  porta->Abre("COM8");
  ConfiguracaoLinha cfg;
  cfg.Baud = 115200;
  porta->Configura(cfg);
  porta->EnviaTexto("NumSerie\r");
  std::string r;
  auto t0 = Clock::now();
  while (r.find('\r') == std::string::npos &&
         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() < 3000) {
    try {
      r += porta->RecebePacote(500);
    } catch (const ESerialErro&) {
    }
  }
  EXPECT_EQ(r, "OK:NumSerie\r");
  {
    auto trava = pty.Trava();
    EXPECT_EQ(sim.Quadros, std::vector<std::string>{"NumSerie"});
  }
  // Pacing in real time: 13 bytes at 1200 baud take about 108 ms.
  {
    auto trava = pty.Trava();
    sim.Baud = 1200;
  }
  porta->EnviaTexto("ABCDEFGHI\r");
  t0 = Clock::now();
  std::string lento;
  while (lento.size() < 13 &&
         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() < 3000) {
    try {
      lento += porta->RecebePacote(500);
    } catch (const ESerialErro&) {
    }
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_EQ(lento, "OK:ABCDEFGHI\r");
  EXPECT_GE(ms, 90);
  EXPECT_LT(ms, 2000);
  // Closing and opening again (as a port search does) keeps working.
  porta->Fecha();
  porta->Abre("COM8");
  porta->EnviaTexto("Z\r");
  std::string z;
  t0 = Clock::now();
  while (z.size() < 5 && std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() < 3000) {
    try {
      z += porta->RecebePacote(500);
    } catch (const ESerialErro&) {
    }
  }
  EXPECT_EQ(z, "OK:Z\r");
}
