// The SwedaSTX driver against its simulated printer: activation, the
// information cache, the exchange (handshake retries, blocks acknowledged,
// refused, dropped), the receipt frame by frame, the printing wait, state
// and sensors, field checks, and the operations that send nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apoio/LogComandos.h"
#include "core/VornMensagens.h"
#include "apoio/PastaTemporaria.h"
#include "platform/Sistema.h"
#include "swedastx/FixtureSwedaSTX.h"

using namespace vorn;
using vorn::teste::AmbienteSwedaSTX;
using vorn::teste::FalhaCom;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(SwedaSTXAtivacao, LeLetraDecimaisEComecaNaSequencia43) {
  AmbienteSwedaSTX a;
  EXPECT_TRUE(a.ecf.Ativo());
  ASSERT_FALSE(a.impressora.Sequencias.empty());
  EXPECT_EQ(a.impressora.Sequencias[0], 43);
  // The registers, then the component's state read.
  EXPECT_THAT(a.impressora.Comandos, ElementsAre("34|I1", "34|H2", "34|U2", "34"));
  EXPECT_EQ(a.STX()->LetraFirmwareSwedaSTX(), "E");
  EXPECT_EQ(a.STX()->DecimaisPreco(), 2);
  EXPECT_EQ(a.STX()->DecimaisQtd(), 3);
  EXPECT_TRUE(a.STX()->MFD());
  EXPECT_EQ(a.ecf.DescricaoModelo(), "SwedaSTX MFD");
  EXPECT_TRUE(a.STX()->Arredonda());  // letter E is above D
}

TEST(SwedaSTXAtivacao, DecimaisDosRegistradores) {
  struct Caso {
    bool s10, s11;
    std::string u2;
    int preco, qtd;
  } casos[] = {{true, true, "3", 3, 3}, {false, true, "2", 1, 2}, {false, false, "0", 0, 0}, {true, false, "X", 2, 2}};
  for (const Caso& c : casos) {
    AmbienteSwedaSTX a(false);
    a.impressora.DuasCasasPreco = c.s10;
    a.impressora.CasaExtraPreco = c.s11;
    a.impressora.DecimaisQtd = c.u2;
    a.ecf.Ativar();
    EXPECT_EQ(a.STX()->DecimaisPreco(), c.preco);
    EXPECT_EQ(a.STX()->DecimaisQtd(), c.qtd);
  }
}

TEST(SwedaSTXAtivacao, SemLetraDeFirmwareNaoInicializa) {
  AmbienteSwedaSTX a(false);
  a.impressora.LetraFirmware = ' ';
  FalhaCom<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); }, "Erro inicializando a impressora SwedaSTX");
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(SwedaSTXAtivacao, ExigePortaSerial) {
  sim::PastaTemporaria pasta;
  TVornECF ecf;
  ecf.SetModelo(ecfSwedaSTX);
  ecf.SetPorta(pasta / "saida.txt");
  FalhaCom<Exception>([&] { ecf.Ativar(); },
                      "A impressora: SwedaSTX requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");
}

TEST(SwedaSTXIdentidade, RegistradoresNasSuasPosicoes) {
  AmbienteSwedaSTX a;
  a.impressora.COO = 4321;
  a.impressora.CCF = 77;
  a.impressora.CRO = 3;
  a.impressora.SubtotalCent = 12345;
  a.impressora.PagoCent = 500;
  a.impressora.Verao = true;
  a.impressora.DataHora = "31/01/2026 23:58:07";
  EXPECT_EQ(a.ecf.NumSerie(), "SW031300000000001234");
  EXPECT_EQ(a.ecf.NumVersao(), "01.00.05");
  EXPECT_EQ(a.ecf.NumLoja(), "00001");
  EXPECT_EQ(a.ecf.NumECF(), "0001");
  EXPECT_EQ(a.ecf.NumCupom(), "004321");
  EXPECT_EQ(a.ecf.NumCCF(), "000077");
  EXPECT_EQ(a.ecf.NumCRO(), "0003");
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 123.45);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 5.00);
  EXPECT_TRUE(a.ecf.HorarioVerao());
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.ecf.DataHora()), "31/01/2026 23:58:07");
}

