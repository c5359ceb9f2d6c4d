// Activation, identification and the exchange of the Sweda driver against the
// simulated printer: every sub-model found from its letter and version, the
// control line dropped before each frame, paper end told apart from paper low
// by the printer's counter, refusals and link faults, the end-of-printing
// wait, the state, and the command log line by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apoio/LogComandos.h"
#include "platform/Sistema.h"
#include "sweda/AmbienteSweda.h"

using namespace vorn;
using vorn::teste::AmbienteSweda;
using vorn::teste::Falha;

namespace {

TEST(SwedaAtivacao, CadaSubModeloPelaLetraEVersao) {
  struct Caso {
    char letra;
    const char* versao;
    int sub;
    const char* modelo;
    bool arredonda, mfd;
    const char* numVersao;
  };
  const Caso casos[] = {
      {'A', "0.3", 1, "Sweda 7000-III (A)", true, false, "0.3"},
      {'C', "1.A", 2, "Sweda 7000-II / 9000-IIE (B)", true, false, "1.A"},
      {'C', "1.1", 2, "Sweda 7000-II / 9000-IIE (B)", false, false, "1.1"},
      {'C', "1.2", 3, "Sweda 7000-II / 9000-IIE (C)", false, false, "1.2"},
      {'E', "1.3", 3, "Sweda 7000-IEE / 9000-II (C)", false, false, "1.3"},
      {'F', "1.0", 4, "Sweda 9000-IIIE (D)", false, false, "1.0"},
      {'G', "1.0", 5, "Sweda ST1000 (ST)", false, true, "01.00.05"},
      {'H', "1.0", 5, "Sweda ST100 (ST)", false, true, "01.00.05"},
      {'I', "1.0", 5, "Sweda ST200 (ST)", false, true, "01.00.05"},
      {'J', "1.0", 5, "Sweda ST120 (ST)", false, true, "01.00.05"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + " " + c.versao);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    ASSERT_TRUE(a.ecf.Ativo());
    EXPECT_EQ(a.Drv().SubModeloSweda(), c.sub);
    EXPECT_EQ(a.Drv().ModeloStr(), c.modelo);
    EXPECT_EQ(a.ecf.DescricaoModelo(), std::string(c.modelo) + (c.mfd ? " MFD" : ""));
    EXPECT_EQ(a.ecf.Arredonda(), c.arredonda);
    EXPECT_EQ(a.ecf.MFD(), c.mfd);
    EXPECT_EQ(a.Drv().ImpressoraTermica(), c.mfd);
    EXPECT_EQ(a.ecf.NumVersao(), c.numVersao);
    EXPECT_EQ(a.Drv().Colunas(), 40);
    EXPECT_EQ(a.Drv().RFDID(), "SW");
    // Identification reads the letter (271), the version (27G) and, on ST,
    // the journal's version (27H).
    std::vector<std::string> esperado = {"271", "27G"};
    if (c.mfd) esperado.push_back("27H");
    esperado.push_back("28");  // the component's state read after activation
    EXPECT_EQ(a.impressora.Comandos, esperado);
  }
}

TEST(SwedaAtivacao, SubModeloECFEONomeDoModelo) {
  AmbienteSweda a('H');
  a.Ativa();
  EXPECT_EQ(a.ecf.SubModeloECF(), "ST100");
  EXPECT_EQ(a.Drv().NomeModeloSweda(), "ST100");
  EXPECT_EQ(a.Drv().LetraModeloSweda(), 'H');
}

TEST(SwedaAtivacao, LetraNaoLidaFalhaAAtivacao) {
  AmbienteSweda a('C', "1.2");
  a.impressora.Registros["271"] = ".+C0012" + std::string(120, '0') + "}";  // character 7 is not "1"
  EXPECT_EQ(Falha<EVornECFNaoInicializado>([&] { a.Ativa(); }), "Erro inicializando a impressora Sweda");
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.ecf.Device()->Ativo());
  // Tried twice: the letter each time, the version once (kept).
  EXPECT_EQ(a.impressora.Comandos, (std::vector<std::string>{"271", "27G", "271"}));
}

