// FiscNET activation, the exchange and its errors, the printer state and
// every identity, counter, total and sensor register, against the simulated
// printer over the scripted line in simulated time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscnet/FiscNETTeste.h"
#include "platform/DataHora.h"
#include "platform/Relogio.h"

using namespace vorn;
using vorn::sim::SimFiscNET;
using vorn::teste::AmbienteFiscNET;
using vorn::teste::FalhaComParte;
using vorn::teste::ModeloTexto;

namespace {


}  // namespace

// ---------------------------------------------------------------------------
// Construction and activation

TEST(FiscNETAtivacao, LinhaEIdentidade) {
  // Built without activation, so the port settings and the driver's defaults can be checked before
  // any exchange; Drv() is a dynamic_cast and is null unless the component's driver is the FiscNET
  // one, which the next line guards.
  AmbienteFiscNET a(false);
  TVornECFFiscNET* d = a.Drv();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(a.ecf.Device()->Baud(), 115200);
  EXPECT_EQ(a.ecf.Device()->Parity(), pEven);
  EXPECT_EQ(a.ecf.Device()->HandShake(), hsRTS_CTS);
  // Before activation the model text is the bare family name; activation replaces it with one
  // built from the printer's Marca and Modelo registers.
  EXPECT_EQ(d->ModeloStr(), "FiscNET");
  EXPECT_EQ(d->Colunas(), 57);
  EXPECT_TRUE(d->MFD());
  EXPECT_TRUE(d->ImpressoraTermica());
  EXPECT_EQ(d->RFDID(), "");

  // Activation reads the software version, brand and model, then the state, as the log test below
  // shows line by line.
  a.ecf.Ativar();
  EXPECT_TRUE(a.ecf.Ativo());
  EXPECT_EQ(d->ModeloStr(), ModeloTexto);
  // The component's description is the driver's model text with " MFD" appended.
  EXPECT_EQ(a.ecf.DescricaoModelo(), std::string(ModeloTexto) + " MFD");
  EXPECT_EQ(d->Colunas(), 57);
  EXPECT_EQ(a.ecf.NumVersao(), "01.02.03");
  // The line went out as the printer needs it.
  EXPECT_EQ(a.Linha()->Configuracao.Baud, 115200);
  EXPECT_EQ(a.Linha()->Configuracao.Parity, 'E');
  EXPECT_TRUE(a.Linha()->Configuracao.HardFlow);
  // Model text stays after deactivation.
  a.ecf.Desativar();
  // Deactivating keeps the model text read from the printer rather than going back to the bare
  // family name.
  EXPECT_EQ(d->ModeloStr(), ModeloTexto);
}

TEST(FiscNETAtivacao, LogDaAtivacaoLinhaALinha) {
  // Logged to a file in the test's folder; LinhasLog masks the clock times so the lines compare
  // exactly.
  AmbienteFiscNET a(false, true);
  a.ecf.Ativar();
  // Each frame carries a sequence number starting at 1 in a fresh environment; the "--" header
  // names the operation that began the exchange, and follow-on exchanges within it get an empty
  // label.
  const std::vector<std::string> esperado = {
      "-- --:--:-- 14/12/2026 Ativar",
      "            TX -> {1;LeTexto;NomeTexto=\"VersaoSW\";31}",
      "   --:--:-- RX <- {1;0;ValorTexto=\"01.02.03\";26}",
      "-- --:--:-- ",
      "            TX -> {2;LeTexto;NomeTexto=\"Marca\";28}",
      "   --:--:-- RX <- {2;0;ValorTexto=\"DATAREGIS\";27}",
      "-- --:--:-- ",
      "            TX -> {3;LeTexto;NomeTexto=\"Modelo\";29}",
      "   --:--:-- RX <- {3;0;ValorTexto=\"EP375\";23}",
      "-- --:--:-- Estado",
      "            TX -> {4;LeInteiro;NomeInteiro=\"EstadoFiscal\";39}",
      "   --:--:-- RX <- {4;0;ValorInteiro=1;19}",
      "-- --:--:-- ",
      "            TX -> {5;LeInteiro;NomeInteiro=\"Indicadores\";38}",
      "   --:--:-- RX <- {5;0;ValorInteiro=0;19}",
  };
  EXPECT_EQ(a.LinhasLog(), esperado);
  // Every frame the printer saw is the one logged.
  ASSERT_EQ(a.Quadros().size(), 5u);
  EXPECT_EQ(a.Quadros()[0], "{1;LeTexto;NomeTexto=\"VersaoSW\";31}");
}

