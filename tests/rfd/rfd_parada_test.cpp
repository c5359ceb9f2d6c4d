// The program stopped dead at each write step of the RFD writer in turn: after
// every append, every temporary copy of a state file, every rename and every
// removal under the writer's folder, and inside the steps too: at the start
// of a state write and half-way through an append (a torn line). The
// program then restarts on the folder as the stop left it and on the printer
// as it stood, and either cancels what the printer holds open or finishes it
// (pays what is left and closes it), makes the Z if the day still needs it,
// and the next day's activation builds the day file if the stop left it
// unbuilt. The day file must be the printer's books: every receipt, item and
// payment the printer booked exactly once, with its figures and cancellation
// marks, and the reduction's E16 "RZ" record exactly once; nothing of the
// day left in the logs.
//
// Every step of a day is a stop point, the driver's own state writes
// included, on four families, and a sample of them on every other family the
// writer records, each day run once in this process on the scripted line in
// simulated time to find the stop points, then replayed up to each of them
// (RFDParada). A small fixed sample of the points on Bematech is
// stopped for real: a program of its own, killed, over a pseudo-terminal in
// real time (RFDParadaReal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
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
#include "rfd/DiaSeguinteRFD.h"
#include "rfd/VarreduraRFD.h"
#include "sim/DiaInteiro.h"
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/daruma/SimDaruma.h"
#include "sim/dataregis/SimDataRegis.h"
#include "sim/epson/SimEpson.h"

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

// The real thing, on a small fixed sample of the points: the program is a
// process of its own that reaches the printer through a pseudo-terminal, and
// it is killed (SIGKILL) after the chosen step.
TEST(RFDParadaReal, ProcessoMortoNaPortaDeVerdade) {
  const int passos = PassosDoDia();
  ASSERT_GT(passos, 0) << "the day without a stop failed";
  ASSERT_LT(passos, 1000) << "the day never ends";
  // The first step, two inside the day, the last; each restart mode meets
  // half of them.
  const std::vector<std::pair<int, Retomada>> pontos = {{1, Retomada::Cancela},
                                                        {passos / 3, Retomada::Conclui},
                                                        {2 * passos / 3, Retomada::Cancela},
                                                        {passos, Retomada::Conclui}};
  // A few stops at a time: each waits mostly on its pseudo-terminal.
  constexpr size_t Simultaneas = 2;
  size_t proximo = 0;
  std::deque<Parada> correndo;
  while (proximo < pontos.size() || !correndo.empty()) {
    while (proximo < pontos.size() && correndo.size() < Simultaneas) {
      correndo.push_back(IniciaParada(pontos[proximo].first, pontos[proximo].second));
      ++proximo;
      ASSERT_GT(correndo.back().pid, 0) << "fork";
    }
    Parada p = correndo.front();
    correndo.pop_front();
    std::string falha;
    const int rc = TerminaParada(p, falha);
    EXPECT_EQ(rc, 0) << "killed after write step " << p.passo << " of " << passos << ": " << falha;
  }
}


// ---- every write step, in simulated time, on every family ----
//
// The day runs once per family in this process, on the scripted line in
// simulated time, its hooks only noting each write step under the day's
// folders and which of them this shard stops at. Then, for each such stop
// (and each restart mode it needs), the day is replayed from the start on a
// fresh printer, component and folders, up to that step: there the hook
// copies the folders as the disk holds them at that instant and restarts on
// the copy with the replayed printer as the stop left it, then leaves the
// replayed day by an exception of its own. The old component is never used
// again; whatever it does while that exception unwinds touches only its own
// printer and folders, which are thrown away. The replay must reach the very
// state the first walk saw at that step.

// The families the stops run on, the command set of each, and how many shards
// (CTest tests) its stop points are dealt to. One family a line: the build
// reads this table to name the shards. Each family stops at every distinct
// state its day leaves, the driver's own state writes among them: each stop
// costs a replay of the day up to it. Urano, SwedaSTX and the emulator give
// no movement date, so the writer does not record them.
struct FamiliaParada {
  const char* nome;      // the shards' name
  const char* conjunto;  // the set, as the whole day registers it
  int fatias;
};
const FamiliaParada FamiliasParada[] = {
    {"Bematech", "bematech", 3},
    {"BematechAntiga", "bematech antiga", 1},
    {"Epson", "epson", 3},
    {"DataRegis", "dataregis 05", 6},
    {"Daruma", "daruma", 3},
    {"DataRegisAntiga", "dataregis 03", 3},
    {"Schalter", "schalter", 2},
    {"SchalterAntiga", "schalter 2.04", 2},
    {"Yanco", "yanco", 2},
    {"ICash", "icash", 1},
    {"Mecaf", "mecaf", 2},
    {"NCR", "ncr", 1},
    {"Quattro", "quattro", 1},
    {"FiscNET", "fiscnet", 1},
    {"Sweda", "sweda c", 1},
};

// A stop point of this shard, as the first walk of the day found it.
struct ParadaDoDia {
  int passo = 0;
  std::string onde;   // the step, as its hook named it
  size_t estado = 0;  // EstadoDaParada there: a replay must reach it
};

