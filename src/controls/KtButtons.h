#pragma once
// Buttons with glyph strips: TBitBtn (a push button) and TSpeedButton (a tool button that never
// takes the focus). Glyph is a strip of NumGlyphs equal cells: normal, disabled, clicked, down;
// the bottom-left pixel is the transparent colour.
#include "controls/KtGlyph.h"
#include "controls/KtStdCtrls.h"

#include <QToolButton>

class TBitBtn : public TButton, public kt::GlyphButton {
    Q_OBJECT
    Q_PROPERTY(QImage Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(TButtonLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
public:
    enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
    Q_ENUM(TButtonLayout)

    explicit TBitBtn(QWidget* parent = nullptr);

    QImage Glyph() const override { return glyph_; }
    void SetGlyph(const QImage& g) override;
    int NumGlyphs() const override { return numGlyphs_; }
    void SetNumGlyphs(int n) override;
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout l) { layout_ = l; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int s) { spacing_ = s; }

private:
    void updateIcon();
    QImage glyph_;
    int numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphLeft;
    int spacing_ = 4;
};

// A speed button. Flat buttons show a frame only under the mouse. With GroupIndex > 0 the
// button toggles: a click puts it down and releases the other buttons of the same parent with
// the same GroupIndex; a click on a down button releases it only with AllowAllUp.
class TSpeedButton : public kt::Widget<QToolButton>, public kt::GlyphButton {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(QImage Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool on) { setAutoRaise(on); }
    QImage Glyph() const override { return glyph_; }
    void SetGlyph(const QImage& g) override;
    int NumGlyphs() const override { return numGlyphs_; }
    void SetNumGlyphs(int n) override;
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int g);
    bool Down() const { return down_; }
    void SetDown(bool on);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool on) { allowAllUp_ = on; }
    // The picture shown (cell 0, or cell 1 while disabled when there are two).
    QPixmap CurrentGlyph() const;
    // Raises OnClick unless the form refuses the click; a refused click of a toggling button
    // leaves it as it was before the click.
    void Click() override;

protected:
    void nextCheckState() override;

private:
    void updateLook();
    QString caption_;
    QImage glyph_;
    int numGlyphs_ = 1;
    int groupIndex_ = 0;
    bool down_ = false;
    bool allowAllUp_ = false;
    bool toggledByClick_ = false; // the click being raised changed Down (from downBefore_)
    bool downBefore_ = false;
};
