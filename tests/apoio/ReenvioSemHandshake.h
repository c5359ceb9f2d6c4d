#pragma once
// A command that books something meets a lost, late or silent handshake: the
// printer may have booked it, so the frame never goes again on a guess,
// whatever the operator answers, and the books hold it once. The check for
// the families whose booking commands share that rule (ICash, Yanco).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

// `Ambiente`: a bench with ecf, bancada, Marca(), ComandosDesde() and a
// simulator with AtrasoMs, Silencioso and PagamentosCupom. `aliquota` gives
// the rate an item is sold on (the bench just made); `itens` counts the items
// the printer booked; the item and payment commands start with their
// prefixes.
template <class Ambiente>
void ConfereLancamentoSemHandshake(const std::string& prefixoItem, const std::string& prefixoPagamento,
                                   const std::function<std::string(Ambiente&)>& aliquota,
                                   const std::function<long(Ambiente&)>& itens) {
  enum class Linha { HandshakePerdido, HandshakeAtrasado, LinhaMuda };
  struct Caso {
    const char* nome;
    bool item;
    Linha linha;
  };
  const std::vector<Caso> casos = {
      {"item perdido", true, Linha::HandshakePerdido},       {"item atrasado", true, Linha::HandshakeAtrasado},
      {"item mudo", true, Linha::LinhaMuda},                  {"pagamento perdido", false, Linha::HandshakePerdido},
      {"pagamento atrasado", false, Linha::HandshakeAtrasado}, {"pagamento mudo", false, Linha::LinhaMuda},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Ambiente a;
    const std::string t18 = aliquota(a);
    const std::string prefixo = c.item ? prefixoItem : prefixoPagamento;
    a.ecf.AbreCupom();
    if (!c.item) a.ecf.VendeItem("1", "FEIJAO", t18, 1, 2);
    // The operator says yes once, then no.
    int perguntas = 0;
    a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) { r = ++perguntas == 1; });
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    int escritas = 0;
    switch (c.linha) {
      case Linha::HandshakePerdido:
        linha->Respostas = 0;
        linha->FalhaNaOperacao = 1;
        linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
        break;
      case Linha::HandshakeAtrasado:
        // The handshake and the reply come after the wait and the drain;
        // what follows is answered at once.
        a.impressora.AtrasoMs = 2500;
        linha->AntesDeEnviar = [&](const std::string&) {
          if (++escritas > 1) a.impressora.AtrasoMs = 0;
        };
        break;
      case Linha::LinhaMuda:
        a.impressora.Silencioso = true;
        break;
    }
    const size_t q = a.Marca();
    std::string erro;
    try {
      if (c.item)
        a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35);
      else
        a.ecf.EfetuaPagamento("01", 1);
    } catch (const EVornECFSemResposta& e) {
      erro = e.Message();
    }
    linha->FalhaNaOperacao = 0;
    linha->AntesDeEnviar = nullptr;
    a.impressora.AtrasoMs = 0;
    a.impressora.Silencioso = false;
    const std::vector<std::string> cmds = a.ComandosDesde(q);
    const long vezes =
        std::count_if(cmds.begin(), cmds.end(), [&](const std::string& s) { return s.rfind(prefixo, 0) == 0; });
    // A silent line may stop the operation at a reading taken before the
    // command: then nothing of it reached the printer. Otherwise the printer
    // took it once: the call fails saying it may have been carried out, or
    // (the fault fell on a reading of the operation) ends normally.
    if (c.linha == Linha::LinhaMuda) {
      EXPECT_LE(vezes, 1);
    } else {
      EXPECT_EQ(vezes, 1);
    }
    if (vezes == 1 && !erro.empty()) {
      EXPECT_NE(erro.find("pode ter executado"), std::string::npos) << erro;
    }
    if (c.item) {
      EXPECT_EQ(itens(a), vezes);
    } else {
      EXPECT_EQ(static_cast<long>(a.impressora.PagamentosCupom.size()), vezes);
    }
  }
}

}  // namespace vorn::teste