TEST(SwedaAtivacao, VersaoIlegivelVale03) {
  AmbienteSweda a('E', "1.2");
  a.impressora.Registros["27G"] = ".-0001REGISTRO INVALIDO}";
  // A refused register read is an error of the exchange.
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.Ativa(); }).empty());

  AmbienteSweda b('E', "1.2");
  b.impressora.Registros["27G"] = ".+C001X}";
  b.Ativa();
  EXPECT_EQ(b.ecf.NumVersao(), "0.3");
  EXPECT_EQ(b.Drv().SubModeloSweda(), 1);
}

TEST(SwedaAtivacao, ImpressoraMudaFalhaSemResposta) {
  AmbienteSweda a('H');
  a.impressora.Silencioso = true;
  const std::string m = Falha<EVornECFSemResposta>([&] { a.Ativa(); });
  EXPECT_NE(m.find("n\xE3o est\xE1 respondendo"), std::string::npos) << m;
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(SwedaAtivacao, PortaQueNaoESerialERecusada) {
  AmbienteSweda a('H');
  a.ecf.SetPorta("arquivo.txt");
  EXPECT_EQ(Falha<Exception>([&] { a.Ativa(); }),
            "A impressora: Sweda requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
}

TEST(SwedaAtivacao, ReativarIdentificaDeNovo) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.Desativar();
  a.impressora.Configura('C', "1.1");
  a.Ativa();
  EXPECT_EQ(a.Drv().SubModeloSweda(), 2);
  EXPECT_EQ(a.Drv().ModeloStr(), "Sweda 7000-II / 9000-IIE (B)");
  EXPECT_FALSE(a.ecf.MFD());
}

TEST(SwedaTroca, QuadroEDTRBaixoAntesDeCadaQuadro) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.Quadros.clear();
  a.impressora.DTRNoQuadro.clear();
  a.Linha()->HistoricoDTR.clear();
  a.ecf.Estado();
  ASSERT_EQ(a.impressora.Quadros.size(), 1u);
  EXPECT_EQ(a.impressora.Quadros[0], std::string("\x1B.28}"));
  EXPECT_EQ(a.Linha()->Escrito.substr(a.Linha()->Escrito.size() - 5), std::string("\x1B.28}"));
  // The frame went while DTR was low, and DTR came back up after it.
  EXPECT_EQ(a.impressora.DTRNoQuadro, std::vector<bool>{false});
  EXPECT_EQ(a.Linha()->HistoricoDTR, (std::vector<bool>{false, true}));
}

TEST(SwedaTroca, RecusaDaImpressoraComSeuTexto) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.Recusas["17"] = {"0033", "CUPOM FISCAL ABERTO", 1};
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.AbreCupom(); }),
            "Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nCUPOM FISCAL ABERTO");
}

TEST(SwedaTroca, FalhaDeEnlaceComAVerificacao) {
  AmbienteSweda a('H');
  a.Ativa();
  // The link fault answers the opening itself (not the COO read before it);
  // the COO read after it shows the receipt was not opened.
  a.Linha()->AntesDeEnviar = [&a](const std::string& b) {
    if (b == "\x1b.17}") a.impressora.NakProximos = 1;
  };
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.AbreCupom(); }),
            "Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nComando n\xE3o foi enviado a Impressora.\r\n"
            "Verifique:\r\n- A impressora est\xE1 ligada ? \r\n- A tampa est\xE1 aberta ?\r\n- Os cabos est\xE3o "
            "conectados ?");
}

// A paper end on an item: the counter of the status equals the last
// success's, so the item was not registered and must not pass as sold.
TEST(SwedaTroca, FimDePapelNaoPassaPorItemVendido) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  a.impressora.FimPapel = true;
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10); }),
            "Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nSem papel");
  EXPECT_EQ(a.impressora.Itens, 0);
}

// Paper running out while an item prints: the item is sold (the printer's
// counter moved on) and only the notice is given. The next item, refused at
// the paper end with that same counter, must not pass as sold: the counter
// kept is the one the status of the sold item carried.
TEST(SwedaTroca, FimDePapelDepoisDeItemVendidoPesaOContadorNovo) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  a.impressora.PoucoPapel = true;
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  EXPECT_EQ(a.impressora.Itens, 1);
  EXPECT_EQ(a.Drv().ContadorUltimaResposta(), sim::campos_sweda::Num(a.impressora.Contador, 4));
  a.impressora.PoucoPapel = false;
  a.impressora.FimPapel = true;
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.VendeItem("2", "FEIJAO", "T01", 1, 5); }),
            "Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nSem papel");
  EXPECT_EQ(a.impressora.Itens, 1);
}

