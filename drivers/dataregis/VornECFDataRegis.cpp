// DataRegis: the exchange of one command (frame, the printer's ACK/BS/EOT
// answer, the "R" polls while a command is being carried out, the EOTs that
// take each data block), the end-of-printing poll, activation, state, sensors
// and the state file that keeps the open receipt across restarts.
#include "drivers/dataregis/VornECFDataRegis.h"

#include <algorithm>

#include "core/VornUtil.h"
#include "drivers/comum/ColetaResposta.h"
#include "drivers/comum/Controle.h"
#include "drivers/dataregis/DataRegisProtocolo.h"
#include "platform/AoSair.h"
#include "platform/Ini.h"
#include "platform/Relogio.h"
#include "platform/Serial.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

// A command the printer took (ACK CR) whose status answer came damaged is
// asked about again, up to this many times, before the answer counts as
// unreadable: the printer has carried the command out, and a failure
// reported for it would have the caller send it again.
constexpr int NovasConsultasStatus = 3;

// Time the end-of-printing poll's answer is collected for before the round
// counts as not done: ten read slices. Time, not reads: at the line's pace
// each read brings a byte or two of the answer.
constexpr int MsColetaFimImpressao = 1000;

// Silence after which a block whose check byte or end does not hold is
// judged: a printer sends a block without pauses, so a few read slices
// without a byte mean nothing more is coming.
constexpr long long SilencioJulgaBlocoMs = 300;

// The position, in the poll answer's data, of the mark 'X' that says the
// printer is still printing. Not the state letter (position 1): there 'X'
// means a blocked printer, which stays blocked and must not hold the wait.
constexpr int64_t PosicaoImprimindo = 3;

// The item on its way to the printer (written before its frame goes).
const char* const SecaoEnviando = "ItemEnviado";
// A cancel between the payment that ends its receipt and its "F".
const char* const SecaoCancelando = "Cancelando";

