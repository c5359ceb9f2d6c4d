#pragma once
// The hand-over of a printer's port to its maker's own library and back, for
// drivers whose exports (electronic journal, fiscal files) only that library
// can make: the library talks to the printer itself while it holds the port.
// Used by Bematech; every family with a maker's library (Daruma, Elgin,
// Sweda, Epson, ...) binds and hands over its port the same way.
#include <functional>
#include <string>

namespace vorn {

// Binds `funcao` of `biblioteca` into `ponteiro` unless it is bound already
// (the library stays loaded). Raises a plain Exception naming both when the
// library or the function cannot be found.
void ObtemFuncaoBiblioteca(const std::string& biblioteca, const std::string& funcao, void*& ponteiro);

// A bound entry point as the function type the library exports.
template <class F>
F FuncaoBiblioteca(void* p) {
  return reinterpret_cast<F>(p);
}

// A name handed to a library or written into its settings must be a plain
// path: a control byte would end the text early (NUL) or start a new line of
// the settings file. Raises "<oQue> inválido (caracteres de controle): ...".
void ExigeTextoSemControle(const std::string& texto, const std::string& oQue);

// Hands the port back when the library's work ends: `devolve` closes the
// library's port, removes its working files and makes the driver as active
// as it was. Conclui() does it on success and lets a failure to take the port
// back reach the caller; on an error path the destructor does it and the
// library's own error is the one reported.
class DevolvePorta {
public:
  explicit DevolvePorta(std::function<void()> devolve);
  ~DevolvePorta();
  void Conclui();
  DevolvePorta(const DevolvePorta&) = delete;
  DevolvePorta& operator=(const DevolvePorta&) = delete;

private:
  std::function<void()> devolve_;
  bool pendente_ = true;
};

}  // namespace vorn
