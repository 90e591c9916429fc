#pragma once
// TSelectPanel: the condition control for a value range (a begin and an end input) or for a
// set of discrete values (a multi-column list), with TSelListView, TSelMaskEdit and
// TSelCheckBox, the parts it is made of.
//
// What callers may rely on:
// - Geometry is absolute and follows the panel's size, font, style and words; the widget-free
//   rules below (kt::selpnl) compute it and can be checked without a window.
// - The exit check (trimming and ordering of the bounds) runs in DoExit, which the form calls
//   when the focus leaves the panel for a control outside it; OnExit follows it.
// - BeginEdit, EndEdit and ListView are public; forms read and write their texts and rows.
// - Events travel in kt::EventArgs; where an event passes more than a sender, see the table at
//   the events below.
#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/KtControl.h"
#include "controls/KtStdCtrls.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QLocale>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTreeView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The published enumerations of the unit (ordinals in this order, 0 first).
namespace SelectPnl {
Q_NAMESPACE
enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
Q_ENUM_NS(TSelectStyle)
enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };
Q_ENUM_NS(TValueType)
enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
Q_ENUM_NS(TDateType)
enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };
Q_ENUM_NS(TCheckDuplicate)
} // namespace SelectPnl

using SelectPnl::TCheckDuplicate;
using SelectPnl::TDateType;
using SelectPnl::TSelectStyle;
using SelectPnl::TValueType;
using SelectPnl::sp_Discrete;
using SelectPnl::sp_Range;
using SelectPnl::sp_UserChoice;
using SelectPnl::vt_Date;
using SelectPnl::vt_Float;
using SelectPnl::vt_Number;
using SelectPnl::vt_OtherMask;
using SelectPnl::vt_String;
using SelectPnl::vt_Time;
using SelectPnl::dt_DDMMYYYY;
using SelectPnl::dt_MMDDYYYY;
using SelectPnl::dt_NoneCare;
using SelectPnl::dt_YYMMDD;
using SelectPnl::dt_YYYMMDD;
using SelectPnl::dt_YYYYMMDD;
using SelectPnl::cd_CaseInsensitive;
using SelectPnl::cd_CheckCase;
using SelectPnl::cd_None;

// ---- widget-free rules: geometry, words, sorting ---------------------------------------------
namespace kt::selpnl {

// Which input a style shows; ChoiceBox's state decides in sp_UserChoice.
bool RangeInputVisible(int style, bool choiceChecked);

// A style change swaps the panel's size when it goes into or out of sp_Range while the range is
// laid out in one row (the flat size), and never while loading.
bool StyleChangeSwapsSize(int oldStyle, int newStyle, bool useVertical, bool loading);

// Label word of a word list. The lists are meant to hold two entries (0 = one-row layout,
// 1 = two-row layout); a missing entry 1 falls back to entry 0, an empty list gives "".
QString WordFor(const QStringList& words, int entry);

struct PanelMetrics {
    int width = 0, height = 0; // the panel
    int captionHeight = 0;     // text height of the caption in the panel's font
    int hintWidth = 0;         // text width of HintWord
    int hintHeight = 0;        // text height of HintWord
    int style = sp_Range;
    bool userChoice = true;    // the UserChoice property: which panel goes in front
};

struct PanelGeometry {
    QRect choiceBox;           // always sized; placed only in sp_UserChoice
    bool choiceShown = false;
    QRect inputs;              // RangePanel and ListPanel share these bounds
    bool rangeInFront = true;
    bool layoutRange = false, twoRowRange = false, layoutList = false;
};

PanelGeometry LayoutPanel(const PanelMetrics& m, bool useVertical);

struct RangeMetrics {
    int width = 0, height = 0; // RangePanel
    int beginEditHeight = 24, endEditHeight = 24;
    QSize beginLabel;          // with the caption this layout gives it
    QSize endLabelBefore;      // EndLabel before this layout sets its caption (one-row rule)
    QSize endLabel;            // with the caption this layout gives it
    int beginButtonWidth = 23, endButtonWidth = 23;
    bool canOpenWin = true;
};

struct RangeGeometry {
    QPoint beginLabel, endLabel;   // labels size themselves
    QRect beginEdit, endEdit;      // edits keep their heights
    QPoint beginButton, endButton; // moved only with CanOpenWin
};

RangeGeometry LayoutOneRow(const RangeMetrics& m);
RangeGeometry LayoutTwoRow(const RangeMetrics& m);

struct ListGeometry {
    QRect listView;
    QPoint listButton, deleteButton, clearButton;
};

// q = ListPanel's size; the list view keeps its Left.
ListGeometry LayoutList(QSize q, int listViewLeft, QSize listButton, QSize deleteButton);

// Columns compared, in order, for a sort column: 0 -> 0,1; 1 -> 1,0; k -> k,0,1.
std::vector<int> SortColumnOrder(int sortColumn);

// ---- the rows of a select panel's list ------------------------------------------------------
//
// Lists are filled one AddRow at a time (a lookup hands back thousands of rows), so every step
// of AddRow is local: the row goes to its place by binary search, duplicates are looked for
// beside it only, and column widths come from per-column length counts. Rows live in blocks of
// a few hundred, so an insert moves one block, never the whole list. The result is what the
// whole-list rules give: append, sort (stable: equal rows keep their order of adding), walk
// from the last row up deleting a row whose caption equals the one above it.
class RowBlocks;

class TSelListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSelListModel(QObject* parent = nullptr);
    ~TSelListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Columns (their header captions).
    int columns() const { return int(captions_.size()); }
    QStringList columnCaptions() const { return captions_; }
    void addColumn(const QString& caption);
    void setColumnCaption(int column, const QString& caption);
    void setColumnCaptions(const QStringList& captions); // replaces all columns