// The state file's key of an item: its 0-based index in at least three
// digits. Never cut: item 1000 must not overwrite item 100.
std::string ChaveItem(size_t indice) {
  std::string s = IntToStr(static_cast<int64_t>(indice));
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

// The file as it stands (missing: empty), for a change written whole.
std::unique_ptr<TMemIniFile> LeIni(const std::string& arquivo) {
  std::string conteudo;
  auto ini = std::make_unique<TMemIniFile>();
  if (ArquivoExiste(arquivo)) {
    if (!LeArquivo(arquivo, conteudo)) throw Exception("Erro lendo o arquivo de estado " + arquivo);
    ini->SetStrings(LinhasDeTexto(conteudo));
  }
  return ini;
}

// Written to a temporary file and renamed over the old one: a crash leaves
// the old state or the new one, never half of each.
void GravaIni(const std::string& arquivo, const TMemIniFile& ini) {
  GravaArquivoAtomico(arquivo, TextoDeLinhas(ini.GetStrings()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TVornECFDataRegis::TVornECFDataRegis(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsDTR_DSR);
  fpColunas = 40;
  fpModeloStr = "DataRegis";
  fpRFDID = "DT";
}

TVornECFDataRegis::~TVornECFDataRegis() = default;

std::string TVornECFDataRegis::MontaPacote(const std::string& cmd) {
  if (cmd.empty()) return std::string();
  const int seq = dataregis::ProximaSequencia(fsSequencia);
  std::string q = dataregis::MontaQuadro(seq, cmd);
  fsSequencia = seq;
  return q;
}

bool TVornECFDataRegis::ModeloDataRegis03() const { return Copy(fsVersao, 4, 2) == "03"; }
bool TVornECFDataRegis::ModeloDataRegis04() const { return Copy(fsVersao, 4, 2) == "04"; }
bool TVornECFDataRegis::ModeloDataRegis05ou06() const {
  const std::string v = Copy(fsVersao, 4, 2);
  return v == "05" || v == "06";
}

// ---------------------------------------------------------------------------
// One command

std::string TVornECFDataRegis::EnviaComando_ECF(const std::string& cmd) {
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsRecusou = false;

  // A poll never asks the operator: the caller decides what a silent
  // printer means.
  const bool reTentar = fpReTentar;
  AoSair restaura([this, reTentar] { fpReTentar = reTentar; });
  if (cmd == "R") fpReTentar = false;

  const std::string quadro = MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  serial.LimpaBuffers();
  while (!TransmitirComando(quadro)) {
  }
  fpComandoEnviado = quadro;
  if (!serial.LeCTS()) serial.DefineRTS(false);

  // The quiet tracker belongs to this reading: one left from the last
  // command would judge this reply by that one's length and moment.
  fsQuietude = Quietude{};
  fsNovasConsultas = 0;
  LerResposta();

  const dataregis::Resposta r = dataregis::DecodificaResposta(fpRespostaComando, CharEm(quadro, 3));
  if (r.Status != 'K') {
    // '1' and '2' say the answer could not be read, not that the printer
    // refused: the command's outcome stays unknown.
    fsRecusou = r.Status != '1' && r.Status != '2';
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\n\n" +
                              dataregis::DescricaoErro(r.Status));
  }

  Sleep(std::max(ModeloDataRegis03() ? 300 : 100, fpIntervaloAposComando));
  return r.Dados;
}

void TVornECFDataRegis::EnviaPoll() {
  fpDevice->Serial().LimpaBuffers();
  fpDevice->EnviaTexto(MontaPacote("R"));
}

bool TVornECFDataRegis::LinhaQuieta(Quietude& q, const std::string& retorno) {
  const TDateTime agora = Now();
  if (retorno.size() != q.tamanho) {
    q.tamanho = retorno.size();
    q.desde = agora;
    return false;
  }
  return MilliSecondsBetween(agora, q.desde) >= SilencioJulgaBlocoMs;
}

bool TVornECFDataRegis::FimDaLeitura(std::string& retorno, Quietude& q) {
  switch (dataregis::AvaliaLeitura(retorno, LinhaQuieta(q, retorno))) {
    case dataregis::Leitura::Incompleta:
      return false;
    case dataregis::Leitura::Completa:
    case dataregis::Leitura::Invalida:
      return true;
    case dataregis::Leitura::IncompletaEOT:
      // EOT takes the block: the printer sends the next one. Once per
      // block: an EOT sent again while the next block is lost on the way
      // would take the one after it, and the answer would go on without the
      // lost block's figures; it stops there instead, and fails.
      if (q.eotEm != retorno.size()) {
        q.eotEm = retorno.size();
        fpDevice->EnviaTexto(std::string(1, ctl::EOT));
      }
      return false;
    case dataregis::Leitura::CompletaEOT:
      // The last block taken too: the printer knows it arrived.
      fpDevice->EnviaTexto(std::string(1, ctl::EOT));
      return true;
    case dataregis::Leitura::PedeStatus:
      // The printer took the command; its outcome comes as the answer to a
      // poll, repeated at every check until bytes arrive.
      EnviaPoll();
      return false;
  }
  return false;
}

bool TVornECFDataRegis::VerificaFimLeitura(std::string& retorno, TDateTime& /*tempoLimite*/) {
  const bool fim = FimDaLeitura(retorno, fsQuietude);
  if (fim && retorno.size() > 2 && retorno[0] == ctl::ACK && retorno[1] == ctl::CR &&
      fsNovasConsultas < NovasConsultasStatus && dataregis::LeBlocos(retorno).Defeituoso) {
    // The command was taken; only the answer telling its outcome is
    // damaged. The printer is asked again (the line has fallen quiet, so
    // nothing of the damaged answer is left to mix with the new one).
    ++fsNovasConsultas;
    retorno.erase(2);
    fsQuietude = Quietude{};
    EnviaPoll();
    return false;
  }
  return fim;
}

bool TVornECFDataRegis::VerificaFimImpressao(TDateTime& /*tempoLimite*/) {
  if (!EmLinha(1)) {
    Sleep(100);
    return false;
  }
  try {
    EnviaPoll();
  } catch (const std::exception&) {
    // The next round polls again.
  }
  std::string lido;
  Quietude quietude;
  const bool completo = ColetaResposta(fpDevice->Serial(), lido, MsColetaFimImpressao, [&](std::string& r) {
    try {
      return FimDaLeitura(r, quietude);
    } catch (const std::exception&) {
      return false;
    }
  });
  if (!completo) return false;
  // A damaged answer, or one without data, is no proof that the printing
  // ended: the next round polls again.
  const dataregis::Blocos b = dataregis::LeBlocos(lido);
  if (b.Defeituoso || b.Dados.empty()) return false;
  return CharEm(b.Dados, PosicaoImprimindo) != 'X';
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFDataRegis::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("Esse modelo de impressora requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
  fpDevice->SetHandShake(hsDTR_DSR);
  TVornECFClass::Ativar();

  fsVersao.clear();
  fsNumECF.clear();
  fsNumSerie.clear();
  try {
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
    fsArquivoEstado = CaminhoArquivoEstado();
    LeEstadoINI();
  } catch (...) {
    Desativar();
    throw;
  }
}

std::string TVornECFDataRegis::NumVersao() {
  if (!fsVersao.empty()) return fsVersao;
  const bool reTentar = fpReTentar;
  AoSair restaura([this, reTentar] { fpReTentar = reTentar; });
  fpReTentar = false;

  struct Sonda {
    const char* cmd;
    int inicio;
  };
  // Each firmware answers one of these; the others refuse it.
  for (const Sonda s : {Sonda{"PS", 1}, Sonda{"l", 39}, Sonda{"PA", 1}}) {
    try {
      const std::string v = Copy(EnviaComando(s.cmd), s.inicio, 5);
      if (!v.empty()) {
        fsVersao = v;
        break;
      }
    } catch (const std::exception&) {
      // Not this firmware: the next probe.
    }
  }
  return fsVersao;
}

// ---------------------------------------------------------------------------
// State and sensors

std::string TVornECFDataRegis::PedeStatus() { return EnviaComando("R"); }

TVornECFEstado TVornECFDataRegis::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  const std::string r = PedeStatus();
  if (!r.empty()) fpEstado = dataregis::EstadoDaLetra(r[0]);
  return fpEstado;
}

TVornECFSituacao TVornECFDataRegis::SituacaoDocumento() {
  TVornECFSituacao s;
  const std::string r = PedeStatus();
  if (r.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\n\n" +
                              "Não foi possível ler a situação do documento");
  s.Estado = dataregis::EstadoDaLetra(r[0]);
  s.COO = Trim(NumCupom());
  if (s.Estado == estVenda || s.Estado == estNaoFiscal) {
    // Nothing is paid in a sale, nor in a non-fiscal receipt (its one
    // payment ends it): the balance the printer shows is its subtotal (a
    // subtotal discount goes with the first payment).
    const std::string c = EnviaComando("C");
    int64_t centavos = 0;
    if (CharEm(c, 1) == 'S' && TryStrToInt(Trim(Copy(c, 2, 14)), centavos)) {
      s.Subtotal = static_cast<double>(centavos) / 100.0;
      s.TotalPago = 0;
    }
  }
  return s;
}

bool TVornECFDataRegis::SensorGaveta() { return CharEm(PedeStatus(), 4) != 'N'; }
bool TVornECFDataRegis::SensorPoucoPapel() { return CharEm(PedeStatus(), 2) == 'N'; }

// ---------------------------------------------------------------------------
// State file

std::string TVornECFDataRegis::CaminhoArquivoEstado() {
  if (!fsNomeArquivoEstado.empty()) return fsNomeArquivoEstado;
  // Only the digits of what the printer reports go into the name: a reply
  // with "/" or ".." must not place the file elsewhere.
  return JuntaCaminho(PastaPrograma(), "VornECFDataRegis" + ZerosEsquerda(ApenasDigitos(Trim(NumECF())), 3) + ".ini");
}

void TVornECFDataRegis::ZeraCupom(bool zeraTotal) {
  fsItensCupom.clear();
  fsTotalPagoAcumulado = 0;
  fsDescontoAcrescimoPendente = 0;
  fsSubtotalCent = 0;
  fsCancelandoCOO.clear();
  if (zeraTotal) fsTotalAcumulado = 0;
}

void TVornECFDataRegis::LeEstadoINI() {
  ZeraCupom(true);
  const TVornECFEstado estado = Estado();
  if (!ArquivoExiste(fsArquivoEstado)) {
    if (estado == estVenda) {
      fsTotalAcumulado = Subtotal();
      fsSubtotalCent = RoundTiesEven(fsTotalAcumulado * 100);
    }
    return;
  }
  const std::string numECF = Trim(NumECF());
  const std::string numSerie = Trim(NumSerie());
  std::unique_ptr<TMemIniFile> ini = LeIni(fsArquivoEstado);
  // Another printer's file: its receipt is not this printer's.
  if (Trim(ini->ReadString("ECF", "NumECF", "")) != numECF || Trim(ini->ReadString("ECF", "NumSerie", "")) != numSerie)
    return;

  RetomaCancelamento(*ini, estado);
  fsTotalPagoAcumulado = ini->ReadFloat("Variaveis", "TotalPago", 0);
  fsDescontoAcrescimoPendente = ini->ReadFloat("Variaveis", "DescontoAcrescimo", 0);
  fsTotalAcumulado = ini->ReadFloat("Variaveis", "TotalAcumulado", 0);
  if (fsTotalAcumulado > 0) {
    const double s = Subtotal();
    if (fsTotalAcumulado != s) fsTotalAcumulado = s;
  }

  if (estado == estVenda) {
    for (size_t i = 0;; ++i) {
      const std::string item = ini->ReadString("Itens", ChaveItem(i), "*FIM*");
      if (item == "*FIM*") break;
      fsItensCupom.push_back(item);
    }
    ResolveItemEnviando(*ini);
  } else {
    ini->EraseSection("Itens");
    ini->EraseSection(SecaoEnviando);
    ini->WriteFloat("Variaveis", "TotalAcumulado", 0);
    GravaIni(fsArquivoEstado, *ini);
  }
}

void TVornECFDataRegis::RetomaCancelamento(TMemIniFile& ini, TVornECFEstado estado) {
  const std::string coo = Trim(ini.ReadString(SecaoCancelando, "COO", ""));
  if (coo.empty()) return;
  // Free with the COO of the receipt being cancelled: the payment ended it,
  // and no "F" has printed since. The receipt was paid off with method
  // "00" only to be cancelled (that money never came in): left so, it would
  // stay sold with a payment nobody made. Anything else (the receipt still
  // open, or a document printed since) leaves nothing to finish here.
  if (estado == estLivre && Trim(NumCupom()) == coo) {
    GravaLog(DescricaoModelo() + ": cancelamento interrompido entre o pagamento e o \"F\" (COO " + coo +
             "): o \"F\" é enviado agora");
    EnviaCancelamento(coo);
  }
  ini.EraseSection(SecaoCancelando);
  GravaIni(fsArquivoEstado, ini);
}

void TVornECFDataRegis::ResolveItemEnviando(TMemIniFile& ini) {
  const int64_t agora = SubtotalDaImpressoraCent();
  const std::string registro = ini.ReadString(SecaoEnviando, "Item", "");
  if (registro.empty()) {
    fsSubtotalCent = agora;
    return;
  }
  // The program stopped while an item was on its way: the printer's
  // subtotal, against the one before the item, tells whether it was sold.
  const int64_t antes = ini.ReadInteger(SecaoEnviando, "SubtotalCent", -1);
  const int64_t liquido = ini.ReadInteger(SecaoEnviando, "LiquidoCent", 0);
  const int64_t indice = ini.ReadInteger(SecaoEnviando, "Indice", -1);
  const TLeituraApuracao r = antes < 0 || liquido == 0 ? TLeituraApuracao{}
                                                       : ComparaContador("Subtotal", antes, agora, liquido);
  fsSubtotalCent = agora;
  switch (r.Resultado) {
    case TApuracao::Feito:
      // Only the item the file was missing: one it already holds under
      // that number was written after the frame went.
      if (static_cast<int64_t>(fsItensCupom.size()) == indice) fsItensCupom.push_back(registro);
      GravaLog(DescricaoModelo() + ": item enviado antes da parada registrado pela impressora (" + r.Leitura + ")");
      break;
    case TApuracao::NaoFeito:
      GravaLog(DescricaoModelo() + ": item enviado antes da parada não registrado pela impressora (" + r.Leitura +
               ")");
      break;
    case TApuracao::Desconhecido:
      // Neither figure: the note stays for the reading of a person, and
      // no item is added on a guess.
      GravaLog(DescricaoModelo() + ": item enviado antes da parada de resultado desconhecido (" + r.Leitura + ")");
      return;
  }
  ini.EraseSection(SecaoEnviando);
  ini.EraseSection("Itens");
  for (size_t i = 0; i < fsItensCupom.size(); ++i) ini.WriteString("Itens", ChaveItem(i), fsItensCupom[i]);
  GravaIni(fsArquivoEstado, ini);
}

void TVornECFDataRegis::GravaEstadoINI() {
  if (fsNumSerie.empty()) NumSerie();
  std::unique_ptr<TMemIniFile> ini = LeIni(fsArquivoEstado);
  ini->WriteString("ECF", "NumECF", fsNumECF);
  ini->WriteString("ECF", "NumSerie", fsNumSerie);
  ini->WriteFloat("Variaveis", "TotalPago", fsTotalPagoAcumulado);
  ini->WriteFloat("Variaveis", "DescontoAcrescimo", fsDescontoAcrescimoPendente);
  ini->WriteFloat("Variaveis", "TotalAcumulado", fsTotalAcumulado);
  ini->EraseSection("Itens");
  ini->EraseSection(SecaoEnviando);
  if (fsCancelandoCOO.empty())
    ini->EraseSection(SecaoCancelando);
  else
    ini->WriteString(SecaoCancelando, "COO", fsCancelandoCOO);
  // Once paid, the items can no longer be cancelled: none are kept.
  if (fsTotalPagoAcumulado != 0)
    fsItensCupom.clear();
  else
    for (size_t i = 0; i < fsItensCupom.size(); ++i) ini->WriteString("Itens", ChaveItem(i), fsItensCupom[i]);
  GravaIni(fsArquivoEstado, *ini);
  fsArquivoDesatualizado = false;
}

std::optional<std::string> TVornECFDataRegis::GravaItemEnviandoINI(const std::string& registro, int64_t liquidoCent) {
  if (fsNumSerie.empty()) NumSerie();
  std::optional<std::string> anterior;
  std::string conteudo;
  if (ArquivoExiste(fsArquivoEstado)) {
    if (!LeArquivo(fsArquivoEstado, conteudo)) throw Exception("Erro lendo o arquivo de estado " + fsArquivoEstado);
    anterior = conteudo;
  }
  std::unique_ptr<TMemIniFile> ini = LeIni(fsArquivoEstado);
  ini->WriteString("ECF", "NumECF", fsNumECF);
  ini->WriteString("ECF", "NumSerie", fsNumSerie);
  // The first item of a receipt: what the file kept of the last one is no
  // longer this receipt's.
  if (fsItensCupom.empty()) ini->EraseSection("Itens");
  ini->WriteString(SecaoEnviando, "Item", registro);
  ini->WriteInteger(SecaoEnviando, "Indice", static_cast<int64_t>(fsItensCupom.size()));
  ini->WriteInteger(SecaoEnviando, "SubtotalCent", fsSubtotalCent);
  ini->WriteInteger(SecaoEnviando, "LiquidoCent", liquidoCent);
  GravaIni(fsArquivoEstado, *ini);
  return anterior;
}

void TVornECFDataRegis::RestauraArquivoEstado(const std::optional<std::string>& anterior) {
  if (anterior)
    GravaArquivoAtomico(fsArquivoEstado, *anterior);
  else
    ApagaArquivo(fsArquivoEstado);
}

void TVornECFDataRegis::SerieAntesDoPasso() {
  if (fsNumSerie.empty()) NumSerie();
}

void TVornECFDataRegis::GravaEstadoAposPasso() {
  try {
    GravaEstadoINI();
  } catch (const std::exception& e) {
    fsArquivoDesatualizado = true;
    RegistraErroLog("Arquivo de estado " + fsArquivoEstado + " não gravado após o passo feito pela impressora: " +
                    MensagemDe(e));
  }
}

void TVornECFDataRegis::GravaItemINI(size_t indice) {
  if (fsArquivoDesatualizado) {
    GravaEstadoAposPasso();
    return;
  }
  try {
    std::unique_ptr<TMemIniFile> ini = LeIni(fsArquivoEstado);
    ini->WriteFloat("Variaveis", "TotalAcumulado", fsTotalAcumulado);
    ini->WriteString("Itens", ChaveItem(indice), fsItensCupom[indice]);
    ini->EraseSection(SecaoEnviando);
    GravaIni(fsArquivoEstado, *ini);
  } catch (const std::exception& e) {
    fsArquivoDesatualizado = true;
    RegistraErroLog("Arquivo de estado " + fsArquivoEstado + " não gravado após o passo feito pela impressora: " +
                    MensagemDe(e));
  }
}

}  // namespace vorn
