#pragma once
// TfrmRunningWinC: the small borderless window shown while a report opens on this machine. It
// only animates; nothing waits on it.
#include "controls/KtForm.h"

#include <QTimer>
#include <QWidget>

class TLabel;

// The "find file" animation of the system: a magnifier sweeping over a sheet, 16 x 16 pixels,
// frames 1 to StopFrame (8) in a loop while active.
class TFindFileAnimate : public QWidget {
    Q_OBJECT
public:
    explicit TFindFileAnimate(QWidget* parent = nullptr);
    bool Active() const { return timer_.isActive(); }
    void SetActive(bool on);
    int Frame() const { return frame_; }
    int StopFrame() const { return stopFrame_; }
    // Moves to the next frame (after StopFrame comes frame 1).
    void Step();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QTimer timer_;
    int frame_ = 1;
    int stopFrame_ = 8;
};

class TfrmRunningWinC : public TKtForm {
    Q_OBJECT
public:
    // `owner`: the form the window is centred on (and kept above).
    explicit TfrmRunningWinC(QWidget* owner = nullptr);

    void SetAnimating(bool active);
    bool Animating() const { return Animate1->Active(); }

    TLabel* Label1 = nullptr;
    TFindFileAnimate* Animate1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};
