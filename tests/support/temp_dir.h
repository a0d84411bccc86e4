#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vellmar::test {

/// A fresh empty folder for one test, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

/// Writes `content` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, std::string_view content);

/// The whole content of `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace vellmar::test
