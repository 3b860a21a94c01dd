#pragma once

#include <QString>

#include <expected>

namespace velatto::host {

// Starts the program and runs its event loop; the exit code, or why start-up failed.
std::expected<int, QString> run(int argc, char **argv);

}  // namespace velatto::host
