/* A library that loads but lacks WebCallBridgeFx. */
__attribute__((visibility("default"))) int NoBridgeEntry(void) { return 1; }
