// Quattro activation, the exchange on the line and the printer's state:
// identity and line settings, the version probe, the control lines after a
// frame, printer errors and paper statuses through the component, the
// end-of-printing test and Estado from the status "28" and the counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quattro/AmbienteQuattro.h"

using namespace vorn;
using namespace vorn::teste;
using Doc = vorn::sim::SimQuattro::Documento;

namespace {

TEST(QuattroAtivacao, IdentidadeELinha) {
  AmbienteQuattro a;
  EXPECT_EQ(a.ecf.DescricaoModelo(), "Quattro");
  EXPECT_EQ(a.Drv().RFDID(), "QT");
  EXPECT_EQ(a.Drv().Colunas(), 40);
  EXPECT_EQ(a.Drv().Device()->HandShake(), hsDTR_DSR);
  EXPECT_EQ(a.ecf.SubModeloECF(), "");
  EXPECT_FALSE(a.Drv().MFD());
}

TEST(QuattroAtivacao, AtivaLendoAVersao) {
  AmbienteQuattro a;
  a.Ativa();
  ASSERT_TRUE(a.ecf.Ativo());
  // The version probe, then the component's state read.
  EXPECT_EQ(a.impressora.Comandos, (std::vector<std::string>{"5604", "28", "5608", "5606", "5605"}));
  EXPECT_EQ(a.impressora.Quadros.front(), "\x1b.5604}");
  a.Marca();
  EXPECT_EQ(a.ecf.NumVersao(), "01.03");
  EXPECT_TRUE(a.Desde().empty());  // kept once read
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(QuattroAtivacao, VersaoAusenteNaoAtiva) {
  AmbienteQuattro a;
  a.impressora.RespostasFixas["5604"] = ".+0500}";
  EXPECT_EQ(Falha<EVornECFNaoInicializado>([&] { a.Ativa(); }), "Erro inicializando a impressora Quattro");
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(QuattroAtivacao, ImpressoraMudaNaoAtiva) {
  AmbienteQuattro a;
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.Ativa(), EVornECFSemResposta);
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_EQ(a.ecf.Estado(), estNaoInicializada);
}

TEST(QuattroAtivacao, ExigePortaSerial) {
  AmbienteQuattro a;
  a.ecf.SetPorta("LPT1");
  EXPECT_EQ(Falha<Exception>([&] { a.Ativa(); }), "A impressora: Quattro requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(QuattroTroca, DTRSobeDepoisDoQuadroERTSCaiSemCTS) {
  AmbienteQuattro a;
  a.Ativa();
  sim::LinhaScript* linha = a.Linha();
  ASSERT_NE(linha, nullptr);
  linha->HistoricoDTR.clear();
  linha->HistoricoRTS.clear();
  a.ecf.NumCupom();
  // No line is dropped before the frame; DTR is raised after it.
  EXPECT_EQ(linha->HistoricoDTR, std::vector<bool>{true});
  EXPECT_TRUE(linha->HistoricoRTS.empty());
  linha->DefineCTS(false);
  a.ecf.NumCupom();
  EXPECT_EQ(linha->HistoricoRTS, std::vector<bool>{false});
}

TEST(QuattroTroca, ErroDaImpressoraPelaTabela) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.Recusas["13N"] = {43, 1};
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraX(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nÉ preciso tirar leitura X.");
  // An error number the table lacks: the printer's own text.
  a.impressora.RespostasFixas["13N"] = ".-0001INTERVENCAO TECNICA 021}";
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraX(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nINTERVENCAO TECNICA 021");
  // A number field that is not a number: the text too, no conversion error.
  a.impressora.RespostasFixas["13N"] = ".-0001FALHA NO MECANISMO}";
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraX(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nFALHA NO MECANISMO");
}

TEST(QuattroTroca, RespostaVaziaEhImpressoraNaoResponde) {
  AmbienteQuattro a;
  a.Ativa();
  // A reply that is complete but empty of data never reaches the decoder
  // empty; the reply the printer sends for "not answering" has no checklist.
  a.impressora.RespostasFixas["21"] = ".-0001ERRO:         98}";
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nImpressora não está respondendo.");
}

TEST(QuattroTroca, FalhaNoCaminhoComVerifique) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.NakProximos = 1;
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nComando não foi enviado a Impressora.\r\nVerifique:\r\n"
            "- A impressora está ligada ? \r\n- A tampa está aberta ?\r\n- Os cabos estão conectados ?");
  EXPECT_FALSE(a.impressora.GavetaAberta);
}

TEST(QuattroTroca, PoucoPapelComContadorNovoSoAvisa) {
  AmbienteQuattro a;
  int avisos = 0;
  a.ecf.SetOnMsgPoucoPapel([&](void*) { ++avisos; });
  a.Ativa();
  a.ecf.AbreGaveta();  // a success: its counter is the one to compare with
  a.impressora.PoucoPapel = true;
  a.ecf.AbreCupom();
  EXPECT_EQ(a.impressora.Doc, Doc::Venda);
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(a.Drv().ContadorUltimaResposta(), "0502");
  // The print ended on the paper-ending mark: the call did not wait out its
  // time-out.
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - a.impressora.ImprimindoAteMs, 1000);
}

// After a command that ran at the paper end, the next paper-end status is
// weighed against the counter that command moved to: an item refused there
// is not taken as sold.
TEST(QuattroTroca, FimDePapelDepoisDeComandoFeitoPesaOContadorNovo) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreGaveta();
  a.impressora.PoucoPapel = true;
  a.ecf.AbreCupom();
  EXPECT_EQ(a.impressora.Doc, Doc::Venda);
  a.impressora.PoucoPapel = false;
  a.impressora.FimPapel = true;
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nImpressora Sem Papel");
  EXPECT_EQ(a.impressora.Itens, 0);
}

// Blanks and control bytes in front of a reply are not part of it: a refusal
// behind them is still a refusal, and fields are read at their places.
TEST(QuattroTroca, BrancosAntesDaRespostaNaoContam) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.RespostasFixas["21"] = "\r\n  .-0001ERRO:        055}";
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nModalidade de pagamento não ativa.");
  a.impressora.RespostasFixas["5609"] = "\n .+090123}";
  EXPECT_EQ(a.ecf.NumCupom(), "000123");
}

