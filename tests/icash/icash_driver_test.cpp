// The ICash driver against its simulator: activation and its caches, the
// handshake, the host's check of replies, error bytes, registers, state and
// the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/VornMensagens.h"
#include "icash/FixtureICash.h"

using namespace vorn;
using namespace vorn::teste;
using V = std::vector<std::string>;

TEST(ICashAtivacao, SondaAVersaoEAtivacaoPerguntaDeNovo) {
  AmbienteICash a;
  ASSERT_TRUE(a.ecf.Ativo());
  EXPECT_EQ(a.impressora.Comandos[0], "67089");
  EXPECT_EQ(a.impressora.Quadros[0], sim::SimICash::Quadro("67089"));
  EXPECT_EQ(a.ecf.NumVersao(), "01.05");
  EXPECT_EQ(a.D()->DescricaoModelo(), "ICash");
  EXPECT_EQ(a.D()->RFDID(), "IC");
  // A re-activation asks the printer that is there now, not the cache.
  a.ecf.NumECF();
  a.ecf.Desativar();
  a.impressora.Versao = "02.00";
  a.impressora.ECF = "002";
  const size_t m = a.Marca();
  a.ecf.Ativar();
  EXPECT_EQ(a.ComandosDesde(m)[0], "67089");
  EXPECT_EQ(a.ecf.NumVersao(), "02.00");
  EXPECT_EQ(a.ecf.NumECF(), "002");
  // Within an activation the caches hold.
  const size_t m2 = a.Marca();
  a.ecf.NumVersao();
  a.ecf.NumECF();
  a.ecf.NumLoja();
  a.ecf.NumLoja();
  a.ecf.NumCRO();
  a.ecf.NumCRO();
  EXPECT_EQ(a.ComandosDesde(m2), (V{"67085", "67000"}));
}

// A text reading refused before its exchange began leaves no report mode
// behind: the next command's framed reply is read as such.
TEST(ICashAtivacao, LeituraRecusadaAntesDaTrocaNaoDeixaModoRelatorio) {
  AmbienteICash a(false);
  TLinhas linhas;
  EXPECT_THROW(a.D()->LeituraXSerial(linhas), EVornECFNaoInicializado);
  EXPECT_FALSE(a.ICash()->ModoRelatorio());
  a.ecf.Ativar();
  EXPECT_TRUE(a.ecf.Ativo());
  EXPECT_EQ(a.ecf.NumVersao(), "01.05");
}

TEST(ICashAtivacao, ImpressoraAusenteOuVersaoVazia) {
  {
    AmbienteICash a(false);
    a.impressora.Silencioso = true;
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.Ativar(); }, "Impressora ICash não responde (ACK = 0)");
    EXPECT_FALSE(a.ecf.Ativo());
  }
  {
    AmbienteICash a(false);
    a.impressora.Versao = "";
    FalhaCom<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); }, "Erro inicializando a impressora ICash");
    EXPECT_FALSE(a.ecf.Ativo());
  }
  {
    AmbienteICash a(false);
    a.ecf.SetPorta("saida.txt");
    FalhaCom<Exception>([&] { a.ecf.Ativar(); }, "A impressora: ICash requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
  }
}

TEST(ICashHandshake, DoisNAKsSilenciososEOTerceiroPergunta) {
  AmbienteICash a;
  std::vector<std::string> perguntas;
  a.ecf.SetOnMsgRetentar([&](const std::string& m, const std::string& s, bool& r) {
    perguntas.push_back(s + "|" + m);
    r = false;
  });
  a.impressora.NakProximos = 2;
  const size_t q = a.impressora.Quadros.size();
  EXPECT_EQ(a.ecf.NumSerie(), "IC0123456789");
  EXPECT_TRUE(perguntas.empty());
  EXPECT_EQ(a.impressora.Quadros.size(), q + 3);
  a.impressora.NakProximos = 3;
  const std::string msg = "Impressora ICash não reconheceu o Comando\r\n (ACK = 21)";
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumSerie(); }, msg);
  EXPECT_EQ(perguntas, (V{"LerACK|" + msg + "\r\n\r\n" + MsgVerificaCabos}));
}

