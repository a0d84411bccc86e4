#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vellmar::test {

/// While it lives, `path` is open for reading as another program holds it on Windows: the game itself,
/// an editor, a virus scanner. With DeleteSharing::No the handle shares reading only, so that Windows
/// refuses to replace, rename or delete the file; with DeleteSharing::Yes it also shares deletion, as the
/// loader holds a running program's file: the file may then be renamed but not replaced. POSIX lets any
/// open file be replaced, so there the file is not held and Refusal says why.
class HeldFile {
 public:
  enum class DeleteSharing { No, Yes };

  HeldFile(const std::filesystem::path& path, DeleteSharing sharing);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  /// Closes the handle early.
  void Release();
  /// Empty when the file is held; else why it is not, for GTEST_SKIP.
  const std::string& Refusal() const { return m_refusal; }

 private:
  std::intptr_t m_handle = -1;
  std::string m_refusal;
};

}  // namespace vellmar::test
