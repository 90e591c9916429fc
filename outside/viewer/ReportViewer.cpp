/*
 * Shows a report result on screen as paged images with page and zoom controls, adds a second tab
 * with the chart, and offers buttons to print or save it. ReportViewer owns one ReportPages built
 * from the result and design, and the page tab, the chart view and printing all draw from it,
 * while saving works from the result and design again. Page and zoom changes from buttons, spin
 * box, combo box or keys all end in setPage or setZoom, which clamp the value and call showPage to
 * render again. ShowReportViewer wraps the viewer in a dialog, and PrintReport and SaveReport also
 * work without a viewer.
 */
#include "ReportViewer.h"

#include "ReportChart.h"
#include "ReportRender.h"
#include "ReportTexts.h"
#include "platform/DialogService.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// Zoom steps, in the combo box's order. The constructor selects index 2 (100%), so the order and
// that index must stay in step.
const double kZooms[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0};

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A failed print or save is shown as the application shows its errors.
void showError(QWidget* owner, const std::exception& e) {
    kt::DialogRequest r;
    r.text = e.what();
    r.type = kt::DialogType::Error;
    r.owner = owner;
    kt::Dialogs().ShowMessage(r);
}

QToolButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The chart: the legend, then one panel per work centre, as wide as the view.
class ChartView : public QWidget {
public:
    ChartView(const ReportPages& pages, QWidget* parent) : QWidget(parent), pages_(pages) {
        setObjectName(QStringLiteral("chartView"));
        // The minimum height fits the legend strip and every panel at screen scale. For three
        // series: 1.3 × (28 + 3 × 210) = 855.4, cut to 855, plus 8 gives 863 pixels.
        setMinimumHeight(
            static_cast<int>(kScale * (kTop + kPanelH * static_cast<double>(pages_.chart().series.size()))) + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The panels are laid out in points, as on the page; a screen wants them larger.
        p.scale(kScale, kScale);
        const ReportResult& r = pages_.result();
        // Width in points, less 8 points of margin on each side and never below 200. A 900-pixel
        // view gives 900 / 1.3 − 16 ≈ 676 points.
        const double w = std::max(200.0, static_cast<double>(width()) / kScale - 16);
        PaintScene(p, LayoutChartLegend(r.header.language(), w), QPointF(8, 6));
        const ChartData& chart = pages_.chart();
        // Each panel starts kPanelH points below the one before and is drawn 10 points shorter,
        // which leaves a gap between panels.
        for (size_t i = 0; i < chart.series.size(); ++i)
            PaintScene(p, LayoutChartPanel(r, chart, chart.series[i], w, kPanelH - 10),
                       QPointF(8, kTop + kPanelH * static_cast<double>(i)));
    }

private:
    static constexpr double kTop = 28, kPanelH = 210, kScale = 1.3;
    const ReportPages& pages_;
};

} // namespace

