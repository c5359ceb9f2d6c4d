// The documents the RFD writer is told of: a receipt opened, identified,
// its items, payments, cancellations and closing, the receipts set apart,
// the other documents (E16) and the payments outside a receipt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "core/VornECF.h"
#include "core/VornNumeros.h"
#include "core/VornUtil.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"
#include "rfd/VornRFDCupomComum.h"

namespace vorn {

void TVornRFD::AbreCupom() {
  ExigePastas();
  fsConfereCupom = false;
  // The new receipt's state replaces the journal: an announcement still
  // open is settled first, or set apart when the printer cannot tell.
  SeparaAvulsoPendente();
  // The printer has opened the new receipt already: the previous one, when
  // its records cannot be written now, is set apart rather than left open
  // here, where the new receipt's items would join it.
  try {
    fsCupom->FinalizaCupom();
  } catch (const std::exception&) {
    if (!fsCupom->Aberto()) throw;
    fsCupom->MovePara(PastaEstacionados());
  }
  VerificaDiaSeNecessario();
  ExigeECF();
  TVornRFDCupom& c = *fsCupom;
  c.LimpaCupom();
  c.DataEmissao = Now();
  // The identity is read by IdentificaCupom, which a printer that opens the
  // receipt at its first item leaves for that item.
  c.SemIdentidade = "COO,CCF";
  const TVornECFConsumidor* consumidor = fsECF->Consumidor();
  c.NomeConsumidor = consumidor ? consumidor->Nome : std::string();
  c.SetDoctoConsumidor(consumidor ? consumidor->Documento : std::string());
  c.GravaCupomIni();
  IdentificaCupom();
}

void TVornRFD::IdentificaCupom() {
  TVornRFDCupom& c = *fsCupom;
  if (c.SemIdentidade.empty() || !c.Aberto() || !fsECF || !fsECF->ECF()) return;
  // Until its first item, such a printer's counters are the previous
  // document's.
  if (c.ListaItens.empty() && fsECF->ECF()->AbreCupomNoPrimeiroItem()) return;
  // A read whose reply was lost is asked again at once: the printer still
  // shows this receipt's counters now, and perhaps not once another
  // document has begun.
  auto le = [](const std::function<std::string()>& leitura) {
    for (int vez = 1;; ++vez) {
      try {
        return leitura();
      } catch (const std::exception&) {
        if (vez >= LeiturasIdentidade) throw;
      }
    }
  };
  std::string falta;
  int coo = c.COO, ccf = c.CCF;
  if (c.SemIdentidade.find("COO") != std::string::npos) {
    try {
      coo = rfd::Contador(le([this] { return fsECF->NumCupom(); }));
    } catch (const std::exception&) {
      falta = "COO";
    }
  }
  if (c.SemIdentidade.find("CCF") != std::string::npos) {
    // A printer that keeps no CCF answers none, without failing: the
    // record's field then holds zeros, as its layout reads a counter that is
    // not a number. Only a read that failed leaves it missing.
    try {
      ccf = rfd::Contador(le([this] { return fsECF->NumCCF(); }));
    } catch (const std::exception&) {
      falta += falta.empty() ? "CCF" : ",CCF";
    }
  }
  if (falta == c.SemIdentidade) return;
  const int cooAntes = c.COO, ccfAntes = c.CCF;
  const std::string antes = c.SemIdentidade;
  c.COO = coo;
  c.CCF = ccf;
  c.SemIdentidade = falta;
  try {
    c.GravaCupomIni();
  } catch (...) {
    c.COO = cooAntes;
    c.CCF = ccfAntes;
    c.SemIdentidade = antes;
    throw;
  }
}

std::string TVornRFD::PastaEstacionados() const { return JuntaCaminho(fsDirLog, "anteriores"); }
std::string TVornRFD::PastaSemIdentidade() const { return JuntaCaminho(fsDirLog, "sem_identidade"); }

namespace {
// The movement day of a receipt set apart: the one noted when it was set
// apart, else the day it was issued.
TDateTime DiaDoCupom(const TVornRFDCupom& c) {
  if (c.DiaMovimento != 0) return DateOf(c.DiaMovimento);
  return c.DataEmissao != 0 ? DateOf(c.DataEmissao) : 0;
}

// The state files of a folder of receipts set apart, in order.
std::vector<std::string> CuponsDaPasta(const std::string& pasta) {
  std::vector<std::string> r;
  std::error_code ec;
  if (!std::filesystem::is_directory(pasta, ec)) return r;
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".ini") == 0) r.push_back(e.path().string());
  }
  std::sort(r.begin(), r.end());
  return r;
}
}  // namespace

void TVornRFD::FinalizaEstacionados() {
  if (fsDirLog.empty()) return;
  // A receipt set apart because its records could not be written, and one
  // whose identity the user has since completed (SemIdentidade removed).
  for (const std::string& pasta : {PastaEstacionados(), PastaSemIdentidade()}) {
    for (const std::string& arq : CuponsDaPasta(pasta)) {
      try {
        TVornRFDCupom c(this);
        c.SetArquivoCupom(arq);
        if (!c.SemIdentidade.empty() || !c.Inconcluso.empty()) {
          if (pasta == PastaEstacionados()) c.MovePara(PastaSemIdentidade());
          continue;
        }
        // A receipt of a day whose records were kept apart (the day waits
        // for it) goes into that day's logs, not into the day now recorded.
        const TDateTime dia = DiaDoCupom(c);
        std::error_code ec;
        if (dia != 0 && dia != fsDiaMov && std::filesystem::is_directory(PastaDiaPendente(dia), ec))
          c.SetPastaLogs(PastaDiaPendente(dia));
        c.FinalizaCupom();
      } catch (const std::exception&) {
        return;  // the order is kept: the later ones wait too
      }
    }
  }
}

