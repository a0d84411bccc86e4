#include <windows.h>
// clang-format off
#include <sddl.h>
// clang-format on

#include "base/error.h"
#include "base/paths.h"
#include "platform/long_path.h"
#include "platform/private_file.h"

namespace vellmar::platform {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, DWORD code) {
  throw Error(ErrorKind::Io, PathToUtf8(path) + ": erro do Windows " + std::to_string(code));
}

}  // namespace

void WriteNewPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  // "P" protects the list from the folder's inherited entries; "OW" (owner rights) is the file's
  // owner, the user who creates it. Administrators can still take ownership, as with any file.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    Fail(path, GetLastError());
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD code = GetLastError();
  LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) Fail(path, code);
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(file);
  code = GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    code = GetLastError();
  }
  if (!ok) {
    DeleteFileW(ExtendedLengthPath(path).c_str());
    Fail(path, code);
  }
}

}  // namespace vellmar::platform