// A reading changes nothing on the printer: after a garbled or missing
// handshake it goes again twice unasked, then the person decides.
TEST(ICashHandshake, LeituraComHandshakeInvalidoOuAusenteVaiDeNovo) {
  struct Caso {
    int byte;
    std::string mensagem;
  };
  for (const Caso& c : std::vector<Caso>{{0x14, "Erro. Resposta da Impressora ICash inválida\r\n (ACK = 20)"},
                                        {0x00, "Impressora ICash não responde (ACK = 0)"}}) {
    SCOPED_TRACE(c.byte);
    AmbienteICash a;
    int perguntas = 0;
    a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string& s, bool& r) {
      EXPECT_EQ(s, "LerACK");
      r = ++perguntas < 2;
    });
    a.impressora.HandshakeDe = c.byte == 0 ? 0xFF : c.byte;
    a.impressora.FalhasHandshake = 10;
    if (c.byte == 0) {
      a.impressora.HandshakeDe = 0;
      a.impressora.Silencioso = true;
    }
    const size_t q = a.impressora.Quadros.size();
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumSerie(); }, c.mensagem);
    EXPECT_EQ(perguntas, 2);
    // Twice unasked, then once more for the person's yes.
    EXPECT_EQ(a.impressora.Quadros.size(), q + 4);
  }
}

// A command that books something (an item, a payment) is never sent again
// after a handshake the printer garbled or lost while answering: it may have
// taken the frame. The printer's books settle it: the item they hold ends
// the call normally, unasked, booked once.
TEST(ICashHandshake, ComandoQueRegistraNaoVaiDeNovoSemSaberSeFoiFeito) {
  AmbienteICash a;
  std::string t18 = "T01";
  a.D()->AchaAliquota(t18);
  a.ecf.AbreCupom();
  int perguntas = 0;
  a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) {
    ++perguntas;
    r = true;
  });
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  linha->Respostas = 0;
  linha->FalhaNaOperacao = 1;  // the item's handshake is lost; its reply comes
  linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
  const size_t q = a.Marca();
  EXPECT_NO_THROW(a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35));
  linha->FalhaNaOperacao = 0;
  EXPECT_EQ(perguntas, 0);
  const std::vector<std::string> cmds = a.ComandosDesde(q);
  // The item, then the subtotal that settles it (known before: no reading
  // went ahead of the item).
  EXPECT_EQ(cmds, (std::vector<std::string>{cmds.empty() ? "" : cmds[0], "2E"}));
  EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const std::string& c) { return c.rfind("21", 0) == 0; }), 1);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().Itens, 1);

  a.ecf.FormasPagamento();
  // A silent line after that failure: the amount paid, which would settle
  // the payment, is read before it (the figures kept were dropped with the
  // failure) and read again once; neither answers, so the payment is
  // refused unsent: nothing of it can be on the printer. The person is asked
  // about each reading only.
  a.impressora.Silencioso = true;
  perguntas = 0;
  a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string& s, bool& r) {
    EXPECT_EQ(s, "LerACK");
    r = false;
    ++perguntas;
  });
  const size_t p = a.Marca();
  EXPECT_TRUE((Falha<EVornECFSemResposta, EVornECFResultadoDesconhecido>(
      [&] { a.ecf.EfetuaPagamento("01", 4.35); }, "EVornECFSemResposta", "Impressora ICash não responde (ACK = 0)",
      false)));
  EXPECT_EQ(perguntas, 2);
  a.impressora.Silencioso = false;
  for (const std::string& c : a.ComandosDesde(p)) EXPECT_EQ(c, "2E");
  EXPECT_TRUE(a.impressora.PagamentosCupom.empty());
}