TEST(SwedaSTXIdentidade, CacheDosRegistradores) {
  AmbienteSwedaSTX a;
  const size_t antes = a.impressora.Comandos.size();
  a.ecf.NumLoja();
  a.ecf.NumECF();  // H2 again: from the cache
  a.STX()->RetornaInfoECF("I8");
  a.STX()->RetornaInfoECF("I8");  // the clock: asked every time
  EXPECT_THAT(a.ComandosDesde(antes), ElementsAre("34|I8", "34|I8"));
  // A sale may change the registers: H2 is asked again.
  a.ecf.AbreCupom();
  const size_t depois = a.impressora.Comandos.size();
  a.ecf.NumLoja();
  EXPECT_THAT(a.ComandosDesde(depois), ElementsAre("34|H2"));
}

// ---- receipt ----

TEST(SwedaSTXCupom, ComandosDoCupomInteiro) {
  AmbienteSwedaSTX a;
  a.impressora.ImpressaoMs = 0;  // one status poll after each printing command
  a.ecf.AtribuiConsumidor("123.456.789-09", "FULANO|DE TAL", "RUA A, 1");
  const size_t antes = a.impressora.Comandos.size();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("789", "ARROZ", "T01", 1.5, 2.99, 10, "KG", "%", "A");
  a.ecf.VendeItem("790", "FEIJAO", "T02", 2, 5.00, 1.00, "UN", "$", "D");
  a.ecf.SubtotalizaCupom(-0.50);
  a.STX()->EfetuaPagamento("01", 20.00, "TROCO");
  a.ecf.FechaCupom("VOLTE SEMPRE");
  // What settles a lost reply is read only where the driver does not know
  // it from the steps the printer answered: the COO before the opening, the
  // subtotal before the first item, the amount paid before the first payment.
  EXPECT_THAT(a.ComandosDesde(antes),
              ElementsAre("12|123.456.789-09|FULANO DE TAL|RUA A, 1|0", "34|A4", "01", "34", "34|L1",
                          "02|1,500|789|2,99|KG|T01|ARROZ|A", "03|10,00%", "02|2,000|790|5,00|UN|T02|FEIJAO|A",
                          "04|1,00", "55|0,50", "64", "34|L1", "06|01|20,00|TROCO", "07|VOLTE SEMPRE", "34"));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  ASSERT_EQ(a.impressora.Itens.size(), 2u);
}

// The item's sign follows the one rule: "a" and " A " are surcharges (this
// printer once took every text but "A" as a discount), "d" and an empty text
// discounts; the subtotal the printer keeps shows which it booked.
TEST(SwedaSTXCupom, SinalDoDescontoOuAcrescimoDoItem) {
  struct Caso {
    const char* texto;
    const char* comando;
    int64_t subtotal;
  } casos[] = {{"a", "03|0,30", 530}, {" A ", "03|0,30", 530}, {"d", "04|0,30", 470}, {"", "04|0,30", 470}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("\"") + c.texto + "\"");
    AmbienteSwedaSTX a;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "X", "T01", 1, 5.00, 0.30, "", "$", c.texto);
    EXPECT_EQ(a.impressora.Comandos.back(), c.comando);
    EXPECT_EQ(a.impressora.SubtotalCent, c.subtotal);
  }
  AmbienteSwedaSTX a;
  a.ecf.AbreCupom();
  const size_t antes = a.impressora.Comandos.size();
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "T01", 1, 5.00, 0.30, "", "$", "X"), EVornECFCMDInvalido);
  EXPECT_EQ(a.impressora.Comandos.size(), antes);
}

