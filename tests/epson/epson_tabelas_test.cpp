// The Epson driver's construction and activation, state, identity, counters,
// totals, sensors and tables, against the simulated printer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "epson/EpsonTeste.h"

using namespace vorn;
using vorn::sim::SimEpson;
using vorn::teste::AmbienteEpson;
using vorn::teste::FalhaComTrecho;

using Chaves = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Construction and activation

TEST(EpsonAtivacao, ConstrucaoDefineALinhaEOsPadroes) {
  AmbienteEpson a;
  // The component writes its own settings back into the driver it makes: the
  // driver's own defaults show on a driver made directly.
  TVornECFEpson e(&a.ecf);
  // Building the environment already wrote the serial settings into the device, so 38400 baud,
  // DTR/DSR handshake and 8 data bits are read from the component's device, while the driver made
  // directly shows its own defaults below.
  EXPECT_EQ(a.ecf.Device()->Baud(), 38400);
  EXPECT_EQ(a.ecf.Device()->HandShake(), hsDTR_DSR);
  EXPECT_EQ(a.ecf.Device()->Data(), 8);
  // With nothing read from a printer yet, the driver starts at 3 quantity decimals, 2 price
  // decimals, 48 columns, a thermal MFD model and no cheque or CMC7 support.
  EXPECT_EQ(e.DecimaisQtd(), 3);
  EXPECT_EQ(e.DecimaisPreco(), 2);
  EXPECT_EQ(e.DescricaoModelo(), "Epson MFD");
  EXPECT_TRUE(e.MFD());
  EXPECT_TRUE(e.ImpressoraTermica());
  EXPECT_EQ(e.RFDID(), "");
  EXPECT_EQ(e.Colunas(), 48);
  EXPECT_FALSE(e.PermiteCheque());
  EXPECT_FALSE(e.PermiteCMC7());
}

TEST(EpsonAtivacao, LeColunasDecimaisECapacidades) {
  AmbienteEpson a;
  // The simulator hands these fields to the driver as text; the values differ from the defaults,
  // so a successful parse during activation shows in the getters.
  a.impressora.Colunas = "56";
  a.impressora.DecimaisQtd = "2";
  a.impressora.DecimaisPreco = "3";
  a.impressora.TemCheque = true;
  a.impressora.TemCMC7 = true;
  // Activation sends exactly the five requests checked next, in that order.
  a.ecf.Ativar();
  // Then the component reads the state and names the operator.
  EXPECT_EQ(a.Chaves(), (Chaves{"0905/0000", "0585/0000", "090A/0000", "0810/0000", "0551/0000"}));
  EXPECT_EQ(a.Epson().Colunas(), 56);
  EXPECT_EQ(a.Epson().DecimaisQtd(), 2);
  EXPECT_EQ(a.Epson().DecimaisPreco(), 3);
  EXPECT_TRUE(a.Epson().PermiteCheque());
  EXPECT_TRUE(a.Epson().PermiteCMC7());
}

TEST(EpsonAtivacao, CamposQueNaoSaoNumerosMantemOsPadroes) {
  AmbienteEpson a;
  // None of these three fields parses as a number, so activation keeps what the driver already
  // had: the 48-column default, and the decimals set by hand just before.
  a.impressora.Colunas = "abc";
  a.impressora.DecimaisQtd = "x";
  a.impressora.DecimaisPreco = "";
  a.Epson().SetDecimaisQtd(1);
  a.Epson().SetDecimaisPreco(4);
  a.ecf.Ativar();
  EXPECT_EQ(a.Epson().Colunas(), 48);
  EXPECT_EQ(a.Epson().DecimaisQtd(), 1);
  EXPECT_EQ(a.Epson().DecimaisPreco(), 4);
}

TEST(EpsonAtivacao, FalhaDesativaENomeiaOErro) {
  AmbienteEpson a;
  // Queues error 0x0001 as the answer to the next 0585 request, which activation sends second.
  a.impressora.Erros["0585"].push_back(0x0001);
  // The message joins the initialisation error with the printer's error code and its text.
  FalhaComTrecho<EVornECFNaoInicializado>(
      [&] { a.ecf.Ativar(); },
      "Erro inicializando a impressora Epson\r\nErro retornado pela Impressora: Epson\n\nErro: 0001 - Erro interno.",
      true);
  // A failed activation leaves both the component and its device inactive.
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.ecf.Device()->Ativo());
}

TEST(EpsonAtivacao, ExigePortaSerial) {
  AmbienteEpson a;
  // A name that is not a COM port is refused before anything is sent, with a message listing the
  // expected form.
  a.ecf.SetPorta("LPT1");
  FalhaComTrecho<Exception>([&] { a.ecf.Ativar(); }, "A impressora: Epson requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)",
                      true);
  EXPECT_FALSE(a.ecf.Ativo());
}

