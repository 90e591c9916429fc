#include "LangTestSupport.h"

#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>

namespace langtest {

CodePages::CodePages(const std::string& ui, const std::string& db, int systemCodePage) {
    kt::SetSystemCodePage(systemCodePage);
    formtest::Installation inst;
    inst.uiCodePage = ui;
    inst.dbCodePage = db;
    dir = formtest::Install(inst);
}

CodePages::~CodePages() {
    kt::SetSystemCodePage(0);
    unsetenv("KT_LANGUAGE_LIBRARY");
}

void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace langtest
