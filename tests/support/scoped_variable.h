#pragma once

#include <optional>
#include <string>

namespace vellmar::test {

/// Sets (or, with none, removes) an environment variable of this process for the object's lifetime and
/// restores the earlier state afterwards. Values are UTF-8 on every platform.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

/// Sets the variable `name` to `value`, or removes it for none; the process's own environment, as the
/// code under test reads it.
void SetVariable(const std::string& name, const std::optional<std::string>& value);

}  // namespace vellmar::test
