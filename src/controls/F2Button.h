#pragma once
// TF2Button: a glyph button bound to an input control. It sits right of the control, square,
// as high as the control; a click means F2 in the control: the control gets the focus and its
// owner form receives the lookup request (WM_F2KEY).
#include "controls/GSpdBtn.h"

// The refusal box of a second button for the same control.
inline constexpr const char16_t* kF2ButtonTwice = u"不能同时有两个 F2Button 指到同一个 Edit.";

class TF2Button : public TGSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QWidget* F2Control READ F2Control WRITE SetF2Control)
    Q_PROPERTY(bool AutoAlign READ AutoAlign WRITE SetAutoAlign)
    Q_PROPERTY(int Gap READ Gap WRITE SetGap)
public:
    // Flat, glyph 8 (the general lookup picture).
    explicit TF2Button(QWidget* parent = nullptr);

    QWidget* F2Control() const { return f2Control_.data(); }
    // Binding C is refused when a TF2Button among the components owned by this button's
    // parent is already bound to C (with the box when it is another button); nullptr unbinds.
    void SetF2Control(QWidget* control);
    bool AutoAlign() const { return autoAlign_; }
    void SetAutoAlign(bool on);
    int Gap() const { return gap_; }
    void SetGap(int gap); // a byte; re-aligns only when it changes
    // Height = control's height, Width = Height, Top = control's Top, Left = control's right
    // edge + Gap; nothing without a control or with AutoAlign off.
    void Align();
    // OnClick first; then, when the control is set and enabled, focus it and, if it has the
    // focus then, send the lookup request.
    void Click() override;

private:
    QPointer<QWidget> f2Control_;
    bool autoAlign_ = true;
    int gap_ = 2;
};
