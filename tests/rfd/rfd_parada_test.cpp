// The program stopped dead (SIGKILL) at each write step of the RFD writer in
// turn, in a day on the simulated Bematech printer: after every append, every
// temporary copy of a state file, every rename and every removal, and inside
// the steps too: at the start of a state write and half-way through an
// append (a torn line). The day runs in a child process that reaches the
// printer through a pseudo-terminal; the printer lives in this process, so
// it keeps what it booked. The program then restarts on the same folder and
// printer, and either cancels what the printer holds open or finishes it
// (pays what is left and closes it), makes the Z if the day still needs it,
// and the next day's activation builds the day file if the stop left it
// unbuilt. The day file must hold every item, every receipt and every
// payment of a receipt the printer booked exactly once, with the printer's
// figures and cancellation marks, and nothing else; and the reduction's E16
// "RZ" record exactly once.
//
// Each stop point costs a day up to it and a restart: the points are the
// steps a run of the day without a stop counts, dealt to several shards, each
// a CTest test of its own (they run side by side); within a shard, the day
// of each point runs in a process forked before the printer's thread starts
// (no new program, no second start of the test framework).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

using namespace vorn;

namespace {

constexpr int Porta = 8;  // COM8 is mapped to the printer's pseudo-terminal

struct Impressora {
  Impressora() {
    imp.ConfiguraNovaGeracaoTermica();
    // Real time here: nothing waits for paper.
    docs.MsImpressaoDocumento = 0;
    tabelas.MsLeituraX = 0;
    tabelas.MsReducaoZ = 0;
    // and the end-of-printing poll finds the paper done at once.
    auto status = imp.Comandos["\x13"];
    imp.Comandos["\x13"] = [this, status](const std::string& cmd) {
      imp.ImprimindoAteMs = 0;
      return status(cmd);
    };
  }
  sim::SimBematech imp;
  sim::SimBematechDocumentos docs{imp};
  sim::SimBematechTabelas tabelas{imp, docs};
};

// One day: a folder, a printer and its pseudo-terminal.
struct Dia {
  Dia() {
    pty = std::make_unique<sim::SimPty>(&impressora.imp);
    pty->MapeiaCOM(Porta);
    const std::string dirECF = pasta / "RFD/00000123.456";
    std::filesystem::create_directories(dirECF);
    GravaArquivoAtomico(dirECF + "/VornRFD.ini",
                        "[ECF]\r\nDiaMov=20261214\r\nCROAtual=1\r\nRFDID=BE6\r\n"
                        "VersaoAtoCotepe=PC5207 01.00.00\r\nDataHoraSwBasico=20250601120000\r\n"
                        "[CONTRIBUINTE]\r\nNome=MERCADO EXEMPLO LTDA\r\nCNPJ=12345678000195\r\n"
                        "IE=123456789110\r\nEndereco=RUA DAS FLORES, 10\r\nNumUsuario=1\r\n"
                        "DataHoraCadastro=20260101080000\r\nCROCadastro=1\r\nGTCadastro=0\r\n");
  }
  ~Dia() { pty.reset(); }  // the printer's thread ends before the printer
  std::string DirRFD() const { return pasta / "RFD"; }
  std::string DirECF() const { return pasta / "RFD/00000123.456"; }

  sim::PastaTemporaria pasta;
  Impressora impressora;
  std::unique_ptr<sim::SimPty> pty;
};

// The application: a component and its writer on the day's folder.
struct Programa {
  explicit Programa(const Dia& d) : Programa(d.DirRFD()) {}
  explicit Programa(const std::string& dirRFD) {
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfBematech);
    ecf->SetPorta("COM" + std::to_string(Porta));
    ecf->SetReTentar(false);
    ecf->SetTimeOut(3);
    ecf->SetIntervaloAposComando(0);
    if (const char* log = std::getenv("VORN_PARADA_LOG")) ecf->SetArqLOG(log);
    rfd = std::make_unique<TVornRFD>();
    rfd->SetDirRFD(dirRFD);
    rfd->SetIgnoraEcfMfd(false);
    rfd->SetSH_CNPJ("11222333000181");
    rfd->SetSH_RazaoSocial("SOFTWARE HOUSE LTDA");
    rfd->SetSH_NomeAplicativo("CAIXA");
    rfd->SetSH_VersaoAplicativo("2.0");
    rfd->OnCalcEAD = [](const std::string&, std::string& ead) { ead = "0123456789ABCDEF"; };
    rfd->SetECF(ecf.get());
  }
  ~Programa() {
    try {
      ecf->Desativar();
    } catch (...) {
    }
    rfd.reset();
  }
  std::unique_ptr<TVornECF> ecf;
  std::unique_ptr<TVornRFD> rfd;
};

