#pragma once
// Every message box goes through one service: Qt message boxes in the product, a recorder that
// answers from a script in tests. Nothing in a test waits for a person.
#include "KtExport.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kt {

enum class DialogType { Warning, Error, Information, Confirmation, Custom };

// Button set bits and modal results follow the component library's numbering.
enum DialogButton : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
    mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9, mbHelp = 1u << 10,
};
enum ModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
    mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

struct DialogRequest {
    std::string caption;
    std::string text;
    DialogType type = DialogType::Information;
    unsigned buttons = mbOK;
    std::map<unsigned, std::string> buttonCaptions; // button bit -> caption
    std::string fontFamily;
    int charset = 0;
    void* owner = nullptr; // the owning window (a QWidget*) when there is one
};

class KTRT_API DialogService {
public:
    virtual ~DialogService();
    virtual int ShowMessage(const DialogRequest& request) = 0;
};

// The current service; without one installed, a recorder that answers OK is used.
KTRT_API DialogService& Dialogs();
KTRT_API void SetDialogService(DialogService* service); // not owned; nullptr restores the default

// Records every request and answers from a queue, else with a default per request (the first
// button of OK, Yes, Cancel... that the request offers).
class KTRT_API DialogRecorder : public DialogService {
public:
    int ShowMessage(const DialogRequest& request) override;
    void queueAnswer(int modalResult);
    std::vector<DialogRequest> requests() const;
    std::vector<std::string> texts() const;
    void clear();
    size_t count() const;

private:
    mutable std::mutex mu_;
    std::vector<DialogRequest> requests_;
    std::deque<int> answers_;
};

} // namespace kt
