#pragma once
// The batch mode's request file (JSON) and the run request built from it (see docs/HOST.md):
//   {"program": "WCLR31", "user": "796", "company": "SDTest60", "database": "SDTest60",
//    "mode": 1, "timeout": 120, "answers": ["key:01", ...],
//    "entries": [[caption, component name, value], ...]}
// Values: a text, true/false, an integer (an item index), {"range": [begin, end]} for a select
// panel in range use, {"list": [[caption, sub-item...], ...]} for one in list use.
#include "platform/Variant.h"

#include <QByteArray>

#include <stdexcept>
#include <string>

class QJsonValue;

namespace host {

struct BatchRequest {
    std::string program;
    std::string user;
    std::string company;
    std::string database; // empty: the company's database
    int mode = 1;
    int timeoutSeconds = 120;
    kt::Variant entries; // array of [caption, name, value]
    kt::Variant answers; // scripted lookup answers (array of texts), Empty when none
};

// Raises std::invalid_argument naming the offending member.
BatchRequest ParseBatchRequest(const QByteArray& json);

// A value of an entry as the form takes it.
kt::Variant EntryValue(const QJsonValue& value, const std::string& where);

// R = [mode, [true, [entries]]]: names are used (true), Data is a one-element array whose
// element 0 is the list of entries.
kt::Variant BuildRunRequest(const BatchRequest& request);

} // namespace host
