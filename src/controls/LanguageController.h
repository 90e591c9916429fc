#pragma once
// TKtLangController (LangController on every form) opens one language file (lang/LangFile.h)
// and applies it to a form and the components it owns.
//
// Attributes are property paths: "A.B" walks into object properties, "Items_n"/"Columns_n"
// select element n of a collection (Count + Item(int)), of a list view's items or columns, or of
// a tree widget's nodes (all nodes in order); a last "Items_n" on a string-list property sets
// line n. Unknown properties and unconvertible values are skipped. Named menu items (QActions) of
// a form are translated after its components: "Caption" is their text, "Hint" their tool tip.
#include "controls/KtClasses.h"
#include "controls/KtEvents.h"
#include "lang/LangFile.h"

#include <QObject>
#include <QString>

#include <memory>
#include <stdexcept>

class LanguageControllerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TKtLangController : public QObject {
    Q_OBJECT
    Q_PROPERTY(kt::lang::TDesignType DesignType READ DesignType WRITE SetDesignType)
    Q_PROPERTY(QString LangPackageName READ LangPackageName WRITE SetLangPackageName)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(TStrings* ExcludeControls READ ExcludeControls)
    Q_PROPERTY(TStrings* XMLLines READ XMLLines)
    Q_PROPERTY(kt::Handler BeforeOpen MEMBER FBeforeOpen)
    Q_PROPERTY(kt::Handler AfterOpen MEMBER FAfterOpen)
    Q_PROPERTY(kt::Handler BeforeClose MEMBER FBeforeClose)
    Q_PROPERTY(kt::Handler AfterClose MEMBER FAfterClose)
    Q_PROPERTY(kt::Handler BeforeLoadComponent MEMBER FBeforeLoadComponent)
    Q_PROPERTY(kt::Handler AfterLoadComponent MEMBER FAfterLoadComponent)
public:
    explicit TKtLangController(QObject* owner = nullptr);
    ~TKtLangController() override;

    kt::TDesignType DesignType() const { return designType_; }
    void SetDesignType(kt::TDesignType t) { designType_ = t; }
    QString LangPackageName() const { return packageName_; }
    // A new name makes the file name GetLangDir + name + ".Lng"; a changed file name clears
    // XMLLines and deactivates the controller.
    void SetLangPackageName(const QString& name);
    QString FileName() const { return fileName_; }
    bool Active() const;
    // true opens the document (XMLLines when not empty, else the file) and raises
    // LanguageControllerError when there is none or it does not parse; false closes it.
    void SetActive(bool on);
    TStrings* ExcludeControls() const { return exclude_; }
    TStrings* XMLLines() const { return xmlLines_; }

    // Applies the document to `component` and, recursively, to every component it owns.
    // LanguageControllerError "No active LanguageController!" when inactive.
    void LoadComponent(QObject* component);

    kt::Handler FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose, FBeforeLoadComponent,
        FAfterLoadComponent;

private:
    void open();
    void close();
    void apply(QObject* component, kt::lang::LangDocument::Element element);
    void loadNamed(QObject* component);
    kt::TDesignType designType_ = kt::dtClient;
    QString packageName_;
    QString fileName_;
    TStrings* exclude_;
    TStrings* xmlLines_;
    std::unique_ptr<kt::lang::LangDocument> doc_;
};