// ---------------------------------------------------------------------------
// Identity

TEST(EpsonIdentidade, Bloco0507LidoUmaVezEAparado) {
  AmbienteEpson a;
  // Ativa leaves the request record empty, so the following checks see only what the getters send.
  a.Ativa();
  // The first identity getter reads block 0507; every other getter here answers from that one
  // reading, which is why the record still holds a single request.
  EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-95");
  EXPECT_EQ(a.Chaves(), (Chaves{"0507/0000"}));
  EXPECT_EQ(a.ecf.IE(), "123.456.789.110");
  EXPECT_EQ(a.ecf.IM(), "9876543");
  EXPECT_EQ(a.ecf.NumECF(), "001");
  EXPECT_EQ(a.ecf.NumLoja(), "0001");  // "LJ0001": the digits
  // The header text arrives trimmed of padding.
  EXPECT_EQ(a.ecf.Cliche(), "LOJA DE TESTE LTDA");
  EXPECT_EQ(a.ecf.NumUsuario(), "1");
  EXPECT_EQ(a.Chaves().size(), 1u);
  // A new activation reads it again.
  a.ecf.Desativar();
  a.Ativa();
  a.ecf.IE();
  EXPECT_EQ(a.Chaves(), (Chaves{"0507/0000"}));
}

TEST(EpsonIdentidade, SerieVersaoSubModeloEDatas) {
  AmbienteEpson a;
  a.Ativa();
  EXPECT_EQ(a.ecf.NumVersao(), "010203");  // empty cache: 0402 first
  EXPECT_EQ(a.ecf.NumSerie(), "EP09000000000012345");
  EXPECT_EQ(a.ecf.NumVersao(), "010203");
  // Three getter calls cost two 0402 requests, not three.
  EXPECT_EQ(a.Chaves(), (Chaves{"0402/0000", "0402/0000"}));
  EXPECT_EQ(a.ecf.SubModeloECF(), "TM-T81 FBII");
  EXPECT_EQ(a.ecf.DataHoraSwBasico(), EncodeDate(2010, 3, 15));
  // DataHora joins the simulator's date, 14/12/2026, with this time, 23:59:58; dates travel as
  // DDMMYYYY, so "13122026" below becomes 13 December 2026.
  a.impressora.Hora = "235958";
  EXPECT_EQ(a.ecf.DataHora(), EncodeDate(2026, 12, 14) + EncodeTime(23, 59, 58, 0));
  a.impressora.DataMovimento = "13122026";
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 13));
  EXPECT_EQ(a.ecf.NumCOOInicioDia(), "90");
}

// A date or time the printer sends that is none fails as the library's
// no-answer error naming the field, never as a bare conversion failure, and
// the driver goes on answering.
TEST(EpsonIdentidade, DataOuHoraIlegivelNaResposta) {
  // Each case gives the date and time the simulator sends, and the quoted fragment the error
  // message must hold.
  struct Caso {
    std::string data, hora, trecho;
  };
  const std::vector<Caso> casos = {
      {"31022026", "100000", "data \"31022026\""},  // no such day
      {"1412AB26", "100000", "data \"1412AB26\""},  // not digits
      {"1412", "100000", "data \"1412\""},          // cut short
      {"14122026", "246000", "hora \"246000\""},    // no such time
      {"14122026", "10 0", "hora \"10 0\""},        // blanks, cut short
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.data + "/" + c.hora);
    AmbienteEpson a;
    a.Ativa();
    a.impressora.Data = c.data;
    a.impressora.Hora = c.hora;
    // The message names the bad field and quotes its raw text.
    FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.DataHora(); }, "Resposta inválida da Impressora Epson: " + c.trecho);
    a.impressora.DataMovimento = c.data;
    // DataMovimento and DataHoraSwBasico read only a date, so the cases whose date is valid and
    // only the time is bad are skipped for them.
    if (c.data != "14122026")
      FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.DataMovimento(); }, c.trecho);
    a.impressora.DataSwBasico = c.data;
    if (c.data != "14122026")
      FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.DataHoraSwBasico(); }, c.trecho);
    // Restoring readable values in the same environment shows the driver still answers after each
    // failure.
    a.impressora.Data = "14122026";
    a.impressora.Hora = "100000";
    EXPECT_EQ(a.ecf.DataHora(), EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
  }
}