// The day the child runs: receipts with a cancelled item, one cancelled while
// open, a non-fiscal receipt, one cancelled once finished, and the Z.
void Jornada(TVornECF& ecf) {
  ecf.Ativar();
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 2, 10.50);
  ecf.VendeItem("2", "FEIJAO", "02", 1, 7.99);
  ecf.VendeItem("3", "LEITE", "01", 3, 1.00);
  // Prices and quantities the printer takes with three decimals, whose
  // totals it rounds or truncates to the cent.
  ecf.VendeItem("9", "QUEIJO", "01", 0.333, 10.99);
  ecf.CancelaItemVendido(2);
  ecf.SubtotalizaCupom(0);
  ecf.EfetuaPagamento("01", 30.00);
  ecf.FechaCupom();

  ecf.AbreCupom();
  ecf.VendeItem("4", "CAFE", "01", 1, 12.00);
  ecf.VendeItem("5", "PAO", "02", 2, 0.75);
  ecf.CancelaCupom();

  ecf.AbreNaoFiscal();
  ecf.RegistraItemNaoFiscal("01", 10.00);
  ecf.SubtotalizaNaoFiscal();
  ecf.EfetuaPagamentoNaoFiscal("01", 10.00);
  ecf.FechaNaoFiscal();

  // A receipt cancelled once finished.
  ecf.AbreCupom();
  ecf.VendeItem("8", "SAL", "01", 1, 3.00);
  ecf.SubtotalizaCupom(0);
  ecf.EfetuaPagamento("01", 5.00);
  ecf.FechaCupom();
  ecf.CancelaCupom();

  ecf.AbreCupom();
  ecf.VendeItem("6", "AGUA", "01", 2, 2.00);
  ecf.VendeItem("7", "BALA", "02", 1, 1.50);
  ecf.VendeItem("10", "AZEITE", "01", 1.5, 2.675);
  ecf.SubtotalizaCupom(0);
  ecf.EfetuaPagamento("01", 10.00);
  ecf.FechaCupom();

  ecf.ReducaoZ();
}

enum class Fim { Morto, Completo, Falhou };

// Reads a whole pipe.
std::string LeCanal(int fd) {
  std::string r;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) r.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return r;
}

void EscreveCanal(int fd, const std::string& texto) {
  for (size_t feito = 0; feito < texto.size();) {
    const ssize_t w = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    feito += static_cast<size_t>(w);
  }
  ::close(fd);
}

// The program's side, in a process forked before the printer's thread
// started (so it copies no lock the thread holds): it waits for the
// printer's pseudo-terminal and the registry folder, runs the day, and kills
// itself after write step `passo` under that folder (1-based; 0 never). It
// tells how many steps it saw, when it ran to the end.
[[noreturn]] void RodaODia(int entrada, int saida, int passo) {
  const std::string dados = LeCanal(entrada);
  const size_t fim = dados.find('\n');
  if (fim == std::string::npos) ::_exit(3);
  const std::string terminal = dados.substr(0, fim);
  const std::string pasta = dados.substr(fim + 1);
  ::setenv(("VORN_COM" + std::to_string(Porta)).c_str(), terminal.c_str(), 1);
  int vistos = 0;
  auto talvezPare = [&](const std::string& onde) {
    if (++vistos == passo) {
      if (std::getenv("VORN_PARADA_DEBUG")) std::fprintf(stderr, "stop %d: %s\n", passo, onde.c_str());
      ::kill(::getpid(), SIGKILL);
    }
  };
  // After each step under the folder...
  DefineAposPassoDeArquivo([&](const std::string& p, const std::string& arquivo) {
    if (arquivo.rfind(pasta, 0) == 0) talvezPare(p + " " + arquivo);
  });
  // ...and inside the writer's steps: at the start of a state write, and
  // half-way through an append.
  rfd::DefineFalhaInjetada([&](const std::string& p) { talvezPare("inside " + p); });
  try {
    Programa p(pasta);
    Jornada(*p.ecf);
  } catch (const std::exception& e) {
    if (std::getenv("VORN_PARADA_DEBUG")) std::fprintf(stderr, "the day failed: %s\n", e.what());
    ::_exit(2);
  }
  DefineAposPassoDeArquivo(nullptr);
  rfd::DefineFalhaInjetada(nullptr);
  EscreveCanal(saida, std::to_string(vistos));
  ::_exit(0);
}

