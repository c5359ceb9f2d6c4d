// A handshake byte lost or spoiled on the line after the printer took the
// frame: the driver asks the printer for its reply (a NAK) before it sends
// anything again, so a step is never booked twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FixtureSwedaSTX.h"

namespace vorn::teste {
namespace {

// The fault hits the operation (or the reply) right after the frame of the
// next command that begins with `prefixo`.
void FalhaAposQuadroSTX(AmbienteSwedaSTX& a, const std::string& prefixo, sim::LinhaScript::TipoFalha falha) {
  sim::LinhaScript* l = a.Linha();
  auto feito = std::make_shared<bool>(false);
  l->AntesDeEnviar = [l, prefixo, falha, feito](const std::string& bytes) {
    if (*feito || bytes.size() < 2 + prefixo.size() || bytes[0] != '\x02' || bytes.compare(2, prefixo.size(), prefixo) != 0)
      return;
    *feito = true;
    l->Operacoes = 0;
    l->Respostas = 0;
    l->FalhaNaOperacao = 1;
    l->Falha = falha;
  };
}

TEST(SwedaSTXFalhas, HandshakePerdidoPedeARespostaENaoPagaDuasVezes) {
  using F = sim::LinhaScript::TipoFalha;
  struct Caso {
    const char* nome;
    F falha;
  } casos[] = {{"resposta perdida", F::RespostaPerdida},
               {"resposta cortada", F::RespostaCortada},
               {"byte corrompido", F::ByteCorrompido},
               {"tempo de leitura", F::TimeOutLeitura},
               {"erro de leitura", F::Escrita}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteSwedaSTX a;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35);
    a.ecf.SubtotalizaCupom();
    const size_t quadros = a.impressora.Quadros.size();
    const size_t comandos = a.impressora.Comandos.size();
    FalhaAposQuadroSTX(a, "06|", c.falha);
    a.ecf.ECF()->EfetuaPagamento("01", 8.70);
    // The amount paid read before the first payment, then one frame: after
    // the lost handshake byte the host sent a NAK, the printer sent its reply
    // again, and the host acknowledged it.
    EXPECT_EQ(a.impressora.Quadros.size() - quadros, 2u);
    EXPECT_EQ(a.ComandosDesde(comandos), (std::vector<std::string>{"34|L1", "06|01|8,70|"}));
    const std::string quadro = sim::SimSwedaSTX::Quadro(a.STX()->Sequencia(), "06|01|8,70|");
    const std::string& escrito = a.Linha()->Escrito;
    ASSERT_GE(escrito.size(), quadro.size() + 2);
    EXPECT_EQ(escrito.substr(escrito.size() - quadro.size() - 2), quadro + "\x15\x06");
    EXPECT_EQ(a.impressora.PagoCent, 870);
    a.ecf.FechaCupom("");
    EXPECT_EQ(a.ecf.Estado(), estLivre);
    EXPECT_EQ(a.impressora.TotaisPagamento["01"], 870);
  }
}

// The NAK that asks for the pending reply is answered by nothing (the NAK or
// the reply lost too): that proves nothing, so the frame does not go again
// unasked. The printer's books settle it: carried out, the call returns
// normally and nothing goes again; not carried out, it goes again only on the
// operator's yes; unreadable, the state is unknown.
TEST(SwedaSTXFalhas, NakSemRespostaLeAImpressoraAntesDeReenviar) {
  struct Caso {
    const char* nome;
    const char* prefixo;  // the step whose frame goes astray
    bool executa;         // the printer carries it out
    bool sim;             // the operator's answer to the retry question
    int resultado;        // 0 returns, 1 the failure itself, 2 state unknown
    int quadros;          // frames of the step the printer received
    bool leiturasMudas = false;
  };
  const Caso casos[] = {
      {"pagamento feito", "06|", true, true, 0, 1},
      {"pagamento não feito, sim", "06|", false, true, 0, 2},
      {"pagamento não feito, não", "06|", false, false, 1, 1},
      {"item feito", "02|", true, true, 0, 1},
      {"abertura feita", "01", true, true, 0, 1},
      {"fechamento feito", "07|", true, true, 0, 1},
      {"pagamento feito, leituras mudas", "06|", true, false, 2, 1, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteSwedaSTX a;
    int perguntas = 0;
    a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string& situacao, bool& r) {
      ++perguntas;
      r = c.sim && situacao == "LerACK" && perguntas == 1;
    });
    const std::string prefixo = c.prefixo;
    const auto passos = [&a, prefixo](bool ate) {
      // Runs the receipt up to the step (ate) or the step and the rest.
      if (ate) {
        if (prefixo == "01") return;
        a.ecf.AbreCupom();
        if (prefixo == "02|") return;
        a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35);
        a.ecf.SubtotalizaCupom();
        if (prefixo == "06|") return;
        a.ecf.ECF()->EfetuaPagamento("01", 8.70);
        return;
      }
      if (prefixo == "01") a.ecf.AbreCupom();
      if (prefixo == "02|") a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35);
      if (prefixo == "06|") a.ecf.ECF()->EfetuaPagamento("01", 8.70);
      if (prefixo == "07|") a.ecf.FechaCupom("");
    };
    passos(true);
    const int cooAntes = a.impressora.COO;
    // Every reply of the printer is lost from the step's frame until the
    // host's next frame (a reading, or the step again); the printer carries
    // the step out or not, as the case says.
    auto estado = std::make_shared<int>(0);
    const bool executa = c.executa, mudas = c.leiturasMudas;
    a.Linha()->AntesDeEnviar = [&a, prefixo, executa, mudas, estado](const std::string& bytes) {
      if (bytes.size() < 2 || bytes[0] != '\x02') return;
      if (*estado == 0 && bytes.compare(2, prefixo.size(), prefixo) == 0) {
        *estado = 1;
        a.impressora.Silencioso = true;
        if (!executa) a.impressora.FalhasHandshake = 1;
      } else if (*estado == 1 && !mudas) {
        *estado = 2;
        a.impressora.Silencioso = false;
      }
    };
    const size_t comandos = a.impressora.Comandos.size();
    int resultado = 0;
    std::string mensagem;
    try {
      passos(false);
    } catch (const EVornECFSemResposta& e) {
      mensagem = MensagemDe(e);
      resultado = dynamic_cast<const EVornECFResultadoDesconhecido*>(&e) ? 2 : 1;
    }
    a.Linha()->AntesDeEnviar = nullptr;
    a.impressora.Silencioso = false;
    EXPECT_EQ(resultado, c.resultado) << TextoLocal(mensagem);
    int quadros = 0;
    for (const std::string& cmd : a.ComandosDesde(comandos))
      if (cmd.compare(0, prefixo.size(), prefixo) == 0) ++quadros;
    // A step the printer did not carry out has no command of it in its list.
    EXPECT_EQ(quadros, c.executa ? c.quadros : c.quadros - 1);
    if (!c.leiturasMudas) {
      EXPECT_EQ(perguntas, !c.executa ? 1 : 0);
    }
    if (prefixo == "06|") {
      EXPECT_EQ(a.impressora.PagoCent, c.resultado == 1 ? 0 : 870);
    }
    if (prefixo == "02|") {
      EXPECT_EQ(a.impressora.Itens.size(), 1u);
    }
    EXPECT_EQ(a.impressora.COO, cooAntes + (prefixo == "01" ? 1 : 0));
  }
}