TEST(EpsonIdentidade, PAFGuardadoSemEnviar) {
  AmbienteEpson a;
  a.Ativa();
  // The first part is cut to 42 characters ("PAF-ECF " plus 34 X), the second padded with blanks
  // to 42 (7 + 35), and the two are joined by "|".
  a.ecf.IdentificaPAF("PAF-ECF " + std::string(50, 'X'), "MD5 ABC");
  EXPECT_TRUE(a.Chaves().empty());
  EXPECT_EQ(a.ecf.PAF(), "PAF-ECF " + std::string(34, 'X') + "|" + "MD5 ABC" + std::string(35, ' '));
}

// ---------------------------------------------------------------------------
// Counters and totals

TEST(EpsonRegistradores, ContadoresEmCacheAteUmDocumento) {
  AmbienteEpson a;
  a.Ativa();
  // The second NumCupom and all the other counters come from the cache filled by the single 0907
  // request.
  EXPECT_EQ(a.ecf.NumCupom(), "100");
  EXPECT_EQ(a.ecf.NumCupom(), "100");
  EXPECT_EQ(a.ecf.NumCRZ(), "10");
  EXPECT_EQ(a.ecf.NumCRO(), "2");
  EXPECT_EQ(a.ecf.NumGNF(), "20");
  EXPECT_EQ(a.ecf.NumCDC(), "3");
  EXPECT_EQ(a.ecf.NumGRG(), "4");
  EXPECT_EQ(a.ecf.NumCCF(), "50");
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000"}));
  // The opening reads the COO it moves on, and empties the cache.
  a.ecf.AbreCupom();
  EXPECT_EQ(a.ecf.NumCupom(), "101");
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0907/0000", "0A01/0000", "0907/0000"}));
}

TEST(EpsonRegistradores, TotaisDoBloco0906) {
  AmbienteEpson a;
  a.Ativa();
  std::vector<std::string> campos(21);
  // Field i holds (i+1)*100+i, so field 0 is "100" and field 5 is "605"; field 20 is then replaced
  // by text that is no number.
  for (int i = 0; i < 21; ++i) campos[static_cast<size_t>(i)] = std::to_string((i + 1) * 100 + i);
  campos[20] = "abc";
  // Replaces the simulator's answer to 0906 with these 21 fields.
  a.impressora.Comandos["0906"] = [campos](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    r.Campos = campos;
    return r;
  };
  struct Caso {
    const char* nome;
    // A pointer to member lets one loop call every getter on the same component.
    double (TVornECF::*getter)();
    int campo;
  };
  const std::vector<Caso> casos = {
      {"GrandeTotal", &TVornECF::GrandeTotal, 0},
      {"VendaBruta", &TVornECF::VendaBruta, 1},
      {"TotalCancelamentos", &TVornECF::TotalCancelamentos, 2},
      {"TotalDescontos", &TVornECF::TotalDescontos, 3},
      {"TotalCancelamentosISSQN", &TVornECF::TotalCancelamentosISSQN, 5},
      {"TotalDescontosISSQN", &TVornECF::TotalDescontosISSQN, 6},
      {"TotalAcrescimos", &TVornECF::TotalAcrescimos, 8},
      {"TotalAcrescimosISSQN", &TVornECF::TotalAcrescimosISSQN, 9},
      {"TotalSubstituicaoTributaria", &TVornECF::TotalSubstituicaoTributaria, 15},
      {"TotalIsencao", &TVornECF::TotalIsencao, 16},
      {"TotalNaoTributado", &TVornECF::TotalNaoTributado, 17},
      {"TotalSubstituicaoTributariaISSQN", &TVornECF::TotalSubstituicaoTributariaISSQN, 18},
      {"TotalIsencaoISSQN", &TVornECF::TotalIsencaoISSQN, 19},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each total is its field divided by 100: field 5, "605", gives 6.05.
    EXPECT_DOUBLE_EQ((a.ecf.*c.getter)(), ((c.campo + 1) * 100 + c.campo) / 100.0);
  }
  EXPECT_EQ(a.ecf.TotalNaoTributadoISSQN(), 0);  // "abc"
  // All thirteen totals and the unreadable one came from one 0906 request.
  EXPECT_EQ(a.Chaves(), (Chaves{"0906/0000"}));
}

