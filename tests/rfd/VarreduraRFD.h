#pragma once
// The books sweep with the RFD writer on: on a command set the writer
// accepts, one movement day runs a document many times, each time with one
// operation of the line failing (a failed write, a reply lost, cut short or
// damaged: every kind of fault at every operation), the printer's state
// mended after it as an operator would (whatever the failure left open is
// cancelled), and then the Z. The signed
// day file must be the printer's books, or the day waits and says why:
//  - every receipt record (E14) under a COO the printer printed, never 0,
//    never twice, dated the movement day (never 1899);
//  - as many receipts as the printer counted (CCF), as many cancelled as it
//    cancelled, the net of the sold ones the day's tax totals;
//  - each receipt's items (E15) and payments (E21) under its own COO, and
//    its net the sum of its items and subtotal adjustment.
//  - every payment (E21) under a document the printer issued at that very
//    COO (a receipt of the day, or a non-fiscal receipt's E16 "CN"), and a
//    receipt not cancelled paid its net to the cent.
// One day holds every case of a document: set-up, the clean run and the
// writer's files are shared, and every wait is simulated time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "apoio/VarreduraFalhas.h"
#include "platform/Ini.h"
#include "rfd/AmbienteRFD.h"
#include "rfd/VornRFD.h"

namespace vorn::teste {

// The documents of the RFD sweep.
enum class ReceitaRFD {
  Venda,            // open, items with a discount, a subtotal discount, payment, close
  VendaAcrescimo,   // the same with an item's and the subtotal's surcharge
  CancelaAberto,    // the cancel of the open receipt (opened, with its item, unfaulted)
  CancelaUltimo,    // the cancel of the last receipt (sold unfaulted just before)
  NaoFiscal,        // the one-call non-fiscal receipt
};

inline const char* NomeReceitaRFD(ReceitaRFD r) {
  switch (r) {
    case ReceitaRFD::Venda: return "Venda";
    case ReceitaRFD::VendaAcrescimo: return "VendaAcrescimo";
    case ReceitaRFD::CancelaAberto: return "CancelaAberto";
    case ReceitaRFD::CancelaUltimo: return "CancelaUltimo";
    case ReceitaRFD::NaoFiscal: return "NaoFiscal";
  }
  return "?";
}

// The line's faults the sweep places, each in turn.
inline const std::vector<sim::LinhaScript::TipoFalha>& FalhasRFD() {
  static const std::vector<sim::LinhaScript::TipoFalha> f = {
      sim::LinhaScript::TipoFalha::Escrita, sim::LinhaScript::TipoFalha::RespostaPerdida,
      sim::LinhaScript::TipoFalha::RespostaCortada, sim::LinhaScript::TipoFalha::ByteCorrompido};
  return f;
}

// The sweeps write thousands of small files, each synced to the disk as the
// writer and the drivers must: on a memory file system, where there is one,
// they cost no waits on the disk. Called before the first temporary folder
// of a test; a TMPDIR the run chose stands.
inline void PastasTemporariasEmMemoria() {
  if (std::getenv("TMPDIR")) return;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0)
    ::setenv("TMPDIR", "/dev/shm", 0);
}

