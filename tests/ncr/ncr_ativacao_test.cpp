// NCR activation, state, identity, sensors and clock against the simulated
// printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AmbienteNCR.h"
#include "platform/DataHora.h"

using namespace vorn;
using namespace vorn::teste;
using vorn::sim::SimNCR;

namespace {
}

// ---------------------------------------------------------------------------
// Construction and activation

TEST(NCRAtivacao, ConstrucaoDefineALinhaEOModelo) {
  AmbienteNCR a;
  TVornECFNCR* d = a.NCR();
  ASSERT_NE(d, nullptr);
  // The serial line is expected at 115200 baud, 8 data bits, no parity, 1 stop bit and no
  // handshake.
  EXPECT_EQ(a.ecf.Device()->Baud(), 115200);
  EXPECT_EQ(a.ecf.Device()->Data(), 8);
  EXPECT_EQ(a.ecf.Device()->Parity(), pNone);
  EXPECT_EQ(a.ecf.Device()->Stop(), s1);
  EXPECT_EQ(a.ecf.Device()->HandShake(), hsNenhum);
  // The component writes its own decimals back over a new driver's: the
  // driver's come through when it stands alone.
  TVornECF outro;
  TVornECFNCR sozinho(&outro);
  // A driver built standalone keeps its own decimals of 3 for quantity and 2 for price. Under a
  // component those decimals are overwritten.
  EXPECT_EQ(sozinho.DecimaisQtd(), 3);
  EXPECT_EQ(sozinho.DecimaisPreco(), 2);
  EXPECT_EQ(d->ModeloStr(), M);
  EXPECT_EQ(d->DescricaoModelo(), M + " MFD");
  EXPECT_TRUE(d->MFD());
  EXPECT_TRUE(d->ImpressoraTermica());
  EXPECT_EQ(d->RFDID(), "");
  // Before activation, cheque and CMC7 support are reported as absent, even though the simulator
  // might have them.
  EXPECT_FALSE(d->PermiteCheque());
  EXPECT_FALSE(d->PermiteCMC7());
}

TEST(NCRAtivacao, SincronizaConfereIntervencaoELeAConfiguracao) {
  AmbienteNCR a;
  a.impressora.Cheque = true;
  a.impressora.CMC7 = true;
  a.ecf.Ativar();
  EXPECT_TRUE(a.ecf.Ativo());
  // The component reads the state after the driver's activation.
  EXPECT_EQ(a.Recebidos(), (std::vector<std::string>{"63", "187", "65", "64"}));
  // The first two frames are compared byte for byte with the simulator's own framing of those
  // commands.
  EXPECT_EQ(a.impressora.Quadros[0], SimNCR::QuadroComando(38, 63, {}));
  EXPECT_EQ(a.impressora.Quadros[1], SimNCR::QuadroComando(39, 187, {}));
  // After activation, cheque and CMC7 follow the printer configuration read during it.
  EXPECT_TRUE(a.NCR()->PermiteCheque());
  EXPECT_TRUE(a.NCR()->PermiteCMC7());
  EXPECT_EQ(a.NCR()->Colunas(), 48);
}

TEST(NCRAtivacao, ColunasDoCampo11) {
  struct Caso {
    std::string campo;
    int colunas;
  };
  // A numeric, non-zero field 11 sets the column count. Blank, non-numeric or zero fields fall
  // back to 48.
  for (const Caso& c : {Caso{"40", 40}, Caso{"  ", 48}, Caso{"4x", 48}, Caso{"00", 48}, Caso{"56", 56}}) {
    SCOPED_TRACE(c.campo);
    AmbienteNCR a;
    a.impressora.Colunas = c.campo;
    a.ecf.Ativar();
    EXPECT_EQ(a.NCR()->Colunas(), c.colunas);
  }
}

TEST(NCRAtivacao, ModoDeIntervencaoTecnicaFalhaEDesativa) {
  AmbienteNCR a;
  a.impressora.ModoIntervencao = "1";
  // In intervention mode, activation fails with this CR LF message, and both the component and its
  // device end up inactive.
  FalhaCom<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); }, "Erro inicializando a impressora " + M + "\r\n" +
                                                                   "A impressora: " + M + " esta em" + "\r\n" +
                                                                   "modo de intervenção técnica.");
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.ecf.Device()->Ativo());
}