std::string TVornRFD::MotivoCuponsPendentes(TDateTime dia) {
  FinalizaEstacionados();
  std::string r;
  for (const std::string& pasta : {PastaEstacionados(), PastaSemIdentidade()}) {
    for (const std::string& arq : CuponsDaPasta(pasta)) {
      TVornRFDCupom c(this);
      try {
        c.SetArquivoCupom(arq);
      } catch (const std::exception&) {
      }
      const TDateTime diaCupom = DiaDoCupom(c);
      if (diaCupom != 0 && diaCupom > dia) continue;
      r += r.empty() ? "" : "; ";
      if (!c.Inconcluso.empty())
        r += "cupom COO " + IntToStr(c.COO) + " com alteração sem confirmação do ECF: " + c.Inconcluso +
             "; confira-a no cupom impresso, complete " + arq + " e apague a chave Inconcluso (seção Cupom)";
      else if (!c.SemIdentidade.empty())
        r += "cupom aberto em " + FormatDateTime("dd/mm/yyyy hh:nn:ss", c.DataEmissao) + " sem " +
             StringReplaceAll(c.SemIdentidade, ",", "/") + " lido(s) do ECF: informe-o(s) em " + arq +
             " (seção Cupom) e apague a chave SemIdentidade";
      else
        r += "cupom COO " + IntToStr(c.COO) + " ainda não registrado (" + arq + ")";
    }
  }
  return r;
}
void TVornRFD::Anuncia(const std::function<void()>& aviso) {
  ExigePastas();
  fsAnunciando = true;
  try {
    aviso();
  } catch (...) {
    fsAnunciando = false;
    throw;
  }
  fsAnunciando = false;
}

void TVornRFD::ResolveAnunciados() {
  ExigePastas();
  if (fsCupom->Pendente()) fsCupom->ResolvePendente();
  if (fsCupom->AvulsoPendente()) ResolveAvulso(false);
}

void TVornRFD::DesisteAnuncio() {
  // Whatever the driver's error, the printer may have made the change (a
  // driver may fail after the printer took it, on its own file or a broken
  // reply): what the printer shows settles it. When it cannot tell now, the
  // change stays announced, to be settled before the next one.
  try {
    if (fsCupom->Pendente()) fsCupom->ResolvePendente();
    if (fsCupom->AvulsoPendente()) ResolveAvulso(false);
  } catch (const std::exception&) {
    // The line is lost: the next activation asks the printer.
  }
}

void TVornRFD::VendeItem(const std::string& codigo, const std::string& descricao, double qtd, double valorUnitario,
                         const std::string& unidade, double descontoAcrescimo, const std::string& aliquota) {
  VendeItem(codigo, descricao, qtd, valorUnitario, unidade, descontoAcrescimo, aliquota, nullptr);
}

void TVornRFD::VendeItem(const std::string& codigo, const std::string& descricao, double qtd, double valorUnitario,
                         const std::string& unidade, double descontoAcrescimo, const std::string& aliquota,
                         const TVornECFItemEnviado* enviado) {
  ExigePastas();
  TVornRFDCupom& c = *fsCupom;
  c.VerificaNovoItem();
  TVornRFDItemCupom it;
  it.Codigo = codigo;
  it.Descricao = descricao;
  it.Unidade = unidade;
  it.Aliquota = aliquota;
  it.Qtd = qtd;
  it.ValorUnit = valorUnitario;
  if (descontoAcrescimo < 0)
    it.Desconto = std::fabs(descontoAcrescimo);
  else
    it.Acrescimo = descontoAcrescimo;
  if (enviado && enviado->Valido) {
    // The fields as the printer took them, and its own total.
    it.QtdEnviada = enviado->Qtd;
    it.CasasQtd = enviado->CasasQtd;
    it.PrecoEnviado = enviado->Preco;
    it.CasasPreco = enviado->CasasPreco;
    it.TotalCent = enviado->TotalCent;
    it.Qtd = static_cast<double>(enviado->Qtd) / static_cast<double>(rfd::PotenciaDez(enviado->CasasQtd));
    it.ValorUnit = static_cast<double>(enviado->Preco) / static_cast<double>(rfd::PotenciaDez(enviado->CasasPreco));
    if (enviado->TemDescontoAcrescimo) {
      it.Desconto = enviado->DescontoAcrescimoCent < 0 ? static_cast<double>(-enviado->DescontoAcrescimoCent) / 100 : 0;
      it.Acrescimo = enviado->DescontoAcrescimoCent > 0 ? static_cast<double>(enviado->DescontoAcrescimoCent) / 100 : 0;
    }
  } else {
    rfd::CamposDoChamador(it);
  }
  const size_t i = c.ListaItens.size();
  TVornRFDAlteracao a;
  a.Tipo = 'I';
  a.Entradas = rfd::Entradas([&](TCustomIniFile& t) { rfd::GravaItem(t, i, it); });
  a.Esperado = {"item=" + IntToStr(static_cast<int64_t>(i + 1))};
  // The subtotal before and after the item: what settles it on a printer
  // that cannot tell its item count.
  if (c.Aberto()) {
    a.Esperado.push_back("sub0=" + IntToStr(c.LiquidoCent('A')));
    a.Esperado.push_back("sub1=" + IntToStr(c.LiquidoApos(a)));
  }
  c.Altera(a);
  if (!fsAnunciando) IdentificaCupom();
}

void TVornRFD::SubTotalizaCupom(double descontoAcrescimo) {
  ExigePastas();
  ExigeECF();
  TVornRFDCupom& c = *fsCupom;
  TVornRFDAlteracao a;
  a.Tipo = 'S';
  // The receipt's totals are worked out from its items when it is recorded;
  // the subtotal brings its discount or surcharge.
  if (descontoAcrescimo > 0)
    a.Entradas = {"Cupom|Acrescimo=" + FloatToStr(descontoAcrescimo)};
  else
    a.Entradas = {"Cupom|Desconto=" + FloatToStr(std::fabs(descontoAcrescimo))};
  const bool semValor = RoundTo2(descontoAcrescimo) == 0 && c.Desconto == 0 && c.Acrescimo == 0;
  if (semValor) a.Esperado = {"zero=1"};
  c.Altera(a);
  if (!fsAnunciando) IdentificaCupom();
}

