#pragma once
// The test program's only window: finds a fiscal printer on the serial ports
// and shows what it is.
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "core/VornECF.h"

class QShowEvent;

namespace vorn {

class TfrmFistor : public QWidget {
  Q_OBJECT
public:
  explicit TfrmFistor(QWidget* parent = nullptr);
  ~TfrmFistor() override;

  TVornECF& vorn() { return *vorn_; }

  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;

public slots:
  void BitBtn1Click();
  void BitBtn2Click();

protected:
  // The window opens centred on the screen the first time it is shown.
  void showEvent(QShowEvent* e) override;

private:
  void CentraNaTela();

  std::unique_ptr<TVornECF> vorn_;
  bool jaMostrada_ = false;
};

// Windows-1252 text of the system to a QString.
QString QTexto(const std::string& cp1252);

}  // namespace vorn
