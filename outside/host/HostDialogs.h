#pragma once
// Message dialogs of the host process (kt::Dialogs): Qt message boxes in the window mode; in batch
// mode each message is written to a stream and answered without a person.
#include "platform/DialogService.h"

#include <ostream>

namespace host {

class MessageBoxService : public kt::DialogService {
public:
    int ShowMessage(const kt::DialogRequest& request) override;
};

class LoggingDialogService : public kt::DialogService {
public:
    explicit LoggingDialogService(std::ostream& out) : out_(out) {}
    int ShowMessage(const kt::DialogRequest& request) override;
    size_t count() const { return recorder_.count(); }

private:
    std::ostream& out_;
    kt::DialogRecorder recorder_; // gives the default answer
};

} // namespace host
