#pragma once
// Symbols of the runtime library that neighbours may call. The standalone plug-in carries its own
// copy of the runtime and shows none of it.
#ifdef KT_STANDALONE
#define KTRT_API
#define KT_EXPORT
#else
#define KTRT_API __attribute__((visibility("default")))
#define KT_EXPORT __attribute__((visibility("default")))
#endif
