/*
 * Process entry: runs the host and turns a start-up error or an escaped exception into a line on
 * stderr and exit code 1.
 */
#include "host/startup.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
  try {
    const auto result = velatto::host::run(argc, argv);
    if (result) return *result;
    std::fprintf(stderr, "%s\n", qPrintable(result.error().message()));
  } catch (const std::exception &error) {
    std::fprintf(stderr, "erro ao iniciar o Velatto: %s\n", error.what());
  } catch (...) {
    std::fputs("erro ao iniciar o Velatto\n", stderr);
  }
  return 1;
}
