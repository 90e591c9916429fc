/* A download library that has CompareFileToDown (always "replace") and none of the other entry
   points. */
__attribute__((visibility("default"))) int CompareFileToDown(const char* stamp, const char* localPath) {
    (void)stamp;
    (void)localPath;
    return 1;
}
