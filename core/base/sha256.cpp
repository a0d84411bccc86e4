#include "base/sha256.h"

#include <fstream>
#include <vector>

#include "base/error.h"
#include "base/paths.h"

namespace vellmar {

std::string Sha256::Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Final();
}

Sha256::FileHash Sha256::HashFile(const std::filesystem::path& path, const std::stop_token& cancel) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(path));
  std::vector<char> block(kReadBlock);
  Sha256 hash;
  FileHash result;
  while (true) {
    if (cancel.stop_requested()) throw CancelledError();
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::streamsize got = in.gcount();
    if (got > 0) {
      hash.Update(block.data(), static_cast<std::size_t>(got));
      result.Size += got;
    }
    if (in.eof()) break;
    if (!in) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path));
  }
  result.Sha256 = hash.Final();
  return result;
}

}  // namespace vellmar