// The cancel: "08" again on a free printer would reach the last receipt.
TEST(SwedaSTXFalhas, CancelamentoComHandshakePerdidoNaoVaiDuasVezes) {
  AmbienteSwedaSTX a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000300307", "OLEO", "T01", 3, 5.67);
  const int coo = a.impressora.COO;
  const size_t comandos = a.impressora.Comandos.size();
  FalhaAposQuadroSTX(a, "08", sim::LinhaScript::TipoFalha::RespostaPerdida);
  a.ecf.CancelaCupom();
  EXPECT_EQ(a.ComandosDesde(comandos), std::vector<std::string>{"08"});
  EXPECT_EQ(a.impressora.CuponsCancelados, 1);
  EXPECT_EQ(a.impressora.COO, coo);
  a.bancada.Relogio().Dorme(1000);  // the cancel prints
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// The reduction: its reply lost after the printer made it, the COO it
// printed under settles it and nothing goes again; a reduction the printer
// never made (its frame refused) passes the failure on.
TEST(SwedaSTXFalhas, ReducaoZComRespostaPerdidaLidaNoCOO) {
  for (const bool feita : {true, false}) {
    SCOPED_TRACE(feita);
    AmbienteSwedaSTX a;
    const int coo = a.impressora.COO;
    const int crz = a.impressora.CRZ;
    const size_t comandos = a.impressora.Comandos.size();
    if (feita) {
      FalhaAposQuadroSTX(a, "16", sim::LinhaScript::TipoFalha::RespostaPerdida);
      EXPECT_NO_THROW(a.ecf.ReducaoZ());
    } else {
      // Every reply from the reduction's frame until the next frame is lost,
      // and the printer does not carry the frame out.
      auto estado = std::make_shared<int>(0);
      a.Linha()->AntesDeEnviar = [&a, estado](const std::string& bytes) {
        if (bytes.size() < 2 || bytes[0] != '\x02') return;
        if (*estado == 0 && bytes.compare(2, 2, "16") == 0) {
          *estado = 1;
          a.impressora.Silencioso = true;
          a.impressora.FalhasHandshake = 1;
        } else if (*estado == 1) {
          *estado = 2;
          a.impressora.Silencioso = false;
        }
      };
      EXPECT_THROW(a.ecf.ReducaoZ(), EVornECFSemResposta);
      a.Linha()->AntesDeEnviar = nullptr;
      a.impressora.Silencioso = false;
    }
    int quadros = 0;
    for (const std::string& cmd : a.ComandosDesde(comandos))
      if (cmd.compare(0, 2, "16") == 0) ++quadros;
    EXPECT_EQ(quadros, feita ? 1 : 0);
    EXPECT_EQ(a.impressora.CRZ, crz + (feita ? 1 : 0));
    EXPECT_EQ(a.impressora.COO, coo + (feita ? 1 : 0));
  }
}

// A printer that did not take the frame holds no reply: the NAK brings
// nothing, and the frame goes again.
TEST(SwedaSTXFalhas, QuadroNaoRecebidoVaiDeNovoDepoisDePerguntar) {
  AmbienteSwedaSTX a;
  a.impressora.AckDoHandshake = 0x41;
  a.impressora.FalhasHandshake = 1;
  const size_t quadros = a.impressora.Quadros.size();
  const size_t comandos = a.impressora.Comandos.size();
  a.ecf.AbreGaveta();
  EXPECT_EQ(a.impressora.Quadros.size() - quadros, 2u);
  EXPECT_EQ(a.ComandosDesde(comandos), std::vector<std::string>{"11"});
  const auto& q = a.impressora.Quadros;
  EXPECT_EQ(q[q.size() - 1], q[q.size() - 2]);
  // The NAK went between the two frames.
  const std::string& escrito = a.Linha()->Escrito;
  EXPECT_NE(escrito.find(q.back() + "\x15" + q.back()), std::string::npos);
  EXPECT_TRUE(a.impressora.Gaveta);
}

}  // namespace
}  // namespace vorn::teste