// The reply to the cancel of the open receipt lost or cut: the printer is
// asked ("10"), and the receipt it no longer holds was cancelled: the call
// returns normally, "29" sent once, nothing else undone. A refused cancel
// leaves the receipt open and the failure reaches the caller.
TEST(ICashCancelamento, RespostaDoCancelamentoPerdidaPerguntaAoECF) {
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const bool feito = k < 2;
    AmbienteICash a;
    std::string t18 = "T01";
    a.D()->AchaAliquota(t18);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", t18, 1, 1);
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    linha->Respostas = 0;
    if (feito) {
      // "10": handshake and reply; "29": its handshake, then the reply lost.
      linha->FalhaNaOperacao = 4;
      linha->Falha = k == 0 ? sim::LinhaScript::TipoFalha::RespostaPerdida : sim::LinhaScript::TipoFalha::RespostaCortada;
    } else {
      a.impressora.Erros["29"] = ',';
    }
    const int cancelados = a.impressora.CuponsCancelados;
    const size_t m = a.Marca();
    if (feito)
      EXPECT_NO_THROW(a.ecf.CancelaCupom());
    else
      EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
    linha->FalhaNaOperacao = 0;
    const std::vector<std::string> cmds = a.ComandosDesde(m);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "29"), 1);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "2A"), 0);
    EXPECT_EQ(a.impressora.CuponsCancelados, cancelados + (feito ? 1 : 0));
    EXPECT_EQ(a.ecf.Estado(), feito ? estLivre : estVenda);
  }
}

// The cancel of the last receipt ("2A") meets every fault of the line at
// every step of the call: it returns normally only when the printer did
// cancel the receipt (its cancellations hold it, once); otherwise the
// caller learns that it failed, or that its outcome is unknown.
TEST(ICashCancelamento, CancelamentoDoUltimoSoTerminaNormalQuandoOECFCancelou) {
  using T = sim::LinhaScript::TipoFalha;
  for (T falha : {T::Escrita, T::TimeOutLeitura, T::ByteCorrompido, T::RespostaPerdida, T::RespostaCortada}) {
    for (int n = 1; n <= 12; ++n) {
      SCOPED_TRACE(std::to_string(static_cast<int>(falha)) + " na operação " + std::to_string(n));
      AmbienteICash a;
      std::string t18 = "T01";
      a.D()->AchaAliquota(t18);
      a.ecf.AbreCupom();
      a.ecf.VendeItem("1", "ARROZ", t18, 1, 3.33);
      a.ecf.EfetuaPagamento("01", 5);
      a.ecf.FechaCupom("");
      const sim::Livros antes = a.impressora.LivrosDaImpressora();
      sim::LinhaScript* linha = a.bancada.Linha("COM1");
      ASSERT_NE(linha, nullptr);
      linha->Operacoes = 0;
      linha->Respostas = 0;
      linha->Falha = falha;
      linha->FalhaNaOperacao = n;
      bool normal = true;
      try {
        a.ecf.ECF()->CancelaCupom();
      } catch (const EVornECFSemResposta&) {
        normal = false;
      }
      linha->FalhaNaOperacao = 0;
      const sim::Livros depois = a.impressora.LivrosDaImpressora();
      EXPECT_LE(depois.CuponsCancelados, antes.CuponsCancelados + 1);
      if (normal) {
        EXPECT_EQ(depois.CuponsCancelados, antes.CuponsCancelados + 1);
        EXPECT_EQ(depois.CancelamentosCent, antes.CancelamentosCent + 333);
      }
    }
  }
}

TEST(ICashResposta, ConferenciaErradaLevaNAKELeituraDeNovo) {
  AmbienteICash a;
  a.impressora.CorrompeProximoCheck = true;
  const int acks = a.impressora.AcksRecebidos;
  EXPECT_EQ(a.ecf.NumSerie(), "IC0123456789");
  EXPECT_EQ(a.impressora.NaksRecebidos, 1);
  EXPECT_EQ(a.impressora.AcksRecebidos, acks + 1);
  // A line that spoils every copy does not hold the caller.
  a.impressora.CorrompeRespostas = 100;
  EXPECT_THROW(a.ecf.NumSerie(), EVornECFSemResposta);
  EXPECT_EQ(a.impressora.NaksRecebidos, 1 + TVornECFICash::MaxReenvios);
}

TEST(ICashResposta, RespostaEmPedacosEByteSobrando) {
  AmbienteICash a;
  a.impressora.TamanhoPedaco = 2;
  a.impressora.PausaPedacoMs = 30;
  EXPECT_EQ(a.ecf.NumSerie(), "IC0123456789");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  a.impressora.TamanhoPedaco = 0;
  a.impressora.ExtraDepois = "\x00";
  EXPECT_EQ(a.ecf.NumECF(), "001");
}