// A day on its own folder and printer, its program stopped after `passo`.
// Returns how it ended; `passos` gets the steps of a day that ran to its end.
Fim RodaAtePasso(std::unique_ptr<Dia>& d, int passo, int* passos = nullptr) {
  int ida[2], volta[2];
  if (::pipe(ida) != 0) return Fim::Falhou;
  if (::pipe(volta) != 0) return Fim::Falhou;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return Fim::Falhou;
  if (pid == 0) {
    ::close(ida[1]);
    ::close(volta[0]);
    RodaODia(ida[0], volta[1], passo);
  }
  ::close(ida[0]);
  ::close(volta[1]);
  d = std::make_unique<Dia>();
  EscreveCanal(ida[1], d->pty->NomeEscravo() + "\n" + d->DirRFD());
  const std::string contados = LeCanal(volta[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) return Fim::Morto;
  if (WIFEXITED(st) && WEXITSTATUS(st) == 0) {
    if (passos) *passos = std::atoi(contados.c_str());
    return Fim::Completo;
  }
  return Fim::Falhou;
}

// What the restarted program does with a fiscal receipt the printer holds
// open: cancels it, or finishes it.
enum class Retomada { Cancela, Conclui };

// The program comes back: it ends what the printer holds open, makes the Z if
// the day still needs it; the next day's activation then closes the day.
void TerminaODia(Dia& d, Retomada retomada) {
  {
    Programa p(d);
    p.ecf->Ativar();
    sim::SimBematechDocumentos::Documento aberto;
    bool reduzido, subtotalizado, vendido = false;
    int64_t falta;
    {
      auto trava = d.pty->Trava();
      aberto = d.impressora.docs.Aberto;
      reduzido = d.impressora.tabelas.CRZ > 0;
      const auto& atual = d.impressora.docs.Atual;
      subtotalizado = atual.Subtotalizado;
      for (const auto& it : atual.Itens) vendido = vendido || !it.Cancelado;
      falta = atual.Total() - atual.TotalPago();
    }
    using Doc = sim::SimBematechDocumentos::Documento;
    // A receipt with nothing sold cannot be finished: it is cancelled.
    const bool conclui = retomada == Retomada::Conclui && vendido;
    if (aberto == Doc::CupomFiscal && !conclui) p.ecf->CancelaCupom();
    if (aberto == Doc::CupomFiscal && conclui) {
      if (!subtotalizado) p.ecf->SubtotalizaCupom(0);
      if (falta > 0) p.ecf->EfetuaPagamento("02", static_cast<double>(falta) / 100);
      p.ecf->FechaCupom();
    }
    if (aberto == Doc::NaoFiscal) p.ecf->CancelaNaoFiscal();
    if (!reduzido) p.ecf->ReducaoZ();
  }
  {
    auto trava = d.pty->Trava();
    d.impressora.imp.DataHora = "151226080000";
  }
  Programa p(d);
  p.ecf->Ativar();
}

// (COO, item number, cancelled)
using Item = std::tuple<int, int, bool>;

std::map<Item, int> ItensDaImpressora(Dia& d) {
  std::map<Item, int> r;
  auto trava = d.pty->Trava();
  for (const auto& c : d.impressora.docs.Cupons) {
    if (c.NaoFiscal) continue;
    for (const auto& it : c.Itens) ++r[Item{c.COO, it.Numero, it.Cancelado}];
  }
  return r;
}

// The day files under the printer's folder (the logs' folder aside).
std::vector<std::string> ArquivosDoDia(const Dia& d) {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.DirECF())) {
    if (!e.is_regular_file() || e.path().parent_path().filename() == "log") continue;
    // Settings, Z data, and the temporary copy a stop left behind.
    if (e.path().extension() == ".ini" || e.path().filename().string()[0] == '.') continue;
    r.push_back(e.path().string());
  }
  return r;
}

