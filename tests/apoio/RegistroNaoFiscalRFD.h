#pragma once
// The one-call non-fiscal receipt with the RFD writer on, for a set of the
// sweep: whichever operation of the receipt the line fails (a write, a reply
// lost, cut short or damaged, the writer's own readings among them), a
// receipt the printer finished has its document record (E16 "CN") and its
// payment record (E21) once, both under the COO the printer gave it, the
// payment to the cent; a receipt it did not finish has no payment record.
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

// The non-empty lines of a log.
inline std::vector<std::string> LinhasDoLog(const std::string& arquivo) {
  std::vector<std::string> r;
  for (const std::string& l : LinhasDeTexto(Le(arquivo)))
    if (!l.empty()) r.push_back(l);
  return r;
}

inline size_t QuantasLinhas(const std::string& arquivo) { return LinhasDoLog(arquivo).size(); }

// The lines of a log from line `desde` on that hold `trecho` at `posicao`
// (0-based).
inline std::vector<std::string> LinhasNovas(const std::string& arquivo, size_t desde, const std::string& trecho,
                                            size_t posicao) {
  std::vector<std::string> r;
  const std::vector<std::string> linhas = LinhasDoLog(arquivo);
  for (size_t i = desde; i < linhas.size(); ++i)
    if (linhas[i].size() >= posicao + trecho.size() && linhas[i].compare(posicao, trecho.size(), trecho) == 0)
      r.push_back(linhas[i]);
  return r;
}

// Every operation of the receipt failing in turn with `falha`, in one day of
// the set. Returns how many receipts the printer finished; -1 with the reason
// in `naoVarrido` when the writer does not record the set or the printer
// has no non-fiscal type.
inline int NaoFiscalComFalhaRegistraDocumentoEPagamento(const std::string& nomeConjunto,
                                                        sim::LinhaScript::TipoFalha falha,
                                                        std::string* naoVarrido = nullptr) {
  static const std::vector<ConjuntoVarredura> todos = ConjuntosVarredura();
  const ConjuntoVarredura* c = nullptr;
  for (const auto& x : todos)
    if (x.Nome == nomeConjunto) c = &x;
  EXPECT_NE(c, nullptr) << nomeConjunto;
  if (!c) return 0;
  AmbienteVarreduraRFD amb(*c, ArquivoLogFalhas());
  if (naoVarrido && (!amb.aceito || amb.a.cnf.empty())) {
    *naoVarrido = !amb.aceito ? TextoLocal(amb.recusa) : "sem tipo não fiscal";
    return -1;
  }
  EXPECT_TRUE(amb.aceito) << TextoLocal(amb.recusa);
  if (!amb.aceito) return 0;
  AmbienteLivros& a = amb.a;
  EXPECT_FALSE(a.cnf.empty());
  if (a.cnf.empty()) return 0;
  const std::string e16 = amb.rfd.DirLog() + "/e16.txt", e21 = amb.rfd.DirLog() + "/e21.txt";
  sim::LinhaScript* linha = a.Linha();
  const auto emite = [&] { a.ecf.EmiteComprovanteNaoFiscal(a.cnf, 7.50, c->Pagamento, "OBS", 0); };

  // The clean receipt: how many operations and replies a fault can meet.
  linha->Operacoes = 0;
  linha->Respostas = 0;
  emite();
  const int operacoes = linha->Operacoes, respostas = linha->Respostas;
  const bool deResposta = sim::LinhaScript::FalhaDeResposta(falha);
  int finalizados = 0;
  for (int n = 1; n <= (deResposta ? respostas : operacoes); ++n) {
    SCOPED_TRACE(std::string(NomeFalha(falha)) + " na operação " + std::to_string(n));
    const size_t linhas16 = QuantasLinhas(e16), linhas21 = QuantasLinhas(e21);
    const sim::Livros antes = a.Livros();
    linha->Operacoes = 0;
    linha->Respostas = 0;
    linha->Falha = falha;
    linha->FalhaNaOperacao = n;
    try {
      emite();
    } catch (const std::exception&) {
    }
    linha->FalhaNaOperacao = 0;
    a.bancada.Relogio().Dorme(2000);
    const sim::Livros depois = a.Livros();
    EncerraAberto(a);
    const bool feito = depois.Aberto == sim::Livros::Nenhum && depois.NaoFiscalCent - antes.NaoFiscalCent == 750 &&
                       depois.NaoFiscaisCancelados == antes.NaoFiscaisCancelados;
    finalizados += feito;
    const std::vector<std::string> cn = LinhasNovas(e16, linhas16, "CN", 28);
    const std::vector<std::string> pagos = LinhasNovas(e21, linhas21, "", 0);
    if (!feito) {
      EXPECT_TRUE(pagos.empty()) << "pagamento registrado de um comprovante que o ECF não terminou: " << pagos[0];
      continue;
    }
    const std::string coo = InteiroComZeros(depois.COO, 6);
    EXPECT_EQ(cn.size(), 1u) << "o ECF terminou o comprovante COO " << coo;
    for (const std::string& l : cn) EXPECT_EQ(l.substr(0, 6), coo) << l;
    EXPECT_EQ(pagos.size(), 1u) << "o ECF terminou o comprovante COO " << coo;
    for (const std::string& l : pagos) {
      EXPECT_EQ(l.substr(0, 6), coo) << l;
      EXPECT_EQ(l.substr(33, 14), "0000000000750N") << l;
    }
  }
  return finalizados;
}

inline void NaoFiscalComRespostaPerdidaDeixaODocumentoEOPagamento(const std::string& nomeConjunto) {
  EXPECT_GT(NaoFiscalComFalhaRegistraDocumentoEPagamento(nomeConjunto, sim::LinhaScript::TipoFalha::RespostaPerdida),
            0);
}

}  // namespace vorn::teste
