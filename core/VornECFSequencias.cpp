// Operations of the driver base built only on other operations, so that a
// driver gets them without writing them: report and linked-receipt copies, the
// one-call non-fiscal receipt, the way back to the free state, table reloads,
// the check before opening a receipt, paper feed and cut, and the table
// lookups.
#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <utility>

#include "platform/AoSair.h"
#include "core/VornECF.h"
#include "core/VornECFClass.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "platform/DataHora.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

// A settable message pattern; when it does not fit its arguments the pattern
// is shown as it is.
std::string FormataMensagem(const std::string& padrao, const std::vector<FmtArg>& args) {
  try {
    return Formata(padrao, args);
  } catch (const EConvertError&) {
    return padrao;
  }
}

const char* const MsgReducaoZEmitida = "Reduçao Z de hoje já emitida, ECF bloqueado até as 00:00";

// The text of a failure as the caller would read it (Windows-1252).
std::string TextoDaFalha(const std::exception& e) {
  if (const auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
  return e.what();
}

char Maiuscula(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Copies of a report or linked receipt: the lines in blocks of MaxLinhasBuffer
// (the first block holding only the first line), a feed, cut and pause between
// copies, then the document is closed through the component.
void ImprimeVias(TVornECFClass& ecf, const TLinhas& relatorio, int vias, const std::string& documento,
                 const std::string& msgFechando, const std::function<void(const std::string&)>& linha) {
  TVornECF& comp = *ecf.Owner();
  for (int via = 1; via <= vias; ++via) {
    ecf.FormMsgPinta(FormataMensagem(ecf.MsgRelatorio(), {FmtArg(documento), FmtArg(int64_t{via})}));

    const int max = ecf.MaxLinhasBuffer();
    if (max > 0) {
      std::string bloco;
      for (size_t i = 0; i < relatorio.size(); ++i) {
        bloco += relatorio[i];
        bloco += "\r\n";
        if (i % static_cast<size_t>(max) == 0) {
          linha(bloco);
          bloco.clear();
        }
      }
      if (!bloco.empty()) linha(bloco);
    } else {
      linha(TextoDeLinhas(relatorio));
    }

    if (via < vias) {
      comp.PulaLinhas(0);
      comp.CortaPapel(false);
      ecf.PausaEntreVias(via);
    }
  }
  ecf.FormMsgPinta(msgFechando);
  comp.FechaRelatorio();
}

}  // namespace

// ---- copies ----

void TVornECFClass::RelatorioGerencial(const TLinhas& relatorio, int vias, int indice) {
  (void)indice;  // the caller has opened the report
  TVornECF& comp = *Owner();
  ImprimeVias(*this, relatorio, vias, "Relatório Gerêncial", "Fechando Relatório Gerencial",
              [&comp](const std::string& t) { comp.LinhaRelatorioGerencial(t, 0); });
}

void TVornECFClass::CupomVinculado(const TLinhas& relatorio, int vias) {
  TVornECF& comp = *Owner();
  ImprimeVias(*this, relatorio, vias, "Cupom Vinculado", "Fechando Cupom Vinculado",
              [&comp](const std::string& t) { comp.LinhaCupomVinculado(t); });
}

void TVornECFClass::PausaEntreVias(int via) {
  // ENTER in the wait window ends the pause early; afterwards the window is
  // left running, so that ENTER does not cancel the procedure around it.
  SetFormMsgTeclaCancela(13);
  SetFormMsgEstado(1);
  AoSair restaura([this] {
    SetFormMsgTeclaCancela(0);
    SetFormMsgEstado(1);
  });

  // Counted in whole milliseconds of the clock, so the pause lasts exactly
  // PausaRelatorio seconds.
  const TDateTime inicio = Now();
  const long long total = static_cast<long long>(PausaRelatorio()) * 1000;
  long long mostrado = -1;
  for (;;) {
    const long long passado = MilliSecondsBetween(Now(), inicio);
    if (passado >= total || FormMsgEstado() == 3) break;
    // Whole seconds left, counted up: 5 while the first second runs, 1 in the
    // last one.
    const long long resta = (total - passado + 999) / 1000;
    if (resta != mostrado) {
      mostrado = resta;
      FormMsgPinta(FormataMensagem(MsgPausaRelatorio(), {FmtArg(int64_t{via}), FmtArg(int64_t{resta})}));
    }
    ProcessaMensagens();
    Sleep(static_cast<int>(std::min<long long>(100, total - passado)));
  }
}

void TVornECFClass::CupomVinculadoVias(const std::string& COO, const std::string& codFormaPagto,
                                       const std::string& codComprovanteNaoFiscal, double valor,
                                       const TLinhas& relatorio, int vias) {
  Owner()->AbreCupomVinculado(COO, codFormaPagto, codComprovanteNaoFiscal, valor);

  // Nobody may be asked to retry in the middle of the copies; both settings
  // come back whatever happens.
  const bool reTentar = ReTentar();
  SetReTentar(false);
  fpRelatorio = relatorio;
  fpVias = vias;
  AoSair restaura([this, reTentar] {
    SetFormMsgExibeLerResposta(true);
    SetReTentar(reTentar);
  });

  if (ExibeMensagem()) {
    SetFormMsgExibeLerResposta(false);
    FormMsgDoProcedure([this] { CupomVinculado(fpRelatorio, fpVias); }, 0);
  } else {
    CupomVinculado(fpRelatorio, fpVias);
  }
}

// ---- one-call non-fiscal receipt ----

TVornECFNaoFiscalEmCurso::TVornECFNaoFiscalEmCurso(TVornECF& comp, Etapa abreCom, Etapa concluiCom)
    : comp_(comp), abreCom_(abreCom), concluiCom_(concluiCom) {
  // The opening's record waits until the printer holds the receipt: its COO
  // is the receipt's only from then on (RegistraAbertura).
  comp_.fsCNAdiado = true;
  comp_.fsCNPendente = false;
}

TVornECFNaoFiscalEmCurso::~TVornECFNaoFiscalEmCurso() {
  comp_.fsCNAdiado = false;
  comp_.fsCNPendente = false;
}

void TVornECFNaoFiscalEmCurso::RegistraAbertura() {
  // A record that fails here (the writer could not read the counters) waits
  // for the next step: while the receipt is open, the printer's COO is still
  // its own.
  try {
    comp_.RegistraAberturaNaoFiscal();
  } catch (...) {
  }
}

void TVornECFNaoFiscalEmCurso::Abriu() {
  aberto_ = true;
  RegistraAbertura();
}

void TVornECFNaoFiscalEmCurso::Feito(Etapa etapa) {
  if (etapa >= abreCom_) Abriu();
  if (etapa >= concluiCom_) concluido_ = true;
}

bool TVornECFNaoFiscalEmCurso::Executa(Etapa etapa, const std::function<void()>& passo, std::exception_ptr& falha) {
  // What follows a step is the step's own: none may be left from another.
  comp_.fsDepoisPassoNaoFiscal = nullptr;
  const int antes = comp_.fsPassosNaoFiscais;
  try {
    passo();
  } catch (...) {
    if (comp_.fsPassosNaoFiscais != antes) {
      // The printer took the step; only what followed it failed.
      Feito(etapa);
      throw;
    }
    falha = std::current_exception();
    return false;
  }
  Feito(etapa);
  return true;
}

TVornECFNaoFiscalEmCurso::Apuracao TVornECFNaoFiscalEmCurso::Apura(Etapa etapa) {
  // Before the step that opens it, nothing on the printer can be this call's:
  // there is nothing to ask, and nothing to undo.
  if (etapa < abreCom_ && !aberto_) return NadaAberto;
  TVornECFSituacao s;
  try {
    s = comp_.ECF()->SituacaoDocumento();
  } catch (...) {
    return Desconhecido;
  }
  switch (s.Estado) {
    case estDesconhecido:
    case estNaoInicializada:
      return Desconhecido;
    case estRequerZ:
    case estRequerX:
      // A printer that waits for a reading cannot have taken this call's
      // receipt: once one was open, the answer is not to be trusted.
      if (aberto_) return Desconhecido;
      return NadaAberto;
    case estLivre:
    case estBloqueada:
      // Free: a receipt this call had open was finished by the step that
      // finishes it; before that step, the printer ended it some other way.
      return aberto_ && etapa >= concluiCom_ ? Terminado : NadaAberto;
    default:
      // Open. At the step that opens it, only a non-fiscal receipt can be
      // this call's: another document was there before, and the printer
      // refused to open over it.
      if (aberto_ || s.Estado == estNaoFiscal) return AindaAberto;
      return NadaAberto;
  }
}

void TVornECFNaoFiscalEmCurso::Carrega(Etapa etapa) {
  // Carried out: what the lost reply skipped is done now, and the receipt goes
  // on. A failure of that (the mirror) reaches the caller with the receipt
  // finished.
  try {
    comp_.ConcluiPassoNaoFiscal();
  } catch (...) {
    Feito(etapa);
    Encerra(std::current_exception());
  }
  Feito(etapa);
}

void TVornECFNaoFiscalEmCurso::Desconhece(std::exception_ptr falha) {
  // Left as it is: undoing on a guess could reach a finished document.
  std::string causa;
  try {
    std::rethrow_exception(falha);
  } catch (const std::exception& e) {
    causa = TextoDaFalha(e);
  } catch (...) {
  }
  const std::string msg = std::string(MsgEstadoDocumentoDesconhecido) + (causa.empty() ? "" : "\r\n" + causa);
  comp_.ECF()->RegistraErroLog(msg);
  throw EVornECFResultadoDesconhecido(msg);
}

bool TVornECFNaoFiscalEmCurso::Incerto(std::exception_ptr falha) const {
  // A failure before the driver was reached (a check of the component), or
  // the library's own refusal (an operation the driver lacks, an argument it
  // refuses), sent nothing: the receipt is as the last step left it.
  if (!comp_.fsDepoisPassoNaoFiscal) return false;
  try {
    std::rethrow_exception(falha);
  } catch (const EVornECFCMDInvalido&) {
    return false;
  } catch (...) {
  }
  return true;
}

bool TVornECFNaoFiscalEmCurso::Resolve(Etapa etapa, std::exception_ptr falha) {
  if (!Incerto(falha)) Encerra(falha);
  switch (Apura(etapa)) {
    case Terminado:
      Carrega(etapa);
      return true;
    case AindaAberto:
      if (!aberto_) {
        // This step opened it: its record goes before the cancel's (the
        // registry must not see a cancel of a document it never heard of).
        try {
          comp_.ConcluiPassoNaoFiscal();
        } catch (...) {
        }
        Abriu();
      }
      Encerra(falha);
    case NadaAberto:
      aberto_ = false;
      Encerra(falha);
    case Desconhecido:
      break;
  }
  Desconhece(falha);
}

void TVornECFNaoFiscalEmCurso::Encerra(std::exception_ptr falha) {
  if (aberto_ && !concluido_) {
    // The opening's record, when it still waits, goes before the cancel's.
    RegistraAbertura();
    try {
      comp_.CancelaNaoFiscal();
    } catch (...) {
      // The failure that ended the receipt is the one the caller must see.
    }
  }
  std::rethrow_exception(falha);
}

void TVornECFNaoFiscalEmCurso::Passo(Etapa etapa, const std::function<void()>& passo) {
  std::exception_ptr falha;
  try {
    if (Executa(etapa, passo, falha) || Resolve(etapa, falha)) return;
  } catch (...) {
    if (falha == nullptr) Encerra(std::current_exception());
    throw;
  }
}

bool TVornECFNaoFiscalEmCurso::Tenta(Etapa etapa, const std::function<void()>& passo,
                                     const std::function<bool(const std::exception&)>& ignora) {
  std::exception_ptr falha;
  try {
    if (Executa(etapa, passo, falha)) return true;
  } catch (...) {
    // The printer took the step; only what followed it failed.
    if (!pendente_) pendente_ = std::current_exception();
    return true;
  }
  bool aceita = !ignora;
  if (ignora) {
    try {
      std::rethrow_exception(falha);
    } catch (const std::exception& e) {
      aceita = ignora(e);
    } catch (...) {
    }
  }
  if (!aceita) {
    Resolve(etapa, falha);
    return true;
  }
  // A refusal the receipt survives: the steps after it go on. After the step
  // that finishes the receipt, the next one would close it again: the printer
  // is asked first whether it was a refusal or a lost reply.
  if (etapa < concluiCom_ || !Incerto(falha)) return false;
  switch (Apura(etapa)) {
    case Terminado:
      Carrega(etapa);
      return true;
    case AindaAberto:
      return false;
    case NadaAberto:
      aberto_ = false;
      Encerra(falha);
    case Desconhecido:
      break;
  }
  Desconhece(falha);
}

bool TVornECFNaoFiscalEmCurso::TentaEGuarda(Etapa etapa, const std::function<void()>& passo,
                                            const std::function<bool(const std::exception&)>& recusa,
                                            std::exception_ptr& falha, bool& recusado) {
  falha = nullptr;
  recusado = false;
  return Tenta(
      etapa,
      [&] {
        try {
          passo();
        } catch (const std::exception& e) {
          recusado = recusa && recusa(e);
          falha = std::current_exception();
          throw;
        } catch (...) {
          falha = std::current_exception();
          throw;
        }
      },
      [](const std::exception&) { return true; });
}

void TVornECFNaoFiscalEmCurso::Conclui() {
  if (pendente_) std::rethrow_exception(std::exchange(pendente_, nullptr));
}

void TVornECFClass::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                              const std::string& codFormaPagto, const std::string& obs,
                                              int codigoExtra) {
  TVornECF& comp = *Owner();
  TVornECFNaoFiscalEmCurso doc(comp);
  doc.Passo(doc.Abertura, [&] { comp.AbreNaoFiscal(""); });
  doc.Passo(doc.Item, [&] { comp.RegistraItemNaoFiscal(codCNF, valor, ""); });
  doc.Passo(doc.Subtotal, [&] { comp.SubtotalizaNaoFiscal(0, ""); });
  doc.Passo(doc.Pagamento, [&] { comp.EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); });
  doc.Passo(doc.Fechamento, [&] { comp.FechaNaoFiscal(obs, codigoExtra); });
}

