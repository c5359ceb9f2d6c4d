#pragma once
// A scope guard: runs an action on every way out of a scope, so a temporary
// change of a setting is undone whatever ends the scope.
#include <utility>

namespace vorn {

template <class F>
class AoSair {
public:
  explicit AoSair(F f) : f_(std::move(f)) {}
  ~AoSair() {
    try {
      f_();
    } catch (...) {
      // Undoing must never turn one failure into a termination.
    }
  }
  AoSair(const AoSair&) = delete;
  AoSair& operator=(const AoSair&) = delete;

private:
  F f_;
};

}  // namespace vorn