    // Rows. Column 0 is the caption, column k the sub-item k-1 ("" past the row's sub-items).
    int rows() const;
    QString text(int row, int column) const;
    // Caption followed by the sub-items, padded to subItemCount().
    QStringList rowValues(int row) const;
    // Every row counts as padded with empty sub-items to this count.
    int subItemCount() const { return subItems_; }

    // Appends a row where the sort order puts it (at the end while unsorted), pads, then applies
    // the duplicate rule. Returns the row's index, or -1 when the rule removed it again.
    // Empty values: nothing, -1.
    int appendRow(const QStringList& values);
    // Replaces a row's texts (translations); a kept-sorted list is sorted again at the next
    // append, and duplicates are looked for over the whole list then.
    void setRowValues(int row, const QStringList& values);
    void removeRowsAt(std::vector<int> rows); // any order; repeated or invalid indexes ignored
    void clearRows();

    bool keepSorted() const { return keepSorted_; }
    void setKeepSorted(bool on); // switching on sorts at once
    int sortColumn() const { return sortColumn_; }
    bool ascending() const { return ascending_; }
    void setSortOrder(int column, bool ascending); // does not sort by itself
    void sortNow();
    // <0, 0, >0: texts compared case-insensitively under the user's locale, by the sort
    // column's order of columns, negated when descending.
    int compareRows(int a, int b) const;

    int duplicateRule() const { return duplicateRule_; } // TCheckDuplicate
    void setDuplicateRule(int rule);
    void removeDuplicates();

    // Longest text of a column, its header caption included, in bytes of the code page
    // (a double-byte character counts two).
    int columnTextLength(int column) const;
    void setCodePage(int codePage);
    int codePage() const { return codePage_; }

    struct Row; // one row's texts and cached sort keys

private:
    int lengthOf(const QString& text) const;
    void countLengths(const Row& row, int delta);
    void rebuildLengths();
    const QCollatorSortKey& keyOf(const Row& row, int column) const;
    int compare(const Row& a, const Row& b) const;
    bool sameCaption(const QString& a, const QString& b) const;
    int insertPosition(const Row& row) const;
    void removeOne(int row);
    std::vector<int> duplicateRows() const;

    std::unique_ptr<RowBlocks> rows_;
    QStringList captions_;
    int subItems_ = 0;
    bool keepSorted_ = false;
    bool sorted_ = true; // rows are in compare() order (meaningful while keepSorted_)
    int sortColumn_ = 0;
    std::array<int, 3> order_{0, 1, 0}; // SortColumnOrder(sortColumn_)
    int orderCount_ = 2;
    bool ascending_ = true;
    int duplicateRule_ = cd_None;
    bool noDuplicates_ = true; // no two neighbours share a caption under the rule
    int codePage_ = 936;
    QLocale locale_;
    QCollator collator_;
    QCollatorSortKey emptyKey_;
    bool useKeys_ = true;
    // lengthCounts_[c][n]: rows whose text in column c is n bytes long (n > 0).
    std::vector<std::vector<int>> lengthCounts_;
    std::vector<int> maxLength_;
};

} // namespace kt::selpnl