void TVornECFClass::EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& descricaoCNF,
                                                       double valor, const std::string& descricaoFPG) {
  TVornECFComprovanteNaoFiscal* cnf = AchaCNFDescricao(descricaoCNF, true);
  if (!cnf)
    throw Exception(Fmt("Não existe nenhum Comprovante Não Fiscal cadastrado como: \"%s\" ", descricaoCNF));
  // Indexes are copied: a later table read replaces the entries.
  const std::string indiceCNF = cnf->Indice;
  TVornECFFormaPagamento* fpg = AchaFPGDescricao(descricaoFPG, true);
  if (!fpg)
    throw Exception(Fmt("Não existe nenhuma Forma de Pagamento cadastrada como: \"%s\" ", descricaoFPG));
  const std::string indiceFPG = fpg->Indice;
  EmiteComprovanteNaoFiscal(indiceCNF, valor, indiceFPG, obs, 0);
}

bool TVornECFNaoFiscalEmCurso::ConcluiPasso() { return comp_.ConcluiPassoNaoFiscal(); }

void TVornECFClass::EmiteNaoFiscalPorPassos(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                            const std::string& obs, const TRecusasNaoFiscal& recusas) {
  TVornECF& comp = *Owner();
  TVornECFNaoFiscalEmCurso doc(comp);
  // Each step's failure comes back in `falha`, with `recusado` when the
  // printer refused it (TentaEGuarda).
  // Ends the receipt: cancelled when this call opened it and it is still
  // open; the failure passes on.
  const auto encerra = [&doc](TVornECFNaoFiscalEmCurso::Etapa etapa, std::exception_ptr falha) {
    doc.Passo(etapa, [falha] { std::rethrow_exception(falha); });
  };
  // After a refusal: the state (and COO) first where the printer asks for
  // it; only a receipt still open is cancelled.
  // (Once subtotalled, some printers tell the open non-fiscal receipt as in
  // payment.)
  const auto recusada = [&](TVornECFNaoFiscalEmCurso::Etapa etapa, std::exception_ptr falha) {
    if (recusas.EstadoAposRecusa) {
      const TVornECFEstado e = EstadoECOOAposRecusa(falha);
      const bool aberto =
          e == estNaoFiscal || (etapa == TVornECFNaoFiscalEmCurso::Pagamento && (e == estPagamento || e == estVenda));
      if (!aberto) std::rethrow_exception(falha);
    }
    encerra(etapa, falha);
  };
  std::exception_ptr falha;
  bool recusado = false;

  // The opening: after a failure the printer may have opened the receipt
  // all the same (a reply lost, a frame sent again); one found open is this
  // call's, and is cancelled before the failure passes on. A refusal opened
  // nothing.
  if (!doc.TentaEGuarda(doc.Abertura, [&] { comp.AbreNaoFiscal(""); }, recusas.Abertura, falha, recusado)) {
    if (!recusado && EstadoAposFalha(falha) == estNaoFiscal) {
      // Opened all the same: what its lost reply skipped (the mirror, the
      // opening's record) goes before the cancel.
      try {
        comp.ConcluiPassoNaoFiscal();
      } catch (...) {
      }
      doc.Abriu();
    }
    encerra(doc.Abertura, falha);
  }
  // The item: a refusal ends the receipt; after a fault on the line the
  // printer is asked whether it booked the item (the receipt's subtotal), and
  // the receipt goes on when it did.
  if (!doc.TentaEGuarda(doc.Item, [&] { comp.RegistraItemNaoFiscal(codCNF, valor, ""); }, recusas.Item, falha,
                        recusado)) {
    if (recusado) recusada(doc.Item, falha);
    if (!ItemNaoFiscalRegistrado(falha, valor)) encerra(doc.Item, falha);
  }
  // The subtotal of nothing changes no figure: its failure alone does not end
  // the receipt. The payment does: the printer would close the receipt
  // unpaid and the call would report success. A refused payment ends the
  // receipt; one whose outcome is unknown is settled by the amount the
  // printer holds paid.
  std::exception_ptr falhaSubtotal;
  bool subtotalRecusado = false;
  const bool subtotalOk =
      doc.TentaEGuarda(doc.Subtotal, [&] { comp.SubtotalizaNaoFiscal(0, ""); }, {}, falhaSubtotal, subtotalRecusado);
  std::exception_ptr pendente;
  if (!subtotalOk && recusas.SubtotalFalhoPulaPagamento) {
    // Nothing was paid: the receipt cannot close as asked.
    encerra(doc.Pagamento, falhaSubtotal);
  } else if (!doc.TentaEGuarda(doc.Pagamento, [&] { comp.EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); },
                    recusas.Item, falha, recusado)) {
    if (recusado) recusada(doc.Pagamento, falha);
    const TVornECFSituacao s = SituacaoAposFalha(falha);
    if (s.Estado == estDesconhecido || s.Estado == estNaoInicializada) ErroEstadoDesconhecido(falha);
    // Not open any more: nothing of this call is left to undo.
    if (s.Estado != estNaoFiscal && s.Estado != estVenda && s.Estado != estPagamento) std::rethrow_exception(falha);
    // Open, and the printer cannot say what was paid: left as it is.
    if (s.TotalPago < 0) ErroEstadoDesconhecido(falha);
    if (s.TotalPago + 0.005 < valor) encerra(doc.Pagamento, falha);
    // Paid: only the reply was lost. The component's part of the step (its
    // mirror) is done now, and the receipt goes on to its close.
    try {
      comp.ConcluiPassoNaoFiscal();
    } catch (...) {
      pendente = std::current_exception();
    }
  }
  // The close: a fault on the line is no refusal: the printer may have
  // closed the receipt and only its reply was lost, so it is asked before
  // anything else goes. A receipt it finished stands and the call ends as if
  // the reply had come (the log keeps the failure and the state read). One
  // still open is closed once more: without the text when the printer
  // refused the text, with it when the close never reached the printer (a
  // close without the caller's message, or with the footer the printer kept
  // from before, is not the receipt asked for). One that will not close is
  // cancelled and the failure passes on.
  const auto fecha = [&](const std::string& texto) {
    return doc.TentaEGuarda(
        doc.Fechamento, [&] { comp.FechaNaoFiscal(texto, 0); }, recusas.TextoFechamento, falha, recusado);
  };
  if (!fecha(obs) && (recusado || !DocumentoFinalizado(falha))) {
    const std::string texto = recusado ? std::string() : obs;
    if (!fecha(texto) && (recusado || !DocumentoFinalizado(falha)))
      encerra(doc.Fechamento, falha);
  }
  doc.Conclui();
  if (pendente) std::rethrow_exception(pendente);
}