TEST(FiscNETAtivacao, ModeloTPF2001ImprimeQuarentaColunas) {
  struct Caso {
    const char* modelo;
    int colunas;
  };
  // Only the exact model text "TPF2001" gives 40 columns; with a trailing blank it is not
  // recognised, so the comparison is not trimmed, and any other model keeps 57.
  for (const Caso& c : {Caso{"TPF2001", 40}, Caso{"TPF2001 ", 57}, Caso{"EP375", 57}}) {
    AmbienteFiscNET a(false);
    a.impressora.Textos["Marca"] = "TERMOPRINTER";
    a.impressora.Textos["Modelo"] = c.modelo;
    a.ecf.Ativar();
    EXPECT_EQ(a.Drv()->Colunas(), c.colunas) << c.modelo;
    // The model text is "FiscNET: " + Marca + " - " + Modelo, with the printer's texts taken as
    // they are.
    EXPECT_EQ(a.Drv()->ModeloStr(), std::string("FiscNET: TERMOPRINTER - ") + c.modelo);
  }
}

TEST(FiscNETAtivacao, FalhasDeixamInativo) {
  struct Caso {
    const char* nome;
    std::function<void(AmbienteFiscNET&)> prepara;
    std::function<void(AmbienteFiscNET&)> confere;
  };
  // Each case breaks one step of activation before Ativar is called and names the exception and
  // message it must raise.
  const std::vector<Caso> casos = {
      {"porta que nao e serial",
       [](AmbienteFiscNET& a) { a.ecf.SetPorta("saida.txt"); },
       [](AmbienteFiscNET& a) {
         // A port that is no serial port fails with the base Exception itself (exato), before
         // anything is sent.
         FalhaComParte<Exception>([&] { a.ecf.Ativar(); },
                             "A impressora: FiscNET requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)", false, true);
       }},
      {"versao vazia",
       [](AmbienteFiscNET& a) { a.impressora.Textos["VersaoSW"] = ""; },
       [](AmbienteFiscNET& a) {
         FalhaComParte<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); }, "Erro inicializando a impressora FiscNET");
       }},
      {"impressora muda",
       [](AmbienteFiscNET& a) { a.impressora.Silencioso = true; },
       [](AmbienteFiscNET& a) {
         // With no answer the message names only "FiscNET MFD", because the model text has not
         // been read yet.
         FalhaComParte<EVornECFSemResposta>([&] { a.ecf.Ativar(); }, "Impressora FiscNET MFD não está respondendo");
       }},
      {"marca recusada",
       [](AmbienteFiscNET& a) { a.impressora.RegistradoresInexistentes.insert("Marca"); },
       [](AmbienteFiscNET& a) {
         // The printer's error reply for an unknown register is turned into a message with code,
         // name and circumstance; the prefix still names only "FiscNET" because the brand is what
         // failed.
         FalhaComParte<EVornECFSemResposta>([&] { a.ecf.Ativar(); },
                                       "Erro retornado pela Impressora: FiscNET\n\nErro: 2 - ErroProtNomeRegistrador\n"
                                       "Registrador Marca desconhecido");
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh environment for each case, so a failure left by one case cannot affect the next.
    AmbienteFiscNET a(false);
    c.prepara(a);
    c.confere(a);
    // Whatever the failure, the component, the driver and the port all end inactive.
    EXPECT_FALSE(a.ecf.Ativo());
    EXPECT_FALSE(a.Drv()->Ativo());
    EXPECT_FALSE(a.ecf.Device()->Ativo());
  }
}

TEST(FiscNETAtivacao, CachesEsvaziadosEmCadaAtivacao) {
  AmbienteFiscNET a;
  // The store and printer numbers come zero-padded to four and three digits.
  EXPECT_EQ(a.ecf.NumECF(), "0007");
  EXPECT_EQ(a.ecf.NumLoja(), "012");
  a.Limpa();
  EXPECT_EQ(a.ecf.NumECF(), "0007");
  EXPECT_EQ(a.ecf.NumLoja(), "012");
  EXPECT_EQ(a.ecf.NumVersao(), "01.02.03");
  // After Limpa nothing reaches the printer: these readings are answered from values cached during
  // activation.
  EXPECT_TRUE(a.Comandos().empty());  // all three from the caches

  a.ecf.Desativar();
  // The registers change while inactive; a new activation must empty the caches and read them
  // again.
  a.impressora.Inteiros["ECF"] = "8";
  a.impressora.Textos["VersaoSW"] = "01.02.04";
  a.ecf.Ativar();
  EXPECT_EQ(a.ecf.NumECF(), "0008");
  EXPECT_EQ(a.ecf.NumVersao(), "01.02.04");
}

// ---------------------------------------------------------------------------
// The exchange