TEST(NCRAtivacao, ErroDaImpressoraNaAtivacao) {
  AmbienteNCR a;
  // An error reply to command 187 during activation becomes a not-initialised failure that quotes
  // the printer's error numbers as three digits each.
  a.impressora.Comandos[187] = [](const auto&) { return SimNCR::Erro(23, 2); };
  FalhaCom<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); },
                                    "Erro inicializando a impressora " + M + "\r\nErro retornado pela Impressora: " + M +
                                        "\n\nErro: 023/002 - ECF encontra-se em erro fatal.");
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(NCRAtivacao, PortaQueNaoESerial) {
  AmbienteNCR a;
  // Only serial ports are accepted, so LPT1 fails before any command is sent.
  a.ecf.SetPorta("LPT1");
  FalhaCom<Exception>([&] { a.ecf.Ativar(); },
                      "A impressora: " + M + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(NCRAtivacao, ReativarEsvaziaOsCaches) {
  AmbienteNCR a;
  a.Ativa();
  // The CNPJ is padded to 20 columns.
  EXPECT_EQ(a.ecf.CNPJ(), "12345678000195      ");
  a.impressora.CNPJ = "99888777000166";
  // Later calls answer from the cache without asking the printer, until a deactivate and
  // reactivate empties it.
  EXPECT_EQ(a.ecf.CNPJ(), "12345678000195      ");  // cached
  a.ecf.Desativar();
  a.ecf.Ativar();
  EXPECT_EQ(a.ecf.CNPJ(), "99888777000166      ");
}

// ---------------------------------------------------------------------------
// Identity

TEST(NCRIdentidade, RegistrosDeIdentidade) {
  AmbienteNCR a;
  a.Ativa();
  EXPECT_EQ(a.ecf.NumSerie(), "NC0107BR000000012345");
  EXPECT_EQ(a.ecf.NumVersao(), "02.05.01");
  EXPECT_EQ(a.ecf.NumECF(), "001");
  EXPECT_EQ(a.ecf.NumCupom(), "123457");
  EXPECT_EQ(a.ecf.NumCRO(), "200003");
  EXPECT_EQ(a.ecf.NumCRZ(), "100041");
  EXPECT_EQ(a.ecf.NumCCF(), "100098");
  EXPECT_EQ(a.ecf.NumCOOInicioDia(), "123401");
  // Each identity value is fetched by the command and parameter shown, in the order the getters
  // were called.
  EXPECT_EQ(a.Recebidos(), (std::vector<std::string>{"1", "189|0", "7", "220|02", "220|01", "220|03", "220|05",
                                                      "221|02"}));
}

TEST(NCRIdentidade, LojaCNPJEIEVemDeUmSoComando) {
  AmbienteNCR a;
  a.Ativa();
  EXPECT_EQ(a.ecf.IE(), "123456789110        ");
  EXPECT_EQ(a.ecf.CNPJ(), "12345678000195      ");
  EXPECT_EQ(a.ecf.NumLoja(), "001");
  // IE, CNPJ and store number all come from the one reply to command 3|0.
  EXPECT_EQ(a.Recebidos(), (std::vector<std::string>{"3|0"}));
}

TEST(NCRIdentidade, DataHoraEMovimento) {
  AmbienteNCR a;
  a.Ativa();
  // Dates arrive as DDMMYY and times as HHMMSS.
  a.impressora.Data = "050127";
  a.impressora.Hora = "235930";
  EXPECT_EQ(a.ecf.DataHora(), EncodeDate(2027, 1, 5) + EncodeTime(23, 59, 30, 0));
  a.impressora.DataMovimento = "311226";
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 31));
  // No movement day yet after a Z: the day the last Z closed; 0 only for a
  // printer that never made one.
  a.impressora.DataMovimento = "000000";
  a.impressora.DataUltimaZ = "301226";
  // A movement date of 000000 falls back to the date of the last Z, and gives 0 when that date is
  // also 000000.
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 30));
  a.impressora.DataUltimaZ = "000000";
  EXPECT_EQ(a.ecf.DataMovimento(), 0);
  a.impressora.Data = "320126";  // no such day
  // An impossible day and a string that is too short both throw rather than return a date.
  EXPECT_THROW(a.ecf.DataHora(), Exception);
  a.impressora.Data = "05012";
  EXPECT_THROW(a.ecf.DataHora(), Exception);
}

TEST(NCRIdentidade, HorarioDeVeraoEmCacheEMudanca) {
  AmbienteNCR a;
  a.Ativa();
  a.impressora.HorarioVerao = "1";
  EXPECT_TRUE(a.ecf.HorarioVerao());
  // The second query is answered from the cache, so command 12 is sent only once.
  EXPECT_TRUE(a.ecf.HorarioVerao());
  EXPECT_EQ(a.Recebidos(), (std::vector<std::string>{"12"}));
  a.Esquece();
  a.ecf.MudaHorarioVerao();
  a.ecf.MudaHorarioVerao();
  a.ecf.MudaHorarioVerao(true);
  // Each change sends command 11 with the new value. With no argument the flag toggles (0, then
  // 1), and true sets 1 even when it is already on.
  EXPECT_EQ(a.Recebidos(), (std::vector<std::string>{"11|0", "11|1", "11|1"}));
  EXPECT_EQ(a.impressora.HorarioVerao, "1");
}

