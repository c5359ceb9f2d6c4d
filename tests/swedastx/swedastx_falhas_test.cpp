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
    // One frame: after the lost handshake byte the host sent a NAK, the
    // printer sent its reply again, and the host acknowledged it.
    EXPECT_EQ(a.impressora.Quadros.size() - quadros, 1u);
    EXPECT_EQ(a.ComandosDesde(comandos), std::vector<std::string>{"06|01|8,70|"});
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