// What a stop needs of the day, and what the test gathers.
struct EstadoDiaParada {
  const teste::ConjuntoVarredura* conjunto = nullptr;
  const sim::ConjuntoDia* dia = nullptr;
  teste::AmbienteVarreduraRFD* amb = nullptr;
  std::string pasta;  // the day's folder (the writer's DirRFD)
  // The program's own folder, where a driver keeps its state between runs:
  // the program's disk as much as the day's folder.
  std::string pastaPrograma;
  int64_t crzInicio = -1, ccfInicio = -1;
  std::string diaMov;  // AAAAMMDD
  // The printer's books just before the day's Z (taken by the day).
  bool temAntesZ = false;
  sim::Livros antesZ;
  int fatia = 0, fatias = 1;  // this shard stops where (step - 1) % fatias == fatia
  int passo = 0;              // write steps so far
  int paradas = 0;            // stops made
  // The distinct states a stop can leave: what the disk holds and where the
  // printer stands (EstadoDaParada). A step that leaves one already seen restarts exactly as
  // that one did (the restart reads nothing else), and is judged there.
  std::map<size_t, int> estados;  // state -> the first step that left it
  int estadosDistintos = 0;
  // The files whose stray temporary copy a stop of the day has left.
  std::set<std::string> temporariosJulgados;
  int repetidos = 0;  // steps whose state an earlier step left
  std::vector<ParadaDoDia> pontos;       // where this shard stops
  std::map<int, std::string> vereditos;  // by step: what was wrong ("" nothing)

  // A replay of the day up to one stop (no `alvo`: the first walk).
  const ParadaDoDia* alvo = nullptr;
  Retomada retomada = Retomada::Cancela;
  int passoRefeito = 0;      // write steps of the replay so far
  bool abandonado = false;   // the stop was made: the old component is done
  bool diferente = false;    // the replay did not reach the first walk's state
  bool doisModos = false;    // the printer at the stop holds a receipt with a sale
  bool retomando = false;    // the restart runs: the hooks do nothing
  std::string veredito;      // the restart's, "" nothing wrong
  std::string falhaDaCopia;  // the folders could not be copied
  std::vector<std::string> copias;  // the folders the restarts ran on
};

// Faults the stops found that are not mended yet (in drivers or in the writer
// that other work mends): the family, the step that shows it (0: any step of
// the family), a mark its verdict carries and what it is. That stop is
// reported, not failed, while its verdict carries the mark, and a shard whose
// only verdicts are such faults is reported skipped with them; a shard where
// the fault no longer shows fails, until the fault leaves this table.
struct FaltaEmAbertoParada {
  const char* familia;
  int passo;
  const char* marca;
  const char* descricao;
};
const std::vector<FaltaEmAbertoParada> FaltasEmAbertoParada = {
};

EstadoDiaParada& EstadoParada() {
  static EstadoDiaParada e;
  return e;
}

// The restarted program ends what the printer holds open: a fiscal receipt
// cancelled, or finished (subtotalled, what is left paid with the second
// method, closed); one with nothing sold left is cancelled; a non-fiscal
// receipt cancelled, or closed when it can no longer be.
void EncerraAbertoParada(teste::ProgramaReiniciado& p, Retomada retomada) {
  EstadoDiaParada& d = EstadoParada();
  sim::Livros l = d.amb->a.Livros();
  switch (l.Aberto) {
    case sim::Livros::Nenhum: return;
    case sim::Livros::CupomFiscal: {
      const bool vendido = l.Itens > l.ItensCancelados;
      if (retomada == Retomada::Conclui && vendido) {
        if (p.ecf.Estado() == estVenda) p.ecf.SubtotalizaCupom(0);
        l = d.amb->a.Livros();
        const int64_t falta = l.SubtotalCent - l.PagoCent;
        // A printer that takes one method only is paid with it.
        const std::string& forma = d.dia->SemDoisPagamentos.empty() ? d.dia->Pagamento2 : d.dia->Pagamento1;
        if (falta > 0) p.ecf.EfetuaPagamento(forma, static_cast<double>(falta) / 100);
        p.ecf.FechaCupom();
      } else {
        p.ecf.CancelaCupom();
      }
      return;
    }
    case sim::Livros::NaoFiscal:
      // A non-fiscal receipt already paid may not be cancellable: it is
      // closed instead, as it stands.
      try {
        p.ecf.CancelaNaoFiscal();
      } catch (const std::exception&) {
        if (d.amb->a.Livros().Aberto != sim::Livros::NaoFiscal) return;
        p.ecf.FechaNaoFiscal();
      }
      return;
    default: p.ecf.FechaRelatorio(); return;
  }
}

// The day files under a writer's folder: the logs, settings, Z data and the
// temporary copy a stop left behind aside.
std::vector<std::string> ArquivosDoDiaParada(const std::string& dirRFD) {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dirRFD)) {
    if (!e.is_regular_file() || e.path().parent_path().filename() == "log") continue;
    if (e.path().extension() == ".ini" || e.path().filename().string()[0] == '.') continue;
    r.push_back(e.path().string());
  }
  return r;
}

