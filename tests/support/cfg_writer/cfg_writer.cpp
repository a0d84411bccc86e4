// Updates a Godot settings file many times, one key per update, to race another writer.
// Usage: cfg_writer <path> <key prefix> <count>
#include <string>

#include "games/godot_cfg.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string prefix = argv[2];
  const int count = std::stoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    bool written = vellmar::GodotCfg::Update(argv[1], [&](vellmar::GodotCfg& cfg) {
      vellmar::GodotCfg::Set(*vellmar::GodotCfg::SectionKeys(cfg, "race", true), prefix + std::to_string(i),
                             std::to_string(i));
    });
    if (!written) return 1;
  }
  return 0;
}
