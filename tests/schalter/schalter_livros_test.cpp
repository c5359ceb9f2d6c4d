// The Schalter simulator's books against what the driver reads and records,
// the item as the printer booked it on both generations, and a close whose
// reply is lost or whose paper feed fails: the driver asks the printer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "apoio/CupomDosLivros.h"
#include "apoio/PastaTemporaria.h"
#include "platform/Sistema.h"
#include "FixtureSchalter.h"

using namespace vorn;
using namespace vorn::teste;

// Two items on the first rate (one with a discount), one cancelled, a
// subtotal discount, two payments with change: the rate total is net of all
// of it, the gross sale and the grand total count every item sold.
TEST(SchalterLivros, DiaComDescontosCancelamentoEDoisPagamentos) {
  AmbienteSchalter a;
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  const CupomDosLivros c = VendeCupomDosLivros(a.ecf, FormaCupomDosLivros::Mercado, "00", "00", "01");
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  ConfereCupomNosLivros(antes, l, c, "DINHEIRO", "CARTAO");
  ConfereLeiturasDoDia(a.ecf, l);
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), static_cast<double>(l.GrandeTotalCent) / 100);
  a.ecf.ReducaoZ(0);
  ConfereDiaNovo(a.ecf, l, a.impressora.LivrosDaImpressora());
}

// The fields as sent and the total the printer books: the current firmware
// takes the price with 2 or 3 decimals and rounds the total; the old one
// takes the price with 2 decimals and the total the driver sends.
TEST(SchalterLivros, ItemRegistradoComoAImpressoraLancou) {
  struct Caso {
    const char* versao;
    double qtd, preco;
    int64_t qtdEnviada;
    int casasQtd;
    int64_t precoEnviado;
    int casasPreco;
    int64_t total;
  };
  const std::vector<Caso> casos = {
      // The printer rounds the total, a half cent to the even neighbour.
      {"3.10", 2, 2.675, 2, 0, 2675, 3, 535},     {"3.10", 3, 1.015, 3, 0, 1015, 3, 304},
      {"3.10", 0.3, 4.35, 3, 1, 435, 2, 130},     {"3.10", 1.2301, 99.99, 12301, 4, 9999, 2, 12300},
      {"3.10", 0.5, 0.35, 5, 1, 35, 2, 18},
      {"2.04", 2, 2.675, 200, 2, 268, 2, 536},    {"2.04", 3, 1.015, 300, 2, 102, 2, 306},
      {"2.04", 1.2301, 99.99, 123, 2, 9999, 2, 12299},
      // The old generation takes the total the driver sends, rounded the same way.
      {"2.04", 0.5, 0.25, 50, 2, 25, 2, 12},      {"2.04", 0.5, 0.35, 50, 2, 35, 2, 18},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.versao) + " " + std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteSchalter a(true, c.versao);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "00", c.qtd, c.preco);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.Qtd, c.qtdEnviada);
    EXPECT_EQ(e.CasasQtd, c.casasQtd);
    EXPECT_EQ(e.Preco, c.precoEnviado);
    EXPECT_EQ(e.CasasPreco, c.casasPreco);
    EXPECT_EQ(e.TotalCent, c.total);
    ASSERT_FALSE(a.impressora.Itens.empty());
    EXPECT_EQ(a.impressora.Itens.back().TotalCent, c.total);
  }
}

// The reply to the close is lost: the printer finished the receipt, its
// state says so and the call returns. The driver no longer answers "paying"
// from memory, and the free state is restored without a new receipt.
TEST(SchalterLivros, RespostaDoFechamentoPerdidaPerguntaAImpressora) {
  AmbienteSchalter a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "00", 1, 3.0);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("00", 3.0);
  const int coo = a.impressora.COO;
  a.impressora.RespostasPerdidas[0x06] = 1;
  EXPECT_NO_THROW(a.ecf.FechaCupom());
  EXPECT_EQ(a.impressora.Letra, 'R');
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  const TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estLivre);
  EXPECT_EQ(StrToInt(s.COO), coo);
  const size_t m = a.Marca();
  a.ecf.ECF()->RestauraEstadoLivre();
  // Nothing that cancels reached the printer.
  for (const std::string& cmd : a.ComandosDesde(m)) {
    EXPECT_NE(static_cast<uint8_t>(cmd[0]), 0xC7);
    EXPECT_NE(static_cast<uint8_t>(cmd[0]), 0x07);
  }
  EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, 0);
}