void TVornRFD::FechaCupom() {
  ExigePastas();
  ExigeECF();
  const TVornECFConsumidor* consumidor = fsECF->Consumidor();
  if (consumidor && (!consumidor->Nome.empty() || !consumidor->Endereco.empty() || !consumidor->Documento.empty())) {
    fsCupom->NomeConsumidor = consumidor->Nome;
    fsCupom->SetDoctoConsumidor(consumidor->Documento);
  }
  const bool aberto = fsCupom->Aberto();
  if (!aberto) {
    // A receipt the printer closed that was never opened here: kept
    // without counters (never under zeros) until the user completes them.
    fsCupom->DataEmissao = Now();
    fsCupom->SemIdentidade = "COO,CCF";
  }
  fsCupom->Fechado = true;
  fsCupom->GravaCupomIni();
  if (aberto) IdentificaCupom();
}

void TVornRFD::AssumeCupomDoECF() {
  if (fsCupom->Aberto() || !fsECF || !fsECF->ECF()) return;
  TVornECFEstado estado = estDesconhecido;
  try {
    estado = fsECF->Estado();
  } catch (const std::exception&) {
    return;  // the printer cannot tell: nothing is guessed
  }
  if (estado == estVenda || estado == estPagamento) AbreCupom();
}

void TVornRFD::ConfereCupomDoECF() {
  if (!fsECF || !fsECF->ECF()) return;
  try {
    const TVornECFEstado estado = fsECF->Estado();
    if (estado == estVenda || estado == estPagamento) {
      const int coo = rfd::Contador(fsECF->NumCupom());
      const bool outro = !fsCupom->Aberto() || (fsCupom->SemIdentidade.empty() && fsCupom->COO != coo &&
                                                !(fsCupom->ListaItens.empty() && fsECF->ECF()->AbreCupomNoPrimeiroItem()));
      if (outro) AbreCupom();
    }
    fsConfereCupom = false;
  } catch (const std::exception&) {
    // The printer cannot tell now: asked again at the next step.
  }
}

void TVornRFD::CancelaCupom(int COO) {
  ExigePastas();
  TVornRFDCupom& c = *fsCupom;
  // A receipt the printer holds open that was never opened here is the one
  // it cancels.
  if (fsAnunciando && fsConfereCupom) ConfereCupomDoECF();
  if (fsAnunciando) AssumeCupomDoECF();
  // A change announced whose outcome a failure left unknown (an item whose
  // reply was lost) is settled first: the receipt being cancelled is the one
  // the printer holds with it.
  if (c.Pendente()) c.ResolvePendente();
  const bool itemAnunciado = c.Pendente() && c.AlteracaoPendente().Tipo == 'I';
  if (c.Aberto() && !c.SemIdentidade.empty()) {
    if (c.ListaItens.empty() && !itemAnunciado && fsECF && fsECF->ECF() &&
        fsECF->ECF()->AbreCupomNoPrimeiroItem()) {
      // Such a printer had not opened it: the cancel is of the last receipt
      // it printed. The receipt noted here never existed.
      c.MovePara(JuntaCaminho(fsDirLog, "descartados"));
      rfd::RemovePasta(JuntaCaminho(fsDirLog, "descartados"));
    } else if (COO > 0 && c.SemIdentidade.find("COO") != std::string::npos) {
      // The COO the component read for the cancel is this receipt's: no
      // other document came after it (each one finishes it first).
      c.COO = COO;
      c.SemIdentidade = c.SemIdentidade.find("CCF") != std::string::npos ? "CCF" : "";
      c.GravaCupomIni();
      IdentificaCupom();
    }
  }
  if (fsCupom->Aberto() && COO == fsCupom->COO) {
    TVornRFDAlteracao a;
    a.Tipo = 'X';
    a.Entradas = {"Cupom|Cancelado=S"};
    if (fsAnunciando) {
      // The receipt may be open in the printer or already closed there (its
      // records are written at the next document): the printer's day total
      // of cancellations tells a cancelled one from a closed one after a
      // stop.
      try {
        ExigeECF();
        a.Esperado.push_back("can0=" + IntToStr(rfd::Centavos(fsECF->ECF()->TotalCancelamentos())));
      } catch (const std::exception&) {
      }
    }
    fsCupom->Altera(a);
    if (fsAnunciando) return;
    fsCupom->FinalizaCupom();
    return;
  }
  // A receipt of another COO still waiting for its records (the program
  // stopped while finishing it) is finished first, as the next document
  // would: its line must be in the log before the last line is taken, and
  // must not be written again after that line was changed.
  fsCupom->FinalizaCupom();
  if (fsAnunciando) {
    // The receipt was already finished: the printer's day cancellations
    // tell, after a stop, whether it cancelled it.
    SeparaAvulsoPendente();
    TVornRFDAlteracao a;
    a.Tipo = 'U';
    a.Entradas = {"coo=" + IntToStr(COO)};
    try {
      ExigeECF();
      a.Esperado.push_back("can0=" + IntToStr(rfd::Centavos(fsECF->ECF()->TotalCancelamentos())));
    } catch (const std::exception&) {
    }
    fsCupom->AnunciaAvulso(a);
    return;
  }
  MarcaCupomCancelado(COO);
  fsCupom->ConcluiAvulso();
}