// ---- back to the free state ----

void TVornECFClass::RestauraEstadoLivre(bool permiteReducaoZ) {
  // Cancellations and the reduction go through the component, so that the
  // RFD writer and the mirror learn of them: a receipt cancelled here would
  // otherwise stay in the registry as a sale, and its consumer and closing
  // message would pass to the next customer's receipt.
  TVornECF& comp = *Owner();
  switch (Estado()) {
    case estVenda:
    case estPagamento:
      comp.CancelaCupom();
      break;
    case estRelatorio:
      FechaRelatorio();
      break;
    case estBloqueada:
      DoErro(EVornECFCMDInvalido(MsgReducaoZEmitida));
    case estRequerZ:
      if (permiteReducaoZ) {
        // Only the printer's refusal leads to the second try: a reduction the
        // printer made is recorded once, and a failing record reaches the
        // caller like any failure of the first action.
        bool feita = false;
        comp.PreparaReducaoZ();
        try {
          ReducaoZ(Now());
          feita = true;
        } catch (...) {
          // The reply may have been lost after the printer made the
          // reduction: it is asked before anything goes out again. A cancel
          // and a second reduction follow only while it still asks for one
          // (a refusal).
          const std::exception_ptr falha = std::current_exception();
          TVornECFEstado depois = estDesconhecido;
          try {
            depois = SituacaoDocumento().Estado;
          } catch (...) {
          }
          if (depois == estDesconhecido || depois == estNaoInicializada) {
            std::string causa;
            try {
              std::rethrow_exception(falha);
            } catch (const std::exception& e) {
              causa = TextoDaFalha(e);
            } catch (...) {
            }
            const std::string msg = std::string(MsgEstadoDocumentoDesconhecido) + "\r\n" + causa;
            RegistraErroLog(msg);
            throw EVornECFResultadoDesconhecido(msg);
          }
          if (depois == estLivre || depois == estBloqueada) {
            feita = true;
          } else {
            try {
              comp.CancelaCupom();
              ReducaoZ(Now());
              feita = true;
            } catch (...) {
            }
          }
        }
        if (feita) comp.RegistraReducaoZ();
      }
      break;
    case estRequerX:
      LeituraX();
      break;
    case estNaoFiscal:
      comp.CancelaNaoFiscal();
      break;
    default:
      break;
  }

  if (Estado() == estLivre) return;
  try {
    FechaNaoFiscal("", 0);
  } catch (...) {
  }
  if (Estado() == estLivre) return;
  try {
    comp.CancelaNaoFiscal();
  } catch (...) {
  }
  if (Estado() == estLivre) return;
  try {
    FechaRelatorio();
  } catch (...) {
  }
}

