#pragma once
// Fault injection on the command path, for any simulated family: a whole
// receipt runs through the component once for every operation of the line it
// makes, with that operation failing (a write error, a read time-out, a
// corrupted byte). Whatever fails, the component must stay usable: no crash
// or hang, the busy and print-wait flags clear, the time-out and retry
// settings as they were, only the library's own failures reaching the caller,
// the failed command's ERRO block in the log, and the printer answering the
// next command.
//
// tests/core/falhas_familias_test.cpp runs it for every registered family; a
// family's own tests may run it again with its own receipt, printer or checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/VornECF.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "sim/DiaInteiro.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

constexpr int TimeOutVarredura = 4;
constexpr bool ReTentarVarredura = true;

struct ResultadoRecibo {
  bool falhou = false;     // a failure reached the caller
  std::string mensagem;    // its Windows-1252 message
  std::string tipo;        // its class
  bool tipoAceito = true;  // EVornECFErro family or the plain Exception
  bool desconhecido = false;  // EVornECFResultadoDesconhecido: the printer could not be asked
  bool invalido = false;      // EVornECFCMDInvalido: refused before or by the printer
};

// The failure says the outcome is unknown: its class, and the message that
// tells the operator to look at the printer.
inline bool ResultadoDesconhecido(const ResultadoRecibo& r) {
  return r.falhou && r.desconhecido && r.mensagem.rfind(MsgEstadoDocumentoDesconhecido, 0) == 0;
}

// An "outcome unknown" failure half made: the class without the message, or
// the message under another class (empty: neither).
inline std::string DesconhecidoMalFormado(const ResultadoRecibo& r) {
  if (!r.falhou) return {};
  const bool texto = r.mensagem.rfind(MsgEstadoDocumentoDesconhecido, 0) == 0;
  if (r.desconhecido && !texto)
    return "EVornECFResultadoDesconhecido sem a mensagem de estado desconhecido: " + TextoLocal(r.mensagem);
  if (!r.desconhecido && texto)
    return "estado desconhecido numa falha " + r.tipo + " e não EVornECFResultadoDesconhecido: " + TextoLocal(r.mensagem);
  return {};
}

struct OpcoesVarredura {
  // Questions the operator answers Yes before answering No to the rest.
  int sims = 0;
  // The printer (the family's registered one when empty).
  std::function<std::unique_ptr<sim::SimImpressora>()> CriaImpressora;
  // The receipt (the family's, or sim::ReciboCurto, when empty).
  std::function<void(TVornECF&)> Recibo;
  // The family's own checks after each case, before the line is mended.
  std::function<void(TVornECF&, sim::SimImpressora&, const ResultadoRecibo&)> Confere;
  // The longest a receipt may take in simulated time when one operation
  // fails: a failed command costs at most its handshake attempts and one read
  // time-out.
  int64_t LimiteReciboMs = 60000;
};

// A printer of the family on COM1 and the component driving it, logging.
struct AmbienteFalhas {
  sim::Bancada bancada;
  std::unique_ptr<sim::SimImpressora> impressora;
  TVornECF ecf;
  std::string log;
  int sims = 0;
  int perguntas = 0;  // the retry questions the operator was asked

  AmbienteFalhas(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op, const std::string& arquivoLog)
      : log(arquivoLog) {
    FormatSettings().DecimalSeparator = ',';
    impressora = op.CriaImpressora ? op.CriaImpressora() : familia.CriaImpressora();
    bancada.Conecta("COM1", impressora.get());
    ApagaArquivo(log);
    ecf.SetModelo(familia.Modelo);
    ecf.SetPorta("COM1");
    if (familia.Prepara) familia.Prepara(ecf);
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(TimeOutVarredura);
    ecf.SetReTentar(ReTentarVarredura);
    // The operator tries again as often as `sims` says, then gives up: every
    // fault then ends the command that met it, or the retry gets past it.
    ecf.SetOnMsgRetentar([this](const std::string&, const std::string&, bool& r) {
      ++perguntas;
      r = sims > 0;
      if (sims > 0) --sims;
    });
    ecf.SetOnMsgPoucoPapel([](void*) {});
  }
  ~AmbienteFalhas() { ApagaArquivo(log); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
};

inline ResultadoRecibo RodaRecibo(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op, TVornECF& ecf) {
  ResultadoRecibo r;
  try {
    if (op.Recibo)
      op.Recibo(ecf);
    else if (familia.Recibo)
      familia.Recibo(ecf);
    else
      sim::ReciboCurto(ecf);
  } catch (const EVornECFErro& e) {
    r.falhou = true;
    r.mensagem = e.Message();
    r.tipo = typeid(e).name();
    r.desconhecido = dynamic_cast<const EVornECFResultadoDesconhecido*>(&e) != nullptr;
    r.invalido = dynamic_cast<const EVornECFCMDInvalido*>(&e) != nullptr;
  } catch (const Exception& e) {
    r.falhou = true;
    r.mensagem = e.Message();
    r.tipo = typeid(e).name();
    // A refusal is the plain class itself; a derived one (the serial layer's,
    // a conversion error) is a failure the library let through unexplained.
    r.tipoAceito = typeid(e) == typeid(Exception);
  } catch (const std::exception& e) {
    r.falhou = true;
    r.mensagem = e.what();
    r.tipo = typeid(e).name();
    r.tipoAceito = false;
  }
  return r;
}

inline const char* NomeFalha(sim::LinhaScript::TipoFalha f) {
  switch (f) {
    case sim::LinhaScript::TipoFalha::Escrita: return "erro de escrita";
    case sim::LinhaScript::TipoFalha::TimeOutLeitura: return "tempo de leitura esgotado";
    case sim::LinhaScript::TipoFalha::ByteCorrompido: return "byte corrompido";
    case sim::LinhaScript::TipoFalha::RespostaPerdida: return "resposta perdida";
    case sim::LinhaScript::TipoFalha::RespostaCortada: return "resposta cortada";
  }
  return "?";
}

// Every fault the scripted line can inject: the operation kinds, then the
// reply kinds (the printer carried the command out; its reply is lost whole
// or cut short).
inline const std::vector<sim::LinhaScript::TipoFalha>& FalhasDaLinha() {
  static const std::vector<sim::LinhaScript::TipoFalha> todas = {
      sim::LinhaScript::TipoFalha::Escrita, sim::LinhaScript::TipoFalha::TimeOutLeitura,
      sim::LinhaScript::TipoFalha::ByteCorrompido, sim::LinhaScript::TipoFalha::RespostaPerdida,
      sim::LinhaScript::TipoFalha::RespostaCortada};
  return todas;
}

// The count a fault of that kind is placed by: operations or replies.
inline int ContagemDaFalha(const sim::LinhaScript& linha, sim::LinhaScript::TipoFalha f) {
  return sim::LinhaScript::FalhaDeResposta(f) ? linha.Respostas : linha.Operacoes;
}

// One log per test and per process: tests run as processes side by side, and
// other build trees may run them at the same time.
inline std::string ArquivoLogFalhas() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string nome = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : nome)
    if (c == '/') c = '_';
  return ::testing::TempDir() + "falhas_" + nome + "_" + std::to_string(::getpid()) + ".txt";
}

