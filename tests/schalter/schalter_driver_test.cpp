// The Schalter driver against its simulated printer: activation, the
// exchange (status byte, data frame, re-check, replies in pieces, trailing
// bytes, silence), the firmware version, state, sensors and the printing
// wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/VornMensagens.h"
#include "schalter/FixtureSchalter.h"

using namespace vorn;
using vorn::teste::AmbienteSchalter;
using vorn::teste::B;
using vorn::teste::E0;
using vorn::teste::FalhaCom;
using ::testing::ElementsAre;

namespace {

const std::string Status = std::string("\xDF") + "  ";
const std::string E4 = std::string("\xE4") + "  ";

TEST(SchalterAtivacao, LeONumeroDeSerieEmUmQuadroE4) {
  AmbienteSchalter a;
  EXPECT_TRUE(a.ecf.Ativo());
  ASSERT_FALSE(a.impressora.Quadros.empty());
  EXPECT_EQ(a.impressora.Quadros[0], sim::SimSchalter::Quadro(E4));
  EXPECT_EQ(a.ecf.NumSerie(), "SC01234567");
  EXPECT_EQ(a.ecf.DescricaoModelo(), "Schalter");
  EXPECT_EQ(a.SC()->Colunas(), 48);
  EXPECT_EQ(a.SC()->RFDID(), "SC");
  EXPECT_EQ(a.SC()->Device()->Parity(), pEven);
  EXPECT_EQ(a.SC()->Device()->HandShake(), hsRTS_CTS);
  EXPECT_TRUE(a.SC()->Arredonda());
  EXPECT_FALSE(a.SC()->HorarioVerao());
}

TEST(SchalterAtivacao, SemNumeroDeSerieNaoInicializaEFechaAPorta) {
  AmbienteSchalter a(false);
  a.impressora.NumSerie = "";
  FalhaCom<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); }, "Erro inicializando a impressora Schalter");
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.Linha()->Aberta());
}

TEST(SchalterAtivacao, ImpressoraMudaNaoInicializaComErroDeTempo) {
  AmbienteSchalter a(false);
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.ecf.Ativar(), EVornECFSemResposta);
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(SchalterAtivacao, ExigePortaSerial) {
  TVornECF ecf;
  ecf.SetModelo(ecfSchalter);
  ecf.SetPorta("LPT1");
  FalhaCom<Exception>([&] { ecf.Ativar(); }, "A impressora: Schalter requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
}

TEST(SchalterVersao, LidaDoE4ComOSeparadorLocal) {
  AmbienteSchalter a;
  EXPECT_EQ(a.ecf.NumVersao(), "3,10");
  EXPECT_DOUBLE_EQ(a.SC()->VersaoFirmware(), 3.10);
  const size_t m = a.Marca();
  EXPECT_EQ(a.ecf.NumVersao(), "3,10");
  EXPECT_EQ(a.Marca(), m);  // kept
  AmbienteSchalter b(true, "2,50");
  FormatSettings().DecimalSeparator = '.';
  b.ecf.Desativar();
  b.ecf.Ativar();
  EXPECT_EQ(b.ecf.NumVersao(), "2.50");
  EXPECT_DOUBLE_EQ(b.SC()->VersaoFirmware(), 2.5);
  FormatSettings().DecimalSeparator = ',';
}

TEST(SchalterVersao, FalhaDeLeituraUsaAGeracaoAntigaSemGuardar) {
  AmbienteSchalter a;
  a.ecf.Desativar();
  a.ecf.Ativar();
  // The first version read after activation is refused once.
  a.impressora.Erros[0xE4] = 107;
  EXPECT_EQ(a.ecf.NumVersao(), "2,04");
  EXPECT_TRUE(a.SC()->VersaoCache().empty());
  // The next call asks again and finds the new generation.
  EXPECT_EQ(a.ecf.NumVersao(), "3,10");
}

// Only the printer's refusal of the command makes it the old generation: a
// version read whose frame never left, arrived spoiled (the printer refuses
// it by its check byte), or whose reply was lost or spoiled on the line
// raises, or is read again; the old command forms are never taken on a
// guess.
TEST(SchalterVersao, FalhaDaLinhaNaoViraGeracaoAntiga) {
  using F = sim::LinhaScript::TipoFalha;
  struct Caso {
    const char* nome;
    bool danifica;
    F falha;
    int operacao;  // the failing operation (or reply) after activation
  };
  for (const Caso& c : std::vector<Caso>{{"erro de escrita", false, F::Escrita, 1},
                                         {"erro de leitura", false, F::Escrita, 2},
                                         {"tempo de leitura esgotado", false, F::TimeOutLeitura, 2},
                                         {"byte corrompido na escrita", false, F::ByteCorrompido, 1},
                                         {"byte corrompido na leitura", false, F::ByteCorrompido, 2},
                                         {"resposta perdida", false, F::RespostaPerdida, 1},
                                         {"resposta cortada", false, F::RespostaCortada, 1},
                                         {"digito danificado", true, F::Escrita, 1}}) {
    SCOPED_TRACE(c.nome);
    AmbienteSchalter a;
    a.ecf.SetReTentar(false);
    a.ecf.Desativar();
    a.ecf.Ativar();
    sim::LinhaScript* l = a.Linha();
    if (c.danifica) {
      l->DanificaNaResposta = l->Respostas + 1;
      l->DanificaDigito = 1;
    } else {
      l->Falha = c.falha;
      l->FalhaNaOperacao = (sim::LinhaScript::FalhaDeResposta(c.falha) ? l->Respostas : l->Operacoes) + c.operacao;
    }
    std::string versao;
    try {
      versao = a.ecf.NumVersao();
    } catch (const EVornECFSemResposta&) {
      versao = "levantou";
    }
    EXPECT_THAT(versao, ::testing::AnyOf("levantou", "3,10"));
    EXPECT_EQ(a.SC()->VersaoCache().empty(), versao == "levantou");
    l->FalhaNaOperacao = 0;
    l->DanificaNaResposta = 0;
    a.bancada.Relogio().Dorme(2000);
    EXPECT_EQ(a.ecf.NumVersao(), "3,10");
  }
}

TEST(SchalterTroca, StatusUnicoOndeSeEsperavamDados) {
  AmbienteSchalter a;
  // 0x00 alone ends the read at once and is no error.
  a.impressora.RespostasFixas[0xE0] = std::string(1, '\0');
  a.SC()->SetTamanhoRespostaEsperado(73);
  EXPECT_EQ(a.SC()->EnviaComando(E0), std::string(1, '\0'));
  EXPECT_EQ(a.SC()->TamanhoRespostaEsperado(), 1);
  // 0x41 alone is the printer's refusal.
  a.impressora.RespostasFixas[0xE0] = "A";
  a.SC()->SetTamanhoRespostaEsperado(73);
  FalhaCom<EVornECFSemResposta>([&] { a.SC()->EnviaComando(E0); },
                                "Erro retornado pela Impressora: Schalter\n\n"
                                "Comando não permitido com a Impressora EM VENDA.");
  EXPECT_EQ(a.SC()->TamanhoRespostaEsperado(), 1);
}

TEST(SchalterTroca, RetornoCorrompido) {
  AmbienteSchalter a;
  a.impressora.CorrompeProximoCheck = true;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.Subtotal(); },
                                "Erro retornado pela Impressora: Schalter\n\nCheckSum do Retorno não é válido.");
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 0);
}