bool TVornRFD::MarcaCupomCancelado(int coo) {
  // The receipt the printer cancelled, by its COO: the last line of the log
  // that holds it.
  const std::string arq = JuntaCaminho(fsDirLog, "e14.txt");
  std::string conteudo;
  if (!LeArquivo(arq, conteudo)) throw Exception("Arquivo " + arq + " não encontrado.");
  TLinhas linhas = LinhasDeTexto(conteudo);
  while (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
  if (linhas.empty()) throw Exception("Arquivo " + arq + " não contém registros.");
  size_t k = linhas.size();
  while (k-- > 0)
    if (linhas[k].size() >= 12 && coo > 0 && rfd::Contador(linhas[k].substr(6, 6)) == coo) break;
  if (k >= linhas.size())
    throw Exception("Cupom COO " + IntToStr(coo) + " cancelado pelo ECF não está registrado em " + arq);
  std::string& ultima = linhas[k];
  const size_t p = ultima.find(rfd::SeparadorHash);
  if (p != std::string::npos) ultima = ultima.substr(0, p);
  if (ultima.size() < 77) throw Exception("Registro E14 inválido em " + arq);
  if (ultima[76] == 'S') return false;
  ultima[76] = 'S';
  const std::string hash = CalculaHashLinha(ultima);
  if (!hash.empty()) ultima += rfd::SeparadorHash + hash;
  rfd::PassoGravacao("registro");
  GravaArquivoAtomico(arq, TextoDeLinhas(linhas));
  return true;
}

namespace {
std::string EntradaAvulsa(const TVornRFDAlteracao& a, const std::string& chave) {
  for (const std::string& e : a.Entradas)
    if (e.compare(0, chave.size() + 1, chave + "=") == 0) return e.substr(chave.size() + 1);
  return {};
}
}  // namespace

void TVornRFD::ResolveAvulso(bool aoAtivar) {
  const TVornRFDAlteracao a = fsCupom->AlteracaoAvulsa();
  if (a.Tipo == 0 || fsDirLog.empty()) return;
  if (AcertaAvulso(a, aoAtivar, fsDirLog)) fsCupom->ConcluiAvulso();
}

namespace {
// The writer's logs folder taken for another one while a step records
// there, and put back on every way out.
struct PastaLogsTrocada {
  std::string& pasta;
  std::string antes;
  PastaLogsTrocada(std::string& p, const std::string& outra) : pasta(p), antes(p) { pasta = outra; }
  ~PastaLogsTrocada() { pasta = antes; }
  PastaLogsTrocada(const PastaLogsTrocada&) = delete;
  PastaLogsTrocada& operator=(const PastaLogsTrocada&) = delete;
};
}  // namespace

bool TVornRFD::AcertaAvulso(const TVornRFDAlteracao& a, bool aoAtivar, const std::string& pastaLogs) {
  if (!fsECF || !fsECF->ECF()) return false;
  TVornECFClass& drv = *fsECF->ECF();
  // -1: the printer cannot tell; 0: not made; 1: made; 2: made and recorded;
  // 3: made, with the receipt the printer took whole with it.
  int feito = -1;
  std::string corpo;
  try {
    if (a.Tipo == 'N') {
      corpo = EntradaAvulsa(a, "corpo");
      const long long tam = StrToIntDef(EntradaAvulsa(a, "tam"), 0);
      std::string e21;
      LeArquivo(JuntaCaminho(pastaLogs, "e21.txt"), e21);
      const bool livre = rfd::Esperado(a, "livre") == 1;
      // Taken whole at its payment, the receipt is recorded under the COO
      // the printer gave it, not the one announced: its record is told by
      // what follows the counters.
      const std::string procura = livre && corpo.size() > 18 ? corpo.substr(18) : corpo;
      if (static_cast<long long>(e21.size()) > tam && e21.find(procura, static_cast<size_t>(tam)) != std::string::npos) {
        feito = 2;  // recorded; the stop came before the journal went
      } else if (livre) {
        // The payment printed the receipt, and with it the next COO (0 after
        // the last one the printer shows); the printer free at the same COO
        // never took it.
        const TVornECFSituacao s = drv.SituacaoDocumento();
        const int64_t coo = rfd::Esperado(a, "coo"), agora = s.COO.empty() ? -1 : rfd::Contador(s.COO);
        if (rfd::SeguinteNoContador(coo, s.COO) && s.Estado != estDesconhecido && s.Estado != estNaoInicializada) {
          feito = 3;
        } else if (coo >= 0 && agora == coo && s.Estado == estLivre) {
          feito = 0;
        }
      } else {
        const TVornECFSituacao s = drv.SituacaoDocumento();
        const int64_t coo = rfd::Esperado(a, "coo");
        const bool mesmoCOO = coo > 0 && !Trim(s.COO).empty() && rfd::Contador(s.COO) == coo;
        const bool mesmo = s.Estado == estNaoFiscal && mesmoCOO;
        const int64_t antes = rfd::Esperado(a, "pago0"), depois = rfd::Esperado(a, "pago1");
        if (mesmoCOO && s.Estado != estNaoFiscal && s.Estado != estDesconhecido &&
            rfd::Esperado(a, "aberto") == 1 && drv.PagamentoEncerraNaoFiscal()) {
          // The receipt, open when the payment was announced, is no longer,
          // and no document came after it: on a printer whose payment ends
          // its non-fiscal receipt, that payment ended it.
          feito = 1;
        } else if (mesmo && antes >= 0 && depois >= 0) {
          int64_t pago = -1;
          if (s.TotalPago >= 0)
            pago = rfd::Centavos(s.TotalPago);
          else if (aoAtivar && (antes > 0 || depois > 0))
            pago = rfd::Centavos(drv.TotalPago());
          // Just activated, a driver that counts in memory answers 0.
          if (pago == depois && (s.TotalPago >= 0 || depois > 0)) feito = 1;
          else if (pago == antes && (s.TotalPago >= 0 || antes > 0)) feito = 0;
        }
        const bool terminado = !mesmo && s.Estado != estDesconhecido && s.Estado != estNaoInicializada;
        const int64_t sub = rfd::Esperado(a, "sub"), nf0 = rfd::Esperado(a, "nf0");
        if (feito < 0 && terminado && sub > 0 && nf0 >= 0 && antes >= 0 && antes < sub && depois >= sub) {
          // The receipt is no longer open. A printer closes a non-fiscal
          // receipt only paid in full, and this payment was the one that
          // completed it: when the day's non-fiscal total moved by the
          // receipt's subtotal, the receipt was closed, so paid. A cancel
          // that the component saw drops the payment with the receipt
          // (RegistraDocumento); any other figure leaves it announced.
          if (rfd::Centavos(drv.TotalNaoFiscal()) - nf0 == sub) feito = 1;
        }
      }
    } else if (a.Tipo == 'U') {
      const std::string arq = JuntaCaminho(pastaLogs, "e14.txt");
      std::string texto;
      LeArquivo(arq, texto);
      TLinhas linhas = LinhasDeTexto(texto);
      while (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
      const int64_t coo = StrToIntDef(EntradaAvulsa(a, "coo"), 0);
      if (!linhas.empty() && linhas.back().size() >= 77 && rfd::Contador(linhas.back().substr(6, 6)) == coo &&
          linhas.back()[76] == 'S') {
        feito = 2;
      } else {
        const int64_t can0 = rfd::Esperado(a, "can0");
        if (can0 >= 0) {
          // Once the day is reduced, the printer's figure is the next day's:
          // the record of the day's Z holds the day's cancellations.
          const TDateTime diaAnuncio = rfd::DataDeTexto(EntradaAvulsa(a, "dia"));
          const std::string rz = ArquivoRZDe(diaAnuncio != 0 ? diaAnuncio : fsDiaMov);
          const std::vector<std::string> faltas = ArquivoExiste(rz) ? FaltasRZ(rz) : std::vector<std::string>{};
          int64_t can = -1;
          if (ArquivoExiste(rz)) {
            if (std::find(faltas.begin(), faltas.end(), "TotalCancelamentos") == faltas.end()) {
              std::string texto;
              LeArquivo(rz, texto);
              can = rfd::Centavos(TMemIniFile(LinhasDeTexto(texto)).ReadFloat("Totalizadores", "TotalCancelamentos", -1));
            }
          } else {
            can = rfd::Centavos(drv.TotalCancelamentos());
          }
          if (can >= 0 && can > can0) feito = 1;
          else if (can >= 0 && can == can0) feito = 0;
        }
      }
    }
  } catch (const std::exception&) {
    feito = -1;
  }
  if (feito < 0) return false;
  // The records go to the logs of the announcement's day.
  PastaLogsTrocada logs(fsDirLog, pastaLogs);
  if (feito == 1 && a.Tipo == 'N') GravaLinhaLog("e21.txt", corpo);
  if (feito == 3) RegistraTomadoNoPagamento(corpo.substr(18));
  if (feito == 1 && a.Tipo == 'U') {
    const int coo = static_cast<int>(StrToIntDef(EntradaAvulsa(a, "coo"), 0));
    try {
      MarcaCupomCancelado(coo);
    } catch (const std::exception&) {
      // Not in these logs: its day's records were set apart since. Not found
      // there either, it stays announced: its day waits, naming it.
      bool marcado = false;
      std::error_code ec;
      const std::string dias = JuntaCaminho(logs.antes, "dias");
      if (std::filesystem::is_directory(dias, ec))
        for (const auto& e : std::filesystem::directory_iterator(dias, ec)) {
          if (marcado || !e.is_directory(ec)) continue;
          fsDirLog = e.path().string();
          try {
            MarcaCupomCancelado(coo);
            marcado = true;
          } catch (const std::exception&) {
          }
        }
      if (!marcado) return false;
    }
  }
  return true;
}

std::string TVornRFD::PastaAvulsos() const { return JuntaCaminho(fsDirLog, "anunciados"); }

std::string TVornRFD::PastaLogsDoDia(TDateTime dia) const {
  const std::string pasta = dia != 0 ? PastaDiaPendente(dia) : std::string();
  std::error_code ec;
  return !pasta.empty() && std::filesystem::is_directory(pasta, ec) ? pasta : fsDirLog;
}

void TVornRFD::SeparaAvulsoPendente() {
  if (!fsCupom->AvulsoPendente()) return;
  ResolveAvulso(false);
  if (!fsCupom->AvulsoPendente()) return;
  const std::string pasta = PastaAvulsos();
  CriaPasta(pasta);
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec))
    n = std::max(n, static_cast<int>(StrToIntDef(e.path().stem().string(), 0)));
  fsCupom->SeparaAvulso(JuntaCaminho(pasta, InteiroComZeros(n + 1, 6) + ".jnl"), "dia=" + DataParaAMD(fsDiaMov));
}

