#include "app/u_fistor.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <exception>

#include "core/VornUtil.h"
#include "platform/Interface.h"
#include "platform/qt/JanelaEsperaQt.h"

namespace vorn {

QString QTexto(const std::string& cp1252) {
  return QString::fromUtf8(TextoLocal(cp1252).c_str());
}

namespace {

// The window's fonts, as the platform stores them: a name, a height in pixels
// (negative for the character height), bold or not.
QFont Fonte(const char* nome, int altura, bool negrito) {
  TFonte f;
  f.Nome = nome;
  f.Altura = altura;
  f.Negrito = negrito;
  return qt::FonteQt(f);
}

// The value labels are painted in this colour (0x00BBGGRR: red 0, green 128,
// blue 255).
constexpr TCor CorValor = 16744448;

// A caption on the left (sized to its text) or a value on the right (fixed
// size, so that a long value cannot push the layout around).
QLabel* Rotulo(QWidget* pai, const std::string& texto, int x, int y, bool valor,
               Qt::Alignment alinhamento = Qt::AlignLeft) {
  auto* l = new QLabel(QTexto(texto), pai);
  l->setFont(Fonte("Arial", -27, true));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, qt::CorQt(valor ? CorValor : clWindowText));
  l->setPalette(p);
  l->setAlignment(alinhamento | Qt::AlignTop);
  if (valor) {
    l->setGeometry(x, y, 447, 32);
  } else {
    l->move(x, y);
    l->adjustSize();
  }
  return l;
}

QPushButton* Botao(QWidget* pai, const std::string& texto, int x, int y) {
  auto* b = new QPushButton(QTexto(texto), pai);
  b->setGeometry(x, y, 193, 25);
  b->setFont(Fonte("MS Sans Serif", -11, true));
  return b;
}

}  // namespace

TfrmFistor::TfrmFistor(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QTexto("Teste de Impressora Fiscal"));
  setGeometry(192, 114, 591, 362);
  setFont(Fonte("MS Sans Serif", -11, false));
  QPalette fundo = palette();
  fundo.setColor(QPalette::Window, qt::CorQt(clBtnFace));
  setPalette(fundo);

  BitBtn1 = Botao(this, "Localizar Impressora", 80, 8);
  BitBtn2 = Botao(this, "Sair", 288, 8);

  Label1 = Rotulo(this, "Status", 8, 48, false);
  Label2 = Rotulo(this, "Inativa", 128, 48, true, Qt::AlignRight);
  Label3 = Rotulo(this, "N. Série", 8, 96, false);
  Label4 = Rotulo(this, "XXX", 128, 96, true);
  Label5 = Rotulo(this, "ECF", 8, 144, false);
  Label6 = Rotulo(this, "XXX", 128, 144, true);
  Label7 = Rotulo(this, "Modelo", 8, 192, false);
  Label8 = Rotulo(this, "XXX", 128, 192, true);
  Label9 = Rotulo(this, "Porta", 8, 240, false);
  Label10 = Rotulo(this, "XXX", 128, 240, true);
  Label11 = Rotulo(this, "GT", 8, 288, false);
  Label12 = Rotulo(this, "XXX", 128, 288, true);

  // The component and the settings stored with the window, in the order the
  // component declares them (TimeOut before TempoInicioMsg, which it caps).
  vorn_ = std::make_unique<TVornECF>(nullptr);
  vorn_->SetName("vorn");
  vorn_->SetPorta("COM5");
  vorn_->SetReTentar(false);
  vorn_->SetTimeOut(6);
  vorn_->SetDescricaoGrande(true);
  vorn_->SetMsgAguarde("Aguardando a resposta da Impressora: %d segundos");
  vorn_->SetMsgTrabalhando("Impressora está trabalhando");
  vorn_->SetTempoInicioMsg(6);
  vorn_->SetBloqueiaMouseTeclado(false);
  vorn_->SetMsgRelatorio("Imprimindo %s  %dª Via ");
  vorn_->SetMsgPausaRelatorio("Destaque a %dª via, <ENTER> proxima, %d seg.");
  vorn_->SetMaxLinhasBuffer(3);
  TFonte fonte;
  fonte.Nome = "MS Sans Serif";
  fonte.Altura = -11;
  fonte.Cor = clWindowText;
  vorn_->SetFormMsgFonte(fonte);
  vorn_->SetFormMsgColor(clHighlight);
  vorn_->SetMemoParams(MemoParamsPadrao());
  vorn_->Device()->SetBaud(115200);
  vorn_->SetArqLOG("vornlog.txt");

  connect(BitBtn1, &QPushButton::clicked, this, &TfrmFistor::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TfrmFistor::BitBtn2Click);
}

TfrmFistor::~TfrmFistor() = default;

void TfrmFistor::showEvent(QShowEvent* e) {
  if (!jaMostrada_ && !e->spontaneous()) {
    jaMostrada_ = true;
    CentraNaTela();
  }
  QWidget::showEvent(e);
}

void TfrmFistor::CentraNaTela() {
  QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!tela) return;
  QRect janela = frameGeometry();
  janela.moveCenter(tela->availableGeometry().center());
  move(janela.topLeft());
}

void TfrmFistor::BitBtn1Click() {
  // A failure before the search reaches the person as the application would
  // show any failure of a click: in an error box.
  try {
    Label2->setText(QTexto("Procurando"));
    vorn_->Desativar();
    vorn_->SetPorta("Procurar");
  } catch (const std::exception& e) {
    Interface().Erro(MensagemDe(e));
    return;
  }

  try {
    if (vorn_->AcharECF(true, false, 3)) {
      vorn_->Ativar();
      Label2->setText(QTexto("Ativa"));
      Label4->setText(QTexto(vorn_->NumSerie()));
      Label6->setText(QTexto(vorn_->DescricaoModelo()));
      Label8->setText(QTexto(vorn_->SubModeloECF()));
      Label10->setText(QTexto(vorn_->Porta()));
      Label12->setText(QTexto(FormatFloat("0.00", vorn_->GrandeTotal())));
    } else {
      Interface().Informa("Nenhum ECF encontrado.");
      Label2->setText(QTexto("Não Localizada"));
    }
  } catch (...) {
    Label2->setText(QTexto("Erro Localizar"));
  }
}

void TfrmFistor::BitBtn2Click() {
  QApplication::quit();
}

}  // namespace vorn