// VornRFD.ini completed with the user's data after the first activation; a
// maker code without a model (or none at all) gets one in the table of
// makers and models, so that the day file can be signed. A printer that keeps
// no CRO leaves it to the user, who takes it from a printed reading
// (`croImpresso`).
inline void CompletaIniVarredura(TVornRFD& rfd, int64_t croImpresso = 1) {
  TIniFile ini(rfd.ArqINI());
  std::string rfdid = Trim(ini.ReadString("ECF", "RFDID", ""));
  if (rfdid.size() == 2) rfdid += "1";
  if (Pos("|", rfd.DescricaoRFDID(rfdid)) == 0) {
    TIniFile tabela(rfd.ArqRFDID());
    tabela.WriteString("Marcas", "VT", "VORN TESTE");
    tabela.WriteString("Modelos", "VT1", "SIMULADOR");
    rfdid = "VT1";
  }
  ini.WriteString("ECF", "RFDID", rfdid);
  if (ini.ReadInteger("ECF", "CROAtual", 0) <= 0) ini.WriteString("ECF", "CROAtual", IntToStr(croImpresso));
  ini.WriteString("CONTRIBUINTE", "Nome", "MERCADO EXEMPLO LTDA");
  ini.WriteString("CONTRIBUINTE", "CNPJ", "12345678000195");
  ini.WriteString("CONTRIBUINTE", "IE", "123456789110");
  ini.WriteString("CONTRIBUINTE", "Endereco", "RUA DAS FLORES, 10");
  ini.WriteString("CONTRIBUINTE", "NumUsuario", "1");
  ini.WriteString("CONTRIBUINTE", "DataHoraCadastro", "20260101080000");
  ini.WriteString("CONTRIBUINTE", "CROCadastro", "1");
  ini.WriteString("CONTRIBUINTE", "GTCadastro", "0");
}

// A set of the books sweep with the writer linked and configured.
struct AmbienteVarreduraRFD {
  sim::PastaTemporaria pasta;
  TVornRFD rfd;
  AmbienteLivros a;
  bool aceito = false;
  std::string recusa;  // why the writer does not record this set

  // Why this set cannot be swept ("" when it can): a simulator that keeps
  // no books, or a printer the writer does not record.
  std::string NaoVarrido(const std::string& nome) {
    if (!a.Livros().Conhecidos) return "o simulador de " + nome + " não mantém os livros do ECF";
    if (!aceito) return "o VornRFD não registra " + nome + ": " + recusa;
    return {};
  }

  AmbienteVarreduraRFD(const ConjuntoVarredura& c, const std::string& log) : a(c, log) {
    // The verdicts are the books and the day file: no command log is kept
    // (writing it costs more than the rest of a case).
    a.ecf.SetArqLOG("");
    ConfiguraRFDDeTeste(rfd, pasta / "RFD");
    rfd.SetECF(&a.ecf);
    try {
      a.ecf.Ativar();
    } catch (const Exception& e) {
      recusa = e.Message();
      a.ecf.SetRFD(nullptr);
      return;
    }
    if (!rfd.Ativo()) {
      recusa = "o componente não ativou o VornRFD";
      a.ecf.Desativar();
      a.ecf.SetRFD(nullptr);
      return;
    }
    CompletaIniVarredura(rfd);
    a.ecf.Desativar();
    a.Prepara();  // activates again, reads the tables, sells one receipt
    aceito = rfd.Ativo();
    if (!aceito) recusa = "o VornRFD não ficou ativo";
  }
  ~AmbienteVarreduraRFD() {
    try {
      a.ecf.Desativar();
      a.ecf.SetRFD(nullptr);
    } catch (...) {
    }
  }
};

// What the printer holds open after a failure is ended as an operator would
// (the line mended): a receipt cancelled, a report closed. False when it
// stays open.
inline bool EncerraAberto(AmbienteLivros& a) {
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    const sim::Livros l = a.Livros();
    if (l.Aberto == sim::Livros::Nenhum) return true;
    try {
      switch (l.Aberto) {
        case sim::Livros::CupomFiscal: a.ecf.CancelaCupom(); break;
        case sim::Livros::NaoFiscal: a.ecf.CancelaNaoFiscal(); break;
        default: a.ecf.FechaRelatorio(); break;
      }
    } catch (const std::exception&) {
    }
    a.bancada.Relogio().Dorme(2000);
  }
  return a.Livros().Aberto == sim::Livros::Nenhum;
}

