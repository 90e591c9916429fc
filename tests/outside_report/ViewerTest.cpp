// The report viewer driven as a user drives it: buttons, keys, the page box, the chart tab, the
// file dialog of "save as" and the print dialog.
#include "ReportFixture.h"

#include "ReportRender.h"
#include "ReportViewer.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace rtest;

namespace {

// Each test gets a new viewer on the January result at a fixed 900x700 size. SetUp waits until the
// window is exposed, so painting and key events reach it.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        result_ = January();
        viewer_ = std::make_unique<ktr::ReportViewer>(result_);
        viewer_->resize(900, 700);
        viewer_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
    }
    // Finds a tool button by object name; it gives nullptr if there is none.
    QToolButton* button(const char* name) { return viewer_->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // The current page as drawn in pageLabel; comparing these images shows whether the page really
    // changed.
    QImage picture() { return viewer_->findChild<QLabel*>(QStringLiteral("pageLabel"))->pixmap().toImage(); }

    // Runs `drive` on the modal dialog `click` opens; a dialog still open after 10 s is closed
    // and the test fails, so nothing waits for a person.
    void withModal(QWidget* opener, const std::function<void(QWidget*)>& drive) {
        bool driven = false;
        // The zero timer fires inside the modal dialog's own event loop, which the click below
        // enters and stays in until the dialog closes. That is how drive runs while the click is
        // still blocked.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            driven = true;
            drive(modal);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "dialog left open: " << m->objectName().toStdString();
                m->close();
            }
        });
        watchdog.start(10000);
        // Blocks until the dialog is closed, either by drive or by the watchdog.
        QTest::mouseClick(opener, Qt::LeftButton);
        // If the timer found no modal widget, drive never ran and the test fails.
        EXPECT_TRUE(driven) << "no dialog opened";
    }

    ktr::ReportResult result_;
    std::unique_ptr<ktr::ReportViewer> viewer_;
};

TEST_F(Viewer, PagesTurnWithTheButtonsTheKeysAndThePageBox) {
    const int pages = viewer_->pageCount();
    // At least three pages are needed so that next, PageDown and last each land on a different
    // page.
    ASSERT_GE(pages, 3);
    const QImage first = picture();
    EXPECT_FALSE(button("btnPrev")->isEnabled());
    QTest::mouseClick(button("btnNext"), Qt::LeftButton);
    EXPECT_EQ(viewer_->currentPage(), 1);
    EXPECT_NE(picture(), first);
    auto* box = viewer_->findChild<QSpinBox*>(QStringLiteral("pageBox"));
    // The page box counts from 1, while currentPage counts from 0.
    EXPECT_EQ(box->value(), 2);

    QTest::keyClick(viewer_.get(), Qt::Key_PageDown);
    EXPECT_EQ(viewer_->currentPage(), 2);
    QTest::mouseClick(button("btnLast"), Qt::LeftButton);
    EXPECT_EQ(viewer_->currentPage(), pages - 1);
    EXPECT_FALSE(button("btnNext")->isEnabled());
    QTest::keyClick(viewer_.get(), Qt::Key_Home);
    EXPECT_EQ(viewer_->currentPage(), 0);
    EXPECT_EQ(picture(), first);

    // Select-all and then typing replaces the number; Return commits it, and 2 in the box is index
    // 1.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("2"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(viewer_->currentPage(), 1);
}

