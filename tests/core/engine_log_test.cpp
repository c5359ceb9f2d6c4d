// The command log: whole blocks as the file holds them, the byte names, and a
// log that cannot be written never stopping a command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "apoio/engine_apoio.h"
#include "core/VornUtil.h"
#include "platform/Serial.h"

namespace vorn::teste {
namespace {

namespace fs = std::filesystem;

class EngineLog : public ::testing::Test {
protected:
  void SetUp() override {
    pasta_ = fs::temp_directory_path() / ("engine_log_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(pasta_);
    fs::create_directories(pasta_);
    arquivo_ = (pasta_ / "vornlog.txt").string();
  }
  void TearDown() override { fs::remove_all(pasta_); }

  std::string Log() const {
    std::ifstream f(arquivo_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path pasta_;
  std::string arquivo_;
};

TEST_F(EngineLog, ComandoBemSucedidoEscreveTresLinhas) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  a.impressora.AoReceber = [&](const std::string&) { a.impressora.Envia("\x02OK\x03", 1500); };
  a.drv->SetOperacaoLog("NumSerie");
  EXPECT_EQ(a.drv->EnviaComando("NS"), "OK");
  EXPECT_EQ(Log(),
            "-- 10:00:00 NumSerie\r\n"
            "            TX -> [STX]NS[ETX]\r\n"
            "   10:00:01 RX <- [STX]OK[ETX]\r\n");
  EXPECT_EQ(a.drv->OperacaoLog(), "");
}

TEST_F(EngineLog, ComandoQueFalhaEscreveTXeRXAntesDoBlocoDeErro) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  a.impressora.AoReceber = [&](const std::string&) { a.impressora.Envia("\x02" "ERR\x03", 1500); };
  a.drv->SetOperacaoLog("AbreCupom");
  EXPECT_THROW(a.drv->EnviaComando("AC"), EVornECFSemResposta);
  EXPECT_EQ(Log(),
            "-- 10:00:00 AbreCupom\r\n"
            "            TX -> [STX]AC[ETX]\r\n"
            "   10:00:01 RX <- [STX]ERR[ETX]\r\n"
            "----------------- ERRO -----------------\r\n"
            "Erro retornado pela Impressora: Teste\r\n"
            "\r\n"
            "Comando rejeitado\r\n"
            "----------------------------------------\r\n"
            "\r\n");
}

// A failure of the port itself that a driver lets through (here a write the
// driver made outside the base's sending step) reaches the caller as the
// library's "no answer", naming the printer and what the port said, with its
// ERRO block.
TEST_F(EngineLog, FalhaDaPortaChegaComoErroDaBibliotecaComBloco) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  a.drv->AoComecar = [] { throw ESerialErro("Erro na porta COM1: escrevendo: Input/output error", 5); };
  a.drv->SetOperacaoLog("Estado");
  std::string mensagem;
  try {
    a.drv->EnviaComando("ES");
    ADD_FAILURE() << "nenhuma falha";
  } catch (const ESerialErro&) {
    ADD_FAILURE() << "a falha da porta chegou crua";
  } catch (const EVornECFSemResposta& e) {
    mensagem = e.Message();
  }
  EXPECT_EQ(mensagem, "Erro de comunicação com a Impressora Teste: Erro na porta COM1: escrevendo: Input/output error");
  EXPECT_NE(Log().find("----------------- ERRO -----------------\r\n" + mensagem + "\r\n"), std::string::npos);
  EXPECT_FALSE(a.drv->AguardandoResposta());
}

// The lines of one exchange are forced to disk together, once, when it ends
// (success or failure): not once per line.
TEST_F(EngineLog, UmaSincronizacaoPorTroca) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  std::string resposta = "\x02OK\x03";
  // What the log holds while the printer is still answering: the exchange's
  // first line is already written (a log read during a hang shows the command
  // that hangs), though the sync waits for the end of the exchange.
  std::string logDuranteTroca;
  a.impressora.AoReceber = [&](const std::string&) {
    logDuranteTroca = Log();
    a.impressora.Envia(resposta, 10);
  };
  struct Caso {
    const char* nome;
    std::string resposta;
    bool falha;
    size_t linhas;
  };
  const std::vector<Caso> casos = {
      {"sucesso", "\x02OK\x03", false, 3},
      {"erro da impressora", "\x02" "ERR\x03", true, 9},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove(arquivo_);
    resposta = c.resposta;
    const uint64_t antes = SincronizacoesDeArquivo();
    if (c.falha)
      EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
    else
      EXPECT_NO_THROW(a.drv->EnviaComando("X"));
    EXPECT_EQ(SincronizacoesDeArquivo() - antes, 1u);
    EXPECT_EQ(logDuranteTroca.rfind("-- ", 0), 0u) << logDuranteTroca;
    const std::string log = Log();
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), c.linhas) << log;
  }
  // Without a log nothing is forced to disk.
  a.drv->SetArqLOG("");
  const uint64_t antes = SincronizacoesDeArquivo();
  resposta = "\x02OK\x03";
  a.drv->EnviaComando("X");
  EXPECT_EQ(SincronizacoesDeArquivo(), antes);
}

