/* Libraries that load but lack what the converter needs: none of the entry points, or
   "GBtoBIG5" without "BIG5toGB". Each also exports one symbol so that loading is the only step
   that succeeds. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int KtTestLanguageLibrary(void) { return 1; }

#ifdef KT_TESTLANG_HALF
EXPORT int GBtoBIG5(const char* text, char* result, int resultSize) {
    (void)text;
    (void)result;
    (void)resultSize;
    return -1;
}
EXPORT int GetGBData(const char* text, char* result, int resultSize) {
    (void)text;
    (void)result;
    (void)resultSize;
    return -1;
}
#endif