TEST(SwedaSTXCupom, SubtotalZeroSoTotaliza) {
  AmbienteSwedaSTX a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "T01", 1, 1.00);
  const size_t antes = a.impressora.Comandos.size();
  a.ecf.SubtotalizaCupom(0);
  a.ecf.SubtotalizaCupom(2.5);
  EXPECT_THAT(a.ComandosDesde(antes), ElementsAre("64", "54|2,50", "64"));
}

TEST(SwedaSTXCupom, SemLetraAcimaDeDNaoMandaA) {
  AmbienteSwedaSTX a(false);
  a.impressora.LetraFirmware = 'C';
  a.ecf.Ativar();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "T01", 1, 1.00);
  EXPECT_EQ(a.impressora.Comandos.back(), "02|1,000|1|1,00||T01|X");
  EXPECT_FALSE(a.STX()->Arredonda());
}

TEST(SwedaSTXCupom, CancelamentosGavetaELeituras) {
  AmbienteSwedaSTX a;
  a.impressora.ImpressaoMs = 0;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "T01", 1, 1.00);
  const size_t antes = a.impressora.Comandos.size();
  a.ecf.CancelaItemVendido(1);
  a.ecf.CancelaCupom();
  a.ecf.AbreGaveta();
  a.ecf.LeituraX();
  a.STX()->ReducaoZ(EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
  a.STX()->ReducaoZ(0);
  // (the subtotal the item cancel moves is read before it, and the COO a
  // reduction moves before each)
  EXPECT_THAT(a.ComandosDesde(antes),
              ElementsAre("34|L1", "05|1", "08", "11", "15", "34", "34|A4", "16|14/12/2026|10:30:00", "34", "34|A4",
                          "16", "34"));
}

TEST(SwedaSTXCupom, FechamentoEsperaOFimDaImpressao) {
  AmbienteSwedaSTX a;
  a.impressora.ImpressaoMs = 2500;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "T01", 1, 1.00);
  a.ecf.SubtotalizaCupom();
  a.STX()->EfetuaPagamento("01", 1.00);
  const int64_t inicio = a.bancada.Relogio().AgoraMs();
  const size_t antes = a.impressora.Comandos.size();
  a.ecf.FechaCupom();
  EXPECT_GE(a.bancada.Relogio().AgoraMs() - inicio, 2500);
  // Several polls while it printed, then the one that saw it done.
  const std::vector<std::string> depois = a.ComandosDesde(antes);
  EXPECT_GT(depois.size(), 3u);
  EXPECT_EQ(depois.front(), "07|");
  for (size_t i = 1; i < depois.size(); ++i) EXPECT_EQ(depois[i], "34");
  EXPECT_FALSE(a.STX()->AguardaImpressao());
}

TEST(SwedaSTXCupom, LeituraXSerialTrazAsLinhas) {
  AmbienteSwedaSTX a;
  TLinhas linhas;
  a.ecf.LeituraXSerial(linhas);
  EXPECT_THAT(linhas, ElementsAre("LEITURA X", "GRANDE TOTAL: 0,00", "FIM"));
  EXPECT_EQ(a.impressora.Comandos.back(), "15|TXT|CPWIN");
}

// ---- values that must not reach the printer ----

