#pragma once
// TDBLabel: a label bound to an input control (FocusControl). It places itself beside the
// control and can take its caption from the display label of the data field the control shows.
#include "controls/KtStdCtrls.h"

inline constexpr const char16_t* kDBLabelTwice = u"不能同时有两个 DBLabel 指到同一个 Control.";

class TDBLabel : public TLabel {
    Q_OBJECT
    Q_PROPERTY(bool AutoAlign READ AutoAlign WRITE SetAutoAlign)
    Q_PROPERTY(bool AutoCaption READ AutoCaption WRITE SetAutoCaption)
    Q_PROPERTY(TPos Pos READ Pos WRITE SetPos)
    Q_PROPERTY(int Gap READ Gap WRITE SetGap)
public:
    enum TPos { psTop, psLeft, psRight, psBottom };
    Q_ENUM(TPos)

    // Caption "挂靠标签".
    explicit TDBLabel(QWidget* parent = nullptr);

    // Binding C is refused when a TDBLabel among the components owned by this label's parent
    // already has C (with the box when it is another label); nullptr unbinds. After a binding
    // the label takes its caption and aligns.
    void SetFocusControl(QWidget* control) override;
    bool AutoAlign() const { return autoAlign_; }
    void SetAutoAlign(bool on);
    bool AutoCaption() const { return autoCaption_; }
    void SetAutoCaption(bool on);
    TPos Pos() const { return pos_; }
    void SetPos(TPos p);
    int Gap() const { return gap_; }
    void SetGap(int gap);

    // The caption from the data field (when AutoCaption), then the position beside the control
    // (when AutoAlign): psTop above, psBottom below (Left = control's Left), psLeft/psRight
    // beside it, vertically centred; negative positions become 0.
    void Align();

private:
    void captionFromField();
    bool autoAlign_ = true;
    bool autoCaption_ = true;
    TPos pos_ = psLeft;
    int gap_ = 4;
};
