// Every registered family's receipt with each operation of the line failing
// in turn (tests/apoio/VarreduraFalhas.h): a family joins by registering its
// simulator (tests/sim/Familias.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "apoio/FalhasConhecidas.h"
#include "apoio/VarreduraFalhas.h"
#include "core/VornUtil.h"
#include "platform/Texto.h"
#include "sim/Familias.h"
#include "sim/daruma/SimDaruma.h"

using namespace vorn;

namespace {

struct CasoVarredura {
  sim::FamiliaSimulada familia;
  int sims;
};

std::vector<CasoVarredura> Casos() {
  std::vector<CasoVarredura> r;
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas())
    for (int sims : {0, 1}) r.push_back({f, sims});
  return r;
}

class FalhasFamilias : public ::testing::TestWithParam<CasoVarredura> {};

TEST_P(FalhasFamilias, CadaOperacaoDaLinhaFalhandoDeixaOComponenteUtilizavel) {
  teste::OpcoesVarredura op;
  op.sims = GetParam().sims;
  teste::VarreFalhasLinha(GetParam().familia, op);
}

INSTANTIATE_TEST_SUITE_P(Registro, FalhasFamilias, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CasoVarredura>& i) {
                           // The operator gives up (desiste) or tries again once (tenta).
                           return i.param.familia.Nome + (i.param.sims ? "_tenta" : "_desiste");
                         });

}  // namespace

// ---- the one-call non-fiscal receipt ----
//
// Every family runs the one-call non-fiscal receipt (the printer's first
// non-fiscal type that takes no linked receipt, its payment method "01" or the
// family's own) with a failure after each step: the event that carries the
// mirror failing at each of its calls, and each operation of the line failing
// in turn. Whatever fails, nothing reaches the printer once the receipt is
// closed, a receipt failed before its close is not left open, and a failure
// of the event always reaches the caller.

namespace {

struct CasoNaoFiscal {
  sim::FamiliaSimulada familia;
  std::string nome;
};

void PrintTo(const CasoNaoFiscal& c, std::ostream* os) { *os << c.nome; }

std::vector<CasoNaoFiscal> CasosNaoFiscal() {
  std::vector<CasoNaoFiscal> r;
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) {
    r.push_back({f, f.Nome});
    if (f.Modelo != ecfDaruma) continue;
    // The other Daruma command sets: the opening and the closing send nothing.
    sim::FamiliaSimulada fs345 = f;
    fs345.CriaImpressora = [] {
      auto s = std::make_unique<sim::SimDaruma>();
      s->ConfiguraFS345();
      return std::unique_ptr<sim::SimImpressora>(std::move(s));
    };
    fs345.Bench.Pagamento = "A";
    r.push_back({fs345, f.Nome + "_fs345"});
    sim::FamiliaSimulada fs2000 = f;
    fs2000.CriaImpressora = [] {
      auto s = std::make_unique<sim::SimDaruma>();
      s->ConfiguraFS2000();
      return std::unique_ptr<sim::SimImpressora>(std::move(s));
    };
    r.push_back({fs2000, f.Nome + "_fs2000"});
  }
  return r;
}

struct Emissao {
  std::string cnf, fpg;
  bool fechado = false;         // the closing's mirror was reached: the printer closed the receipt
  size_t escritoNoFechamento = 0;
  int chamadasEvento = 0;
  int falhaNoEvento = 0;        // the event call that fails (0: none)
};

// The non-fiscal type (the printer's first) and the payment method the
// receipt uses.
// Active, with the tables the receipt looks its codes up in already read, so
// that every run makes the same line operations.
void Ativa(teste::AmbienteFalhas& a) {
  a.ecf.Ativar();
  a.ecf.ECF()->LerComprovantesNaoFiscais();
  TVornECFComprovantesNaoFiscais* cnfs = a.ecf.ECF()->ComprovantesNaoFiscais();
  if (!cnfs || cnfs->Count() == 0) {
    // A printer that starts with no type (the emulator): one is programmed,
    // where the driver can.
    std::string descricao = "SANGRIA";
    try {
      a.ecf.ECF()->ProgramaComprovanteNaoFiscal(descricao, "", "");
      a.ecf.ECF()->LerComprovantesNaoFiscais();
    } catch (const EVornECFCMDInvalido&) {
    }
  }
  a.ecf.ECF()->LerFormasPagamento();
}