// The document's unfaulted preparation, then its run; a failure is the
// run's.
// The receipt's subtotal adjustment, then what is left to pay paid exactly
// with the set's method: a payment the printer books in full and the day
// file must hold to the cent. A printer that takes the adjustment only with
// the payment shows the subtotal without it until then.
inline void SubtotalizaEPagaExato(AmbienteLivros& a, int64_t ajusteCent) {
  const int64_t antes = a.Livros().SubtotalCent;
  a.ecf.SubtotalizaCupom(static_cast<double>(ajusteCent) / 100);
  const sim::Livros l = a.Livros();
  int64_t falta = l.SubtotalCent - l.PagoCent;
  if (ajusteCent != 0 && l.SubtotalCent == antes) falta += ajusteCent;
  a.Pagamento(a.conjunto.Pagamento, static_cast<double>(falta) / 100);
}

// The document's unfaulted preparation, then its run; a failure is the
// run's.
inline ResultadoRecibo RodaReceitaRFD(AmbienteLivros& a, ReceitaRFD r) {
  const std::string& al = a.conjunto.Aliquota;
  auto vende = [&a, &al] {
    a.ecf.AbreCupom();
    // A discount in money on a printer that sends it as hundredths of a
    // percent books 1.25 here.
    a.ecf.VendeItem("7891000200200", "CAIXA FEIJAO 30KG", al, 1, 500.00, 1.23, "UN", "$", "D");
    a.ecf.VendeItem("7891000200217", "MACARRAO 500G", al, 2, 2.675);
    SubtotalizaEPagaExato(a, -37);
    a.ecf.FechaCupom("OBRIGADO");
  };
  auto vendeComAcrescimo = [&a, &al] {
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000200224", "CAFE TORRADO 500G", al, 1, 9.99, 7.5, "UN", "%", "A");
    SubtotalizaEPagaExato(a, 15);
    a.ecf.FechaCupom("OBRIGADO");
  };
  OpcoesVarredura op;
  switch (r) {
    case ReceitaRFD::Venda: op.Recibo = [&](TVornECF&) { vende(); }; break;
    case ReceitaRFD::VendaAcrescimo: op.Recibo = [&](TVornECF&) { vendeComAcrescimo(); }; break;
    case ReceitaRFD::CancelaAberto: op.Recibo = [&](TVornECF& e) { e.CancelaCupom(); }; break;
    case ReceitaRFD::CancelaUltimo: op.Recibo = [&](TVornECF& e) { e.CancelaCupom(); }; break;
    case ReceitaRFD::NaoFiscal:
      op.Recibo = [&](TVornECF& e) { e.EmiteComprovanteNaoFiscal(a.cnf, 7.50, a.conjunto.Pagamento, "OBS", 0); };
      break;
  }
  return RodaRecibo(sim::FamiliaSimulada{}, op, a.ecf);
}

inline void PreparaReceitaRFD(AmbienteLivros& a, ReceitaRFD r) {
  if (r == ReceitaRFD::CancelaAberto) {
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000300307", "OLEO DE SOJA 900ML", a.conjunto.Aliquota, 3, 5.67);
  } else if (r == ReceitaRFD::CancelaUltimo) {
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000300307", "OLEO DE SOJA 900ML", a.conjunto.Aliquota, 1, 5.67);
    a.ecf.SubtotalizaCupom();
    a.Pagamento(a.conjunto.Pagamento, 5.67);
    a.ecf.FechaCupom("");
  }
}

// The records of a day file (or of a day's logs) by type, bodies only.
inline std::map<std::string, std::vector<std::string>> CorposDoDia(const std::string& arquivo) {
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& l : LinhasDeTexto(Le(arquivo))) {
    if (l.size() < 3) continue;
    const std::string tipo = l.substr(0, 3);
    if (tipo == "E14" || tipo == "E15" || tipo == "E16" || tipo == "E21" || tipo == "E12" || tipo == "E13")
      r[tipo].push_back(l.substr(3 + 43));
  }
  return r;
}

