#pragma once

#include <string>

namespace vellmar::store {

/// The PEM text of a --ca-file; the option parser has seen the file exist, so this fails only for a
/// file that cannot be read, which is a usage error (Argument) like a missing one.
std::string ReadCaFile(const std::string& path);

}  // namespace vellmar::store
