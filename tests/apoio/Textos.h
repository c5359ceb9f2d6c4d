#pragma once
// Small helpers several test files share: bytes written as numbers, and a
// whole file read back as it is on disk.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace vorn::teste {

inline std::string Bytes(std::initializer_list<int> l) {
  std::string s;
  for (int b : l) s += static_cast<char>(b);
  return s;
}

inline std::string LeTudo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace vorn::teste
