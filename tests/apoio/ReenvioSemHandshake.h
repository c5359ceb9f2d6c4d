#pragma once
// A command that books something meets a lost, late or garbled handshake, or
// a silent line: the printer may have booked it, so the frame never goes
// again on a guess. The driver reads the printer's books: a step they show
// done returns normally (the log keeps the failure and the reading); one
// they show not done fails, and only then does the operator's yes send it
// again; one they cannot tell fails as EVornECFResultadoDesconhecido. The
// books hold the step once. The check for the families whose booking
// commands share that rule (ICash, Yanco).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

// `Ambiente`: a bench with ecf, bancada, Marca(), ComandosDesde() and a
// simulator with AtrasoMs, Silencioso, HandshakeDe, FalhasHandshake and
// PagamentosCupom. `aliquota` gives the rate an item is sold on (the bench
// just made); `itens` counts the items the printer booked; the item and
// payment commands start with their prefixes; `garbled` is a handshake byte
// the family's printer never sends.
template <class Ambiente>
void ConfereLancamentoSemHandshake(const std::string& prefixoItem, const std::string& prefixoPagamento,
                                   const std::function<std::string(Ambiente&)>& aliquota,
                                   const std::function<long(Ambiente&)>& itens, int garbled = 0x7F) {
  enum class Linha { HandshakePerdido, HandshakeAtrasado, NuncaRecebido, NuncaRecebidoOperadorNao, LinhaMuda };
  struct Caso {
    const char* nome;
    bool item;
    Linha linha;
  };
  const std::vector<Caso> casos = {
      {"item perdido", true, Linha::HandshakePerdido},
      {"item atrasado", true, Linha::HandshakeAtrasado},
      {"item nunca recebido", true, Linha::NuncaRecebido},
      {"item nunca recebido, operador diz não", true, Linha::NuncaRecebidoOperadorNao},
      {"item mudo", true, Linha::LinhaMuda},
      {"pagamento perdido", false, Linha::HandshakePerdido},
      {"pagamento atrasado", false, Linha::HandshakeAtrasado},
      {"pagamento nunca recebido", false, Linha::NuncaRecebido},
      {"pagamento nunca recebido, operador diz não", false, Linha::NuncaRecebidoOperadorNao},
      {"pagamento mudo", false, Linha::LinhaMuda},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Ambiente a;
    sim::PastaTemporaria pasta;
    const std::string log = pasta / "log.txt";
    a.ecf.SetArqLOG(log);
    const std::string t18 = aliquota(a);
    a.ecf.FormasPagamento();
    const std::string prefixo = c.item ? prefixoItem : prefixoPagamento;
    a.ecf.AbreCupom();
    if (!c.item) a.ecf.VendeItem("1", "FEIJAO", t18, 1, 2);
    // The operator says yes once, then no (or no at once).
    int perguntas = 0;
    const bool dizNao = c.linha == Linha::NuncaRecebidoOperadorNao;
    a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) { r = ++perguntas == 1 && !dizNao; });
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
      case Linha::NuncaRecebido:
      case Linha::NuncaRecebidoOperadorNao:
        // The printer garbles its handshake and drops the frame.
        a.impressora.HandshakeDe = garbled;
        a.impressora.FalhasHandshake = 1;
        break;
      case Linha::LinhaMuda:
        a.impressora.Silencioso = true;
        break;
    }
    const size_t q = a.Marca();
    std::string erro;
    bool desconhecido = false;
    try {
      if (c.item)
        a.ecf.VendeItem("123", "ARROZ", t18, 1, 4.35);
      else
        a.ecf.EfetuaPagamento("01", 1);
    } catch (const EVornECFResultadoDesconhecido& e) {
      erro = e.Message();
      desconhecido = true;
    } catch (const EVornECFSemResposta& e) {
      erro = e.Message();
    }
    linha->FalhaNaOperacao = 0;
    linha->AntesDeEnviar = nullptr;
    a.impressora.AtrasoMs = 0;
    a.impressora.Silencioso = false;
    a.impressora.FalhasHandshake = 0;
    const std::vector<std::string> cmds = a.ComandosDesde(q);
    const long vezes =
        std::count_if(cmds.begin(), cmds.end(), [&](const std::string& s) { return s.rfind(prefixo, 0) == 0; });
    const long lancados = c.item ? itens(a) : static_cast<long>(a.impressora.PagamentosCupom.size());
    std::string registro;
    LeArquivo(log, registro);
    switch (c.linha) {
      case Linha::HandshakePerdido:
      case Linha::HandshakeAtrasado:
        // Booked: the books say so, and the call ends normally, unasked.
        EXPECT_EQ(erro, "");
        EXPECT_EQ(vezes, 1);
        EXPECT_EQ(lancados, 1);
        EXPECT_EQ(perguntas, 0);
        // (A printer whose wait for the handshake outlasts the delay takes
        // the late one as it comes.)
        if (c.linha == Linha::HandshakePerdido) {
          EXPECT_NE(registro.find("executado pela impressora"), std::string::npos) << registro;
        }
        break;
      case Linha::NuncaRecebido:
        // Not booked: only then does the operator's yes send it again.
        EXPECT_EQ(erro, "");
        EXPECT_EQ(vezes, 1);
        EXPECT_EQ(lancados, 1);
        EXPECT_EQ(perguntas, 1);
        EXPECT_NE(registro.find("não executado pela impressora"), std::string::npos) << registro;
        break;
      case Linha::NuncaRecebidoOperadorNao:
        EXPECT_NE(erro, "");
        EXPECT_FALSE(desconhecido) << erro;
        EXPECT_EQ(vezes, 0);
        EXPECT_EQ(lancados, 0);
        EXPECT_EQ(perguntas, 1);
        break;
      case Linha::LinhaMuda:
        // Nothing can be read: the outcome is unknown, and nothing went
        // again.
        EXPECT_TRUE(desconhecido) << erro;
        EXPECT_EQ(vezes, 1);
        EXPECT_EQ(lancados, 1);
        break;
    }
  }
}

}  // namespace vorn::teste
