#pragma once
// Readers against a damaged reply, for a set of the sweep or a printer of a
// family's own tests: each reader is read cleanly, then again with one digit
// of each of its replies arriving as another character (the first, the
// second, the fourth... digit of the reply, as far as it has digits; or
// every digit). The reader raises, or answers exactly what
// the clean read answered: never the damaged figure, a zero or an empty text
// the RFD writer would sign as the printer's.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apoio/VarreduraFalhas.h"

namespace vorn::teste {

struct LeitorDanificavel {
  std::string Nome;
  std::function<std::string(TVornECF&)> Le;
};

inline std::string TextoDinheiroLeitor(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

// A list's figures as "indice=contador/total;".
template <class Lista>
std::string TextoTotaisLeitor(const Lista* l) {
  if (!l) return "(sem lista)";
  std::string r;
  for (int i = 0; i < l->Count(); ++i)
    r += l->Items(i)->Indice + "=" + TextoDinheiroLeitor(l->Items(i)->Total) + ";";
  return r;
}

// The readers by name, each giving its figure as text, so that a family's
// test lists the names it checks.
inline std::vector<LeitorDanificavel> LeitoresPorNome(const std::vector<std::string>& nomes) {
  static const std::vector<LeitorDanificavel> todos = {
      {"NumCupom", [](TVornECF& e) { return e.NumCupom(); }},
      {"NumCCF", [](TVornECF& e) { return e.NumCCF(); }},
      {"NumGNF", [](TVornECF& e) { return e.NumGNF(); }},
      {"NumGRG", [](TVornECF& e) { return e.NumGRG(); }},
      {"NumCDC", [](TVornECF& e) { return e.NumCDC(); }},
      {"NumCRZ", [](TVornECF& e) { return e.NumCRZ(); }},
      {"NumCRO", [](TVornECF& e) { return e.NumCRO(); }},
      {"NumECF", [](TVornECF& e) { return e.NumECF(); }},
      {"NumSerie", [](TVornECF& e) { return e.NumSerie(); }},
      {"CNPJ", [](TVornECF& e) { return e.CNPJ(); }},
      {"IE", [](TVornECF& e) { return e.IE(); }},
      {"GrandeTotal", [](TVornECF& e) { return TextoDinheiroLeitor(e.GrandeTotal()); }},
      {"VendaBruta", [](TVornECF& e) { return TextoDinheiroLeitor(e.VendaBruta()); }},
      {"TotalDescontos", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalDescontos()); }},
      {"TotalCancelamentos", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalCancelamentos()); }},
      {"TotalAcrescimos", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalAcrescimos()); }},
      {"TotalPago", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalPago()); }},
      {"Subtotal", [](TVornECF& e) { return TextoDinheiroLeitor(e.Subtotal()); }},
      {"NumUltimoItem", [](TVornECF& e) { return std::to_string(e.NumUltimoItem()); }},
      {"DataMovimento", [](TVornECF& e) { return FormatDateTime("dd/mm/yyyy", e.DataMovimento()); }},
      {"Estado", [](TVornECF& e) { return std::to_string(static_cast<int>(e.Estado())); }},
      {"DadosUltimaReducaoZ", [](TVornECF& e) { return e.DadosUltimaReducaoZ(); }},
      {"LerTotaisAliquota",
       [](TVornECF& e) {
         e.LerTotaisAliquota();
         return TextoTotaisLeitor(e.ECF()->Aliquotas());
       }},
      {"LerTotaisComprovanteNaoFiscal",
       [](TVornECF& e) {
         e.LerTotaisComprovanteNaoFiscal();
         return TextoTotaisLeitor(e.ECF()->ComprovantesNaoFiscais());
       }},
      {"LerTotaisFormaPagamento",
       [](TVornECF& e) {
         e.LerTotaisFormaPagamento();
         return TextoTotaisLeitor(e.ECF()->FormasPagamento());
       }},
  };
  std::vector<LeitorDanificavel> r;
  for (const std::string& n : nomes) {
    const auto i = std::find_if(todos.begin(), todos.end(), [&](const LeitorDanificavel& l) { return l.Nome == n; });
    if (i == todos.end()) {
      ADD_FAILURE() << "no reader named " << n;
      continue;
    }
    r.push_back(*i);
  }
  return r;
}

