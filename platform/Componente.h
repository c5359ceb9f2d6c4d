#pragma once
// The little of the platform's component model the system relies on: owner and
// name, free notices, a font and a colour as plain values, and a memo target.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Texto.h"

namespace vorn {

// A colour as the platform stores it: 0x00BBGGRR, or a system colour with the
// high bit set.
using TCor = uint32_t;
constexpr TCor clWindowText = 0x80000008;
constexpr TCor clBtnFace = 0x8000000F;
constexpr TCor clHighlight = 0x8000000D;
constexpr TCor clBlack = 0x000000;
constexpr TCor clWhite = 0xFFFFFF;

struct TFonte {
  std::string Nome = "MS Sans Serif";
  int Altura = -11;   // pixels, negative as the platform stores it (8 points)
  bool Negrito = false;
  TCor Cor = clWindowText;
  bool operator==(const TFonte&) const = default;
};

class TComponent;
enum class TOperation { opInsert, opRemove };

class TComponent {
public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& n) { name_ = n; }
  bool SubComponent() const { return sub_; }
  void SetSubComponent(bool v) { sub_ = v; }
  // A number the application keeps with the component (the emulation driver
  // takes its printer number from the device's).
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

  // Asks to be told (Notification with opRemove) when c is freed.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);

protected:
  virtual void Notification(TComponent* c, TOperation op) { (void)c; (void)op; }

private:
  TComponent* owner_;
  std::string name_;
  bool sub_ = false;
  int tag_ = 0;
  std::vector<TComponent*> avisar_;   // told when this one is freed
  std::vector<TComponent*> avisados_; // those this one watches
};

// A memo control as the receipt mirror sees it: a list of lines an application
// shows somewhere.
class TMemo : public TComponent {
public:
  using TComponent::TComponent;
  TLinhas Lines;
};

}  // namespace vorn