TEST_F(Viewer, ZoomScalesThePage) {
    const QSize at100 = picture().size();
    QTest::mouseClick(button("btnZoomIn"), Qt::LeftButton);
    // Each zoom step is 0.25: in gives 1.25, two outs give 0.75 and Plus returns to 1.0; picture
    // sizes may be off by one pixel of rounding.
    EXPECT_DOUBLE_EQ(viewer_->zoom(), 1.25);
    EXPECT_NEAR(picture().width(), at100.width() * 1.25, 1.0);
    QTest::mouseClick(button("btnZoomOut"), Qt::LeftButton);
    QTest::mouseClick(button("btnZoomOut"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(viewer_->zoom(), 0.75);
    EXPECT_NEAR(picture().height(), at100.height() * 0.75, 1.0);
    QTest::keyClick(viewer_.get(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewer_->zoom(), 1.0);
    EXPECT_EQ(viewer_->findChild<QComboBox*>(QStringLiteral("zoomBox"))->currentText(), QStringLiteral("100%"));
}

TEST_F(Viewer, TheChartTabShowsLoadBarsAndTheCapacityLine) {
    auto* tabs = viewer_->findChild<QTabWidget*>(QStringLiteral("tabs"));
    QTabBar* bar = tabs->tabBar();
    // Clicks the centre of the second tab on the bar, as a user would, instead of setting the
    // index directly.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    QWidget* chart = viewer_->findChild<QWidget*>(QStringLiteral("chartView"));
    ASSERT_TRUE(chart && chart->isVisible());
    const QImage image = chart->grab().toImage();
    // Lines are smoothed, so their pixels are near the colour rather than on it.
    auto near = [](QRgb c, int r, int g, int b) {
        return std::abs(qRed(c) - r) + std::abs(qGreen(c) - g) + std::abs(qBlue(c) - b) < 60;
    };
    int bars = 0, capacity = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Bar pixels must match the colour exactly; the capacity line uses the near test.
            if (c == qRgb(0x59, 0xA1, 0x4F)) ++bars; // plans: the demo's January orders are closed
            if (near(c, 0xF2, 0x8E, 0x2B)) ++capacity;
        }
    EXPECT_GT(bars, 500);
    EXPECT_GT(capacity, 100);
}

TEST_F(Viewer, SavesAsCsvThroughTheFileDialog) {
    const std::string path = kttest::MakeTempDir("viewer") + "/saved.csv";
    withModal(button("btnSave"), [&](QWidget* dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(50); // the dialog lays itself out and reads its folder
        // Found by object name inside the dialog; the test fails if the dialog has no such child.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromStdString(path));
        // The list of completions that typing opened goes with Escape; then the user clicks "Save".
        if (QCompleter* c = edit->completer(); c && c->popup() && c->popup()->isVisible())
            QTest::keyClick(c->popup(), Qt::Key_Escape);
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QPushButton* save = nullptr;
        // Picks the accept-role button, so the test does not depend on the button's text.
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) save = qobject_cast<QPushButton*>(b);
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
    });
    const std::string expected = kttest::MakeTempDir("viewer") + "/expected.csv";
    // The expected file comes from the library's own CSV writer with the default design, so the
    // saved file must match it byte for byte.
    ktr::WriteCsv(result_, ktr::ReportDesign::Default(), expected);
    EXPECT_EQ(Slurp(path), Slurp(expected));
    // No error dialog may have been recorded during the save.
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << "no error shown";
}

TEST_F(Viewer, PrintsThroughThePrintDialog) {
    const std::string pdf = kttest::MakeTempDir("viewer") + "/printed.pdf";
    // The printer's output file is set before the dialog opens, so accepting it with Return writes
    // this PDF.
    viewer_->printer()->setOutputFileName(QString::fromStdString(pdf));
    withModal(button("btnPrint"), [&](QWidget* dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    const std::string text = Poppler("pdftotext", pdf);
    // The name in the header is expected once on every page plus once more in the footer lines,
    // hence pageCount() + 1.
    EXPECT_EQ(CountOf(text, "示范电子股份有限公司"), viewer_->pageCount() + 1) << "every page and the footer";
    EXPECT_NE(text.find("合计"), std::string::npos);
}

TEST(ReportViewerWindow, OpensWithoutWaitingWhenNotModal) {
    const ktr::ReportResult r = January();
    // With modal set to false, the call returns 0 at once and leaves the window open; the loop
    // then finds the window by object name among the visible top-level widgets.
    EXPECT_EQ(ktr::ShowReportViewer(r, ktr::ReportDesign::Default(), false), 0);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QStringLiteral("ReportViewerWindow")) window = w;
    ASSERT_NE(window, nullptr);
    // QPointer becomes null when the widget is deleted, so it shows whether closing deleted the
    // window.
    QPointer<QWidget> guard(window);
    window->close();
    QApplication::processEvents();
    // Deferred deletes are sent explicitly, because processEvents alone does not carry them out
    // outside an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the window deletes itself when closed";
}

} // namespace
