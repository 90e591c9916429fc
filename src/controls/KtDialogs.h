#pragma once
// The product's dialog service: Qt message boxes with the captions, font and owner of the
// request. The host (or the plug-in's entry) installs it with kt::SetDialogService; tests keep
// the recorder.
#include "platform/DialogService.h"

#include <QMessageBox>

#include <memory>

namespace kt {

class QtDialogService : public DialogService {
public:
    int ShowMessage(const DialogRequest& request) override;

    // The box for a request, not shown; buttons carry their modal results in the property
    // "ktModalResult". Exposed so that the construction can be checked without a person.
    static std::unique_ptr<QMessageBox> BuildMessageBox(const DialogRequest& request);
    // Modal result of the button bit (mbYes -> mrYes ...).
    static int ModalResultOf(unsigned button);
};

// Installs one QtDialogService for the process. When the process runs without a person
// (KT_NONINTERACTIVE set, not "0") each message is written to the error stream instead and
// answered with its default button.
void InstallQtDialogs();

} // namespace kt
