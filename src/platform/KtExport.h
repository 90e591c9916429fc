#pragma once
// Symbols of the runtime library that neighbours may call.
#define KTRT_API __attribute__((visibility("default")))
#define KT_EXPORT __attribute__((visibility("default")))
