#pragma once
// A form that records the lookup requests (message 1034) it receives, and a helper that makes a
// window the active one so focus changes are real.
#include "controls/KtForm.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <gtest/gtest.h>

namespace controlstest {

class LookupForm : public TKtForm {
public:
    QList<QWidget*> requests;

protected:
    void WMF2Key(QWidget* control) override { requests.append(control); }
};

inline void activate(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

} // namespace controlstest