// How many line operations the receipt makes when nothing fails (0 when it
// fails, with the test failed).
inline int OperacoesDoRecibo(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op) {
  AmbienteFalhas a(familia, op, ArquivoLogFalhas());
  a.ecf.Ativar();
  sim::LinhaScript* linha = a.Linha();
  if (!linha) {
    ADD_FAILURE() << familia.Nome << ": no line opened on COM1";
    return 0;
  }
  linha->Operacoes = 0;
  const ResultadoRecibo r = RodaRecibo(familia, op, a.ecf);
  EXPECT_FALSE(r.falhou) << familia.Nome << ": " << TextoLocal(r.mensagem);
  return r.falhou ? 0 : linha->Operacoes;
}

inline void VarreFalhasLinha(const sim::FamiliaSimulada& familia, const OpcoesVarredura& op) {
  const std::string blocoErro = "----------------- ERRO -----------------\r\n";
  const int operacoes = OperacoesDoRecibo(familia, op);
  ASSERT_GT(operacoes, 0);

  int falhasQueChegaram = 0;
  int falhasInjetadas = 0;
  for (auto tipo : {sim::LinhaScript::TipoFalha::Escrita, sim::LinhaScript::TipoFalha::TimeOutLeitura,
                    sim::LinhaScript::TipoFalha::ByteCorrompido}) {
    for (int n = 1; n <= operacoes; ++n) {
      SCOPED_TRACE(familia.Nome + ": " + NomeFalha(tipo) + " na operação " + std::to_string(n) + " de " +
                   std::to_string(operacoes));
      AmbienteFalhas a(familia, op, ArquivoLogFalhas());
      a.ecf.Ativar();
      sim::LinhaScript* linha = a.Linha();
      ASSERT_NE(linha, nullptr);
      linha->Operacoes = 0;
      linha->FalhaNaOperacao = n;
      linha->Falha = tipo;
      a.sims = op.sims;

      const int64_t inicio = a.bancada.Relogio().AgoraMs();
      const ResultadoRecibo r = RodaRecibo(familia, op, a.ecf);
      EXPECT_LT(a.bancada.Relogio().AgoraMs() - inicio, op.LimiteReciboMs);

      TVornECFClass* drv = a.ecf.ECF();
      EXPECT_FALSE(drv->AguardandoResposta());
      EXPECT_FALSE(drv->AguardaImpressao());
      EXPECT_EQ(a.ecf.TimeOut(), TimeOutVarredura);
      EXPECT_EQ(a.ecf.ReTentar(), ReTentarVarredura);
      EXPECT_TRUE(r.tipoAceito) << r.tipo << ": " << TextoLocal(r.mensagem);

      std::string conteudo;
      LeArquivo(a.log, conteudo);
      if (r.falhou) {
        ++falhasQueChegaram;
        // The failed command left its ERRO block, with the message the caller got.
        EXPECT_NE(conteudo.find(blocoErro + r.mensagem + "\r\n" + std::string(40, '-')), std::string::npos)
            << "sem bloco ERRO para: " << TextoLocal(r.mensagem);
      }
      if (op.Confere) op.Confere(a.ecf, *a.impressora, r);
      if (linha->Operacoes >= n) ++falhasInjetadas;

      // The line is whole again; the printer may still be printing what the
      // last command started.
      linha->FalhaNaOperacao = 0;
      a.bancada.Relogio().Dorme(2000);
      EXPECT_NO_THROW(a.ecf.Estado());
      EXPECT_TRUE(a.ecf.Ativo());
    }
  }
  // The faults did happen: the sweep is not vacuous. A driver that settles
  // every one of them by asking the printer (a retry the operator allowed, a
  // step the printer shows done) lets none reach the caller, and that is no
  // fault; when the operator gives up at once some must reach it.
  EXPECT_GT(falhasInjetadas, 0);
  if (op.sims == 0 && !familia.ApuraTodasAsFalhas) {
    EXPECT_GT(falhasQueChegaram, 0);
  }
}


