#pragma once
// TfrmBaseGene: the base condition form of every report program. It holds the identity the host
// passes in, the program's code and name, the host environment object and its sub-objects and
// the connection to the application server; it shows coded messages, checks date and required
// fields, writes and reads condition values, walks fields and pages by keyboard and accepts run
// requests from the host. TfrmBaseOpt, TfrmBaseRpt and the concrete report form descend from it
// in that order.
//
// Units: BaseGene.cpp (frame and lifecycle), BaseGeneConnection.cpp (environment, system
// settings, server connection), BaseGeneMessages.cpp (coded messages and dialogs),
// BaseGeneKeys.cpp (keys, pages, exit checks of page changes), BaseGeneRunRequest.cpp (run
// requests), BaseGeneChecks.cpp (field checks, hooks, lookups), BaseGeneValues.cpp (condition
// text and option encodings), BaseGeneSchemes.cpp (the scheme panel).
#include "controls/KtForm.h"
#include "lib/CodedMessage.h"
#include "lib/FormLogic.h"
#include "platform/Variant.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class TPanel;
class TLabel;
class TSpeedButton;
class TListView;
class TExtPageControl;
class TTabSheet;
class TDBLabel;
class TMaskEdit;
class TF2Button;
class TButton;
class TBitBtn;
class TSelectPanel;
class TfrmBaseGene;
class QMenu;
class QAction;

// The socket connection to the application server and its object broker.
class TSocketConnection {
public:
    QString Address = QStringLiteral("127.0.0.1");
    int Port = 211;
    int TimeoutMs = 120000;     // for a remote server: connecting and each call; 0 = no limit
    QString ServerName;        // the server object's class name
    bool BrokerAttached = true; // detached when the configuration names the server
    kt::Variant AppServer;      // the server object while connected
    bool Connected() const { return !AppServer.isEmpty(); }
    void Close() { AppServer = kt::Variant(); }
};

// A saved event handler of a hooked control (date and required field hooks).
struct HookEntry {
    QString key; // component name + "." + event name + ".Code"
    kt::Handler handler;
};
using HookList = QList<HookEntry>;

// One stored scheme as LoadTable returns it (name and condition text in the data code page).
struct SchemeRow {
    QString name;       // NCONDITION
    QString items;      // SCONDITION
    QString condition;  // VCONDITION
    QString createDate; // CREATE_DATE, "YYYYMMDD"
    QString user, program;
};

// The rows of the last LoadTable, searched by [name, user, program].
struct TSchemeDataSet {
    QList<SchemeRow> rows;
    // The row's index, -1 when there is none.
    int Locate(const QString& name, const QString& user, const QString& program) const;
    void Clear() { rows.clear(); }
};

class TfrmBaseGene : public TKtForm {
    Q_OBJECT
    Q_PROPERTY(kt::Handler OnDateFieldEnter MEMBER OnDateFieldEnter)
    Q_PROPERTY(kt::Handler OnDateFieldExit MEMBER OnDateFieldExit)
    Q_PROPERTY(kt::Handler OnRequiredExit MEMBER OnRequiredExit)
    Q_PROPERTY(bool WantLog MEMBER WantLog)
public:
    explicit TfrmBaseGene(QWidget* owner = nullptr);
    ~TfrmBaseGene() override;

    // ---- used by the controller ----
    void SetModuleFileName(const QString& path);
    bool IsLibraryModule() const;
    // Pair[1] is the run request [mode, [useNames, data]]. Each named control is entered,
    // given its value with the click or change the user's action raises, and left (its check
    // runs). False when the request could not be applied as given (a name, a value or a check
    // refused it; the reason is shown and recorded) or when what it pressed recorded an error.
    bool ApplyRunRequest(const kt::Variant& pair);
    bool IsDestroying() const { return destroying_; }

    // ---- identity and title ----
    void SetProgram(const QString& code);
    void SetTitle(const QString& base);
    // A system setting of the company; an empty name (re)loads the cache.
    QString GetSysInfo(const QString& name);
    // The rights record of the server's GetPower.
    void LoadRights(const kt::Variant& record);