class TSelectPanel;
class TSelListView;

// ---- walkable views of the list: Items and Columns ------------------------------------------

class TSelListItems : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit TSelListItems(TSelListView* view);
    int Count() const;
    Q_INVOKABLE QString Caption(int row) const;
    Q_INVOKABLE void SetCaption(int row, const QString& caption);
    Q_INVOKABLE QStringList SubItems(int row) const;
    Q_INVOKABLE void SetSubItems(int row, const QStringList& subItems);
    Q_INVOKABLE bool Selected(int row) const;
    Q_INVOKABLE void SetSelected(int row, bool on);
    Q_INVOKABLE bool Add(const QStringList& values); // AddRow
    Q_INVOKABLE void Delete(int row);
    Q_INVOKABLE void Clear();

private:
    TSelListView* view_;
};

class TSelListColumns : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit TSelListColumns(TSelListView* view);
    int Count() const;
    Q_INVOKABLE QString Caption(int column) const;
    Q_INVOKABLE void SetCaption(int column, const QString& caption);
    Q_INVOKABLE int Width(int column) const;
    Q_INVOKABLE void SetWidth(int column, int width);
    Q_INVOKABLE void Add(const QString& caption);
    Q_INVOKABLE void Clear();

private:
    TSelListView* view_;
};

// ---- the list ---------------------------------------------------------------------------------

// A report-style, multi-select, read-only list over kt::selpnl::TSelListModel.
//
// Events (kt::EventArgs): OnItemSelect: sender = the list, x = the row's index, value = whether
// it is now selected (bool). OnItemChanging / OnItemChange: sender = the list, x = the row's
// index, value = "ctText" or "ctState"; OnItemChanging may set accept = false to keep the
// row's texts (ctText only; selection is the user's and is not vetoed).
class TSelListView : public kt::Widget<QTreeView> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(bool ColumnsAutoSize READ ColumnsAutoSize WRITE SetColumnsAutoSize)
    Q_PROPERTY(bool ShowColumnHeaders READ ShowColumnHeaders WRITE SetShowColumnHeaders)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(TSelListItems* Items READ Items)
    Q_PROPERTY(TSelListColumns* Columns READ Columns)
    Q_PROPERTY(kt::Handler OnSelectItem MEMBER FOnSelectItem)
    Q_PROPERTY(kt::Handler OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(kt::Handler OnChanging READ OnChanging WRITE SetOnChanging)
public:
    explicit TSelListView(QWidget* parent = nullptr);
    ~TSelListView() override;

    // Appends one row: caption = values[0], sub-items = the rest; adds "Data1", "Data2" ...
    // columns while there are fewer columns than values; pads, removes duplicates by the
    // panel's rule and, with ColumnsAutoSize, sizes the columns. False for no values or on any
    // failure (the rows added before stay).
    bool AddRow(const QStringList& values);
    // Deletes all rows; raises nothing.
    void ClearRows();

    int RowCount() const { return model_->rows(); }
    QString Caption(int row) const { return model_->text(row, 0); }
    QStringList SubItems(int row) const; // padded
    // Replaces a row's caption and sub-items (OnChanging may refuse).
    void SetRowTexts(int row, const QStringList& values);
    bool Selected(int row) const;
    void SetSelected(int row, bool on);
    QList<int> SelectedRows() const; // ascending
    void DeleteRows(const QList<int>& rows);

    int ColumnCount() const { return model_->columns(); }
    QString ColumnCaption(int column) const;
    void SetColumnCaption(int column, const QString& caption);
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    void AddColumn(const QString& caption);
    // Deletes all columns and adds one per caption, each sized to its contents.
    void SetColumnCaptions(const QStringList& captions);
    QStringList ColumnCaptions() const { return model_->columnCaptions(); }
    // Sizes every column to (its longest text in code-page bytes) x (width of "W").
    void SizeColumns();
    // What a cell adds to its text's width (both sides).
    int TextMargin() const;

    bool ColumnsAutoSize() const { return columnsAutoSize_; }
    void SetColumnsAutoSize(bool on) { columnsAutoSize_ = on; }
    bool ShowColumnHeaders() const;
    void SetShowColumnHeaders(bool on);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool on);
    // Code page in which text lengths are counted (the form's interface code page).
    void SetCodePage(int codePage) { model_->setCodePage(codePage); }
    int CodePage() const { return model_->codePage(); }

    TSelListItems* Items() const { return items_; }
    TSelListColumns* Columns() const { return columns_; }
    kt::selpnl::TSelListModel* Model() const { return model_; }
    // The panel whose duplicate rule AddRow applies (set by the panel).
    TSelectPanel* Panel() const { return panel_; }

    kt::Handler FOnSelectItem;

