// The Urano readers the RFD writer signs with, against a reply with one
// digit damaged: each raises or answers the clean figure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/LeitoresDanificados.h"
#include "urano/UranoTeste.h"

using namespace vorn;

TEST(UranoLeitores, RespostaDanificadaLevantaOuDaAFiguraLimpa) {
  teste::ConfereLeitoresDanificados(
      "urano", teste::LeitoresPorNome({"NumCupom", "NumGNF", "NumCRZ", "NumCRO", "NumECF", "NumSerie", "CNPJ", "IE",
                                       "GrandeTotal", "VendaBruta", "TotalDescontos", "TotalCancelamentos"}));
}

// The state answer has no check of its own: a character the printer never
// answers is read again, and only the same character twice is the printer's
// own (a state the driver does not name). One the line spoiled never stands
// for a state.
TEST(UranoLeitores, EstadoIlegivelELidoDeNovo) {
  struct Caso {
    const char* nome;
    std::vector<std::string> respostas;  // the printer's answers to "23", in turn ("" = its own state)
    bool corrompeNaLinha;                // the first answer's byte spoiled on the line
    int esperado;                        // the state, or -1 when it raises
    size_t leituras;
  };
  const std::vector<Caso> casos = {
      {"byte estragado na linha", {}, true, estLivre, 2},
      {"resposta limpa", {}, false, estLivre, 1},
      {"o mesmo caractere duas vezes", {"A", "A"}, false, estDesconhecido, 2},
      {"um caractere estranho, depois o estado", {"A", ""}, false, estLivre, 2},
      {"dois caracteres estranhos diferentes", {"A", "B"}, false, -1, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::AmbienteUrano a;
    sim::LinhaScript* l = a.bancada.Linha("COM1");
    size_t vez = 0;
    l->AntesDeEnviar = [&](const std::string& bytes) {
      if (bytes.find("23XXXXX") == std::string::npos) return;
      a.impressora.RespostaEstado = vez < c.respostas.size() ? c.respostas[vez] : "";
      ++vez;
    };
    if (c.corrompeNaLinha) {
      l->Falha = sim::LinhaScript::TipoFalha::ByteCorrompido;
      l->FalhaNaOperacao = l->Operacoes + 2;  // the read after the write
    }
    a.Limpa();
    int estado = -1;
    try {
      estado = static_cast<int>(a.ecf.Estado());
    } catch (const EVornECFSemResposta&) {
    }
    EXPECT_EQ(estado, c.esperado);
    EXPECT_EQ(a.impressora.Comandos.size(), c.leituras);
    l->FalhaNaOperacao = 0;
    l->AntesDeEnviar = nullptr;
  }
}
