// DataRegis replies whose block check bytes are CR or SUB, the bytes that
// also end a block and a reply: single blocks, long answers in several
// blocks, the status of a command (success and error), the state polls and
// the end-of-printing poll; a damaged block; a printer blocked after a Z.
#include <gtest/gtest.h>

#include "FixtureDataRegis.h"
#include "core/VornUtil.h"

namespace vorn::teste {
namespace {

using sim::SimDataRegis;

constexpr uint8_t CR = 0x0D, SUB = 0x1A;

// The check byte of the last block of a raw reply (before its SUB CR).
uint8_t CheckDoUltimoBloco(const std::string& bruta) {
  return bruta.size() < 3 ? 0 : static_cast<uint8_t>(bruta[bruta.size() - 3]);
}

// Data whose block check byte is `alvo`: the prefix and one byte that sets it.
std::string ComCheck(char letra, const std::string& prefixo, uint8_t alvo) {
  return prefixo + SimDataRegis::AcertaCheck(letra, prefixo, alvo);
}

// The simulator shapes its blocks so: the status answers alternate between
// the check bytes CR and SUB, and a long answer is cut where a block's check
// byte comes out CR or SUB.
TEST(DataRegisBlocos, SimuladorMandaChecksQueParecemTerminadores) {
  AmbienteDataRegis amb("03");
  std::vector<uint8_t> checks;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(amb.ecf().Estado(), estLivre);
    checks.push_back(CheckDoUltimoBloco(amb.DR()->RespostaComando()));
  }
  const std::vector<uint8_t> alternados =
      checks.front() == CR ? std::vector<uint8_t>{CR, SUB, CR, SUB} : std::vector<uint8_t>{SUB, CR, SUB, CR};
  EXPECT_EQ(checks, alternados);
  amb.impressora.ProximoCheckStatus = 'Q';
  EXPECT_EQ(amb.ecf().Estado(), estLivre);
  EXPECT_EQ(CheckDoUltimoBloco(amb.DR()->RespostaComando()), 'Q');