protected:
    bool viewportEvent(QEvent* e) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    friend class TSelectPanel;
    void applyHideSelection();

    kt::selpnl::TSelListModel* model_;
    TSelListItems* items_;
    TSelListColumns* columns_;
    QPointer<TSelectPanel> panel_;
    bool columnsAutoSize_ = true;
    bool hideSelection_ = false;
    bool pressed_ = false;
};

// ---- the inputs ---------------------------------------------------------------------------------

// A masked edit whose change event can be held back while the panel rewrites its text. While
// suppressed, OnChange reads empty; a handler installed meanwhile replaces the held one.
class TSelMaskEdit : public TMaskEdit {
    Q_OBJECT
public:
    explicit TSelMaskEdit(QWidget* parent = nullptr);
    bool ChangeSuppressed() const { return suppressed_; }
    void SetChangeSuppressed(bool on);

private:
    bool suppressed_ = false;
    kt::Handler held_;
};

// The range/list switch of sp_UserChoice.
using TSelCheckBoxBase = TBitCheckBox;
class TSelCheckBox : public TSelCheckBoxBase {
    Q_OBJECT
public:
    explicit TSelCheckBox(QWidget* parent = nullptr);
};

// ---- the panel ----------------------------------------------------------------------------------
//
// Events (kt::EventArgs; sender as stated):
//   OnTypeClick      sender = panel; after ChoiceBox switched the inputs (sp_UserChoice)
//   OnOpenWinClick   sender = the control the lookup is for (BeginEdit, EndEdit, ListView),
//                    target = the panel (SenderParent); after the lookup request was sent
//   OnDeleteClick    sender = DeleteButton; accept (initially true) = go on and delete
//   OnClearClick     sender = ClearButton; after the list was cleared
//   OnStyleChanging  sender = panel; x = the current style, value = the new style (a handler
//                    may change it), accept = false vetoes
//   OnStyleChange    sender = panel; x = the old style, value = the new style
//   OnExit           sender = panel; after the exit check
//   OnItemSelect, OnItemChange, OnItemChanging: as TSelListView's, sender = ListView
//   OnKeyDown/OnKeyPress/OnKeyUp: sender = ChoiceBox, BeginEdit, EndEdit or ListView
//   OnClick/OnDblClick: sender = BeginEdit, EndEdit or ListView, else the panel
//   OnMouseDown/Move/Up: BeginEdit, EndEdit, ListView as sender with their coordinates, any
//                    other child with the panel as sender and the panel's coordinates
//   drag and dock events (OnStartDrag, OnDragOver, OnDragDrop, OnEndDrag, OnStartDock,
//                    OnEndDock, OnDockOver, OnDockDrop, OnGetSiteInfo, OnUnDock): the panel's
//                    own (KtControl.h), and those of every child but the five buttons with the
//                    panel as sender and x/y in the panel's coordinates; over such a child the
//                    panel's OnDragOver decides (none assigned: refused)
class TSelectPanel : public TGroupBox {
    Q_OBJECT
    Q_PROPERTY(SelectPnl::TSelectStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(SelectPnl::TValueType ValueType READ ValueType WRITE SetValueType)
    Q_PROPERTY(SelectPnl::TDateType DateType READ DateType WRITE SetDateType)
    Q_PROPERTY(QString DateSign READ DateSign WRITE SetDateSign)
    Q_PROPERTY(bool AutoChangeDateSite READ AutoChangeDateSite WRITE SetAutoChangeDateSite)
    Q_PROPERTY(QString Discard READ Discard WRITE SetDiscard)
    Q_PROPERTY(bool UseDiscard READ UseDiscard WRITE SetUseDiscard)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(TStrings* BeginWords READ BeginWords WRITE SetBeginWords)
    Q_PROPERTY(TStrings* FinalWords READ FinalWords WRITE SetFinalWords)
    Q_PROPERTY(QString HintWord READ HintWord WRITE SetHintWord)
    Q_PROPERTY(bool UserChoice READ UserChoice WRITE SetUserChoice)
    Q_PROPERTY(bool UseVertical READ UseVertical WRITE SetUseVertical)
    Q_PROPERTY(bool CanOpenWin READ CanOpenWin WRITE SetCanOpenWin)
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(TStrings* ChildHints READ ChildHints WRITE SetChildHints)
    Q_PROPERTY(int OtherWidth READ OtherWidth WRITE SetOtherWidth)
    Q_PROPERTY(int OtherHeight READ OtherHeight WRITE SetOtherHeight)
    Q_PROPERTY(bool SortListBox READ SortListBox WRITE SetSortListBox)
    Q_PROPERTY(SelectPnl::TCheckDuplicate CheckDuplicate READ CheckDuplicate WRITE SetCheckDuplicate)
    Q_PROPERTY(TSelListItems* Items READ Items)
    Q_PROPERTY(TSelListColumns* Columns READ Columns)
    Q_PROPERTY(TStrings* ColumnCaptions READ ColumnCaptions WRITE SetColumnCaptions)
    Q_PROPERTY(bool ShowColumnHeader READ ShowColumnHeader WRITE SetShowColumnHeader)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(bool ColumnsAutoSize READ ColumnsAutoSize WRITE SetColumnsAutoSize)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(kt::Handler OnTypeClick MEMBER FOnTypeClick)
    Q_PROPERTY(kt::Handler OnOpenWinClick MEMBER FOnOpenWinClick)
    Q_PROPERTY(kt::Handler OnDeleteClick MEMBER FOnDeleteClick)
    Q_PROPERTY(kt::Handler OnClearClick MEMBER FOnClearClick)
    Q_PROPERTY(kt::Handler OnStyleChanging MEMBER FOnStyleChanging)
    Q_PROPERTY(kt::Handler OnStyleChange MEMBER FOnStyleChange)
    Q_PROPERTY(kt::Handler OnItemSelect MEMBER FOnItemSelect)
    Q_PROPERTY(kt::Handler OnItemChange MEMBER FOnItemChange)
    Q_PROPERTY(kt::Handler OnItemChanging MEMBER FOnItemChanging)
public:
    explicit TSelectPanel(QWidget* parent = nullptr);
    ~TSelectPanel() override;

    // ---- published values ----
    TSelectStyle Style() const { return style_; }
    void SetStyle(TSelectStyle style);
    TValueType ValueType() const { return valueType_; }
    void SetValueType(TValueType v) { valueType_ = v; }
    TDateType DateType() const { return dateType_; }
    void SetDateType(TDateType v) { dateType_ = v; }
    QString DateSign() const { return dateSign_; }
    void SetDateSign(const QString& s) { dateSign_ = s; }
    bool AutoChangeDateSite() const { return autoChangeDateSite_; }
    void SetAutoChangeDateSite(bool on) { autoChangeDateSite_ = on; }
    QString Discard() const { return discard_; }
    void SetDiscard(const QString& s) { discard_ = s; }
    bool UseDiscard() const { return useDiscard_; }
    void SetUseDiscard(bool on) { useDiscard_ = on; }
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask);
    QString EmptyMaskText() const { return emptyMaskText_; }
    TStrings* BeginWords() const { return beginWords_; }
    void SetBeginWords(TStrings* words);
    TStrings* FinalWords() const { return finalWords_; }
    void SetFinalWords(TStrings* words);
    QString HintWord() const { return hintWord_; }
    void SetHintWord(const QString& word);
    bool UserChoice() const { return userChoice_; }
    void SetUserChoice(bool on);
    bool UseVertical() const { return useVertical_; }
    void SetUseVertical(bool on);
    bool CanOpenWin() const { return canOpenWin_; }
    void SetCanOpenWin(bool on);
    int GlyphIndex() const { return glyphIndex_; }
    void SetGlyphIndex(int index);
    TStrings* ChildHints() const { return childHints_; }
    void SetChildHints(TStrings* hints);
    int OtherWidth() const { return otherWidth_; }
    void SetOtherWidth(int w) { otherWidth_ = w; }
    int OtherHeight() const { return otherHeight_; }
    void SetOtherHeight(int h) { otherHeight_ = h; }
    bool SortListBox() const;
    void SetSortListBox(bool on);
    TCheckDuplicate CheckDuplicate() const { return checkDuplicate_; }
    void SetCheckDuplicate(TCheckDuplicate rule);
    TSelListItems* Items() const { return ListView->Items(); }
    TSelListColumns* Columns() const { return ListView->Columns(); }
    // Reading gives a fresh copy of the column captions; writing replaces all columns.
    TStrings* ColumnCaptions() const;
    void SetColumnCaptions(TStrings* captions);
    bool ShowColumnHeader() const { return ListView->ShowColumnHeaders(); }
    void SetShowColumnHeader(bool on) { ListView->SetShowColumnHeaders(on); }
    bool HideSelection() const { return ListView->HideSelection(); }
    void SetHideSelection(bool on) { ListView->SetHideSelection(on); }
    bool ColumnsAutoSize() const { return ListView->ColumnsAutoSize(); }
    void SetColumnsAutoSize(bool on) { ListView->SetColumnsAutoSize(on); }
    // Writing also sets every descendant control to the same value.
    void SetEnabled(bool on);
    bool Enabled() const { return kt::ControlBase::Enabled(); }
    // Every child takes the panel's ShowHint.
    void SetShowHint(bool on);
    bool ShowHint() const { return kt::ControlBase::ShowHint(); }

