/*
 * A 16 x 16 animation driven by a 100 ms timer, and the frameless tool window that shows it beside
 * a red label. SetActive restarts at frame 1 and runs the timer. Each tick, Step advances the
 * frame and repaints, and paintEvent places the magnifier from frame_. The window centres itself
 * when shown.
 */
#include "forms/RunningWinCF.h"

#include "controls/KtStdCtrls.h"

#include <QPainter>
#include <QScreen>
#include <QShowEvent>

using namespace Qt::StringLiterals;

TFindFileAnimate::TFindFileAnimate(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"Animate1"_s);
    resize(16, 16);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

void TFindFileAnimate::SetActive(bool on)
{
    // Setting the current state again does nothing, so a repeated SetActive(true) does not reset
    // the frame.
    if (on == timer_.isActive()) return;
    if (on) {
        frame_ = 1;
        timer_.start();
    } else {
        timer_.stop();
    }
    // Repainted on stop too; the last frame stays drawn.
    update();
}

void TFindFileAnimate::Step()
{
    // Wraps around, so after frame 8 comes frame 1.
    frame_ = frame_ >= stopFrame_ ? 1 : frame_ + 1;
    update();
}

void TFindFileAnimate::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The sheet.
    p.fillRect(QRect(2, 1, 10, 13), Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(QRect(2, 1, 10, 13));
    // Text lines on the sheet at y 4, 6, 8, 10 and 12.
    for (int y = 4; y < 13; y += 2) p.drawLine(4, y, 10, y);
    // The magnifier moves along the lines, one step per frame.
    const int step = frame_ - 1;
    // Two rows of four positions. Frame 1 (step 0) is at (4,5), frame 4 at (10,5), frame 5 at
    // (4,10) and frame 8 at (10,10).
    const QPoint centre(4 + (step % 4) * 2, 5 + (step / 4) * 5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(160, 200, 255, 160));
    p.drawEllipse(centre, 3, 3);
    p.setPen(QPen(Qt::black, 2));
    // The handle runs down-right from the lens.
    p.drawLine(centre + QPoint(2, 2), centre + QPoint(5, 5));
}

TfrmRunningWinC::TfrmRunningWinC(QWidget* owner) : TKtForm(owner)
{
    setObjectName(u"frmRunningWinC"_s);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    resize(158, 51);
    SetColor(kt::clAqua);
    setAutoFillBackground(true);
    Animate1 = new TFindFileAnimate(this);
    Animate1->move(10, 17);
    Label1 = Create<TLabel>(this, u"Label1"_s);
    QFont f(u"宋体"_s);
    f.setPixelSize(13);
    Label1->setFont(f);
    Label1->Font()->SetColor(kt::clRed);
    Label1->SetCaption(u"报表开启中，请稍候..."_s);
    Label1->SetLeft(32);
    Label1->SetTop(19);
}

void TfrmRunningWinC::SetAnimating(bool active)
{
    Animate1->SetActive(active);
}

void TfrmRunningWinC::showEvent(QShowEvent* e)
{
    TKtForm::showEvent(e);
    // Centred on the owner form (the screen without one).
    QRect area;
    if (QWidget* owner = parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen* s = screen())
        area = s->availableGeometry();
    // The top-left corner is the centre less half the size. With neither an owner nor a screen,
    // the window stays where it is.
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}
