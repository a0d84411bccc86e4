/*
 * Keeps the file open through a CreateFileW handle, stored as an integer, until Release or the
 * destructor closes it.
 */
#include <windows.h>

#include "support/held_file.h"

namespace vellmar::test {

HeldFile::HeldFile(const std::filesystem::path& path, DeleteSharing sharing) {
  DWORD share = FILE_SHARE_READ | (sharing == DeleteSharing::Yes ? FILE_SHARE_DELETE : 0);
  HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // m_handle stays -1 here, so Release does nothing.
    m_refusal = "cannot open the file to hold it: error " + std::to_string(GetLastError());
    return;
  }
  m_handle = reinterpret_cast<std::intptr_t>(handle);
}

HeldFile::~HeldFile() { Release(); }

void HeldFile::Release() {
  if (m_handle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(m_handle));
  // Keeps the destructor from closing the handle again after an early Release.
  m_handle = -1;
}

}  // namespace vellmar::test
