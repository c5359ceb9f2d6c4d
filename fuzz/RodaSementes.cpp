// Runs one fuzz target's entry point once over every seed file it is given
// (files, or folders whose files are taken in name order), without a fuzzer:
// the test tree builds each target with this runner, so a seed that crashes a
// target, breaks a rule it checks or trips a sanitizer fails the test run.
//
//   sementes_<target> <folder or file>...
//
// Each input is handed over in a buffer of its exact size, so reading one
// byte past it is an AddressSanitizer finding, as under the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool LeArquivo(const std::filesystem::path& caminho, std::vector<char>& conteudo) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return false;
  conteudo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> sementes;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> daPasta;
      for (const auto& e : std::filesystem::directory_iterator(arg, ec))
        if (e.is_regular_file()) daPasta.push_back(e.path());
      if (ec) {
        std::fprintf(stderr, "cannot read the folder %s: %s\n", argv[i], ec.message().c_str());
        return 2;
      }
      std::sort(daPasta.begin(), daPasta.end());
      sementes.insert(sementes.end(), daPasta.begin(), daPasta.end());
    } else if (std::filesystem::is_regular_file(arg, ec)) {
      sementes.push_back(arg);
    } else {
      std::fprintf(stderr, "no such seed file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  if (sementes.empty()) {
    std::fprintf(stderr, "no seed given\n");
    return 2;
  }
  std::vector<char> conteudo;
  for (const auto& s : sementes) {
    if (!LeArquivo(s, conteudo)) {
      std::fprintf(stderr, "cannot read the seed %s\n", s.string().c_str());
      return 2;
    }
    // A buffer of exactly the seed's size, never the vector's spare capacity.
    auto dados = std::make_unique<uint8_t[]>(conteudo.size() ? conteudo.size() : 1);
    std::copy(conteudo.begin(), conteudo.end(), dados.get());
    std::fprintf(stderr, "seed %s (%zu bytes)\n", s.string().c_str(), conteudo.size());
    LLVMFuzzerTestOneInput(dados.get(), conteudo.size());
  }
  std::printf("%zu seeds: no finding\n", sementes.size());
  return 0;
}