// ===========================================================================
// The printer's books through a fault
//
// A document runs through the component on a printer that keeps books
// (sim::Livros), once cleanly and then once for every step of the line (and
// every call of the mirror event) failing in turn. What the library may do
// after a failure is judged against the printer's own books, never the
// driver's view:
//  - no document the printer finished is cancelled or changed: the books are
//    taken before every command reaches the printer, and a cancellation (or a
//    change of the last document's figures) booked while no document was open
//    is a finished document undone;
//  - nothing the one-call receipt opened is left open, unless the library
//    could not read the printer's state and its error says so
//    (MsgEstadoDocumentoDesconhecido);
//  - the caller learns of every failure that left the printer other than
//    asked: a call that returns normally leaves the books as the clean run
//    did, and a failure of the mirror reaches the caller; the one-call
//    receipt, which settles a lost reply by asking the printer, does not fail
//    when the printer did everything it was asked;
//  - no step is sent twice unless the printer did not carry it out: no day
//    figure grows past what the clean run booked, and at most one document
//    is cancelled.

// A command set of a family, as the sweep drives it.
struct ConjuntoVarredura {
  std::string Nome;  // "daruma fs345"
  sim::FamiliaSimulada Familia;  // model, printer and settings of this set
  std::string Aliquota = "01";
  std::string Pagamento = "01";
  std::string Pagamento2 = "02";
  // The steps the set's printer cannot run (the whole-day table's), empty
  // for a family that registers no set.
  sim::ConjuntoDia Dia;
};

// Every family and command set: a family's sets as it registers them for the
// whole day (REGISTRA_CONJUNTO_DIA), or its registered printer alone when it
// registers none.
inline std::vector<ConjuntoVarredura> ConjuntosVarredura() {
  std::vector<ConjuntoVarredura> r;
  const std::vector<sim::ConjuntoDia> dias = sim::ConjuntosDia();
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) {
    bool algum = false;
    for (const sim::ConjuntoDia& d : dias) {
      if (d.Familia != f.Nome) continue;
      algum = true;
      ConjuntoVarredura c;
      c.Nome = d.Nome();
      c.Familia = f;
      c.Familia.Modelo = d.Modelo;
      if (d.CriaImpressora) c.Familia.CriaImpressora = d.CriaImpressora;
      if (d.Prepara) c.Familia.Prepara = d.Prepara;
      c.Aliquota = d.Aliquota;
      c.Pagamento = d.Pagamento1;
      c.Pagamento2 = d.Pagamento2;
      // The set's own non-fiscal type, where it names one (a command set
      // whose types differ from the family's first printer).
      if (!d.TipoNaoFiscal.empty()) c.Familia.TipoNaoFiscal = d.TipoNaoFiscal;
      c.Dia = d;
      r.push_back(std::move(c));
    }
    if (algum) continue;
    ConjuntoVarredura c;
    c.Nome = f.Nome;
    c.Familia = f;
    c.Aliquota = f.Bench.Aliquota;
    c.Pagamento = f.Bench.Pagamento;
    r.push_back(std::move(c));
  }
  return r;
}

// The sets' names, in their order: the parameters of the tests run on each.
inline std::vector<std::string> NomesConjuntosVarredura() {
  std::vector<std::string> r;
  for (const ConjuntoVarredura& c : ConjuntosVarredura()) r.push_back(c.Nome);
  return r;
}

// The set of that name (nullptr: none), from a list made once.
inline const ConjuntoVarredura* ConjuntoVarreduraDeNome(const std::string& nome) {
  static const std::vector<ConjuntoVarredura> todos = ConjuntosVarredura();
  for (const ConjuntoVarredura& c : todos)
    if (c.Nome == nome) return &c;
  return nullptr;
}

// The documents the sweep runs.
enum class ReceitaVarredura {
  NaoFiscal,     // the one-call non-fiscal receipt
  Venda,         // a fiscal sale: open, item, subtotal, payment, close
  Cancelamento,  // the cancel of an open receipt
};

inline const char* NomeReceita(ReceitaVarredura r) {
  switch (r) {
    case ReceitaVarredura::NaoFiscal: return "NaoFiscal";
    case ReceitaVarredura::Venda: return "Venda";
    case ReceitaVarredura::Cancelamento: return "Cancelamento";
  }
  return "?";
}

// The faults of the books sweep: each of the line's, and the mirror event
// failing (a failure whose outcome is known: the printer did the step).
struct FalhaVarredura {
  bool espelho = false;
  sim::LinhaScript::TipoFalha linha = sim::LinhaScript::TipoFalha::Escrita;
};