TEST(SwedaSTXCampos, ValoresInvalidosNaoSaem) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECFSwedaSTX*)> op;
    const char* trecho;
  } casos[] = {
      {"quantidade acima de 9999", [](TVornECFSwedaSTX* d) { d->VendeItem("1", "X", "T01", 10000, 1); },
       "Quantidade deve ser inferior a 9999."},
      {"quantidade zero", [](TVornECFSwedaSTX* d) { d->VendeItem("1", "X", "T01", 0, 1); }, "campo Quantidade"},
      {"quantidade negativa", [](TVornECFSwedaSTX* d) { d->VendeItem("1", "X", "T01", -1, 1); }, "campo Quantidade"},
      {"preco NaN", [](TVornECFSwedaSTX* d) { d->VendeItem("1", "X", "T01", 1, std::nan("")); },
       "campo Preço Unitário"},
      {"aliquota com separador", [](TVornECFSwedaSTX* d) { d->VendeItem("1", "X", "T|1", 1, 1); }, "campo Alíquota"},
      {"aliquota vazia", [](TVornECFSwedaSTX* d) { d->VendeItem("1", "X", "", 1, 1); }, "campo Alíquota"},
      {"forma de pagamento longa", [](TVornECFSwedaSTX* d) { d->EfetuaPagamento("123", 1); },
       "campo Forma de Pagamento"},
      {"pagamento negativo", [](TVornECFSwedaSTX* d) { d->EfetuaPagamento("01", -1); }, "campo Valor do Pagamento"},
      {"item negativo", [](TVornECFSwedaSTX* d) { d->CancelaItemVendido(-1); }, "campo Número do Item"},
      {"reducao Z em NaN", [](TVornECFSwedaSTX* d) { d->ReducaoZ(std::nan("")); }, "campo Data/Hora da Redução Z"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteSwedaSTX a;
    const size_t quadros = a.impressora.Quadros.size();
    try {
      c.op(a.STX());
      ADD_FAILURE() << "nothing refused";
    } catch (const EVornECFCMDInvalido& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.trecho));
    }
    EXPECT_EQ(a.impressora.Quadros.size(), quadros);
  }
}

// A "|" or a frame byte inside a text would move the fields after it.
TEST(SwedaSTXCampos, TextosNaoDeslocamCampos) {
  AmbienteSwedaSTX a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7|8\x03", "ARROZ|5KG\x02", "T01", 1, 1.00, 0, "K|");
  EXPECT_EQ(a.impressora.Comandos.back(), "02|1,000|7 8|1,00|K|T01|ARROZ 5KG|A");
  ASSERT_EQ(a.impressora.Itens.size(), 1u);
  EXPECT_EQ(a.impressora.Itens[0].Descricao, "ARROZ 5KG");
}

// ---- the exchange ----

TEST(SwedaSTXTroca, ErroDaImpressoraComSeuTexto) {
  struct Caso {
    int codigo;
    std::string mensagem;
  } casos[] = {
      {125, "Erro retornado pela Impressora: SwedaSTX\r\n\r\nErro (0125) Sem Papel"},
      {49, "Erro retornado pela Impressora: SwedaSTX\r\n\r\nErro (0049) Consulte o manual"},
      {24, "Erro retornado pela Impressora: SwedaSTX\r\n\r\nErro (0024) Chamar Assistência Técnica"},
  };
  for (const Caso& c : casos) {
    AmbienteSwedaSTX a;
    a.impressora.Erros["11"] = c.codigo;
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); }, c.mensagem);
  }
}

TEST(SwedaSTXTroca, RecusaNaoEsperaImpressao) {
  AmbienteSwedaSTX a;
  a.impressora.Erros["15"] = 60;
  const int64_t inicio = a.bancada.Relogio().AgoraMs();
  FalhaCom<EVornECFSemResposta>(
      [&] { a.ecf.LeituraX(); },
      "Erro retornado pela Impressora: SwedaSTX\r\n\r\nErro (0060) É necessária a emissão do documento de Redução Z!");
  EXPECT_EQ(a.impressora.Comandos.back(), "15");  // no status poll after a refusal
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - inicio, 1000);
}