// The register reads between the last success and the paper end carry no
// counter: they must not stand for one.
TEST(SwedaTroca, LeiturasDeRegistroNaoTrocamOContador) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  const std::string contador = a.Drv().ContadorUltimaResposta();
  EXPECT_EQ(contador, a.impressora.Status28().substr(2, 4));
  a.ecf.NumCupom();
  a.ecf.NumSerie();
  EXPECT_EQ(a.Drv().ContadorUltimaResposta(), contador);
  a.impressora.FimPapel = true;
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10); }).empty());
}

TEST(SwedaTroca, PoucoPapelComContadorNovoSoAvisa) {
  AmbienteSweda a('H');
  a.Ativa();
  int avisos = 0;
  a.ecf.SetOnMsgPoucoPapel([&](void*) { ++avisos; });
  a.ecf.AbreCupom();
  a.impressora.PoucoPapel = true;
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  EXPECT_EQ(a.impressora.Itens, 1);
  EXPECT_EQ(avisos, 1);
  // The printer's new counter is the one the next paper end is held against.
  EXPECT_EQ(a.Drv().ContadorUltimaResposta(), a.impressora.Status28().substr(2, 4));
  a.impressora.PoucoPapel = false;
  a.impressora.FimPapel = true;
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.VendeItem("2", "FEIJAO", "T01", 1, 5); }).empty());
  EXPECT_EQ(a.impressora.Itens, 1);
}

TEST(SwedaTroca, RespostaEmPedacosEAtrasada) {
  AmbienteSweda a('H');
  a.impressora.TamanhoPedaco = 3;
  a.impressora.PausaPedacoMs = 50;
  a.impressora.AtrasoMs = 400;
  a.Ativa();
  EXPECT_EQ(a.ecf.NumSerie(), "SW031300000000012345");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(SwedaTroca, RespostaComBrancosNaFrenteETerminadaEmCRLF) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.RespostasFixas["21"] = "\r\n  .+0099}\r\n";
  a.ecf.AbreGaveta();
  EXPECT_EQ(a.Drv().ContadorUltimaResposta(), "0099");
}

TEST(SwedaTroca, DSRBaixoNaoEnviaNada) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  a.impressora.DefineDSR(false);
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.AbreCupom(); }).empty());
  EXPECT_TRUE(a.Desde().empty());
}

// A printing command waits for the end of printing: the status "23" is polled
// (not before the first moment allowed) until it no longer shows a '6'.
TEST(SwedaTroca, EsperaOFimDaImpressao) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.SetTimeOut(10);
  a.impressora.TempoImpressaoMs = 2500;
  a.Marca();
  const int64_t inicio = a.AgoraMs();
  a.ecf.LeituraX();
  const std::vector<std::string> cmds = a.Desde();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0], "13N");
  EXPECT_GE(std::count(cmds.begin(), cmds.end(), "23"), 1);
  // Returned only after the printer finished.
  EXPECT_GE(a.AgoraMs() - inicio, 2500);
  // Not polled before Min(10, Max(1, 10 / 5)) = 2 seconds had passed.
  for (size_t i = a.marca; i < a.impressora.Comandos.size(); ++i)
    if (a.impressora.Comandos[i] == "23") {
      EXPECT_GE(a.impressora.InstantesComandos[i] - a.impressora.InstantesComandos[a.marca], 2000);
      break;
    }
  EXPECT_EQ(a.Drv().InicioVerificaImpressao(), 0);
}

// A reduction prints for a long while: no poll in its first 30 seconds
// (sub-models up to D); the ST is polled from the start.
TEST(SwedaTroca, ReducaoZNaoConsultaAntesDe30Segundos) {
  for (char letra : {'C', 'H'}) {
    SCOPED_TRACE(letra);
    AmbienteSweda a(letra, "1.2");
    a.Ativa();
    a.impressora.TempoImpressaoMs = 500;
    a.Marca();
    a.ecf.ReducaoZ(0);
    int64_t primeiro = -1;
    for (size_t i = a.marca; i < a.impressora.Comandos.size(); ++i)
      if (a.impressora.Comandos[i] == "23") {
        primeiro = a.impressora.InstantesComandos[i] - a.impressora.InstantesComandos[a.marca];
        break;
      }
    ASSERT_GE(primeiro, 0);
    if (letra == 'C')
      EXPECT_GE(primeiro, 30000);
    else
      EXPECT_LT(primeiro, 2000);
  }
}

