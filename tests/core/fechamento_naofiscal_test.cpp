// The close of the one-call non-fiscal receipt on the printers whose driver
// runs it step by step (FiscNET, Epson, NCR), with the write of the closing
// message, or any write after it, failing or arriving damaged: the printer
// never got the close, the receipt is still open, and the driver closes it
// once more. The receipt the printer prints then carries the caller's
// message (a close without it, or with the footer the printer kept from the
// sale before, is not the receipt asked for), or the caller gets the error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/VarreduraFalhas.h"
#include "core/VornECF.h"
#include "platform/Texto.h"
#include "sim/epson/SimEpson.h"
#include "sim/fiscnet/SimFiscNET.h"
#include "sim/ncr/SimNCR.h"

using namespace vorn;

namespace {

const std::string MensagemFechamento = "VOLTE SEMPRE AO MERCADO";

// The closing message the printer printed on its last close.
std::string MensagemImpressa(sim::SimImpressora& s) {
  if (auto* f = dynamic_cast<sim::SimFiscNET*>(&s)) {
    for (auto it = f->Pedidos.rbegin(); it != f->Pedidos.rend(); ++it)
      if (it->Comando == "EncerraDocumento") return it->Valor("TextoPromocional");
    return {};
  }
  std::string r;
  if (auto* e = dynamic_cast<sim::SimEpson*>(&s))
    for (const std::string& l : e->Rodape) r += l + "\n";
  if (auto* n = dynamic_cast<sim::SimNCR*>(&s))
    for (const std::string& l : n->LinhasImpressas) r += l + "\n";
  return r;
}

std::vector<teste::ConjuntoVarredura> ConjuntosPorPassos() {
  std::vector<teste::ConjuntoVarredura> r;
  for (const auto& c : teste::ConjuntosVarredura())
    if (c.Familia.Modelo == ecfFiscNET || c.Familia.Modelo == ecfEpson || c.Familia.Modelo == ecfNCR)
      r.push_back(c);
  return r;
}

class FechamentoNaoFiscal : public ::testing::TestWithParam<std::string> {};

TEST_P(FechamentoNaoFiscal, FechamentoQueNaoChegouLevaAMensagemOuFalha) {
  teste::ConjuntoVarredura conjunto;
  for (const auto& c : ConjuntosPorPassos())
    if (c.Nome == GetParam()) conjunto = c;
  ASSERT_FALSE(conjunto.Nome.empty());

  // The clean run: the writes of the call, from the one that carries the
  // message on (relative to the call's first operation).
  std::vector<int> escritas;
  {
    teste::AmbienteLivros a(conjunto, teste::ArquivoLogFalhas());
    a.Prepara();
    ASSERT_FALSE(a.cnf.empty());
    sim::LinhaScript* linha = a.Linha();
    const int op0 = linha->Operacoes;
    bool mensagem = false;
    linha->AntesDeEnviar = [&](const std::string& bytes) {
      if (bytes.find(MensagemFechamento) != std::string::npos) mensagem = true;
      if (mensagem) escritas.push_back(linha->Operacoes - op0);
    };
    a.ecf.EmiteComprovanteNaoFiscal(a.cnf, 7.50, conjunto.Pagamento, MensagemFechamento, 0);
    linha->AntesDeEnviar = nullptr;
    ASSERT_NE(MensagemImpressa(*a.impressora).find(MensagemFechamento), std::string::npos)
        << TextoLocal(MensagemImpressa(*a.impressora));
  }
  ASSERT_FALSE(escritas.empty()) << "the message never went out";

  for (auto tipo : {sim::LinhaScript::TipoFalha::Escrita, sim::LinhaScript::TipoFalha::ByteCorrompido}) {
    for (int k : escritas) {
      SCOPED_TRACE(std::string(teste::NomeFalha(tipo)) + " na operação " + std::to_string(k));
      teste::AmbienteLivros a(conjunto, teste::ArquivoLogFalhas());
      a.Prepara();
      sim::LinhaScript* linha = a.Linha();
      linha->Falha = tipo;
      linha->FalhaNaOperacao = linha->Operacoes + k;
      a.sims = 0;
      std::string erro;
      try {
        a.ecf.EmiteComprovanteNaoFiscal(a.cnf, 7.50, conjunto.Pagamento, MensagemFechamento, 0);
      } catch (const std::exception& e) {
        erro = e.what();
      }
      linha->FalhaNaOperacao = 0;
      a.bancada.Relogio().Dorme(2000);
      if (!erro.empty()) continue;  // the caller knows
      const sim::Livros l = a.Livros();
      EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
      EXPECT_NE(MensagemImpressa(*a.impressora).find(MensagemFechamento), std::string::npos)
          << "the call returned normally, and the receipt closed with \""
          << TextoLocal(MensagemImpressa(*a.impressora)) << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, FechamentoNaoFiscal, ::testing::ValuesIn([] {
                           std::vector<std::string> r;
                           for (const auto& c : ConjuntosPorPassos()) r.push_back(c.Nome);
                           return r;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string r;
                           for (char ch : i.param) r += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return r;
                         });

}  // namespace