// What is wrong with the day file of a restarted program, "" when nothing.
std::string ConfereDiaParada(const std::string& dirRFD, const sim::Livros& antesZ, const sim::Livros& depois) {
  EstadoDiaParada& d = EstadoParada();
  const std::vector<std::string> arquivos = ArquivosDoDiaParada(dirRFD);
  if (arquivos.size() != 1) {
    std::string s = std::to_string(arquivos.size()) + " day files:";
    for (const auto& a : arquivos) s += " " + a;
    return s;
  }
  std::string r;
  const auto corpos = teste::CorposDoDia(arquivos[0]);
  for (const std::string& j : teste::JulgaDiaRFD(corpos, antesZ, d.ccfInicio, 0, d.diaMov,
                                                 !d.conjunto->Familia.Bench.PagamentoPeloDriver))
    r += "\n  " + TextoLocal(j);
  // The reduction's record once, with the printer's counter; no document
  // recorded twice (the same counters and type).
  int rz = 0;
  std::set<std::string> documentos;
  auto e16 = corpos.find("E16");
  if (e16 != corpos.end())
    for (const std::string& b : e16->second) {
      if (b.size() < 30) continue;
      if (b.substr(28, 2) == "RZ") {
        ++rz;
        if (StrToInt(b.substr(22, 6)) != depois.CRZ)
          r += "\n  E16 RZ of CRZ " + b.substr(22, 6) + "; the printer's is " + std::to_string(depois.CRZ);
      }
      if (!documentos.insert(b.substr(0, 30)).second) r += "\n  E16 recorded twice: " + b.substr(0, 30);
    }
  if (rz != 1) r += "\n  " + std::to_string(rz) + " E16 RZ records";
  // Nothing of the day waits for another day file.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dirRFD)) {
    if (!e.is_directory() || e.path().filename() != "log") continue;
    for (const char* f : {"e14.txt", "e15.txt", "e21.txt", "cupom.ini", "cupom.jnl"}) {
      std::string resto;
      if (LeArquivo((e.path() / f).string(), resto) && !resto.empty()) r += std::string("\n  left in the logs: ") + f;
    }
  }
  return r;
}

// The user completing a receipt set apart with a payment the printer could
// not settle: the printed receipt (the printer's books at the stop) shows
// whether it was paid; its entries go into the receipt's file when it was,
// and the mark goes. "" when done, else what went wrong.
std::string CompletaPagamentoInconcluso(const std::string& dirRFD, const sim::Livros& naParada) {
  int completados = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dirRFD)) {
    if (!e.is_regular_file() || e.path().parent_path().filename() != "sem_identidade" ||
        e.path().extension() != ".ini")
      continue;
    TIniFile ini(e.path().string());
    const std::string inconcluso = ini.ReadString("Cupom", "Inconcluso", "");
    if (inconcluso.rfind("pagamento (", 0) != 0 || inconcluso.back() != ')') return "set apart: " + inconcluso;
    if (naParada.Aberto != sim::Livros::CupomFiscal || naParada.COO != ini.ReadInteger("Cupom", "COO", -1))
      return "a payment of a receipt the printer no longer held at the stop: " + inconcluso;
    // Its entries, "Section|Key=value" apart by blanks (a value may hold blanks).
    static const std::regex entrada(R"(([A-Za-z0-9_]+)\|([A-Za-z0-9_]+)=(.*?)(?= [A-Za-z0-9_]+\|[A-Za-z0-9_]+=|$))");
    const std::string lista = inconcluso.substr(11, inconcluso.size() - 12);
    // The payment's own section names where the receipt's payments stood
    // when it was announced; the ones recorded after it (the rest, paid by
    // the restarted program) follow in their own.
    int64_t valor = -1;
    int indice = -1;
    std::vector<std::pair<std::string, std::string>> campos;
    for (auto m = std::sregex_iterator(lista.begin(), lista.end(), entrada); m != std::sregex_iterator(); ++m) {
      const std::string sec = (*m)[1];
      if (sec.rfind("Pagamento_Cupom", 0) != 0) return "an entry of no payment in " + inconcluso;
      indice = StrToIntDef(sec.substr(15), -1);
      campos.emplace_back((*m)[2], (*m)[3]);
      if ((*m)[2] == "ValorPago") valor = static_cast<int64_t>(std::llround(StrToFloat((*m)[3]) * 100));
    }
    if (valor <= 0 || indice < 0) return "no payment in " + inconcluso;
    int64_t antes = 0;
    int ultimo = -1;
    for (const std::string& sec : ini.ReadSections()) {
      if (sec.rfind("Pagamento_Cupom", 0) != 0) continue;
      const int i = StrToIntDef(sec.substr(15), -1);
      ultimo = std::max(ultimo, i);
      if (i >= 0 && i < indice)
        antes += static_cast<int64_t>(std::llround(StrToFloat(ini.ReadString(sec, "ValorPago", "0")) * 100));
    }
    if (naParada.PagoCent == antes + valor) {
      const std::string sec = "Pagamento_Cupom" + InteiroComZeros(ultimo + 1, 2);
      for (const auto& [chave, v] : campos) ini.WriteString(sec, chave, v);
    } else if (naParada.PagoCent != antes) {
      return "the printed receipt paid " + std::to_string(naParada.PagoCent) + ", recorded before the payment " +
             std::to_string(antes) + ", announced " + std::to_string(valor);
    }
    ini.DeleteKey("Cupom", "Inconcluso");
    ++completados;
  }
  return completados ? std::string() : "no receipt set apart with a payment to complete";
}