// The verdicts of a signed day against the printer's books taken just before
// its Z (empty: it holds). ccfInicio: the printer's CCF when the day began
// (-1: the set keeps none); conferePagamentos:
// the receipts were paid through the component (the writer saw the
// payments), each exactly its net.
inline std::vector<std::string> JulgaDiaRFD(const std::map<std::string, std::vector<std::string>>& r,
                                            const sim::Livros& antesZ, int64_t ccfInicio, int64_t cooInicio,
                                            const std::string& dia, bool conferePagamentos = true) {
  std::vector<std::string> v;
  auto vazio = std::vector<std::string>{};
  auto de = [&](const char* t) -> const std::vector<std::string>& {
    auto it = r.find(t);
    return it == r.end() ? vazio : it->second;
  };
  std::map<int64_t, std::string> cupons;  // COO -> E14 body
  int cancelados = 0;
  int64_t liquidoVendido = 0;
  for (const std::string& b : de("E14")) {
    const int64_t coo = StrToIntDef(b.substr(6, 6), 0);
    if (coo <= cooInicio || coo > antesZ.COO) v.push_back("E14 com COO fora do dia: " + b.substr(0, 77));
    // Emitted on the movement day or after it (the calendar may be ahead).
    if (b.substr(12, 8) < dia) v.push_back("E14 com data " + b.substr(12, 8) + ": " + b.substr(0, 77));
    if (cupons.count(coo)) v.push_back("dois E14 com o COO " + std::to_string(coo));
    cupons[coo] = b;
    if (b[76] == 'S')
      ++cancelados;
    else
      liquidoVendido += StrToIntDef(b.substr(62, 14), 0);
  }
  if (ccfInicio >= 0 && antesZ.CCF >= 0 && static_cast<int64_t>(cupons.size()) != antesZ.CCF - ccfInicio)
    v.push_back("E14: " + std::to_string(cupons.size()) + " cupons; o ECF contou " +
                std::to_string(antesZ.CCF - ccfInicio));
  if (cancelados != antesZ.CuponsCancelados)
    v.push_back("E14: " + std::to_string(cancelados) + " cancelados; o ECF cancelou " +
                std::to_string(antesZ.CuponsCancelados));
  int64_t tributado = 0;
  for (const auto& [k, valor] : antesZ.Totalizadores)
    if (k != "DT" && k != "AT" && k.rfind("Can", 0) != 0 && k != "OPNF") tributado += valor;
  if (!antesZ.Totalizadores.empty() && tributado != liquidoVendido)
    v.push_back("E14: líquido vendido " + std::to_string(liquidoVendido) + "; totais tributados do ECF " +
                std::to_string(tributado));
  std::map<int64_t, int64_t> itens;
  for (const std::string& b : de("E15")) {
    const int64_t coo = StrToIntDef(b.substr(0, 6), 0);
    if (!cupons.count(coo)) {
      v.push_back("E15 de um COO sem E14: " + b.substr(0, 12));
      continue;
    }
    if (b.substr(0, 12) != cupons[coo].substr(6, 6) + cupons[coo].substr(0, 6))
      v.push_back("E15 com outro CCF: " + b.substr(0, 12));
    if (b[184] != 'S') itens[coo] += StrToIntDef(b.substr(163, 14), 0) - StrToIntDef(b.substr(192, 13), 0);
  }
  for (const auto& [coo, b] : cupons) {
    const int64_t liquido = StrToIntDef(b.substr(62, 14), 0);
    const int64_t ajuste = StrToIntDef(b.substr(48, 13), 0) - StrToIntDef(b.substr(34, 13), 0);
    if (b[76] != 'S' && itens[coo] + ajuste != liquido)
      v.push_back("E14 COO " + std::to_string(coo) + ": líquido " + std::to_string(liquido) + ", itens " +
                  std::to_string(itens[coo]) + " e ajuste " + std::to_string(ajuste));
  }
  // Every payment under a document the printer issued at its very COO: a
  // fiscal receipt of the day (its CCF), or a non-fiscal receipt (E16 "CN").
  // Each receipt's payments, to the cent: the sweep pays exactly what the
  // printer asks, so a receipt it did not cancel was paid its net, and a
  // non-fiscal receipt the value it sold.
  std::map<int64_t, std::set<std::string>> documentos;  // COO -> E16 types
  for (const std::string& b : de("E16")) documentos[StrToIntDef(b.substr(0, 6), 0)].insert(b.substr(28, 2));
  std::map<int64_t, int64_t> pagos;
  for (const std::string& b : de("E21")) {
    const int64_t coo = StrToIntDef(b.substr(0, 6), 0);
    if (coo <= 0) v.push_back("E21 com COO 0: " + b.substr(0, 47));
    // What the payment left on its method: its value less what was moved
    // off it to another method afterwards.
    pagos[coo] += StrToIntDef(b.substr(33, 13), 0) - StrToIntDef(b.substr(47, 13), 0);
    auto it = cupons.find(coo);
    if (it != cupons.end()) {
      if (b.substr(6, 6) != it->second.substr(0, 6)) v.push_back("E21 com outro CCF: " + b.substr(0, 18));
      continue;
    }
    auto d = documentos.find(coo);
    if (d == documentos.end())
      v.push_back("E21 de um COO sem documento: " + b.substr(0, 47));
    else if (!d->second.count("CN"))
      v.push_back("E21 sob um documento " + *d->second.begin() + ": " + b.substr(0, 47));
  }
  for (const auto& [coo, b] : cupons) {
    if (b[76] == 'S' || !conferePagamentos) continue;
    const int64_t liquido = StrToIntDef(b.substr(62, 14), 0);
    if (pagos[coo] != liquido)
      v.push_back("E14 COO " + std::to_string(coo) + ": líquido " + std::to_string(liquido) + ", pagamentos (E21) " +
                  std::to_string(pagos[coo]));
  }
  for (const auto& [coo, tipos] : documentos)
    for (const std::string& tipo : tipos)
      // The reduction's own record comes after the books taken before it.
      if (tipo != "RZ" && (coo <= cooInicio || coo > antesZ.COO))
        v.push_back("E16 " + tipo + " com COO fora do dia: " + std::to_string(coo));
  return v;
}