bool EscolheCodigos(teste::AmbienteFalhas& a, const sim::FamiliaSimulada& familia, Emissao& e) {
  e.fpg = familia.Bench.Pagamento;
  e.cnf = familia.TipoNaoFiscal;
  if (!e.cnf.empty()) return true;
  TVornECFComprovantesNaoFiscais* cnfs = a.ecf.ECF()->ComprovantesNaoFiscais();
  if (cnfs)
    for (int i = 0; i < cnfs->Count(); ++i)
      if (!Trim(cnfs->Items(i)->Indice).empty()) {
        e.cnf = cnfs->Items(i)->Indice;
        break;
      }
  return !e.cnf.empty();
}

void PreparaEvento(teste::AmbienteFalhas& a, Emissao& e) {
  sim::LinhaScript* linha = a.Linha();
  a.ecf.OnBobinaAdicionaLinhas = [&e, linha](const std::string&, const std::string& operacao) {
    ++e.chamadasEvento;
    if (operacao == "fechanaofiscal" && !e.fechado) {
      e.fechado = true;
      e.escritoNoFechamento = linha->Escrito.size();
    }
    if (e.chamadasEvento == e.falhaNoEvento) throw Exception("espelho indisponível");
  };
}

teste::ResultadoRecibo Emite(teste::AmbienteFalhas& a, const Emissao& e) {
  teste::OpcoesVarredura op;
  op.Recibo = [&e](TVornECF& ecf) { ecf.ECF()->EmiteComprovanteNaoFiscal(e.cnf, 7.50, e.fpg, "OBS", 0); };
  return teste::RodaRecibo(sim::FamiliaSimulada{}, op, a.ecf);
}

// What holds after every case, with the line whole again.
// A line fault leaves the library unsure whether the printer took the failed
// command, so only a failure after a step the printer took (`certa`) must find
// the receipt finished or cancelled.
void ConfereEmissao(teste::AmbienteFalhas& a, const Emissao& e, const teste::ResultadoRecibo& r, bool certa) {
  sim::LinhaScript* linha = a.Linha();
  if (e.fechado) {
    // Closed: no cancel (nor anything else) went after the close.
    EXPECT_EQ(linha->Escrito.size(), e.escritoNoFechamento) << "bytes sent after the close";
  }
  linha->FalhaNaOperacao = 0;
  a.bancada.Relogio().Dorme(2000);
  TVornECFEstado estado = estDesconhecido;
  EXPECT_NO_THROW(estado = a.ecf.Estado());
  if (r.falhou && certa) {
    // A receipt that failed is either finished or cancelled, never left open.
    EXPECT_NE(estado, estNaoFiscal);
    EXPECT_NE(estado, estVenda);
    EXPECT_NE(estado, estPagamento);
  }
}

class NaoFiscalFamilias : public ::testing::TestWithParam<CasoNaoFiscal> {};