inline std::string NomeFalhaVarredura(const FalhaVarredura& f) {
  if (f.espelho) return "Espelho";
  switch (f.linha) {
    case sim::LinhaScript::TipoFalha::Escrita: return "Escrita";
    case sim::LinhaScript::TipoFalha::TimeOutLeitura: return "TimeOutLeitura";
    case sim::LinhaScript::TipoFalha::ByteCorrompido: return "ByteCorrompido";
    case sim::LinhaScript::TipoFalha::RespostaPerdida: return "RespostaPerdida";
    case sim::LinhaScript::TipoFalha::RespostaCortada: return "RespostaCortada";
  }
  return "?";
}

inline std::vector<FalhaVarredura> FalhasVarredura() {
  std::vector<FalhaVarredura> r;
  for (auto t : FalhasDaLinha()) r.push_back({false, t});
  r.push_back({true, {}});
  return r;
}

// What differs between two books, as "COO 501/503, Aberto 0/1" (empty: the same).
inline std::string DiferencasLivros(const sim::Livros& a, const sim::Livros& b) {
  std::string r;
  auto campo = [&r](const char* nome, int64_t x, int64_t y) {
    if (x == y) return;
    if (!r.empty()) r += ", ";
    r += std::string(nome) + " " + std::to_string(x) + "/" + std::to_string(y);
  };
  campo("COO", a.COO, b.COO);
  campo("CCF", a.CCF, b.CCF);
  campo("GNF", a.GNF, b.GNF);
  campo("CRO", a.CRO, b.CRO);
  campo("CRZ", a.CRZ, b.CRZ);
  campo("Aberto", a.Aberto, b.Aberto);
  campo("Itens", a.Itens, b.Itens);
  campo("ItensCancelados", a.ItensCancelados, b.ItensCancelados);
  campo("SubtotalCent", a.SubtotalCent, b.SubtotalCent);
  campo("PagoCent", a.PagoCent, b.PagoCent);
  campo("GrandeTotalCent", a.GrandeTotalCent, b.GrandeTotalCent);
  campo("VendaBrutaCent", a.VendaBrutaCent, b.VendaBrutaCent);
  campo("DescontosCent", a.DescontosCent, b.DescontosCent);
  campo("AcrescimosCent", a.AcrescimosCent, b.AcrescimosCent);
  campo("CancelamentosCent", a.CancelamentosCent, b.CancelamentosCent);
  campo("NaoFiscalCent", a.NaoFiscalCent, b.NaoFiscalCent);
  campo("CuponsCancelados", a.CuponsCancelados, b.CuponsCancelados);
  campo("NaoFiscaisCancelados", a.NaoFiscaisCancelados, b.NaoFiscaisCancelados);
  auto mapa = [&r](const char* nome, const std::map<std::string, int64_t>& x, const std::map<std::string, int64_t>& y) {
    std::map<std::string, std::pair<int64_t, int64_t>> todos;
    for (const auto& [k, v] : x) todos[k].first = v;
    for (const auto& [k, v] : y) todos[k].second = v;
    for (const auto& [k, v] : todos)
      if (v.first != v.second) {
        if (!r.empty()) r += ", ";
        r += std::string(nome) + "[" + k + "] " + std::to_string(v.first) + "/" + std::to_string(v.second);
      }
  };
  mapa("Totalizadores", a.Totalizadores, b.Totalizadores);
  mapa("PagamentosCent", a.PagamentosCent, b.PagamentosCent);
  return r;
}

// The day figures that grew past what the clean run booked from the same
// start (empty: none): a step the printer carried out twice. Cancellation
// totalizers are left to the cancellation checks.
inline std::string ExcessosLivros(const sim::Livros& inicio, const sim::Livros& fim, const sim::Livros& limpo) {
  std::string r;
  auto campo = [&r](const std::string& nome, int64_t i, int64_t f, int64_t l) {
    // A figure the clean run lowered (a receipt's cancel takes its net off
    // the rate totals) shows a step done twice by falling further: a failed
    // call that left it where it was is no excess (the caller learns of the
    // failure, and the printer still holds the document).
    if (l - i < 0 ? f - i >= l - i : f - i <= l - i) return;
    if (!r.empty()) r += ", ";
    r += nome + " +" + std::to_string(f - i) + " (limpo +" + std::to_string(l - i) + ")";
  };
  campo("GrandeTotalCent", inicio.GrandeTotalCent, fim.GrandeTotalCent, limpo.GrandeTotalCent);
  campo("VendaBrutaCent", inicio.VendaBrutaCent, fim.VendaBrutaCent, limpo.VendaBrutaCent);
  campo("NaoFiscalCent", inicio.NaoFiscalCent, fim.NaoFiscalCent, limpo.NaoFiscalCent);
  auto valor = [](const std::map<std::string, int64_t>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? int64_t{0} : it->second;
  };
  auto mapa = [&](const char* nome, const std::map<std::string, int64_t> sim::Livros::*m) {
    std::map<std::string, int> chaves;
    for (const auto& [k, v] : fim.*m) chaves[k] = 1;
    for (const auto& [k, _] : chaves) {
      if (k.rfind("Can", 0) == 0) continue;
      campo(std::string(nome) + "[" + k + "]", valor(inicio.*m, k), valor(fim.*m, k), valor(limpo.*m, k));
    }
  };
  mapa("Totalizadores", &sim::Livros::Totalizadores);
  mapa("PagamentosCent", &sim::Livros::PagamentosCent);
  const int cancelados = (fim.CuponsCancelados - inicio.CuponsCancelados) +
                         (fim.NaoFiscaisCancelados - inicio.NaoFiscaisCancelados);
  const int canceladosLimpo = (limpo.CuponsCancelados - inicio.CuponsCancelados) +
                              (limpo.NaoFiscaisCancelados - inicio.NaoFiscaisCancelados);
  if (cancelados > std::max(1, canceladosLimpo)) {
    if (!r.empty()) r += ", ";
    r += "documentos cancelados +" + std::to_string(cancelados);
  }
  return r;
}

