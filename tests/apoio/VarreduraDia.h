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
// booking command falls; then once more, and before each step the walk
// forks a child per faulted run, which runs the step with its fault, judges,
// recovers, opens a new receipt and reports its verdicts through a pipe;
// then the walk runs the step itself and goes on. A faulted
// run costs one step, not the day up to it, but a process: the runs a step
// takes are a few of the faults and answers in turn (CasosDia).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  // The faults hit it. A step that repeats one already hit (the opening and
  // items of the later receipts, their plain subtotals, payments and
  // closings) only takes the day to the steps of its own: every faulted run
  // costs a process, and the same command in the same state finds nothing
  // new.
  bool Varre = true;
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
  for (PassoDia& p : r)
    for (const char* repete : {"item a cancelar", "abre cupom 2", "item cupom 2", "pagamento cupom 2", "fecha cupom 2",
                               "abre cupom 3", "item cupom 3", "abre cupom 4", "item cupom 4", "subtotal cupom 4",
                               "pagamento parcial", "abre cupom 5", "item cupom 5", "subtotal cupom 5",
                               "pagamento cupom 5", "fecha cupom 5"})
      if (p.Nome == repete) p.Varre = false;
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
  return r.falhou && (r.invalido || Pos("implementad", r.mensagem) > 0);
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

