/*
 * A group box that holds one TKtGroupButton per line of its Items list. An edit to Items calls
 * itemsChanged, which trims ItemIndex; updateButtons then creates or deletes buttons, sets their
 * captions and check states, and lays them out through ArrangeButtons. A button click reports back
 * through buttonClicked, which records the index and raises the group's OnChange and OnClick;
 * updating_ holds this back while updateButtons sets the check states. Resizes and bounds, font or
 * direction changes arrange the buttons again. paintEvent draws an etched frame with the caption
 * cutting its top edge.
 */
#include "controls/KtRadioGroup.h"

#include "controls/CtlRules.h"

#include <QFontMetrics>
#include <QPainter>

// ---- TKtGroupButton ------------------------------------------------------------------------

TKtGroupButton::TKtGroupButton(TKtRadioGroup* group) : TKtRadioButton(group) {
    // The button stays hidden until ArrangeButtons gives it a geometry and shows it.
    setVisible(false); // until the group has arranged it
}

// This is null when the parent is not a TKtRadioGroup.
TKtRadioGroup* TKtGroupButton::Group() const { return qobject_cast<TKtRadioGroup*>(parentWidget()); }

void TKtGroupButton::Click() {
    // The base Click may run handlers that delete the button, so the group is told only if it
    // still exists.
    QPointer<TKtGroupButton> self(this);
    TKtRadioButton::Click();
    if (!self) return;
    if (TKtRadioGroup* g = Group()) g->buttonClicked(this);
}

void TKtGroupButton::KeyDown(kt::EventArgs& a) {
    QPointer<TKtRadioGroup> g(Group());
    TKtRadioButton::KeyDown(a);
    // Only a key the button's own handling left nonzero is forwarded. The group is held by
    // QPointer because handlers may delete it.
    if (g && a.key) g->KeyDown(a);
}

void TKtGroupButton::KeyPress(kt::EventArgs& a) {
    QPointer<TKtRadioGroup> g(Group());
    TKtRadioButton::KeyPress(a);
    // A character the button's handling cleared is not forwarded to the group.
    if (g && !a.ch.isNull()) g->KeyPress(a);
}

// ---- TKtRadioGroup -------------------------------------------------------------------------

TKtRadioGroup::TKtRadioGroup(QWidget* parent) : TGroupBox(parent), items_(new TStrings(this)) {
    items_->setObjectName(QStringLiteral("Items"));
    // Every edit of Items rebuilds the buttons through itemsChanged.
    items_->changed = [this] { itemsChanged(); };
}

TKtGroupButton* TKtRadioGroup::Buttons(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

void TKtRadioGroup::SetItemIndex(int index) {
    index = kt::rules::ClampItemIndex(index, int(buttons_.size()));
    if (index == itemIndex_) return;
    // itemIndex_ is stored before the new button is checked, because that check reaches
    // buttonClicked, which raises the group's OnChange and OnClick for this assignment as well.
    if (TKtGroupButton* old = Buttons(itemIndex_)) old->SetChecked(false);
    itemIndex_ = index;
    if (TKtGroupButton* b = Buttons(itemIndex_)) b->SetChecked(true);
}

void TKtRadioGroup::SetColumns(int columns) {
    columns = kt::rules::ClampColumns(columns);
    if (columns == columns_) return;
    columns_ = columns;
    ArrangeButtons();
}

void TKtRadioGroup::buttonClicked(TKtGroupButton* b) {
    if (updating_) return;
    // A button not in buttons_ is ignored.
    const int i = int(buttons_.indexOf(b));
    if (i < 0) return;
    itemIndex_ = i;
    // OnChange handlers may delete the group, so Click runs only if it survives.
    QPointer<TKtRadioGroup> self(this);
    fire(kt::evChange);
    if (self) Click();
}

void TKtRadioGroup::itemsChanged() {
    // A shorter list moves the choice to its last line.
    if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
    updateButtons();
}

void TKtRadioGroup::updateButtons() {
    const int n = items_->Count();
    while (buttons_.size() > n) delete buttons_.takeLast();
    while (buttons_.size() < n) {
        auto* b = new TKtGroupButton(this);
        kt::InsertComponent(this, b);
        buttons_.append(b);
    }
    // While updating_ is set, the SetChecked calls below do not raise group events. A button
    // checked here also unchecks its siblings.
    updating_ = true;
    for (int i = 0; i < n; ++i) {
        buttons_[i]->SetCaption(items_->Strings(i));
        buttons_[i]->SetChecked(i == itemIndex_);
    }
    updating_ = false;
    ArrangeButtons();
}

void TKtRadioGroup::ArrangeButtons() {
    // The font's line height is passed to the arrangement rule as the row height input.
    const int h = QFontMetrics(font()).height();
    const auto rects = kt::rules::ArrangeRadioGroup(int(buttons_.size()), columns_, size(), h,
                                                    layoutDirection() == Qt::RightToLeft);
    for (int i = 0; i < buttons_.size(); ++i) {
        // The rectangles are indexed by button position, so the rule must return one rectangle per
        // button.
        buttons_[i]->setGeometry(rects[size_t(i)]);
        buttons_[i]->setVisible(true);
    }
}

void TKtRadioGroup::BoundsChanged() { ArrangeButtons(); }

void TKtRadioGroup::resizeEvent(QResizeEvent* e) {
    TGroupBox::resizeEvent(e);
    ArrangeButtons();
}

void TKtRadioGroup::changeEvent(QEvent* e) {
    TGroupBox::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange) ArrangeButtons();
}

void TKtRadioGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor face = palette().color(QPalette::Window);
    p.fillRect(rect(), face);
    const QFontMetrics fm(font());
    const int h = fm.height();
    // The frame starts half a line down, so its top line runs through the middle of the caption.
    // With h = 16 the highlight top is at y 8 and the shadow ring, shifted up and left, is at y 7.
    QRect r(1, h / 2, width() - 1, height() - h / 2); // highlight ring, one pixel right and down
    p.setPen(kt::ColorToQColor(kt::clBtnHighlight));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(kt::ColorToQColor(kt::clBtnShadow));
    p.drawRect(r.translated(-1, -1).adjusted(0, 0, -1, -1));
    const QString title = Caption();
    if (title.isEmpty()) return;
    // The caption box starts 8 pixels from the left; right to left, its right edge moves to width
    // - 9.
    QRect t(8, 0, fm.horizontalAdvance(title), h);
    if (layoutDirection() == Qt::RightToLeft) t.moveRight(width() - 9);
    // The face fill cuts the frame lines behind the caption text.
    p.fillRect(t, face);
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : kt::ColorToQColor(kt::clGrayText));
    p.setFont(font());
    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, title);
}
