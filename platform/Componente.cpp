#include "platform/Componente.h"

#include <algorithm>

namespace vorn {

namespace {
void Remove(std::vector<TComponent*>& v, TComponent* c) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); }
void Adiciona(std::vector<TComponent*>& v, TComponent* c) {
  if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
}
}  // namespace

TComponent::TComponent(TComponent* owner) : owner_(owner) {}

TComponent::~TComponent() {
  // Tell every watcher this one is going, and stop watching the others, so
  // no one keeps a pointer to a freed component.
  std::vector<TComponent*> avisar;
  avisar.swap(avisar_);
  for (TComponent* c : avisar) {
    Remove(c->avisados_, this);
    c->Notification(this, TOperation::opRemove);
  }
  std::vector<TComponent*> avisados;
  avisados.swap(avisados_);
  for (TComponent* c : avisados) Remove(c->avisar_, this);
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  // c watches this one, and this one watches c: either side may go first.
  Adiciona(avisar_, c);
  Adiciona(c->avisados_, this);
  Adiciona(c->avisar_, this);
  Adiciona(avisados_, c);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  Remove(avisar_, c);
  Remove(c->avisados_, this);
  Remove(c->avisar_, this);
  Remove(avisados_, c);
}

}  // namespace vorn