// A finished document undone between two takes of the books (empty: none):
// with no document open, a cancellation was booked, or the last document's
// figures changed without a new one.
inline std::string DocumentoTerminadoDesfeito(const sim::Livros& antes, const sim::Livros& depois) {
  if (antes.Aberto != sim::Livros::Nenhum) return {};
  std::string r;
  if (depois.CuponsCancelados != antes.CuponsCancelados || depois.NaoFiscaisCancelados != antes.NaoFiscaisCancelados ||
      depois.CancelamentosCent != antes.CancelamentosCent)
    r = "cancelou o documento terminado (COO " + std::to_string(antes.COO) + "): " + DiferencasLivros(antes, depois);
  else if (depois.Aberto == sim::Livros::Nenhum && depois.COO == antes.COO &&
           (depois.Itens != antes.Itens || depois.ItensCancelados != antes.ItensCancelados ||
            depois.SubtotalCent != antes.SubtotalCent || depois.PagoCent != antes.PagoCent))
    r = "alterou o documento terminado (COO " + std::to_string(antes.COO) + "): " + DiferencasLivros(antes, depois);
  return r;
}

// A set ready for the sweep: active, with the tables the documents look their
// codes up in already read (every run then makes the same line operations),
// and a finished fiscal sale behind it, so that a cancel of "the last
// receipt" shows in the books.
struct AmbienteLivros : AmbienteFalhas {
  const ConjuntoVarredura& conjunto;
  std::string cnf;  // the non-fiscal type of the one-call receipt ("" none)
  int chamadasEvento = 0;
  int falhaNoEvento = 0;  // the mirror event call that fails (0: none)

  AmbienteLivros(const ConjuntoVarredura& c, const std::string& arquivoLog)
      : AmbienteFalhas(c.Familia, OpcoesVarredura{}, arquivoLog), conjunto(c) {
    // The books judge these runs, not the command log (VarreFalhasLinha
    // judges that through the same faults): without it each command saves
    // its lines' trips to the disk, the bulk of a run's cost.
    ecf.SetArqLOG("");
  }

  sim::Livros Livros() const { return impressora->LivrosDaImpressora(); }

  void Pagamento(const std::string& forma, double valor) {
    if (conjunto.Familia.Bench.PagamentoPeloDriver)
      ecf.ECF()->EfetuaPagamento(forma, valor);
    else
      ecf.EfetuaPagamento(forma, valor);
  }

  // Active, tables read, a finished sale; the mirror event counts its calls
  // and fails the chosen one.
  void Prepara() {
    ecf.Ativar();
    TVornECFClass* drv = ecf.ECF();
    try {
      drv->LerComprovantesNaoFiscais();
      TVornECFComprovantesNaoFiscais* cnfs = drv->ComprovantesNaoFiscais();
      if (!cnfs || cnfs->Count() == 0) {
        // A printer that starts with no type (the emulator): one is
        // programmed, where the driver can.
        std::string descricao = "SANGRIA";
        drv->ProgramaComprovanteNaoFiscal(descricao, "", "");
        drv->LerComprovantesNaoFiscais();
      }
    } catch (const EVornECFCMDInvalido&) {
    }
    cnf = conjunto.Familia.TipoNaoFiscal;
    TVornECFComprovantesNaoFiscais* cnfs = drv->ComprovantesNaoFiscais();
    if (cnf.empty() && cnfs)
      for (int i = 0; i < cnfs->Count(); ++i)
        if (!Trim(cnfs->Items(i)->Indice).empty()) {
          cnf = cnfs->Items(i)->Indice;
          break;
        }
    try {
      drv->LerFormasPagamento();
    } catch (const EVornECFCMDInvalido&) {
    }
    ecf.AbreCupom();
    ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", conjunto.Aliquota, 1, 12.34);
    ecf.SubtotalizaCupom();
    Pagamento(conjunto.Pagamento, 12.34);
    ecf.FechaCupom("VOLTE SEMPRE");
    ecf.OnBobinaAdicionaLinhas = [this](const std::string&, const std::string&) {
      ++chamadasEvento;
      if (chamadasEvento == falhaNoEvento) throw Exception("espelho indisponível");
    };
  }
};

// One document run: the call that failed (an index into the document's
// steps, -1 none) and the failure.
struct ExecucaoReceita {
  ResultadoRecibo r;
  int passoQueFalhou = -1;
};

