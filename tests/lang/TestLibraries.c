/* Libraries that load but lack what the converter needs: none of the entry points, or
   "GBtoBIG5" without "BIG5toGB". Each also exports one symbol so that loading is the only step
   that succeeds. The refusing one has both entry points and converts nothing, as the real
   library does when its conversion data are missing. */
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

#ifdef KT_TESTLANG_REFUSE
EXPORT int GBtoBIG5(const char* text, char* result, int resultSize) {
    (void)text;
    (void)result;
    (void)resultSize;
    return -1;
}
EXPORT int BIG5toGB(const char* text, char* result, int resultSize) {
    (void)text;
    (void)result;
    (void)resultSize;
    return -1;
}
#endif