// The status and error bytes alone end the exchange at once: no wait for a
// byte that is not coming. A register, whose data always come in a frame,
// waits for its frame however slowly the pieces come, unless the error byte
// refuses the command.
TEST(ICashResposta, DoisBytesSoTerminamOndeNaoVemQuadro) {
  AmbienteICash a;
  a.ecf.SetIntervaloAposComando(0);
  const int64_t t0 = a.bancada.Relogio().AgoraMs();
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - t0, 20);

  a.impressora.TamanhoPedaco = 2;
  a.impressora.PausaPedacoMs = 400;
  EXPECT_EQ(a.ecf.NumSerie(), "IC0123456789");
  a.impressora.TamanhoPedaco = 0;

  a.impressora.Erros["67091"] = '$';
  const int64_t t1 = a.bancada.Relogio().AgoraMs();
  EXPECT_THROW(a.ecf.NumSerie(), EVornECFSemResposta);
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - t1, 20);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(ICashResposta, ByteDeErroLevantaComStatus) {
  AmbienteICash a;
  a.impressora.Erros["67091"] = 'D';
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumSerie(); },
                                "Erro retornado pela Impressora: ICash\r\n\r\nErro..: Efetuar Redução Z\r\n"
                                "Status: Em período de vendas");
  // A blank error byte never raises, whatever the status; but a status byte
  // the printer never sends is one the line spoiled: the state is not read.
  a.impressora.Status = 'Z';
  EXPECT_NO_THROW(a.ecf.NumSerie());
  EXPECT_EQ(a.ICash()->ByteStatus(), 'Z');
  EXPECT_FALHA_TRECHO(a.ecf.Estado(), EVornECFSemResposta, "Estado ilegível na resposta: Z");
}

TEST(ICashEstado, EstadoPeloByteDeStatus) {
  AmbienteICash a;
  struct Caso {
    char s;
    TVornECFEstado e;
  };
  const std::vector<Caso> casos = {
      {'0', estLivre},     {'H', estLivre},      {'1', estVenda},      {'2', estVenda},     {'3', estPagamento},
      {'5', estPagamento}, {'6', estNaoFiscal},  {'A', estNaoFiscal},  {'B', estRelatorio}, {'F', estRelatorio},
      {'D', estBloqueada}, {'E', estRequerZ},    {'C', estDesconhecido}, {'G', estDesconhecido},
  };
  for (const Caso& c : casos) {
    a.impressora.Status = c.s;
    EXPECT_EQ(a.ecf.Estado(), c.e) << c.s;
  }
}

TEST(ICashRegistros, IdentidadeContadoresTotaisESensores) {
  AmbienteICash a;
  a.impressora.SubtotalCent = 4380;
  a.impressora.PagoCent = 1234;
  EXPECT_EQ(a.ecf.NumSerie(), "IC0123456789");
  EXPECT_EQ(a.ecf.NumECF(), "001");
  EXPECT_EQ(a.ecf.NumLoja(), "0001");
  EXPECT_EQ(a.ecf.NumCupom(), "001237");
  EXPECT_EQ(a.ecf.NumCOOInicioDia(), "001229");
  EXPECT_EQ(a.ecf.NumCRO(), "0002");
  EXPECT_EQ(a.ecf.NumCRZ(), "0007");
  EXPECT_EQ(a.ecf.NumCCF(), "001351");
  EXPECT_EQ(a.ecf.NumGNF(), "000003");
  EXPECT_EQ(a.ecf.NumGRG(), "000001");
  EXPECT_EQ(a.ecf.NumCDC(), "0000");
  EXPECT_EQ(a.ecf.CNPJ(), "12345678000199");
  EXPECT_EQ(a.ecf.IE(), "111222333444");
  // Every figure has a non-zero first and last digit, so a field read one
  // place off shows.
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 987654321012.37);
  // The day's gross sale: rates, substitution, exempt and not taxed totals,
  // cancellations and discounts.
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 337172825953.17);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 12345678901.29);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 23456789012.31);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 34567890123.47);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 43.8);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 12.34);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 36000000000.37 + 37000000000.39);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 38000000000.41 + 39000000000.43);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 40000000000.47 + 41000000000.49);
  EXPECT_TRUE(a.ecf.Arredonda());
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.ecf.DataHora()), "14/12/2026 10:00:00");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", a.ecf.DataMovimento()), "14/12/2026");
  EXPECT_FALSE(a.ecf.SensorGaveta());
  EXPECT_FALSE(a.ecf.SensorPoucoPapel());
  EXPECT_FALSE(a.ecf.HorarioVerao());
  a.impressora.Gaveta = a.impressora.PoucoPapel = a.impressora.Verao = true;
  EXPECT_TRUE(a.ecf.SensorGaveta());
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  EXPECT_TRUE(a.ecf.HorarioVerao());
  a.impressora.DataHora = "99999999999999";
  EXPECT_THROW(a.ecf.DataHora(), EVornECFSemResposta);
}