TEST(FiscNETTroca, MensagensDeErro) {
  struct Caso {
    const char* nome;
    std::function<void(SimFiscNET&)> prepara;
    std::string mensagem;
  };
  // Errors after activation carry the full model text read from the printer.
  const std::string prefixo = std::string("Erro retornado pela Impressora: ") + ModeloTexto + "\n\n";
  // One case per way the printer or the line can fail a request; all must surface as
  // EVornECFSemResposta with the message given.
  const std::vector<Caso> casos = {
      {"erro da impressora com nome e circunstancia",
       [](SimFiscNET& s) { s.Falha("LeTexto", 8001, "ErroCMDMemoriaFiscal", "Memória fiscal esgotada"); },
       prefixo + "Erro: 8001 - ErroCMDMemoriaFiscal\nMemória fiscal esgotada"},
      {"erro sem nome nem circunstancia", [](SimFiscNET& s) { s.Falha("LeTexto", 12, "", ""); },
       prefixo + "Erro: 12 - \n"},
      {"codigo de retorno que nao e numero", [](SimFiscNET& s) { s.CorrompeProximoCheck = true; },
       prefixo + "Resposta do ECF inválida"},
      {"quadro recusado", [](SimFiscNET& s) { s.NakProximos = 1; },
       prefixo + "Erro: 9 - ErroProtQuadroInvalido\nQuadro recusado"},
      {"sem resposta", [](SimFiscNET& s) { s.Silencioso = true; },
       std::string("Impressora ") + ModeloTexto + " MFD não está respondendo"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    // Each fault is prepared on the simulator, and the raw command is expected to consume it.
    c.prepara(a.impressora);
    // Through a raw command: the driver's register getters read again a
    // reading the line spoiled.
    FalhaComParte<EVornECFSemResposta>([&] { a.ecf.EnviaComando("LeTexto;NomeTexto=\"NumeroSerieECF\""); },
                                       c.mensagem);
    // The component takes commands again.
    a.impressora.Silencioso = false;
    // The test relies on the prepared fault being spent by the raw command, so this serial number
    // reading must succeed.
    EXPECT_EQ(a.ecf.NumSerie(), "DR0307BR000000012345");
  }
}

TEST(FiscNETTroca, ErroGuardaCodigoENomeDaImpressora) {
  AmbienteFiscNET a;
  // The circumstance deliberately contains another error name and another code, to show neither is
  // taken as the error's identity.
  a.impressora.Falha("LeTexto", 8000, "ErroCMDX", "texto com ComandoInexistente e 8092");
  try {
    a.Drv()->NumSerie();
    FAIL();
  } catch (const EVornECFFiscNETErro& e) {
    // The exception keeps the printer's numeric code and error name separately from its message.
    EXPECT_EQ(e.CodRetorno(), 8000);
    EXPECT_EQ(e.NomeErro(), "ErroCMDX");
    // Nome compares case-insensitively and only with the error name.
    EXPECT_TRUE(e.Nome("errocmdx"));
    EXPECT_FALSE(e.Nome("ComandoInexistente"));  // the circumstance does not count
  }
  // The reply object keeps the error reply.
  EXPECT_EQ(a.Drv()->ObjetoResposta()->CodRetorno(), 8000);
  EXPECT_EQ(a.Drv()->ObjetoResposta()->Values("Circunstancia"), "texto com ComandoInexistente e 8092");
}

TEST(FiscNETTroca, RespostasEmOutrasFormasValidas) {
  struct Caso {
    const char* nome;
    std::function<void(SimFiscNET&)> prepara;
  };
  // Each case changes only how the simulator formats or paces its answers; every reading below
  // must still give the same values.
  const std::vector<Caso> casos = {
      {"comprimento vazio", [](SimFiscNET& s) { s.TamanhoVazio = true; }},
      {"nomes em minusculas", [](SimFiscNET& s) { s.NomesMinusculos = true; }},
      {"brancos a mais", [](SimFiscNET& s) { s.EspacosExtras = true; }},
      {"CR LF depois da chave", [](SimFiscNET& s) { s.Sufixo = "\r\n"; }},
      {"em pedacos de 3 bytes com pausa", [](SimFiscNET& s) {
         // Answers arrive three bytes at a time with 150 ms pauses, so the reader must keep
         // collecting until the frame ends.
         s.TamanhoPedaco = 3;
         s.PausaPedacoMs = 150;
       }},
      {"atraso de 2 segundos", [](SimFiscNET& s) { s.AtrasoMs = 2000; }},
      {"a 115200 baud", [](SimFiscNET& s) { s.Baud = 115200; }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    c.prepara(a.impressora);
    // The cliché holds a semicolon, a closing brace, a quote and a backslash, so the reply must be
    // parsed with quoting respected.
    a.impressora.Textos["Cliche"] = "SER;IE}\"X\\";
    EXPECT_EQ(a.Drv()->Cliche(), "SER;IE}\"X\\");
    EXPECT_EQ(a.ecf.NumCupom(), "000123");
    EXPECT_EQ(a.ecf.GrandeTotal(), 123456.78);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

TEST(FiscNETTroca, SemCTSNadaEhEnviado) {
  AmbienteFiscNET a;
  a.Limpa();
  // With CTS low the driver refuses to send and reports the printer as off line instead of waiting
  // for an answer.
  a.Linha()->DefineCTS(false);
  FalhaComParte<EVornECFSemResposta>([&] { a.ecf.NumSerie(); },
                                std::string("Impressora ") + ModeloTexto + " MFD não está em linha");
  // No frame reached the printer while CTS was low.
  EXPECT_TRUE(a.Quadros().empty());
  a.Linha()->DefineCTS(true);
  EXPECT_EQ(a.ecf.NumSerie(), "DR0307BR000000012345");
}

TEST(FiscNETTroca, TempoDoComandoSobeERetorna) {
  AmbienteFiscNET a;
  // The handler makes the printer answer the X reading after 25 s of simulated time, well past the
  // three-second time-out.
  a.impressora.Tratadores["EmiteLeituraX"] = [](const SimFiscNET::Pedido&) {
    SimFiscNET::Resposta r;
    r.AtrasoMs = 25000;  // a reading takes its time
    return r;
  };
  const int64_t antes = a.Agora();
  a.ecf.LeituraX();
  // The clock is simulated, so the delay costs no real time but is measured exactly.
  EXPECT_GE(a.Agora() - antes, 25000);
  // The longer time-out is used for this command only; the configured value is back afterwards.
  EXPECT_EQ(a.ecf.TimeOut(), 3);

  // Past the command's own time-out the exchange fails, and the time-out is
  // back all the same.
  a.impressora.Tratadores["EmiteLeituraX"] = [](const SimFiscNET::Pedido&) {
    SimFiscNET::Resposta r;
    r.AtrasoMs = 31000;
    return r;
  };
  // 31 s exceeds even the command's own longer time-out, so the exchange fails.
  FalhaComParte<EVornECFSemResposta>([&] { a.ecf.LeituraX(); }, "não está respondendo", true);
  // The configured time-out is restored on the failing path as well.
  EXPECT_EQ(a.ecf.TimeOut(), 3);
}

TEST(FiscNETTroca, IntervaloAposComandoSoSemErro) {
  AmbienteFiscNET a;
  // The interval after a command is measured on the simulated clock.
  a.ecf.SetIntervaloAposComando(700);
  int64_t t0 = a.Agora();
  a.Drv()->NumSerie();
  EXPECT_GE(a.Agora() - t0, 700);
  // After a failed command no pause is taken: less than 700 ms passes before the throw.
  a.impressora.Falha("LeTexto", 5, "E");
  t0 = a.Agora();
  EXPECT_THROW(a.Drv()->NumSerie(), EVornECFSemResposta);
  EXPECT_LT(a.Agora() - t0, 700);
}

TEST(FiscNETTroca, ComandoDoAplicativoVaiComoEscrito) {
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.EnviaComando("LeTexto;NomeTexto=\"Cliche\"");
  ASSERT_EQ(a.Quadros().size(), 1u);
  // The application's command goes out as written, wrapped in a frame with the next sequence
  // number (activation used 1 to 5).
  EXPECT_EQ(a.Quadros()[0], "{6;LeTexto;NomeTexto=\"Cliche\";29}");
  EXPECT_EQ(a.Drv()->ObjetoResposta()->Values("ValorTexto"), "LOJA DE TESTE LTDA");

  // Several lines, each a parameter as written; no encoding is added.
  a.ecf.EnviaComando("DefineGerencial;CodGerencial=4\r\nNomeGerencial=\"A\\x41\"\nDescricaoGerencial=\"B\"");
  EXPECT_EQ(a.Quadros()[1],
            "{7;DefineGerencial;CodGerencial=4 NomeGerencial=\"A\\x41\" DescricaoGerencial=\"B\";78}");
  // The printer stored the decoded name, showing the escape reached it intact.
  EXPECT_EQ(a.impressora.Gerenciais[4], "AA");
}

TEST(FiscNETTroca, QuadroQuePerdeuOFimNaLinhaNaoEstragaOSeguinte) {
  // The closing brace of a request spoiled on the way out: the printer holds
  // a frame without end and answers nothing; the command fails as
  // unanswered, and the next request, whose opening brace makes the printer
  // drop the broken frame, is answered.
  AmbienteFiscNET a;
  a.Limpa();
  sim::LinhaScript* linha = a.Linha();
  // Resets the line's count of operations so that FalhaNaOperacao=1 corrupts a byte of the very
  // next operation, the request's write.
  linha->Operacoes = 0;
  linha->FalhaNaOperacao = 1;
  linha->Falha = sim::LinhaScript::TipoFalha::ByteCorrompido;
  FalhaComParte<EVornECFSemResposta>([&] { a.ecf.EnviaComando("LeTexto;NomeTexto=\"NumeroSerieECF\""); },
                                     "não está respondendo", true);
  // The printer parsed no command from the spoiled frame.
  EXPECT_TRUE(a.Comandos().empty());
  // Turns the corruption off before the next request.
  linha->FalhaNaOperacao = 0;

  // The state reading sends two LeInteiro requests, both answered, so the broken frame did not
  // swallow them.
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeInteiro", "LeInteiro"}));
  ASSERT_FALSE(a.Quadros().empty());
  // The spoiled request still used sequence number 6, so the first frame the printer saw whole is
  // number 7.
  EXPECT_EQ(a.Quadros()[0].rfind("{7;LeInteiro;NomeInteiro=\"EstadoFiscal\";", 0), 0u) << a.Quadros()[0];

  // A brace inside a quoted text is text, not the start of a frame.
  a.Limpa();
  a.ecf.AbreRelatorioGerencial(1);
  a.ecf.LinhaRelatorioGerencial("A{B;C}D");
  ASSERT_EQ(a.impressora.TextosImpressos.size(), 1u);
  // Braces and a semicolon inside the text are printed as written, followed by the line end.
  EXPECT_EQ(a.impressora.TextosImpressos[0], "A{B;C}D\n");
}

// ---------------------------------------------------------------------------
// State

TEST(FiscNETEstado, EstadoFiscalEIndicadores) {
  struct Caso {
    int estadoFiscal;
    int indicadores;
    bool emPagamento;
    TVornECFEstado esperado;
  };
  // Fiscal states 4, 8 and 16 read as payment, 32 and 64 as report, 128 as non-fiscal; 3 is no
  // known state; indicator 32 means blocked and 128 means Z required, with 160 (both) read as
  // blocked.
  const std::vector<Caso> casos = {
      {1, 0, false, estLivre},        {2, 0, false, estVenda},         {2, 0, true, estPagamento},
      {4, 0, false, estPagamento},    {8, 0, false, estPagamento},     {16, 0, false, estPagamento},
      {32, 0, false, estRelatorio},   {64, 0, false, estRelatorio},    {128, 0, false, estNaoFiscal},
      {1, 32, false, estBloqueada},   {1, 128, false, estRequerZ},     {1, 160, false, estBloqueada},
      {0, 0, false, estDesconhecido}, {0, 128, false, estRequerZ},     {2, 128, false, estVenda},
      {3, 0, false, estDesconhecido},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.estadoFiscal) + "/" + std::to_string(c.indicadores));
    AmbienteFiscNET a;
    // Opening a sale and subtotalling before the simulator's state is overwritten means the driver
    // itself knows the sale is in payment: state 2 then reads estPagamento instead of estVenda.
    if (c.emPagamento) {
      a.ecf.AbreCupom();
      a.ecf.VendeItem("1", "X", "1", 1, 1);
      a.ecf.SubtotalizaCupom();
    }
    a.impressora.EstadoFiscal = c.estadoFiscal;
    a.impressora.Inteiros["Indicadores"] = std::to_string(c.indicadores);
    a.Limpa();
    EXPECT_EQ(a.Drv()->Estado(), c.esperado);
    // Indicators are read only when the fiscal state alone is free or unknown, giving two
    // requests; for 2 with indicator 128 the indicators are never read, so it stays estVenda.
    const bool leIndicadores = c.esperado == estBloqueada || c.esperado == estRequerZ || c.esperado == estLivre ||
                               c.esperado == estDesconhecido;
    EXPECT_EQ(a.Comandos().size(), leIndicadores ? 2u : 1u);
  }
}

TEST(FiscNETEstado, InativaEFalha) {
  AmbienteFiscNET a(false);
  // An inactive driver answers estNaoInicializada.
  EXPECT_EQ(a.Drv()->Estado(), estNaoInicializada);
  a.ecf.Ativar();
  a.impressora.Falha("LeInteiro", 5, "E");
  // A failed state reading is raised, not turned into an unknown state.
  EXPECT_THROW(a.Drv()->Estado(), EVornECFSemResposta);
}

// ---------------------------------------------------------------------------
// Registers

TEST(FiscNETRegistradores, ContadoresTextosETotais) {
  AmbienteFiscNET a;
  SimFiscNET& s = a.impressora;
  s.Inteiros["CRO"] = "2";
  // Padded counters take six digits ("2" gives "000002"); a longer value is not truncated.
  s.Inteiros["CCF"] = "1234567";  // more digits than the field: kept whole
  s.Inteiros["GNF"] = "10";
  s.Moedas["TotalDiaVendaBruta"] = 1234.5;
  s.Moedas["TotalDiaAcrescimos"] = 1;
  s.Moedas["TotalDiaCancelamentosIcms"] = 2;
  s.Moedas["TotalDiaDescontos"] = 3;
  s.Moedas["TotalDiaSubstituicaoTributariaICMS"] = 4;
  s.Moedas["TotalDiaNaoTributadoICMS"] = 5;
  s.Moedas["TotalDiaIsencaoICMS"] = 6;
  s.Moedas["TotalDiaAcrescimosISSQN"] = 7;
  s.Moedas["TotalDiaCancelamentosISSQN"] = 8;
  s.Moedas["TotalDiaDescontosISSQN"] = 9;
  s.Moedas["TotalDiaSubstituicaoTributariaISSQN"] = 10;
  s.Moedas["TotalDiaNaoTributadoISSQN"] = 11;
  s.Moedas["TotalDiaIsencaoISSQN"] = 12.34;
  s.Moedas["TotalDocLiquido"] = 1000000.01;
  s.Moedas["TotalDocValorPago"] = 0.5;

  struct Texto {
    std::function<std::string()> leitura;
    std::string valor;
    std::string registrador;
  };
  TVornECF& e = a.ecf;
  const std::vector<Texto> textos = {
      {[&] { return e.NumCupom(); }, "000123", "COO"},
      {[&] { return e.NumSerie(); }, "DR0307BR000000012345", "NumeroSerieECF"},
      {[&] { return e.CNPJ(); }, "12.345.678/0001-95", "CNPJ"},
      {[&] { return e.IE(); }, "123.456.789.110", "IE"},
      {[&] { return e.IM(); }, "9876543", "IM"},
      {[&] { return e.Cliche(); }, "LOJA DE TESTE LTDA", "Cliche"},
      {[&] { return e.NumUsuario(); }, "1", "ContadorProprietarios"},
      {[&] { return e.SubModeloECF(); }, "EP375", "Modelo"},
      {[&] { return e.NumCRO(); }, "000002", "CRO"},
      {[&] { return e.NumCCF(); }, "1234567", "CCF"},
      {[&] { return e.NumGNF(); }, "000010", "GNF"},
      {[&] { return e.NumGRG(); }, "000003", "GRG"},
      {[&] { return e.NumCDC(); }, "000001", "CDC"},
      {[&] { return e.NumCRZ(); }, "000030", "CRZ"},
      {[&] { return e.NumCOOInicioDia(); }, "000100", "COOInicioDia"},
  };
  for (const Texto& t : textos) {
    SCOPED_TRACE(t.registrador);
    a.Limpa();
    EXPECT_EQ(t.leitura(), t.valor);
    // Exactly one request per reading: none of these is answered from a cache or read twice.
    ASSERT_EQ(a.impressora.Pedidos.size(), 1u);
    // The request's first parameter names the register read.
    EXPECT_EQ(a.impressora.Pedidos[0].Params.at(0).second, t.registrador);
  }

  struct Dinheiro {
    std::function<double()> leitura;
    double valor;
    std::string registrador;
  };
  const std::vector<Dinheiro> totais = {
      {[&] { return e.Subtotal(); }, 1000000.01, "TotalDocLiquido"},
      {[&] { return e.TotalPago(); }, 0.5, "TotalDocValorPago"},
      {[&] { return e.GrandeTotal(); }, 123456.78, "GT"},
      {[&] { return e.VendaBruta(); }, 1234.5, "TotalDiaVendaBruta"},
      {[&] { return e.TotalAcrescimos(); }, 1, "TotalDiaAcrescimos"},
      {[&] { return e.TotalCancelamentos(); }, 2, "TotalDiaCancelamentosIcms"},
      {[&] { return e.TotalDescontos(); }, 3, "TotalDiaDescontos"},
      {[&] { return e.TotalSubstituicaoTributaria(); }, 4, "TotalDiaSubstituicaoTributariaICMS"},
      {[&] { return e.TotalNaoTributado(); }, 5, "TotalDiaNaoTributadoICMS"},
      {[&] { return e.TotalIsencao(); }, 6, "TotalDiaIsencaoICMS"},
      {[&] { return e.TotalAcrescimosISSQN(); }, 7, "TotalDiaAcrescimosISSQN"},
      {[&] { return e.TotalCancelamentosISSQN(); }, 8, "TotalDiaCancelamentosISSQN"},
      {[&] { return e.TotalDescontosISSQN(); }, 9, "TotalDiaDescontosISSQN"},
      {[&] { return e.TotalSubstituicaoTributariaISSQN(); }, 10, "TotalDiaSubstituicaoTributariaISSQN"},
      {[&] { return e.TotalNaoTributadoISSQN(); }, 11, "TotalDiaNaoTributadoISSQN"},
      {[&] { return e.TotalIsencaoISSQN(); }, 12.34, "TotalDiaIsencaoISSQN"},
  };
  for (const Dinheiro& t : totais) {
    SCOPED_TRACE(t.registrador);
    a.Limpa();
    EXPECT_DOUBLE_EQ(t.leitura(), t.valor);
    ASSERT_EQ(a.impressora.Pedidos.size(), 1u);
    // Money registers are read with LeMoeda, naming the register in NomeDadoMonetario.
    EXPECT_EQ(a.impressora.Pedidos[0].Comando, "LeMoeda");
    EXPECT_EQ(a.impressora.Pedidos[0].Params.at(0), std::make_pair(std::string("NomeDadoMonetario"), t.registrador));
  }

  s.Inteiros["ContadorDocUltimoItemVendido"] = "17";
  // A last item counter reads as an integer.
  EXPECT_EQ(e.NumUltimoItem(), 17);
  // A register that is no number (the line spoiled it, read three times) is
  // no figure: the read fails, never answers 0.
  for (const char* valor : {"x", "", "1?", "-3"}) {
    SCOPED_TRACE(valor);
    s.Inteiros["ContadorDocUltimoItemVendido"] = valor;
    s.Inteiros["GNF"] = valor;
    // Negative or malformed integer registers raise EVornECFSemResposta instead of giving a
    // number.
    EXPECT_THROW(e.NumUltimoItem(), EVornECFSemResposta);
    EXPECT_THROW(e.NumGNF(), EVornECFSemResposta);
  }
  for (const char* valor : {"1.2?4,56", "", "12,", "abc", ",5"}) {
    SCOPED_TRACE(valor);
    // The LeMoeda handler is replaced so every money reading answers the malformed value.
    a.impressora.Tratadores["LeMoeda"] = [valor](const SimFiscNET::Pedido&) {
      SimFiscNET::Resposta r;
      r.Valores.push_back({"ValorMoeda", valor});
      return r;
    };
    EXPECT_THROW(e.GrandeTotal(), EVornECFSemResposta);
  }
  s.Textos["CNPJ"] = "12.345.?78/0001-95";
  // Text registers are checked too: a CNPJ with a stray character is refused.
  EXPECT_THROW(e.CNPJ(), EVornECFSemResposta);
}

TEST(FiscNETRegistradores, Sensores) {
  struct Caso {
    const char* indicador;
    std::function<bool(TVornECF&)> leitura;
  };
  const std::vector<Caso> casos = {
      {"SensorGaveta", [](TVornECF& e) { return e.SensorGaveta(); }},
      {"SensorPoucoPapel", [](TVornECF& e) { return e.SensorPoucoPapel(); }},
      {"HorarioVerao", [](TVornECF& e) { return e.HorarioVerao(); }},
      {"SensorCheque", [](TVornECF& e) { return e.SensorCheque(); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.indicador);
    // A fresh environment per indicator, so one indicator's value cannot leak into another's
    // reading.
    AmbienteFiscNET a;
    a.impressora.Indicadores[c.indicador] = "1";
    EXPECT_TRUE(c.leitura(a.ecf));
    a.impressora.Indicadores[c.indicador] = "0";
    EXPECT_FALSE(c.leitura(a.ecf));
    // Only "1" reads as true; any other value, "2" included, reads as false.
    a.impressora.Indicadores[c.indicador] = "2";
    EXPECT_FALSE(c.leitura(a.ecf));
  }
}

TEST(FiscNETRegistradores, PrimeiroFirmwareSemHoraNemIndicadores) {
  for (const char* versao : {"01.00.01", "01.00.02"}) {
    SCOPED_TRACE(versao);
    AmbienteFiscNET a(false);
    a.impressora.Textos["VersaoSW"] = versao;
    // The simulated printer lacks the time register and the two indicators, as early firmware
    // does.
    a.impressora.SemHora = true;
    a.impressora.RegistradoresInexistentes = {"SensorPoucoPapel", "HorarioVerao"};
    a.ecf.Ativar();
    // On 01.00.01 only, the missing time is taken from the host clock beside the printer's date,
    // and the missing indicators read as false.
    if (std::string(versao) == "01.00.01") {
      const TDateTime dh = a.ecf.DataHora();
      EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", dh), "14/12/2026 " + FormatDateTime("hh:nn:ss", Now()));
      EXPECT_FALSE(a.ecf.SensorPoucoPapel());
      EXPECT_FALSE(a.ecf.HorarioVerao());
    } else {
      // From 01.00.02 the same absences are errors.
      EXPECT_THROW(a.ecf.DataHora(), EVornECFSemResposta);
      EXPECT_THROW(a.ecf.SensorPoucoPapel(), EVornECFSemResposta);
      EXPECT_THROW(a.ecf.HorarioVerao(), EVornECFSemResposta);
    }
  }
}

TEST(FiscNETRegistradores, DataHoraEDataMovimento) {
  AmbienteFiscNET a;
  a.impressora.Hora = "23:04:05";
  // With the locale's separator set to '-', the printer's slashed date is still read; the
  // separator is restored to '/' afterwards.
  FormatSettings().DateSeparator = '-';  // the printer's slashes are read whatever the locale
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", a.ecf.DataHora()), "20261214230405");
  FormatSettings().DateSeparator = '/';

  struct Caso {
    const char* aberto;
    const char* fechado;
    const char* data;
  };
  // With the day still open or already closed the movement date is the day before the printer's
  // date; with neither it is the printer's date.
  for (const Caso& c : {Caso{"0", "0", "20261214"}, Caso{"1", "0", "20261213"}, Caso{"0", "1", "20261213"}}) {
    a.impressora.Indicadores["DiaAberto"] = c.aberto;
    a.impressora.Indicadores["DiaFechado"] = c.fechado;
    EXPECT_EQ(FormatDateTime("yyyymmdd", a.ecf.DataMovimento()), c.data) << c.aberto << c.fechado;
  }

  a.impressora.Datas["Data"] = "31/02/2026";
  // An impossible date is refused, and the message quotes the register and the value received.
  FalhaComParte<EVornECFSemResposta>([&] { a.ecf.DataHora(); },
                                "Data inválida recebida da impressora em Data: \"31/02/2026\"");
  a.impressora.Datas["Data"] = "14/12/2026";
  a.impressora.Hora = "25:00:00";
  FalhaComParte<EVornECFSemResposta>([&] { a.ecf.DataHora(); }, "Hora inválida recebida da impressora em Hora: \"25:00:00\"");
}

TEST(FiscNETRegistradores, ArredondamentoLidoUmaVez) {
  struct Caso {
    const char* valor;
    bool inexistente;
    bool arredonda;
  };
  // Mode "0" and "2" mean rounding, "1" truncation; a printer without the register is taken as
  // truncating.
  for (const Caso& c : {Caso{"0", false, true}, Caso{"2", false, true}, Caso{"1", false, false},
                        Caso{"", true, false}}) {
    SCOPED_TRACE(c.valor);
    AmbienteFiscNET a;
    a.impressora.Inteiros["Arredondamento"] = c.valor;
    if (c.inexistente) a.impressora.RegistradoresInexistentes.insert("Arredondamento");
    a.Limpa();
    EXPECT_EQ(a.ecf.Arredonda(), c.arredonda);
    EXPECT_EQ(a.ecf.Arredonda(), c.arredonda);
    // Two readings, one request: the mode is read once and kept.
    EXPECT_EQ(a.Comandos().size(), 1u);
  }
  // Any other failure passes on and leaves the mode unread; so does a mode
  // that is no number (the line spoiled it: the item total would be taken
  // to cents by a rule the printer does not follow).
  AmbienteFiscNET a;
  a.impressora.Falha("LeInteiro", 5, "ErroOutro");
  EXPECT_THROW(a.ecf.Arredonda(), EVornECFSemResposta);
  // A failure leaves the mode unread, so the next call asks again and gets the simulator's value,
  // which means rounding.
  EXPECT_TRUE(a.ecf.Arredonda());
  AmbienteFiscNET b;
  b.impressora.Inteiros["Arredondamento"] = "x";
  // A mode that is no number is refused and not kept: the next reading of "1" gives truncation.
  EXPECT_THROW(b.ecf.Arredonda(), EVornECFSemResposta);
  b.impressora.Inteiros["Arredondamento"] = "1";
  EXPECT_FALSE(b.ecf.Arredonda());
}

TEST(FiscNETRegistradores, HorarioDeVeraoEReinicio) {
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.MudaHorarioVerao();
  // After Limpa the daylight saving command is the second frame (sequence 7), with EntradaHV=1 for
  // entering.
  EXPECT_EQ(a.Quadros().at(1), "{7;AcertaHorarioVerao;EntradaHV=1;33}");
  EXPECT_EQ(a.impressora.Indicadores["HorarioVerao"], "1");
  a.ecf.MudaHorarioVerao(false);
  // Leaving daylight saving sends EntradaHV=0.
  EXPECT_EQ(a.impressora.Pedidos.back().Valor("EntradaHV"), "0");

  // A report left open: closed by the base recovery, no restart.
  a.impressora.EstadoFiscal = 32;
  a.Limpa();
  a.ecf.RestauraEstadoLivre();
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);
  for (const std::string& c : a.Comandos()) EXPECT_NE(c, "ReinicializaEquipamento");

  // A state nothing else clears: the printer is restarted, its failure ignored.
  a.impressora.EstadoFiscal = 3;
  a.impressora.Tratadores["ReinicializaEquipamento"] = [&a](const SimFiscNET::Pedido&) {
    a.impressora.EstadoFiscal = 1;
    SimFiscNET::Resposta r;
    r.Codigo = 5;
    return r;
  };
  a.Limpa();
  const int64_t t0 = a.Agora();
  // The restart's error is ignored, so the recovery does not throw.
  EXPECT_NO_THROW(a.ecf.RestauraEstadoLivre());
  EXPECT_EQ(a.Comandos().back(), "ReinicializaEquipamento");
  (void)t0;
}
