#pragma once
// TSpinEdit: an integer edit with up and down buttons; TKtSpinEdit: the same, dropping a sign
// typed after the first character and raising no change for an empty text.
#include "controls/KtStdCtrls.h"

class QToolButton;

// Value reads Text as a number (MinValue when it is none); writing it writes Text, kept within
// MinValue..MaxValue unless both are equal. The buttons and the Up/Down keys add or
// subtract Increment. Typed characters are limited to digits, signs and the decimal point.
// Leaving the edit corrects a value out of range.
class TSpinEdit : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(bool EditorEnabled READ EditorEnabled WRITE SetEditorEnabled)
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int Value() const;
    void SetValue(int v);
    int MinValue() const { return minValue_; }
    void SetMinValue(int v) { minValue_ = v; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int v) { maxValue_ = v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool on) { editorEnabled_ = on; }
    // MinValue..MaxValue (no limit when they are equal).
    int CheckValue(int v) const;

    void UpClick();
    void DownClick();
    void KeyDown(kt::EventArgs& a) override;
    void KeyPress(kt::EventArgs& a) override;
    void DoExit() override;

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool isValidChar(QChar c) const;
    void placeButtons();

    int minValue_ = 0, maxValue_ = 0, increment_ = 1;
    bool editorEnabled_ = true;
    QToolButton* up_;
    QToolButton* down_;
};

class TKtSpinEdit : public TSpinEdit {
    Q_OBJECT
public:
    explicit TKtSpinEdit(QWidget* parent = nullptr);

protected:
    // A "+" or "-" after the first character removes the last character; OnChange only for a
    // text that is not blank.
    void Change() override;
};