// How a reader's replies are spoiled.
struct OpcoesDano {
  // Every digit of each reply in turn (the first, the second, the third...);
  // otherwise the first, the second, the fourth... as far as the reply has
  // digits, which is enough where a reader takes a field's digits alike.
  bool TodosOsDigitos = false;
  // A reader that asks the printer nothing (it answers what the driver
  // keeps, or what the family's printer lacks) fails; off: it has no reply
  // to spoil, and passes.
  bool ExigeLeitura = true;
};

// One reader on the printer at COM1 of `bancada`, each read from a new
// activation (nothing a driver kept from before answers in place of the
// printer): read cleanly, then again with each digit of each of its replies
// (as `opcoes` say) arriving as another character. It raises a library
// error, or answers exactly what the clean read answered. The verdicts go to
// the test as failures.
inline void ConfereLeitorDanificado(TVornECF& ecf, sim::Bancada& bancada, const LeitorDanificavel& l,
                                    const OpcoesDano& opcoes = {}) {
  // A printer without frame recovery may take the command after a damaged
  // reply for the rest of it: one more try.
  const auto renova = [&ecf, &bancada] {
    for (int tentativa = 1;; ++tentativa) {
      ecf.Desativar();
      try {
        ecf.Ativar();
        return;
      } catch (const std::exception&) {
        if (tentativa >= 2) throw;
      }
      bancada.Relogio().Dorme(2000);
    }
  };
  ASSERT_NO_THROW(renova());
  sim::LinhaScript* linha = bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  const int resp0 = linha->Respostas;
  std::string limpo;
  ASSERT_NO_THROW(limpo = l.Le(ecf));
  const int respostas = linha->Respostas - resp0;
  if (opcoes.ExigeLeitura) {
    ASSERT_GT(respostas, 0) << "o leitor não leu o ECF";
  }
  for (int n = 1; n <= respostas; ++n) {
    for (int digito = 1;; digito = opcoes.TodosOsDigitos ? digito + 1 : digito * 2) {
      ASSERT_NO_THROW(renova());
      linha = bancada.Linha("COM1");
      linha->DanificaNaResposta = linha->Respostas + n;
      linha->DanificaDigito = digito;
      linha->Danificou = false;
      std::string obtido;
      bool levantou = false;
      try {
        obtido = l.Le(ecf);
      } catch (const EVornECFErro&) {
        levantou = true;
      } catch (const std::exception& e) {
        levantou = true;
        ADD_FAILURE() << "dígito " << digito << " da resposta " << n << ": exceção fora da biblioteca: "
                      << TextoLocal(e.what());
      }
      linha->DanificaNaResposta = 0;
      const bool danificou = linha->Danificou;
      bancada.Relogio().Dorme(2000);
      if (!levantou) {
        EXPECT_EQ(obtido, limpo) << "dígito " << digito << " da resposta " << n << " de " << respostas
                                 << " trocado por '" << linha->DigitoDanificado << "'";
      }
      if (!danificou) break;
    }
  }
}

// Every reader on the set `nome`, prepared with a sale and a non-fiscal
// receipt; `abreCupom` reads inside an open receipt (a sold item). The
// verdicts go to the test as failures.
inline void ConfereLeitoresDanificados(const std::string& nome, const std::vector<LeitorDanificavel>& leitores,
                                       bool abreCupom = false) {
  static const std::vector<ConjuntoVarredura> todos = ConjuntosVarredura();
  const ConjuntoVarredura* c = nullptr;
  for (const auto& x : todos)
    if (x.Nome == nome) c = &x;
  ASSERT_NE(c, nullptr) << nome;
  AmbienteLivros a(*c, ArquivoLogFalhas());
  a.ecf.SetReTentar(false);
  ASSERT_NO_THROW(a.Prepara());
  if (!a.cnf.empty()) {
    ASSERT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal(a.cnf, 7.50, c->Pagamento, "", 0));
  }
  if (abreCupom) {
    ASSERT_NO_THROW(a.ecf.AbreCupom());
    ASSERT_NO_THROW(a.ecf.VendeItem("7891000100103", "ARROZ", c->Aliquota, 2, 10.47));
  }
  for (const LeitorDanificavel& l : leitores) {
    SCOPED_TRACE(nome + ": " + l.Nome);
    ConfereLeitorDanificado(a.ecf, a.bancada, l);
    if (::testing::Test::HasFatalFailure()) return;
  }
  if (abreCupom) {
    try {
      a.ecf.CancelaCupom();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace vorn::teste
