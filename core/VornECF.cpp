// The component's construction, its published settings, the model change and
// activation. Its operations and getters are in VornECFOperacoes.cpp, the port
// search in VornECFBusca.cpp and the receipt mirror in VornECFMemo.cpp.
#include "core/VornECF.h"
#include "rfd/VornRFD.h"

#include "platform/DataHora.h"

namespace vorn {

// ---- construction ----

TVornECF::TVornECF(TComponent* owner) : TVornComponent(owner) {
  fsSubTotalPagto = 0;
  fsAtivo = false;
  fsProcurandoECF = false;
  fsProcurandoPorta = false;
  fsIdentificarOperador = true;

  fsDevice = std::make_unique<TVornDevice>(this);
  fsDevice->SetName("VornDevice");
  fsDevice->SetSubComponent(true);
  fsDevice->SetPorta("COM1");

  fsFormMsgFonte = TFonte{};
  fsFormMsgColor = clHighlight;
  fsMemoBobina = nullptr;
  fsMemoItens = 0;
  fsMemoParams = MemoParamsPadrao();

  fsModelo = ecfNenhum;
  fsECF = std::make_unique<TVornECFClass>(this);
}

TVornECF::~TVornECF() {
  try {
    Desativar();
  } catch (...) {
    // Freeing must go on; the driver's own destructor closes the port.
  }
  // The driver refers to the device: it goes first.
  fsECF.reset();
  fsDevice.reset();
}

// ---- settings kept by the device ----

std::string TVornECF::Porta() const { return fsDevice->Porta(); }
void TVornECF::SetPorta(const std::string& v) { fsDevice->SetPorta(v); }
int TVornECF::TimeOut() const { return fsDevice->TimeOut(); }
void TVornECF::SetTimeOut(int v) { fsDevice->SetTimeOut(v); }

// ---- settings kept by the driver ----

bool TVornECF::ReTentar() const { return fsECF->ReTentar(); }
void TVornECF::SetReTentar(bool v) { fsECF->SetReTentar(v); }
int TVornECF::IntervaloAposComando() const { return fsECF->IntervaloAposComando(); }
void TVornECF::SetIntervaloAposComando(int v) { fsECF->SetIntervaloAposComando(v); }
bool TVornECF::DescricaoGrande() const { return fsECF->DescricaoGrande(); }
void TVornECF::SetDescricaoGrande(bool v) { fsECF->SetDescricaoGrande(v); }

std::string TVornECF::Operador() const { return fsECF->Operador(); }
void TVornECF::SetOperador(const std::string& v) {
  if (v == fsECF->Operador()) return;
  fsECF->SetOperador(v);
  fsIdentificarOperador = true;  // sent at the next activation
}

std::string TVornECF::MsgAguarde() const { return fsECF->MsgAguarde(); }
void TVornECF::SetMsgAguarde(const std::string& v) { fsECF->SetMsgAguarde(v); }
std::string TVornECF::MsgTrabalhando() const { return fsECF->MsgTrabalhando(); }
void TVornECF::SetMsgTrabalhando(const std::string& v) { fsECF->SetMsgTrabalhando(v); }
bool TVornECF::ExibeMensagem() const { return fsECF->ExibeMensagem(); }
void TVornECF::SetExibeMensagem(bool v) { fsECF->SetExibeMensagem(v); }

int TVornECF::TempoInicioMsg() const { return fsECF->TempoInicioMsg(); }
void TVornECF::SetTempoInicioMsg(int v) {
  // The countdown cannot start after the wait itself is over.
  if (v > TimeOut()) v = TimeOut();
  fsECF->SetTempoInicioMsg(v);
}

bool TVornECF::ArredondaPorQtd() const { return fsECF->ArredondaPorQtd(); }
void TVornECF::SetArredondaPorQtd(bool v) { fsECF->SetArredondaPorQtd(v); }
bool TVornECF::BloqueiaMouseTeclado() const { return fsECF->BloqueiaMouseTeclado(); }
void TVornECF::SetBloqueiaMouseTeclado(bool v) { fsECF->SetBloqueiaMouseTeclado(v); }
int TVornECF::MsgPoucoPapel() const { return fsECF->MsgPoucoPapel(); }
void TVornECF::SetMsgPoucoPapel(int v) { fsECF->SetMsgPoucoPapel(v); }
std::string TVornECF::MsgRelatorio() const { return fsECF->MsgRelatorio(); }
void TVornECF::SetMsgRelatorio(const std::string& v) { fsECF->SetMsgRelatorio(v); }
int TVornECF::PausaRelatorio() const { return fsECF->PausaRelatorio(); }
void TVornECF::SetPausaRelatorio(int v) { fsECF->SetPausaRelatorio(v); }
std::string TVornECF::MsgPausaRelatorio() const { return fsECF->MsgPausaRelatorio(); }
void TVornECF::SetMsgPausaRelatorio(const std::string& v) { fsECF->SetMsgPausaRelatorio(v); }
int TVornECF::LinhasEntreCupons() const { return fsECF->LinhasEntreCupons(); }
void TVornECF::SetLinhasEntreCupons(int v) { fsECF->SetLinhasEntreCupons(v); }
int TVornECF::MaxLinhasBuffer() const { return fsECF->MaxLinhasBuffer(); }
void TVornECF::SetMaxLinhasBuffer(int v) { fsECF->SetMaxLinhasBuffer(v); }

TVornECFMsgAguarde TVornECF::OnMsgAguarde() const { return fsECF->OnMsgAguarde; }
void TVornECF::SetOnMsgAguarde(TVornECFMsgAguarde e) { fsECF->OnMsgAguarde = std::move(e); }
TNotifyEvent TVornECF::OnAguardandoRespostaChange() const { return fsECF->OnAguardandoRespostaChange; }
void TVornECF::SetOnAguardandoRespostaChange(TNotifyEvent e) { fsECF->OnAguardandoRespostaChange = std::move(e); }
TNotifyEvent TVornECF::OnMsgPoucoPapel() const { return fsECF->OnMsgPoucoPapel; }
void TVornECF::SetOnMsgPoucoPapel(TNotifyEvent e) { fsECF->OnMsgPoucoPapel = std::move(e); }
TVornECFMsgRetentar TVornECF::OnMsgRetentar() const { return fsECF->OnMsgRetentar; }
void TVornECF::SetOnMsgRetentar(TVornECFMsgRetentar e) { fsECF->OnMsgRetentar = std::move(e); }

int TVornECF::DecimaisPreco() const { return fsECF->DecimaisPreco(); }
void TVornECF::SetDecimaisPreco(int v) {
  if (v < 0 || v > 3) throw Exception("Valor de DecimaisPreco deve estar entre 0-3");
  fsECF->SetDecimaisPreco(v);
}
int TVornECF::DecimaisQtd() const { return fsECF->DecimaisQtd(); }
void TVornECF::SetDecimaisQtd(int v) {
  if (v < 0 || v > 4) throw Exception("Valor de DecimaisQtd deve estar entre 0-4");
  fsECF->SetDecimaisQtd(v);
}

void TVornECF::SetMemoParams(const TLinhas& linhas) { fsMemoParams = linhas; }

std::string TVornECF::ArqLOG() const { return fsECF->ArqLOG(); }
void TVornECF::SetArqLOG(const std::string& v) { fsECF->SetArqLOG(v); }

// ---- model change ----

namespace {

// Every setting and event the driver holds for the component, read from one
// driver to be written into the next.
struct ConfiguracaoDriver {
  bool ReTentar;
  int TimeOut;
  int IntervaloAposComando;
  bool BloqueiaMouseTeclado;
  std::string MsgAguarde;
  std::string MsgTrabalhando;
  std::string Operador;
  std::string MsgRelatorio;
  std::string MsgPausaRelatorio;
  int PausaRelatorio;
  int LinhasEntreCupons;
  int MaxLinhasBuffer;
  bool ArredondaPorQtd;
  int DecimaisPreco;
  std::string ArqLOG;
  int DecimaisQtd;
  bool ExibeMensagem;
  int TempoInicioMsg;
  int MsgPoucoPapel;
  TVornECFMsgAguarde OnMsgAguarde;
  TNotifyEvent OnMsgPoucoPapel;
  TVornECFMsgRetentar OnMsgRetentar;
  bool DescricaoGrande;
  TNotifyEvent OnAguardandoRespostaChange;
};

// The device's line settings, kept while a new driver is built so that a
// driver that fails to build leaves the current one with its own.
struct LinhaDevice {
  int Baud, Data;
  TVornSerialParity Parity;
  TVornSerialStop Stop;
  TVornHandShake HandShake;