TEST(SwedaSTXTroca, HandshakeInvalidoDuasVezesSemPerguntaDepoisPergunta) {
  AmbienteSwedaSTX a;
  std::vector<std::string> perguntas;
  a.ecf.SetOnMsgRetentar([&](const std::string& msg, const std::string& situacao, bool& r) {
    perguntas.push_back(situacao + ": " + msg);
    r = false;
  });
  a.impressora.AckDoHandshake = 0x41;
  a.impressora.FalhasHandshake = 3;
  const size_t quadros = a.impressora.Quadros.size();
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); },
                                "Erro. Resposta da Impressora SwedaSTX inválida\r\n (ACK = 65)");
  EXPECT_EQ(a.impressora.Quadros.size() - quadros, 3u);
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0], std::string("LerACK: Erro. Resposta da Impressora SwedaSTX inválida\r\n (ACK = 65)\r\n\r\n") +
                              MsgVerificaCabos);
}

TEST(SwedaSTXTroca, DoisNaksSaoReenviadosEmSilencio) {
  AmbienteSwedaSTX a;
  a.impressora.NakProximos = 2;
  const size_t quadros = a.impressora.Quadros.size();
  a.ecf.AbreGaveta();
  EXPECT_EQ(a.impressora.Quadros.size() - quadros, 3u);
  // The same frame each time: the printer knows a resend by its sequence.
  const auto& q = a.impressora.Quadros;
  EXPECT_EQ(q[q.size() - 1], q[q.size() - 3]);
  EXPECT_TRUE(a.impressora.Gaveta);
}

TEST(SwedaSTXTroca, SemRespostaNaoResponde) {
  AmbienteSwedaSTX a;
  a.impressora.Silencioso = true;
  a.ecf.SetOnMsgRetentar([](const std::string&, const std::string&, bool& r) { r = false; });
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); }, "Impressora SwedaSTX não responde (ACK = 0)");
}

TEST(SwedaSTXTroca, RuidoStatusESequenciaAlheiaFicamDeFora) {
  AmbienteSwedaSTX a;
  a.impressora.RuidoAntes = "\xFF\x00zz";
  a.impressora.StatusAntes = true;
  a.impressora.SequenciaErradaAntes = true;
  const int acks = a.impressora.AcksRecebidos;
  const std::string r = a.ecf.EnviaComando("34|H2");
  // Only the final block is kept; the foreign one was acknowledged too, the
  // status block was not.
  EXPECT_EQ(a.impressora.AcksRecebidos - acks, 2);
  EXPECT_EQ(r, sim::SimSwedaSTX::Bloco(a.STX()->Sequencia(), "34", '+', "0000", "000010001SN"));
  EXPECT_EQ(a.STX()->BlocosResposta(), r);
}

TEST(SwedaSTXTroca, ChecksumErradoPedeOBlocoDeNovo) {
  AmbienteSwedaSTX a;
  a.impressora.CorrompeProximoCheck = true;
  const int naks = a.impressora.NaksRecebidos;
  EXPECT_EQ(a.ecf.NumCupom(), "000100");  // A4: not in the cache yet
  EXPECT_EQ(a.impressora.NaksRecebidos - naks, 1);
  EXPECT_EQ(a.STX()->FalhasChecksum(), 1);
}

TEST(SwedaSTXTroca, QuintoChecksumErradoDesiste) {
  AmbienteSwedaSTX a;
  a.impressora.CorrompeBlocos = 10;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreGaveta(); }, "Erro no digito Verificador da Resposta.\r\nFalha: 4");
  // Four refused with NAK; nothing answered the fifth.
  EXPECT_EQ(a.impressora.NaksRecebidos, 4);
  EXPECT_FALSE(a.STX()->AguardandoResposta());
}

TEST(SwedaSTXTroca, LogTraduzOsBytesDosBlocos) {
  sim::PastaTemporaria pasta;
  AmbienteSwedaSTX a;
  const std::string log = pasta / "log.txt";
  a.ecf.SetArqLOG(log);
  a.ecf.AbreGaveta();
  std::string conteudo;
  ASSERT_TRUE(LeArquivo(log, conteudo));
  EXPECT_THAT(conteudo, HasSubstr("SwedaSTX VerificaFimLeitura: Verificando Bloco: [STX]"));
  EXPECT_THAT(conteudo, HasSubstr("SwedaSTX VerificaFimLeitura: Seq:"));
  EXPECT_THAT(conteudo, HasSubstr(" Tarefa:11 Tipo: + ACK:6 Result: True"));
  // No raw frame byte reaches the log's text lines.
  for (char c : conteudo) EXPECT_TRUE(c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 32);
}