    // ---- messages ----
    QString GetMessageText(const QString& type, const QString& number);
    void ShowCodedMessage(const QString& code);
    void RecordError(const QString& text);
    int ShowFormattedMessage(const QString& type, const QString& number, const QList<kt::Variant>& args,
                             unsigned buttons = 0);
    int ShowMessageDialog(const QString& text, kt::DialogType type, unsigned buttons);

    // ---- field checks ----
    int DateType();          // "Sys001", 1..5 (default 1)
    QString DateSeparator(); // "Sys002" (default "/")
    QString GetDateMask();
    QString GetYearMonthMask();
    QString GetBlankDate();
    QString GetBlankYearMonth();
    QString ToStoredDate(const QString& text);
    QString ToStoredYearMonth(const QString& text);
    bool CheckDateField(QWidget* control, bool setMask);
    bool CheckYearMonthField(QWidget* control, bool setMask);
    void SetDateFields(const QString& list);
    void SetMonthFields(const QString& list);
    // True when an empty required field was found (and shown).
    bool CheckRequiredFields(const QString& list);
    // Activates every page on the way to the field and focuses it (when it can take the focus).
    void ShowField(QWidget* field);
    void SaveColours(QWidget* container);
    void RestoreColours(QWidget* container);
    bool QueryValidator(const QString& table, const QString& key, bool isQuery, kt::Variant& result,
                        const kt::Variant& params);
    bool ValidateValue(const QString& table, const QString& key, const kt::Variant& params, const QString& kind,
                       int index, kt::Variant& value);
    void GetCounterValue(const QString& name, const kt::Variant& params, kt::Variant& value);
    QString PickDate(const QString& text);
    // The texts of one row of a host answer (an array, or a single value), and the rows of a
    // lookup window's answer (an array of rows; none for anything else).
    static QStringList RowTexts(const kt::Variant& row);
    static QList<QStringList> ReplyRows(const kt::Variant& reply);
    // Whether `control`'s name occurs in a comma-separated list of names.
    static bool NamedIn(const QWidget* control, const QString& list);

    // ---- condition values ----
    void PutPanelValue(TSelectPanel* panel, kt::Variant& options, int index);
    void PutDateRange(const QString& fromText, const QString& toText, kt::Variant& options, int index);

    // ---- acting buttons ----
    // The buttons that act on the conditions: OK, the periodic switch, saving a scheme and the
    // immediate runs of the report forms (comma-separated component names). Every click of one
    // of them passes ClickAllowed first, before any handler of the button runs: the field being
    // left must pass its check (see docs/ARCHITECTURE.md, "Acting buttons"). A new button that
    // acts on the conditions is added to this list (no handler of its own needs to check).
    QString ActingButtons = QStringLiteral("btnOk,btnPeriod,btnInsert,btnQuery,btnDesign,btnWebDesign");
    bool ClickAllowed(QWidget* button) override;

    // ---- keyboard and pages ----
    bool ShowHelp();
    void FocusFirstControl(); // first control of the active page
    void NextPage(bool forward);

    // ---- fields other classes use ----
    kt::Variant Environment;
    kt::Variant CounterObject, ValidatorObject, LookupWindowObject;
    kt::Variant AppServer;
    bool LocalServer = false;
    TSocketConnection MainMidas;
    QString UserID, CompanyID, DbName;
    qintptr HostWindow = 0;
    kt::Variant HostExtra;
    QString ProgramCode, ServerClassName, ProgramName, TitleBase, CompanyName;
    QString VersionText = QStringLiteral("870401-0.00.00");
    int EditionType = 0;
    int ProductCode = 3;
    bool WantLog = false;
    int HostResult = 0;
    kt::Variant HostJobNo;
    QStringList SysInfoCache; // name=value
    QList<QPointer<QWidget>> PageEndControls;
    QStringList ColourList;   // name=colour
    HookList DateHookList, RequiredHookList;
    int EnvCount = 9, OptionCount = 0, BaseOptionCount = 1;
    QString JobKind = QStringLiteral("R");
    quint8 OptionFlags = 0;
    kt::Variant PhraseObject; // the host's phrase object (standalone build, option flag 8)
    kt::Variant JobRecord;
    kt::Variant RunRequest;
    bool UseNames = true, AutoRun = false, InteractiveRun = true;
    QString ErrorCodes, ErrorTexts;
    QPointer<QWidget> LastFocus;
    bool CheckFailed = false, InPageChange = false;
    QString ModuleFileName;
    QString RightsLimits;
    bool RightFlag7 = false, RightFlag8 = false;
    kt::UserRights Rights; // the whole record of the last LoadRights
    TSchemeDataSet ClientDataSet1; // the user's schemes of this program, as last loaded
    // One date rule per report date field, built by the save dialog; SchemeDateValue moves the
    // saved dates by them.
    QStringList SchemeDateRules;
    QString LocaleDateSeparator = QStringLiteral("/"); // the locale's, read with the Big5 interface
    QString SchemeControls;
    QString DateFieldList, MonthFieldList, RequiredList;
    bool SystemPageLaidOut = false;
    bool RunFlag = false; // passed to the server module by immediate runs

