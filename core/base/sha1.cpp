/*
 * Hashes a text in one call or a file block by block, in both cases through Update and one closing
 * Final.
 */
#include "base/sha1.h"

#include <fstream>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/sha256.h"

namespace vellmar {

std::string Sha1::Of(std::string_view bytes) {
  Sha1 hash;
  hash.Update(bytes);
  return hash.Final();
}

std::string Sha1::HashFile(const std::filesystem::path& path, const std::stop_token& cancel) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(path));
  Sha1 hash;
  std::vector<char> block(Sha256::kReadBlock);
  while (in) {
    ThrowIfCancelled(cancel);
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read usually comes up short and sets the fail state, yet its bytes still count, so
    // gcount decides and not the stream's state.
    if (in.gcount() > 0) hash.Update(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  // A normal end of file also ends the loop with the fail bit set; only the bad bit means a read
  // error.
  if (in.bad()) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path));
  return hash.Final();
}

}  // namespace vellmar
