// Updates a Godot settings file many times, one key per update, to race another writer.
// Usage: cfg_writer <path> <key prefix> <count>
#include <chrono>
#include <string>

#include "games/godot_cfg.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string prefix = argv[2];
  const int count = std::stoi(argv[3]);
  // An update that found the lock held for its whole wait changed nothing and says so; it is tried
  // again, since the race is about changes lost, not about who waits longest on a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < count; ++i) {
    bool written = false;
    while (!written && std::chrono::steady_clock::now() < deadline) {
      written = vellmar::GodotCfg::Update(argv[1], [&](vellmar::GodotCfg& cfg) {
        vellmar::GodotCfg::Set(*vellmar::GodotCfg::SectionKeys(cfg, "race", true), prefix + std::to_string(i),
                               std::to_string(i));
      });
    }
    if (!written) return 1;
  }
  return 0;
}