  // A long answer cut into blocks of at most 100: the first block ends
  // where its check byte is CR or SUB.
  const std::string letras = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
  std::string longa;
  for (size_t i = 0; i < 150; ++i) longa += letras[i % letras.size()];
  amb.impressora.Respostas["GSN"] = longa;
  EXPECT_EQ(amb.DR()->EnviaComando("GSN"), longa);
  const std::string bruta = amb.DR()->RespostaComando();
  ASSERT_GE(bruta.size(), 6u);
  const size_t n = static_cast<uint8_t>(bruta[5]);
  EXPECT_LE(n, 100u);
  EXPECT_LT(n, longa.size());
  const uint8_t check = static_cast<uint8_t>(CharEm(bruta, static_cast<int64_t>(2 + 4 + n + 1)));
  EXPECT_TRUE(check == CR || check == SUB) << int(check);
}

// An X reading in one block whose check byte is `alvo`: the grand total's
// last digit and blanks after it chosen until the sum hits.
std::string LeituraComCheck(uint8_t alvo) {
  for (int brancos = 0; brancos < 256; ++brancos)
    for (int digito = 0; digito < 10; ++digito) {
      const std::string d = "LEITURA X\nGRANDE TOTAL 000000001234567" + IntToStr(digito) + std::string(brancos, ' ');
      if (SimDataRegis::CheckBloco('G', d) == alvo) return d;
    }
  return "";
}

// One block, its check byte CR or SUB: the reply is read whole and the block
// taken with one EOT.
TEST(DataRegisBlocos, UmBlocoComCheckCROuSUB) {
  for (const uint8_t alvo : {CR, SUB}) {
    AmbienteDataRegis amb("03");
    const std::string leitura = LeituraComCheck(alvo);
    ASSERT_FALSE(leitura.empty());
    ASSERT_LE(leitura.size(), 100u);
    amb.impressora.Respostas["GSN"] = leitura;
    const int eots = amb.impressora.EOTs;
    TLinhas linhas;
    amb.ecf().LeituraXSerial(linhas);
    EXPECT_EQ(linhas, (TLinhas{"LEITURA X", leitura.substr(10)})) << int(alvo);
    EXPECT_EQ(CheckDoUltimoBloco(amb.DR()->RespostaComando()), alvo);
    EXPECT_EQ(amb.impressora.EOTs - eots, 1) << int(alvo);
  }
}

// Several blocks whose check bytes are CR and SUB, the last block's too: the
// data of every block, in order, nothing lost and nothing cut short; one EOT
// for each block, never one in the middle of a block, even when the bytes
// trickle in one at a time.
TEST(DataRegisBlocos, VariosBlocosComChecksCROuSUB) {
  const std::vector<std::string> blocos = {
      ComCheck('G', "LEITURA X\n", CR),
      ComCheck('G', "GRANDE TOTAL\n", SUB),
      ComCheck('G', "ALIQUOTAS\n", CR),
      ComCheck('G', "FIM", CR),
  };
  std::string esperado;
  for (const std::string& b : blocos) esperado += b;
  struct Caso {
    int pedaco, pausa;
    uint8_t ultimo;
  } casos[] = {{0, 0, CR}, {1, 150, CR}, {3, 40, SUB}};
  for (const Caso& c : casos) {
    AmbienteDataRegis amb("05");
    std::vector<std::string> b = blocos;
    b.back() = ComCheck('G', "FIM", c.ultimo);
    std::string e = esperado.substr(0, esperado.size() - blocos.back().size()) + b.back();
    amb.impressora.RespostasEmBlocos["GSN"] = b;
    amb.impressora.TamanhoPedaco = c.pedaco;
    amb.impressora.PausaPedacoMs = c.pausa;
    const int eots = amb.impressora.EOTs;
    EXPECT_EQ(EscapaHexa(amb.DR()->EnviaComando("GSN")), EscapaHexa(e)) << c.pedaco;
    EXPECT_EQ(amb.impressora.EOTs - eots, 4) << c.pedaco;
  }
}

// The status of a command comes as the answer to a poll: with its check byte
// CR or SUB, a success is a success and an error names its status.
TEST(DataRegisBlocos, StatusDoComandoComCheckCROuSUB) {
  for (const uint8_t alvo : {CR, SUB}) {
    AmbienteDataRegis amb("03");
    const size_t antes = amb.Linha()->Escrito.size();
    const int seq = amb.DR()->Sequencia();
    amb.impressora.ProximoCheckStatus = alvo;
    amb.ecf().IdentificaOperador("Operador 12");
    EXPECT_EQ(amb.Linha()->Escrito.substr(antes),
              SimDataRegis::Quadro(seq + 1, "O000012") + SimDataRegis::Quadro(seq + 2, "R") + "\x04");
    EXPECT_EQ(CheckDoUltimoBloco(amb.DR()->RespostaComando()), alvo);

    amb.impressora.ProximoCheckStatus = alvo;
    amb.impressora.Erros["O"] = 'I';
    FalhaCom<EVornECFSemResposta>([&] { amb.ecf().IdentificaOperador("5"); },
                                  "Erro retornado pela Impressora: DataRegis\n\nCOMANDO INVÁLIDO");
    EXPECT_EQ(CheckDoUltimoBloco(amb.DR()->RespostaComando()), alvo);
  }
}

// The state polls read their letters whole whatever the check byte.
TEST(DataRegisBlocos, PollsDeEstadoComCheckCROuSUB) {
  AmbienteDataRegis amb("03");
  amb.impressora.GavetaAberta = true;
  amb.impressora.PoucoPapel = true;
  amb.impressora.EstadoLetra = 'R';
  for (const uint8_t alvo : {CR, SUB}) {
    amb.impressora.ProximoCheckStatus = alvo;
    EXPECT_EQ(amb.ecf().Estado(), estRelatorio);
    EXPECT_EQ(CheckDoUltimoBloco(amb.DR()->RespostaComando()), alvo);
    amb.impressora.ProximoCheckStatus = alvo;
    EXPECT_TRUE(amb.DR()->SensorGaveta());
    amb.impressora.ProximoCheckStatus = alvo;
    EXPECT_TRUE(amb.DR()->SensorPoucoPapel());
  }
}

// The end-of-printing poll: its answers carry CR and SUB check bytes; the
// wait lasts while the printer marks printing, and ends soon after.
TEST(DataRegisBlocos, FimDaImpressaoComChecksCROuSUB) {
  AmbienteDataRegis amb("03");
  amb.impressora.ImpressaoMs = 1500;
  const int polls = amb.impressora.Polls;
  const int64_t inicio = amb.bancada.Relogio().AgoraMs();
  amb.ecf().LeituraX();
  const int64_t duracao = amb.bancada.Relogio().AgoraMs() - inicio;
  EXPECT_GE(duracao, 1500);
  EXPECT_LT(duracao, 2500);
  // The command's own poll, then the end-of-printing polls while printing.
  EXPECT_GE(amb.impressora.Polls - polls, 4);
}

// A damaged answer to the end-of-printing poll proves nothing: the driver
// polls again, and the command ends when a sound answer says printing is over.
TEST(DataRegisBlocos, FimDaImpressaoComRespostaDefeituosaPollaDeNovo) {
  for (const int impressaoMs : {0, 1000}) {
    AmbienteDataRegis amb("03");
    amb.impressora.ImpressaoMs = impressaoMs;
    // Status answers: the command's own, then the first end-of-printing poll.
    amb.impressora.CorrompeStatusDepoisDe = 1;
    const int polls = amb.impressora.Polls;
    const int64_t inicio = amb.bancada.Relogio().AgoraMs();
    amb.ecf().LeituraX();
    EXPECT_GE(amb.bancada.Relogio().AgoraMs() - inicio, impressaoMs);
    EXPECT_LT(amb.bancada.Relogio().AgoraMs() - inicio, impressaoMs + 2000);
    EXPECT_GE(amb.impressora.Polls - polls, 3) << impressaoMs;
    EXPECT_EQ(amb.impressora.CorrompeStatusDepoisDe, -1);
  }
}

// A printer that blocks itself after a Z (state letter 'X') has done the Z:
// the print wait ends at once instead of running to its deadline and
// reporting the Z as failed; the state then reads blocked.
TEST(DataRegisBlocos, ImpressoraBloqueadaDepoisDaZNaoPrendeAEspera) {
  for (const std::string v : {"03", "05"}) {
    AmbienteDataRegis amb(v);
    amb.impressora.BloqueiaAposZ = true;
    amb.impressora.ImpressaoMs = 800;
    const int crz = amb.impressora.CRZ;
    const int64_t inicio = amb.bancada.Relogio().AgoraMs();
    amb.ecf().ReducaoZ();
    EXPECT_LT(amb.bancada.Relogio().AgoraMs() - inicio, 2000) << v;
    EXPECT_EQ(amb.impressora.CRZ, crz + 1);
    EXPECT_EQ(amb.ecf().Estado(), estBloqueada) << v;
  }
}

// A block whose check byte does not hold is not believed: the reply is
// invalid, judged once the line has fallen quiet, well before the time-out.
TEST(DataRegisBlocos, BlocoDefeituosoEhRespostaInvalida) {
  struct Caso {
    int pedaco, pausa;
  } casos[] = {{0, 0}, {1, 200}};
  for (const Caso& c : casos) {
    AmbienteDataRegis amb("03");
    amb.impressora.TamanhoPedaco = c.pedaco;
    amb.impressora.PausaPedacoMs = c.pausa;
    amb.impressora.CorrompeProximoCheck = true;
    const int eots = amb.impressora.EOTs;
    FalhaCom<EVornECFSemResposta>([&] { amb.ecf().NumCupom(); },
                                  "Erro retornado pela Impressora: DataRegis\n\nResposta do ECF inválida");
    // The damaged block is not taken.
    EXPECT_EQ(amb.impressora.EOTs, eots) << c.pedaco;
    // Read again, the answer is sound.
    EXPECT_EQ(amb.ecf().NumCupom(), "000100");
  }
  AmbienteDataRegis amb("03");
  amb.impressora.CorrompeProximoCheck = true;
  const int64_t inicio = amb.bancada.Relogio().AgoraMs();
  EXPECT_THROW(amb.ecf().NumCupom(), EVornECFSemResposta);
  const int64_t duracao = amb.bancada.Relogio().AgoraMs() - inicio;
  EXPECT_GE(duracao, 300);
  EXPECT_LT(duracao, 1000);  // the time-out is 3 s
}

}  // namespace
}  // namespace vorn::teste
