#include "base/sha256.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "base/paths.h"

namespace vellmar {

namespace {

/// Read blocks kept for the next file: adopting a folder hashes thousands of small files, and a
/// fresh (zero-filled) megabyte for each would cost more than hashing them. Shared by all threads
/// rather than one per thread: a thread_local with a destructor crashed at thread exit in the
/// mingw-w64 build, whose emulated thread storage can be freed before such destructors run.
class ReadBlocks {
 public:
  /// A block, taken from the pool or new; back to the pool when the lease ends.
  class Lease {
   public:
    explicit Lease(ReadBlocks& pool) : m_pool(pool), m_block(pool.Take()) {}
    ~Lease() { m_pool.Give(std::move(m_block)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    char* get() const { return m_block.get(); }

   private:
    ReadBlocks& m_pool;
    std::unique_ptr<char[]> m_block;
  };

 private:
  /// Enough for every thread that hashes at once on a large machine; more are freed.
  static constexpr std::size_t kKept = 64;

  std::unique_ptr<char[]> Take() {
    {
      std::lock_guard lock(m_lock);
      if (!m_free.empty()) {
        std::unique_ptr<char[]> block = std::move(m_free.back());
        m_free.pop_back();
        return block;
      }
    }
    return std::unique_ptr<char[]>(new char[Sha256::kReadBlock]);
  }

  void Give(std::unique_ptr<char[]> block) {
    std::lock_guard lock(m_lock);
    if (m_free.size() < kKept) m_free.push_back(std::move(block));
  }

  std::mutex m_lock;
  std::vector<std::unique_ptr<char[]>> m_free;
};

ReadBlocks& SharedReadBlocks() {
  static ReadBlocks blocks;
  return blocks;
}

}  // namespace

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
  ReadBlocks::Lease block(SharedReadBlocks());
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
