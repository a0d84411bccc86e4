#include "program.h"

#include "build_version.h"
#include "platform/system_info.h"
#include "session.h"

namespace vellmar {

namespace {
std::vector<std::string> g_args;
}

int Program::Main(std::vector<std::string> args) {
  g_args = std::move(args);
  auto session = Session::Create(platform::ExecutableDir(), Args());
  return 0;
}

std::span<const std::string> Program::Args() { return g_args; }

std::string Program::InformationalVersion() { return InformationalVersion(VELLMAR_INFORMATIONAL_VERSION); }

std::string Program::InformationalVersion(std::string_view raw) {
  raw = raw.substr(0, raw.find('+'));
  return raw.empty() ? "0.0.0" : std::string(raw);
}

}  // namespace vellmar