std::map<Item, int> ItensDoArquivo(const std::string& texto) {
  std::map<Item, int> r;
  for (const std::string& l : LinhasDeTexto(texto)) {
    if (l.rfind("E15", 0) != 0) continue;
    // The body follows the type and the 43-character prefix.
    const std::string corpo = l.substr(3 + 43);
    ++r[Item{static_cast<int>(StrToInt(corpo.substr(0, 6))), static_cast<int>(StrToInt(corpo.substr(12, 3))),
             corpo.substr(184, 1) == "S"}];
  }
  return r;
}

std::string Descreve(const std::map<Item, int>& m) {
  std::string s;
  for (const auto& [k, n] : m)
    s += "(" + std::to_string(std::get<0>(k)) + "," + std::to_string(std::get<1>(k)) + (std::get<2>(k) ? ",S" : ",N") +
         ")x" + std::to_string(n) + " ";
  return s;
}

// (COO, cancelled, net total in cents) of each receipt
using CupomParada = std::tuple<int, bool, int64_t>;
// (COO, description, value in cents) of each payment of a fiscal receipt
using PagamentoParada = std::tuple<int, std::string, int64_t>;

std::string TextoParada(bool v) { return v ? "S" : "N"; }
std::string TextoParada(int v) { return std::to_string(v); }
std::string TextoParada(int64_t v) { return std::to_string(v); }
std::string TextoParada(const std::string& v) { return v; }

template <class T>
std::string DescreveLista(const std::map<T, int>& m) {
  std::string s;
  for (const auto& [k, n] : m) {
    s += "(";
    std::apply([&](const auto&... c) { ((s += TextoParada(c) + ","), ...); }, k);
    s += ")x" + std::to_string(n) + " ";
  }
  return s;
}

void ReceitasDaImpressora(Dia& d, std::map<CupomParada, int>& cupons, std::map<PagamentoParada, int>& pagamentos) {
  auto trava = d.pty->Trava();
  const auto& docs = d.impressora.docs;
  for (const auto& c : docs.Cupons) {
    if (c.NaoFiscal) {
      // A non-fiscal receipt's payments are recorded as they happen; one the
      // restart cancelled is left out (what it took before is not judged).
      if (!c.Cancelado)
        for (const auto& pg : c.Pagamentos) {
          std::string descricao = pg.Codigo;
          for (const auto& f : docs.FormasPagamento)
            if (f.Codigo == pg.Codigo) descricao = f.Descricao;
          ++pagamentos[PagamentoParada{c.COO, descricao, pg.Valor}];
        }
      continue;
    }
    ++cupons[CupomParada{c.COO, c.Cancelado, c.Total()}];
    // The printer books a receipt's payments (its totals by method) when it
    // closes the receipt; a cancelled one's are not in its books.
    if (c.Cancelado) continue;
    for (const auto& pg : c.Pagamentos) {
      std::string descricao = pg.Codigo;
      for (const auto& f : docs.FormasPagamento)
        if (f.Codigo == pg.Codigo) descricao = f.Descricao;
      ++pagamentos[PagamentoParada{c.COO, descricao, pg.Valor}];
    }
  }
}

