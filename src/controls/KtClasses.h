#pragma once
// Walkable objects that controls publish as object properties: TFont and TStrings.
#include "controls/KtEvents.h"
#include "controls/KtIdents.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <functional>

// A control's font. It is a view on the widget: reading gives the widget's effective font (so
// an untouched child shows its parent's font, as ParentFont does), writing sets the widget's
// QFont and the text roles of its palette. Color and Charset are kept here; when a control has
// not set them, its parent control's values show through. A TFont made without a widget holds
// its own values (the font of a dialog request, a copy).
class TFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(kt::Handler OnChange READ OnChange WRITE SetOnChange)
public:
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    // The font of `widget` (made a child of it).
    explicit TFont(QWidget* widget);
    // A free-standing font: 宋体, 13 pixels, clWindowText, DEFAULT_CHARSET.
    TFont();
    ~TFont() override;

    QString Name() const;
    void SetName(const QString& family);
    // Points at 96 pixels per inch: Size = round(pixels * 72 / 96); Height = -pixels.
    int Size() const;
    void SetSize(int points);
    int Height() const;
    void SetHeight(int height); // negative: character height in pixels (positive taken alike)
    int PixelSize() const;
    kt::TColor Color() const;
    void SetColor(kt::TColor c);
    int Charset() const;
    void SetCharset(int charset);
    TFontStyles Style() const;
    void SetStyle(TFontStyles s);

    // Copies name, height, style, colour and character set.
    void Assign(const TFont* other);
    QFont ToQFont() const;
    QWidget* widget() const { return widget_.data(); }

    kt::Handler OnChange() const { return onChange_; }
    void SetOnChange(const kt::Handler& h) { onChange_ = h; }

private:
    QFont current() const;
    void apply(const QFont& f);
    void changed();

    QPointer<QWidget> widget_;
    bool standalone_ = false;
    QFont own_;
    kt::TColor color_ = 0;
    bool colorSet_ = false;
    int charset_ = 1;
    bool charsetSet_ = false;
    kt::Handler onChange_;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

// A list of text lines with an optional value per line. Changes call the owner's `changed`
// callback and OnChange. Text joins the lines each followed by "\r\n"; setting Text splits at
// "\r\n", "\n" or "\r". IndexOf and the name=value lookups ignore letter case.
class TStrings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QString CommaText READ CommaText WRITE SetCommaText)
    Q_PROPERTY(kt::Handler OnChange READ OnChange WRITE SetOnChange)
public:
    explicit TStrings(QObject* parent = nullptr);

    int Count() const { return lines_.size(); }
    Q_INVOKABLE QString Strings(int index) const; // "" out of range
    Q_INVOKABLE void SetStrings(int index, const QString& s); // out of range: ignored
    QVariant Objects(int index) const;
    void SetObjects(int index, const QVariant& v);
    Q_INVOKABLE int Add(const QString& s);
    int AddObject(const QString& s, const QVariant& v);
    Q_INVOKABLE void Insert(int index, const QString& s);
    Q_INVOKABLE void Delete(int index);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE int IndexOf(const QString& s) const;
    void Assign(const QStringList& lines);
    void Assign(const TStrings* other);
    QStringList ToList() const { return lines_; }

    QString Text() const;
    void SetText(const QString& text);
    QString CommaText() const;
    void SetCommaText(const QString& text);
    // name=value lines.
    QString Names(int index) const;
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value); // empty value deletes the line
    int IndexOfName(const QString& name) const;

    // Changes inside an update are reported once, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // The owner's notification (set by the control that owns the list).
    std::function<void()> changed;
    kt::Handler OnChange() const { return onChange_; }
    void SetOnChange(const kt::Handler& h) { onChange_ = h; }

private:
    void notify();
    QStringList lines_;
    QVector<QVariant> objects_;
    int updates_ = 0;
    bool pending_ = false;
    kt::Handler onChange_;
};