    kt::Handler OnDateFieldEnter, OnDateFieldExit, OnRequiredExit;

    // ---- controls ----
    TPanel* pnlCondition = nullptr;
    TLabel* lblCondition = nullptr;
    TPanel* ToolBar1 = nullptr;
    TPanel* Splitter1 = nullptr; // a fixed gap: the control layer has no splitter
    TSpeedButton* btnInsert = nullptr;
    TSpeedButton* btnOpen = nullptr;
    TSpeedButton* btnDelete = nullptr;
    TSpeedButton* ToolButton1 = nullptr;
    TListView* lstCondition = nullptr;
    TExtPageControl* pgOption = nullptr;
    TTabSheet* tsOption1 = nullptr;
    TTabSheet* tsOption2 = nullptr;
    TDBLabel* lblToday = nullptr;
    TMaskEdit* edPrintDate = nullptr;
    TF2Button* btnPrintDate = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;
    QMenu* muOperation = nullptr;
    QMenu* mnList = nullptr;
    QAction* N2 = nullptr; // "开启(&O)"
    QAction* N3 = nullptr; // "删除(&D)"

    // ---- virtual operations, in slot order ----
    virtual void LayoutSystemPage();                                            // 1
    virtual bool BuildJob();                                                    // 2
    virtual void SetDefaults();                                                 // 3
    virtual void LoadPhrase(QWidget* control);                                  // 4
    virtual void SetRequiredFields(const QString& list);                        // 5
    virtual bool RunServerModule(const QString& jobId, const QString& programCode, const QString& runId,
                                 int count, const kt::Variant& values, const QString& dbName,
                                 const QString& jobKind, const QString& serverClassName,
                                 const QString& userId, const QString& companyId,
                                 const QString& extra);                         // 6
    virtual void LocalizeDataSets();                                            // 7
    virtual void LoadEnvironment();                                             // 8
    virtual bool InitEnvironment(const kt::Variant& params);                    // 9
    virtual bool GetOptionValues(kt::Variant& values, int offset);              // 11
    virtual bool ApplyConditionData(const kt::Variant& data);                   // 12
    virtual bool GetEnvSettings(kt::Variant& env, int count);                   // 14
    virtual bool GetOptionInfo(kt::Variant& info, int offset);                  // 15
    virtual void RightsLoaded();                                                // 16
    // The lookup window's chosen row(s) (an array of rows), Empty when nothing was chosen.
    virtual kt::Variant LookupData(const QString& name, const QString& key, const kt::Variant& params,
                                   bool multiSelect, const QString& filter);    // 17
    virtual void SetServerName(TSocketConnection& connection);                  // 18
    virtual bool SaveScheme(const QString& items, const QString& name, bool flag); // 19
    virtual bool ApplyScheme(const QString& items, const QString& values);      // 20
    // Reloads lstCondition from the server; a failing LoadTable raises (std::runtime_error).
    virtual void FillSchemeList();                                              // 21
    virtual bool AfterSchemeOpened();                                           // 22
    virtual void RunAction(int mode);                                           // 23
    virtual void BeforeLoadValue(QWidget* control, const QString& text);        // 24
    virtual void AfterLoadValue(QWidget* control, const QString& text);         // 25
    // The F2 key (also message 1034) on a control.
    virtual void F2Lookup(int key, QWidget* control);
    virtual void ConnectHostObjects();
    virtual void ConnectLookupWindow();
    void ConnectValidator();
    // The value line of a date field for SaveScheme (schemes move dates by their rules).
    virtual QString SchemeDateValue(QWidget* control);
    // Whether a run request may give `control` the text `text`: only what a user could type
    // (a spin edit's whole numbers within its limits, no more bytes than MaxLength). Otherwise
    // `message` says why, "%1" standing for the field.
    virtual bool CheckRunValue(QObject* control, const QString& text, QString& message);

