#pragma once
// The whole day through every fault, judged by the printer's books.
//
// A set runs a day of documents through the component, one call a step: a
// receipt with an item of three-decimal quantity and price, an item
// discount, an item surcharge, an item cancelled, a subtotal discount, two
// payments with change; a receipt with a subtotal surcharge; a receipt
// cancelled open, one cancelled part-paid, one cancelled once finished (the
// cancel of the last receipt); a one-call non-fiscal receipt; a supply; a
// withdrawal; the Z. Every step of its own kind then runs again with faults
// of the line, the operator answering No or Yes to the retry question, and
// the books judge:
//  - a call that returns normally leaves the books as the clean step did;
//  - a call that fails with any error but "outcome unknown"
//    (EVornECFResultadoDesconhecido) leaves them as before the step, or at
//    least not as the clean step did: the caller, told it failed, may send
//    it again;
//  - nothing is booked twice, no finished document is undone, and a one-call
//    document is not left open unless the outcome is unknown;
//  - after the failure RestauraEstadoLivre leaves the till usable: a new
//    receipt opens and takes an item.
//
// The faults hit the exchange of the command that books the step (the write
// after which the printer's books move, in the clean run): the write itself
// (a write error, a damaged byte), the read after it (a time-out), the reply
// to it (lost or cut short); a step that books nothing takes them on its
// first write. Every operation of a document failing in turn, and the
// mirror failing, is the books sweep's (VarreLivros); this one runs the
// whole day, which that one cannot afford.
//
// The day is walked cleanly, for the books after each step and where its
// booking command falls; then once more, and at each step every fault runs
// with the operator answering No, then Yes where a question came, each run
// on a printer and a component of its own, brought to the step by the day
// before it: it runs the step with its fault, judges, recovers and opens a
// new receipt. Then the walk runs the step itself and goes on.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "apoio/FalhasConhecidas.h"
#include "apoio/VarreduraFalhas.h"
#include "platform/Sistema.h"