TEST(SwedaTroca, EsperaPelaImpressaoTemLimite) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.impressora.TempoImpressaoMs = 100000000;  // never ends
  const int64_t inicio = a.AgoraMs();
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraX(); }).empty());
  // 120 s of time-out for the reading, three of them at most for the polls.
  EXPECT_LE(a.AgoraMs() - inicio, (TVornECFSweda::MaxTimeOutsImpressao + 1) * 120000 + 5000);
  EXPECT_FALSE(a.Drv().AguardandoResposta());
  a.impressora.ImprimindoAteMs = 0;
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(SwedaTroca, SubModeloAEsperaPeloRegistro271) {
  AmbienteSweda a('A', "0.3");
  a.Ativa();
  a.impressora.TempoImpressaoMs = 1500;
  a.Marca();
  const int64_t inicio = a.AgoraMs();
  a.ecf.LeituraX();
  const std::vector<std::string> cmds = a.Desde();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "23"), 0);
  EXPECT_GE(std::count(cmds.begin(), cmds.end(), "271"), 1);
  EXPECT_GE(a.AgoraMs() - inicio, 1500);
}

TEST(SwedaTroca, RecusaDuranteAImpressaoEncerraAEspera) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.impressora.Recusas["13N"] = {"0001", "CUPOM ABERTO", 1};
  a.Marca();
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraX(); }).empty());
  EXPECT_EQ(a.Desde(), std::vector<std::string>{"13N"});
  EXPECT_FALSE(a.Drv().AguardaImpressao());
}

TEST(SwedaEstado, EstadosDoDocumentoAberto) {
  AmbienteSweda a('H');
  EXPECT_EQ(a.ecf.Estado(), estNaoInicializada);
  a.Ativa();
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  a.ecf.AbreCupom();
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.ecf.SubtotalizaCupom();
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  a.ecf.EfetuaPagamento("01", 10);
  a.ecf.FechaCupom();
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  a.impressora.FlagZ = 'F';
  EXPECT_EQ(a.ecf.Estado(), estRequerZ);
  a.impressora.FlagZ = 'S';
  EXPECT_EQ(a.ecf.Estado(), estBloqueada);
  a.impressora.FlagZ = ' ';
  a.impressora.FlagX = 'F';
  EXPECT_EQ(a.ecf.Estado(), estRequerX);
}

TEST(SwedaEstado, EsperaEstadoTemLimite) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  const int64_t inicio = a.AgoraMs();
  a.Drv().EsperaEstado({estVenda}, 1000);
  EXPECT_GE(a.AgoraMs() - inicio, 1000);
  EXPECT_LT(a.AgoraMs() - inicio, 2000);
  EXPECT_GE(a.Desde().size(), 3u);
}

std::string LeLog(const std::string& arquivo) {
  std::string c;
  LeArquivo(arquivo, c);
  return c;
}

TEST(SwedaLog, AtivacaoLinhaALinha) {
  AmbienteSweda a('H');
  const std::string log = ::testing::TempDir() + "sweda_ativacao_log_" + std::to_string(::getpid()) + ".txt";
  ApagaArquivo(log);
  a.ecf.SetArqLOG(log);
  a.Ativa();
  a.ecf.Desativar();
  const TLinhas linhas = LinhasDeTexto(LeLog(log));
  std::vector<std::string> tx, rx;
  for (const std::string& l : linhas) {
    if (l.rfind("            TX -> ", 0) == 0) tx.push_back(l.substr(18));
    if (l.size() >= 18 && l.substr(11, 7) == " RX <- ") rx.push_back(l.substr(18));
  }
  ASSERT_EQ(tx.size(), a.impressora.Quadros.size());
  ASSERT_EQ(rx.size(), a.impressora.Respostas.size());
  for (size_t i = 0; i < tx.size(); ++i) {
    EXPECT_EQ(tx[i], sim::TraduzLog(a.impressora.Quadros[i]));
    EXPECT_EQ(rx[i], sim::TraduzLog(a.impressora.Respostas[i]));
  }
  EXPECT_EQ(tx, (std::vector<std::string>{"[ESC].271}", "[ESC].27G}", "[ESC].27H}", "[ESC].28}"}));
  ApagaArquivo(log);
}

}  // namespace
