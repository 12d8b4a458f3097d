// Runs the real start-up sequence with one input that fails for real, so the
// end-to-end tests can watch each start-up failure: "context" (the context
// builder fails), "module" (a module's set-up fails), "window" (the main
// window cannot be created because its icon is invalid). "context-thread"
// reports the name and stack size of the thread that builds the context,
// then fails like "context".
#include <pthread.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "config/semver.hpp"
#include "src/start_shell.hpp"

using namespace trellune;

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "";
  if (kind == "context-thread") {
    return startShell(
        []() -> Result<ShellContext> {
          char name[16] = {};
          pthread_getname_np(pthread_self(), name, sizeof name);
          pthread_attr_t attr;
          std::size_t stack = 0;
          if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
          }
          std::fprintf(stderr, "context thread: name=%s stack=%zu\n", name, stack);
          return fail("stopped by the probe");
        },
        coreModules());
  }
  if (kind == "context") {
    return startShell(
        []() -> Result<ShellContext> {
          TRELLUNE_CHECK(SemVer::parse("0.1"));  // not a semantic version
          return buildShellContext();
        },
        coreModules());
  }
  if (kind == "module") {
    auto modules = coreModules();
    Module failing;
    failing.name = "probe-module";
    failing.setup = [](const nlohmann::json&) { return Status(fail("set-up refused by the probe")); };
    modules.push_back(std::move(failing));
    return startShell(buildShellContext, std::move(modules));
  }
  if (kind == "window") {
    static const std::vector<std::uint8_t> pixels(4095, 0xff);  // one byte short of 32 x 32 RGBA
    return startShell(
        []() -> Result<ShellContext> {
          auto context = buildShellContext();
          if (context) context->defaultIcon = WindowIcon{pixels, 32, 32};
          return context;
        },
        coreModules());
  }
  std::fprintf(stderr, "usage: startup_failure_probe context|module|window\n");
  return 2;
}