// The verdicts of one faulted run of a step (run in the child).
inline std::vector<std::string> JulgaPassoDia(AmbienteLivros& a, const PassoDia& p, const PassoLimpo& limpo,
                                              const FalhaVarredura& falha, int posicao, int sims) {
  sim::LinhaScript* linha = a.Linha();
  std::vector<sim::Livros> tomadas;
  linha->AntesDeEnviar = [&](const std::string&) { tomadas.push_back(a.Livros()); };
  linha->Falha = falha.linha;
  linha->FalhaNaOperacao =
      (sim::LinhaScript::FalhaDeResposta(falha.linha) ? linha->Respostas : linha->Operacoes) + posicao;
  a.sims = sims;
  const ResultadoRecibo r = RodaPasso(a, p);
  linha->FalhaNaOperacao = 0;
  a.sims = 0;
  a.bancada.Relogio().Dorme(2000);
  linha->AntesDeEnviar = nullptr;
  const sim::Livros fim = a.Livros();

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

// Runs `corpo` in a forked child and returns what it wrote, line by line; a
// child that dies is a verdict too.
inline std::vector<std::string> NoFilho(const std::function<std::vector<std::string>()>& corpo) {
  int fd[2];
  if (::pipe(fd) != 0) return {"pipe"};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fd[0]);
    ::close(fd[1]);
    return {"fork"};
  }
  if (pid == 0) {
    ::close(fd[0]);
    std::string saida;
    try {
      for (std::string l : corpo()) {
        for (char& c : l)
          if (c == '\n' || c == '\r') c = ' ';
        saida += l + "\n";
      }
    } catch (const std::exception& e) {
      saida += std::string("exceção no filho: ") + e.what() + "\n";
    }
    size_t feito = 0;
    while (feito < saida.size()) {
      const ssize_t w = ::write(fd[1], saida.data() + feito, saida.size() - feito);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      feito += static_cast<size_t>(w);
    }
    ::close(fd[1]);
    ::_exit(0);
  }
  ::close(fd[1]);
  std::string lido;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lido.append(buf, static_cast<size_t>(n));
  }
  ::close(fd[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  std::vector<std::string> r;
  size_t i = 0;
  while (i < lido.size()) {
    const size_t j = lido.find('\n', i);
    r.push_back(lido.substr(i, j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
    r.push_back("o processo do caso terminou mal (estado " + std::to_string(st) + ")");
  return r;
}

// The files of a folder, to put back after a child ran: a printer that keeps
// its state in files (the emulator) shares them with the forked runs.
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

// The books as one line of text and back, for a child to tell its parent
// (fields and map entries apart by control bytes no figure or name holds).
inline std::string TextoDosLivros(const sim::Livros& l) {
  std::string r = l.Conhecidos ? "1" : "0";
  for (int64_t x : {l.COO, l.CCF, l.GNF, l.CRO, l.CRZ, static_cast<int64_t>(l.Aberto), static_cast<int64_t>(l.Itens),
                    static_cast<int64_t>(l.ItensCancelados), l.SubtotalCent, l.PagoCent, l.GrandeTotalCent,
                    l.VendaBrutaCent, l.DescontosCent, l.AcrescimosCent, l.CancelamentosCent, l.NaoFiscalCent,
                    static_cast<int64_t>(l.CuponsCancelados), static_cast<int64_t>(l.NaoFiscaisCancelados)})
    r += "\x1f" + std::to_string(x);
  for (const auto* m : {&l.Totalizadores, &l.PagamentosCent}) {
    r += "\x1e";
    for (const auto& [k, v] : *m) r += k + "\x1d" + std::to_string(v) + "\x1f";
  }
  return r;
}

inline bool LivrosDoTexto(const std::string& t, sim::Livros& l) {
  auto partes = [](const std::string& x, char sep) {
    std::vector<std::string> r;
    size_t i = 0;
    for (size_t j; (j = x.find(sep, i)) != std::string::npos; i = j + 1) r.push_back(x.substr(i, j - i));
    r.push_back(x.substr(i));
    return r;
  };
  const std::vector<std::string> blocos = partes(t, '\x1e');
  if (blocos.size() != 3) return false;
  const std::vector<std::string> c = partes(blocos[0], '\x1f');
  if (c.size() != 19) return false;
  std::vector<int64_t> n;
  for (size_t i = 1; i < c.size(); ++i) n.push_back(std::strtoll(c[i].c_str(), nullptr, 10));
  l = sim::Livros{};
  l.Conhecidos = c[0] == "1";
  l.COO = n[0], l.CCF = n[1], l.GNF = n[2], l.CRO = n[3], l.CRZ = n[4];
  l.Aberto = static_cast<sim::Livros::Documento>(n[5]);
  l.Itens = static_cast<int>(n[6]), l.ItensCancelados = static_cast<int>(n[7]);
  l.SubtotalCent = n[8], l.PagoCent = n[9], l.GrandeTotalCent = n[10], l.VendaBrutaCent = n[11];
  l.DescontosCent = n[12], l.AcrescimosCent = n[13], l.CancelamentosCent = n[14], l.NaoFiscalCent = n[15];
  l.CuponsCancelados = static_cast<int>(n[16]), l.NaoFiscaisCancelados = static_cast<int>(n[17]);
  std::map<std::string, int64_t>* mapas[] = {&l.Totalizadores, &l.PagamentosCent};
  for (int m = 0; m < 2; ++m)
    for (const std::string& e : partes(blocos[1 + m], '\x1f')) {
      const size_t k = e.find('\x1d');
      if (k != std::string::npos) (*mapas[m])[e.substr(0, k)] = std::strtoll(e.c_str() + k + 1, nullptr, 10);
    }
  return true;
}

// The clean run of a step: the books after it, where its booking command falls (the last write before the books first
// move; the first write when none moves them), and its failure.
inline std::vector<std::string> MedePasso(AmbienteLivros& a, const PassoDia& p) {
  sim::LinhaScript* linha = a.Linha();
  const sim::Livros antes = a.Livros();
  const int op0 = linha->Operacoes, resp0 = linha->Respostas;
  struct Escrita {
    int operacao, respostas;
    sim::Livros antes;
  };
  std::vector<Escrita> escritas;
  linha->AntesDeEnviar = [&](const std::string&) {
    escritas.push_back({linha->Operacoes - op0, linha->Respostas - resp0, a.Livros()});
  };
  const ResultadoRecibo r = RodaPasso(a, p);
  linha->AntesDeEnviar = nullptr;
  a.bancada.Relogio().Dorme(2000);
  const sim::Livros depois = a.Livros();
  int operacao = 0, respostas = 0;
  for (size_t w = 0; w < escritas.size(); ++w) {
    const sim::Livros& seguinte = w + 1 < escritas.size() ? escritas[w + 1].antes : depois;
    if (DiferencasLivros(escritas[w].antes, antes).empty() && !DiferencasLivros(seguinte, antes).empty()) {
      operacao = escritas[w].operacao;
      respostas = escritas[w].respostas;
      break;
    }
  }
  if (operacao == 0 && !escritas.empty()) {
    operacao = escritas.front().operacao;
    respostas = escritas.front().respostas;
  }
  return {std::to_string(r.falhou) + " " + std::to_string(Recusado(r)) + " " + std::to_string(operacao) + " " +
              std::to_string(respostas),
          TextoDosLivros(depois), r.mensagem};
}

// The faulted runs of a step: a fault of the line and the operator's answer
// to the retry question. Every run costs a process; the steps take them in
// turn, a few each, from a point that differs between sets, so that each
// set's day meets every one of them on several steps, and the sets meet them
// on different steps. (A Yes where no question comes runs as the No.)
struct CasoDia {
  FalhaVarredura Falha;
  int Sims;  // the retry questions answered Yes
};

inline const std::vector<CasoDia>& CasosDia() {
  using T = sim::LinhaScript::TipoFalha;
  static const std::vector<CasoDia> casos = {
      {{false, T::Escrita}, 0},        {{false, T::RespostaPerdida}, 0}, {{false, T::TimeOutLeitura}, 1},
      {{false, T::ByteCorrompido}, 0}, {{false, T::RespostaCortada}, 1}, {{false, T::TimeOutLeitura}, 0},
      {{false, T::RespostaPerdida}, 1}, {{false, T::RespostaCortada}, 0}};
  return casos;
}
constexpr int CasosPorPasso = 1;

// The verdicts of the day on one set (each verdict's Caso names its fault);
// `naoVarrido` says why a set cannot be swept, `avisos` the steps left out.
inline std::vector<Veredicto> VarreDia(const ConjuntoVarredura& conjunto, std::string& naoVarrido,
                                       std::vector<std::string>& avisos) {
  naoVarrido.clear();
  const std::string pastaInicial = PastaPrograma();
  // The clean walk first: the books after each step and where its booking
  // command falls (a fork per step would cost more than the walk).
  std::vector<std::vector<std::string>> medidas;
  {
    AmbienteLivros m(conjunto, ArquivoLogFalhas());
    if (!m.Livros().Conhecidos) {
      naoVarrido = "o simulador de " + conjunto.Nome + " ainda não mantém os livros do ECF (sim::Livros)";
      return {};
    }
    if (!conjunto.Dia.SemDia.empty()) {
      naoVarrido = conjunto.Nome + ": " + conjunto.Dia.SemDia;
      return {};
    }
    try {
      m.Prepara();
    } catch (const std::exception& x) {
      return {{"", std::string("a preparação falhou: ") + TextoLocal(x.what())}};
    }
    if (!m.Linha()) return {{"", "nenhuma linha aberta em COM1"}};
    for (const PassoDia& p : PassosDia(m)) {
      if (p.Varre) {
        medidas.push_back(MedePasso(m, p));
      } else {
        RodaPasso(m, p);
        m.bancada.Relogio().Dorme(2000);
        medidas.emplace_back();
      }
    }
  }
  AmbienteLivros a(conjunto, ArquivoLogFalhas());
  try {
    a.Prepara();
  } catch (const std::exception& x) {
    return {{"", std::string("a preparação falhou: ") + TextoLocal(x.what())}};
  }
  if (!a.Linha()) return {{"", "nenhuma linha aberta em COM1"}};
  // A printer that keeps its state in files (the emulator) shares them with
  // the children: they are put back after each one.
  RetratoPasta retrato;
  const bool pastaPropria = PastaPrograma() != pastaInicial;
  std::vector<Veredicto> v;
  int proximoCaso = 0;
  for (unsigned char c : conjunto.Nome) proximoCaso += c;
  const std::vector<PassoDia> passos = PassosDia(a);
  if (passos.size() != medidas.size()) return {{"", "o dia mudou entre as duas passagens"}};
  for (size_t i = 0; i < passos.size(); ++i) {
    const PassoDia& p = passos[i];
    if (!p.Varre) {
      const sim::Livros antes = a.Livros();
      const ResultadoRecibo r = RodaPasso(a, p);
      a.bancada.Relogio().Dorme(2000);
      if (r.falhou) {
        if (!Recusado(r) || !DiferencasLivros(antes, a.Livros()).empty()) {
          v.push_back({p.Nome, "a execução limpa falhou: " + TextoLocal(r.mensagem)});
          break;
        }
        avisos.push_back(p.Nome + ": " + TextoLocal(r.mensagem));
      }
      continue;
    }
    if (pastaPropria) retrato.Tira(PastaPrograma());
    PassoLimpo l;
    l.Antes = a.Livros();
    const std::vector<std::string>& medida = medidas[i];
    int falhou = 0, recusado = 0;
    if (medida.size() < 3 ||
        std::sscanf(medida[0].c_str(), "%d %d %d %d", &falhou, &recusado, &l.OperacaoLancamento,
                    &l.RespostasAntes) != 4 ||
        !LivrosDoTexto(medida[1], l.Depois)) {
      v.push_back({p.Nome, "a execução limpa não se mediu: " + (medida.empty() ? std::string() : medida.back())});
      break;
    }
    if (falhou) {
      // A step the set's printer refuses outright (a command its command set
      // does not have) is left out of the day; any other failure of the
      // clean run is a fault of the set.
      if (!recusado || !DiferencasLivros(l.Antes, l.Depois).empty()) {
        v.push_back({p.Nome, "a execução limpa falhou: " + TextoLocal(medida[2])});
        break;
      }
      avisos.push_back(p.Nome + ": " + TextoLocal(medida[2]));
      continue;
    }
    for (int k = 0; k < CasosPorPasso; ++k) {
      const CasoDia& caso = CasosDia()[static_cast<size_t>(proximoCaso++) % CasosDia().size()];
      const int posicao = PosicaoDaFalha(l, caso.Falha);
      if (posicao == 0) continue;
      std::vector<std::string> filho =
          NoFilho([&] { return JulgaPassoDia(a, p, l, caso.Falha, posicao, caso.Sims); });
      retrato.Repoe();
      for (const std::string& t : filho)
        v.push_back({p.Nome, std::string(caso.Sims ? "tenta" : "desiste") + ": " + t, NomeFalhaVarredura(caso.Falha)});
    }
    // The walk goes on cleanly, as the measuring walk did.
    const ResultadoRecibo r = RodaPasso(a, p);
    a.bancada.Relogio().Dorme(2000);
    const std::string divergiu = DiferencasLivros(a.Livros(), l.Depois);
    if (r.falhou || !divergiu.empty()) {
      v.push_back({p.Nome, "a passagem divergiu da medida: " +
                               (r.falhou ? TextoLocal(r.mensagem) : divergiu)});
      break;
    }
  }
  return v;
}

}  // namespace vorn::teste
