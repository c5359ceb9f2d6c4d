#pragma once
// A folder of its own for one test, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vorn::sim {

class PastaTemporaria {
public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "vorn_teste_XXXXXX").string();
    if (char* p = ::mkdtemp(modelo.data())) pasta_ = p;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    if (!pasta_.empty()) std::filesystem::remove_all(pasta_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  // The path of a file in the folder.
  std::string operator/(const std::string& nome) const { return (pasta_ / nome).string(); }

private:
  std::filesystem::path pasta_;
};

}  // namespace vorn::sim