std::string TVornRFD::DescreveAvulso(const TVornRFDAlteracao& a, TDateTime dia, const std::string& apagar) {
  // A waiting day's records are kept in its own folder.
  const std::string logs = dia != 0 ? PastaDiaPendente(dia) : fsDirLog;
  const std::string corpo = EntradaAvulsa(a, "corpo");
  if (a.Tipo == 'U')
    return "cancelamento do cupom COO " + EntradaAvulsa(a, "coo") +
           " sem confirmação do ECF: se o ECF o cancelou, marque-o cancelado (\"S\" na posição 77 da sua linha) em " +
           JuntaCaminho(logs, "e14.txt") + "; em qualquer caso, apague " + apagar;
  if (rfd::Esperado(a, "livre") == 1 && corpo.size() > 18) {
    // The printer takes such a receipt whole at its payment, under the COO
    // after the one it showed then: the counters of the announcement are the
    // previous document's, never this payment's.
    const int64_t coo = rfd::Esperado(a, "coo");
    return "pagamento fora de cupom fiscal sem confirmação do ECF (comprovante não fiscal" +
           (coo >= 0 ? " COO " + IntToStr(coo + 1) : std::string()) +
           ", tomado inteiro no pagamento): se o ECF o imprimiu, acrescente a " + JuntaCaminho(logs, "e16.txt") +
           " o seu registro \"CN\" e a " + JuntaCaminho(logs, "e21.txt") +
           " o registro E21 com o COO, o CCF e o GNF impressos nele seguidos de \"" + corpo.substr(18) +
           "\"; em qualquer caso, apague " + apagar;
  }
  return "pagamento fora de cupom fiscal sem confirmação do ECF (registro E21 \"" + corpo +
         "\"): se o ECF o registrou, acrescente essa linha a " + JuntaCaminho(logs, "e21.txt") +
         "; em qualquer caso, apague " + apagar;
}