void TVornECFClass::RecarregaTabelas() {
  try {
    FechaRelatorio();
  } catch (...) {
  }
  LerAliquotas();
  LerFormasPagamento();
  LerComprovantesNaoFiscais();
}

bool TVornECFClass::VerificaPodeAbrirCupom() {
  const TVornECFEstado estado = Estado();
  std::string msg;
  switch (estado) {
    case estLivre:
      return true;
    case estNaoInicializada:
      msg = "Impressora nao foi Inicializada (Ativo = false)";
      break;
    case estVenda:
      msg = "Cupom Fiscal aberto";
      break;
    case estBloqueada:
      msg = MsgReducaoZEmitida;
      break;
    case estRequerZ:
      msg = "Redução Z de dia anterior não emitida.\n Imprima uma Redução Z para poder vender";
      break;
    case estRequerX:
      msg = Fmt("A impressora %s requer Leitura X todo inicio de dia.\n Imprima uma Leitura X para poder vender",
                DescricaoModelo());
      break;
    default:
      msg = Fmt("Estado da impressora %s  é \r\n %s (não é Livre) ", DescricaoModelo(), NomeEstado(estado));
      break;
  }
  DoErro(EVornECFCMDInvalido(msg));
}

// ---- paper ----

void TVornECFClass::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = LinhasEntreCupons();
  if (numLinhas <= 0) return;  // nothing to feed
  LinhaRelatorioGerencial(StringOfChar('\n', numLinhas), 0);
}