// The program restarted after the stop, on its own copy of the folder: it
// ends what the printer holds open, makes the Z if the day still needs it,
// and the next day's activation closes the day; then the day file is judged.
std::string RetomaParada(Retomada retomada, const std::string& dirRFD) {
  EstadoDiaParada& d = EstadoParada();
  DefinePastaPrograma(PastaDoArquivo(dirRFD) + "/programa");
  struct Mede {
    std::clock_t c0 = std::clock();
    ~Mede() {
      if (std::getenv("VORN_PARADA_DEBUG"))
        std::fprintf(stderr, "restart: %.3f s\n", static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
    }
  } mede;
  // The printer as the stop left it: what its printed receipt shows.
  const sim::Livros naParada = d.amb->a.Livros();
  try {
    sim::Livros antesZ;
    bool zDoParado = false;
    {
      teste::ProgramaReiniciado p(*d.conjunto, dirRFD);
      p.ecf.Ativar();
      if (std::getenv("VORN_PARADA_DEBUG"))
        std::fprintf(stderr, "activation: %.3f s\n", static_cast<double>(std::clock() - mede.c0) / CLOCKS_PER_SEC);
      EncerraAbertoParada(p, retomada);
      const sim::Livros l = d.amb->a.Livros();
      if (std::getenv("VORN_PARADA_DEBUG"))
        std::fprintf(stderr, "restart: CRZ %lld (day began at %lld), COO %lld, open %d, writer active %d\n",
                     static_cast<long long>(l.CRZ), static_cast<long long>(d.crzInicio),
                     static_cast<long long>(l.COO), static_cast<int>(l.Aberto), p.rfd.Ativo() ? 1 : 0);
      if (l.CRZ == d.crzInicio) {
        antesZ = l;
        p.ecf.ReducaoZ();
      } else if (d.temAntesZ) {
        antesZ = d.antesZ;
        zDoParado = true;
      } else {
        return "the printer made a Z the day did not ask for";
      }
    }
    auto& relogio = d.amb->a.bancada.Relogio();
    relogio.AvancaAte(relogio.AgoraMs() + 24LL * 3600 * 1000);
    teste::ViraParaODiaSeguinte(*d.amb->a.impressora);
    if (std::getenv("VORN_PARADA_DEBUG"))
      std::fprintf(stderr, "first program: %.3f s\n", static_cast<double>(std::clock() - mede.c0) / CLOCKS_PER_SEC);
    std::string pendencia;
    {
      teste::ProgramaReiniciado p(*d.conjunto, dirRFD);
      p.ecf.Ativar();
      pendencia = p.rfd.Pendencia();
    }
    const bool semTotalNaoFiscal = d.conjunto->Nome == "yanco" || d.conjunto->Nome == "dataregis 03";
    // Bematech's record of its Z, of either generation, holds no supply nor
    // withdrawal: read by a program started after the reduction, it lacks
    // the non-fiscal total.
    const bool zSemSuprimento = d.dia->Familia == "bematech";
    if (((zDoParado && zSemSuprimento) || semTotalNaoFiscal) &&
        pendencia.find("(faltam: TotalNaoFiscal)") != std::string::npos) {
      // A Z whose data the stopped program did not keep: the record read
      // afterwards lacks supply and withdrawal, so the day waits for its
      // non-fiscal total; Yanco and the DataRegis 03 form show no non-fiscal
      // total at all. The user takes it from the printed Z.
      for (const auto& e : std::filesystem::recursive_directory_iterator(dirRFD)) {
        const std::string nome = e.path().filename().string();
        if (e.is_regular_file() && nome.rfind("rz", 0) == 0 && e.path().extension() == ".ini")
          TIniFile(e.path().string())
              .WriteString("Totalizadores", "TotalNaoFiscal",
                           FloatToStr(static_cast<double>(antesZ.NaoFiscalCent) / 100));
      }
      teste::ProgramaReiniciado p(*d.conjunto, dirRFD);
      p.ecf.Ativar();
      pendencia = p.rfd.Pendencia();
    }
    // Drivers that give the writer no amount paid before the receipt's close
    // (Bematech's new generation and Schalter count it themselves, Yanco
    // keeps its own figure): a payment announced just before the stop is the
    // user's to settle from the printed receipt, as the day asks.
    const bool semTotalPago =
        d.dia->Familia == "bematech" || d.dia->Familia == "schalter" || d.dia->Familia == "yanco";
    if (semTotalPago && pendencia.find("sem confirmação do ECF: pagamento") != std::string::npos) {
      if (const std::string falha = CompletaPagamentoInconcluso(dirRFD, naParada); !falha.empty()) return falha;
      teste::ProgramaReiniciado p(*d.conjunto, dirRFD);
      p.ecf.Ativar();
      pendencia = p.rfd.Pendencia();
    }
    std::string r = ConfereDiaParada(dirRFD, antesZ, d.amb->a.Livros());
    if (!r.empty() && !Trim(pendencia).empty()) r += "\n  the day waits: " + TextoLocal(pendencia);
    return r;
  } catch (const std::exception& e) {
    return std::string("restart: ") + TextoLocal(e.what());
  }
}

// A fresh folder under the tests' temporary folder.
std::string PastaNovaParada() {
  std::string modelo = (std::filesystem::temp_directory_path() / "vorn_parada_XXXXXX").string();
  return ::mkdtemp(modelo.data()) ? modelo : std::string();
}

// At the stop of a replay: the folders copied as they stand, then the
// program restarted on the copy in the replay's mode, on the printer as the
// stop left it. The two modes differ only on a fiscal receipt open with
// something sold in it: elsewhere both do the same, and one restart judges
// both.
void RetomaNaCopiaParada() {
  EstadoDiaParada& d = EstadoParada();
  const sim::Livros l = d.amb->a.Livros();
  d.doisModos = l.Aberto == sim::Livros::CupomFiscal && l.Itens > l.ItensCancelados;
  const std::string copia = PastaNovaParada();
  if (copia.empty()) {
    d.falhaDaCopia = "mkdtemp";
    return;
  }
  d.copias.push_back(copia);
  std::error_code ec;
  if (std::filesystem::exists(d.pasta))
    std::filesystem::copy(d.pasta, copia + "/RFD", std::filesystem::copy_options::recursive, ec);
  if (!ec) std::filesystem::copy(d.pastaPrograma, copia + "/programa", std::filesystem::copy_options::recursive, ec);
  if (ec) {
    d.falhaDaCopia = "copying the folder: " + ec.message();
    return;
  }
  d.veredito = RetomaParada(d.retomada, copia + "/RFD");
}

// What a stop at this instant leaves: every file of the writer's and the
// program's folders (name and contents), the bytes the program has written to
// the printer and the replies it was handed, and the simulated clock. The
// temporary copy of a state file that a stop between its write and its
// rename leaves behind is kept apart (`temporarios`, by the name of the file
// it stands for): no program knows its random name, so it changes nothing a
// restart reads, and such a stop is the stop just before the write with one
// stray file more.
struct EstadoDeParada {
  size_t semTemporarios = 0;
  std::set<std::string> temporarios;
};

// ".NAME.tmpXXXXXX", the temporary copy of NAME, as "NAME" (folder kept); ""
// for any other file.
std::string ArquivoDoTemporario(const std::string& caminho) {
  const std::string nome = NomeDoArquivo(caminho);
  const size_t marca = nome.rfind(".tmp");
  if (nome.size() < 2 || nome[0] != '.' || marca == std::string::npos || marca == 0 || nome.size() != marca + 10)
    return {};
  return JuntaCaminho(PastaDoArquivo(caminho), nome.substr(1, marca - 1));
}

// Files are named by their folder (the day's, the program's) and their path
// under it, and a folder's name in a file's contents (a state file naming
// the day file it built) is that mark too: a replay of the day, on folders
// of its own, reaches the same state.
EstadoDeParada EstadoDaParada() {
  EstadoDiaParada& d = EstadoParada();
  EstadoDeParada r;
  std::string t;
  const std::string raizes[] = {d.pasta, d.pastaPrograma};
  auto semRaizes = [&](std::string conteudo) {
    for (size_t i = 0; i < std::size(raizes); ++i) {
      std::string raiz = raizes[i];
      while (raiz.size() > 1 && raiz.back() == '/') raiz.pop_back();
      if (raiz.empty()) continue;
      const std::string marca = "<" + std::to_string(i) + ">";
      for (size_t pos = conteudo.find(raiz); pos != std::string::npos; pos = conteudo.find(raiz, pos + marca.size()))
        conteudo.replace(pos, raiz.size(), marca);
    }
    return conteudo;
  };
  int qual = 0;
  for (const std::string& raiz : raizes) {
    const std::string marca = std::to_string(qual++) + ":";
    std::error_code ec;
    if (!std::filesystem::exists(raiz, ec)) continue;
    std::vector<std::string> arquivos;
    for (const auto& e : std::filesystem::recursive_directory_iterator(raiz, ec))
      if (e.is_regular_file()) arquivos.push_back(e.path().string());
    std::sort(arquivos.begin(), arquivos.end());
    for (const std::string& a : arquivos) {
      if (const std::string de = ArquivoDoTemporario(a); !de.empty()) {
        r.temporarios.insert(marca + de.substr(std::min(raiz.size(), de.size())));
        continue;
      }
      std::string conteudo;
      LeArquivo(a, conteudo);
      conteudo = semRaizes(std::move(conteudo));
      t += marca + a.substr(raiz.size()) + '\0' + std::to_string(conteudo.size()) + '\0' + conteudo;
    }
  }
  const sim::LinhaScript* linha = d.amb->a.Linha();
  t += '\0' + std::to_string(linha ? linha->Escrito.size() : 0) + '/' + std::to_string(linha ? linha->Respostas : 0) +
       '/' + std::to_string(d.amb->a.bancada.Relogio().AgoraMs());
  r.semTemporarios = std::hash<std::string>{}(t);
  return r;
}

// Leaves a replayed day once its stop is made. Not a std::exception: the
// handlers of the library's own errors let it through, and one that catches
// everything meets it again at the next step.
struct DiaAbandonadoParada {};

// A write step of a replayed day: at the stop's step, the program stops
// there and restarts on a copy of the folders, and the replay is left; the
// old component never gets on with the day.
void PassoRefeitoParada(const std::string& onde) {
  EstadoDiaParada& d = EstadoParada();
  if (!d.abandonado) {
    if (++d.passoRefeito < d.alvo->passo) return;
    d.abandonado = true;
    const std::string pastaPrograma = PastaPrograma();
    if (EstadoDaParada().semTemporarios != d.alvo->estado || onde != d.alvo->onde) {
      d.diferente = true;
    } else {
      // The restarted program's own steps are not the day's.
      struct Retomando {
        bool& b;
        ~Retomando() { b = false; }
      } retomando{d.retomando = true};
      RetomaNaCopiaParada();
    }
    // What the old component writes while it unwinds goes to its own folders.
    DefinePastaPrograma(pastaPrograma);
  }
  // Not from a step another exception's unwinding runs (a destructor's).
  if (std::uncaught_exceptions() == 0) throw DiaAbandonadoParada{};
}

// A write step of the day: the shard's stop points are noted, each the first
// step to leave a distinct state; the distinct states are dealt to the
// shards in turn.
void PassoDoDiaParada(const std::string& onde) {
  EstadoDiaParada& d = EstadoParada();
  if (d.retomando) return;
  if (d.alvo) {
    PassoRefeitoParada(onde);
    return;
  }
  ++d.passo;
  if (const char* so = std::getenv("VORN_PARADA_PASSO"); so && std::atoi(so) != d.passo) return;
  // A state already left by an earlier step restarts as that one did; a
  // stray temporary copy counts once for each file it stands for (the first
  // stop that leaves one is judged), then it is the state without it.
  const EstadoDeParada estado = EstadoDaParada();
  const bool novo = d.estados.emplace(estado.semTemporarios, d.passo).second;
  bool temporarioNovo = false;
  for (const std::string& t : estado.temporarios) temporarioNovo |= d.temporariosJulgados.insert(t).second;
  if (!novo && !temporarioNovo) {
    ++d.repetidos;
    return;
  }
  if (d.estadosDistintos++ % d.fatias != d.fatia) return;
  ++d.paradas;
  d.pontos.push_back({d.passo, onde, estado.semTemporarios});
}

// The family's day: receipts with awkward prices and a cancelled item, one
// cancelled while open, a non-fiscal receipt where the family has one, one
// cancelled once finished, and the Z. On the Daruma journal set, the changes
// after a sale it drives too: partial item cancellation, cancellation of an
// item's and of the subtotal's discount, payment reversal.
void PagaExatoParada(teste::AmbienteLivros& a, const std::string& forma) {
  a.ecf.SubtotalizaCupom(0);
  const sim::Livros l = a.Livros();
  a.Pagamento(forma, static_cast<double>(l.SubtotalCent - l.PagoCent) / 100);
}

void JornadaParada(teste::AmbienteLivros& a, const sim::ConjuntoDia& dia) {
  EstadoDiaParada& d = EstadoParada();
  TVornECF& ecf = a.ecf;
  const std::string& al = dia.Aliquota;
  const std::string& p1 = dia.Pagamento1;
  const bool alteracoes = dia.Familia == "daruma";
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", al, 2, 10.50);
  ecf.VendeItem("2", "FEIJAO", al, 1, 7.99);
  ecf.VendeItem("3", "LEITE", al, 3, 1.00);
  // Prices and quantities the printer takes with three decimals, whose
  // totals it rounds or truncates to the cent.
  ecf.VendeItem("9", "QUEIJO", al, 0.333, 10.99);
  // A discount in money, which a printer may take in another form (a
  // percentage of the item) and book to another cent.
  if (dia.SemDescontoItem.empty()) ecf.VendeItem("12", "MANTEIGA", al, 1, 500.00, 1.23, "UN", "$", "D");
  ecf.CancelaItemVendido(2);
  if (alteracoes) {
    ecf.VendeItem("11", "OLEO", al, 2, 3.00, 0.50, "UN", "$", "D");
    ecf.CancelaItemVendidoParcial(1, 0.5);
    ecf.CancelaDescontoAcrescimoItem(5);
    ecf.SubtotalizaCupom(-1.00);
    ecf.CancelaDescontoAcrescimoSubTotal('D');
    const sim::Livros l = a.Livros();
    a.Pagamento(p1, static_cast<double>(l.SubtotalCent) / 100);
    ecf.EstornaPagamento(p1, dia.Pagamento2, 5.00);
  } else {
    // Paid exactly what the printer asks: each receipt's payments are its
    // net, to the cent.
    PagaExatoParada(a, p1);
  }
  ecf.FechaCupom();

  // A receipt cancelled while open.
  ecf.AbreCupom();
  ecf.VendeItem("4", "CAFE", al, 1, 12.00);
  ecf.VendeItem("5", "PAO", al, 2, 0.75);
  ecf.CancelaCupom();

  if (dia.SemNaoFiscal.empty() && !a.cnf.empty()) {
    if (dia.Familia == "bematech") {
      // Step by step.
      ecf.AbreNaoFiscal();
      ecf.RegistraItemNaoFiscal(a.cnf, 10.00);
      ecf.SubtotalizaNaoFiscal();
      ecf.EfetuaPagamentoNaoFiscal(p1, 10.00);
      ecf.FechaNaoFiscal();
    } else {
      ecf.EmiteComprovanteNaoFiscal(a.cnf, 10.00, p1);
    }
  }

  // A receipt cancelled once finished.
  ecf.AbreCupom();
  ecf.VendeItem("8", "SAL", al, 1, 3.00);
  PagaExatoParada(a, p1);
  ecf.FechaCupom();
  ecf.CancelaCupom();

  ecf.AbreCupom();
  ecf.VendeItem("6", "AGUA", al, 2, 2.00);
  ecf.VendeItem("7", "BALA", al, 1, 1.50);
  ecf.VendeItem("10", "AZEITE", al, 1.5, 2.675);
  PagaExatoParada(a, p1);
  ecf.FechaCupom();

  d.antesZ = a.Livros();
  d.temAntesZ = true;
  ecf.ReducaoZ();
}

// The hooks of the day, removed on every way out.
// Every write step under the writer's folder and under the program's, where
// a driver keeps its own state between runs: a stop between the printer's
// step and the driver's note of it is a stop like any other.
struct GanchosParada {
  GanchosParada(const std::string& pasta, const std::string& programa) {
    const std::string pastaPrograma = programa.empty() ? programa : programa + "/";
    DefineAposPassoDeArquivo([pasta, pastaPrograma](const std::string& p, const std::string& arquivo) {
      if (arquivo.rfind(pasta, 0) == 0)
        PassoDoDiaParada(p + " " + arquivo.substr(pasta.size()));
      else if (!pastaPrograma.empty() && arquivo.rfind(pastaPrograma, 0) == 0)
        PassoDoDiaParada(p + " programa " + arquivo.substr(pastaPrograma.size()));
    });
    rfd::DefineFalhaInjetada([](const std::string& p) { PassoDoDiaParada("inside " + p); });
  }
  ~GanchosParada() {
    DefineAposPassoDeArquivo(nullptr);
    rfd::DefineFalhaInjetada(nullptr);
  }
};

// The day's state set for a run of the day on `amb`: its folders, where its
// printer's counters begin.
void AbreODiaParada(teste::AmbienteVarreduraRFD& amb) {
  EstadoDiaParada& d = EstadoParada();
  d.amb = &amb;
  d.pasta = amb.pasta / "RFD";
  d.pastaPrograma = PastaPrograma();
  const sim::Livros inicio = amb.a.Livros();
  d.crzInicio = inicio.CRZ;
  // The receipts of the day before it (the one the bench sold).
  d.ccfInicio = inicio.CCF >= 0 ? inicio.CCF - 1 : -1;
  d.diaMov = DataParaAMD(amb.rfd.DiaMov());
  d.temAntesZ = false;
  d.antesZ = sim::Livros{};
}

// The day replayed from the start, on a printer, a component, a writer and
// folders of its own, up to the stop `p`, where the program restarts in mode
// `retomada` (its verdict in the day's state). "" when the replay reached
// the stop, else what went wrong with it.
std::string RefazODiaNasPastasParada(const ParadaDoDia& p, Retomada retomada, std::vector<std::string>& pastas) {
  EstadoDiaParada& d = EstadoParada();
  teste::PastaProgramaVarreduraRFD programa;
  teste::AmbienteVarreduraRFD amb(*d.conjunto, "");
  pastas = {amb.pasta / "", programa.pasta / ""};
  if (!amb.aceito) return "the replayed day was refused: " + TextoLocal(amb.recusa);
  AbreODiaParada(amb);
  d.alvo = &p;
  d.retomada = retomada;
  d.passoRefeito = 0;
  d.abandonado = d.diferente = d.doisModos = false;
  d.veredito.clear();
  d.falhaDaCopia.clear();
  std::string falha;
  {
    GanchosParada ganchos(d.pasta, d.pastaPrograma);
    try {
      JornadaParada(amb.a, *d.dia);
    } catch (const DiaAbandonadoParada&) {
    } catch (const std::exception& e) {
      if (!d.abandonado)
        falha = "the replayed day failed after " + std::to_string(d.passoRefeito) +
                " write steps: " + TextoLocal(e.what());
    }
  }
  if (falha.empty() && !d.abandonado)
    falha = "the replayed day ended after " + std::to_string(d.passoRefeito) + " write steps";
  if (d.diferente) falha = "the replayed day differs at step " + std::to_string(p.passo);
  if (!d.falhaDaCopia.empty()) falha = d.falhaDaCopia;
  d.alvo = nullptr;
  d.amb = nullptr;
  return falha;
}

std::string RefazODiaParada(const ParadaDoDia& p, Retomada retomada) {
  std::vector<std::string> pastas;
  const std::string r = RefazODiaNasPastasParada(p, retomada, pastas);
  // An append the stop left half-way keeps its file open (the exception
  // that leaves the day is none the library closes it for): the files the
  // old component still holds under its folders, gone now, are closed.
  std::vector<int> abertos;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string alvo = std::filesystem::read_symlink(e.path(), ec).string();
    for (const std::string& pasta : pastas)
      if (!ec && !pasta.empty() && alvo.rfind(pasta, 0) == 0) abertos.push_back(std::atoi(e.path().filename().c_str()));
  }
  for (int fd : abertos) ::close(fd);
  return r;
}