std::string TVornRFD::MotivoPagamentoPendente(TDateTime dia, bool atual) {
  std::string r;
  if (atual && fsCupom->AvulsoPendente()) {
    // Set apart with its day when the printer cannot settle it now: the
    // day's records may move to a folder of their own while it waits.
    try {
      SeparaAvulsoPendente();
    } catch (const std::exception&) {
    }
    if (fsCupom->AvulsoPendente()) r = DescreveAvulso(fsCupom->AlteracaoAvulsa(), 0, fsCupom->ArquivoDiario());
  }
  std::vector<std::string> arquivos;
  std::error_code ec;
  if (std::filesystem::is_directory(PastaAvulsos(), ec))
    for (const auto& e : std::filesystem::directory_iterator(PastaAvulsos(), ec))
      if (e.path().extension() == ".jnl") arquivos.push_back(e.path().string());
  std::sort(arquivos.begin(), arquivos.end());
  for (const std::string& arq : arquivos) {
    const TVornRFDAlteracao a = TVornRFDCupom::LeAvulsoSeparado(arq);
    if (a.Tipo == 0) {
      // Written whole (it replaces nothing), so only a hand can have spoiled
      // it: what it held is unknown, and the day waits for the user.
      r += std::string(r.empty() ? "" : "; ") + "anúncio sem confirmação do ECF ilegível em " + arq +
           ": confira-o com o ECF e apague-o";
      continue;
    }
    const TDateTime diaAnuncio = rfd::DataDeTexto(EntradaAvulsa(a, "dia"));
    if (diaAnuncio != 0 && diaAnuncio > dia) continue;
    bool acertado = false;
    try {
      acertado = AcertaAvulso(a, false, PastaLogsDoDia(diaAnuncio));
    } catch (const std::exception&) {
    }
    if (acertado) {
      ApagaArquivo(arq);
      continue;
    }
    r += (r.empty() ? "" : "; ") + DescreveAvulso(a, diaAnuncio, arq);
  }
  return r;
}

std::string TVornRFD::ContadoresPagamentoAvulso() {
  ExigeECF();
  return rfd::NumeroCampo(rfd::Contador(fsECF->NumCupom()), 6, "COO") + rfd::NumeroCampo(rfd::Contador(fsECF->NumCCF()), 6, "CCF") +
         rfd::NumeroCampo(rfd::Contador(fsECF->NumGNF()), 6, "GNF");
}

std::string TVornRFD::CorpoPagamentoAvulso(const std::string& descricao, double valor) {
  return ContadoresPagamentoAvulso() + rfd::Texto(Copy(descricao, 1, 15), 15) + rfd::Dinheiro(valor, 13, "Valor") + "N" +
         std::string(13, '0');
}

void TVornRFD::CancelaItemVendido(int numItem) {
  ExigePastas();
  fsCupom->CancelaItem(numItem);
}

void TVornRFD::VerificaCupomAberto() {
  ExigePastas();
  if (!fsCupom->Aberto())
    throw Exception("Nenhum cupom aberto no registro (RFD): a alteração do cupom não pode ser registrada");
}

void TVornRFD::VerificaItemCupom(int numItem) {
  VerificaCupomAberto();
  const int n = static_cast<int>(fsCupom->ListaItens.size());
  if (numItem == 0 ? n == 0 : (numItem < 1 || numItem > n))
    throw Exception("Item " + IntToStr(numItem) + " não registrado no cupom (RFD: " + IntToStr(n) +
                    " itens): a alteração do item não pode ser registrada");
}

namespace {

// The payment an amount can be taken back from: the last one of the method
// with that much left.
TVornRFDPagamentoCupom* PagamentoEstornavel(TVornRFDCupom& c, const std::string& descricao, double valor,
                                             size_t* indice = nullptr) {
  const std::string d = Copy(descricao, 1, 15);
  for (size_t k = c.ListaPagamentos.size(); k-- > 0;) {
    TVornRFDPagamentoCupom* pg = c.ListaPagamentos[k].get();
    if (pg->Descricao == d && RoundTo2(pg->ValorPago - pg->ValorEstornado) >= RoundTo2(valor)) {
      if (indice) *indice = k;
      return pg;
    }
  }
  return nullptr;
}

}  // namespace

void TVornRFD::VerificaEstorno(const std::string& descricaoEstornar, double valor) {
  VerificaCupomAberto();
  if (!PagamentoEstornavel(*fsCupom, descricaoEstornar, valor))
    throw Exception("Nenhum pagamento \"" + descricaoEstornar + "\" de " + FloatToStr(RoundTo2(valor)) +
                    " registrado no cupom (RFD): o estorno não pode ser registrado");
  fsCupom->VerificaNovoPagamento();
}

TVornRFDItemCupom& TVornRFD::ItemCupom(int numItem) {
  VerificaItemCupom(numItem);
  auto& itens = fsCupom->ListaItens;
  return *itens[numItem == 0 ? itens.size() - 1 : static_cast<size_t>(numItem - 1)];
}