TEST(EpsonRegistradores, SubtotalPagoEItemForaDoCupomSaoZero) {
  AmbienteEpson a;
  a.Ativa();
  // With no receipt open these three answer 0 instead of raising.
  EXPECT_EQ(a.ecf.Subtotal(), 0);
  EXPECT_EQ(a.ecf.TotalPago(), 0);
  EXPECT_EQ(a.ecf.NumUltimoItem(), 0);
  a.ecf.AbreCupom();
  // Quantity 2 at 1.25 gives a subtotal of 2.50.
  a.ecf.VendeItem("1", "ITEM", "T01", 2, 1.25);
  EXPECT_EQ(a.ecf.Subtotal(), 2.50);
  EXPECT_EQ(a.ecf.NumUltimoItem(), 1);
  a.ecf.SubtotalizaCupom();
  // Paying 1.00 of 2.50 leaves the receipt open with 1.00 paid.
  a.ecf.EfetuaPagamento("1", 1.00);
  EXPECT_EQ(a.ecf.TotalPago(), 1.00);
  // Another printer error is not "no receipt".
  a.impressora.Erros["0A03"].push_back(0x0001);
  // An error on the 0A03 request, which Subtotal sends, raises instead of giving 0.
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.Subtotal(); }, "Erro: 0001 - Erro interno.");
}

// ---------------------------------------------------------------------------
// State

TEST(EpsonEstado, DoStatusFiscalEDaSituacao) {
  struct Caso {
    const char* nome;
    // The high word of the fiscal status: 0xC000 lets the other fields decide the state, 0x8000
    // gives estDesconhecido whatever they hold.
    uint16_t alto;
    int documento;
    std::string situacao;
    std::string fase;
    TVornECFEstado estado;
    Chaves enviados;
  };
  const std::vector<Caso> casos = {
      {"livre", 0xC000, 0, "1", "1", estLivre, {"0810/0000"}},
      {"bits altos 10", 0x8000, 0, "1", "1", estDesconhecido, {"0810/0000"}},
      {"venda", 0xC000, 1, "1", "1", estVenda, {"0810/0000", "0A0A/0000"}},
      {"pagamento pela fase", 0xC000, 1, "1", "2", estPagamento, {"0810/0000", "0A0A/0000"}},
      {"nao fiscal", 0xC000, 8, "1", "1", estNaoFiscal, {"0810/0000"}},
      {"relatorio 2", 0xC000, 2, "1", "1", estRelatorio, {"0810/0000"}},
      {"relatorio 3", 0xC000, 3, "1", "1", estRelatorio, {"0810/0000"}},
      {"vinculado", 0xC000, 4, "1", "1", estRelatorio, {"0810/0000"}},
      {"bloqueada", 0xC000, 0, "2", "1", estBloqueada, {"0810/0000"}},
      {"requer Z", 0xC000, 0, "4", "1", estRequerZ, {"0810/0000"}},
      {"requer X", 0xC000, 0, "3", "1", estRequerX, {"0810/0000"}},
      {"documento desconhecido", 0xC000, 5, "1", "1", estDesconhecido, {"0810/0000"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteEpson a;
    a.Ativa();
    a.impressora.StatusFiscalAlto = c.alto;
    a.impressora.Documento = c.documento;
    a.impressora.Situacao = c.situacao;
    a.impressora.Fase = c.fase;
    EXPECT_EQ(a.ecf.Estado(), c.estado);
    // Checks the requests each state cost, not only the state.
    EXPECT_EQ(a.Chaves(), c.enviados);
  }
}

TEST(EpsonEstado, EmPagamentoDispensaA0A0AEInativaNaoPergunta) {
  AmbienteEpson a;
  // An inactive component answers estNaoInicializada without sending a single frame.
  EXPECT_EQ(a.ecf.Estado(), estNaoInicializada);
  EXPECT_TRUE(a.impressora.Quadros.empty());
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 1.00);
  a.ecf.SubtotalizaCupom(0);  // sends nothing
  // Esquece empties the request record so only what follows is checked.
  a.Esquece();
  // Phase "0" would not mean payment, but because the driver subtotalled the receipt itself it
  // answers estPagamento from its own record, sending only 0810 and no 0A0A.
  a.impressora.Fase = "0";
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  EXPECT_EQ(a.Chaves(), (Chaves{"0810/0000"}));
}

// ---------------------------------------------------------------------------
// Sensors and daylight saving time

TEST(EpsonSensores, GavetaPapelChequeEHorarioDeVerao) {
  AmbienteEpson a;
  a.Ativa();
  // The drawer reads closed until AbreGaveta opens it.
  EXPECT_FALSE(a.ecf.SensorGaveta());
  a.ecf.AbreGaveta();
  EXPECT_TRUE(a.ecf.SensorGaveta());
  struct Caso {
    uint16_t status;
    bool poucoPapel, cheque;
  };
  // Status bit 0x0001 or 0x0004 means low paper, 0x0060 a cheque, while 0x0020 alone and 0x0002
  // mean neither.
  for (const Caso& c : {Caso{0x0000, false, false}, Caso{0x0001, true, false}, Caso{0x0004, true, false},
                        Caso{0x0020, false, false}, Caso{0x0060, false, true}, Caso{0x0002, false, false}}) {
    SCOPED_TRACE(c.status);
    a.impressora.StatusImpressora = c.status;
    EXPECT_EQ(a.ecf.SensorPoucoPapel(), c.poucoPapel);
    EXPECT_EQ(a.ecf.SensorCheque(), c.cheque);
  }
  // HorarioVerao reads 0511; MudaHorarioVerao without an argument reads 0511 again and sends 0510
  // to switch.
  a.Esquece();
  EXPECT_FALSE(a.ecf.HorarioVerao());
  a.ecf.MudaHorarioVerao();
  EXPECT_TRUE(a.impressora.HorarioVerao);
  EXPECT_EQ(a.Chaves(), (Chaves{"0511/0000", "0511/0000", "0510/0000"}));
}

TEST(EpsonSensores, MudaHorarioVeraoSoQuandoDifere) {
  AmbienteEpson a;
  a.Ativa();
  a.ecf.MudaHorarioVerao(false);  // already off: not toggled on
  EXPECT_FALSE(a.impressora.HorarioVerao);
  a.ecf.MudaHorarioVerao(true);
  EXPECT_TRUE(a.impressora.HorarioVerao);
  a.ecf.MudaHorarioVerao(true);
  EXPECT_TRUE(a.impressora.HorarioVerao);
  // Each call reads 0511 first; only the call whose wish differs from the printer sends 0510.
  EXPECT_EQ(a.Chaves(), (Chaves{"0511/0000", "0511/0000", "0510/0000", "0511/0000"}));
}

// ---------------------------------------------------------------------------
// Tax rates

TEST(EpsonAliquotas, LidasEmTrincas) {
  AmbienteEpson a;
  a.Ativa();
  a.impressora.Comandos["0542"] = [](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    // Rates come in triples of index, rate times 100 and total times 100: 1800 is 18.00 and 12345
    // is 123.45; the trailing "T02" has no full triple and is dropped, leaving two.
    r.Campos = {"T01", "1800", "12345", "S01", "500", "0", "T02"};
    return r;
  };
  TVornECFAliquotas* l = a.ecf.Aliquotas();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0)->Indice, "T01");
  EXPECT_EQ(l->Items(0)->Tipo(), 'T');
  EXPECT_DOUBLE_EQ(l->Items(0)->Aliquota, 18.00);
  EXPECT_DOUBLE_EQ(l->Items(0)->Total, 123.45);
  EXPECT_EQ(l->Items(1)->Tipo(), 'S');
  // LerTotaisAliquota reads the table again rather than using the list just read.
  a.ecf.LerTotaisAliquota();
  EXPECT_EQ(a.Chaves(), (Chaves{"0542/0000", "0542/0000"}));
}

