// TfrmBaseGene: coded messages, the message log and the message dialogs of the form.
#include "forms/BaseGene.h"

#include "controls/FormConversion.h"
#include "controls/KtButtons.h"
#include "lang/CodeConverter.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

kt::DialogType DialogTypeOf(kt::MessageDialogKind k)
{
    switch (k) {
    case kt::MessageDialogKind::Error: return kt::DialogType::Error;
    case kt::MessageDialogKind::Information: return kt::DialogType::Information;
    case kt::MessageDialogKind::Warning: return kt::DialogType::Warning;
    case kt::MessageDialogKind::Confirmation: return kt::DialogType::Confirmation;
    case kt::MessageDialogKind::Plain: break;
    }
    return kt::DialogType::Custom;
}

unsigned ButtonsOf(kt::MessageButtons b)
{
    switch (b) {
    case kt::MessageButtons::Ok: return kt::mbOK;
    case kt::MessageButtons::OkCancel: return kt::mbOK | kt::mbCancel;
    case kt::MessageButtons::YesNoCancel: return kt::mbYes | kt::mbNo | kt::mbCancel;
    }
    // Unlisted button sets fall back to a single OK button.
    return kt::mbOK;
}

#ifndef KT_STANDALONE
struct ButtonName {
    kt::DialogButton bit;
    const char* name;
};
// This table pairs each button bit with its name for the caption lookup in ShowMessageDialog.
constexpr ButtonName kButtonNames[] = {
    {kt::mbYes, "Yes"},       {kt::mbNo, "No"},           {kt::mbOK, "OK"},
    {kt::mbCancel, "Cancel"}, {kt::mbAbort, "Abort"},     {kt::mbRetry, "Retry"},
    {kt::mbIgnore, "Ignore"}, {kt::mbAll, "All"},         {kt::mbNoToAll, "NoToAll"},
    {kt::mbYesToAll, "YesToAll"}, {kt::mbHelp, "Help"},
};
#endif

} // namespace

bool TfrmBaseGene::CancelFocused() const
{
    // While the cancel button has the focus, ShowCodedMessage, RecordError and ConversionFailed
    // neither record nor show anything.
    return btnCancel && (btnCancel->hasFocus() || ActiveControl() == btnCancel);
}

void TfrmBaseGene::syncMessageLists()
{
    // ErrorCodes and ErrorTexts mirror the log after every change. ConfigureConnection reads
    // ErrorCodes.
    ErrorCodes = Q(messageLog_.codes());
    ErrorTexts = Q(messageLog_.texts());
}

QString TfrmBaseGene::GetMessageText(const QString& type, const QString& number)
{
    QString text;
    if (Environment.isEmpty()) {
        // Without an environment, a fallback text is used; a failed host call gives an empty text.
        text = Q(kt::NoMessageSourceText(S(type), S(number)));
    } else {
        try {
            text = Q(kt::Invoke(Environment, "GetMessage", {kt::Variant(S(type)), kt::Variant(S(number))}).toString());
        } catch (const std::exception&) {
            text.clear();
        }
    }
    if (TextsConverted()) text = DBToUITextSafe(text);
    return text;
}

void TfrmBaseGene::ShowCodedMessage(const QString& code)
{
    if (CancelFocused()) return;
    // An empty code clears the log instead of recording anything.
    if (code.isEmpty()) {
        messageLog_.Clear();
        syncMessageLists();
        return;
    }
    const kt::CodedMessage m = kt::ParseCodedMessage(S(code));
    const auto args = kt::MessageArguments(m);
    bool fetched = true;
    QString raw;
    if (Environment.isEmpty()) {
        raw = Q(kt::NoMessageSourceText(m.type, m.number));
    } else {
        try {
            raw = Q(kt::Invoke(Environment, "GetMessage", {kt::Variant(m.type), kt::Variant(m.number)}).toString());
        } catch (const std::exception&) {
            // A failed lookup is passed to CodedMessageText as not fetched rather than as an empty
            // text.
            fetched = false;
        }
    }
    if (TextsConverted()) raw = DBToUITextSafe(raw);
    const QString text = Q(kt::CodedMessageText(S(raw), fetched, args));
    // Only types E and W count as failures. Every message is logged, but the dialog appears only
    // when the code asks for it.
    if (m.type == "E" || m.type == "W") ++failuresRecorded_;
    messageLog_.RecordCoded(S(code), S(text));
    syncMessageLists();
    if (m.show) ShowMessageDialog(text, DialogTypeOf(kt::CodedMessageDialog(m.type).kind), kt::mbOK);
}

