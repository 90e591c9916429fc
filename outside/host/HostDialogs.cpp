/*
 * Answers kt dialog requests in one of two ways. MessageBoxService shows a modal Qt message box,
 * mapping the request's button bits to standard buttons and the clicked one back to a kt result.
 * LoggingDialogService lets a recorder choose the answer and writes one line per message with that
 * answer.
 */
#include "HostDialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace host {

namespace {
// One row per kt button bit: the Qt standard button to add for it, and the kt result returned when
// that button is clicked.
struct ButtonInfo {
    unsigned bit;
    QMessageBox::StandardButton standard;
    int result;
};
const ButtonInfo kButtons[] = {
    {kt::mbYes, QMessageBox::Yes, kt::mrYes},        {kt::mbNo, QMessageBox::No, kt::mrNo},
    {kt::mbOK, QMessageBox::Ok, kt::mrOk},           {kt::mbCancel, QMessageBox::Cancel, kt::mrCancel},
    {kt::mbAbort, QMessageBox::Abort, kt::mrAbort},  {kt::mbRetry, QMessageBox::Retry, kt::mrRetry},
    {kt::mbIgnore, QMessageBox::Ignore, kt::mrIgnore}, {kt::mbAll, QMessageBox::YesToAll, kt::mrAll},
    {kt::mbNoToAll, QMessageBox::NoToAll, kt::mrNoToAll}, {kt::mbYesToAll, QMessageBox::YesToAll, kt::mrYesToAll},
    {kt::mbHelp, QMessageBox::Help, kt::mrNone},
};

// Lowercase label used as the bracketed tag at the start of each logged line.
const char* typeName(kt::DialogType t) {
    switch (t) {
    case kt::DialogType::Warning: return "warning";
    case kt::DialogType::Error: return "error";
    case kt::DialogType::Information: return "information";
    case kt::DialogType::Confirmation: return "confirmation";
    default: return "message";
    }
}
} // namespace

int MessageBoxService::ShowMessage(const kt::DialogRequest& request) {
    QMessageBox box(static_cast<QWidget*>(request.owner));
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    switch (request.type) {
    case kt::DialogType::Warning: box.setIcon(QMessageBox::Warning); break;
    case kt::DialogType::Error: box.setIcon(QMessageBox::Critical); break;
    case kt::DialogType::Information: box.setIcon(QMessageBox::Information); break;
    case kt::DialogType::Confirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Each added button is paired with its result so the clicked button can be mapped back after
    // exec returns.
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const ButtonInfo& b : kButtons) {
        if (!(request.buttons & b.bit)) continue;
        if (b.bit == kt::mbAll && (request.buttons & kt::mbYesToAll)) continue; // one "to all" button
        QPushButton* button = box.addButton(b.standard);
        // A caption given for the bit replaces the standard button text; the result stays the one
        // from the table.
        if (const auto it = request.buttonCaptions.find(b.bit); it != request.buttonCaptions.end())
            button->setText(QString::fromStdString(it->second));
        results.emplace_back(button, b.result);
    }
    // A request whose bits match no table row still gets an Ok button, answered as mrOk.
    if (results.empty()) results.emplace_back(box.addButton(QMessageBox::Ok), kt::mrOk);
    box.exec();
    for (const auto& [button, result] : results)
        if (box.clickedButton() == button) return result;
    return kt::mrCancel; // closed by the window manager or Esc without a cancel button
}

int LoggingDialogService::ShowMessage(const kt::DialogRequest& request) {
    // The recorder's answer is logged and returned, e.g. "[error] Title: text -> 1". The caption
    // prefix is dropped when the caption is empty.
    const int answer = recorder_.ShowMessage(request);
    out_ << "[" << typeName(request.type) << "] " << (request.caption.empty() ? "" : request.caption + ": ")
         << request.text << " -> " << answer << std::endl;
    return answer;
}

} // namespace host