// The rounding setting is read again at each activation: the printer on the
// line may have changed it.
TEST(QuattroAtivacao, ArredondamentoLidoDeNovoAoAtivar) {
  AmbienteQuattro a;
  a.Ativa();
  EXPECT_FALSE(a.ecf.Arredonda());
  a.ecf.Desativar();
  a.impressora.LetraArredonda = 'S';
  a.Ativa();
  a.Marca();
  EXPECT_TRUE(a.ecf.Arredonda());
  EXPECT_EQ(a.Desde(), (std::vector<std::string>{"5610"}));
}

TEST(QuattroTroca, FimDePapelComOMesmoContadorFalha) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreGaveta();
  a.ecf.NumCupom();  // a counter read does not change the counter kept
  EXPECT_EQ(a.Drv().ContadorUltimaResposta(), "0501");
  a.impressora.FimPapel = true;
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.AbreCupom(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nImpressora Sem Papel");
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
  // The status query with the paper-end mark answers, it does not fail.
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
}

TEST(QuattroTroca, EstadoDesconhecidoDeLinhaNaoEhSucesso) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.RespostasFixas["21"] = ".-P007000500}";
  EXPECT_THROW(a.ecf.AbreGaveta(), EVornECFSemResposta);
}

TEST(QuattroTroca, ImpressaoEsperaOFimPeloStatus23) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.TempoImpressaoMs = 2000;
  a.ecf.LeituraX();
  // The reply came at once; the call returned only once the printer said
  // (status "23", character 6 "0") that it had stopped printing.
  EXPECT_GE(a.bancada.Relogio().AgoraMs(), a.impressora.ImprimindoAteMs);
  EXPECT_EQ(a.impressora.Comandos.back(), "23");
}

TEST(QuattroTroca, FimDeImpressaoTemLimite) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.TempoImpressaoMs = 3600 * 1000;  // never ends within the time-out
  const int64_t inicio = a.bancada.Relogio().AgoraMs();
  EXPECT_THROW(a.ecf.LeituraX(), EVornECFSemResposta);
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - inicio, 120 * 1000);
}

TEST(QuattroEstado, PeloStatusEPelosContadores) {
  const struct {
    const char* nome;
    Doc doc;
    bool subtotalizado;
    char z, x;
    TVornECFEstado estado;
  } casos[] = {
      {"livre", Doc::Livre, false, ' ', 'S', estLivre},
      {"venda", Doc::Venda, false, ' ', 'S', estVenda},
      {"subtotalizado", Doc::Venda, true, ' ', 'S', estPagamento},
      {"pagamento", Doc::Pagamento, false, ' ', 'S', estPagamento},
      {"relatorio", Doc::Relatorio, false, ' ', 'S', estRelatorio},
      {"vinculado", Doc::Vinculado, false, ' ', 'S', estRelatorio},
      {"naofiscal", Doc::NaoFiscal, false, ' ', 'S', estRelatorio},
      {"requerZ", Doc::Livre, false, 'F', 'N', estRequerZ},
      {"requerX", Doc::Livre, false, ' ', 'N', estRequerX},
      {"bloqueada", Doc::Venda, false, 'S', 'S', estBloqueada},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteQuattro a;
    a.Ativa();
    a.impressora.Doc = c.doc;
    a.impressora.Subtotalizado = c.subtotalizado;
    a.impressora.FlagZ = c.z;
    a.impressora.FlagX = c.x;
    EXPECT_EQ(a.ecf.Estado(), c.estado);
  }
}

TEST(QuattroEstado, PagamentoMarcadoPeloDriver) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 10);
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.ecf.SubtotalizaCupom();
  EXPECT_TRUE(a.Drv().EmPagamento());
  a.Marca();
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  // The payment it remembers stands while the printer holds the receipt
  // open: one counter tells, no payment counter needed.
  EXPECT_EQ(a.Desde(), (std::vector<std::string>{"28", "5606"}));
}

TEST(QuattroEstado, StatusSemExclamacaoMantemOAnterior) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.Doc = Doc::Venda;
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.impressora.Doc = Doc::Livre;
  a.impressora.RespostasFixas["28"] = ".+0000 SEM STATUS}";
  a.Marca();
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  EXPECT_EQ(a.Desde(), std::vector<std::string>{"28"});
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

}  // namespace
