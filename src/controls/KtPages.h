#pragma once
// A page control with tab sheets. Sheets are children of the page control; only sheets with
// TabVisible have a tab. A user's tab click raises OnChanging (accept = false keeps the page),
// then the page changes, then OnChange; setting ActivePage from code raises neither. The
// sheet that becomes active raises its OnShow, the one left its OnHide.
#include "controls/KtControl.h"

#include <QTabBar>

class TPageControl;

class TTabSheet : public kt::Widget<QWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
    Q_PROPERTY(int TabIndex READ TabIndex)
    Q_PROPERTY(QObject* PageControl READ PageControlObject)
    Q_PROPERTY(kt::Handler OnShow MEMBER FOnShow)
    Q_PROPERTY(kt::Handler OnHide MEMBER FOnHide)
public:
    // A sheet made with a TPageControl as parent joins it as its last page.
    explicit TTabSheet(QWidget* parent = nullptr);
    ~TTabSheet() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool on);
    int PageIndex() const;
    void SetPageIndex(int i);
    // Index among the visible tabs, -1 without a tab.
    int TabIndex() const;
    TPageControl* PageControl() const { return pageControl_.data(); }
    QObject* PageControlObject() const;
    void SetPageControl(TPageControl* pc);

    kt::Handler FOnShow, FOnHide;

private:
    friend class TPageControl;
    QString caption_;
    bool tabVisible_ = true;
    QPointer<TPageControl> pageControl_;
};

class TPageControl : public kt::Widget<QWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    KT_PUBLISH_ONCHANGE
    Q_PROPERTY(TTabSheet* ActivePage READ ActivePage WRITE SetActivePage)
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(int PageCount READ PageCount)
    Q_PROPERTY(int TabIndex READ TabIndex)
    Q_PROPERTY(kt::Handler OnChanging READ OnChanging WRITE SetOnChanging)
public:
    explicit TPageControl(QWidget* parent = nullptr);
    ~TPageControl() override;

    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int i) const;
    TTabSheet* ActivePage() const { return active_.data(); }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    int TabIndex() const;
    // The next (previous) page with a tab, wrapping, as the user's Ctrl+Tab: raises OnChanging
    // and OnChange. False when the change was refused or there is no other page.
    bool SelectNextPage(bool forward);
    // Change to `page` as a user's tab click does.
    bool ChangeActivePage(TTabSheet* page);
    TTabSheet* FindNextPage(TTabSheet* current, bool forward, bool checkTabVisible) const;
    // Area the sheets fill.
    QRect PageRect() const;
    QTabBar* TabBar() const { return tabBar_; }

    // Owner-drawn tabs (a descendant sets it and implements DrawTab).
    bool OwnerDrawTabs() const { return ownerDraw_; }
    void SetOwnerDrawTabs(bool on);
    virtual void DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TTabSheet;
    void insertPage(TTabSheet* p);
    void removePage(TTabSheet* p);
    void movePage(TTabSheet* p, int index);
    void rebuildTabs();
    void layoutPages();
    QList<TTabSheet*> visiblePages() const;

    QTabBar* tabBar_;
    QList<QPointer<TTabSheet>> pages_;
    QPointer<TTabSheet> active_;
    bool ownerDraw_ = false;
    bool rebuilding_ = false;
};
