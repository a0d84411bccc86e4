// Holds a file open as another program would (the game, an editor, a virus scanner): for reading,
// sharing reading only, so that Windows refuses to replace, rename or delete it. Writes "held" to
// standard output once it holds the file and lets go when the release file appears (after two minutes
// at the latest, so that a failed check leaves nothing behind).
//
//   vellmar_file_holder FILE RELEASE_FILE
#include <windows.h>
// windows.h first: shellapi.h relies on its types.
#include <shellapi.h>

#include <cstdio>

namespace {

constexpr int kMaxWaitMs = 120000;
constexpr int kPollMs = 50;

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) {
    std::fputs("usage: vellmar_file_holder FILE RELEASE_FILE\n", stderr);
    return 2;
  }
  HANDLE file =
      CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_holder: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  for (int waited = 0; waited < kMaxWaitMs; waited += kPollMs) {
    if (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(kPollMs);
  }
  CloseHandle(file);
  return 0;
}