TEST(EpsonAliquotas, AchaAliquota) {
  AmbienteEpson a;
  a.Ativa();
  struct Caso {
    std::string texto;
    std::string resultado;
    const char* indice;  // nullptr: no rate object
  };
  const std::vector<Caso> casos = {
      {"SF", "FS", nullptr}, {"SN", "NS", nullptr}, {"SI", "IS", nullptr}, {"F", "F", nullptr},
      {"I", "I", nullptr},   {"N", "N", nullptr},   {"T01", "T01", "T01"}, {"TT01", "T01", "T01"},
      {"S01", "S01", "S01"}, {"SS01", "S01", "S01"}, {"18", "T01", "T01"}, {"5S", "S01", "S01"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    std::string t = c.texto;
    TVornECFAliquota* r = a.Epson().AchaAliquota(t);
    EXPECT_EQ(t, c.resultado);
    if (c.indice) {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Indice, c.indice);
    } else {
      EXPECT_EQ(r, nullptr);
    }
  }
  // An empty text, a lone T or S, and an index that does not exist all raise EVornECFCMDInvalido.
  for (const char* t : {"", "T", "S", "T99"}) {
    SCOPED_TRACE(t);
    std::string s = t;
    EXPECT_THROW(a.Epson().AchaAliquota(s), EVornECFCMDInvalido);
  }
}

