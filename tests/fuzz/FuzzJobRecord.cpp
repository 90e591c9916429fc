// The server's checks of a job record, fed decoded variant trees, and the job list's rendering
// of whatever a stored record holds.
#include "FuzzSupport.h"

#include "JobEnvelope.h"
#include "JobListing.h"
#include "JobStore.h"

#include "platform/VariantPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = fuzz::View(data, size);
    rds::JobRow row;
    row.jobNo = "20240305000001";
    row.record = std::string(in);
    (void)rds::FormatJobDetail(row, {});
    kt::Variant record;
    try {
        record = kt::UnpackVariant(in);
    } catch (const kt::PackError&) {
        return 0;
    }
    try {
        (void)rds::CheckJobRecord(record, 936);
    } catch (const rds::EnvelopeError&) {
    }
    return 0;
}