TEST_P(NaoFiscalFamilias, FalhaEmCadaPassoNaoCancelaDocumentoTerminado) {
  const sim::FamiliaSimulada& familia = GetParam().familia;
  teste::OpcoesVarredura op;
  Emissao base;
  int operacoes = 0;
  {
    teste::AmbienteFalhas a(familia, op, teste::ArquivoLogFalhas());
    Ativa(a);
    sim::LinhaScript* linha = a.Linha();
    if (!EscolheCodigos(a, familia, base)) {
      // A driver without the non-fiscal receipt: the call is refused and
      // nothing reaches the printer.
      const size_t escrito = linha->Escrito.size();
      base.cnf = "01";
      base.fpg = familia.Bench.Pagamento;
      const teste::ResultadoRecibo r = Emite(a, base);
      EXPECT_TRUE(r.falhou);
      EXPECT_TRUE(r.tipoAceito) << r.tipo << ": " << TextoLocal(r.mensagem);
      EXPECT_EQ(linha->Escrito.size(), escrito) << "bytes sent by a refused non-fiscal receipt";
      return;
    }
    Emissao e = base;
    PreparaEvento(a, e);
    linha->Operacoes = 0;
    const teste::ResultadoRecibo r = Emite(a, e);
    ASSERT_FALSE(r.falhou) << TextoLocal(r.mensagem);
    // A driver that runs its own steps, not the component's, mirrors nothing.
    if (e.chamadasEvento > 0) {
      ASSERT_TRUE(e.fechado);
    }
    operacoes = linha->Operacoes;
    base.falhaNoEvento = 0;
    base.chamadasEvento = e.chamadasEvento;
  }
  const int chamadas = base.chamadasEvento;
  ASSERT_GT(operacoes, 0);

  // The event fails at each of its calls: the failure always reaches the caller.
  for (int k = 1; k <= chamadas; ++k) {
    SCOPED_TRACE(GetParam().nome + ": evento falha na chamada " + std::to_string(k));
    teste::AmbienteFalhas a(familia, op, teste::ArquivoLogFalhas());
    Ativa(a);
    Emissao e = base;
    e.chamadasEvento = 0;
    e.falhaNoEvento = k;
    PreparaEvento(a, e);
    const teste::ResultadoRecibo r = Emite(a, e);
    EXPECT_TRUE(r.falhou);
    EXPECT_EQ(r.mensagem, "espelho indisponível");
    a.ecf.OnBobinaAdicionaLinhas = nullptr;
    ConfereEmissao(a, e, r, true);
  }

  // Each operation of the line fails in turn.
  for (auto tipo : {sim::LinhaScript::TipoFalha::Escrita, sim::LinhaScript::TipoFalha::TimeOutLeitura,
                    sim::LinhaScript::TipoFalha::ByteCorrompido}) {
    for (int n = 1; n <= operacoes; ++n) {
      SCOPED_TRACE(GetParam().nome + ": " + teste::NomeFalha(tipo) + " na operação " + std::to_string(n) + " de " +
                   std::to_string(operacoes));
      teste::AmbienteFalhas a(familia, op, teste::ArquivoLogFalhas());
      Ativa(a);
      Emissao e = base;
      e.chamadasEvento = 0;
      PreparaEvento(a, e);
      sim::LinhaScript* linha = a.Linha();
      linha->Operacoes = 0;
      linha->FalhaNaOperacao = n;
      linha->Falha = tipo;
      const teste::ResultadoRecibo r = Emite(a, e);
      EXPECT_TRUE(r.tipoAceito) << r.tipo << ": " << TextoLocal(r.mensagem);
      a.ecf.OnBobinaAdicionaLinhas = nullptr;
      ConfereEmissao(a, e, r, false);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registro, NaoFiscalFamilias, ::testing::ValuesIn(CasosNaoFiscal()),
                         [](const ::testing::TestParamInfo<CasoNaoFiscal>& i) { return i.param.nome; });

}  // namespace

// ---- the printer's books through a fault ----
//
// Every family and command set runs the one-call non-fiscal receipt, a fiscal
// sale and the cancel of an open receipt with each step of the line failing
// in turn (an operation failing, a reply lost, cut short or damaged) and each
// call of the mirror event failing, and the printer's own books judge what
// the library did (tests/apoio/VarreduraFalhas.h, VarreLivros).

namespace {

struct CasoLivros {
  teste::ConjuntoVarredura conjunto;
  teste::ReceitaVarredura receita;
  teste::FalhaVarredura falha;
  std::string nome;
};

void PrintTo(const CasoLivros& c, std::ostream* os) { *os << c.nome; }

std::vector<CasoLivros> CasosLivros() {
  std::vector<CasoLivros> r;
  for (const teste::ConjuntoVarredura& c : teste::ConjuntosVarredura())
    for (auto receita : {teste::ReceitaVarredura::NaoFiscal, teste::ReceitaVarredura::Venda,
                         teste::ReceitaVarredura::Cancelamento})
      for (const teste::FalhaVarredura& f : teste::FalhasVarredura()) {
        std::string nome = c.Nome + "_" + teste::NomeReceita(receita) + "_" + teste::NomeFalhaVarredura(f);
        for (char& ch : nome)
          if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        r.push_back({c, receita, f, nome});
      }
  return r;
}

class FalhasFamiliasLivros : public ::testing::TestWithParam<CasoLivros> {};

TEST_P(FalhasFamiliasLivros, FalhaDeResultadoIncertoNaoDesfazDocumentoTerminado) {
  const CasoLivros& caso = GetParam();
  std::string naoVarrido;
  const std::vector<std::string> veredictos = teste::VarreLivros(caso.conjunto, caso.receita, caso.falha, naoVarrido);
  if (!naoVarrido.empty()) GTEST_SKIP() << naoVarrido;
  std::vector<teste::Veredicto> v;
  for (const std::string& t : veredictos) v.push_back({"", t});
  teste::JulgaComFalhasConhecidas(caso.conjunto.Nome, "Livros",
                                  std::string(teste::NomeReceita(caso.receita)) + " " +
                                      teste::NomeFalhaVarredura(caso.falha),
                                  v);
}

INSTANTIATE_TEST_SUITE_P(Registro, FalhasFamiliasLivros, ::testing::ValuesIn(CasosLivros()),
                         [](const ::testing::TestParamInfo<CasoLivros>& i) { return i.param.nome; });

}  // namespace

// ---- the judgement of the document a failed call left ----
//
// The rule by itself, on books written by hand: the sweep must see an item or
// a payment booked twice in a receipt the failure left open (the day totals
// do not move on printers that book a receipt at its close), and must not
// read a step left undone, or a document cancelled, as one.

namespace {

sim::Livros LivrosDoc(sim::Livros::Documento aberto, int itens, int64_t subtotal, int64_t pago, int cancelados = 0) {
  sim::Livros l;
  l.Conhecidos = true;
  l.COO = 500;
  l.Aberto = aberto;
  l.Itens = itens;
  l.ItensCancelados = cancelados;
  l.SubtotalCent = subtotal;
  l.PagoCent = pago;
  return l;
}

struct CasoDocumento {
  const char* nome;
  sim::Livros fim, antes, depois;
  bool dobrado;
};

TEST(JulgamentoDocumento, ItemOuPagamentoEmDobroNoDocumentoAbertoEVisto) {
  using L = sim::Livros;
  const L terminado = LivrosDoc(L::Nenhum, 1, 1234, 1234);  // the sale before
  const std::vector<CasoDocumento> casos = {
      // The item call: the receipt open with no item before, one after.
      {"item uma vez", LivrosDoc(L::CupomFiscal, 1, 870, 0), LivrosDoc(L::CupomFiscal, 0, 0, 0),
       LivrosDoc(L::CupomFiscal, 1, 870, 0), false},
      {"item não feito", LivrosDoc(L::CupomFiscal, 0, 0, 0), LivrosDoc(L::CupomFiscal, 0, 0, 0),
       LivrosDoc(L::CupomFiscal, 1, 870, 0), false},
      {"item duas vezes", LivrosDoc(L::CupomFiscal, 2, 1740, 0), LivrosDoc(L::CupomFiscal, 0, 0, 0),
       LivrosDoc(L::CupomFiscal, 1, 870, 0), true},
      // The payment call.
      {"pagamento duas vezes", LivrosDoc(L::CupomFiscal, 1, 870, 1740), LivrosDoc(L::CupomFiscal, 1, 870, 0),
       LivrosDoc(L::CupomFiscal, 1, 870, 870), true},
      // The close after an item sent twice by an earlier call that returned.
      {"item em dobro antes do fechamento", LivrosDoc(L::CupomFiscal, 2, 1740, 870),
       LivrosDoc(L::CupomFiscal, 1, 870, 870), LivrosDoc(L::Nenhum, 1, 870, 870), true},
      // The one-call non-fiscal receipt, after a finished sale: untouched,
      // cancelled after its item, and with its payment sent twice (a figure
      // below the sale's, which the sale before must not hide).
      {"nada feito", terminado, terminado, LivrosDoc(L::Nenhum, 1, 750, 750), false},
      {"cancelado", LivrosDoc(L::Nenhum, 1, 750, 0), terminado, LivrosDoc(L::Nenhum, 1, 750, 750), false},
      {"cancelado com o item", LivrosDoc(L::Nenhum, 1, 750, 0, 1), terminado, LivrosDoc(L::Nenhum, 1, 750, 750),
       false},
      {"pagamento não fiscal em dobro", LivrosDoc(L::NaoFiscal, 1, 750, 1000), terminado,
       LivrosDoc(L::Nenhum, 1, 750, 750), true},
      // The cancel of an open receipt: an item cancel sent twice.
      {"cancelamento de item em dobro", LivrosDoc(L::CupomFiscal, 2, 0, 0, 2), LivrosDoc(L::CupomFiscal, 2, 870, 0),
       LivrosDoc(L::CupomFiscal, 2, 435, 0, 1), true},
  };
  for (const CasoDocumento& c : casos)
    EXPECT_EQ(!teste::DocumentoDobrado(c.fim, c.antes, c.depois).empty(), c.dobrado) << c.nome;
}

TEST(JulgamentoDocumento, VendaQueFalhaComItemEmDobroEVeredicto) {
  using L = sim::Livros;
  // A sale whose item call failed (the operator said Yes, the item went
  // twice) and left the receipt open: the day totals did not move.
  const L inicio = LivrosDoc(L::Nenhum, 1, 1234, 1234);
  const std::vector<L> limpos = {inicio, LivrosDoc(L::CupomFiscal, 0, 0, 0), LivrosDoc(L::CupomFiscal, 1, 870, 0),
                                 LivrosDoc(L::CupomFiscal, 1, 870, 0), LivrosDoc(L::CupomFiscal, 1, 870, 870),
                                 LivrosDoc(L::Nenhum, 1, 870, 870)};
  teste::ExecucaoReceita e;
  e.r.falhou = true;
  e.r.mensagem = "Impressora nao esta respondendo";
  e.passoQueFalhou = 1;
  const std::vector<std::string> v =
      teste::JulgaLivros(teste::ReceitaVarredura::Venda, teste::FalhaVarredura{}, inicio, {},
                         LivrosDoc(L::CupomFiscal, 2, 1740, 0), limpos.back(), limpos, e);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("Itens 2"), std::string::npos) << v[0];
  // The same failure with the item once is no double booking; it is still
  // wrong to call it failed (ErroComPassoFeitoSoValeComoResultadoDesconhecido),
  // but not when the outcome is unknown.
  const std::vector<std::string> umaVez = teste::JulgaLivros(teste::ReceitaVarredura::Venda, teste::FalhaVarredura{},
                                                             inicio, {}, LivrosDoc(L::CupomFiscal, 1, 870, 0),
                                                             limpos.back(), limpos, e);
  ASSERT_EQ(umaVez.size(), 1u);
  EXPECT_EQ(umaVez[0].find("duas vezes"), std::string::npos) << umaVez[0];
  e.r.desconhecido = true;
  e.r.mensagem = std::string(MsgEstadoDocumentoDesconhecido) + " " + e.r.mensagem;
  EXPECT_TRUE(teste::JulgaLivros(teste::ReceitaVarredura::Venda, teste::FalhaVarredura{}, inicio, {},
                                 LivrosDoc(L::CupomFiscal, 1, 870, 0), limpos.back(), limpos, e)
                  .empty());
}

// A call that failed while the printer booked its step must say the outcome
// is unknown (EVornECFResultadoDesconhecido, its message first): any other
// error tells the caller the step was not done, and the caller sells, pays or
// cancels again.
TEST(JulgamentoDocumento, ErroComPassoFeitoSoValeComoResultadoDesconhecido) {
  using L = sim::Livros;
  const L inicio = LivrosDoc(L::Nenhum, 1, 1234, 1234);
  const std::vector<L> limpos = {inicio, LivrosDoc(L::CupomFiscal, 0, 0, 0), LivrosDoc(L::CupomFiscal, 1, 870, 0),
                                 LivrosDoc(L::CupomFiscal, 1, 870, 0), LivrosDoc(L::CupomFiscal, 1, 870, 870),
                                 LivrosDoc(L::Nenhum, 1, 870, 870)};
  const std::string desconhecida = std::string(MsgEstadoDocumentoDesconhecido) + " Impressora nao esta respondendo";
  struct Caso {
    const char* nome;
    int passo;          // the call that failed (1: the item; 2: the subtotal, which books nothing)
    L fim;
    bool desconhecido;  // the class
    std::string mensagem;
    bool espelho;
    size_t veredictos;
  };
  const std::vector<Caso> casos = {
      {"item feito, erro comum", 1, limpos[2], false, "Impressora nao esta respondendo", false, 1},
      {"item feito, resultado desconhecido", 1, limpos[2], true, desconhecida, false, 0},
      {"item feito, a mensagem sem a classe", 1, limpos[2], false, desconhecida, false, 2},
      {"item feito, a classe sem a mensagem", 1, limpos[2], true, "Impressora nao esta respondendo", false, 2},
      {"item não feito, erro comum", 1, limpos[1], false, "Impressora nao esta respondendo", false, 0},
      {"item feito, o espelho falhou", 1, limpos[2], false, "espelho indisponível", true, 0},
      {"subtotal sem lançamento, erro comum", 2, limpos[3], false, "Impressora nao esta respondendo", false, 0},
  };
  for (const Caso& c : casos) {
    teste::ExecucaoReceita e;
    e.r.falhou = true;
    e.r.mensagem = c.mensagem;
    e.r.desconhecido = c.desconhecido;
    e.passoQueFalhou = c.passo;
    teste::FalhaVarredura f;
    f.espelho = c.espelho;
    const std::vector<std::string> v =
        teste::JulgaLivros(teste::ReceitaVarredura::Venda, f, inicio, {}, c.fim, limpos.back(), limpos, e);
    EXPECT_EQ(v.size(), c.veredictos) << c.nome << (v.empty() ? "" : ": " + v.front());
  }
}

}  // namespace