    // Looks the control's value up (LookupData) and puts the chosen row into it: element 0 into
    // an edit, every row into a select panel's list through AddRow, element 0 into a panel edit.
    void LookupInto(QWidget* control, const QString& name, const QString& key, const kt::Variant& params);

    // ---- condition schemes ----
    // The two columns of lstCondition (name, creation date).
    void PrepareSchemeList();
    // Whether the user has a scheme of this name for this program (asked from the server).
    bool SchemeExists(const QString& name);
    // An error raised out of a scheme operation, shown as the application shows errors.
    void ShowRaisedError(const QString& text);
    void btnOpenClick(kt::EventArgs& a);
    void btnDeleteClick(kt::EventArgs& a);
    // x = the item, value = the new text; value is set back to the old caption on a refusal.
    void lstConditionEdited(kt::EventArgs& a);
    void ToolButton1Click(kt::EventArgs& a);
    // Run by name from ToolButton1Click (the view style cycle) and from the menu mnList.
    Q_INVOKABLE void ViewIconExecute();
    Q_INVOKABLE void ViewSmallIconExecute();
    Q_INVOKABLE void ViewListExecute();
    Q_INVOKABLE void ViewReportExecute();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(int& action) override;
    void FormDestroy() override;
    void ActiveControlChanging(QWidget* oldControl, QWidget* newControl) override;
    void WMF2Key(QWidget* control) override;
    void KeyDown(kt::EventArgs& a) override;

    // Button handlers; descendants take over OK.
    virtual void btnOkClick(kt::EventArgs& a);
    virtual void btnCancelClick(kt::EventArgs& a);
    void pgOptionChanging(kt::EventArgs& a);
    void pgOptionChange(kt::EventArgs& a);

    // The form's own date and required checks (preset into the published handlers).
    void DateFieldEnter(kt::EventArgs& a);
    void DateFieldExit(kt::EventArgs& a);
    void RequiredExit(kt::EventArgs& a);

    // Application server connection.
    bool ConfigureConnection();
    bool ConnectServer();

    bool CancelFocused() const;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    // The exit check of the active control (for a control inside a select panel, the panel's);
    // true when it passed.
    bool RunExitCheck();
    // The same for any control of the form.
    bool RunExitCheckOf(QWidget* control);
    // FillSchemeList with a failure shown instead of raised (event handlers end here).
    void reloadSchemeList();
    // Places the scheme panel (when visible), the pages and the bottom bar.
    void layoutFrame();

private:
    void buildConditionPanel();
    void setViewStyle(int style);
    void buildPages();
    void buildSystemPage();
    void buildBottomPanel();
    void hookDateFields(const QString& list);
    void unhookDateFields(const QString& list);
    void saveColoursOf(QWidget* container, QSet<QString>& listed);
    void repaintHost();
    void applyCaption();
    void systemPageShow(kt::EventArgs& a);
    void showModuleProperties();
    // Run requests by component names: every entry names a control that can carry a value.
    bool checkRunNames(const kt::Variant& data);
    bool fillRunValues(const kt::Variant& data);
    // Shows and records `message` with "%1" replaced by the field's caption.
    void refuseRunValue(const QString& field, const QString& message);
    void syncMessageLists();
    void ConversionFailed(const QString& what) override;
    int failuresRecorded_ = 0; // errors and warnings recorded so far
    bool destroying_ = false;
    kt::Handler savedSystemPageShow_;
    kt::MessageLog messageLog_;
};

// Factory of the condition form class the controller creates (registered by the library).
using FormFactory = TfrmBaseGene* (*)();
