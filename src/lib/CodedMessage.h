#pragma once
// Coded messages of the condition forms: "T;NNNNNN;arg1;arg2..." where T is the type letter and
// NNNNNN the number in the host's message table; a number written "-NNNNNN" records the message
// without showing it. This unit parses codes, formats message texts with their arguments, keeps
// the two running lists a form records, and names the dialog of each type letter. No dialog is
// shown here.
#include "platform/Variant.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

struct CodedMessage {
    std::string type;   // first field ("E", "I", "W", "Q", "C", "D", or anything else)
    std::string number; // the number to look up, without the "don't show" minus sign
    bool show = false;  // the number as written reads as an integer greater than 0
    // The fields after the number; always at least one (an empty one when there are none) and
    // at most 10. Fields beyond the tenth stay inside the tenth, joined by ";" as written, so
    // nothing of the code is lost.
    std::vector<std::string> args;
};

CodedMessage ParseCodedMessage(std::string_view code);

// The 10 format arguments of a parsed code: its arguments padded with empty texts.
std::array<std::string, 10> MessageArguments(const CodedMessage& message);

// Formats a message text with the placeholders of the standard formatting call:
// "%" ["index:"] ["-"] [width] ["." precision] type, where width and precision may be "*"
// (taken from the arguments), type is s (text), d/u (whole number), x (hex), e/f/g/n/m (number,
// "." as decimal point), p is not supported, "%%" is a percent sign. Arguments are texts; a
// d/u/x/e/f/g/n/m placeholder whose argument does not read as such a number, an unknown type,
// a truncated placeholder or a missing argument makes the formatting fail.
// Never throws. Returns false on failure (`out` is then unspecified).
bool FormatMessageText(std::string_view format, const std::vector<std::string>& args, std::string& out);

// The same for arguments of any kind (the formatted messages pass captions and numbers): each
// is read as text first (a number in its automation text form).
bool FormatMessageValues(std::string_view format, const std::vector<Variant>& args, std::string& out);

// The text a coded message shows: `raw` formatted with the 10 arguments; when formatting fails
// (or the raw text could not be fetched, `fetched` false), the raw text, a carriage return and
// each of the 10 arguments followed by ";".
std::string CodedMessageText(std::string_view raw, bool fetched, const std::array<std::string, 10>& args);

// The text shown when the form has no host environment to fetch messages from.
std::string NoMessageSourceText(std::string_view type, std::string_view number);

// ---- Dialogs of the type letters ------------------------------------------------------------

enum class MessageDialogKind { Error, Information, Warning, Confirmation, Plain };
enum class MessageButtons { Ok, OkCancel, YesNoCancel };

struct MessageDialogStyle {
    MessageDialogKind kind;
    MessageButtons buttons;
};

// Letters compare exactly (upper case); any other letter, or none, is a plain dialog.
// The coded-message dialog always has the OK button alone.
MessageDialogStyle CodedMessageDialog(std::string_view type);
// The formatted-message dialog: W, Q, C with OK and Cancel; D with Yes, No and Cancel.
MessageDialogStyle FormattedMessageDialog(std::string_view type);

// ---- The two running lists of a form ---------------------------------------------------------

class MessageLog {
public:
    // A coded message: the code always, the text only when it does not already occur.
    void RecordCoded(std::string_view code, std::string_view text);
    // An exception text under the code "E;-1"; an empty (trimmed) text clears both lists.
    void RecordError(std::string_view text);
    void Clear();

    const std::string& codes() const { return codes_; } // every code followed by "; "
    const std::string& texts() const { return texts_; } // each distinct text followed by "; "

private:
    void addText(std::string_view text);
    std::string codes_;
    std::string texts_;
};

} // namespace kt
