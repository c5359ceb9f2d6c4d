#include "rfd/VornRFD.h"

#include "core/VornECF.h"

namespace vorn {

namespace {

// The registry is not built yet; saying so is better than dropping a record.
[[noreturn]] void NaoDisponivel(const std::string& operacao) {
  throw Exception("TVornRFD." + operacao + ": gravação do RFD ainda não disponível");
}

const char* const MsgMudaComAtivo = "Não é possível mudar VornECF.RFD com o componente ativo";

}  // namespace

TVornRFD::TVornRFD(TComponent* owner) : TVornComponent(owner) {
  LimpaEstado();
}

TVornRFD::~TVornRFD() = default;

void TVornRFD::SetECF(TVornComponent* v) {
  if (v == fsECF) return;
  TVornECF* novo = nullptr;
  if (v) {
    novo = dynamic_cast<TVornECF*>(v);
    if (!novo) throw Exception("VornRFD.ECF deve ser do tipo TVornECF");
  }
  TVornECF* antigo = fsECF;
  // An active TVornECF refuses a change of its RFD; find that out before
  // touching either side, so the pair is never left half-linked.
  if (antigo && antigo->RFD() == this && antigo->Ativo()) throw Exception(MsgMudaComAtivo);
  if (novo && novo->RFD() != this && novo->Ativo()) throw Exception(MsgMudaComAtivo);

  if (antigo) RemoveFreeNotification(antigo);
  fsECF = novo;
  if (antigo && antigo->RFD() == this) antigo->SetRFD(nullptr);
  if (novo) {
    FreeNotification(novo);
    novo->SetRFD(this);  // its setter links back and stops once both sides agree
  }
}

void TVornRFD::Notification(TComponent* c, TOperation op) {
  TVornComponent::Notification(c, op);
  if (op == TOperation::opRemove && fsECF && c == static_cast<TComponent*>(fsECF)) fsECF = nullptr;
}

void TVornRFD::AtivaRFD() {
  if (fsAtivo) return;
  LimpaEstado();
  NaoDisponivel("AtivaRFD");
}

void TVornRFD::LimpaEstado() {
  fsAtivo = false;
}

void TVornRFD::VerificaConfiguracao() {
  if (!fsAtivo) throw Exception("VornRFD não está Ativo");
  NaoDisponivel("VerificaConfiguracao");
}

void TVornRFD::EfetuaPagamento(const std::string& descricao, double valor) {
  (void)descricao;
  (void)valor;
  NaoDisponivel("EfetuaPagamento");
}

void TVornRFD::FechaCupom() {
  NaoDisponivel("FechaCupom");
}

void TVornRFD::Documento(const std::string& tipo) {
  (void)tipo;
  NaoDisponivel("Documento");
}

}  // namespace vorn
