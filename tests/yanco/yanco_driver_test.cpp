// The Yanco driver against its simulator: activation, the handshake and its
// errors, return codes, registers, state, tables and the state file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/VornMensagens.h"
#include "drivers/comum/Controle.h"
#include "platform/Ini.h"
#include "yanco/FixtureYanco.h"

using namespace vorn;
using namespace vorn::teste;
using V = std::vector<std::string>;

TEST(YancoAtivacao, SondaVORNComPrimeiroQuadro0001) {
  AmbienteYanco a;
  ASSERT_TRUE(a.ecf.Ativo());
  ASSERT_FALSE(a.impressora.Quadros.empty());
  EXPECT_EQ(a.impressora.Quadros[0], sim::SimYanco::Quadro(1, "1FVORN"));
  EXPECT_EQ(a.impressora.Comandos[0], "1FVORN");
  EXPECT_EQ(a.ecf.ECF()->DescricaoModelo(), "Yanco");
  EXPECT_EQ(a.ecf.ECF()->RFDID(), "YA");
}

TEST(YancoAtivacao, RespostaDiferenteDeVORNNaoInicializa) {
  AmbienteYanco a(false);
  a.impressora.DadosForcados = "VORM";
  FalhaCom<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); }, "Erro inicializando a impressora Yanco");
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(YancoAtivacao, PortaNaoSerialRecusada) {
  AmbienteYanco a(false);
  a.ecf.SetPorta("saida.txt");
  FalhaCom<Exception>([&] { a.ecf.Ativar(); }, "Esse modelo de impressora requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
}

TEST(YancoAtivacao, SequenciaContinuaEntreAtivacoes) {
  AmbienteYanco a;
  const size_t n = a.impressora.Sequencias.size();
  a.ecf.Desativar();
  a.ecf.Ativar();
  EXPECT_EQ(a.impressora.Sequencias[n], "000" + std::to_string(n + 1));
  a.Yanco()->SetSequencia(9999);
  a.ecf.NumCupom();
  EXPECT_EQ(a.impressora.Sequencias.back(), "0001");
}

TEST(YancoHandshake, ErrosDoHandshakeEPerguntaLerACK) {
  struct Caso {
    int byte;
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      {0x15, "Impressora Yanco não reconheceu o Comando"},
      {0x06, "Erro. Resposta da Impressora Yanco inválida"},  // only DC4 takes a frame
      {'0', "Erro. Resposta da Impressora Yanco inválida"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.byte);
    AmbienteYanco a;
    std::vector<std::pair<std::string, std::string>> perguntas;
    a.ecf.SetOnMsgRetentar([&](const std::string& m, const std::string& s, bool& r) {
      perguntas.emplace_back(m, s);
      r = perguntas.size() < 2;  // yes once, then no
    });
    a.impressora.HandshakeDe = c.byte;
    a.impressora.FalhasHandshake = 5;
    const size_t quadros = a.impressora.Quadros.size();
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }, c.mensagem);
    ASSERT_EQ(perguntas.size(), 2u);
    EXPECT_EQ(perguntas[0].first, c.mensagem + "\r\n\r\n" + MsgVerificaCabos);
    EXPECT_EQ(perguntas[0].second, "LerACK");
    // The same frame, sequence and all, went twice.
    ASSERT_EQ(a.impressora.Quadros.size(), quadros + 2);
    EXPECT_EQ(a.impressora.Quadros[quadros], a.impressora.Quadros[quadros + 1]);
  }
}

// A command that books something is never sent again after a handshake the
// printer lost or garbled while answering: it may have taken the frame. The
// printer's books settle it: the item they hold ends the call normally,
// unasked, booked once. On a silent line the person is asked only about the
// reading that would settle it; the payment is not sent again, and its
// outcome is unknown.
TEST(YancoHandshake, ComandoQueRegistraNaoVaiDeNovoSemSaberSeFoiFeito) {
  AmbienteYanco a;
  a.ecf.AbreCupom();
  int perguntas = 0;
  a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) {
    ++perguntas;
    r = true;
  });
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  linha->Respostas = 0;
  linha->FalhaNaOperacao = 1;  // the item's DC4 is lost; its reply comes
  linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
  const size_t c = a.impressora.Comandos.size();
  EXPECT_NO_THROW(a.ecf.VendeItem("123", "ARROZ", "01", 1, 4.35));
  linha->FalhaNaOperacao = 0;
  EXPECT_EQ(perguntas, 0);
  int itens = 0;
  for (size_t i = c; i < a.impressora.Comandos.size(); ++i)
    if (a.impressora.Comandos[i].rfind("14", 0) == 0) ++itens;
  EXPECT_EQ(itens, 1);
  EXPECT_EQ(a.impressora.Itens.size(), 1u);

  a.ecf.FormasPagamento();
  a.impressora.Silencioso = true;
  perguntas = 0;
  a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string& s, bool& r) {
    EXPECT_EQ(s, "LerACK");
    r = false;
    ++perguntas;
  });
  const size_t p = a.Marca();
  EXPECT_THROW(a.ecf.EfetuaPagamento("01", 4.35), EVornECFResultadoDesconhecido);
  EXPECT_EQ(perguntas, 1);
  a.impressora.Silencioso = false;
  EXPECT_EQ(a.ComandosDesde(p), (std::vector<std::string>{"1501" "0000000004350", "25"}));
}