TEST(EpsonAliquotas, ProgramaELeDeNovo) {
  AmbienteEpson a;
  a.Ativa();
  // Fills the counter cache so the check below shows that programming a rate empties it.
  a.ecf.NumCupom();
  a.ecf.ProgramaAliquota(12.5, 's');
  // The rates read before (a rate in fiscal memory is settled by them
  // should the reply be lost), the rate, the rates read again.
  ASSERT_EQ(a.Chaves(), (Chaves{"0907/0000", "0542/0000", "0540/0001", "0542/0000"}));
  // 12.5 is sent as the four digits "1250"; a lower-case 's' still means service and sends suffix
  // 0001, where 'T' sends 0000.
  EXPECT_EQ(a.impressora.Pedidos[2].Campos, (Chaves{"1250"}));
  EXPECT_TRUE(a.Epson().CacheContadores().empty());
  // The reading after programming brings in the new rate, S02.
  EXPECT_NE(a.ecf.AchaAliquotaIndice("S02"), nullptr);
  a.Esquece();
  a.ecf.ProgramaAliquota(7, 'T');
  EXPECT_EQ(a.impressora.Pedidos[1].Chave(), "0540/0000");
  EXPECT_EQ(a.impressora.Pedidos[1].Campos, (Chaves{"0700"}));
  // Five digits do not fit: nothing is sent.
  a.Esquece();
  // 100.00 would need the five digits 10000; NAN is refused the same way, and neither sends a
  // frame.
  FalhaComTrecho<EVornECFCMDInvalido>([&] { a.ecf.ProgramaAliquota(100.00, 'T'); }, "Alíquota");
  FalhaComTrecho<EVornECFCMDInvalido>([&] { a.ecf.ProgramaAliquota(NAN, 'T'); }, "Alíquota");
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

// ---------------------------------------------------------------------------
// Payment methods

TEST(EpsonFormasPagamento, LidasAteVinte) {
  AmbienteEpson a;
  a.Ativa();
  // The list is read one position at a time through 050D, 20 requests whose single field is the
  // position, from "1" to "20"; only the first two positions hold a method.
  TVornECFFormasPagamento* l = a.ecf.FormasPagamento();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0)->Indice, "1");
  EXPECT_EQ(l->Items(0)->Descricao, "DINHEIRO");
  EXPECT_FALSE(l->Items(0)->PermiteVinculado);
  EXPECT_TRUE(l->Items(1)->PermiteVinculado);
  EXPECT_EQ(a.Chaves(), Chaves(20, "050D/0000"));
  EXPECT_EQ(a.impressora.Pedidos[19].Campos, (Chaves{"20"}));

  // A total of 1050 at position 1 reads back as 10.50.
  a.impressora.FormasPagamento[1].Total = 1050;
  a.Esquece();
  a.ecf.LerTotaisFormaPagamento();
  EXPECT_EQ(a.Chaves(), (Chaves{"0902/0000", "0902/0000"}));
  EXPECT_DOUBLE_EQ(a.ecf.FormasPagamento()->Items(0)->Total, 10.50);
}

TEST(EpsonFormasPagamento, FalhaDeLeituraLevantaENaoDeixaLista) {
  AmbienteEpson a;
  a.Ativa();
  // The first 050D answer is a refused position, which is skipped; the second, error 0x0001, stops
  // the reading, so only two requests went out.
  a.impressora.Erros["050D"] = {0x090C, 0x0001};
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.FormasPagamento(); }, "Erro: 0001 - Erro interno.");
  EXPECT_EQ(a.Chaves().size(), 2u);
  // The next use reads the printer again.
  a.Esquece();
  EXPECT_EQ(a.ecf.FormasPagamento()->Count(), 2);
  EXPECT_EQ(a.Chaves().size(), 20u);
}

TEST(EpsonFormasPagamento, ProgramaNaPrimeiraPosicaoLivre) {
  AmbienteEpson a;
  a.Ativa();
  // Positions 1 and 2 hold the default methods and 3 to 5 these ones, so the first free position
  // is 6.
  for (int i = 3; i <= 5; ++i) a.impressora.FormasPagamento[i] = {"F" + std::to_string(i)};
  a.ecf.FormasPagamento();
  a.Esquece();
  std::string d = "CARTAO DE DEBITO ELETRONICO";
  // The description is cut to 15 characters; allowing a linked receipt sends suffix 0001, and with
  // the list already read the programming sends only the 050C request.
  a.ecf.ProgramaFormaPagamento(d, true, "0");
  ASSERT_EQ(a.impressora.Pedidos.size(), 1u);
  EXPECT_EQ(a.impressora.Pedidos[0].Chave(), "050C/0001");
  EXPECT_EQ(a.impressora.Pedidos[0].Campos, (Chaves{"6", "CARTAO DE DEBIT"}));
  // The new method is put in the list at once, with the cut description, without reading the
  // printer again.
  TVornECFFormaPagamento* f = a.ecf.AchaFPGIndice("6");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Descricao, "CARTAO DE DEBIT");
  EXPECT_TRUE(f->PermiteVinculado);

  std::string d2 = "CHEQUE";
  // An explicit position, here "9", is used as given, and false sends suffix 0000.
  a.ecf.ProgramaFormaPagamento(d2, false, "9");
  EXPECT_EQ(a.impressora.Pedidos[1].Chave(), "050C/0000");
  EXPECT_EQ(a.impressora.Pedidos[1].Campos, (Chaves{"9", "CHEQUE"}));
}

