/*
 * Maps exceptions and errno values to the reason a file operation was refused, with None for
 * whatever carries no such reason.
 */
#include "base/file_refusal.h"

#include <cerrno>

namespace vellmar {

std::string_view NameOf(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::None: return "None";
    case FileRefusal::NameNotAllowed: return "NameNotAllowed";
    case FileRefusal::InUse: return "InUse";
    case FileRefusal::ReadOnly: return "ReadOnly";
    case FileRefusal::NoPermission: return "NoPermission";
  }
  // Reached only by a value outside the enumeration.
  return "None";
}

FileRefusal FileRefusalOf(const std::exception& error) {
  if (auto* refused = dynamic_cast<const FileRefusedError*>(&error)) return refused->Refusal();
  // std::filesystem::filesystem_error derives from std::system_error, so this cast covers both.
  if (auto* system = dynamic_cast<const std::system_error*>(&error)) return LocalRefusalOf(system->code());
  return FileRefusal::None;
}

FileRefusal FileRefusalOf(const std::exception_ptr& error) {
  try {
    // Rethrowing is the only standard way to look inside an exception_ptr. It must not be null:
    // rethrowing a null one is undefined.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return FileRefusalOf(e);
  } catch (...) {
    return FileRefusal::None;
  }
}

FileRefusal ErrnoRefusal(int code) {
  switch (code) {
    case EACCES:
    case EPERM: return FileRefusal::NoPermission;
    case EROFS: return FileRefusal::ReadOnly;
    case ETXTBSY: return FileRefusal::InUse;
    default: return FileRefusal::None;
  }
}

}  // namespace vellmar