namespace {

// A change of one item of the open receipt: `muda` works on a copy, whose
// section is then written; the receipt's net total before and after tells
// the printer's figures apart.
template <class F>
void AlteraItem(TVornRFDCupom& c, size_t i, F muda) {
  TVornRFDItemCupom copia = *c.ListaItens[i];
  muda(copia);
  TVornRFDAlteracao a;
  a.Tipo = 'C';
  a.Entradas = rfd::Entradas([&](TCustomIniFile& t) { rfd::GravaItem(t, i, copia); });
  a.Esperado = {"sub0=" + IntToStr(c.LiquidoCent('A')), "sub1=" + IntToStr(c.LiquidoApos(a))};
  c.Altera(a);
}

size_t IndiceItem(TVornRFDCupom& c, int numItem) {
  return numItem == 0 ? c.ListaItens.size() - 1 : static_cast<size_t>(numItem - 1);
}

}  // namespace

void TVornRFD::DescontoAcrescimoItemAnterior(double descontoAcrescimo, bool percentual) {
  VerificaItemCupom(0);
  AlteraItem(*fsCupom, IndiceItem(*fsCupom, 0), [&](TVornRFDItemCupom& it) {
    double v = descontoAcrescimo;
    if (percentual) v = RoundTo2(static_cast<double>(rfd::TotalBrutoCent(it, 'A')) / 100 * v / 100);
    if (v < 0)
      it.Desconto = RoundTo2(it.Desconto + std::fabs(v));
    else
      it.Acrescimo = RoundTo2(it.Acrescimo + v);
  });
}

void TVornRFD::CancelaItemVendidoParcial(int numItem, double quantidade) {
  VerificaItemCupom(numItem);
  AlteraItem(*fsCupom, IndiceItem(*fsCupom, numItem), [&](TVornRFDItemCupom& it) {
    it.QtdCancelada = std::round((it.QtdCancelada + std::fabs(quantidade)) * 1000) / 1000;
  });
}

void TVornRFD::CancelaDescontoAcrescimoItem(int numItem) {
  VerificaItemCupom(numItem);
  AlteraItem(*fsCupom, IndiceItem(*fsCupom, numItem), [&](TVornRFDItemCupom& it) {
    it.Desconto = 0;
    it.AcrescimoCancelado = RoundTo2(it.AcrescimoCancelado + it.Acrescimo);
    it.Acrescimo = 0;
  });
}

void TVornRFD::CancelaDescontoAcrescimoSubTotal(char tipo) {
  VerificaCupomAberto();
  TVornRFDCupom& c = *fsCupom;
  // What the printer is told: 'D' (or its code '0') the discount, 'A' (or
  // '1') the surcharge. Any other letter, a lower-case one included, is sent
  // as it is and reads as neither: nothing is recorded for it.
  TVornRFDAlteracao a;
  a.Tipo = 'C';
  if (tipo == 'D' || tipo == '0') {
    a.Entradas = {"Cupom|Desconto=0"};
  } else if (tipo == 'A' || tipo == '1') {
    a.Entradas = {"Cupom|Acrescimo=0", "Cupom|AcrescimoCancelado=" + FloatToStr(RoundTo2(c.AcrescimoCancelado + c.Acrescimo))};
  } else {
    return;
  }
  a.Esperado = {"sub0=" + IntToStr(c.LiquidoCent('A')), "sub1=" + IntToStr(c.LiquidoApos(a))};
  c.Altera(a);
}

void TVornRFD::EstornaPagamento(const std::string& descricaoEstornar, const std::string& descricaoEfetivar,
                                double valor) {
  VerificaEstorno(descricaoEstornar, valor);
  TVornRFDCupom& c = *fsCupom;
  size_t k = 0;
  TVornRFDPagamentoCupom* pg = PagamentoEstornavel(c, descricaoEstornar, valor, &k);
  // Both payments in one change: the amount taken back and the new payment
  // reach the files together or not at all.
  TVornRFDPagamentoCupom antigo = *pg;
  antigo.ValorEstornado = RoundTo2(antigo.ValorEstornado + valor);
  TVornRFDPagamentoCupom novo;
  novo.Descricao = Copy(descricaoEfetivar, 1, 15);
  novo.ValorPago = valor;
  const size_t n = c.ListaPagamentos.size();
  TVornRFDAlteracao a;
  a.Tipo = 'E';
  a.Entradas = rfd::Entradas([&](TCustomIniFile& t) {
    rfd::GravaPagamento(t, k, antigo);
    rfd::GravaPagamento(t, n, novo);
  });
  if (fsAnunciando) AnotaFormas(a, descricaoEstornar, descricaoEfetivar, valor, false);
  c.Altera(a);
}

void TVornRFD::AnotaFormas(TVornRFDAlteracao& a, const std::string& de, const std::string& para, double valor,
                           bool soSemTotalPago) {
  if (!fsECF || !fsECF->ECF()) return;
  TVornECFClass& drv = *fsECF->ECF();
  const std::string nomeDe = rfd::NomeForma(de), nomePara = para.empty() ? std::string() : rfd::NomeForma(para);
  if (nomeDe == nomePara) return;  // moves nothing the totals show
  try {
    // A payment is told apart by the amount paid where the printer gives
    // it; only where it does not are the totals read.
    if (soSemTotalPago && drv.SituacaoDocumento().TotalPago >= 0) return;
  } catch (const std::exception&) {
  }
  std::map<std::string, int64_t> t;
  if (!rfd::TotaisDasFormas(drv, t) || !t.count(nomeDe) || (!nomePara.empty() && !t.count(nomePara))) return;
  a.Esperado.push_back("fpgDe=" + nomeDe);
  a.Esperado.push_back("fpgDe0=" + IntToStr(t[nomeDe]));
  if (!nomePara.empty()) {
    a.Esperado.push_back("fpgPara=" + nomePara);
    a.Esperado.push_back("fpgPara0=" + IntToStr(t[nomePara]));
  }
  a.Esperado.push_back("fpgValor=" + IntToStr(rfd::Centavos(valor)));
}

void TVornRFD::Documento(const std::string& tipo) { RegistraDocumento(tipo, true); }

