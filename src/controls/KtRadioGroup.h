#pragma once
// TKtRadioGroup: a group box with one TKtGroupButton per line of Items, arranged in Columns.
#include "controls/KtRadioButton.h"
#include "controls/KtStdCtrls.h"

class TKtRadioGroup;

// A button of a radio group. Its click makes it the group's ItemIndex and raises the group's
// OnClick; keys pressed on it reach the group's key events as well.
class TKtGroupButton : public TKtRadioButton {
    Q_OBJECT
public:
    explicit TKtGroupButton(TKtRadioGroup* group);

    TKtRadioGroup* Group() const;
    void Click() override;
    void KeyDown(kt::EventArgs& a) override;
    void KeyPress(kt::EventArgs& a) override;
};

class TKtRadioGroup : public TGroupBox {
    Q_OBJECT
    KT_PUBLISH_ONCHANGE
    Q_PROPERTY(TStrings* Items READ Items)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
public:
    explicit TKtRadioGroup(QWidget* parent = nullptr);

    TStrings* Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    // Clamped to -1 .. items - 1; unchecks the old button and checks the new one.
    void SetItemIndex(int index);
    int Columns() const { return columns_; }
    void SetColumns(int columns); // clamped to 1..16

    int ButtonCount() const { return int(buttons_.size()); }
    TKtGroupButton* Buttons(int index) const;
    // Places the buttons by the arrangement rule (done after every change that moves them).
    void ArrangeButtons();

protected:
    void BoundsChanged() override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    // The classic etched frame in the group's own colour, so the buttons' caption fill matches it.
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TKtGroupButton;
    void buttonClicked(TKtGroupButton* b);
    void itemsChanged();
    void updateButtons();

    TStrings* items_;
    QList<TKtGroupButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;
};