  static LinhaDevice De(const TVornDevice& d) {
    return {d.Baud(), d.Data(), d.Parity(), d.Stop(), d.HandShake()};
  }
  void Restaura(TVornDevice& d) const {
    d.RestauraPadroes();
    d.SetBaud(Baud);
    d.SetData(Data);
    d.SetParity(Parity);
    d.SetStop(Stop);
    d.SetHandShake(HandShake);
  }
};

}  // namespace

void TVornECF::SetModelo(TVornECFModelo v) {
  if (v == fsModelo) return;
  if (fsAtivo) throw Exception("Não é possível mudar o Modelo com o ECF Ativo");

  const ConfiguracaoDriver c{.ReTentar = ReTentar(),
                              .TimeOut = TimeOut(),
                              .IntervaloAposComando = IntervaloAposComando(),
                              .BloqueiaMouseTeclado = BloqueiaMouseTeclado(),
                              .MsgAguarde = MsgAguarde(),
                              .MsgTrabalhando = MsgTrabalhando(),
                              .Operador = Operador(),
                              .MsgRelatorio = MsgRelatorio(),
                              .MsgPausaRelatorio = MsgPausaRelatorio(),
                              .PausaRelatorio = PausaRelatorio(),
                              .LinhasEntreCupons = LinhasEntreCupons(),
                              .MaxLinhasBuffer = MaxLinhasBuffer(),
                              .ArredondaPorQtd = ArredondaPorQtd(),
                              .DecimaisPreco = DecimaisPreco(),
                              .ArqLOG = ArqLOG(),
                              .DecimaisQtd = DecimaisQtd(),
                              .ExibeMensagem = ExibeMensagem(),
                              .TempoInicioMsg = TempoInicioMsg(),
                              .MsgPoucoPapel = MsgPoucoPapel(),
                              .OnMsgAguarde = OnMsgAguarde(),
                              .OnMsgPoucoPapel = OnMsgPoucoPapel(),
                              .OnMsgRetentar = OnMsgRetentar(),
                              .DescricaoGrande = DescricaoGrande(),
                              .OnAguardandoRespostaChange = OnAguardandoRespostaChange()};

  // The new driver is built before the current one is freed, so a driver that
  // fails to build leaves the component whole, with its model, driver and
  // line settings as they were.
  const LinhaDevice linha = LinhaDevice::De(*fsDevice);
  std::unique_ptr<TVornECFClass> novo;
  try {
    novo = CriaDriver(v, this);
  } catch (...) {
    try {
      linha.Restaura(*fsDevice);
    } catch (...) {
    }
    throw;
  }
  if (!novo) novo = std::make_unique<TVornECFClass>(this);
  fsECF = std::move(novo);  // frees the old driver

  // The time-out goes before TempoInicioMsg, so the cap uses the kept value.
  SetReTentar(c.ReTentar);
  SetTimeOut(c.TimeOut);
  SetIntervaloAposComando(c.IntervaloAposComando);
  SetTempoInicioMsg(c.TempoInicioMsg);
  SetOperador(c.Operador);
  SetMsgAguarde(c.MsgAguarde);
  SetMsgTrabalhando(c.MsgTrabalhando);
  SetMsgRelatorio(c.MsgRelatorio);
  SetMsgPausaRelatorio(c.MsgPausaRelatorio);
  SetPausaRelatorio(c.PausaRelatorio);
  SetLinhasEntreCupons(c.LinhasEntreCupons);
  SetMaxLinhasBuffer(c.MaxLinhasBuffer);
  SetArredondaPorQtd(c.ArredondaPorQtd);
  SetDecimaisPreco(c.DecimaisPreco);
  SetArqLOG(c.ArqLOG);
  SetDecimaisQtd(c.DecimaisQtd);
  SetExibeMensagem(c.ExibeMensagem);
  SetBloqueiaMouseTeclado(c.BloqueiaMouseTeclado);
  SetMsgPoucoPapel(c.MsgPoucoPapel);
  SetOnMsgAguarde(c.OnMsgAguarde);
  SetOnMsgPoucoPapel(c.OnMsgPoucoPapel);
  SetOnMsgRetentar(c.OnMsgRetentar);
  SetOnAguardandoRespostaChange(c.OnAguardandoRespostaChange);
  SetDescricaoGrande(c.DescricaoGrande);

  fsModelo = v;
}

// ---- activation ----

void TVornECF::SetAtivo(bool v) {
  if (v)
    Ativar();
  else
    Desativar();
}

void TVornECF::Ativar() {
  if (fsAtivo) return;

  if (fsModelo == ecfNenhum) throw Exception("Modelo não definido");

  // Port search: an empty port or "procurar" asks the component to find the
  // printer of the current model; whatever it finds, activation goes on.
  if (Porta().empty() || LowerCase(Porta()) == "procurar") {
    AcharPorta(3);
    // A search that found the printer went through this whole activation
    // already; doing it twice would repeat the RFD writer's activation too.
    if (fsAtivo) return;
  }

  OperacaoLog(DateToStr(Date()) + " Ativar");

  try {
    fsECF->Ativar();
  } catch (...) {
    // A driver deactivates itself when its probe fails; make sure of it.
    if (fsECF->Ativo()) {
      try {
        fsECF->Desativar();
      } catch (...) {
      }
    }
    throw;
  }
  fsAtivo = true;

  try {
    // A receipt left open carries on in the mirror where the printer stands.
    const TVornECFEstado estado = Estado();
    if (estado == estVenda || estado == estPagamento) {
      fsMemoItens = NumUltimoItem();
      fsSubTotalPagto = Subtotal();
    }

    // Receipt mirror: its layout is loaded once the printer is there.
    if (MemoAtivo()) CarregaMemoParams();

    // RFD writer: never for the emulation driver, nor for a journal printer
    // the writer is told to ignore; its failure deactivates the component and
    // is raised again.
    if (fsRFD != nullptr && fsModelo != ecfNaoFiscal && !(fsECF->MFD() && fsRFD->IgnoraEcfMfd()))
      fsRFD->AtivaRFD();
  } catch (...) {
    // The printer cannot be followed: the component is not left half active.
    try {
      Desativar();
    } catch (...) {
    }
    throw;
  }

  if (fsIdentificarOperador) {
    // The operator name stays pending when it cannot be sent.
    try {
      IdentificaOperador(Operador());
    } catch (...) {
    }
  }
}

void TVornECF::Desativar() {
  if (!fsAtivo) return;
  OperacaoLog(DateToStr(Date()) + " Desativar");
  fsECF->Desativar();
  fsAtivo = false;
  if (RFDAtivo()) fsRFD->LimpaEstado();
}

}  // namespace vorn