TEST(SchalterTroca, RetornoEmPedacosOuComByteSobrando) {
  AmbienteSchalter a;
  a.impressora.TamanhoPedaco = 5;
  a.impressora.PausaPedacoMs = 300;
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 1234567.89);
  a.impressora.TamanhoPedaco = 0;
  a.impressora.Sobra = std::string(2, '\0') + "X";
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 1234567.89);
}

TEST(SchalterTroca, ErroDaImpressoraComSeuTexto) {
  AmbienteSchalter a;
  a.impressora.Erros[0xFA] = 132;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); },
                                "Erro retornado pela Impressora: Schalter\n\nHouve uma queda de energia");
  a.impressora.Erros[0xFA] = 81;  // paper near its end is an error here
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); },
                                "Erro retornado pela Impressora: Schalter\n\nPapel próximo do fim.");
}

TEST(SchalterTroca, SilencioEsgotaOTempoSemTravar) {
  AmbienteSchalter a;
  a.impressora.Silencioso = true;
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  EXPECT_THROW(a.ecf.Subtotal(), EVornECFSemResposta);
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - antes, 10000);
}

TEST(SchalterEstado, PelaLetraDoStatus) {
  struct Caso {
    char letra, tipo;
    TVornECFEstado estado;
  } casos[] = {{'R', '1', estLivre}, {'A', '1', estVenda}, {'A', '0', estNaoFiscal}, {'Z', '1', estVenda},
               {'c', '1', estDesconhecido}, {'q', '1', estRequerZ}, {'s', '1', estBloqueada},
               {'z', '1', estRelatorio}, {'{', '1', estPagamento}, {'|', '1', estPagamento},
               {'|', '0', estNaoFiscal}};
  AmbienteSchalter a;
  for (const Caso& c : casos) {
    a.impressora.Letra = c.letra;
    a.impressora.TipoDocumento = c.tipo;
    const size_t m = a.Marca();
    EXPECT_EQ(a.ecf.Estado(), c.estado) << c.letra;
    // The E0 read (the document kind) only when the status says sale or
    // payment.
    const bool documento = c.letra == 'A' || c.letra == 'Z' || c.letra == '{' || c.letra == '|';
    EXPECT_EQ(a.impressora.Comandos.size() - m, documento ? 2u : 1u);
  }
}

