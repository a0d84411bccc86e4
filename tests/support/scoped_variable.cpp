/*
 * Overrides an environment variable for a scope, saving the earlier value before setting the new
 * one.
 */
#include "support/scoped_variable.h"

#include "platform/environment.h"

namespace vellmar::test {

// name is moved from first, so the lookup reads m_name, which must stay declared before
// m_previous.
ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name)), m_previous(platform::EnvironmentVariable(m_name)) {
  SetVariable(m_name, value);
}

ScopedVariable::~ScopedVariable() { SetVariable(m_name, m_previous); }

}  // namespace vellmar::test
