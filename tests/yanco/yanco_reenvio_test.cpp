// A command that books something meets a lost, late or silent handshake:
// the printer may have booked it, so the frame never goes again on a guess,
// whatever the operator answers, and the books hold it once.
#include <algorithm>
#include <functional>
#include <string>

#include "FixtureYanco.h"

namespace vorn::teste {
namespace {

enum class LinhaYanco { HandshakePerdido, HandshakeAtrasado, LinhaMuda };

struct CasoReenvioYanco {
  const char* nome;
  const char* prefixo;
  std::function<void(AmbienteYanco&)> operacao;
  LinhaYanco linha;
};

}  // namespace

TEST(YancoReenvio, LancamentoSemHandshakeNaoVaiDeNovoEFicaUmaVez) {
  std::string t18 = "01";
  const std::vector<CasoReenvioYanco> casos = {
      {"item perdido", "14", [&](AmbienteYanco& a) { a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35); },
       LinhaYanco::HandshakePerdido},
      {"item atrasado", "14", [&](AmbienteYanco& a) { a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35); },
       LinhaYanco::HandshakeAtrasado},
      {"item mudo", "14", [&](AmbienteYanco& a) { a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35); },
       LinhaYanco::LinhaMuda},
      {"pagamento perdido", "15", [](AmbienteYanco& a) { a.ecf.EfetuaPagamento("01", 1); },
       LinhaYanco::HandshakePerdido},
      {"pagamento atrasado", "15", [](AmbienteYanco& a) { a.ecf.EfetuaPagamento("01", 1); },
       LinhaYanco::HandshakeAtrasado},
      {"pagamento mudo", "15", [](AmbienteYanco& a) { a.ecf.EfetuaPagamento("01", 1); }, LinhaYanco::LinhaMuda},
  };
  for (const CasoReenvioYanco& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteYanco a;
    a.ecf.AbreCupom();
    if (std::string(c.prefixo) == "15") a.ecf.VendeItem("1", "FEIJAO", t18, 1, 2);
    // The operator says yes once, then no.
    int perguntas = 0;
    a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) { r = ++perguntas == 1; });
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    int escritas = 0;
    switch (c.linha) {
      case LinhaYanco::HandshakePerdido:
        linha->Respostas = 0;
        linha->FalhaNaOperacao = 1;
        linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
        break;
      case LinhaYanco::HandshakeAtrasado:
        // The handshake and the reply come after the wait and the drain;
        // what follows is answered at once.
        a.impressora.AtrasoMs = 2500;
        linha->AntesDeEnviar = [&](const std::string&) {
          if (++escritas > 1) a.impressora.AtrasoMs = 0;
        };
        break;
      case LinhaYanco::LinhaMuda:
        a.impressora.Silencioso = true;
        break;
    }
    const size_t q = a.Marca();
    std::string erro;
    try {
      c.operacao(a);
    } catch (const EVornECFSemResposta& e) {
      erro = e.Message();
    }
    linha->FalhaNaOperacao = 0;
    linha->AntesDeEnviar = nullptr;
    a.impressora.AtrasoMs = 0;
    a.impressora.Silencioso = false;
    const std::vector<std::string> cmds = a.ComandosDesde(q);
    const auto vezes = std::count_if(cmds.begin(), cmds.end(),
                                     [&](const std::string& s) { return s.rfind(c.prefixo, 0) == 0; });
    // A silent line may stop the operation at a reading taken before the
    // command: then nothing of it reached the printer. Otherwise the printer
    // took it once: the call fails saying it may have been carried out, or
    // (the fault fell on a reading of the operation) ends normally.
    if (c.linha == LinhaYanco::LinhaMuda) {
      EXPECT_LE(vezes, 1);
    } else {
      EXPECT_EQ(vezes, 1);
    }
    if (vezes == 1 && !erro.empty()) {
      EXPECT_NE(erro.find("pode ter executado"), std::string::npos) << erro;
    }
    if (std::string(c.prefixo) == "14") {
      EXPECT_EQ(static_cast<long>(a.impressora.Itens.size()), vezes);
    } else {
      EXPECT_EQ(static_cast<long>(a.impressora.PagamentosCupom.size()), vezes);
    }
  }
}

}  // namespace vorn::teste
