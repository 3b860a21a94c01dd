#pragma once

#include "gateway/cli/command_line.h"

namespace velatto::backend {

// The commands of velatto-backend; each returns the process exit code.
int runServe(const CommandLine &line);
int runReset(const CommandLine &line);
int runPsql(const CommandLine &line);
int runEnv(const CommandLine &line);
int runPublish(const CommandLine &line);
// The gateway process that `serve` starts and watches (one listening socket handed down).
int runGateway(const CommandLine &line);

}  // namespace velatto::backend