void TVornECFClass::CortaPapel(bool cortaParcial) {
  (void)cortaParcial;
  LinhaRelatorioGerencial("\n\n\n", 0);
}

// ---- table lookups ----

namespace {

// Description match: the key trimmed and in upper case against each entry's
// right-trimmed upper-case text, cut to the key's length for a prefix search.
bool DescricaoConfere(const std::string& chave, const std::string& descricao, bool buscaExata) {
  std::string texto = AnsiUpperCase(TrimRight(descricao));
  if (!buscaExata) texto = Copy(texto, 1, static_cast<int64_t>(chave.size()));
  return texto == chave;
}

template <class Lista>
auto AchaPorDescricao(Lista* lista, const std::string& descricao, bool buscaExata)
    -> decltype(lista->Items(0)) {
  if (!lista) return nullptr;
  const std::string chave = AnsiUpperCase(Trim(descricao));
  for (const auto& item : *lista)
    if (item && DescricaoConfere(chave, item->Descricao, buscaExata)) return item.get();
  return nullptr;
}

template <class Lista>
auto AchaPorIndice(Lista* lista, const std::string& indice) -> decltype(lista->Items(0)) {
  if (!lista) return nullptr;
  for (const auto& item : *lista)
    if (item && item->Indice == indice) return item.get();
  return nullptr;
}

// The rate rounded to two decimals, halves upward, as a count of hundredths.
int64_t CentesimosAliquota(double valor) {
  return Trunc(valor / 0.01 + 0.5);
}

}  // namespace

