// Start-up and the run sequence: each stage runs only when every earlier one succeeded; a failure
// ends the run through the critical-error exit.
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "command_line/arguments.h"
#include "error.h"
#include "report.h"
#include "resolution/resolver_stage.h"

namespace {

[[noreturn]] void runSequence() {
  if (auto fixed = resolverStage("/etc/resolv.conf"); !fixed) {
    exitWith(wrap("can't get system resolvers", fixed.error()));
  }
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string_view> programPath;
  std::vector<std::string_view> args;
  if (argc > 0 && argv[0] != nullptr) {
    programPath = argv[0];
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  }
  startUp(programPath, args);
  runSequence();
}
