#pragma once
// TBitCheckBox: a check box drawn with bitmaps, one glyph per state (unchecked, checked,
// grayed), each with a normal and optionally a disabled cell.
#include "controls/CtlRules.h"
#include "controls/KtControl.h"

#include <QImage>
#include <QWidget>

class TBitCheckBox : public kt::Widget<QWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TCheckBoxState State READ State WRITE SetState)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
    Q_PROPERTY(TLeftRight Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(QImage CheckedGlyph READ CheckedGlyph WRITE SetCheckedGlyph STORED false)
    Q_PROPERTY(QImage UncheckedGlyph READ UncheckedGlyph WRITE SetUncheckedGlyph STORED false)
    Q_PROPERTY(QImage GrayedGlyph READ GrayedGlyph WRITE SetGrayedGlyph STORED false)
    Q_PROPERTY(int CheckedNumGlyphs READ CheckedNumGlyphs WRITE SetCheckedNumGlyphs)
    Q_PROPERTY(int UncheckedNumGlyphs READ UncheckedNumGlyphs WRITE SetUncheckedNumGlyphs)
    Q_PROPERTY(int GrayedNumGlyphs READ GrayedNumGlyphs WRITE SetGrayedNumGlyphs)
public:
    enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
    Q_ENUM(TCheckBoxState)
    enum TLeftRight { taLeftJustify, taRightJustify };
    Q_ENUM(TLeftRight)

    // 97 x 17, unchecked, right justified, the "CHECKED"/"UNCHECKED"/"GRAYED" resources.
    explicit TBitCheckBox(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState s);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool on) { SetState(on ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool on) { allowGrayed_ = on; }
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight a);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);

    // A given bitmap is copied; an empty one reloads the resource default. A width that is a
    // multiple of the height sets the cell count to width div height (clamped to 1..2).
    QImage CheckedGlyph() const { return glyphs_[cbChecked]; }
    void SetCheckedGlyph(const QImage& g) { setGlyph(cbChecked, g); }
    QImage UncheckedGlyph() const { return glyphs_[cbUnchecked]; }
    void SetUncheckedGlyph(const QImage& g) { setGlyph(cbUnchecked, g); }
    QImage GrayedGlyph() const { return glyphs_[cbGrayed]; }
    void SetGrayedGlyph(const QImage& g) { setGlyph(cbGrayed, g); }
    int CheckedNumGlyphs() const { return cells_[cbChecked]; }
    void SetCheckedNumGlyphs(int n) { setCells(cbChecked, n); }
    int UncheckedNumGlyphs() const { return cells_[cbUnchecked]; }
    void SetUncheckedNumGlyphs(int n) { setCells(cbUnchecked, n); }
    int GrayedNumGlyphs() const { return cells_[cbGrayed]; }
    void SetGrayedNumGlyphs(int n) { setCells(cbGrayed, n); }

    // unchecked -> grayed (AllowGrayed) or checked; checked -> unchecked; grayed -> checked.
    void Toggle();
    // Toggles, raises OnClick, then takes the focus when it is showing and can.
    void Click() override;
    // Space raises a click.
    void KeyPress(kt::EventArgs& a) override;

    // What the next paint shows: the glyph cell (0 normal, 1 disabled) and the text rectangle.
    int PaintedCell() const;
    QRect TextRect() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setGlyph(TCheckBoxState s, const QImage& g);
    void setCells(TCheckBoxState s, int n);
    void updateShortcut();
    kt::rules::CheckBoxPaint layout() const;

    QString caption_;
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TLeftRight alignment_ = taRightJustify;
    bool ctl3D_ = true;
    QImage glyphs_[3];
    int cells_[3] = {1, 1, 1};
    int shortcutId_ = 0;
};
