// A stand-in for the update framework's updater program. Each start appends one line to
// "updater-calls.txt" beside itself: the arguments separated by tabs. "patch --old B --output O
// --delta D..." writes O as B followed by every D in order, or fails with code 3 while a file
// "patch-fails" lies beside it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::absolute(argv[0]).parent_path();
  std::vector<std::string> args(argv + 1, argv + argc);
  {
    std::ofstream calls(dir / "updater-calls.txt", std::ios::binary | std::ios::app);
    for (std::size_t i = 0; i < args.size(); ++i) calls << (i ? "\t" : "") << args[i];
    calls << '\n';
  }
  if (args.empty() || args[0] != "patch") return 0;
  if (std::filesystem::exists(dir / "patch-fails")) return 3;
  std::string old, output;
  std::vector<std::string> deltas;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--old") old = args[i + 1];
    if (args[i] == "--output") output = args[i + 1];
    if (args[i] == "--delta") deltas.push_back(args[i + 1]);
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  for (const std::string& input : std::vector<std::string>{old}) out << std::ifstream(input, std::ios::binary).rdbuf();
  for (const std::string& input : deltas) out << std::ifstream(input, std::ios::binary).rdbuf();
  return out ? 0 : 4;
}