TEST(EpsonFormasPagamento, SemPosicaoLivre) {
  AmbienteEpson a;
  a.Ativa();
  // With position 1 taken by default and 2 to 20 filled here, no position is free, so the call
  // raises before sending anything.
  for (int i = 2; i <= 20; ++i) a.impressora.FormasPagamento[i] = {"F" + std::to_string(i)};
  a.ecf.FormasPagamento();
  a.Esquece();
  std::string d = "NOVA";
  FalhaComTrecho<Exception>([&] { a.ecf.ProgramaFormaPagamento(d, false, ""); },
                      "Não há espaço para programar novas Formas de Pagamento", true);
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

// ---------------------------------------------------------------------------
// Management reports and non-fiscal types

TEST(EpsonRelatorios, LeEProgramaSemRepetir) {
  AmbienteEpson a;
  a.Ativa();
  // Adds a second report, after the default one, with counter 7.
  a.impressora.Relatorios.push_back({"VENDAS", 7});
  TVornECFRelatoriosGerenciais* l = a.ecf.RelatoriosGerenciais();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(1)->Indice, "02");
  EXPECT_EQ(l->Items(1)->Descricao, "VENDAS");
  EXPECT_EQ(l->Items(1)->Contador, 7);
  // Index "02" is two digits, the same text sent as the 0902 request's field.
  EXPECT_EQ(a.Chaves(), (Chaves{"0901/0002", "0902/0002", "0902/0002"}));
  EXPECT_EQ(a.impressora.Pedidos[2].Campos, (Chaves{"02"}));

  a.Esquece();
  // The description is trimmed before comparing, so the blanks do not keep it from matching the
  // existing VENDAS.
  std::string d = "  VENDAS  ";
  FalhaComTrecho<Exception>([&] { a.ecf.ProgramaRelatorioGerencial(d, ""); }, "Relatório Gerencial (VENDAS) já existe.",
                      true);
  std::string n = " FECHAMENTO DE CAIXA DIARIO ";
  a.Esquece();
  // Programming reads the list before 0570 and again after it, so the second reading finds three
  // reports.
  a.ecf.ProgramaRelatorioGerencial(n, "");
  // The argument is changed in place, trimmed and cut to 15 characters.
  EXPECT_EQ(n, "FECHAMENTO DE C");
  const Chaves esperado = {"0901/0002", "0902/0002", "0902/0002", "0570/0000",
                           "0901/0002", "0902/0002", "0902/0002", "0902/0002"};
  EXPECT_EQ(a.Chaves(), esperado);
  EXPECT_EQ(a.impressora.Pedidos[3].Campos, (Chaves{"FECHAMENTO DE C"}));
  EXPECT_EQ(a.ecf.RelatoriosGerenciais()->Count(), 3);
}

TEST(EpsonRelatorios, FalhaNaoDeixaLista) {
  AmbienteEpson a;
  a.Ativa();
  // An error on a report reading raises and keeps no list; the next use reads again and finds only
  // the default report.
  a.impressora.Erros["0902/0002"].push_back(0x0E17);
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.RelatoriosGerenciais(); }, "Erro: 0E17");
  a.Esquece();
  EXPECT_EQ(a.ecf.RelatoriosGerenciais()->Count(), 1);
}

TEST(EpsonComprovantes, LeProgramaEAchaSuprimento) {
  AmbienteEpson a;
  a.Ativa();
  // Total 2500 reads as 25.00; the table is read through 20 requests to 0902/0001.
  a.impressora.Comprovantes[1].Total = 2500;
  a.impressora.Comprovantes[1].Contador = 3;
  TVornECFComprovantesNaoFiscais* l = a.ecf.ComprovantesNaoFiscais();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0)->Indice, "1");
  EXPECT_DOUBLE_EQ(l->Items(0)->Total, 25.00);
  EXPECT_EQ(l->Items(0)->Contador, 3);
  EXPECT_EQ(a.Chaves(), Chaves(20, "0902/0001"));
  // Finding by description ignores case and surrounding blanks.
  EXPECT_EQ(a.ecf.AchaCNFDescricao(" suprimento ", true)->Indice, "1");
  EXPECT_EQ(a.ecf.AchaCNFDescricao("SANGRIA", true)->Indice, "2");

  a.Esquece();
  std::string d = "RECEBIMENTO";
  a.ecf.ProgramaComprovanteNaoFiscal(d, "", "");
  // Sent once, between the readings of the table that would settle it.
  std::vector<SimEpson::Pedido> programacoes;
  for (const SimEpson::Pedido& p : a.impressora.Pedidos)
    if (p.Chave() == "0572/0000") programacoes.push_back(p);
  ASSERT_EQ(programacoes.size(), 1u);
  EXPECT_EQ(programacoes[0].Campos, (Chaves{"RECEBIMENTO"}));
  EXPECT_EQ(a.ecf.ComprovantesNaoFiscais()->Count(), 3);
}

