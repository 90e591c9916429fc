#pragma once
// TListView: the list of items with sub-items that the scheme panel shows, in the four view
// styles of the component library (large icons, small icons, list, details), kept sorted by
// caption, with in-place editing of captions.
//
// Items are rows of a shared model; an icon view shows the first three styles and a tree view
// the details style, so a style change keeps items and selection.
#include "controls/KtControl.h"

#include <QFrame>
#include <QStringList>

class QListView;
class QMenu;
class QStandardItemModel;
class QTreeView;
class QAbstractItemView;

class TListView : public kt::Widget<QFrame> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(kt::Handler OnEdited MEMBER FOnEdited)
public:
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
    Q_ENUM(TViewStyle)

    struct Column {
        QString caption;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit TListView(QWidget* parent = nullptr);

    TViewStyle ViewStyle() const { return style_; }
    void SetViewStyle(TViewStyle s);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    // Captions are ordered by their bytes in this code page (GBK and Big5 order Chinese texts
    // the way the system's lists do).
    void SetSortCodePage(int cp) { sortCodePage_ = cp; }

    // Columns of the details style; widths follow header and contents.
    void SetColumns(const QList<Column>& columns);
    int ColumnCount() const;
    QString ColumnCaption(int i) const;
    Qt::Alignment ColumnAlignment(int i) const;
    int ColumnWidth(int i) const;

    int Count() const;
    QString Caption(int i) const;
    QString SubItem(int i, int sub = 0) const;
    int ImageIndex(int i) const;
    // Adds an item at its sorted place; returns its index.
    int AddItem(const QString& caption, const QStringList& subItems = {}, int imageIndex = 0);
    void Clear();
    int IndexOfCaption(const QString& caption) const; // exact; -1 when none
    int ItemIndex() const; // the selected item, -1 when none
    void SetItemIndex(int i);

    // Updates are locked while the count is above 0 (nested calls allowed).
    void BeginUpdate();
    void EndUpdate();

    // Opens the caption editor of item i (false when read-only or no such item).
    bool EditItem(int i);
    // The end of an in-place edit of item i with `text`: OnEdited gets x = i and value = the new
    // text and may change value (to the old caption to refuse); the caption becomes value.
    void EditCaption(int i, const QString& text);

    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    QMenu* PopupMenu() const { return popup_; }
    // The view shown now.
    QAbstractItemView* CurrentView() const;

    kt::Handler FOnEdited;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyStyle();
    void fitColumns();
    bool lessThan(const QString& a, const QString& b) const;
    void setCaptionSorted(int i, const QString& caption);

    QStandardItemModel* model_;
    QListView* icons_;
    QTreeView* details_;
    QMenu* popup_ = nullptr;
    TViewStyle style_ = vsIcon;
    bool readOnly_ = false;
    int sortCodePage_ = 936;
    int updating_ = 0;
};