// The reply to the cancel of the open receipt lost or cut: the printer's
// status is read again, and a receipt it no longer holds was cancelled: the
// call returns normally, "1D" sent once. The status read before the cancel
// (which picks it) lost: read again, and the cancel goes. A cancel whose own
// reply came but whose readings after it (the state, the subtotal) failed
// returns normally too: a failure there would invite a second cancel, which
// takes the receipt before. A refused cancel leaves the receipt open and the
// failure reaches the caller.
TEST(YancoCancelamento, RespostaDoCancelamentoPerdidaPerguntaAoECF) {
  struct CasoCancelamentoYanco {
    int operacao;  // "25": its DC4 (1) and reply (2); "1D": 3, 4; then "25" 5, 6 and "34072" 7, 8
    sim::LinhaScript::TipoFalha falha;
    bool feito;
  };
  using F = sim::LinhaScript::TipoFalha;
  const CasoCancelamentoYanco casos[] = {
      {2, F::RespostaPerdida, true}, {4, F::RespostaPerdida, true}, {4, F::RespostaCortada, true},
      {6, F::RespostaPerdida, true}, {8, F::RespostaCortada, true}, {0, F::RespostaPerdida, false},
  };
  for (const CasoCancelamentoYanco& k : casos) {
    SCOPED_TRACE(k.operacao);
    AmbienteYanco a;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "01", 1, 1);
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    linha->Respostas = 0;
    linha->Operacoes = 0;
    if (k.feito) {
      linha->FalhaNaOperacao = k.operacao;
      linha->Falha = k.falha;
    } else {
      a.impressora.Erros["1D"] = "41";
    }
    const int cancelados = a.impressora.CuponsCancelados;
    const size_t c = a.impressora.Comandos.size();
    if (k.feito)
      EXPECT_NO_THROW(a.ecf.CancelaCupom());
    else
      EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
    linha->FalhaNaOperacao = 0;
    int cancelamentos = 0;
    for (size_t i = c; i < a.impressora.Comandos.size(); ++i)
      if (a.impressora.Comandos[i] == "1D" || a.impressora.Comandos[i] == "1E") ++cancelamentos;
    EXPECT_EQ(cancelamentos, 1);
    EXPECT_EQ(a.impressora.CuponsCancelados, cancelados + (k.feito ? 1 : 0));
    EXPECT_EQ(a.impressora.Recibo, k.feito ? '0' : '2');
    if (k.feito) {
      // Nothing of the cancelled receipt is left in the driver's memory.
      EXPECT_FALSE(a.Yanco()->EmPagamento());
      EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);
    }
  }
}

// The reply to the close lost: the printer's status, which shows no receipt
// in course, settles it, and the call ends normally with the driver's
// memory following. A receipt ended behind the driver's back leaves that
// memory saying "paying" (Estado answers from it); the state read after a
// failure asks the printer alone.
TEST(YancoCancelamento, SituacaoDocumentoLeOECFENaoAMemoria) {
  AmbienteYanco a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 1);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 1);
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  linha->Respostas = 0;
  linha->FalhaNaOperacao = 2;  // the close's DC4 comes, its reply is lost
  linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
  EXPECT_NO_THROW(a.ecf.FechaCupom("OBRIGADO"));
  linha->FalhaNaOperacao = 0;
  EXPECT_EQ(a.impressora.Recibo, '0');
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 1);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 1);
  a.impressora.Recibo = '0';
  EXPECT_EQ(a.ecf.Estado(), estPagamento);  // memory
  const TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estLivre);
  EXPECT_EQ(s.COO, a.ecf.NumCupom());
  EXPECT_EQ(a.ecf.Estado(), estPagamento);  // the memory is the driver's, left as it was
}

