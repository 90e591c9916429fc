#pragma once
// Symbols of the runner library that the daemon, the host and the runner's programs call.
#define RUNNER_API __attribute__((visibility("default")))