TEST_F(EngineLog, SemRespostaRegistraRespostaVaziaEAMensagem) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  EXPECT_EQ(Log(),
            "-- 10:00:00 \r\n"
            "            TX -> [STX]X[ETX]\r\n"
            "   10:00:03 RX <- \r\n"
            "----------------- ERRO -----------------\r\n"
            "Impressora Teste não está respondendo\r\n"
            "----------------------------------------\r\n"
            "\r\n");
}

TEST_F(EngineLog, BlocosSeguidosSaoAcrescentados) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  a.drv->SetOperacaoLog("Um");
  a.drv->EnviaComando("1");
  a.drv->EnviaComando("2");
  EXPECT_EQ(Log(),
            "-- 10:00:00 Um\r\n"
            "            TX -> [STX]1[ETX]\r\n"
            "   10:00:00 RX <- [STX]OK[ETX]\r\n"
            "-- 10:00:00 \r\n"
            "            TX -> [STX]2[ETX]\r\n"
            "   10:00:00 RX <- [STX]OK[ETX]\r\n");
}

struct CasoTraducao {
  std::string bytes;
  std::string escrito;
};

class EngineLogTraducao : public EngineLog, public ::testing::WithParamInterface<CasoTraducao> {};

TEST_P(EngineLogTraducao, NomesDosBytes) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  a.drv->GravaLog(GetParam().bytes, true);
  EXPECT_EQ(Log(), GetParam().escrito + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EngineLogTraducao,
    ::testing::Values(CasoTraducao{std::string("\x02" "A\x0c\xff"), "[STX]A[12][FF]"},
                      CasoTraducao{std::string("\x03\x06\x0a\x0d\x1b"), "[ETX][ACK][LF][CR][ESC]"},
                      CasoTraducao{std::string("\x00\x01\x1f", 3), "[0][1][31]"},
                      CasoTraducao{std::string(" ~\x7f"), " ~\x7f"},
                      CasoTraducao{std::string("\x80\xe3\xfe"), "[128][227][254]"},
                      CasoTraducao{std::string(""), ""}));

TEST_F(EngineLog, SemTraducaoEscreveComoEsta) {
  Ambiente a;
  a.drv->SetArqLOG(arquivo_);
  a.drv->GravaLog("ação\x02", false);
  EXPECT_EQ(Log(), "ação\x02\r\n");
}

TEST_F(EngineLog, SemArquivoNadaEEscrito) {
  Ambiente a;
  a.drv->GravaLog("nada", true);
  a.drv->EnviaComando("X");
  EXPECT_TRUE(fs::is_empty(pasta_));
}

TEST_F(EngineLog, LogQueNaoPodeSerEscritoNaoAtrapalha) {
  Ambiente a;
  a.drv->SetArqLOG((pasta_ / "nao_existe" / "log.txt").string());
  EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  EXPECT_FALSE(a.drv->AguardandoResposta());
}

}  // namespace
}  // namespace vorn::teste
