#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"vellmar-store: publishes Vellmar Online content stores and syncs folders from them"};
  app.set_version_flag("--version", "vellmar-store 0.1.0");
  CLI11_PARSE(app, argc, argv);
  std::cout << app.help();
  return 0;
}
