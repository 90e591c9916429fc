#pragma once
// Entry point of the web-service bridge, loaded at run time by kt::WebCallBridge.
//
// WebCallBridgeFx POSTs `request` (UTF-8 XML, "Content-Type: text/xml; charset=UTF-8") to the
// http(s) URL `address`. The operation name travels as the header "X-Operation: <operation>" and
// as "SOAPAction: \"<operation>\"". Time-outs: 10 s to connect, 60 s for the whole exchange;
// redirects are not followed. When the server answers with a status in 200..299, the answer body
// is written as it came (bytes unchanged) to `answerFile`. On any failure (no connection,
// time-out, a status of 300 or above, a file that cannot be written) nothing is left at
// `answerFile`, which the caller reads as an empty answer. Nothing is returned; null arguments
// are a failure.
#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) void WebCallBridgeFx(const char* address, const char* operation,
                                                            const char* request, const char* answerFile);

#ifdef __cplusplus
}
#endif