// In payment the printer may still say "sale" (after the subtotal): the
// driver's memory tells payment. But the printer is asked: a receipt it has
// finished is not "paying" because the close's reply was lost.
TEST(SchalterEstado, EmPagamentoPerguntaAImpressora) {
  AmbienteSchalter a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 1);
  a.ecf.SubtotalizaCupom();
  a.impressora.Letra = 'A';  // the printer still says sale
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  EXPECT_TRUE(a.SC()->EmPagamento());
  a.impressora.Letra = 'R';  // the receipt ended on the printer
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  EXPECT_FALSE(a.SC()->EmPagamento());
}

TEST(SchalterSensores, BitsDaPosicao7ContadosDeZero) {
  AmbienteSchalter a;
  struct Caso {
    uint8_t bits;
    bool gaveta, papel;
  } casos[] = {{0x00, false, false}, {0x08, true, false}, {0x02, false, true}, {0x0A, true, true},
               {0x05, false, false}, {0xF5, false, false}};
  for (const Caso& c : casos) {
    a.impressora.Sensores = c.bits;
    EXPECT_EQ(a.ecf.SensorGaveta(), c.gaveta) << int(c.bits);
    EXPECT_EQ(a.ecf.SensorPoucoPapel(), c.papel) << int(c.bits);
  }
}

TEST(SchalterImpressao, EsperaOFimPeloStatus) {
  AmbienteSchalter a;
  a.impressora.ImpressaoMs = 2500;
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  const int polls = a.impressora.StatusPedidos;
  a.ecf.AbreGaveta();
  EXPECT_GE(a.bancada.Relogio().AgoraMs() - antes, 2500);
  EXPECT_GT(a.impressora.StatusPedidos, polls);
  EXPECT_TRUE(a.ecf.SensorGaveta());
}

TEST(SchalterImpressao, LeituraSerialRecusadaPorUmByteDeStatusNaoViraTempoEsgotado) {
  AmbienteSchalter a;
  a.ecf.SetTimeOut(30);
  a.impressora.Erros[0x15] = 108;
  TLinhas linhas;
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  FalhaCom<EVornECFSemResposta>([&] { a.SC()->LeituraMemoriaFiscalSerial(1, 2, linhas); },
                                "Erro retornado pela Impressora: Schalter\n\n"
                                "Não houve fechamento do dia Efetue uma Redução Z");
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - antes, 5000);
}

TEST(SchalterTroca, QualquerRespostaSemQuebrarNemTravar) {
  // Replies of any bytes and lengths (status bytes, frames cut short, frames
  // too long, frames that balance with garbage inside) end in a value or a
  // reported error: never a crash, never a hang.
  std::mt19937 gerador(20261214);
  AmbienteSchalter a;
  for (int rodada = 0; rodada < 200; ++rodada) {
    std::string dados;
    const int tamanho = static_cast<int>(gerador() % 90);
    for (int i = 0; i < tamanho; ++i) dados += static_cast<char>(gerador() % 256);
    std::string resposta;
    switch (rodada % 3) {
      case 0: resposta = dados; break;
      case 1: resposta = sim::SimSchalter::Dados(std::string("\xE0") + dados); break;
      default: resposta = "\x1B" "f" + dados; break;
    }
    for (uint8_t c : {0xDF, 0xE0, 0xE4, 0x12, 0xE1, 0xE2, 0xE3, 0xE8}) a.impressora.RespostasFixas[c] = resposta;
    auto tenta = [](auto&& f) {
      try {
        f();
      } catch (const Exception&) {
      }
    };
    tenta([&] { a.ecf.Estado(); });
    tenta([&] { a.ecf.NumCupom(); });
    tenta([&] { a.ecf.DataHora(); });
    tenta([&] { a.ecf.Subtotal(); });
    tenta([&] { a.ecf.NumSerie(); });
    tenta([&] { a.ecf.NumCRZ(); });
    tenta([&] { a.ecf.DataMovimento(); });
    tenta([&] { a.ecf.VendaBruta(); });
    tenta([&] { a.ecf.SensorGaveta(); });
    tenta([&] { a.SC()->LerAliquotas(); });
    tenta([&] { a.SC()->LerComprovantesNaoFiscais(); });
    tenta([&] { a.ecf.NumUltimoItem(); });
    tenta([&] { a.ecf.NumLoja(); });
    EXPECT_EQ(a.SC()->TamanhoRespostaEsperado(), 1);
  }
}

}  // namespace