TEST(YancoHandshake, SilencioFalhaEmNoMaximo5Segundos) {
  AmbienteYanco a;
  a.ecf.SetTimeOut(30);
  a.impressora.Silencioso = true;
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }, "Impressora Yanco não responde (ACK = 0)");
  const int64_t passou = a.bancada.Relogio().AgoraMs() - antes;
  EXPECT_GE(passou, 5000);
  EXPECT_LT(passou, 8000);
}

TEST(YancoHandshake, NAKDoProprioSimuladorEPerguntaSim) {
  AmbienteYanco a;
  a.ecf.SetOnMsgRetentar([](const std::string&, const std::string&, bool& r) { r = true; });
  a.impressora.NakProximos = 2;
  EXPECT_EQ(a.ecf.NumCupom(), "000100");
}

TEST(YancoRetorno, CodigosDeRetornoEOutraSequencia) {
  AmbienteYanco a;
  a.impressora.Erros["34077"] = "50";
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); },
                                "Erro retornado pela Impressora: Yanco\n\nNecessita Redução Z");
  a.impressora.Erros["34077"] = "7A";
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }, "Erro retornado pela Impressora: Yanco\n\nErro Código (7A)");
  a.impressora.SequenciaErrada = true;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); },
                                "Erro retornado pela Impressora: Yanco\n\nRetorno da Impressora inválido.");
  // Data of any other length never raise.
  a.impressora.DadosForcados = "4";
  EXPECT_EQ(a.ecf.NumCupom(), "4");
  EXPECT_EQ(a.ecf.NumCupom(), "000100");
}

TEST(YancoRetorno, RespostaEmPedacosComAtrasoEConferenciaEstragada) {
  AmbienteYanco a;
  a.impressora.TamanhoPedaco = 3;
  a.impressora.PausaPedacoMs = 200;
  EXPECT_EQ(a.ecf.NumSerie(), "YA01234567");
  // The check bytes are not verified: a reply with a spoiled one is read.
  a.impressora.TamanhoPedaco = 0;
  a.impressora.CorrompeProximoCheck = true;
  EXPECT_EQ(a.ecf.NumCupom(), "000100");
}

TEST(YancoRegistros, IdentidadeContadoresETotais) {
  AmbienteYanco a;
  a.impressora.GrandeTotalMil = 123456780;
  a.impressora.GrandeTotalInicioDiaMil = 123000000;
  a.impressora.CanceladoMil = 1500;
  a.impressora.DescontoMil = 250;
  a.impressora.AcrescimoMil = 110;
  EXPECT_EQ(a.ecf.NumSerie(), "YA01234567");
  EXPECT_EQ(a.ecf.NumVersao(), "21");
  EXPECT_EQ(a.ecf.NumECF(), "0001");
  EXPECT_EQ(a.ecf.NumCupom(), "000100");
  EXPECT_EQ(a.ecf.NumCRO(), "0002");
  EXPECT_EQ(a.ecf.NumCRZ(), "0007");
  EXPECT_EQ(a.ecf.CNPJ(), "12345678000199");
  EXPECT_EQ(a.ecf.IE(), "111222333444");
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 123456.78);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 1.5);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 0.25);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 0.11);
  // The day's gross sale: the grand total less its value when the day began.
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 456.78);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 0);
  EXPECT_FALSE(a.ecf.SensorCheque());
  // The caches hold what cannot change while active.
  const size_t marca = a.Marca();
  a.ecf.NumVersao();
  a.ecf.NumECF();
  a.ecf.NumCRO();
  a.ecf.NumCRZ();
  EXPECT_EQ(a.Marca(), marca);
  // A re-activation empties them.
  a.impressora.Versao = "22";
  a.ecf.Desativar();
  a.ecf.Ativar();
  EXPECT_EQ(a.ecf.NumVersao(), "22");
}

TEST(YancoRegistros, DataHoraMovimentoEVerao) {
  AmbienteYanco a;
  a.impressora.Data = "05/01/27";
  a.impressora.Hora = "23:59";
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.ecf.DataHora()), "05/01/2027 23:59:00");
  a.impressora.Data = "x 31/12/26";  // the date is found by its first '/'
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", a.ecf.DataHora()), "31/12/2026");
  a.impressora.Data = "30/11/26";
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", a.ecf.DataMovimento()), "30/11/2026");
  EXPECT_FALSE(a.ecf.HorarioVerao());
  a.impressora.Verao = true;
  EXPECT_TRUE(a.ecf.HorarioVerao());
  // A reply that holds no date is an error naming it, not a crash.
  a.impressora.Data = "AB/CD/EF";
  EXPECT_THROW(a.ecf.DataHora(), EVornECFSemResposta);
}