void ReceitasDoArquivo(const std::string& texto, const std::map<CupomParada, int>& daImpressora,
                       const std::set<int>& naoFiscaisFechados, std::map<CupomParada, int>& cupons,
                       std::map<PagamentoParada, int>& pagamentos) {
  std::map<int, bool> fiscais;
  for (const auto& [c, n] : daImpressora)
    if (!std::get<1>(c)) fiscais[std::get<0>(c)] = true;
  for (int coo : naoFiscaisFechados) fiscais[coo] = true;
  for (const std::string& l : LinhasDeTexto(texto)) {
    if (l.size() < 3 + 43) continue;
    const std::string corpo = l.substr(3 + 43);
    if (l.rfind("E14", 0) == 0)
      ++cupons[CupomParada{static_cast<int>(StrToInt(corpo.substr(6, 6))), corpo.substr(76, 1) == "S",
                     StrToInt(corpo.substr(62, 14))}];
    if (l.rfind("E21", 0) == 0) {
      const int coo = static_cast<int>(StrToInt(corpo.substr(0, 6)));
      // Those of cancelled receipts are not in the printer's books.
      if (!fiscais.count(coo)) continue;
      ++pagamentos[PagamentoParada{coo, Trim(corpo.substr(18, 15)), StrToInt(corpo.substr(33, 13))}];
    }
  }
}

// What is wrong with the day file, "" when nothing.
std::string ConfereODia(Dia& d) {
  const std::vector<std::string> arquivos = ArquivosDoDia(d);
  if (arquivos.size() != 1) return std::to_string(arquivos.size()) + " day files";
  std::string texto;
  if (!LeArquivo(arquivos[0], texto)) return "unreadable day file";
  const std::string impressora = Descreve(ItensDaImpressora(d));
  const std::string arquivo = Descreve(ItensDoArquivo(texto));
  if (arquivo != impressora) return "items of the day file: " + arquivo + "\n  booked by the printer: " + impressora;
  std::map<CupomParada, int> cuponsImpressora, cuponsArquivo;
  std::map<PagamentoParada, int> pagamentosImpressora, pagamentosArquivo;
  ReceitasDaImpressora(d, cuponsImpressora, pagamentosImpressora);
  std::set<int> naoFiscaisFechados;
  {
    auto trava = d.pty->Trava();
    for (const auto& c : d.impressora.docs.Cupons)
      if (c.NaoFiscal && !c.Cancelado) naoFiscaisFechados.insert(c.COO);
  }
  ReceitasDoArquivo(texto, cuponsImpressora, naoFiscaisFechados, cuponsArquivo, pagamentosArquivo);
  if (cuponsArquivo != cuponsImpressora)
    return "receipts of the day file: " + DescreveLista(cuponsArquivo) +
           "\n  booked by the printer: " + DescreveLista(cuponsImpressora);
  if (pagamentosArquivo != pagamentosImpressora)
    return "payments of the day file: " + DescreveLista(pagamentosArquivo) +
           "\n  booked by the printer: " + DescreveLista(pagamentosImpressora);
  // The reduction's record once, with the printer's counter; no other
  // document recorded twice (the same counters and type).
  int64_t crz = 0;
  {
    auto trava = d.pty->Trava();
    crz = d.impressora.tabelas.CRZ;
  }
  int rz = 0;
  std::set<std::string> documentos;
  for (const std::string& l : LinhasDeTexto(texto)) {
    if (l.rfind("E16", 0) != 0 || l.size() < 3 + 43 + 30) continue;
    const std::string corpo = l.substr(3 + 43);
    if (corpo.substr(28, 2) == "RZ") {
      ++rz;
      if (StrToInt(corpo.substr(22, 6)) != crz) return "E16 RZ of CRZ " + corpo.substr(22, 6);
    }
    if (!documentos.insert(corpo.substr(0, 30)).second) return "E16 recorded twice: " + corpo;
  }
  if (rz != 1) return std::to_string(rz) + " E16 RZ records";
  // Nothing of the day waits for another day file.
  const std::string log = d.DirECF() + "/log/";
  for (const char* f : {"e14.txt", "e15.txt", "e21.txt", "cupom.ini", "cupom.jnl"}) {
    std::string resto;
    if (LeArquivo(log + f, resto) && !resto.empty()) return std::string("left in the logs: ") + f;
  }
  return {};
}

// One stop, in a process of its own (its own folder, printer and
// pseudo-terminal): the day stopped at `passo`, the restart, the check.
struct Parada {
  int passo = 0;
  pid_t pid = -1;
  int leitura = -1;  // the pipe its verdict comes through
};

