#pragma once
// The report viewer: a stored result shown as its rendered pages (page by page, zoomed), its
// chart, printed (print dialog) or saved as PDF, HTML or CSV (file dialog). A widget of its own,
// so the job-queue manager can place it in its window; ShowReportViewer opens it as a window.
#include "ReportDesign.h"
#include "ReportModel.h"

#include <QWidget>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QToolButton;

#define KTRV_API __attribute__((visibility("default")))

namespace ktr {

class ReportPages;

class KTRV_API ReportViewer : public QWidget {
    Q_OBJECT
public:
    explicit ReportViewer(const ReportResult& result, const ReportDesign& design = ReportDesign::Default(),
                          QWidget* parent = nullptr);
    ~ReportViewer() override;

    int pageCount() const;
    int currentPage() const { return page_; } // 0-based
    double zoom() const { return zoom_; }     // 1.0 = 100 %
    void setPage(int page);
    void setZoom(double zoom);
    const ReportPages& pages() const { return *pages_; }
    // The printer the print button offers in its dialog (created on first use).
    QPrinter* printer();

private:
    void showPage();
    void printReport();
    void saveReport();
    void keyPressEvent(QKeyEvent* event) override;

    ReportResult result_;
    ReportDesign design_;
    std::unique_ptr<ReportPages> pages_;
    std::unique_ptr<QPrinter> printer_;
    int page_ = 0;
    double zoom_ = 1.0;
    QToolButton *first_, *prev_, *next_, *last_, *zoomIn_, *zoomOut_, *print_, *save_;
    QSpinBox* pageBox_;
    QLabel* pageCountLabel_;
    QComboBox* zoomBox_;
    QTabWidget* tabs_;
    QLabel* pageLabel_;
};

// Opens the viewer in a window of its own: modal (returns when the user closes it) or not (the
// window deletes itself when closed). Returns the dialog's result for a modal one, else 0.
KTRV_API int ShowReportViewer(const ReportResult& result, const ReportDesign& design, bool modal,
                              QWidget* parent = nullptr);

// Prints every page on `printer` (A4, the design's orientation). Raises ReportError when the
// printer cannot be started.
KTRV_API void PrintReport(const ReportPages& pages, QPrinter& printer);

// Writes the result by the file's extension: .pdf, .html/.htm or .csv. Raises ReportError for
// another extension or a file that cannot be written.
KTRV_API void SaveReport(const ReportResult& result, const ReportDesign& design, const std::string& path);

} // namespace ktr