TEST(YancoEstado, EstadoESensoresDoRegistro25) {
  AmbienteYanco a;
  struct Caso {
    char dia, recibo;
    TVornECFEstado estado;
  };
  const std::vector<Caso> casos = {
      {'2', '0', estLivre},      {'3', '0', estRequerX}, {'4', '0', estBloqueada},
      {'2', '2', estVenda},      {'2', '4', estPagamento}, {'9', '0', estDesconhecido},
  };
  for (const Caso& c : casos) {
    a.impressora.Dia = c.dia;
    a.impressora.Recibo = c.recibo;
    EXPECT_EQ(a.ecf.Estado(), c.estado) << c.dia << c.recibo;
  }
  a.impressora.Dia = '2';
  a.impressora.Recibo = '0';
  EXPECT_FALSE(a.ecf.SensorGaveta());
  EXPECT_FALSE(a.ecf.SensorPoucoPapel());
  a.impressora.Gaveta = true;
  a.impressora.PoucoPapel = true;
  EXPECT_TRUE(a.ecf.SensorGaveta());
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  a.ecf.Desativar();
  EXPECT_EQ(a.ecf.ECF()->Estado(), estNaoInicializada);
}

TEST(YancoTabelas, AliquotasFormasETotais) {
  AmbienteYanco a;
  a.impressora.Aliquotas = {1800, 0, 700, 2500};
  a.impressora.Formas = {"DINHEIRO", "---", "", "CARTAO CREDITO"};
  a.ecf.ECF()->LerAliquotas();
  TVornECFAliquotas* al = a.ecf.ECF()->Aliquotas();
  ASSERT_EQ(al->Count(), 3);
  EXPECT_EQ((*al)[0]->Indice, "01");
  EXPECT_DOUBLE_EQ((*al)[0]->Aliquota, 18.0);
  EXPECT_EQ((*al)[0]->Tipo(), 'T');
  EXPECT_EQ((*al)[1]->Indice, "03");
  EXPECT_EQ((*al)[2]->Indice, "04");
  EXPECT_DOUBLE_EQ((*al)[2]->Aliquota, 25.0);
  a.ecf.ECF()->LerTotaisAliquota();
  // Each rate reads the register of its own position; the free position 02
  // does not hand rate 03 the total of 02.
  EXPECT_DOUBLE_EQ((*al)[0]->Total, 1112.34);  // register 34054
  EXPECT_DOUBLE_EQ((*al)[1]->Total, 3334.56);  // register 34056
  EXPECT_DOUBLE_EQ((*al)[2]->Total, 4445.67);  // register 34057
  EXPECT_EQ(a.impressora.Comandos.back(), "34057");

  a.ecf.ECF()->LerFormasPagamento();
  TVornECFFormasPagamento* fp = a.ecf.ECF()->FormasPagamento();
  ASSERT_EQ(fp->Count(), 2);
  EXPECT_EQ((*fp)[0]->Indice, "01");
  EXPECT_EQ((*fp)[0]->Descricao, "DINHEIRO");
  EXPECT_EQ((*fp)[1]->Indice, "04");
  EXPECT_EQ((*fp)[1]->Descricao, "CARTAO CREDITO");
  EXPECT_TRUE((*fp)[1]->PermiteVinculado);  // the record's own initial value
}

TEST(YancoTabelas, AchaAliquotaDaOCodigoDoECF) {
  AmbienteYanco a;
  struct Caso {
    std::string entrada, saida;
  };
  for (const Caso& c : std::vector<Caso>{{"F", "14"}, {"I1", "15"}, {"N", "16"}, {"T1", "01"}, {"T03", "03"}}) {
    std::string aliq = c.entrada;
    EXPECT_EQ(a.ecf.ECF()->AchaAliquota(aliq), nullptr);
    EXPECT_EQ(aliq, c.saida) << c.entrada;
  }
}

TEST(YancoEstadoArquivo, TotalPagoSobreviveAoPrograma) {
  PastaProgramaYanco programa;
  {
    sim::Bancada bancada;
    sim::SimYanco impressora;
    bancada.Conecta("COM1", &impressora);
    TVornECF ecf;
    ecf.SetModelo(ecfYanco);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.Ativar();
    ecf.AbreCupom();
    ecf.VendeItem("1", "A", "01", 1, 30);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("01", 10);
    ecf.EfetuaPagamento("02", 5.5);
    EXPECT_DOUBLE_EQ(ecf.TotalPago(), 15.5);
  }
  TIniFile ini(programa.Estado());
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Variaveis", "TotalPago", 0), 15.5);
  // A new driver (a new program) reads it back, with no command.
  sim::Bancada bancada;
  sim::SimYanco impressora;
  bancada.Conecta("COM1", &impressora);
  TVornECF ecf;
  ecf.SetModelo(ecfYanco);
  EXPECT_DOUBLE_EQ(ecf.ECF()->TotalPago(), 15.5);
  // No temporary file is left beside it.
  size_t arquivos = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(programa.Estado()).parent_path())) {
    (void)e;
    ++arquivos;
  }
  EXPECT_EQ(arquivos, 1u);
}