TVornECFAliquota* TVornECFClass::AchaAliquotaIndice(const std::string& indice) {
  TVornECFAliquotas* lista = Aliquotas();
  if (!lista) return nullptr;
  for (const auto& a : *lista)
    if (a && SameText(a->Indice, indice)) return a.get();
  return nullptr;
}

TVornECFAliquota* TVornECFClass::AchaAliquotaValor(char tipo, double valor) {
  TVornECFAliquotas* lista = Aliquotas();
  if (!lista) return nullptr;
  const int64_t procurado = CentesimosAliquota(valor);
  const char t = Maiuscula(tipo);
  for (const auto& a : *lista) {
    if (!a || CentesimosAliquota(a->Aliquota) != procurado) continue;
    if ((t == 'T' || t == 'S') && Maiuscula(a->Tipo()) != t) continue;
    return a.get();
  }
  return nullptr;
}

char TVornECFClass::ExtraiTipoAliquota(std::string& aliquota) {
  const char ultimo = aliquota.empty() ? '\0' : aliquota.back();
  if (ultimo == 'S' || ultimo == 'T') {
    aliquota.pop_back();
    return ultimo;
  }
  return ' ';
}

TVornECFAliquota* TVornECFClass::AchaAliquota(std::string& aliquota) {
  Aliquotas();
  aliquota = UpperCase(TrimLeft(aliquota));

  // An empty text has no first character to choose a branch: it goes the way
  // of a percentage and is refused as an invalid rate.
  const char primeiro = CharEm(aliquota, 1);
  if (primeiro == 'F') {
    aliquota = "FF";
    return nullptr;
  }
  if (primeiro == 'I') {
    aliquota = "II";
    return nullptr;
  }
  if (primeiro == 'N') {
    aliquota = "NN";
    return nullptr;
  }

  TVornECFAliquota* achada = nullptr;
  if (primeiro == 'T') {
    aliquota = CopyDe(aliquota, 2);
    achada = AchaAliquotaIndice(aliquota);
  } else {
    const char tipo = ExtraiTipoAliquota(aliquota);
    double valor = 0;
    try {
      valor = TextoParaReal(aliquota);
    } catch (const EConvertError&) {
      throw EVornECFCMDInvalido("Aliquota inválida: " + aliquota);
    }
    achada = AchaAliquotaValor(tipo, valor);
  }
  if (!achada) throw EVornECFCMDInvalido("Aliquota não encontrada: " + aliquota);
  aliquota = achada->Indice;
  return achada;
}

