// The lobby server on the network: the connection engine, the passes over
// its slots, the port probes, the descriptor limit and the stop signals.
#pragma once

#include "options.h"

// Serves until SIGTERM or SIGINT; returns the process's exit code (0 after
// a clean stop, 1 when the server cannot start).
int lobby_run(const lobby_options& o);