// The program's folder of a sweep (where a driver keeps its state between
// runs): a folder of its own, not the executable's that other tests share.
struct PastaProgramaVarreduraRFD {
  sim::PastaTemporaria pasta;
  PastaProgramaVarreduraRFD() { DefinePastaPrograma(pasta / ""); }
  ~PastaProgramaVarreduraRFD() { DefinePastaPrograma(""); }
};

// The program started again after a stop, on the same port of the bench: a
// component and its writer made anew on the set's model, writing under
// `dirRFD`. Not yet active: a restart may look at the folder first.
struct ProgramaReiniciado {
  TVornECF ecf;
  TVornRFD rfd;
  ProgramaReiniciado(const ConjuntoVarredura& c, const std::string& dirRFD) {
    ecf.SetModelo(c.Familia.Modelo);
    ecf.SetPorta("COM1");
    if (c.Familia.Prepara) c.Familia.Prepara(ecf);
    ecf.SetTimeOut(TimeOutVarredura);
    ecf.SetReTentar(false);
    ConfiguraRFDDeTeste(rfd, dirRFD);
    rfd.SetECF(&ecf);
  }
  ~ProgramaReiniciado() {
    try {
      ecf.Desativar();
      ecf.SetRFD(nullptr);
    } catch (...) {
    }
  }
};

// The sweep of one set and document: one day, every operation failing in
// turn, then the Z and the day file. Returns the verdicts;
// `naoVarrido` says why the set was not swept; `casos` counts the cases;
// `pendencia` is why the day waits, when it does.

