#include "app/u_fistor.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

#include "core/VornUtil.h"
#include "platform/Interface.h"

namespace vorn {

QString QTexto(const std::string& cp1252) {
  return QString::fromUtf8(TextoLocal(cp1252).c_str());
}

namespace {

// A colour stored as 0x00BBGGRR.
QColor CorDe(TCor c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont Fonte(const char* nome, int alturaPixels, bool negrito) {
  QFont f(QString::fromLatin1(nome));
  f.setPixelSize(alturaPixels);
  f.setBold(negrito);
  return f;
}

QLabel* Rotulo(QWidget* pai, const std::string& texto, int x, int y, bool valor) {
  auto* l = new QLabel(QTexto(texto), pai);
  l->setFont(Fonte("Arial", 27, true));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, valor ? CorDe(16744448) : pai->palette().color(QPalette::WindowText));
  l->setPalette(p);
  if (valor) {
    l->setGeometry(x, y, 447, 32);
  } else {
    l->move(x, y);
    l->adjustSize();
  }
  return l;
}

}  // namespace

TfrmFistor::TfrmFistor(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QTexto("Teste de Impressora Fiscal"));
  setGeometry(192, 114, 591, 362);
  setFont(Fonte("MS Sans Serif", 11, false));

  BitBtn1 = new QPushButton(QTexto("Localizar Impressora"), this);
  BitBtn1->setGeometry(80, 8, 193, 25);
  BitBtn1->setFont(Fonte("MS Sans Serif", 11, true));
  BitBtn2 = new QPushButton(QTexto("Sair"), this);
  BitBtn2->setGeometry(288, 8, 193, 25);
  BitBtn2->setFont(Fonte("MS Sans Serif", 11, true));

  Label1 = Rotulo(this, "Status", 8, 48, false);
  Label2 = Rotulo(this, "Inativa", 128, 48, true);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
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

  // The component and the settings stored with the window.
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

void TfrmFistor::BitBtn1Click() {
  Label2->setText(QTexto("Procurando"));
  vorn_->Desativar();
  vorn_->SetPorta("Procurar");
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
  } catch (const std::exception&) {
    Label2->setText(QTexto("Erro Localizar"));
  }
}

void TfrmFistor::BitBtn2Click() {
  QApplication::quit();
}

}  // namespace vorn