TVornECFFormaPagamento* TVornECFClass::AchaFPGDescricao(const std::string& descricao, bool buscaExata) {
  return AchaPorDescricao(FormasPagamento(), descricao, buscaExata);
}

TVornECFFormaPagamento* TVornECFClass::AchaFPGIndice(const std::string& indice) {
  return AchaPorIndice(FormasPagamento(), indice);
}

TVornECFRelatorioGerencial* TVornECFClass::AchaRGDescricao(const std::string& descricao, bool buscaExata) {
  return AchaPorDescricao(RelatoriosGerenciais(), descricao, buscaExata);
}

TVornECFRelatorioGerencial* TVornECFClass::AchaRGIndice(const std::string& indice) {
  return AchaPorIndice(RelatoriosGerenciais(), indice);
}

TVornECFComprovanteNaoFiscal* TVornECFClass::AchaCNFDescricao(const std::string& descricao, bool buscaExata) {
  return AchaPorDescricao(ComprovantesNaoFiscais(), descricao, buscaExata);
}

TVornECFComprovanteNaoFiscal* TVornECFClass::AchaCNFIndice(const std::string& indice) {
  return AchaPorIndice(ComprovantesNaoFiscais(), indice);
}

TVornECFComprovanteNaoFiscal* TVornECFClass::AchaCNFFormaPagamento(const std::string& codFormaPagto) {
  TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais();
  if (!lista) return nullptr;
  for (const auto& c : *lista)
    if (c && c->FormaPagamento == codFormaPagto) return c.get();
  return nullptr;
}

TVornECFUnidadeMedida* TVornECFClass::AchaUMDDescricao(const std::string& descricao) {
  TVornECFUnidadesMedida* lista = UnidadesMedida();
  if (!lista) return nullptr;
  const std::string chave = AnsiUpperCase(Trim(descricao));
  for (const auto& u : *lista)
    if (u && AnsiUpperCase(Trim(u->Descricao)) == chave) return u.get();
  return nullptr;
}

TVornECFUnidadeMedida* TVornECFClass::AchaUMDIndice(const std::string& indice) {
  return AchaPorIndice(UnidadesMedida(), indice);
}

}  // namespace vorn
