#pragma once
// What the code-page tests share: an installation with given code pages (through the form
// tests' registry store), the system code page for one test, and a list box class of the kind
// the control layer does not have yet, so that conversions by property type are seen working.
#include "FormTestEnv.h"

#include "controls/KtClasses.h"
#include "controls/KtControl.h"

#include <QWidget>

#include <string>

class TfrmWclr31;

namespace langtest {

// Installs UI and DB code pages on a system of `systemCodePage` (936, 950 or 1252); the
// destructor restores the locale's system code page and the language library's name.
class CodePages {
public:
    CodePages(const std::string& ui, const std::string& db, int systemCodePage);
    ~CodePages();
    std::string dir;
};

void Pump();

// Copies data/MultiLanguage of the source tree into an install folder, as the host does.
void InstallShippedLanguageFiles(const std::string& installDir);

// The work-centre load report form as the plug-in creates it, initialised on the demo
// installation, shown and active (the caller destroys it).
TfrmWclr31* ShowWclr31();

} // namespace langtest

// A list box as the component library has it: Items and an owner-draw Style.
class TListBox : public kt::Widget<QWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    Q_PROPERTY(TStrings* Items READ Items)
    Q_PROPERTY(TListBoxStyle Style READ Style WRITE SetStyle)
public:
    enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
    Q_ENUM(TListBoxStyle)
    explicit TListBox(QWidget* parent = nullptr) : kt::Widget<QWidget>(parent), items_(new TStrings(this)) {}
    TStrings* Items() const { return items_; }
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle s) { style_ = s; }

private:
    TStrings* items_;
    TListBoxStyle style_ = lbStandard;
};

// The panels of a status bar, walked by count and index.
class TStatusPanels : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit TStatusPanels(QObject* parent = nullptr) : QObject(parent) {}
    int Count() const { return int(texts_.size()); }
    Q_INVOKABLE QString Text(int i) const { return texts_.value(i); }
    Q_INVOKABLE void SetText(int i, const QString& t) {
        if (i >= 0 && i < texts_.size()) texts_[i] = t;
    }
    void Add(const QString& t) { texts_.append(t); }

private:
    QStringList texts_;
};

// A status bar with panels, and a title font as grids have one.
class TStatusBar : public kt::Widget<QWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    Q_PROPERTY(TStatusPanels* Panels READ Panels)
    Q_PROPERTY(TFont* TitleFont READ TitleFont)
public:
    explicit TStatusBar(QWidget* parent = nullptr)
        : kt::Widget<QWidget>(parent), panels_(new TStatusPanels(this)), titleFont_(new TFont()) {
        titleFont_->setParent(this);
    }
    TStatusPanels* Panels() const { return panels_; }
    TFont* TitleFont() const { return titleFont_; }

private:
    TStatusPanels* panels_;
    TFont* titleFont_;
};
