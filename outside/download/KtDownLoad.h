#pragma once
// The download library libKtDownLoad.so: compares a local file with its master copy, fetches the
// master copy's archive and unpacks it. The file updater loads it at run time and resolves the
// eight entry points below by name; it calls the first three.
//
// Common rules
// - Texts are zero-terminated byte strings (UTF-8 on Linux). Local paths may use "/" or "\" as
//   separator; "\" is read as "/".
// - A modification stamp is local time, written "YYYYMMDDhhmmss" (what the host's GetFileList
//   answers) or "YYYY-MM-DD hh:mm:ss" ("/" or "-" between the date parts, a blank or "T" before
//   the time). Anything else, the empty text included, is unreadable.
// - A message buffer has room for 256 bytes: a reason is cut to at most 255 bytes (never inside a
//   UTF-8 character) and the buffer is always zero-terminated. Null buffers and null result
//   pointers are allowed.
// - Every entry point returns without raising; a null text argument is a failure.
#ifdef __cplusplus
extern "C" {
#endif

#define KT_DOWNLOAD_API __attribute__((visibility("default")))

// Non-zero when the local file must be replaced by the master copy: the local file does not
// exist, or its modification time is older than the stamp by two seconds or more (zip archives
// keep times in steps of two seconds, so an unpacked copy may lag its master by one). 0 when the
// stamp is unreadable (there is no master copy to compare with) or the local copy is as new.
KT_DOWNLOAD_API int CompareFileToDown(const char* stamp, const char* localPath);

// As CompareFileToDown; in addition non-zero when `size` is not negative and differs from the
// local file's size.
KT_DOWNLOAD_API int CompareFileToDownEx(const char* stamp, const char* localPath, long long size);

// CompareFileToDown of the stamp found in a file-information text ("<Modify>stamp</Modify>", else
// "Modify = 'stamp'").
KT_DOWNLOAD_API int NeedDownLoad(const char* fileInfo, const char* localPath);

// Fetches `source` into the file `target` (its folder must exist). `source` is an http:// or
// https:// address (libcurl; up to five redirects within http and https) or a local path.
//   reserved      0 (other values are ignored)
//   proxy         "host:port" of an HTTP proxy; empty: libcurl's default (the environment)
//   agent         the User-Agent of the request ("TARN")
//   timeoutText   seconds, as decimal text ("60"): connecting and any stall of the transfer
//                 longer than this fail it; an unreadable or non-positive text means 60
//   status        receives the HTTP status (0 for a local source)
//   message       256-byte buffer: the reason of a failure, "" on success
//   size          receives the bytes written (at most INT_MAX)
//   flags         0 (other values are ignored)
// Non-zero on success. The data goes to a temporary file beside `target`, renamed over it only
// when complete, so a failed transfer leaves an existing target untouched. An HTTP status of 300
// or above is a failure.
KT_DOWNLOAD_API int KtDownLoadFileEx(int reserved, const char* proxy, const char* agent,
                                     const char* timeoutText, const char* source, const char* target,
                                     int* status, char* message, int* size, int flags);

// Unpacks the zip archive into the folder `targetDir` (created when missing). Refused, with
// nothing written, when any entry has an absolute name, a drive part, a ".." part or a name that
// leaves no file, is a symbolic link, or would be written through a symbolic link or a non-folder
// below the target. Every file is first written under a temporary name in its folder; only when
// all entries were written are they renamed into place (a library that is loaded keeps its old
// copy, the new file takes the name). Each file takes the modification time the archive records
// for it, and its execute bits when the archive records Unix permissions.
//   message  256-byte buffer: the reason of a failure, "" on success
//   count    receives the number of files written
// Non-zero on success.
KT_DOWNLOAD_API int UnZipFilesOrDir(const char* archive, const char* targetDir, char* message, int* count);

// As UnZipFilesOrDir, but only the entries whose names are listed in `names` (separated by ";",
// compared exactly) are written; a listed name that the archive lacks is a failure.
KT_DOWNLOAD_API int UnZipFilesList(const char* archive, const char* targetDir, const char* names,
                                   char* message, int* count);

// Writes the archive's table of contents into `xml` (room for `xmlSize` bytes, zero-terminated):
// "<Files>" then "<File><Name>n</Name><Modify>YYYYMMDDhhmmss</Modify><Size>s</Size></File>" per
// entry, then "</Files>". Non-zero on success; a buffer that is too small is a failure.
KT_DOWNLOAD_API int UnZipFilesXML(const char* archive, char* xml, int xmlSize, char* message);

// Writes the file information of every regular file of the local folder `directory`, in name
// order, into `out` (room for `outSize` bytes, zero-terminated):
// "<File><Name>n</Name><Modify>YYYYMMDDhhmmss</Modify><Size>s</Size><Path>full path</Path></File>"
// per file. Returns the number of files, or -1 when the folder cannot be read or `out` is too
// small.
KT_DOWNLOAD_API int GetFileList(const char* directory, char* out, int outSize);

#ifdef __cplusplus
}
#endif
