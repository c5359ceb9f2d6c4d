#pragma once
// The RFD writer: the companion component of TVornECF that keeps the
// detail-tape registry of one fiscal printer.
//
// Only its link with TVornECF is built so far: the two-way ECF link, the active
// flag and the notices the component sends. The registry itself (folders,
// VornRFD.ini, record logs, day files) is not built yet: activation raises
// instead of pretending to record, so the writer never counts as active and
// TVornECF never sends it a document notice.
#include <string>

#include "core/VornBase.h"

namespace vorn {

class TVornECF;

class TVornRFD : public TVornComponent {
public:
  explicit TVornRFD(TComponent* owner = nullptr);
  ~TVornRFD() override;

  // The linked component. Setting it links both sides (TVornECF::RFD follows);
  // a component that is not a TVornECF raises "VornRFD.ECF deve ser do tipo
  // TVornECF". A change an active TVornECF would refuse is refused before
  // anything changes.
  TVornECF* ECF() const { return fsECF; }
  void SetECF(TVornComponent* v);

  bool IgnoraEcfMfd() const { return fsIgnoraEcfMfd; }
  void SetIgnoraEcfMfd(bool v) { fsIgnoraEcfMfd = v; }

  // Set by AtivaRFD, cleared by LimpaEstado.
  bool Ativo() const { return fsAtivo; }

  // ---- what TVornECF calls ----
  // Activation, at the end of the component's activation. Not available yet:
  // raises after clearing the state.
  void AtivaRFD();
  // Clears the run-time state (the writer becomes inactive).
  void LimpaEstado();
  // Raises when the registry cannot be written; inactive: "VornRFD não está Ativo".
  void VerificaConfiguracao();
  // Document notices; the component sends them only while the writer is
  // active. Not available yet: each raises.
  void EfetuaPagamento(const std::string& descricao, double valor);
  void FechaCupom();
  void Documento(const std::string& tipo);

protected:
  void Notification(TComponent* c, TOperation op) override;

private:
  TVornECF* fsECF = nullptr;
  bool fsIgnoraEcfMfd = true;
  bool fsAtivo = false;
};

}  // namespace vorn
