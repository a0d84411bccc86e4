#include "base/sha1.h"

#include "base/error.h"

namespace vellmar {

std::string Sha1::Of(std::string_view bytes) {
  Sha1 hash;
  hash.Update(bytes);
  return hash.Final();
}

}  // namespace vellmar