TEST(ICashTabelas, AliquotasFormasEComprovantes) {
  AmbienteICash a;
  a.D()->LerTotaisAliquota();
  TVornECFAliquotas* al = a.D()->Aliquotas();
  ASSERT_EQ(al->Count(), 3);
  EXPECT_EQ((*al)[0]->Indice, "T01");
  EXPECT_DOUBLE_EQ((*al)[0]->Aliquota, 18);
  EXPECT_DOUBLE_EQ((*al)[0]->Total, 12345678901.23);
  EXPECT_DOUBLE_EQ((*al)[1]->Total, 23456789012.37);
  EXPECT_DOUBLE_EQ((*al)[2]->Total, 34567890123.41);
  EXPECT_EQ((*al)[2]->Indice, "S03");
  EXPECT_EQ((*al)[2]->Tipo(), 'S');

  a.impressora.Formas[4] = {"VALE", false, 250};
  a.D()->LerTotaisFormaPagamento();
  TVornECFFormasPagamento* fp = a.D()->FormasPagamento();
  ASSERT_EQ(fp->Count(), 3);
  EXPECT_EQ((*fp)[1]->Indice, "02");
  EXPECT_TRUE((*fp)[1]->PermiteVinculado);
  EXPECT_FALSE((*fp)[0]->PermiteVinculado);
  EXPECT_EQ((*fp)[2]->Indice, "04");
  EXPECT_DOUBLE_EQ((*fp)[0]->Total, 112233445566.71);
  EXPECT_DOUBLE_EQ((*fp)[1]->Total, 445566778899.13);
  EXPECT_DOUBLE_EQ((*fp)[2]->Total, 2.5);

  a.D()->LerTotaisComprovanteNaoFiscal();
  TVornECFComprovantesNaoFiscais* cnf = a.D()->ComprovantesNaoFiscais();
  ASSERT_EQ(cnf->Count(), 2);
  EXPECT_EQ((*cnf)[0]->Descricao, "FUNDO DE CAIXA");
  EXPECT_EQ((*cnf)[0]->Contador, 1234);
  EXPECT_DOUBLE_EQ((*cnf)[0]->Total, 16789123456.13);
  EXPECT_EQ((*cnf)[1]->Contador, 3456);
  EXPECT_DOUBLE_EQ((*cnf)[1]->Total, 27891234567.13);

  // A failed read leaves no half list.
  a.impressora.Erros["67067"] = '$';
  EXPECT_THROW(a.D()->LerFormasPagamento(), EVornECFSemResposta);
}

