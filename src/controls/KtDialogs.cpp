/*
 * Turns a DialogRequest into a Qt message box and maps the clicked button back to a modal result.
 * BuildMessageBox walks kButtons in table order, adds one button per bit set in the request and
 * tags each button with its modal result. ShowMessage runs the box modally and reads that tag back
 * from the clicked button. ProcessDialogService puts a batch path in front of this: when
 * KT_NONINTERACTIVE is set, each message is logged to the error stream instead of shown.
 * InstallQtDialogs registers a single static instance of that service.
 */
#include "controls/KtDialogs.h"

#include "controls/KtControl.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <iostream>
#include <string_view>

using namespace Qt::StringLiterals;

namespace kt {

namespace {

struct ButtonInfo {
    unsigned bit;
    QMessageBox::StandardButton standard;
};

// The table order sets the button order in the box. No comes before Cancel here, so when both bits
// are set the escape button ends up as Cancel.
constexpr ButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},
    {mbOK, QMessageBox::Ok},         {mbCancel, QMessageBox::Cancel},
    {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}, {mbAll, QMessageBox::YesToAll},
    {mbNoToAll, QMessageBox::NoToAll}, {mbYesToAll, QMessageBox::YesToAll},
    {mbHelp, QMessageBox::Help},
};

} // namespace

// Bits without a case here, such as mbHelp, give mrNone.
int QtDialogService::ModalResultOf(unsigned button) {
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    default: return mrNone;
    }
}

std::unique_ptr<QMessageBox> QtDialogService::BuildMessageBox(const DialogRequest& r) {
    InstallFontSubstitutions();
    // The owner becomes the box's parent widget, while the returned unique_ptr owns the box.
    auto box = std::make_unique<QMessageBox>(static_cast<QWidget*>(r.owner));
    box->setWindowTitle(QString::fromStdString(r.caption));
    box->setText(QString::fromStdString(r.text));
    switch (r.type) {
    case DialogType::Warning: box->setIcon(QMessageBox::Warning); break;
    case DialogType::Error: box->setIcon(QMessageBox::Critical); break;
    case DialogType::Information: box->setIcon(QMessageBox::Information); break;
    case DialogType::Confirmation: box->setIcon(QMessageBox::Question); break;
    case DialogType::Custom: box->setIcon(QMessageBox::NoIcon); break;
    }
    if (!r.fontFamily.empty()) {
        QFont f = box->font();
        f.setFamily(QString::fromStdString(r.fontFamily));
        box->setFont(f);
    }
    QAbstractButton* first = nullptr;
    QAbstractButton* escape = nullptr;
    for (const ButtonInfo& b : kButtons) {
        if (!(r.buttons & b.bit)) continue;
        QString caption;
        if (auto it = r.buttonCaptions.find(b.bit); it != r.buttonCaptions.end())
            caption = QString::fromStdString(it->second);
        QAbstractButton* button = nullptr;
        // A standard button is used only when the request has no caption for that bit. mbAll
        // always gets a custom button, with "All" as the caption when none was given.
        if (caption.isEmpty() && b.bit != mbAll) {
            button = box->addButton(b.standard);
        } else {
            if (caption.isEmpty()) caption = u"All"_s;
            // Buttons are added in the order of the set, each with its own role so none merge.
            button = box->addButton(caption, QMessageBox::ActionRole);
        }
        // ShowMessage reads this property back from the clicked button.
        button->setProperty("ktModalResult", ModalResultOf(b.bit));
        if (!first) first = button;
        // For mbYes|mbNo|mbCancel the default button is Yes and the escape button is Cancel.
        if (b.bit == mbCancel || b.bit == mbNo) escape = button;
    }
    // With no recognised bits set, the box still gets one Ok button, which answers mrOk.
    if (!first) {
        QAbstractButton* ok = box->addButton(QMessageBox::Ok);
        ok->setProperty("ktModalResult", int(mrOk));
        first = ok;
    }
    // addButton returns a QAbstractButton, but setDefaultButton needs a QPushButton, so the cast
    // is checked first.
    if (auto* pb = qobject_cast<QPushButton*>(first)) box->setDefaultButton(pb);
    if (escape) box->setEscapeButton(escape);
    return box;
}

int QtDialogService::ShowMessage(const DialogRequest& request) {
    auto box = BuildMessageBox(request);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // If the box closes without any button being clicked, the answer is mrCancel when Cancel was
    // offered and mrNone otherwise.
    if (!clicked) return (request.buttons & mbCancel) ? mrCancel : mrNone;
    return clicked->property("ktModalResult").toInt();
}

namespace {

const char* typeName(DialogType t) {
    switch (t) {
    case DialogType::Warning: return "warning";
    case DialogType::Error: return "error";
    case DialogType::Information: return "information";
    case DialogType::Confirmation: return "confirmation";
    default: return "message";
    }
}

// A process that runs without a person (a host in batch mode sets KT_NONINTERACTIVE) would wait
// for ever on a box: each message goes to the error stream, answered with its default button,
// in the line form of the host's own batch messages.
class ProcessDialogService : public QtDialogService {
public:
    int ShowMessage(const DialogRequest& request) override {
        const char* quiet = std::getenv("KT_NONINTERACTIVE");
        // When the variable is unset, empty or exactly "0", the real box is shown.
        if (!quiet || !*quiet || std::string_view(quiet) == "0") return QtDialogService::ShowMessage(request);
        const int answer = defaults_.ShowMessage(request);
        defaults_.clear();
        // Each line has the form "[warning] Caption: text -> 6". The caption part is left out when
        // the caption is empty.
        std::cerr << "[" << typeName(request.type) << "] "
                  << (request.caption.empty() ? "" : request.caption + ": ") << request.text << " -> " << answer
                  << std::endl;
        return answer;
    }

private:
    DialogRecorder defaults_; // gives the default answer
};

} // namespace

void InstallQtDialogs() {
    // Because the service is static, calling this again registers the same instance a second time.
    static ProcessDialogService service;
    SetDialogService(&service);
}

} // namespace kt