void TVornRFD::RegistraDocumento(const std::string& tipo, bool verificaDia) {
  ExigePastas();
  if (fsCupom->AvulsoPendente()) {
    // A payment of the non-fiscal receipt now cancelled goes with it: the
    // printer's books keep nothing of that receipt.
    if (fsCupom->AlteracaoAvulsa().Tipo == 'N' && UpperCase(Trim(tipo)) == "NC")
      fsCupom->ConcluiAvulso();
  }
  PreparaDocumento(verificaDia);
  GravaLinhaLog("e16.txt", CorpoDocumento(tipo, DataHoraParaAMD(Now())));
}

void TVornRFD::PreparaDocumento(bool verificaDia) {
  ExigePastas();
  if (fsCupom->AvulsoPendente()) ResolveAvulso(false);
  fsCupom->FinalizaCupom();
  if (verificaDia) VerificaDiaSeNecessario();
  ExigeECF();
}

void TVornRFD::RegistraTomadoNoPagamento(const std::string& restoE21) {
  ExigeECF();
  const std::string contadores = ContadoresPagamentoAvulso();
  // Its opening once: a stop may have come between the two records.
  const std::string coo = contadores.substr(0, 6);
  std::string e16;
  LeArquivo(JuntaCaminho(fsDirLog, "e16.txt"), e16);
  bool aberto = false;
  for (const std::string& l : LinhasDeTexto(e16))
    aberto = aberto || (l.size() >= 30 && l.compare(0, 6, coo) == 0 && l.compare(28, 2, "CN") == 0);
  if (!aberto) GravaLinhaLog("e16.txt", CorpoDocumento("CN", DataHoraParaAMD(Now())));
  GravaLinhaLog("e21.txt", contadores + restoE21);
}

std::string TVornRFD::CorpoDocumento(const std::string& tipo, const std::string& momento) {
  ExigeECF();
  const std::string t = UpperCase(CompletaDireita(rfd::TextoRegistro(tipo), 2));
  return rfd::NumeroCampo(rfd::Contador(fsECF->NumCupom()), 6, "COO") +
         rfd::NumeroCampo(rfd::Contador(fsECF->NumGNF()), 6, "GNF") +
         (t == "RG" ? rfd::NumeroCampo(rfd::Contador(fsECF->NumGRG()), 6, "GRG") : "000000") +
         (t == "CC" ? rfd::NumeroCampo(rfd::Contador(fsECF->NumCDC()), 4, "CDC") : "0000") +
         (t == "RZ" ? rfd::NumeroCampo(rfd::Contador(fsECF->NumCRZ()), 6, "CRZ") : "000000") + t + momento;
}

void TVornRFD::EfetuaPagamento(const std::string& descricao, double valor) {
  ExigePastas();
  if (fsCupom->Aberto()) {
    fsCupom->AdicionaPagamento(descricao, valor);
    if (!fsAnunciando) IdentificaCupom();
    return;
  }
  if (fsAnunciando) {
    // A payment outside a fiscal receipt (a non-fiscal one): announced with
    // its record as the counters stand and what the printer shows of it.
    // One announced before it and still unsettled is kept apart, never
    // replaced.
    SeparaAvulsoPendente();
    TVornRFDAlteracao a;
    a.Tipo = 'N';
    a.Entradas = {"corpo=" + CorpoPagamentoAvulso(descricao, valor),
                  "tam=" + IntToStr(rfd::TamanhoArquivo(JuntaCaminho(fsDirLog, "e21.txt")))};
    TVornECFClass& drv = *fsECF->ECF();
    int64_t pago = -1;
    try {
      const TVornECFSituacao s = drv.SituacaoDocumento();
      a.Esperado.push_back("coo=" + IntToStr(rfd::Contador(s.COO)));
      a.Esperado.push_back(std::string("aberto=") + (s.Estado == estNaoFiscal ? "1" : "0"));
      pago = rfd::Centavos(s.TotalPago >= 0 ? s.TotalPago : drv.TotalPago());
      a.Esperado.push_back("pago0=" + IntToStr(pago));
      a.Esperado.push_back("pago1=" + IntToStr(pago + rfd::Centavos(valor)));
      if (drv.AbreNaoFiscalNoPagamento()) {
        // The printer takes the receipt whole with this payment, under a COO
        // of its own: nothing of it is on the printer yet.
        a.Esperado.push_back("livre=1");
      } else if (s.TotalPago < 0) {
        // A printer that does not show the amount paid shows, once the
        // receipt is closed, its day total of non-fiscal receipts moved by
        // the receipt's subtotal.
        const int64_t sub = rfd::Centavos(drv.Subtotal());
        const int64_t nf = rfd::Centavos(drv.TotalNaoFiscal());
        a.Esperado.push_back("sub=" + IntToStr(sub));
        a.Esperado.push_back("nf0=" + IntToStr(nf));
      }
    } catch (const std::exception&) {
    }
    fsCupom->AnunciaAvulso(a);
    return;
  }
  // The record announced, when this payment was: the very line a
  // settlement after a stop would look for.
  const TVornRFDAlteracao& anunciado = fsCupom->AlteracaoAvulsa();
  std::string corpo = anunciado.Tipo == 'N' ? EntradaAvulsa(anunciado, "corpo") : std::string();
  const std::string resto = rfd::Texto(Copy(descricao, 1, 15), 15) + rfd::Dinheiro(valor, 13, "Valor") + "N" + std::string(13, '0');
  if (fsECF && fsECF->ECF() && fsECF->ECF()->AbreNaoFiscalNoPagamento()) {
    // The printer took the receipt whole with this payment: it has its COO
    // only now, and its opening is recorded with it.
    RegistraTomadoNoPagamento(resto);
    fsCupom->ConcluiAvulso();
    return;
  }
  if (corpo.size() != 18 + resto.size() || corpo.compare(18, std::string::npos, resto) != 0) corpo.clear();
  GravaLinhaLog("e21.txt", !corpo.empty() ? corpo : CorpoPagamentoAvulso(descricao, valor));
  fsCupom->ConcluiAvulso();
}

}  // namespace vorn
