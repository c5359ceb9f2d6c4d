#pragma once
// The one-call non-fiscal receipt with the RFD writer on, for a set of the
// sweep: whichever answer of the receipt the line loses, a receipt the
// printer finished has its document record (E16 "CN") and its payment record
// (E21), and a receipt it did not finish has no payment record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rfd/VarreduraRFD.h"

namespace vorn::teste {

inline int ContaLinhasCom(const std::string& arquivo, const std::string& trecho) {
  int n = 0;
  for (const std::string& l : LinhasDeTexto(Le(arquivo)))
    if (l.find(trecho) != std::string::npos) ++n;
  return n;
}

inline void NaoFiscalComRespostaPerdidaDeixaODocumentoEOPagamento(const std::string& nomeConjunto) {
  static const std::vector<ConjuntoVarredura> todos = ConjuntosVarredura();
  const ConjuntoVarredura* c = nullptr;
  for (const auto& x : todos)
    if (x.Nome == nomeConjunto) c = &x;
  ASSERT_NE(c, nullptr) << nomeConjunto;
  int finalizados = 0;
  for (int resposta = 1; resposta <= 40; ++resposta) {
    SCOPED_TRACE("resposta " + std::to_string(resposta));
    AmbienteVarreduraRFD amb(*c, ArquivoLogFalhas());
    ASSERT_TRUE(amb.aceito) << TextoLocal(amb.recusa);
    AmbienteLivros& a = amb.a;
    const std::string logs = amb.rfd.DirLog();
    const int cn = ContaLinhasCom(logs + "/e16.txt", "CN");
    // The receipt's payment of 7.50 (the sale before it pays another sum).
    const std::string pago = "0000000000750N";
    const int e21 = ContaLinhasCom(logs + "/e21.txt", pago);
    const sim::Livros antes = a.Livros();
    sim::LinhaScript* linha = a.Linha();
    linha->Respostas = 0;
    linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
    linha->FalhaNaOperacao = resposta;
    try {
      a.ecf.EmiteComprovanteNaoFiscal(a.cnf, 7.50, c->Pagamento, "OBS", 0);
    } catch (const std::exception&) {
    }
    const bool falhou = linha->Respostas >= resposta;
    linha->FalhaNaOperacao = 0;
    if (!falhou) break;  // past the receipt's last answer
    EncerraAberto(a);
    const sim::Livros depois = a.Livros();
    const bool feito = depois.NaoFiscalCent - antes.NaoFiscalCent == 750 &&
                       depois.NaoFiscaisCancelados == antes.NaoFiscaisCancelados;
    finalizados += feito;
    if (feito) {
      EXPECT_EQ(ContaLinhasCom(logs + "/e16.txt", "CN") - cn, 1);
    }
    EXPECT_EQ(ContaLinhasCom(logs + "/e21.txt", pago) - e21, feito ? 1 : 0);
  }
  EXPECT_GT(finalizados, 0);
}

}  // namespace vorn::teste
