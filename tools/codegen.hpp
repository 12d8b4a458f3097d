// Helpers shared by the build-time generators and checks: error reports, the
// input and output files, and byte arrays written as C++ initialisers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>

namespace trellune::codegen {

// Reports `message` for the generator `tool` and gives its exit status.
inline int failWith(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return 1;
}

// Reads the whole file at `path` into `text`; false if it cannot be read.
inline bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes `text` to `path`; a partly written file is removed so that the
// build does not take it for up to date.
inline bool writeOutput(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (file.flush()) return true;
  file.close();
  std::remove(path.c_str());
  return false;
}

// The bytes as the body of an array initialiser, sixteen to a line.
inline void writeBytes(std::ostream& out, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
}

}  // namespace trellune::codegen