constexpr int CodigoCompleto = 10;  // the day ran to its end without a stop

Parada IniciaParada(int passo, Retomada retomada) {
  Parada p;
  p.passo = passo;
  int canal[2];
  if (::pipe(canal) != 0) return p;
  std::fflush(nullptr);
  p.pid = ::fork();
  if (p.pid == 0) {
    ::close(canal[0]);
    std::string falha;
    int rc = 0;
    {
      std::unique_ptr<Dia> d;
      const Fim fim = RodaAtePasso(d, passo);
      try {
        if (fim == Fim::Falhou || !d) {
          falha = "the day failed before its stop";
        } else {
          TerminaODia(*d, retomada);
          falha = ConfereODia(*d);
        }
      } catch (const std::exception& e) {
        falha = std::string("restart: ") + e.what();
      }
      rc = !falha.empty() ? 1 : (fim == Fim::Completo ? CodigoCompleto : 0);
    }  // the folder goes here
    EscreveCanal(canal[1], falha);
    ::_exit(rc);
  }
  ::close(canal[1]);
  p.leitura = canal[0];
  return p;
}

// Waits for a stop's process: its exit code and what it said.
int TerminaParada(Parada& p, std::string& falha) {
  falha = LeCanal(p.leitura);
  int st = 0;
  while (::waitpid(p.pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The steps of the whole day: a run without a stop counts them (in a process
// of its own, as every stop). Every one of them is a stop point.
int PassosDoDia() {
  int canal[2];
  if (::pipe(canal) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(canal[0]);
    int passos = -1;
    {
      std::unique_ptr<Dia> d;
      if (RodaAtePasso(d, 0, &passos) != Fim::Completo) passos = -1;
    }
    EscreveCanal(canal[1], std::to_string(passos));
    ::_exit(0);
  }
  ::close(canal[1]);
  const std::string r = LeCanal(canal[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return r.empty() ? -1 : std::atoi(r.c_str());
}

// The stop points are dealt to this many shards, each a CTest test.
constexpr int Fatias = 6;

struct CasoParada {
  Retomada retomada;
  int fatia;  // 0-based
};

class RFDParada : public ::testing::TestWithParam<CasoParada> {};

TEST_P(RFDParada, MortoEmCadaPassoDoEscritor) {
  const CasoParada caso = GetParam();
  const int passos = PassosDoDia();
  ASSERT_GT(passos, 0) << "the day without a stop failed";
  ASSERT_LT(passos, 1000) << "the day never ends";
  // A few stops at a time: each waits mostly on its pseudo-terminal.
  constexpr size_t Simultaneas = 3;
  std::vector<int> pontos;
  for (int n = 1 + caso.fatia; n <= passos; n += Fatias) pontos.push_back(n);
  size_t proximo = 0;
  int mortes = 0;
  std::deque<Parada> correndo;
  while (proximo < pontos.size() || !correndo.empty()) {
    while (proximo < pontos.size() && correndo.size() < Simultaneas) {
      correndo.push_back(IniciaParada(pontos[proximo++], caso.retomada));
      ASSERT_GT(correndo.back().pid, 0) << "fork";
    }
    Parada p = correndo.front();
    correndo.pop_front();
    std::string falha;
    const int rc = TerminaParada(p, falha);
    EXPECT_EQ(rc, 0) << "stopped after write step " << p.passo << " of " << passos << ": " << falha;
    if (rc == 0) ++mortes;
  }
  // Every point of the shard stopped the day.
  EXPECT_EQ(mortes, static_cast<int>(pontos.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Paradas, RFDParada,
    ::testing::ValuesIn([] {
      std::vector<CasoParada> casos;
      for (const Retomada r : {Retomada::Cancela, Retomada::Conclui})
        for (int f = 0; f < Fatias; ++f) casos.push_back({r, f});
      return casos;
    }()),
    [](const ::testing::TestParamInfo<CasoParada>& i) {
      return std::string(i.param.retomada == Retomada::Cancela ? "Cancela" : "Conclui") + "_" +
             std::to_string(i.param.fatia + 1) + "de" + std::to_string(Fatias);
    });

}  // namespace