TEST(YancoCampos, ValoresQueNaoCabemNaoSaem) {
  AmbienteYanco a;
  a.ecf.AbreCupom();
  const size_t marca = a.Marca();
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "A", "01", 10000, 1); },
                                "Quantidade deve ser inferior a 9999.");
  EXPECT_THROW(a.ecf.VendeItem("12345678901234", "A", "01", 1, 1), EVornECFCMDInvalido);  // 14-character code
  EXPECT_THROW(a.ecf.VendeItem("1", "A", "1", 1, 1), EVornECFCMDInvalido);                // one-character rate
  EXPECT_THROW(a.ecf.VendeItem("1", "A", "01", 1, 1000000), EVornECFCMDInvalido);         // 10-digit price
  EXPECT_THROW(a.ecf.VendeItem("1", "A", "01", 0.0001, 1), EVornECFCMDInvalido);          // nothing sold
  EXPECT_THROW(a.ecf.VendeItem("1", "A", "01", 1, 1, 100, "", "%", "D"), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ECF()->EfetuaPagamento("1A", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ECF()->EfetuaPagamento("01", -1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ECF()->CancelaItemVendido(1000), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ECF()->LeituraMemoriaFiscal(0, 10000), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ECF()->LeituraMemoriaFiscal(EncodeDate(1999, 1, 1), EncodeDate(2026, 1, 1)), EVornECFCMDInvalido);
  EXPECT_EQ(a.Marca(), marca);
  EXPECT_EQ(a.Yanco()->ProximoItem(), 1);
}

// The replies carry no check of their own: a reader whose reply comes with
// one digit damaged raises, never answers the damaged figure (a COO, a total
// or an owner's number that is another one). `digito` counts the reply's
// decimal digits, the four of the sequence first, and falls inside the
// field read.
TEST(YancoRegistros, LeitorComDigitoDanificadoLevanta) {
  struct Caso {
    const char* nome;
    int digito;
    std::function<void(TVornECF&)> le;
  };
  const std::vector<Caso> casos = {
      {"CNPJ", 10, [](TVornECF& e) { e.CNPJ(); }},
      {"IE", 10, [](TVornECF& e) { e.IE(); }},
      {"NumSerie", 8, [](TVornECF& e) { e.NumSerie(); }},
      {"NumVersao", 15, [](TVornECF& e) { e.NumVersao(); }},
      {"NumECF", 6, [](TVornECF& e) { e.NumECF(); }},
      {"NumCupom", 7, [](TVornECF& e) { e.NumCupom(); }},
      {"NumCRZ", 62, [](TVornECF& e) { e.NumCRZ(); }},
      {"GrandeTotal", 9, [](TVornECF& e) { e.GrandeTotal(); }},
      {"VendaBruta", 9, [](TVornECF& e) { e.VendaBruta(); }},
      {"TotalDescontos", 9, [](TVornECF& e) { e.TotalDescontos(); }},
      {"TotalCancelamentos", 12, [](TVornECF& e) { e.TotalCancelamentos(); }},
      {"TotalAcrescimos", 9, [](TVornECF& e) { e.TotalAcrescimos(); }},
      {"Subtotal", 9, [](TVornECF& e) { e.Subtotal(); }},
      {"LerTotaisAliquota", 9, [](TVornECF& e) { e.LerTotaisAliquota(); }},
  };
  AmbienteYanco a;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Caches are read again after an activation.
    a.ecf.Desativar();
    a.ecf.Ativar();
    a.ecf.ECF()->LerAliquotas();
    sim::LinhaScript* linha = a.Linha();
    linha->Respostas = 0;
    linha->Danificou = false;
    linha->DanificaNaResposta = 2;  // the reply after the handshake
    linha->DanificaDigito = c.digito;
    EXPECT_THROW(c.le(a.ecf), EVornECFSemResposta);
    EXPECT_TRUE(linha->Danificou);
    linha->DanificaNaResposta = 0;
    EXPECT_NO_THROW(c.le(a.ecf));
  }
}