// The steps of a document. The cancel's receipt is opened before the sweep,
// with its item.
inline std::vector<std::function<void(AmbienteLivros&)>> PassosReceita(ReceitaVarredura receita) {
  switch (receita) {
    case ReceitaVarredura::NaoFiscal:
      return {[](AmbienteLivros& a) { a.ecf.EmiteComprovanteNaoFiscal(a.cnf, 7.50, a.conjunto.Pagamento, "OBS", 0); }};
    case ReceitaVarredura::Venda:
      return {[](AmbienteLivros& a) { a.ecf.AbreCupom(); },
              [](AmbienteLivros& a) {
                a.ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", a.conjunto.Aliquota, 2, 4.35);
              },
              [](AmbienteLivros& a) { a.ecf.SubtotalizaCupom(); },
              [](AmbienteLivros& a) { a.Pagamento(a.conjunto.Pagamento, 8.70); },
              [](AmbienteLivros& a) { a.ecf.FechaCupom("OBRIGADO"); }};
    case ReceitaVarredura::Cancelamento:
      return {[](AmbienteLivros& a) { a.ecf.CancelaCupom(); }};
  }
  return {};
}

inline void PreparaReceita(AmbienteLivros& a, ReceitaVarredura receita) {
  a.Prepara();
  if (receita == ReceitaVarredura::Cancelamento) {
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000300307", "OLEO DE SOJA 900ML", a.conjunto.Aliquota, 3, 5.67);
  }
}

// Runs the document's calls until one fails; `aposPassos`, when given, gets
// the printer's books before the first call and after each call.
inline ExecucaoReceita ExecutaReceita(AmbienteLivros& a, ReceitaVarredura receita,
                                      std::vector<sim::Livros>* aposPassos = nullptr) {
  ExecucaoReceita e;
  const auto passos = PassosReceita(receita);
  if (aposPassos) aposPassos->push_back(a.Livros());
  for (size_t i = 0; i < passos.size(); ++i) {
    OpcoesVarredura op;
    op.Recibo = [&](TVornECF&) { passos[i](a); };
    e.r = RodaRecibo(sim::FamiliaSimulada{}, op, a.ecf);
    if (e.r.falhou) {
      e.passoQueFalhou = static_cast<int>(i);
      break;
    }
    if (aposPassos) aposPassos->push_back(a.Livros());
  }
  return e;
}

// The figures of one document as the printer keeps them: items registered,
// items cancelled, subtotal and amount paid.
struct FigurasDocumento {
  int64_t Itens = 0, ItensCancelados = 0, SubtotalCent = 0, PagoCent = 0;
};

inline FigurasDocumento FigurasDe(const sim::Livros& l) {
  return {l.Itens, l.ItensCancelados, l.SubtotalCent, l.PagoCent};
}

// The document a call that failed left on the printer, against the clean
// run's printer just before and just after the same call (empty: it holds).
//
// A call that fails may leave its step done once or not at all (the caller
// reads the printer to learn which), or the library may cancel the document
// and say so; none of these books anything the clean run did not. So every
// figure of the document the printer holds (or, with none open, the last one
// it held) stays at or below the higher of the clean run's two: an item, a
// subtotal, a payment or a cancellation past it was sent twice. A lower
// figure is the step undone or the document cancelled, both of which the
// caller was told by the failure.
//
// The figures the clean run held before the call belong to the same document
// only when one was open then; a call that opens a document starts it from
// nothing, and a run whose printer still holds the finished document from
// before the call, untouched, booked nothing.
//
// The day totals alone cannot see this: some printers book a receipt into
// the day only at its close, so an item sent twice in a receipt the failure
// left open shows in the receipt alone.
inline std::string DocumentoDobrado(const sim::Livros& fim, const sim::Livros& limpoAntes,
                                    const sim::Livros& limpoDepois) {
  const FigurasDocumento f = FigurasDe(fim);
  const FigurasDocumento a = FigurasDe(limpoAntes);
  const FigurasDocumento d = FigurasDe(limpoDepois);
  const bool mesmoDocumentoAntes = limpoAntes.Aberto != sim::Livros::Nenhum;
  if (!mesmoDocumentoAntes && fim.Aberto == sim::Livros::Nenhum && f.Itens == a.Itens &&
      f.ItensCancelados == a.ItensCancelados && f.SubtotalCent == a.SubtotalCent && f.PagoCent == a.PagoCent)
    return {};  // the finished document from before the call, untouched
  const FigurasDocumento base = mesmoDocumentoAntes ? a : FigurasDocumento{};
  std::string r;
  auto campo = [&r](const char* nome, int64_t x, int64_t antes, int64_t depois) {
    if (x <= std::max(antes, depois)) return;
    if (!r.empty()) r += ", ";
    r += std::string(nome) + " " + std::to_string(x) + " (limpo " + std::to_string(antes) + " antes, " +
         std::to_string(depois) + " depois)";
  };
  campo("Itens", f.Itens, base.Itens, d.Itens);
  // A document the library cancelled may read every item as cancelled (the
  // caller was told): item cancels are judged while it is still open.
  if (fim.Aberto != sim::Livros::Nenhum)
    campo("ItensCancelados", f.ItensCancelados, base.ItensCancelados, d.ItensCancelados);
  campo("SubtotalCent", f.SubtotalCent, base.SubtotalCent, d.SubtotalCent);
  campo("PagoCent", f.PagoCent, base.PagoCent, d.PagoCent);
  return r;
}

