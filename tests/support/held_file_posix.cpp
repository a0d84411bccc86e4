/*
 * Holds nothing: the constructor only fills in the refusal, so Release has nothing to close.
 */
#include "support/held_file.h"

namespace vellmar::test {

HeldFile::HeldFile(const std::filesystem::path&, DeleteSharing)
    : m_refusal("POSIX replaces and deletes a file that another program holds open") {}

HeldFile::~HeldFile() = default;

void HeldFile::Release() {}

}  // namespace vellmar::test