TEST(EpsonComprovantes, Codigo0701EPuladoOutroErroLevanta) {
  AmbienteEpson a;
  a.Ativa();
  // Position 1 answers with return code 0x0701 and is skipped, position 2 with SANGRIA, and the
  // rest with empty entries, leaving a list of one.
  a.impressora.Comandos["0902/0001"] = [&a](const SimEpson::Pedido& p) {
    SimEpson::Resposta r;
    if (p.Campos[0] == "1") {
      r.Retorno = 0x0701;
      return r;
    }
    if (p.Campos[0] == "2") r.Campos = {"SANGRIA", "100", "1"};
    else r.Campos = {"", "0", "0"};
    return r;
  };
  EXPECT_EQ(a.ecf.ComprovantesNaoFiscais()->Count(), 1);
  a.ecf.LerTotaisComprovanteNaoFiscal();
  // Any other error code raises instead of being skipped.
  a.impressora.Erros["0902/0001"] = {0x0001};
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.LerComprovantesNaoFiscais(); }, "Erro: 0001");
  EXPECT_EQ(a.ecf.ECF()->ComprovantesNaoFiscais()->Count(), 1);  // read again on next use
}

// ---------------------------------------------------------------------------
// Operator

TEST(EpsonOperador, MesmoNomeNaoEnviaOutroEsperaOsContadores) {
  AmbienteEpson a;
  a.Ativa();
  a.impressora.Operador = "CAIXA 1";
  // The name is compared with the printer's operator ignoring case and blanks; as they match, only
  // the 0551 read goes out.
  a.ecf.IdentificaOperador(" caixa 1 ");
  EXPECT_EQ(a.Chaves(), (Chaves{"0551/0000"}));
  a.Esquece();
  // A new name is cut to 20 characters, sent with 0550, and followed by 0907 while the driver
  // waits for the counters.
  a.ecf.IdentificaOperador("MARIA DA SILVA SAURO DE OLIVEIRA");
  EXPECT_EQ(a.Chaves(), (Chaves{"0551/0000", "0550/0000", "0907/0000"}));
  EXPECT_EQ(a.impressora.Operador, "MARIA DA SILVA SAURO");
}

TEST(EpsonOperador, NuncaLevantaEEsperaComLimite) {
  AmbienteEpson a;
  a.Ativa();
  // With a 2-second timeout, a failed 0551 read still lets the name be sent, and the 0907 wait
  // that keeps failing ends between 2000 and 4000 ms later, as Agora measures it.
  a.ecf.SetTimeOut(2);
  a.impressora.Erros["0551"] = {0x0001};
  a.impressora.Erros["0907"] = std::deque<uint16_t>(1000, 0x0001);
  const int64_t antes = a.Agora();
  a.ecf.IdentificaOperador("JOAO");
  EXPECT_EQ(a.impressora.Operador, "JOAO");
  const int64_t passou = a.Agora() - antes;
  EXPECT_GE(passou, 2000);
  EXPECT_LT(passou, 4000);
  // Even an error on the 0550 request itself does not raise.
  a.impressora.Erros["0550"] = {0x0504};
  EXPECT_NO_THROW(a.ecf.IdentificaOperador("PEDRO"));
}

TEST(EpsonTabelas, LeiturasComLogLinhaALinha) {
  AmbienteEpson a;
  a.Ativa();
  // The log written from here on is compared with the simulator's own record of the exchanges.
  const std::string log = a.Log();
  EXPECT_EQ(a.ecf.Aliquotas()->Count(), 3);
  EXPECT_EQ(a.ecf.FormasPagamento()->Count(), 2);
  EXPECT_EQ(a.ecf.RelatoriosGerenciais()->Count(), 1);
  EXPECT_EQ(a.ecf.ComprovantesNaoFiscais()->Count(), 2);
  // Refused positions (090C) are part of the log too, each with its error block.
  teste::ComparaLogComImpressora(log, a.impressora);
  // One 0542 request for the rates, 20 of 050D, 0901 plus one 0902 for the single report, and 20
  // of 0902/0001.
  EXPECT_EQ(a.impressora.Pedidos.size(), 1u + 20u + 2u + 20u);
  std::string conteudo;
  LeArquivo(log, conteudo);
  // The refused position's error text must appear in the log file.
  EXPECT_NE(conteudo.find("Erro: 090C - Tipo de pagamento n"), std::string::npos);
}