TEST(NCRIdentidade, Sensores) {
  AmbienteNCR a;
  a.Ativa();
  EXPECT_FALSE(a.ecf.SensorGaveta());
  EXPECT_FALSE(a.ecf.SensorPoucoPapel());
  EXPECT_FALSE(a.ecf.SensorCheque());
  a.impressora.Gaveta = "1";
  a.impressora.PoucoPapel = "1";
  a.impressora.SensorCheque = "1";
  // Sensors are read on every call, so the changed simulator values show up at once.
  EXPECT_TRUE(a.ecf.SensorGaveta());
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  EXPECT_TRUE(a.ecf.SensorCheque());
}

// ---------------------------------------------------------------------------
// State

TEST(NCREstado, PeloDiaEPeloDocumento) {
  struct Caso {
    const char* nome;
    std::string dia, movimento, documento, fase;
    TVornECFEstado estado;
  };
  // The state is derived from the day, movement date, document and phase. A payment phase inside a
  // non-fiscal or linked receipt still yields estNaoFiscal, and day "9" yields estRequerZ.
  const std::vector<Caso> casos = {
      {"livre", "2", "141226", "15", "00", estLivre},
      {"venda", "2", "141226", "04", "00", estVenda},
      {"pagamento", "2", "141226", "04", "04", estPagamento},
      // A non-fiscal receipt in its payments is no fiscal receipt.
      {"nao fiscal pagando", "2", "141226", "07", "05", estNaoFiscal},
      {"vinculado pagando", "2", "141226", "09", "04", estNaoFiscal},
      {"relatorio", "2", "141226", "14", "00", estRelatorio},
      {"nao fiscal", "2", "141226", "07", "00", estNaoFiscal},
      {"vinculado", "2", "141226", "09", "00", estNaoFiscal},
      {"requer Z sempre", "9", "131226", "04", "04", estRequerZ},
      {"documento desconhecido", "2", "141226", "33", "00", estDesconhecido},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    a.Ativa();
    a.impressora.EstadoDia = c.dia;
    a.impressora.DataMovimento = c.movimento;
    a.impressora.EstadoDocumento = c.documento;
    a.impressora.Fase = c.fase;
    EXPECT_EQ(a.ecf.Estado(), c.estado);
    // Each state query sends exactly 65 and then 64.
    EXPECT_EQ(a.Recebidos(), (std::vector<std::string>{"65", "64"}));
  }
}

TEST(NCREstado, DiaNaoAbertoRequerXDepoisDasDuasDoDiaSeguinte) {
  struct Caso {
    const char* nome;
    std::string data, hora;
    TVornECFEstado estado;
  };
  // When the day is not open after a Z on 10/12, the printer stays blocked through 02:00 on the
  // 11th and requires an X reading from 03:00.
  const std::vector<Caso> casos = {
      {"dia 10 as 23h", "101226", "230000", estBloqueada},
      {"dia 11 as 01h", "111226", "010000", estBloqueada},
      {"dia 11 as 02h", "111226", "020000", estBloqueada},
      {"dia 11 as 03h", "111226", "030000", estRequerX},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    a.Ativa();
    a.impressora.EstadoDia = "1";
    a.impressora.DataMovimento = "000000";
    a.impressora.DataUltimaZ = "101226";
    a.impressora.Data = c.data;
    a.impressora.Hora = c.hora;
    EXPECT_EQ(a.ecf.Estado(), c.estado);
    // This path also reads the date and time (60) and the daylight-saving flag (12) between the
    // two state commands.
    EXPECT_EQ(a.Recebidos(), (std::vector<std::string>{"65", "60", "12", "64"}));
  }
  // No reduction ever: the limit is the date 0, so an X reading is due.
  AmbienteNCR a;
  a.Ativa();
  a.impressora.EstadoDia = "1";
  a.impressora.DataMovimento = "000000";
  a.impressora.DataUltimaZ = "000000";
  EXPECT_EQ(a.ecf.Estado(), estRequerX);
}

TEST(NCREstado, InativoEFalhaDeTroca) {
  AmbienteNCR a;
  // An inactive component reports estNaoInicializada.
  EXPECT_EQ(a.ecf.Estado(), estNaoInicializada);
  a.Ativa();
  a.impressora.Comandos[64] = [](const auto&) { return SimNCR::Erro(23, 2); };
  // An error reply to command 64 surfaces as EVornECFSemResposta.
  EXPECT_THROW(a.ecf.Estado(), EVornECFSemResposta);
}
