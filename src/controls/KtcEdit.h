#pragma once
// Edits that carry their own caption label ("EditLabel"): TKtEdit, the data-aware TKtDBEdit and
// TKtBtnDBEdit, which also has a lookup button ("F2Button") right of it.
#include "controls/GSpdBtn.h"
#include "controls/KtData.h"
#include "controls/KtStdCtrls.h"

// The label part shared by the three. The label is a sibling of the edit (same parent), owned
// by the edit, with the edit as its FocusControl; it follows the edit's parent, enabled state
// and visibility and is placed after every move or resize of the edit and every change of
// Caption, LabelPosition or LabelSpacing:
//   lpAbove  Left = edit Left, Top = edit Top - label height - spacing
//   lpBelow  Left = edit Left, Top = edit Top + edit height + spacing
//   lpLeft   Left = edit Left - label width - spacing    } Top = edit Top +
//   lpRight  Left = edit Left + edit width + spacing     } (edit height - label height) div 2
// A label destroyed elsewhere is forgotten; the edit goes on without one.
class TKtCustomLabeledEdit : public TEdit {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TLabelPosition LabelPosition READ LabelPosition WRITE SetLabelPosition)
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)
    Q_PROPERTY(TLabel* EditLabel READ EditLabel)
public:
    enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };
    Q_ENUM(TLabelPosition)

    explicit TKtCustomLabeledEdit(QWidget* parent = nullptr);
    ~TKtCustomLabeledEdit() override;

    QString Caption() const;
    void SetCaption(const QString& c);
    TLabelPosition LabelPosition() const { return labelPosition_; }
    void SetLabelPosition(TLabelPosition p);
    int LabelSpacing() const { return labelSpacing_; }
    void SetLabelSpacing(int s); // negative values are ignored
    TLabel* EditLabel() const { return label_.data(); }

protected:
    bool event(QEvent* e) override;
    void BoundsChanged() override;
    // Places the satellites (the label; descendants add theirs).
    virtual void PlaceSatellites();
    // Gives a satellite the edit's parent, enabled state and visibility.
    void FollowEdit(QWidget* satellite);

private:
    QPointer<TLabel> label_;
    QString caption_;
    TLabelPosition labelPosition_ = lpLeft;
    int labelSpacing_ = 4;
};

class TKtEdit : public TKtCustomLabeledEdit {
    Q_OBJECT
public:
    explicit TKtEdit(QWidget* parent = nullptr);
};

class TKtDBEdit : public TKtCustomLabeledEdit {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    explicit TKtDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return dataSource_.data(); }
    void SetDataSource(TDataSource* s) { dataSource_ = s; }
    QString DataField() const { return dataField_; }
    void SetDataField(const QString& f) { dataField_ = f; }
    // The dataset field the edit shows, or nullptr.
    TField* Field() const;

private:
    QPointer<TDataSource> dataSource_;
    QString dataField_;
};

// The button sits at Left = edit Left + edit width + ButtonSpacing, Top = edit Top, as high and
// as wide as the edit is high. Its click runs OnDialog (sender = the edit) when assigned;
// otherwise the edit takes the focus when it can and, when it has it, the lookup request
// (WM_F2KEY) is sent for the edit to its owner form.
class TKtBtnDBEdit : public TKtDBEdit {
    Q_OBJECT
    Q_PROPERTY(int ButtonSpacing READ ButtonSpacing WRITE SetButtonSpacing)
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE SetButtonHint)
    Q_PROPERTY(TGSpeedButton* F2Button READ F2Button)
    Q_PROPERTY(kt::Handler OnDialog MEMBER FOnDialog)
public:
    explicit TKtBtnDBEdit(QWidget* parent = nullptr);
    ~TKtBtnDBEdit() override;

    int ButtonSpacing() const { return buttonSpacing_; }
    void SetButtonSpacing(int s);
    int GlyphIndex() const;
    void SetGlyphIndex(int v);
    QString ButtonHint() const;
    void SetButtonHint(const QString& h);
    TGSpeedButton* F2Button() const { return button_.data(); }
    // What a click of the button does.
    void ButtonClick();

    QList<QWidget*> DisabledGlyphTargets() const override;

    kt::Handler FOnDialog;

protected:
    void PlaceSatellites() override;

private:
    void buttonClicked(kt::EventArgs& a);
    QPointer<TGSpeedButton> button_;
    int buttonSpacing_ = 2;
    int glyphIndex_ = 8;
};
