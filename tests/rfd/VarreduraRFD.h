#pragma once
// The books sweep with the RFD writer on: on a command set the writer
// accepts, one movement day runs a document many times, each time with one
// operation of the line failing (a failed write, a reply lost, cut short or
// damaged), the printer's state mended after it as an operator would
// (whatever the failure left open is cancelled), and then the Z. The signed
// day file must be the printer's books, or the day waits and says why:
//  - every receipt record (E14) under a COO the printer printed, never 0,
//    never twice, dated the movement day (never 1899);
//  - as many receipts as the printer counted (CCF), as many cancelled as it
//    cancelled, the net of the sold ones the day's tax totals;
//  - each receipt's items (E15) and payments (E21) under its own COO, and
//    its net the sum of its items and subtotal adjustment.
// One day holds every case of a document: set-up, the clean run and the
// writer's files are shared, and every wait is simulated time.
#include <gtest/gtest.h>

#include <algorithm>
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
  Venda,            // open, item, subtotal, payment, close
  CancelaAberto,    // the cancel of the open receipt (opened, with its item, unfaulted)
  CancelaUltimo,    // the cancel of the last receipt (sold unfaulted just before)
  NaoFiscal,        // the one-call non-fiscal receipt
};

inline const char* NomeReceitaRFD(ReceitaRFD r) {
  switch (r) {
    case ReceitaRFD::Venda: return "Venda";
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
inline ResultadoRecibo RodaReceitaRFD(AmbienteLivros& a, ReceitaRFD r) {
  auto vende = [&a] {
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", a.conjunto.Aliquota, 2, 4.35);
    a.ecf.SubtotalizaCupom();
    a.Pagamento(a.conjunto.Pagamento, 8.70);
    a.ecf.FechaCupom("OBRIGADO");
  };
  OpcoesVarredura op;
  switch (r) {
    case ReceitaRFD::Venda: op.Recibo = [&](TVornECF&) { vende(); }; break;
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
// (-1: the set keeps none).
inline std::vector<std::string> JulgaDiaRFD(const std::map<std::string, std::vector<std::string>>& r,
                                            const sim::Livros& antesZ, int64_t ccfInicio, int64_t cooInicio,
                                            const std::string& dia) {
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
  std::set<int64_t> documentos;
  for (const std::string& b : de("E16")) documentos.insert(StrToIntDef(b.substr(0, 6), 0));
  for (const std::string& b : de("E21")) {
    const int64_t coo = StrToIntDef(b.substr(0, 6), 0);
    if (coo <= 0) v.push_back("E21 com COO 0: " + b.substr(0, 47));
    auto it = cupons.find(coo);
    if (it != cupons.end()) {
      if (b.substr(6, 6) != it->second.substr(0, 6)) v.push_back("E21 com outro CCF: " + b.substr(0, 18));
    } else if (!documentos.count(coo) && !documentos.count(coo - 1)) {
      v.push_back("E21 de um COO sem documento: " + b.substr(0, 47));
    }
  }
  return v;
}

// The sweep of one set and document: one day, every operation failing in
// turn, then the Z and the day file. Returns the verdicts;
// `naoVarrido` says why the set was not swept; `casos` counts the cases;
// `pendencia` is why the day waits, when it does.
inline std::vector<std::string> VarreRFD(const ConjuntoVarredura& c, ReceitaRFD receita, std::string& naoVarrido,
                                         int& casos, bool& diaAssinado, std::string& pendencia) {
  std::vector<std::string> v;
  naoVarrido.clear();
  casos = 0;
  diaAssinado = false;
  AmbienteVarreduraRFD amb(c, ArquivoLogFalhas());
  AmbienteLivros& a = amb.a;
  if (!a.Livros().Conhecidos) {
    naoVarrido = "o simulador de " + c.Nome + " não mantém os livros do ECF";
    return v;
  }
  if (!amb.aceito) {
    naoVarrido = "o VornRFD não registra " + c.Nome + ": " + amb.recusa;
    return v;
  }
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
  const ResultadoRecibo limpo = RodaReceitaRFD(a, receita);
  if (limpo.falhou) return {"a execução limpa falhou: " + TextoLocal(limpo.mensagem)};
  const int operacoes = linha->Operacoes, respostas = linha->Respostas;
  a.bancada.Relogio().Dorme(2000);

  // Each operation fails once, the kinds of fault taking turns along the
  // operations (each document starts the turn at another kind): every
  // operation and every kind is met, at a quarter of the cost of every pair.
  const int deslocamento = static_cast<int>(receita);
  const int total = std::max(operacoes, respostas);
  for (int n = 1; n <= total; ++n) {
    const auto tipo = FalhasRFD()[static_cast<size_t>(n + deslocamento) % FalhasRFD().size()];
    if (n > (sim::LinhaScript::FalhaDeResposta(tipo) ? respostas : operacoes)) continue;
    {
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
  for (const std::string& j : JulgaDiaRFD(CorposDoDia(arquivo), antesZ, ccfInicio, cooInicio, dia)) v.push_back(j);
  return v;
}

}  // namespace vorn::teste