ReportViewer::ReportViewer(const ReportResult& result, const ReportDesign& design, QWidget* parent)
    : QWidget(parent), result_(result), design_(design),
      pages_(std::make_unique<ReportPages>(result_, design_)) {
    setObjectName(QStringLiteral("ReportViewer"));
    const Language lang = result_.header.language();
    const bool en = lang == Language::English;
    auto* bar = new QHBoxLayout;
    first_ = button(this, "btnFirst", en ? QStringLiteral("First") : QStringLiteral("首页"));
    prev_ = button(this, "btnPrev", en ? QStringLiteral("Previous") : QStringLiteral("上一页"));
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName(QStringLiteral("pageBox"));
    // A spin box's maximum must not be below its minimum, so a report with no pages still shows 1
    // of 0.
    pageBox_->setRange(1, std::max(1, pageCount()));
    pageCountLabel_ = new QLabel(QStringLiteral("/ %1").arg(pageCount()), this);
    pageCountLabel_->setObjectName(QStringLiteral("pageCountLabel"));
    next_ = button(this, "btnNext", en ? QStringLiteral("Next") : QStringLiteral("下一页"));
    last_ = button(this, "btnLast", en ? QStringLiteral("Last") : QStringLiteral("末页"));
    zoomOut_ = button(this, "btnZoomOut", en ? QStringLiteral("Zoom out") : QStringLiteral("缩小"));
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName(QStringLiteral("zoomBox"));
    // Each item keeps its factor as data, for example "125%" with 1.25. The index is set before
    // any signal is connected, so it does not call setZoom.
    for (double z : kZooms) zoomBox_->addItem(QStringLiteral("%1%").arg(std::lround(z * 100)), z);
    zoomBox_->setCurrentIndex(2);
    zoomIn_ = button(this, "btnZoomIn", en ? QStringLiteral("Zoom in") : QStringLiteral("放大"));
    print_ = button(this, "btnPrint", en ? QStringLiteral("Print") : QStringLiteral("打印"));
    save_ = button(this, "btnSave", en ? QStringLiteral("Save as") : QStringLiteral("另存为"));
    for (QWidget* w : std::initializer_list<QWidget*>{first_, prev_, pageBox_, pageCountLabel_, next_, last_, zoomOut_,
                                                      zoomBox_, zoomIn_, print_, save_})
        bar->addWidget(w);
    bar->addStretch(1);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    auto* pageScroll = new QScrollArea(tabs_);
    pageScroll->setObjectName(QStringLiteral("pageScroll"));
    pageScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pageScroll->setBackgroundRole(QPalette::Dark);
    pageLabel_ = new QLabel;
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    pageScroll->setWidget(pageLabel_);
    tabs_->addTab(pageScroll, qs(ReportText(lang, Text::Report)));
    auto* chartScroll = new QScrollArea(tabs_);
    chartScroll->setWidgetResizable(true);
    chartScroll->setWidget(new ChartView(*pages_, chartScroll));
    tabs_->addTab(chartScroll, qs(ReportText(lang, Text::Chart)));
    // The chart tab stays disabled when the chart has no series.
    tabs_->setTabEnabled(1, !pages_->chart().series.empty());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tabs_, 1);

    connect(first_, &QToolButton::clicked, this, [this] { setPage(0); });
    connect(prev_, &QToolButton::clicked, this, [this] { setPage(page_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { setPage(page_ + 1); });
    connect(last_, &QToolButton::clicked, this, [this] { setPage(pageCount() - 1); });
    // The spin box counts pages from 1, while setPage counts from 0.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { setPage(v - 1); });
    connect(zoomBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(zoomBox_->itemData(i).toDouble()); });
    // The zoom buttons only move the combo box, and its index change then calls setZoom, so the
    // button and the list cannot disagree.
    connect(zoomIn_, &QToolButton::clicked, this, [this] {
        zoomBox_->setCurrentIndex(std::min(zoomBox_->currentIndex() + 1, zoomBox_->count() - 1));
    });
    connect(zoomOut_, &QToolButton::clicked, this,
            [this] { zoomBox_->setCurrentIndex(std::max(zoomBox_->currentIndex() - 1, 0)); });
    connect(print_, &QToolButton::clicked, this, [this] { printReport(); });
    connect(save_, &QToolButton::clicked, this, [this] { saveReport(); });
    showPage();
}

ReportViewer::~ReportViewer() = default;

int ReportViewer::pageCount() const { return pages_->pageCount(); }

void ReportViewer::setPage(int page) {
    // Clamped to 0 … count − 1, which is 0 for an empty report. The early return is skipped while
    // no page image has been drawn yet.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == page_ && !pageLabel_->pixmap().isNull()) return;
    page_ = page;
    showPage();
}

void ReportViewer::setZoom(double zoom) {
    // Values outside the table are clamped to its ends. A value that is not a listed factor leaves
    // the combo box where it was. The combo box's signals are blocked while its index follows, so
    // setZoom is not entered again.
    zoom = std::clamp(zoom, kZooms[0], kZooms[std::size(kZooms) - 1]);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    for (int i = 0; i < zoomBox_->count(); ++i)
        if (zoomBox_->itemData(i).toDouble() == zoom) {
            const QSignalBlocker block(zoomBox_);
            zoomBox_->setCurrentIndex(i);
        }
    showPage();
}

void ReportViewer::showPage() {
    {
        // Blocked so that updating the spin box does not call setPage again.
        const QSignalBlocker block(pageBox_);
        pageBox_->setValue(page_ + 1);
    }
    first_->setEnabled(page_ > 0);
    prev_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < pageCount());
    last_->setEnabled(page_ + 1 < pageCount());
    zoomOut_->setEnabled(zoom_ > kZooms[0]);
    zoomIn_->setEnabled(zoom_ < kZooms[std::size(kZooms) - 1]);
    // Renders at the screen's logical dots per inch times the zoom, for example 96 at 150% gives
    // 144. The label is resized to the image so the scroll area covers the whole page.
    const QImage image = pages_->pageImage(page_, logicalDpiX() * zoom_);
    pageLabel_->setPixmap(QPixmap::fromImage(image));
    pageLabel_->resize(image.size());
}

void ReportViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown: setPage(page_ + 1); return;
    case Qt::Key_PageUp: setPage(page_ - 1); return;
    case Qt::Key_Home: setPage(0); return;
    case Qt::Key_End: setPage(pageCount() - 1); return;
    case Qt::Key_Plus:
    // Both + and = zoom in, so the key works without Shift. Keys go through the buttons and
    // therefore through the combo box.
    case Qt::Key_Equal: zoomIn_->click(); return;
    case Qt::Key_Minus: zoomOut_->click(); return;
    default: QWidget::keyPressEvent(event);
    }
}

QPrinter* ReportViewer::printer() {
    // Created on first use and kept, so the choices made in the print dialog carry over to the
    // next print.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return printer_.get();
}

void ReportViewer::printReport() {
    QPrintDialog dialog(printer(), this);
    dialog.setObjectName(QStringLiteral("printDialog"));
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        PrintReport(*pages_, *printer());
    } catch (const std::exception& e) {
        showError(this, e);
    }
}

void ReportViewer::saveReport() {
    const bool en = result_.header.language() == Language::English;
    QFileDialog dialog(this, en ? QStringLiteral("Save report") : QStringLiteral("另存报表"));
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = {QStringLiteral("PDF (*.pdf)"), QStringLiteral("HTML (*.html *.htm)"),
                                 QStringLiteral("CSV (*.csv)")};
    dialog.setNameFilters(filters);
    dialog.selectFile(qs(result_.header.mainTable) + QStringLiteral(".pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString file = dialog.selectedFiles().front();
    // indexOf gives −1 when no listed filter matches, and that falls back to ".pdf".
    const int filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    static const char* const kExt[] = {".pdf", ".html", ".csv"};
    const QString lower = file.toLower();
    // An extension is added only when the name has no known one: "sales" with the HTML filter
    // becomes "sales.html", while "sales.csv" stays as it is whatever the filter, and SaveReport
    // goes by that ending.
    if (!lower.endsWith(QStringLiteral(".pdf")) && !lower.endsWith(QStringLiteral(".html")) &&
        !lower.endsWith(QStringLiteral(".htm")) && !lower.endsWith(QStringLiteral(".csv")))
        file += QString::fromLatin1(kExt[filter < 0 ? 0 : filter]);
    try {
        SaveReport(result_, design_, file.toStdString());
    } catch (const std::exception& e) {
        showError(this, e);
    }
}

int ShowReportViewer(const ReportResult& result, const ReportDesign& design, bool modal, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("ReportViewerWindow"));
    dialog->setWindowTitle(qs(result.header.title + " - " + result.header.companyName));
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ReportViewer(result, design, dialog));
    dialog->resize(920, 760);
    // A non-modal dialog deletes itself on close and 0 comes back at once. A modal one returns the
    // exec() result and is then deleted, taking the viewer with it.
    if (!modal) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return 0;
    }
    const int r = dialog->exec();
    delete dialog;
    return r;
}

void PrintReport(const ReportPages& pages, QPrinter& printer) {
    // Full page, A4 in the design's orientation, with zero margins, so painting starts at the
    // corner of the paper.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      pages.design().orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                                            : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError("打印机 " + printer.printerName().toStdString() + " 无法开始打印。");
    // Scales points (1/72 inch) to printer dots; at 1200 dpi k is about 16.67, so paintPage draws
    // in points as on screen.
    const double k = printer.resolution() / 72.0;
    painter.scale(k, k);
    for (int i = 0; i < pages.pageCount(); ++i) {
        // A new page goes before each page except the first, so printing does not start with a
        // blank sheet.
        if (i > 0) printer.newPage();
        pages.paintPage(painter, i);
    }
    painter.end();
}

void SaveReport(const ReportResult& result, const ReportDesign& design, const std::string& path) {
    const QString lower = qs(path).toLower();
    // The format is chosen by the file ending, ignoring case. PDF renders fresh pages from the
    // result and design, and any other ending throws ReportError.
    if (lower.endsWith(QStringLiteral(".pdf")))
        WritePdf(ReportPages(result, design), path);
    else if (lower.endsWith(QStringLiteral(".html")) || lower.endsWith(QStringLiteral(".htm")))
        WriteHtml(result, design, path);
    else if (lower.endsWith(QStringLiteral(".csv")))
        WriteCsv(result, design, path);
    else
        throw ReportError("不知道如何存成 " + path + "：请用 .pdf、.html 或 .csv。");
}

} // namespace ktr
