#pragma once
// Symbols of the server library that its own programs (daemon, job list, tests) call.
#define RDS_API __attribute__((visibility("default")))