// What follows a step the printer carried out (the paper feed after the
// close or the cancel, the payment's line of text, the pending linked
// receipts cancelled after the reduction) fails: the step stands,
// so the call returns (an error would invite the caller to close, pay or
// cancel again) and the log keeps the failure.
TEST(SchalterLivros, FalhaDoQueSegueOPassoNaoOFazFalhar) {
  const struct {
    const char* nome;
    unsigned char comando;  // the command that follows the step, refused
    std::function<void(TVornECF&)> passo;
    std::function<bool(const sim::Livros& antes, const sim::Livros& depois)> feito;
    std::function<void(TVornECF&)> prepara = [](TVornECF& e) {
      e.AbreCupom();
      e.VendeItem("1", "A", "00", 1, 3.0);
      e.SubtotalizaCupom();
    };
    const char* versao = "3.10";
    const char* operacao = nullptr;  // as the log names it, when not the case's name
  } casos[] = {
      {"FechaCupom", 0xEC, [](TVornECF& e) { e.FechaCupom(); },
       [](const sim::Livros& a, const sim::Livros& d) { return d.Aberto == sim::Livros::Nenhum && d.COO == a.COO; },
       [](TVornECF& e) {
         e.AbreCupom();
         e.VendeItem("1", "A", "00", 1, 3.0);
         e.SubtotalizaCupom();
         e.EfetuaPagamento("00", 3.0);
       }},
      {"ReducaoZ", 0xEC, [](TVornECF& e) { e.ReducaoZ(0); },
       [](const sim::Livros& a, const sim::Livros& d) { return d.CRZ == a.CRZ + 1; }, [](TVornECF&) {}},
      // The old generation prints two header lines after the opening.
      {"AbreCupom", 'n', [](TVornECF& e) { e.AbreCupom(); },
       [](const sim::Livros& a, const sim::Livros& d) { return d.COO == a.COO + 1 && d.Aberto != sim::Livros::Nenhum; },
       [](TVornECF&) {}, "3.00"},
      {"CancelaCupom", 0xEC, [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::Livros& a, const sim::Livros& d) { return d.CuponsCancelados == a.CuponsCancelados + 1; }},
      {"EfetuaPagamento", 'n', [](TVornECF& e) { e.EfetuaPagamento("00", 1.0, "OBS"); },
       [](const sim::Livros& a, const sim::Livros& d) { return d.PagoCent == a.PagoCent + 100; }},
      {"ReducaoZ, os vinculados pendentes", 0xE7, [](TVornECF& e) { e.ReducaoZ(0); },
       [](const sim::Livros& a, const sim::Livros& d) { return d.CRZ == a.CRZ + 1; }, [](TVornECF&) {}, "3.10",
       "ReducaoZ"},
      {"CancelaNaoFiscal", 0xEC, [](TVornECF& e) { e.CancelaNaoFiscal(); },
       [](const sim::Livros& a, const sim::Livros& d) {
         return d.NaoFiscaisCancelados == a.NaoFiscaisCancelados + 1 && d.Aberto == sim::Livros::Nenhum;
       },
       [](TVornECF& e) {
         e.FormasPagamento();
         e.ComprovantesNaoFiscais();
         e.AbreNaoFiscal();
         e.RegistraItemNaoFiscal("00", 50);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sim::PastaTemporaria pasta;
    const std::string log = pasta / "log.txt";
    AmbienteSchalter a(true, c.versao);
    a.ecf.SetArqLOG(log);
    c.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.impressora.Erros[c.comando] = 81;
    EXPECT_NO_THROW(c.passo(a.ecf));
    EXPECT_TRUE(c.feito(antes, a.impressora.LivrosDaImpressora()));
    EXPECT_EQ(a.impressora.Erros.count(c.comando), 0u) << "o que segue o passo não foi enviado";
    std::string conteudo;
    ASSERT_TRUE(LeArquivo(log, conteudo));
    EXPECT_NE(conteudo.find(std::string(c.operacao ? c.operacao : c.nome) + " executado; o que o segue falhou"),
              std::string::npos);
  }
}

// A receipt paid and then found by a driver that did not pay it (the
// program restarted): the document kind says which receipt it is, so the
// record never takes a non-fiscal receipt for a fiscal one in payment.
TEST(SchalterLivros, ReciboPagoVistoAposReinicioPeloTipoDoDocumento) {
  const struct {
    const char* nome;
    std::function<void(TVornECF&)> paga;
    TVornECFEstado estado;
  } casos[] = {
      {"não fiscal",
       [](TVornECF& e) {
         e.AbreNaoFiscal();
         e.RegistraItemNaoFiscal("00", 10.00);
         e.EfetuaPagamentoNaoFiscal("00", 10.00);
       },
       estNaoFiscal},
      {"fiscal",
       [](TVornECF& e) {
         e.AbreCupom();
         e.VendeItem("1", "A", "00", 1, 10.0);
         e.SubtotalizaCupom();
         e.EfetuaPagamento("00", 4.0);
       },
       estPagamento},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteSchalter a;
    c.paga(a.ecf);
    ASSERT_EQ(a.impressora.Letra, '|');
    // The program restarted: a new component on the same printer.
    a.ecf.Desativar();
    TVornECF outro;
    outro.SetModelo(ecfSchalter);
    outro.SetPorta("COM1");
    outro.SetReTentar(false);
    outro.SetTimeOut(3);
    outro.Ativar();
    EXPECT_EQ(outro.Estado(), c.estado);
  }
}

// The status byte of a non-fiscal step arrives spoiled (a code the printer
// never sends): the printer carried the step out, its books show it, and the
// call returns having sent the command once; the log keeps the failure.
TEST(SchalterLivros, PassoNaoFiscalComRespostaDanificadaApuradoPelosLivros) {
  const auto abre = [](TVornECF& e) {
    e.FormasPagamento();
    e.ComprovantesNaoFiscais();
    e.AbreNaoFiscal();
  };
  const struct {
    const char* nome;
    std::string quadro;  // the command as the printer took it
    std::function<void(TVornECF&)> prepara, passo;
    std::function<bool(const sim::Livros& antes, const sim::Livros& depois)> feito;
  } casos[] = {
      {"RegistraItemNaoFiscal", B({0xD6}) + Pad("TROCO", 78) + "000005000" + "00", abre,
       [](TVornECF& e) { e.RegistraItemNaoFiscal("00", 50, "TROCO"); },
       [](const sim::Livros& a, const sim::Livros& d) {
         return d.Itens == a.Itens + 1 && d.SubtotalCent == a.SubtotalCent + 5000;
       }},
      {"CancelaNaoFiscal", B({0x07}) + "  " + Pad("", 8) + "    ",
       [abre](TVornECF& e) {
         abre(e);
         e.RegistraItemNaoFiscal("00", 50);
       },
       [](TVornECF& e) { e.CancelaNaoFiscal(); },
       [](const sim::Livros& a, const sim::Livros& d) {
         return d.NaoFiscaisCancelados == a.NaoFiscaisCancelados + 1 && d.Aberto == sim::Livros::Nenhum &&
                d.COO == a.COO + 1;
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sim::PastaTemporaria pasta;
    const std::string log = pasta / "log.txt";
    AmbienteSchalter a;
    a.ecf.SetArqLOG(log);
    c.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    const size_t m = a.Marca();
    a.impressora.RespostasDanificadas[static_cast<uint8_t>(c.quadro[0])] = 1;
    EXPECT_NO_THROW(c.passo(a.ecf));
    EXPECT_TRUE(c.feito(antes, a.impressora.LivrosDaImpressora()));
    int vezes = 0;
    for (const std::string& cmd : a.ComandosDesde(m))
      if (cmd[0] == c.quadro[0]) {
        ++vezes;
        EXPECT_EQ(cmd, c.quadro);
      }
    EXPECT_EQ(vezes, 1);
    std::string conteudo;
    ASSERT_TRUE(LeArquivo(log, conteudo));
    EXPECT_NE(conteudo.find("executado pela impressora"), std::string::npos) << conteudo;
  }
}