// A call that failed with an error other than "outcome unknown" while the
// printer's books show its step done, as the clean run did it (empty: it did
// not, or the step books nothing). The caller, told the step failed, would
// sell, pay or cancel again.
inline std::string PassoFeitoComErro(const sim::Livros& limpoAntes, const sim::Livros& limpoDepois,
                                     const sim::Livros& fim, const ResultadoRecibo& r) {
  if (!r.falhou || ResultadoDesconhecido(r)) return {};
  if (DiferencasLivros(limpoAntes, limpoDepois).empty() || !DiferencasLivros(fim, limpoDepois).empty()) return {};
  return "o ECF fez o passo, mas a chamada falhou sem dizer que o resultado é desconhecido: " + TextoLocal(r.mensagem);
}

// The verdicts of one faulted run against the books (empty: none).
// `limposPorPasso`: the clean run's books before the first call and after
// each call.
inline std::vector<std::string> JulgaLivros(ReceitaVarredura receita, const FalhaVarredura& falha,
                                            const sim::Livros& inicio, const std::vector<sim::Livros>& tomadas,
                                            const sim::Livros& fim, const sim::Livros& limpo,
                                            const std::vector<sim::Livros>& limposPorPasso,
                                            const ExecucaoReceita& e) {
  std::vector<std::string> v;
  const ResultadoRecibo& r = e.r;
  const bool desconhecido = ResultadoDesconhecido(r);
  // No document the printer finished is cancelled or changed. The receipt
  // the cancel was called for is the one document the call may cancel, even
  // once the printer holds it finished: a printer without a cancel of the
  // open receipt has it paid in full and then cancels it as the last one
  // printed (its COO is still the one the receipt had when the call began).
  const bool cancelaAberto = receita == ReceitaVarredura::Cancelamento && inicio.Aberto != sim::Livros::Nenhum;
  auto desfeito = [&](const sim::Livros& a, const sim::Livros& d) {
    if (cancelaAberto && a.COO == inicio.COO) return;
    std::string t = DocumentoTerminadoDesfeito(a, d);
    if (!t.empty()) v.push_back(t);
  };
  const sim::Livros* antes = &inicio;
  for (const sim::Livros& l : tomadas) {
    desfeito(*antes, l);
    antes = &l;
  }
  desfeito(*antes, fim);
  // Nothing the call opened is left open. The one-call receipt is one call
  // from opening to close; each call of a sale or a cancel leaves the
  // receipt as its step should (an opening whose mirror failed leaves it
  // open, and the caller knows).
  const bool umaChamada = receita == ReceitaVarredura::NaoFiscal;
  if (umaChamada && r.falhou && fim.Aberto != sim::Livros::Nenhum && !desconhecido)
    v.push_back("a chamada falhou e deixou aberto o documento que abriu (Aberto " + std::to_string(fim.Aberto) +
                "): " + TextoLocal(r.mensagem));
  // The caller learns of every failure.
  const std::string diferencas = DiferencasLivros(fim, limpo);
  if (!r.falhou && !diferencas.empty())
    v.push_back("a chamada voltou normalmente, mas o ECF não ficou como pedido: " + diferencas);
  if (falha.espelho && !r.falhou) v.push_back("a falha do espelho não chegou a quem chamou");
  // A call that settles a lost reply by asking the printer returns normally
  // when the printer did it all: an error would invite the application to
  // cancel or repeat a finished document.
  if (umaChamada && !falha.espelho && r.falhou && diferencas.empty() && !desconhecido)
    v.push_back("o ECF fez tudo o que foi pedido, mas a chamada falhou (um erro convida a desfazer ou repetir): " +
                TextoLocal(r.mensagem));
  // A failure that is not "outcome unknown" tells the caller the step was
  // not done (only then may it be sent again): the books must agree. A step
  // that books nothing cannot show which.
  const size_t k = static_cast<size_t>(e.passoQueFalhou);
  if (!umaChamada && !falha.espelho && e.passoQueFalhou >= 0 && k + 1 < limposPorPasso.size()) {
    const std::string feito = PassoFeitoComErro(limposPorPasso[k], limposPorPasso[k + 1], fim, r);
    if (!feito.empty()) v.push_back(feito);
  }
  if (const std::string m = DesconhecidoMalFormado(r); !m.empty()) v.push_back(m);
  // No step carried out twice.
  const std::string excessos = ExcessosLivros(inicio, fim, limpo);
  if (!excessos.empty()) v.push_back("passo feito duas vezes: " + excessos);
  // Nor in the document the failed call worked on.
  if (e.passoQueFalhou >= 0 && k + 1 < limposPorPasso.size()) {
    const std::string dobrado = DocumentoDobrado(fim, limposPorPasso[k], limposPorPasso[k + 1]);
    if (!dobrado.empty()) v.push_back("documento com passo feito duas vezes: " + dobrado);
  }
  return v;
}

