// Every reader the RFD writer, its day-change check, the Z capture and the
// state checks use, on every family and command set, with each operation of
// the line its read makes failing in turn (a write error, a read time-out, a
// damaged byte, the printer's reply lost or cut short) and with one digit of
// a reply arriving as another character. The reader either raises, or
// answers exactly what a clean read answers: never a stand-in (an empty text,
// a zero, the computer's date, a figure from before), which the writer would
// book as the printer's. A clean read of a counter or a day total answers the
// printer's own books.
//
// The printer is set up once per set, with a day that moves every figure the
// set keeps (sales on the first rate with a discount, an item cancelled, a
// surcharge, a non-fiscal receipt), and the computer's clock then a day ahead
// of the printer's movement day, so that the computer's date shows. A reader
// the family does not have (not implemented, or a fixed value that makes no
// read) is left out, and the test output says so; but a reader the driver
// says it has (TemDataMovimento, TemDadosReducaoZ, TemNumUltimoItem) must
// read, and only one it says it has not is held to no figure of the books. Known faults
// of the drivers wait in tests/apoio/FalhasConhecidas.h.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoio/FalhasConhecidas.h"
#include "apoio/VarreduraFalhas.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/DataHora.h"
#include "platform/Texto.h"
#include "sim/DiaInteiro.h"
#include "sim/Familias.h"

using namespace vorn;