namespace vorn::teste {

struct PassoDia {
  std::string Nome;
  std::function<void(AmbienteLivros&)> Faz;
  bool UmaChamada = false;  // opens and closes its document in one call
  bool Cancela = false;     // cancels the receipt open or finished last
};

// The description of a non-fiscal type whose name holds `parte` (empty: none).
inline std::string DescricaoNaoFiscal(TVornECF& ecf, const std::string& parte) {
  TVornECFComprovantesNaoFiscais* cnfs = ecf.ECF()->ComprovantesNaoFiscais();
  if (!cnfs) return {};
  for (int i = 0; i < cnfs->Count(); ++i)
    if (Pos(parte, UpperCase(cnfs->Items(i)->Descricao)) > 0) return cnfs->Items(i)->Descricao;
  return {};
}

inline std::string DescricaoPagamento(TVornECF& ecf, const std::string& indice) {
  TVornECFFormasPagamento* fpgs = ecf.ECF()->FormasPagamento();
  if (fpgs)
    for (int i = 0; i < fpgs->Count(); ++i)
      if (Trim(fpgs->Items(i)->Indice) == Trim(indice)) return fpgs->Items(i)->Descricao;
  return {};
}

// The day's steps on a prepared set (what the set's printer cannot run is
// left out, as the whole-day table says).
inline std::vector<PassoDia> PassosDia(AmbienteLivros& a) {
  const sim::ConjuntoDia& d = a.conjunto.Dia;
  const std::string al = a.conjunto.Aliquota;
  const std::string p1 = a.conjunto.Pagamento;
  const std::string p2 = d.SemDoisPagamentos.empty() ? a.conjunto.Pagamento2 : p1;
  std::vector<PassoDia> r;
  auto passo = [&r](std::string nome, std::function<void(AmbienteLivros&)> faz, bool umaChamada = false,
                    bool cancela = false) {
    r.push_back({std::move(nome), std::move(faz), umaChamada, cancela});
  };
  auto cancelaUltimoItem = [](AmbienteLivros& x) { x.ecf.CancelaItemVendido(x.Livros().Itens); };

  // 1: items, adjustments, an item cancelled, two payments with change.
  passo("abre cupom 1", [](AmbienteLivros& x) { x.ecf.AbreCupom(); });
  passo("item 3 decimais", [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000100103", "ARROZ", al, 1.234, 2.345); });
  if (d.SemDescontoItem.empty())
    passo("item com desconto",
          [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000200204", "FEIJAO", al, 2, 10.47, 1.23, "UN", "$", "D"); });
  if (d.SemAcrescimoItem.empty())
    passo("item com acréscimo",
          [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000300305", "LEITE", al, 1, 5.00, 0.45, "UN", "$", "A"); });
  if (d.SemCancelamentoItem.empty()) {
    passo("item a cancelar", [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000400406", "CAFE", al, 3, 1.52); });
    passo("cancela item", cancelaUltimoItem);
  }
  const double desconto = d.SemDescontoSubtotal.empty() ? -1.11 : 0;
  passo("subtotal com desconto", [desconto](AmbienteLivros& x) { x.ecf.SubtotalizaCupom(desconto); });
  if (p2 != p1) passo("pagamento 1", [p1](AmbienteLivros& x) { x.Pagamento(p1, 10.00); });
  passo("pagamento com troco", [p2](AmbienteLivros& x) { x.Pagamento(p2, 40.00); });
  passo("fecha cupom 1", [](AmbienteLivros& x) { x.ecf.FechaCupom("VOLTE SEMPRE"); });

  // 2: a subtotal surcharge.
  const double acrescimo = d.SemAcrescimoSubtotal.empty() ? 0.50 : 0;
  passo("abre cupom 2", [](AmbienteLivros& x) { x.ecf.AbreCupom(); });
  passo("item cupom 2", [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000500507", "PAO", al, 1, 7.99); });
  passo("subtotal com acréscimo", [acrescimo](AmbienteLivros& x) { x.ecf.SubtotalizaCupom(acrescimo); });
  passo("pagamento cupom 2", [p1](AmbienteLivros& x) { x.Pagamento(p1, 10.00); });
  passo("fecha cupom 2", [](AmbienteLivros& x) { x.ecf.FechaCupom(); });

  // 3: cancelled open.
  passo("abre cupom 3", [](AmbienteLivros& x) { x.ecf.AbreCupom(); });
  passo("item cupom 3", [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000600608", "SAL", al, 1, 3.33); });
  passo(
      "cancela cupom aberto", [](AmbienteLivros& x) { x.ecf.CancelaCupom(); }, false, true);

  // 4: cancelled part-paid.
  passo("abre cupom 4", [](AmbienteLivros& x) { x.ecf.AbreCupom(); });
  passo("item cupom 4", [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000700709", "OLEO", al, 1, 4.44); });
  passo("subtotal cupom 4", [](AmbienteLivros& x) { x.ecf.SubtotalizaCupom(); });
  passo("pagamento parcial", [p1](AmbienteLivros& x) { x.Pagamento(p1, 2.00); });
  passo(
      "cancela cupom em pagamento", [](AmbienteLivros& x) { x.ecf.CancelaCupom(); }, false, true);

  // 5: finished, then cancelled as the last receipt.
  if (d.SemCancelamentoCupom.empty()) {
    passo("abre cupom 5", [](AmbienteLivros& x) { x.ecf.AbreCupom(); });
    passo("item cupom 5", [al](AmbienteLivros& x) { x.ecf.VendeItem("7891000800800", "ACUCAR", al, 1, 5.55); });
    passo("subtotal cupom 5", [](AmbienteLivros& x) { x.ecf.SubtotalizaCupom(); });
    passo("pagamento cupom 5", [p1](AmbienteLivros& x) { x.Pagamento(p1, 5.55); });
    passo("fecha cupom 5", [](AmbienteLivros& x) { x.ecf.FechaCupom(); });
    passo(
        "cancela último cupom", [](AmbienteLivros& x) { x.ecf.CancelaCupom(); }, false, true);
  }

  // The non-fiscal documents, each one call.
  if (!a.cnf.empty() && d.SemNaoFiscal.empty())
    passo(
        "não fiscal", [p1](AmbienteLivros& x) { x.ecf.EmiteComprovanteNaoFiscal(x.cnf, 7.50, p1, "OBS", 0); }, true);
  const std::string fpg = DescricaoPagamento(a.ecf, p1);
  const std::string suprimento = DescricaoNaoFiscal(a.ecf, "SUPRI");
  const std::string sangria = DescricaoNaoFiscal(a.ecf, "SANGRIA");
  if (!fpg.empty() && !suprimento.empty() && d.SemSuprimento.empty())
    passo(
        "suprimento", [suprimento, fpg](AmbienteLivros& x) { x.ecf.Suprimento("TROCO", suprimento, 50.00, fpg); },
        true);
  if (!fpg.empty() && !sangria.empty())
    passo(
        "sangria", [sangria, fpg](AmbienteLivros& x) { x.ecf.Suprimento("RECOLHE", sangria, 20.00, fpg); }, true);

  passo("redução Z", [](AmbienteLivros& x) { x.ecf.ReducaoZ(); });
  return r;
}

// A step as its clean run saw it.
struct PassoLimpo {
  sim::Livros Antes, Depois;
  // The booking command's write (the line's operation count at it) and the
  // replies before it; 0: the step wrote nothing.
  int OperacaoLancamento = 0, RespostasAntes = 0;
};

// The set's printer refused the step outright (a command its command set
// does not have).
inline bool Recusado(const ResultadoRecibo& r) {
  return r.falhou && (r.invalido || Pos("implementad", r.mensagem) > 0 || Pos("fora da faixa permitida", r.mensagem) > 0);
}

inline ResultadoRecibo RodaPasso(AmbienteLivros& a, const PassoDia& p) {
  OpcoesVarredura op;
  op.Recibo = [&](TVornECF&) { p.Faz(a); };
  return RodaRecibo(sim::FamiliaSimulada{}, op, a.ecf);
}

// Where a fault of that kind hits the step: the booking command's exchange
// (relative to the line's counts before the step; 0: the step gives the
// fault nothing to hit).
inline int PosicaoDaFalha(const PassoLimpo& l, const FalhaVarredura& falha) {
  if (l.OperacaoLancamento == 0) return 0;
  switch (falha.linha) {
    case sim::LinhaScript::TipoFalha::Escrita:
    case sim::LinhaScript::TipoFalha::ByteCorrompido: return l.OperacaoLancamento;
    case sim::LinhaScript::TipoFalha::TimeOutLeitura: return l.OperacaoLancamento + 1;
    case sim::LinhaScript::TipoFalha::RespostaPerdida:
    case sim::LinhaScript::TipoFalha::RespostaCortada: return l.RespostasAntes + 1;
  }
  return 0;
}

// The verdicts of one faulted run of a step.
inline std::vector<std::string> JulgaPassoDia(AmbienteLivros& a, const PassoDia& p, const PassoLimpo& limpo,
                                              const FalhaVarredura& falha, int posicao, int sims) {
  sim::LinhaScript* linha = a.Linha();
  std::vector<sim::Livros> tomadas;
  linha->Falha = falha.linha;
  linha->FalhaNaOperacao =
      (sim::LinhaScript::FalhaDeResposta(falha.linha) ? linha->Respostas : linha->Operacoes) + posicao;
  ResultadoRecibo r;
  const sim::Livros fim = RodaComFalha(a, sims, tomadas, [&] { r = RodaPasso(a, p); });

  std::vector<std::string> v;
  const bool desconhecido = ResultadoDesconhecido(r);
  if (!r.tipoAceito) v.push_back("falha fora da biblioteca: " + r.tipo + ": " + TextoLocal(r.mensagem));
  if (const std::string m = DesconhecidoMalFormado(r); !m.empty()) v.push_back(m);
  const std::string diferencas = DiferencasLivros(fim, limpo.Depois);
  if (!r.falhou && !diferencas.empty())
    v.push_back("a chamada voltou normalmente, mas o ECF não fez o passo como pedido: " + diferencas);
  const std::string feito = PassoFeitoComErro(limpo.Antes, limpo.Depois, fim, r);
  if (!feito.empty()) v.push_back(feito);
  // Half a step (an item booked without its discount) is no step undone
  // either: sent again, its booked half goes twice. A one-call document the
  // library cancelled after a failure was undone, and the caller told.
  if (r.falhou && !desconhecido && !p.UmaChamada && !DiferencasLivros(fim, limpo.Antes).empty() &&
      !DiferencasLivros(fim, limpo.Depois).empty())
    v.push_back("a chamada falhou sem dizer que o resultado é desconhecido, e o ECF fez parte do passo: " +
                DiferencasLivros(limpo.Antes, fim));
  if (p.UmaChamada && r.falhou && fim.Aberto != sim::Livros::Nenhum && !desconhecido)
    v.push_back("a chamada falhou e deixou aberto o documento que abriu (Aberto " + std::to_string(fim.Aberto) +
                "): " + TextoLocal(r.mensagem));
  const std::string excessos = ExcessosLivros(limpo.Antes, fim, limpo.Depois);
  if (!excessos.empty()) v.push_back("passo feito duas vezes: " + excessos);
  const std::string dobrado = DocumentoDobrado(fim, limpo.Antes, limpo.Depois);
  if (!dobrado.empty()) v.push_back("documento com passo feito duas vezes: " + dobrado);
  // No finished document undone but the one a cancel was called for (the
  // one holding the COO the day had when the call began).
  auto desfeito = [&](const sim::Livros& x, const sim::Livros& y) {
    if (p.Cancela && x.COO == limpo.Antes.COO) return;
    if (y.CRZ != x.CRZ) return;  // a Z closes the day: its figures start again
    const std::string t = DocumentoTerminadoDesfeito(x, y);
    if (!t.empty()) v.push_back(t);
  };
  const sim::Livros* antes = &limpo.Antes;
  for (const sim::Livros& l : tomadas) {
    desfeito(*antes, l);
    antes = &l;
  }
  desfeito(*antes, fim);

  // The till is usable again.
  if (r.falhou) {
    try {
      a.ecf.RestauraEstadoLivre();
      a.ecf.AbreCupom();
      a.ecf.VendeItem("7891000900903", "TESTE", a.conjunto.Aliquota, 1, 1.00);
      if (a.Livros().Aberto != sim::Livros::CupomFiscal)
        v.push_back("depois de RestauraEstadoLivre, o cupom novo não abriu no ECF");
    } catch (const std::exception& x) {
      v.push_back("depois de RestauraEstadoLivre, o cupom novo não abriu: " + TextoLocal(x.what()));
    }
  }
  if (!v.empty() && r.falhou) v[0] += " [a falha: " + TextoLocal(r.mensagem) + "]";
  return v;
}

// The files of a folder, to put back before a run: a printer or a driver
// that keeps its state in files (the emulator, DataRegis) finds them as the
// walk did.
struct RetratoPasta {
  std::string pasta;  // empty: nothing to keep
  std::map<std::string, std::string> arquivos;

  void Tira(const std::string& p) {
    pasta = p;
    arquivos.clear();
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec))
      if (e.is_regular_file()) {
        std::ifstream f(e.path(), std::ios::binary);
        arquivos[e.path().string()] = std::string(std::istreambuf_iterator<char>(f), {});
      }
  }
  void Repoe() const {
    if (pasta.empty()) return;
    std::error_code ec;
    std::vector<std::filesystem::path> novos;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec))
      if (e.is_regular_file() && !arquivos.count(e.path().string())) novos.push_back(e.path());
    for (const auto& n : novos) std::filesystem::remove(n, ec);
    for (const auto& [nome, conteudo] : arquivos) {
      std::ofstream f(nome, std::ios::binary | std::ios::trunc);
      f << conteudo;
    }
  }
};

// The clean run of a step: the books before and after it, where its
// booking command falls (the last write before the books first move; the
// first write when none moves them), and its outcome.
struct MedidaPasso {
  PassoLimpo Limpo;
  ResultadoRecibo Resultado;
};

inline MedidaPasso MedePasso(AmbienteLivros& a, const PassoDia& p) {
  sim::LinhaScript* linha = a.Linha();
  MedidaPasso m;
  m.Limpo.Antes = a.Livros();
  const int op0 = linha->Operacoes, resp0 = linha->Respostas;
  struct Escrita {
    int operacao, respostas;
    sim::Livros antes;
  };
  std::vector<Escrita> escritas;
  linha->AntesDeEnviar = [&](const std::string&) {
    escritas.push_back({linha->Operacoes - op0, linha->Respostas - resp0, a.Livros()});
  };
  m.Resultado = RodaPasso(a, p);
  linha->AntesDeEnviar = nullptr;
  a.bancada.Relogio().Dorme(2000);
  m.Limpo.Depois = a.Livros();
  const sim::Livros& antes = m.Limpo.Antes;
  for (size_t w = 0; w < escritas.size(); ++w) {
    const sim::Livros& seguinte = w + 1 < escritas.size() ? escritas[w + 1].antes : m.Limpo.Depois;
    if (DiferencasLivros(escritas[w].antes, antes).empty() && !DiferencasLivros(seguinte, antes).empty()) {
      m.Limpo.OperacaoLancamento = escritas[w].operacao;
      m.Limpo.RespostasAntes = escritas[w].respostas;
      break;
    }
  }
  if (m.Limpo.OperacaoLancamento == 0 && !escritas.empty()) {
    m.Limpo.OperacaoLancamento = escritas.front().operacao;
    m.Limpo.RespostasAntes = escritas.front().respostas;
  }
  return m;
}

// The faulted runs of a step: every fault of the line, the operator
// answering No to the retry question, then Yes. A run whose operator was
// asked nothing is the same run whatever the answer (the day runs in
// simulated time, the same bytes every time): its Yes is not run again.
inline const std::vector<FalhaVarredura>& FalhasDia() {
  using T = sim::LinhaScript::TipoFalha;
  static const std::vector<FalhaVarredura> falhas = {{false, T::Escrita},
                                                     {false, T::ByteCorrompido},
                                                     {false, T::TimeOutLeitura},
                                                     {false, T::RespostaPerdida},
                                                     {false, T::RespostaCortada}};
  return falhas;
}

// One faulted run of step `i`: a printer and a component of their own,
// taken through the day's steps before it as the clean walk took them (the
// day runs in simulated time, so the same bytes cross the line every time),
// then the step with its fault. A run costs the day up to its step: a
// forked copy of the walk would cost less work, but a process costs more
// than a day on a machine whose page tables are dear.
inline std::vector<std::string> ExecucaoDoPasso(const ConjuntoVarredura& conjunto, const std::vector<PassoDia>& passos,
                                                size_t i, const RetratoPasta& retrato, const PassoLimpo& l,
                                                const FalhaVarredura& falha, int posicao, int sims, int& perguntas) {
  retrato.Repoe();
  perguntas = 0;
  try {
    AmbienteLivros b(conjunto, ArquivoLogFalhas());
    b.Prepara();
    for (size_t j = 0; j < i; ++j) {
      RodaPasso(b, passos[j]);
      b.bancada.Relogio().Dorme(2000);
    }
    if (const std::string d = DiferencasLivros(b.Livros(), l.Antes); !d.empty())
      return {"o dia refeito até o passo não chegou aos livros da passagem limpa: " + d};
    std::vector<std::string> r = JulgaPassoDia(b, passos[i], l, falha, posicao, sims);
    perguntas = b.perguntas;
    return r;
  } catch (const std::exception& e) {
    perguntas = 1;  // not known: the Yes runs too
    return {std::string("exceção: ") + TextoLocal(e.what())};
  }
}

// The verdicts of the day on one set (each verdict's Caso names its fault);
// `naoVarrido` says why a set cannot be swept, `avisos` the steps left out.
inline std::vector<Veredicto> VarreDia(const ConjuntoVarredura& conjunto, std::string& naoVarrido,
                                       std::vector<std::string>& avisos) {
  naoVarrido.clear();
  const std::string pastaInicial = PastaPrograma();
  // The clean walk first: the books before and after each step and where
  // its booking command falls.
  std::vector<PassoDia> passos;
  std::vector<MedidaPasso> medidas;
  {
    AmbienteLivros m(conjunto, ArquivoLogFalhas());
    if (!m.Livros().Conhecidos) {
      naoVarrido = "o simulador de " + conjunto.Nome + " ainda não mantém os livros do ECF (sim::Livros)";
      return {};
    }
    // A set whose component cannot pay a receipt runs the day all the same
    // when its driver pays (the payment table is the component's).
    if (!conjunto.Dia.SemDia.empty() && !conjunto.Familia.Bench.PagamentoPeloDriver) {
      naoVarrido = conjunto.Nome + ": " + conjunto.Dia.SemDia;
      return {};
    }
    try {
      m.Prepara();
    } catch (const std::exception& x) {
      return {{"", std::string("a preparação falhou: ") + TextoLocal(x.what())}};
    }
    if (!m.Linha()) return {{"", "nenhuma linha aberta em COM1"}};
    passos = PassosDia(m);
    for (const PassoDia& p : passos) medidas.push_back(MedePasso(m, p));
  }
  // The files of the printer's own folder (the emulator's state, the
  // driver's) as the walk left them: every run starts from them.
  RetratoPasta retrato;
  if (PastaPrograma() != pastaInicial) retrato.Tira(PastaPrograma());
  std::vector<Veredicto> v;
  for (size_t i = 0; i < passos.size(); ++i) {
    const PassoDia& p = passos[i];
    const PassoLimpo& l = medidas[i].Limpo;
    const ResultadoRecibo& r = medidas[i].Resultado;
    if (r.falhou) {
      // A step the set's printer refuses outright (a command its command set
      // does not have) is left out of the day; any other failure of the
      // clean run is a fault of the set.
      if (!Recusado(r) || !DiferencasLivros(l.Antes, l.Depois).empty()) {
        v.push_back({p.Nome, "a execução limpa falhou: " + TextoLocal(r.mensagem)});
        break;
      }
      avisos.push_back(p.Nome + ": " + TextoLocal(r.mensagem));
      continue;
    }
    for (const FalhaVarredura& falha : FalhasDia()) {
      const int posicao = PosicaoDaFalha(l, falha);
      if (posicao == 0) continue;
      for (int sims : {0, 1}) {
        int perguntas = 0;
        for (const std::string& t : ExecucaoDoPasso(conjunto, passos, i, retrato, l, falha, posicao, sims, perguntas))
          v.push_back({p.Nome, std::string(sims ? "tenta" : "desiste") + ": " + t, NomeFalhaVarredura(falha)});
        if (perguntas == 0) break;
      }
    }
  }
  return v;
}

}  // namespace vorn::teste