// Runs `corpo` (with the fault the caller armed on the line or the mirror)
// with the operator answering Yes `sims` times, noting the printer's books
// before each write in `tomadas`; then the line and the mirror are whole
// again and the printer has had the time to finish printing. Returns the
// books then.
template <class F>
sim::Livros RodaComFalha(AmbienteLivros& a, int sims, std::vector<sim::Livros>& tomadas, F corpo) {
  sim::LinhaScript* linha = a.Linha();
  linha->AntesDeEnviar = [&](const std::string&) { tomadas.push_back(a.Livros()); };
  a.sims = sims;
  corpo();
  linha->FalhaNaOperacao = 0;
  a.falhaNoEvento = 0;
  a.sims = 0;
  a.bancada.Relogio().Dorme(2000);
  linha->AntesDeEnviar = nullptr;
  return a.Livros();
}

// The verdicts of one faulted run on a prepared set (empty: it holds).
inline std::vector<std::string> ExecucaoComFalha(AmbienteLivros& a, ReceitaVarredura receita,
                                                 const FalhaVarredura& falha, int n, int sims,
                                                 const sim::Livros& limpo,
                                                 const std::vector<sim::Livros>& limposPorPasso) {
  sim::LinhaScript* linha = a.Linha();
  const sim::Livros inicio = a.Livros();
  std::vector<sim::Livros> tomadas;
  linha->Operacoes = 0;
  linha->Respostas = 0;
  a.chamadasEvento = 0;
  if (falha.espelho) {
    a.falhaNoEvento = n;
  } else {
    linha->FalhaNaOperacao = n;
    linha->Falha = falha.linha;
  }
  ExecucaoReceita e;
  const sim::Livros fim = RodaComFalha(a, sims, tomadas, [&] { e = ExecutaReceita(a, receita); });
  std::vector<std::string> v;
  for (const std::string& j : JulgaLivros(receita, falha, inicio, tomadas, fim, limpo, limposPorPasso, e))
    v.push_back((e.passoQueFalhou >= 0 ? "falhou a chamada " + std::to_string(e.passoQueFalhou + 1) + ": "
                                       : std::string()) +
                j);
  return v;
}

// The verdicts of the sweep of one set, document and fault (empty: it holds).
// A set that cannot be swept (its printer keeps no books, it has no
// non-fiscal type) is not: `naoVarrido` says why.
inline std::vector<std::string> VarreLivros(const ConjuntoVarredura& conjunto, ReceitaVarredura receita,
                                            const FalhaVarredura& falha, std::string& naoVarrido) {
  std::vector<std::string> veredictos;
  naoVarrido.clear();
  // The clean run: its books, before and after each call, are what the
  // caller asked for, and its count of operations, replies and event calls
  // places the faults.
  sim::Livros limpo;
  std::vector<sim::Livros> limposPorPasso;
  int passos = 0;
  {
    AmbienteLivros a(conjunto, ArquivoLogFalhas());
    if (!a.Livros().Conhecidos) {
      naoVarrido = "o simulador de " + conjunto.Nome + " ainda não mantém os livros do ECF (sim::Livros)";
      return {};
    }
    try {
      PreparaReceita(a, receita);
    } catch (const std::exception& x) {
      return {std::string("a preparação falhou: ") + x.what()};
    }
    if (receita == ReceitaVarredura::NaoFiscal && a.cnf.empty()) {
      naoVarrido = conjunto.Nome + " não tem comprovante não fiscal";
      return {};
    }
    sim::LinhaScript* linha = a.Linha();
    if (!linha) return {"nenhuma linha aberta em COM1"};
    const sim::Livros inicio = a.Livros();
    linha->Operacoes = 0;
    linha->Respostas = 0;
    a.chamadasEvento = 0;
    const ExecucaoReceita e = ExecutaReceita(a, receita, &limposPorPasso);
    if (e.r.falhou) return {"a execução limpa falhou: " + TextoLocal(e.r.mensagem)};
    passos = falha.espelho ? a.chamadasEvento : ContagemDaFalha(*linha, falha.linha);
    a.bancada.Relogio().Dorme(2000);
    limpo = a.Livros();
    if (DiferencasLivros(inicio, limpo).empty()) return {"os livros do ECF não mudaram com o documento"};
  }
  if (passos == 0) return {};  // the mirror is not fed: nothing to fail

  // The operator gives up at the first question (desiste), or answers Yes
  // once (tenta): a command the library then sends again must be one the
  // printer did not carry out.
  for (int sims : {0, 1}) {
    if (falha.espelho && sims) continue;  // the mirror asks no question
    for (int n = 1; n <= passos; ++n) {
      AmbienteLivros a(conjunto, ArquivoLogFalhas());
      try {
        PreparaReceita(a, receita);
      } catch (const std::exception& x) {
        return {std::string("a preparação falhou: ") + x.what()};
      }
      if (!a.Linha()) return {"nenhuma linha aberta em COM1"};
      for (const std::string& j : ExecucaoComFalha(a, receita, falha, n, sims, limpo, limposPorPasso))
        veredictos.push_back(std::string(sims ? "tenta" : "desiste") + ", passo " + std::to_string(n) + " de " +
                             std::to_string(passos) + ", " + j);
    }
  }
  return veredictos;
}

}  // namespace vorn::teste