// Recorded, but no failure of what a run request pressed: the text is shown as it is.
void TfrmBaseGene::ConversionFailed(const QString& what)
{
    TKtForm::ConversionFailed(what);
    if (CancelFocused() || what.trimmed().isEmpty()) return;
    // A conversion failure is logged but not counted in failuresRecorded_.
    messageLog_.RecordError(S(what));
    syncMessageLists();
}

void TfrmBaseGene::RecordError(const QString& text)
{
    if (CancelFocused()) return;
    // Blank texts are logged without being counted as failures.
    if (!text.trimmed().isEmpty()) ++failuresRecorded_;
    messageLog_.RecordError(S(text));
    syncMessageLists();
}

int TfrmBaseGene::ShowFormattedMessage(const QString& type, const QString& number, const QList<kt::Variant>& args,
                                       unsigned buttons)
{
    const QString raw = GetMessageText(type, number);
    std::vector<std::string> texts;
    texts.reserve(size_t(args.size()));
    for (const kt::Variant& a : args) {
        try {
            // An argument that cannot be read becomes an empty string, so the later arguments keep
            // their positions.
            texts.push_back(a.deref().toString());
        } catch (const std::exception&) {
            texts.emplace_back();
        }
    }
    std::string out;
    QString text;
    if (kt::FormatMessageText(S(raw), texts, out)) {
        text = Q(out);
    } else {
        // If formatting fails, the raw text is followed by each argument and a semicolon. For
        // example, raw "X" with "a" and "b" gives "X\ra;b;".
        text = raw + u"\r"_s;
        for (const std::string& t : texts) text += Q(t) + u";"_s;
    }
    const kt::MessageDialogStyle style = kt::FormattedMessageDialog(S(type));
    // A zero buttons value takes the buttons that go with the message type.
    return ShowMessageDialog(text, DialogTypeOf(style.kind), buttons ? buttons : ButtonsOf(style.buttons));
}

int TfrmBaseGene::ShowMessageDialog(const QString& text, kt::DialogType type, unsigned buttons)
{
    // During a page change, dialogs other than errors are skipped and report 0.
    if (InPageChange && type != kt::DialogType::Error) return 0;
    kt::DialogRequest req;
    req.caption = S(Caption());
    req.text = S(text);
    req.type = type;
    req.buttons = buttons;
#ifndef KT_STANDALONE
    // (The standalone build has no caption table: the buttons keep the dialog's own captions.)
    if (KtConverter()->DBCodePage() != u"437"_s)
        for (const ButtonName& b : kButtonNames)
            if (buttons & b.bit)
                req.buttonCaptions[b.bit] = S(ToUITextSafe(Q(kt::ButtonCaption(b.name))));
#endif
    req.fontFamily = "SimSun";
    req.charset = kt::CodePageFontCharset(UIConvertMode());
    req.owner = this;
    // The dialog's event loop may destroy the form, so members are touched only if self is still
    // set.
    QPointer<TfrmBaseGene> self(this);
    const int result = kt::Dialogs().ShowMessage(req);
    if (!self) return result;
    if (QWidget* active = ActiveControl()) {
        // A mouse capture that began before the dialog ends now.
        QCoreApplication::postEvent(active, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(), QPointF(),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    // After an error, the focus goes back to LastFocus, but only when it can take the focus and is
    // not the form itself.
    if (type == kt::DialogType::Error && LastFocus)
        if (kt::ControlBase* c = kt::AsControl(LastFocus); c && c->CanFocus() && LastFocus != this)
            c->SetFocus();
    return result;
}

