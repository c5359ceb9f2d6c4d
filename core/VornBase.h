#pragma once
// The common base of the system's components.
#include "platform/Componente.h"

namespace vorn {

enum TVornAboutInfo { VornAbout };

class TVornComponent : public TComponent {
public:
  using TComponent::TComponent;
  TVornAboutInfo AboutVorn() const { return VornAbout; }
  void SetAboutVorn(TVornAboutInfo) {}
};

}  // namespace vorn
