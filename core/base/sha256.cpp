#include "base/sha256.h"

#include <fstream>
#include <memory>

#include "base/error.h"
#include "base/paths.h"

namespace vellmar {

std::string Sha256::Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Final();
}

Sha256::FileHash Sha256::HashFile(const std::filesystem::path& path, const std::stop_token& cancel) {
  std::ifstream in;
  // Reads of a whole block go from the file into the block directly, without the stream's own buffer.
  in.rdbuf()->pubsetbuf(nullptr, 0);
  in.open(path, std::ios::binary);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(path));
  // One block per thread, kept: adopting a folder hashes thousands of small files, and a fresh
  // (zero-filled) megabyte for each would cost more than hashing them.
  thread_local std::unique_ptr<char[]> block(new char[kReadBlock]);
  Sha256 hash;
  FileHash result;
  while (true) {
    if (cancel.stop_requested()) throw CancelledError();
    in.read(block.get(), static_cast<std::streamsize>(kReadBlock));
    std::streamsize got = in.gcount();
    if (got > 0) {
      hash.Update(block.get(), static_cast<std::size_t>(got));
      result.Size += got;
    }
    if (in.eof()) break;
    if (!in) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path));
  }
  result.Sha256 = hash.Final();
  return result;
}

}  // namespace vellmar