    // ---- operations ----
    bool IsRangeInput() const;
    // Focuses the panel, then the list when the list input is active.
    void SetFocus();
    // The panel's sort column and direction (header clicks change them).
    int SortColumn() const;
    bool SortAscending() const;
    // A click on a column header: the same column reverses the direction, another one becomes
    // the sort column, ascending; the list is sorted at once.
    void ColumnHeaderClicked(int column);
    // The duplicate rule over the whole list (AddRow applies it after each row).
    void RemoveDuplicates();
    // Lays the children out for the current style and size.
    void Layout();
    // While loading (set by the builder, or while the owner form has not run its creation) the
    // size is never swapped.
    void SetLoading(bool on) { loading_ = on; }
    bool Loading() const;
    // Code page whose byte lengths size the list's columns (the form's interface code page).
    void SetTextCodePage(int codePage) { ListView->SetCodePage(codePage); }

    kt::Handler FOnTypeClick, FOnOpenWinClick, FOnDeleteClick, FOnClearClick, FOnStyleChanging,
        FOnStyleChange, FOnItemSelect, FOnItemChange, FOnItemChanging;

    // ---- children (created with the panel, owned by it) ----
    TSelCheckBox* ChoiceBox;
    TPanel* RangePanel;
    TLabel* BeginLabel;
    TSelMaskEdit* BeginEdit;
    TF2Button* BeginButton;
    TLabel* EndLabel;
    TSelMaskEdit* EndEdit;
    TF2Button* EndButton;
    TPanel* ListPanel;
    TF2Button* ListButton;
    TGSpeedButton* DeleteButton;
    TGSpeedButton* ClearButton;
    TSelListView* ListView;

