/*
 * Holds the port name, serial line settings and time-out of a fiscal-printer link, and opens it,
 * closes it and sends text over it. A name the platform takes as serial goes through the owned
 * serial object; any other name is a file or device path that AbrePorta empties and EnviaTexto
 * writes to. Line setters store their value and reach the line at once only while it is open;
 * AbrePorta applies them all after opening. The port name cannot change while Ativo.
 */
#pragma once
// The communication device of the fiscal-printer component: port name, serial
// line settings, time-out, opening and closing, sending text and the on-line
// test. Owns the serial object, which the drivers also use directly.
#include <memory>
#include <string>

#include "core/VornBase.h"
#include "platform/Serial.h"

namespace vorn {

enum TVornSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum TVornSerialStop { s1, s1eMeio, s2 };
enum TVornHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

class TVornDevice : public TComponent {
public:
  explicit TVornDevice(TComponent* owner);
  ~TVornDevice() override;

  // Port kinds.
  bool PortaSerial() const;
  bool PortaArquivoTXT() const;

  const std::string& Porta() const { return porta_; }
  void SetPorta(const std::string& v);
  int TimeOut() const { return timeOut_; }
  void SetTimeOut(int v);
  int Baud() const { return baud_; }
  void SetBaud(int v);
  int Data() const { return data_; }
  void SetData(int v);
  TVornSerialParity Parity() const;
  void SetParity(TVornSerialParity v);
  TVornSerialStop Stop() const;
  void SetStop(TVornSerialStop v);
  int MaxBandwidth() const;
  void SetMaxBandwidth(int v);
  int SendBytesCount() const { return sendBytesCount_; }
  void SetSendBytesCount(int v) { sendBytesCount_ = v; }
  int SendBytesInterval() const { return sendBytesInterval_; }
  void SetSendBytesInterval(int v) { sendBytesInterval_ = v; }
  TVornHandShake HandShake() const { return handShake_; }
  void SetHandShake(TVornHandShake v);
  bool SoftFlow() const { return softFlow_; }
  void SetSoftFlow(bool v);
  bool HardFlow() const { return hardFlow_; }
  void SetHardFlow(bool v);
  const SerialPort::StatusHook& OnStatus() const;
  void SetOnStatus(SerialPort::StatusHook h);

  bool Ativo() const { return ativo_; }
  SerialPort& Serial() { return *serial_; }

  void RestauraPadroes();
  void AplicaConfiguracao();
  void AbrePorta();
  void FechaPorta();
  bool AguardaPronto(int segundos);
  void EnviaTexto(const std::string& texto);

private:
  std::unique_ptr<SerialPort> serial_;
  std::string porta_;
  int baud_ = 9600;
  int data_ = 8;
  // Kept as a letter, N, O, E, M or S in TVornSerialParity order; Parity() reads any other letter
  // as pNone.
  char parity_ = 'N';
  // 0, 1 or 2 for s1, s1eMeio and s2.
  int stop_ = 0;
  TVornHandShake handShake_ = hsNenhum;
  bool hardFlow_ = false;
  bool softFlow_ = false;
  int timeOut_ = 3;
  // 0 sends each text in one piece; otherwise in pieces of this many bytes, each followed by a
  // sleep of sendBytesInterval_ when that is above 0.
  int sendBytesCount_ = 0;
  int sendBytesInterval_ = 0;
  bool ativo_ = false;
};

}  // namespace vorn