// Programming a payment method or a non-fiscal type writes the fiscal
// memory: a reply lost after the printer took it is settled by the position
// itself (the call ends normally, the frame sent once); a frame the printer
// dropped behind a garbled handshake is not there, and only the operator's
// yes sends it again.
TEST(ICashTabelas, ProgramacaoComRespostaPerdidaLeAPosicao) {
  for (bool tomado : {true, false}) {
    for (bool forma : {true, false}) {
      SCOPED_TRACE(std::string(tomado ? "tomado" : "nunca recebido") + (forma ? ", forma" : ", comprovante"));
      AmbienteICash a;
      int perguntas = 0;
      a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) { r = ++perguntas == 1; });
      sim::LinhaScript* linha = a.bancada.Linha("COM1");
      ASSERT_NE(linha, nullptr);
      if (tomado) {
        linha->Respostas = 0;
        linha->FalhaNaOperacao = 2;  // its ACK comes, its reply is lost
        linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
      } else {
        a.impressora.HandshakeDe = 0x7F;
        a.impressora.FalhasHandshake = 1;
      }
      const size_t m = a.Marca();
      std::string descricao = "VALE";
      if (forma)
        EXPECT_NO_THROW(a.D()->ProgramaFormaPagamento(descricao, true, "05"));
      else
        EXPECT_NO_THROW(a.D()->ProgramaComprovanteNaoFiscal(descricao, "+", "07"));
      linha->FalhaNaOperacao = 0;
      const std::vector<std::string> cmds = a.ComandosDesde(m);
      const std::string prefixo = forma ? "0A05" : "0907";
      EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [&](const std::string& c) { return c.rfind(prefixo, 0) == 0; }),
                1);
      EXPECT_EQ(perguntas, tomado ? 0 : 1);
      if (forma) {
        ASSERT_EQ(a.impressora.Formas.count(5), 1u);
        EXPECT_EQ(a.impressora.Formas.at(5).Descricao, "VALE" + std::string(11, ' '));
        EXPECT_TRUE(a.impressora.Formas.at(5).Vinculado);
      } else {
        ASSERT_EQ(a.impressora.Comprovantes.count(7), 1u);
        EXPECT_EQ(a.impressora.Comprovantes.at(7).Descricao, "VALE" + std::string(11, ' '));
      }
    }
  }
}

TEST(ICashTabelas, AchaAliquotaDaOCodigoDoECF) {
  AmbienteICash a;
  struct Caso {
    std::string entrada, saida;
    bool achada;
  };
  const std::vector<Caso> casos = {
      {"T1", "T18,00%", true}, {"TT02", "T07,00%", true}, {"S3", "S05,00%", true}, {"F", "F1     ", false},
      {"I", "I1     ", false}, {"N", "N1     ", false},   {"7", "T07,00%", true},
  };
  for (const Caso& c : casos) {
    std::string aliq = c.entrada;
    EXPECT_EQ(a.D()->AchaAliquota(aliq) != nullptr, c.achada) << c.entrada;
    EXPECT_EQ(aliq, c.saida) << c.entrada;
  }
  const size_t m = a.Marca();
  FalhaCom<Exception>([&] { a.D()->ProgramaAliquota(18, 'T', ""); },
                      "ECF ICash só permite programação de Aliquotas em Estado de Intervenção técnica.");
  EXPECT_EQ(a.Marca(), m);
}

TEST(ICashTabelas, ProgramacaoUsaPosicaoLivre) {
  AmbienteICash a;
  a.impressora.Formas = {{1, {"DINHEIRO", false, 0}}, {3, {"CHEQUE", false, 0}}};
  std::string d = "TICKET";
  size_t m = a.Marca();
  a.D()->ProgramaFormaPagamento(d, true, "");
  V c = a.ComandosDesde(m);
  EXPECT_EQ(c[10], "0A02TICKET         1");  // position 02, not 03 (taken)
  EXPECT_EQ(a.impressora.Formas[3].Descricao, "CHEQUE");
  EXPECT_EQ(a.D()->FormasPagamento()->Count(), 3);
  d = "RECARGA";
  m = a.Marca();
  a.D()->ProgramaComprovanteNaoFiscal(d, "-", "");
  EXPECT_EQ(a.ComandosDesde(m).back(), "09032RECARGA        ");
  m = a.Marca();
  a.D()->ProgramaComprovanteNaoFiscal(d, "", "7");
  EXPECT_EQ(a.ComandosDesde(m), (V{"09071RECARGA        "}));
}

// The state's reply has no check of its own: a status byte damaged on the way
// raises, never reads as some state (a free printer above all).
TEST(ICashEstado, StatusDanificadoLevanta) {
  AmbienteICash a;
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  linha->Respostas = 0;
  linha->Danificou = false;
  linha->DanificaNaResposta = 2;  // the reply after the handshake
  linha->DanificaDigito = 1;
  EXPECT_THROW(a.ecf.Estado(), EVornECFSemResposta);
  EXPECT_TRUE(linha->Danificou);
  linha->DanificaNaResposta = 0;
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}