// ---- state, sensors, operations that do nothing ----

TEST(SwedaSTXEstado, EstadoESensores) {
  AmbienteSwedaSTX a;
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  a.impressora.Gaveta = true;
  a.impressora.PoucoPapel = true;
  EXPECT_TRUE(a.ecf.SensorGaveta());
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  a.ecf.AbreCupom();
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.ecf.VendeItem("1", "X", "T01", 1, 1);
  a.ecf.SubtotalizaCupom();
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  a.impressora.Grupo = 'C';
  EXPECT_EQ(a.ecf.Estado(), estRequerZ);
  a.impressora.Grupo = 'B';
  EXPECT_EQ(a.ecf.Estado(), estBloqueada);
}

TEST(SwedaSTXEstado, OperacoesVaziasNaoEnviamNada) {
  AmbienteSwedaSTX a;
  const size_t quadros = a.impressora.Quadros.size();
  EXPECT_EQ(a.ecf.CNPJ(), "");
  EXPECT_EQ(a.ecf.DadosUltimaReducaoZ(), "");
  EXPECT_FALSE(a.ecf.SensorCheque());
  a.STX()->LerFormasPagamento();
  ASSERT_NE(a.STX()->FormasPagamento(), nullptr);
  EXPECT_EQ(a.STX()->FormasPagamento()->Count(), 0);
  a.STX()->AbreRelatorioGerencial();
  a.STX()->LinhaRelatorioGerencial("X");
  a.STX()->FechaRelatorio();
  a.STX()->AbreNaoFiscal();
  a.STX()->LeituraMemoriaFiscal(1, 2);
  a.STX()->MudaHorarioVerao();
  std::string aliquota = "T18";
  EXPECT_EQ(a.STX()->AchaAliquota(aliquota), nullptr);
  EXPECT_EQ(aliquota, "T18");
  // A cheque is refused, not passed over as if printed.
  EXPECT_THROW(a.ecf.ImprimeCheque("001", 10, "FULANO", "CIDADE", EncodeDate(2026, 12, 14)), EVornECFCMDInvalido);
  EXPECT_EQ(a.impressora.Quadros.size(), quadros);
}

}  // namespace

// A clean receipt costs about one frame per command: what settles a failed
// step is read before it only where the driver does not know it from the
// steps the printer answered (the subtotal before the first item, the amount
// paid before the first payment).
TEST(SwedaSTXCupom, ReciboLimpoCustaUmQuadroPorComando) {
  AmbienteSwedaSTX a;
  a.impressora.ImpressaoMs = 0;
  const auto recibo = [&a](int itens) {
    a.ecf.AbreCupom();
    for (int i = 1; i <= itens; ++i) a.ecf.VendeItem(IntToStr(7891000 + i), "PRODUTO", "T01", 1, 1.00 + i / 100.0);
    a.ecf.SubtotalizaCupom(0);
    a.STX()->EfetuaPagamento("01", 100.00);
    a.ecf.FechaCupom("");
  };
  recibo(2);
  constexpr int Itens = 30;
  const size_t antes = a.impressora.Comandos.size();
  recibo(Itens);
  // The status polls that wait for the end of printing belong to the
  // printing commands; every other frame is counted.
  size_t quadros = 0;
  for (const std::string& cmd : a.ComandosDesde(antes))
    if (cmd != "34") ++quadros;
  const size_t comandos = Itens + 4;  // open, items, subtotal, payment, close
  EXPECT_GE(quadros, comandos);
  EXPECT_LE(quadros, comandos + 2);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}