namespace {

std::string TextoValor(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

std::string TextoData(TDateTime d) { return FormatDateTime("dd/mm/yyyy", d); }

// The rate, payment-method or non-fiscal list's figures as "indice=total;".
template <class Lista>
std::string TextoLista(const Lista* l) {
  if (!l) return "(sem lista)";
  std::string r;
  for (int i = 0; i < l->Count(); ++i) r += l->Items(i)->Indice + "=" + TextoValor(l->Items(i)->Total) + ";";
  return r;
}

struct Leitor {
  std::string Nome;
  std::function<std::string(TVornECF&)> Le;
  // The figure in the printer's books, as the reader answers it (empty:
  // none to compare, or the books do not keep it).
  std::function<std::string(const sim::Livros&)> NosLivros{};
  // Whether the driver says it can read it (empty: it does not say).
  std::function<bool(TVornECFClass&)> Tem{};
};

std::string Contador(int64_t v) { return v < 0 ? std::string() : std::to_string(v); }
std::string Dinheiro(int64_t cent) { return TextoValor(static_cast<double>(cent) / 100.0); }

// A counter's text as a number (-1: not one).
int64_t NumeroDoTexto(const std::string& t) {
  const std::string x = Trim(t);
  if (x.empty() || x.size() > 12) return -1;
  int64_t n = 0;
  for (char c : x) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The readers of the day, as the writer and the Z capture call them.
std::vector<Leitor> LeitoresDoDia() {
  return {
      {"NumCupom", [](TVornECF& e) { return e.NumCupom(); }, [](const sim::Livros& l) { return Contador(l.COO); }},
      {"NumCCF", [](TVornECF& e) { return e.NumCCF(); }, [](const sim::Livros& l) { return Contador(l.CCF); }},
      {"NumGNF", [](TVornECF& e) { return e.NumGNF(); }, [](const sim::Livros& l) { return Contador(l.GNF); }},
      {"NumCRZ", [](TVornECF& e) { return e.NumCRZ(); }, [](const sim::Livros& l) { return Contador(l.CRZ); }},
      {"NumCRO", [](TVornECF& e) { return e.NumCRO(); }, [](const sim::Livros& l) { return Contador(l.CRO); }},
      {"NumGRG", [](TVornECF& e) { return e.NumGRG(); }},
      {"NumCDC", [](TVornECF& e) { return e.NumCDC(); }},
      {"NumSerie", [](TVornECF& e) { return e.NumSerie(); }},
      {"NumECF", [](TVornECF& e) { return e.NumECF(); }},
      {"NumVersao", [](TVornECF& e) { return e.NumVersao(); }},
      {"CNPJ", [](TVornECF& e) { return e.CNPJ(); }},
      {"IE", [](TVornECF& e) { return e.IE(); }},
      {"Estado", [](TVornECF& e) { return std::to_string(static_cast<int>(e.Estado())); }},
      {"DataMovimento", [](TVornECF& e) { return TextoData(e.DataMovimento()); }, {},
       [](TVornECFClass& d) { return d.TemDataMovimento(); }},
      {"GrandeTotal", [](TVornECF& e) { return TextoValor(e.GrandeTotal()); },
       [](const sim::Livros& l) { return Dinheiro(l.GrandeTotalCent); }},
      {"VendaBruta", [](TVornECF& e) { return TextoValor(e.VendaBruta()); },
       [](const sim::Livros& l) { return Dinheiro(l.VendaBrutaCent); }},
      {"TotalDescontos", [](TVornECF& e) { return TextoValor(e.TotalDescontos()); }},
      {"TotalCancelamentos", [](TVornECF& e) { return TextoValor(e.TotalCancelamentos()); }},
      {"TotalAcrescimos", [](TVornECF& e) { return TextoValor(e.TotalAcrescimos()); }},
      {"TotalSubstituicaoTributaria", [](TVornECF& e) { return TextoValor(e.TotalSubstituicaoTributaria()); }},
      {"TotalNaoTributado", [](TVornECF& e) { return TextoValor(e.TotalNaoTributado()); }},
      {"TotalIsencao", [](TVornECF& e) { return TextoValor(e.TotalIsencao()); }},
      {"TotalPago", [](TVornECF& e) { return TextoValor(e.TotalPago()); }},
      {"LerTotaisAliquota",
       [](TVornECF& e) {
         e.LerTotaisAliquota();
         return TextoLista(e.ECF()->Aliquotas());
       }},
      {"LerTotaisComprovanteNaoFiscal",
       [](TVornECF& e) {
         e.LerTotaisComprovanteNaoFiscal();
         return TextoLista(e.ECF()->ComprovantesNaoFiscais());
       }},
      {"LerTotaisFormaPagamento",
       [](TVornECF& e) {
         e.LerTotaisFormaPagamento();
         return TextoLista(e.ECF()->FormasPagamento());
       }},
  };
}

// What a stand-in looks like: no figure at all.
bool SemFigura(const std::string& v) {
  if (Trim(v).empty()) return true;
  for (char c : v)
    if (c != '0' && c != '.' && c != ',') return false;
  return true;
}

void Avisa(const std::string& marca, const std::string& texto) {
  std::cout << "[ " << marca << " ] " << TextoLocal(texto) << std::endl;
}

// The day: a second sale with an item discount and an item cancelled, a
// non-fiscal receipt, and a sale with a surcharge on its subtotal, each step
// the set can run (the environment's preparation already sold one item).
void MovimentaDia(teste::AmbienteLivros& a, const sim::ConjuntoDia* dia) {
  TVornECF& ecf = a.ecf;
  const std::string& aliquota = a.conjunto.Aliquota;
  const bool desconto = !dia || dia->SemDescontoItem.empty();
  const bool cancela = !dia || dia->SemCancelamentoItem.empty();
  try {
    ecf.AbreCupom();
    ecf.VendeItem("7891000100103", "ARROZ", aliquota, 2, 10.47, desconto ? 1.23 : 0, "UN", "$", "D");
    ecf.VendeItem("7891000300305", "LEITE", aliquota, 3, 1.52);
    ecf.VendeItem("7891000400406", "CAFE", aliquota, 1, 12.34);
    if (cancela) ecf.CancelaItemVendido(2);
    ecf.SubtotalizaCupom();
    a.Pagamento(a.conjunto.Pagamento, 100);
    ecf.FechaCupom();
  } catch (const std::exception& e) {
    Avisa("DIA", a.conjunto.Nome + ": a venda com desconto e cancelamento falhou: " + e.what());
    try {
      ecf.CancelaCupom();
    } catch (const std::exception&) {
    }
  }
  if (!a.cnf.empty()) {
    try {
      ecf.EmiteComprovanteNaoFiscal(a.cnf, 7.50, a.conjunto.Pagamento, "", 0);
    } catch (const std::exception& e) {
      Avisa("DIA", a.conjunto.Nome + ": o comprovante não fiscal falhou: " + e.what());
    }
  }
  try {
    ecf.AbreCupom();
    ecf.VendeItem("7891000200204", "FEIJAO", aliquota, 1, 7.99);
    ecf.SubtotalizaCupom(0.50);
    a.Pagamento(a.conjunto.Pagamento, 20);
    ecf.FechaCupom();
  } catch (const std::exception& e) {
    Avisa("DIA", a.conjunto.Nome + ": a venda com acréscimo falhou: " + e.what());
    try {
      ecf.CancelaCupom();
    } catch (const std::exception&) {
    }
  }
}

enum class LeituraLimpa { Lida, NaoImplementada, Falhou };

// A driver may keep what it read (a register block, a table) until the next
// document: every read, the clean one and each faulted one, starts from a new
// activation, so that it goes to the printer and makes the same operations.
void Renova(teste::AmbienteLivros& a) {
  // After a damaged frame a printer without frame recovery may take the
  // next command for the rest of it and refuse it: one more try.
  for (int tentativa = 1;; ++tentativa) {
    a.ecf.Desativar();
    try {
      a.ecf.Ativar();
      return;
    } catch (const std::exception& e) {
      if (tentativa >= 2) throw std::runtime_error(std::string("a reativação falhou: ") + e.what());
    }
    a.bancada.Relogio().Dorme(2000);
  }
}

LeituraLimpa LeLimpo(const Leitor& l, TVornECF& ecf, std::string& valor) {
  try {
    valor = l.Le(ecf);
    return LeituraLimpa::Lida;
  } catch (const EVornECFCMDInvalido& e) {
    valor = e.Message();
    return Pos("implementada", e.Message()) > 0 ? LeituraLimpa::NaoImplementada : LeituraLimpa::Falhou;
  } catch (const std::exception& e) {
    valor = e.what();
    return LeituraLimpa::Falhou;
  }
}

// What one read with a fault gave against the clean read (empty: it held).
std::string JulgaLeitura(teste::AmbienteLivros& a, const Leitor& l, const std::string& limpo) {
  std::string obtido, erro;
  bool levantou = false;
  try {
    obtido = l.Le(a.ecf);
  } catch (const EVornECFErro&) {
    levantou = true;
  } catch (const Exception& e) {
    levantou = true;
    if (typeid(e) != typeid(Exception)) erro = std::string("exceção fora da biblioteca: ") + e.what();
  } catch (const std::exception& e) {
    levantou = true;
    erro = std::string("exceção fora da biblioteca: ") + e.what();
  }
  if (!erro.empty()) return TextoLocal(erro);
  if (!levantou && obtido != limpo)
    return "respondeu \"" + TextoLocal(obtido) + "\" em vez de \"" + TextoLocal(limpo) + "\" (a leitura limpa)";
  return {};
}

// The reader read cleanly, then with each operation (or reply) of its read
// failing in turn, then with one digit of each reply damaged: the verdicts
// (empty: it raised or answered the clean value every time, and the clean
// value is the books').
std::vector<teste::Veredicto> VarreLeitor(teste::AmbienteLivros& a, const Leitor& l) {
  std::vector<teste::Veredicto> v;
  auto veredicto = [&v, &l](const char* caso, const std::string& texto) { v.push_back({l.Nome, texto, caso}); };
  const std::string& nome = a.conjunto.Nome;
  std::string limpo;
  try {
    Renova(a);
  } catch (const std::exception& e) {
    veredicto("limpa", TextoLocal(e.what()));
    return v;
  }
  // A driver that says it cannot read the figure answers a stand-in the
  // writer does not take: it is still swept, but not held to the books.
  const bool tem = !l.Tem || l.Tem(*a.ecf.ECF());
  sim::LinhaScript* linha = a.Linha();
  const int op0 = linha->Operacoes, resp0 = linha->Respostas;
  switch (LeLimpo(l, a.ecf, limpo)) {
    case LeituraLimpa::NaoImplementada:
      if (l.Tem && tem) {
        veredicto("limpa", "o driver diz que tem esta leitura, mas não a implementa: " + TextoLocal(limpo));
        return v;
      }
      Avisa("SEM LEITOR", nome + ": " + l.Nome + ": o driver não tem esta leitura");
      return v;
    case LeituraLimpa::Falhou: {
      // A set whose printer keeps no non-fiscal totals says so: its reader
      // refuses every time, so that no 0 stands for them.
      const sim::ConjuntoDia* dia = sim::ConjuntoDiaDeNome(nome);
      if (l.Nome == "LerTotaisComprovanteNaoFiscal" && dia && !dia->SemTotalNaoFiscal.empty()) {
        Avisa("SEM LEITOR", nome + ": " + l.Nome + ": " + dia->SemTotalNaoFiscal + " (" + limpo + ")");
        return v;
      }
      veredicto("limpa", "a leitura limpa falhou: " + TextoLocal(limpo));
      return v;
    }
    case LeituraLimpa::Lida: break;
  }
  const int operacoes = linha->Operacoes - op0, respostas = linha->Respostas - resp0;
  if (l.NosLivros && tem) {
    const std::string livro = l.NosLivros(a.Livros());
    const int64_t n = NumeroDoTexto(livro);
    const bool difere = n >= 0 ? NumeroDoTexto(limpo) != n : livro != limpo;
    if (!livro.empty() && difere)
      veredicto("limpa", "a leitura limpa respondeu \"" + TextoLocal(limpo) + "\", os livros do ECF dizem \"" +
                             livro + "\"");
  }
  if (operacoes == 0) {
    Avisa("SEM LEITOR", nome + ": " + l.Nome + ": valor fixo do driver, sem leitura (" + limpo + ")");
    return v;
  }
  if (SemFigura(limpo)) Avisa("ZERO", nome + ": " + l.Nome + ": o dia não moveu esta figura (" + limpo + ")");

  for (auto tipo : teste::FalhasDaLinha()) {
    const int casos = sim::LinhaScript::FalhaDeResposta(tipo) ? respostas : operacoes;
    for (int n = 1; n <= casos; ++n) {
      try {
        Renova(a);
      } catch (const std::exception& e) {
        veredicto("falha", TextoLocal(e.what()));
        return v;
      }
      linha = a.Linha();
      linha->Falha = tipo;
      linha->FalhaNaOperacao = (sim::LinhaScript::FalhaDeResposta(tipo) ? linha->Respostas : linha->Operacoes) + n;
      const std::string j = JulgaLeitura(a, l, limpo);
      linha->FalhaNaOperacao = 0;
      a.bancada.Relogio().Dorme(2000);
      if (!j.empty())
        veredicto("falha", std::string(teste::NomeFalha(tipo)) + " em " + std::to_string(n) + " de " +
                               std::to_string(casos) + ": " + j);
    }
  }

  // One digit of a reply arriving as another character: the first, the
  // second, the fourth... of each reply, as far as it has digits.
  for (int n = 1; n <= respostas; ++n) {
    for (int digito = 1;; digito *= 2) {
      try {
        Renova(a);
      } catch (const std::exception& e) {
        veredicto("dano", TextoLocal(e.what()));
        return v;
      }
      linha = a.Linha();
      linha->DanificaNaResposta = linha->Respostas + n;
      linha->DanificaDigito = digito;
      linha->Danificou = false;
      const std::string j = JulgaLeitura(a, l, limpo);
      linha->DanificaNaResposta = 0;
      a.bancada.Relogio().Dorme(2000);
      if (!j.empty())
        veredicto("dano", "dígito " + std::to_string(digito) + " da resposta " + std::to_string(n) + " de " +
                              std::to_string(respostas) + " trocado por '" + linha->DigitoDanificado + "': " + j);
      if (!linha->Danificou) break;
    }
  }
  return v;
}

class LeitoresFamilias : public ::testing::TestWithParam<std::string> {};


std::vector<std::string> NomesConjuntos() {
  std::vector<std::string> r;
  for (const auto& c : teste::ConjuntosVarredura()) r.push_back(c.Nome);
  return r;
}

TEST_P(LeitoresFamilias, NenhumLeitorRespondeUmSubstitutoQuandoALeituraFalha) {
  const teste::ConjuntoVarredura* c = teste::ConjuntoVarreduraDeNome(GetParam());
  ASSERT_NE(c, nullptr);
  const sim::ConjuntoDia* dia = sim::ConjuntoDiaDeNome(c->Nome);
  teste::AmbienteLivros a(*c, teste::ArquivoLogFalhas());
  a.ecf.SetArqLOG("");
  a.ecf.SetReTentar(false);
  ASSERT_NO_THROW(a.Prepara());
  MovimentaDia(a, dia);
  // The printer's movement day stays; the computer's clock goes on to the
  // next day, so that an answer taken from it shows.
  a.bancada.Relogio().Dorme(24 * 3600 * 1000);
  ASSERT_NE(a.Linha(), nullptr);

  std::vector<teste::Veredicto> veredictos;
  for (const Leitor& l : LeitoresDoDia())
    for (const teste::Veredicto& x : VarreLeitor(a, l)) veredictos.push_back(x);

  // Inside an open receipt: the figures the writer takes from the driver
  // while a receipt is being sold.
  try {
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000100103", "ARROZ", c->Aliquota, 2, 10.47);
    a.ecf.VendeItem("7891000300305", "LEITE", c->Aliquota, 3, 1.52);
    const std::vector<Leitor> doCupom = {
        {"NumUltimoItem", [](TVornECF& e) { return std::to_string(e.NumUltimoItem()); },
         [](const sim::Livros& l) { return Contador(l.Itens); }, [](TVornECFClass& d) { return d.TemNumUltimoItem(); }},
        {"Subtotal", [](TVornECF& e) { return TextoValor(e.Subtotal()); },
         [](const sim::Livros& l) { return Dinheiro(l.SubtotalCent); }},
    };
    for (const Leitor& l : doCupom)
      for (const teste::Veredicto& x : VarreLeitor(a, l)) veredictos.push_back(x);
    a.ecf.CancelaCupom();
  } catch (const std::exception& e) {
    Avisa("SEM CUPOM", c->Nome + ": o cupom aberto para as leituras falhou: " + e.what());
    try {
      a.ecf.CancelaCupom();
    } catch (const std::exception&) {
    }
  }

  // The record of the reduction, after one.
  try {
    a.ecf.ReducaoZ();
    // The writer reads the text's counters, dates and totals; the identity
    // lines and the list of non-fiscal types are written for completeness
    // only, and a driver may leave out one it could not read.
    const Leitor z{"DadosUltimaReducaoZ", [](TVornECF& e) {
                     std::string r, secao;
                     for (const std::string& linha : LinhasDeTexto(e.DadosUltimaReducaoZ())) {
                       if (!linha.empty() && linha[0] == '[') secao = linha;
                       if (secao == "[NaoFiscais]" || linha.rfind("NumSerie =", 0) == 0 ||
                           linha.rfind("NumLoja =", 0) == 0 || linha.rfind("NumECF =", 0) == 0)
                         continue;
                       r += linha + "\n";
                     }
                     return r;
                   },
                   {}, [](TVornECFClass& d) { return d.TemDadosReducaoZ(); }};
    for (const teste::Veredicto& x : VarreLeitor(a, z)) veredictos.push_back(x);
  } catch (const std::exception& e) {
    Avisa("SEM Z", c->Nome + ": a redução Z falhou: " + e.what());
  }

  teste::JulgaComFalhasConhecidas(c->Nome, "Leitores", "", veredictos);
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, LeitoresFamilias, ::testing::ValuesIn(NomesConjuntos()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string r;
                           for (char ch : i.param) r += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return r;
                         });

}  // namespace
