// A command that books something meets a lost, late or silent handshake:
// the printer may have booked it, so the frame never goes again on a guess,
// whatever the operator answers, and the books hold it once.
#include <algorithm>
#include <functional>
#include <string>

#include "FixtureICash.h"

namespace vorn::teste {
namespace {

enum class LinhaIcash { HandshakePerdido, HandshakeAtrasado, LinhaMuda };

struct CasoReenvioIcash {
  const char* nome;
  const char* prefixo;
  std::function<void(AmbienteICash&)> operacao;
  LinhaIcash linha;
};

}  // namespace

TEST(ICashReenvio, LancamentoSemHandshakeNaoVaiDeNovoEFicaUmaVez) {
  std::string t18 = "T01";
  const std::vector<CasoReenvioIcash> casos = {
      {"item perdido", "21", [&](AmbienteICash& a) { a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35); },
       LinhaIcash::HandshakePerdido},
      {"item atrasado", "21", [&](AmbienteICash& a) { a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35); },
       LinhaIcash::HandshakeAtrasado},
      {"item mudo", "21", [&](AmbienteICash& a) { a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35); },
       LinhaIcash::LinhaMuda},
      {"pagamento perdido", "22", [](AmbienteICash& a) { a.ecf.EfetuaPagamento("01", 1); },
       LinhaIcash::HandshakePerdido},
      {"pagamento atrasado", "22", [](AmbienteICash& a) { a.ecf.EfetuaPagamento("01", 1); },
       LinhaIcash::HandshakeAtrasado},
      {"pagamento mudo", "22", [](AmbienteICash& a) { a.ecf.EfetuaPagamento("01", 1); }, LinhaIcash::LinhaMuda},
  };
  for (const CasoReenvioIcash& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteICash a;
    t18 = "T01";
    a.D()->AchaAliquota(t18);
    a.ecf.AbreCupom();
    if (std::string(c.prefixo) == "22") a.ecf.VendeItem("1", "FEIJAO", t18, 1, 2);
    // The operator says yes once, then no.
    int perguntas = 0;
    a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) { r = ++perguntas == 1; });
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    int escritas = 0;
    switch (c.linha) {
      case LinhaIcash::HandshakePerdido:
        linha->Respostas = 0;
        linha->FalhaNaOperacao = 1;
        linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
        break;
      case LinhaIcash::HandshakeAtrasado:
        // The handshake and the reply come after the wait and the drain;
        // what follows is answered at once.
        a.impressora.AtrasoMs = 2500;
        linha->AntesDeEnviar = [&](const std::string&) {
          if (++escritas > 1) a.impressora.AtrasoMs = 0;
        };
        break;
      case LinhaIcash::LinhaMuda:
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
    if (c.linha == LinhaIcash::LinhaMuda) {
      EXPECT_LE(vezes, 1);
    } else {
      EXPECT_EQ(vezes, 1);
    }
    if (vezes == 1 && !erro.empty()) {
      EXPECT_NE(erro.find("pode ter executado"), std::string::npos) << erro;
    }
    if (std::string(c.prefixo) == "21") {
      EXPECT_EQ(a.impressora.LivrosDaImpressora().Itens, vezes);
    } else {
      EXPECT_EQ(static_cast<long>(a.impressora.PagamentosCupom.size()), vezes);
    }
  }
}

}  // namespace vorn::teste
