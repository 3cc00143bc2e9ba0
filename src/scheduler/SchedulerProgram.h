#pragma once
// The scheduler program: one instance per user, a window of its class that reloads the
// schedule file on request, and a tick every ten seconds that starts the due tasks. Runs until
// SIGTERM or SIGINT; returns the exit code.
int runSchedulerProgram();