    QList<QWidget*> DisabledGlyphTargets() const override;

    // The exit check alone (trim, rewrite, order the bounds); DoExit runs it, then OnExit.
    void CheckBounds();

protected:
    void DoExit() override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void applyVisibility(TSelectStyle style);
    void swapSize();
    void layoutFor(TSelectStyle style);
    void layoutRange(bool twoRows);
    void layoutList();
    void sizeChoiceBox();
    void applyWords();
    void applyChildHints();
    void choiceBoxClick();
    void lookupClick(QWidget* target);
    void deleteClick();
    void clearClick();
    void hookChildEvents();
    void relayDragEvent(kt::EventId id, QWidget* child, kt::EventArgs& a);
    QList<QWidget*> hintChildren() const;

    TSelectStyle style_ = sp_Range;
    TValueType valueType_ = vt_String;
    TDateType dateType_ = dt_NoneCare;
    QString dateSign_;
    bool autoChangeDateSite_ = true;
    QString discard_;
    bool useDiscard_ = false;
    QString editMask_;
    QString emptyMaskText_;
    TStrings* beginWords_;
    TStrings* finalWords_;
    QString hintWord_;
    bool userChoice_ = true;
    bool useVertical_ = false;
    bool canOpenWin_ = true;
    int glyphIndex_ = 8;
    TStrings* childHints_;
    mutable TStrings* columnCaptions_;
    int otherWidth_ = 200;
    int otherHeight_ = 105;
    TCheckDuplicate checkDuplicate_ = cd_None;
    bool loading_ = false;
    bool inLayout_ = false;
    bool inWords_ = false;
    bool inUserChoice_ = false;
};
