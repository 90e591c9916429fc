#pragma once
// TKtRadioButton: a native radio button that paints its caption itself, at an offset that
// depends on the font size. Checking one unchecks the other TKtRadioButtons of the same parent
// only; radio buttons of other classes are left alone.
#include "controls/KtControl.h"

#include <QRadioButton>

class TKtRadioButton : public kt::Widget<QRadioButton> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    KT_PUBLISH_ONCHANGE
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(TLeftRight Alignment READ Alignment WRITE SetAlignment)
public:
    enum TLeftRight { taLeftJustify, taRightJustify };
    Q_ENUM(TLeftRight)

    // 113 x 17, unchecked, right justified (button left, caption after it).
    explicit TKtRadioButton(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    bool Checked() const { return checked_; }
    // Checking unchecks the sibling TKtRadioButtons and raises OnChange and OnClick; TabStop
    // follows the checked state either way.
    void SetChecked(bool on);
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight a);

    // Left offset of the self-drawn caption for the current font.
    int CaptionOffset() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    void updateShortcut();

    QString caption_;
    bool checked_ = false;
    bool syncing_ = false;
    TLeftRight alignment_ = taRightJustify;
    int shortcutId_ = 0;
};
