/*
 * Hands the command line, without the program path, to Program::Main and returns its exit code.
 */
#include <string>
#include <vector>

#include "program.h"

int main(int argc, char** argv) {
  // With argc 0 both iterators equal argv, so the vector is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vellmar::Program::Main(std::move(args));
}