inline std::vector<std::string> VarreRFD(const ConjuntoVarredura& c, ReceitaRFD receita, std::string& naoVarrido,
                                         int& casos, bool& diaAssinado, std::string& pendencia) {
  std::vector<std::string> v;
  PastaProgramaVarreduraRFD programa;
  naoVarrido.clear();
  casos = 0;
  diaAssinado = false;
  AmbienteVarreduraRFD amb(c, ArquivoLogFalhas());
  AmbienteLivros& a = amb.a;
  naoVarrido = amb.NaoVarrido(c.Nome);
  if (!naoVarrido.empty()) return v;
  if (receita == ReceitaRFD::NaoFiscal && a.cnf.empty()) {
    naoVarrido = c.Nome + " não tem comprovante não fiscal";
    return v;
  }
  sim::LinhaScript* linha = a.Linha();
  if (!linha) return {"nenhuma linha aberta em COM1"};
  const std::string dia = DataParaAMD(amb.rfd.DiaMov());
  const sim::Livros inicio = a.Livros();
  // The receipts of the day before the sweep (the one Prepara sold).
  const int64_t ccfInicio = inicio.CCF >= 0 ? inicio.CCF - 1 : -1;
  const int64_t cooInicio = 0;

  // The clean run counts the operations and replies the faults are placed by.
  PreparaReceitaRFD(a, receita);
  linha->Operacoes = 0;
  linha->Respostas = 0;
  const sim::Livros antesLimpo = a.Livros();
  const ResultadoRecibo limpo = RodaReceitaRFD(a, receita);
  if (limpo.falhou && receita == ReceitaRFD::VendaAcrescimo && limpo.tipoAceito &&
      a.Livros().VendaBrutaCent == antesLimpo.VendaBrutaCent) {
    naoVarrido = c.Nome + " recusa o acréscimo: " + limpo.mensagem;
    return v;
  }
  if (limpo.falhou) return {"a execução limpa falhou: " + TextoLocal(limpo.mensagem)};
  const int operacoes = linha->Operacoes, respostas = linha->Respostas;
  a.bancada.Relogio().Dorme(2000);

  // Every operation fails in turn with every kind of fault.
  const int total = std::max(operacoes, respostas);
  for (int n = 1; n <= total; ++n) {
    for (const auto tipo : FalhasRFD()) {
      if (n > (sim::LinhaScript::FalhaDeResposta(tipo) ? respostas : operacoes)) continue;
      const std::string caso = std::string(NomeFalha(tipo)) + " na operação " + std::to_string(n);
      try {
        PreparaReceitaRFD(a, receita);
      } catch (const std::exception& e) {
        v.push_back(caso + ": a preparação falhou: " + TextoLocal(e.what()));
        return v;
      }
      linha->Operacoes = 0;
      linha->Respostas = 0;
      linha->FalhaNaOperacao = n;
      linha->Falha = tipo;
      RodaReceitaRFD(a, receita);
      linha->FalhaNaOperacao = 0;
      ++casos;
      a.bancada.Relogio().Dorme(2000);
      if (!EncerraAberto(a)) {
        v.push_back(caso + ": o documento ficou aberto no ECF");
        return v;
      }
    }
  }

  // The Z, and the day file.
  const sim::Livros antesZ = a.Livros();
  const std::string arquivo = amb.rfd.NomeArquivoRFD(amb.rfd.DiaMov());
  try {
    a.ecf.ReducaoZ();
  } catch (const std::exception& e) {
    v.push_back("a Redução Z falhou: " + TextoLocal(e.what()));
    return v;
  }
  if (!Existe(arquivo)) {
    pendencia = amb.rfd.Pendencia();
    if (Trim(pendencia).empty()) v.push_back("o arquivo do dia não foi gerado, e nada diz por quê");
    return v;
  }
  diaAssinado = true;
  for (const std::string& j :
       JulgaDiaRFD(CorposDoDia(arquivo), antesZ, ccfInicio, cooInicio, dia, !c.Familia.Bench.PagamentoPeloDriver))
    v.push_back(j);
  return v;
}

}  // namespace vorn::teste