// The program stopped at `p`: the day replayed up to it once for each
// restart mode the stop needs; what was wrong, "" nothing.
std::string ParaNoPassoParada(const ParadaDoDia& p) {
  EstadoDiaParada& d = EstadoParada();
  const std::clock_t c0 = std::clock();
  d.copias.clear();
  std::string r;
  const std::string cancela = RefazODiaParada(p, Retomada::Cancela);
  const std::string vCancela = d.veredito;
  if (!cancela.empty()) {
    r = cancela;
  } else if (!d.doisModos) {
    if (!vCancela.empty()) r = "\n restarted:" + vCancela;
  } else {
    const std::string conclui = RefazODiaParada(p, Retomada::Conclui);
    if (!vCancela.empty()) r += "\n cancelling what was open:" + vCancela;
    if (!conclui.empty())
      r += "\n finishing what was open: " + conclui;
    else if (!d.veredito.empty())
      r += "\n finishing what was open:" + d.veredito;
  }
  if (std::getenv("VORN_PARADA_GUARDA")) {
    r += "\n  folders kept:";
    for (const std::string& c : d.copias) r += " " + c;
  } else {
    std::error_code ec;
    for (const std::string& c : d.copias) std::filesystem::remove_all(c, ec);
  }
  if (std::getenv("VORN_PARADA_DEBUG"))
    std::fprintf(stderr, "stop %d: %.3f s of CPU in its replays\n", p.passo,
                 static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
  return r;
}

struct CasoParadaFamilia {
  int familia;  // into FamiliasParada
  int fatia;    // 0-based
};

class RFDParada : public ::testing::TestWithParam<CasoParadaFamilia> {};

TEST_P(RFDParada, MortoEmCadaPassoDoEscritor) {
  teste::PastasTemporariasEmMemoria();
  const FamiliaParada& f = FamiliasParada[GetParam().familia];
  static const std::vector<teste::ConjuntoVarredura> conjuntos = teste::ConjuntosVarredura();
  static const std::vector<sim::ConjuntoDia> dias = sim::ConjuntosDia();
  const teste::ConjuntoVarredura* conjunto = nullptr;
  const sim::ConjuntoDia* dia = nullptr;
  for (const auto& c : conjuntos)
    if (c.Nome == f.conjunto) conjunto = &c;
  for (const auto& c : dias)
    if (c.Nome() == f.conjunto) dia = &c;
  ASSERT_NE(conjunto, nullptr) << f.conjunto;
  ASSERT_NE(dia, nullptr) << f.conjunto;

  EstadoDiaParada& d = EstadoParada();
  d = EstadoDiaParada{};
  d.conjunto = conjunto;
  d.dia = dia;
  d.fatia = GetParam().fatia;
  d.fatias = f.fatias;
  // The first walk of the day: its write steps, and where this shard stops.
  {
    // The program's folder of this day (restored on every way out).
    teste::PastaProgramaVarreduraRFD programa;
    teste::AmbienteVarreduraRFD amb(*conjunto, "");
    ASSERT_TRUE(amb.aceito) << TextoLocal(amb.recusa);
    AbreODiaParada(amb);
    ASSERT_GE(d.crzInicio, 0) << "the simulator keeps no CRZ";
    {
      GanchosParada ganchos(d.pasta, d.pastaPrograma);
      try {
        JornadaParada(amb.a, *dia);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the day failed after " << d.passo << " write steps: " << TextoLocal(e.what());
      }
    }
    d.amb = nullptr;
  }
  // Each stop, on a replay of the day.
  for (const ParadaDoDia& p : d.pontos) {
    const std::string v = ParaNoPassoParada(p);
    d.vereditos[p.passo] = v.empty() ? v : "stopped after write step " + std::to_string(p.passo) + " (" + p.onde + "): " + v;
  }
  std::cout << "[ PARADAS    ] " << f.nome << ": " << d.passo << " write steps, " << d.repetidos
            << " of them leaving the state of an earlier one, " << d.paradas << " stopped here" << std::endl;
  RecordProperty("passos", d.passo);
  RecordProperty("paradas", d.paradas);
  EXPECT_GT(d.paradas, 0);
  std::string conhecidas;
  for (const auto& [passo, v] : d.vereditos) {
    if (v.empty()) continue;
    const FaltaEmAbertoParada* aberta = nullptr;
    for (const FaltaEmAbertoParada& falta : FaltasEmAbertoParada)
      if (f.nome == std::string(falta.familia) && (falta.passo == 0 || passo == falta.passo) &&
          v.find(falta.marca) != std::string::npos)
        aberta = &falta;
    if (!aberta) {
      ADD_FAILURE() << f.nome << ", step " << passo << ": " << v;
      continue;
    }
    conhecidas += "\n[ EM ABERTO  ] " + std::string(f.nome) + " step " + std::to_string(passo) + ": " +
                  aberta->descricao + "\n  " + v;
  }
  // A known fault must still show: a fault of one step where this shard
  // stopped there, a fault of the family (step 0) in some stop of each shard.
  for (const FaltaEmAbertoParada& falta : FaltasEmAbertoParada) {
    if (f.nome != std::string(falta.familia)) continue;
    if (falta.passo != 0 && !d.vereditos.count(falta.passo)) continue;
    bool mostra = false;
    for (const auto& [passo, v] : d.vereditos)
      if ((falta.passo == 0 || passo == falta.passo) && !v.empty() && v.find(falta.marca) != std::string::npos)
        mostra = true;
    EXPECT_TRUE(mostra) << f.nome << (falta.passo ? ", step " + std::to_string(falta.passo) : std::string())
                        << ": the known fault no longer shows; take it out of FaltasEmAbertoParada";
  }
  d.amb = nullptr;
  if (!conhecidas.empty() && !HasFailure()) GTEST_SKIP() << "falhas conhecidas:" << conhecidas;
}

INSTANTIATE_TEST_SUITE_P(
    Paradas, RFDParada,
    ::testing::ValuesIn([] {
      std::vector<CasoParadaFamilia> casos;
      for (int i = 0; i < static_cast<int>(std::size(FamiliasParada)); ++i)
        for (int s = 0; s < FamiliasParada[i].fatias; ++s) casos.push_back({i, s});
      return casos;
    }()),
    [](const ::testing::TestParamInfo<CasoParadaFamilia>& i) {
      const FamiliaParada& f = FamiliasParada[i.param.familia];
      return std::string(f.nome) + "_" + std::to_string(i.param.fatia + 1) + "de" + std::to_string(f.fatias);
    });

}  // namespace
