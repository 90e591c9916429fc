/*
 * TFont works on either a widget's font, reading and writing through font/setFont, or on its own
 * QFont when built without a widget. An unset colour or charset is taken from the parent control's
 * font. Every setter ends in changed, which raises OnChange. TStrings keeps parallel lists of
 * lines and attached values. BeginUpdate/EndUpdate fold its changes into one notification. It
 * converts to and from line text, comma text and name=value pairs.
 */
#include "controls/KtClasses.h"

#include "controls/KtControl.h"

#include <QPalette>

#include <cstdlib>

using namespace Qt::StringLiterals;

// ---- TFont ----------------------------------------------------------------------------------

TFont::TFont(QWidget* widget) : QObject(widget), widget_(widget) {}

// A standalone font counts its colour and charset as set, so it never inherits them; it starts at
// 13 pixels.
TFont::TFont() : standalone_(true), colorSet_(true), charsetSet_(true) {
    kt::InstallFontSubstitutions();
    own_ = QFont(u"宋体"_s);
    own_.setPixelSize(13);
    color_ = kt::clWindowText;
    charset_ = kt::DEFAULT_CHARSET;
}

TFont::~TFont() = default;

QFont TFont::current() const {
    if (widget_) return widget_->font();
    return own_;
}

void TFont::apply(const QFont& f) {
    if (widget_)
        widget_->setFont(f);
    else
        own_ = f;
    // changed runs after the font is stored, so OnChange handlers read the new values.
    changed();
}

void TFont::changed() {
    kt::EventArgs a;
    a.sender = this;
    onChange_(a);
}

QString TFont::Name() const { return current().family(); }

void TFont::SetName(const QString& family) {
    QFont f = current();
    f.setFamily(family);
    apply(f);
}

// A font sized in points is converted at 96 dpi, with 9 pt assumed when it has no size: 9 pt gives
// 12 px, and 10 pt gives 13.33 + 0.5, which is 13 px.
int TFont::PixelSize() const {
    const QFont f = current();
    if (f.pixelSize() > 0) return f.pixelSize();
    const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
    return int(pt * 96.0 / 72.0 + 0.5);
}

// Rounds pixels back to points, e.g. 13 px gives 984 / 96, which is 10 pt.
int TFont::Size() const { return (PixelSize() * 72 + 48) / 96; }

void TFont::SetSize(int points) {
    if (points <= 0) return;
    QFont f = current();
    // Points become pixels, e.g. 10 pt gives 996 / 72, which is 13 px; zero or negative sizes are
    // ignored.
    f.setPixelSize((points * 96 + 36) / 72);
    apply(f);
}

// Height is the negative pixel size; SetHeight accepts either sign, so -13 and 13 both give 13 px,
// and 0 is ignored.
int TFont::Height() const { return -PixelSize(); }

void TFont::SetHeight(int height) {
    const int px = std::abs(height);
    if (px == 0) return;
    QFont f = current();
    f.setPixelSize(px);
    apply(f);
}

// An unset colour climbs the parent controls recursively until a font has one set, and falls back
// to clWindowText when there is no parent control.
kt::TColor TFont::Color() const {
    if (colorSet_) return color_;
    if (widget_)
        if (auto* c = kt::AsControl(widget_))
            if (QWidget* p = c->ParentControl())
                if (auto* pc = kt::AsControl(p)) return pc->Font()->Color();
    return kt::clWindowText;
}

// The colour is recorded even when it maps to no valid QColor, in which case the palette is left
// unchanged.
void TFont::SetColor(kt::TColor c) {
    color_ = c;
    colorSet_ = true;
    if (widget_) {
        const QColor q = kt::ColorToQColor(c);
        if (q.isValid()) {
            // A disabled control keeps the style's grey text, whatever its font's colour.
            QPalette p = widget_->palette();
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                for (auto group : {QPalette::Active, QPalette::Inactive}) p.setColor(group, role, q);
            widget_->setPalette(p);
        }
    }
    changed();
}

// Resolved like Color: the nearest parent control's charset, else DEFAULT_CHARSET.
int TFont::Charset() const {
    if (charsetSet_) return charset_;
    if (widget_)
        if (auto* c = kt::AsControl(widget_))
            if (QWidget* p = c->ParentControl())
                if (auto* pc = kt::AsControl(p)) return pc->Font()->Charset();
    return kt::DEFAULT_CHARSET;
}

void TFont::SetCharset(int charset) {
    charset_ = charset;
    charsetSet_ = true;
    changed();
}

TFont::TFontStyles TFont::Style() const {
    const QFont f = current();
    TFontStyles s;
    if (f.bold()) s |= fsBold;
    if (f.italic()) s |= fsItalic;
    if (f.underline()) s |= fsUnderline;
    if (f.strikeOut()) s |= fsStrikeOut;
    return s;
}

// All four flags are replaced, so a flag missing from s is cleared.
void TFont::SetStyle(TFontStyles s) {
    QFont f = current();
    f.setBold(s.testFlag(fsBold));
    f.setItalic(s.testFlag(fsItalic));
    f.setUnderline(s.testFlag(fsUnderline));
    f.setStrikeOut(s.testFlag(fsStrikeOut));
    apply(f);
}

// Copies family, pixel size and style flags onto the current QFont, keeping its other attributes.
// OnChange is detached while apply, SetCharset and SetColor run, so handlers see one change at the
// end instead of three. Colour and charset are copied as the other font's resolved values, so they
// become set here.
void TFont::Assign(const TFont* other) {
    if (!other || other == this) return;
    QFont f = current();
    const QFont o = other->ToQFont();
    f.setFamily(o.family());
    f.setPixelSize(other->PixelSize());
    f.setBold(o.bold());
    f.setItalic(o.italic());
    f.setUnderline(o.underline());
    f.setStrikeOut(o.strikeOut());
    const QSignalBlocker block(this);
    const kt::Handler h = onChange_;
    onChange_ = {};
    apply(f);
    SetCharset(other->Charset());
    SetColor(other->Color());
    onChange_ = h;
    changed();
}

QFont TFont::ToQFont() const { return current(); }

// ---- TStrings -------------------------------------------------------------------------------

TStrings::TStrings(QObject* parent) : QObject(parent) {}

// While an update is open, a change is only marked pending; otherwise the changed callback runs
// first, then OnChange.
void TStrings::notify() {
    if (updates_ > 0) {
        pending_ = true;
        return;
    }
    pending_ = false;
    if (changed) changed();
    kt::EventArgs a;
    a.sender = this;
    onChange_(a);
}

void TStrings::BeginUpdate() { ++updates_; }

// An unmatched EndUpdate is ignored; only the outermost one notifies, and only if something
// changed meanwhile.
void TStrings::EndUpdate() {
    if (updates_ == 0) return;
    if (--updates_ == 0 && pending_) notify();
}

// An index out of range reads as an empty string and is ignored on writes.
QString TStrings::Strings(int index) const {
    return index >= 0 && index < lines_.size() ? lines_[index] : QString();
}

// Writing an equal string raises no change.
void TStrings::SetStrings(int index, const QString& s) {
    if (index < 0 || index >= lines_.size()) return;
    if (lines_[index] == s) return;
    lines_[index] = s;
    notify();
}

QVariant TStrings::Objects(int index) const {
    return index >= 0 && index < objects_.size() ? objects_[index] : QVariant();
}

// Attached values raise no change notification.
void TStrings::SetObjects(int index, const QVariant& v) {
    if (index < 0 || index >= objects_.size()) return;
    objects_[index] = v;
}

int TStrings::Add(const QString& s) { return AddObject(s, QVariant()); }

int TStrings::AddObject(const QString& s, const QVariant& v) {
    lines_.append(s);
    objects_.append(v);
    notify();
    return lines_.size() - 1;
}

// Index may equal the count, which appends.
void TStrings::Insert(int index, const QString& s) {
    if (index < 0 || index > lines_.size()) return;
    lines_.insert(index, s);
    objects_.insert(index, QVariant());
    notify();
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= lines_.size()) return;
    lines_.removeAt(index);
    objects_.removeAt(index);
    notify();
}

// Clearing an empty list raises no change.
void TStrings::Clear() {
    if (lines_.isEmpty()) return;
    lines_.clear();
    objects_.clear();
    notify();
}

// Returns the first line equal to s, ignoring case, or -1 if none.
int TStrings::IndexOf(const QString& s) const {
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Attached values are reset to empty ones, one per line.
void TStrings::Assign(const QStringList& lines) {
    lines_ = lines;
    objects_ = QVector<QVariant>(lines.size());
    notify();
}

void TStrings::Assign(const TStrings* other) {
    if (!other || other == this) return;
    lines_ = other->lines_;
    objects_ = other->objects_;
    notify();
}

// Every line, the last included, ends in CR LF; an empty list gives an empty string.
QString TStrings::Text() const {
    QString t;
    for (const auto& l : lines_) {
        t += l;
        t += u"\r\n"_s;
    }
    return t;
}

// CR, LF and CR LF each end a line, and text after the last break becomes a final line. So
// "a\r\nb\r\n" gives [a, b], while "a\n\nb" gives [a, "", b].
void TStrings::SetText(const QString& text) {
    QStringList out;
    int start = 0;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n) out.append(text.mid(start));
    Assign(out);
}

// An item is quoted when it is empty or holds a blank or control character, a comma or a quote,
// with quotes doubled. So [a, "b c", ""] gives a,"b c","".
QString TStrings::CommaText() const {
    QStringList parts;
    for (const auto& l : lines_) {
        bool quote = l.isEmpty();
        for (QChar c : l)
            if (c.unicode() <= 32 || c == u',' || c == u'"') quote = true;
        if (quote) {
            QString q = l;
            q.replace(u"\""_s, u"\"\""_s);
            parts.append(u"\""_s + q + u"\""_s);
        } else {
            parts.append(l);
        }
    }
    return parts.join(u',');
}

// Blanks separate items as commas do, so "a b" gives [a, b]. Unquoted text right after a closing
// quote is appended to the item. A trailing comma adds an empty last item, so "a," gives [a, ""].
void TStrings::SetCommaText(const QString& text) {
    QStringList out;
    int i = 0;
    const int n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= 32) ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            while (i < n && text[i] != u',' && text[i].unicode() > 32) item += text[i++];
        } else {
            while (i < n && text[i] != u',' && text[i].unicode() > 32) item += text[i++];
        }
        out.append(item);
        skipBlanks();
        if (i < n && text[i] == u',') {
            ++i;
            skipBlanks();
            if (i >= n) out.append(QString());
        }
    }
    Assign(out);
}

// The part before the first '='; a line without '=' has an empty name.
QString TStrings::Names(int index) const {
    const QString l = Strings(index);
    const int eq = l.indexOf(u'=');
    return eq < 0 ? QString() : l.left(eq);
}

int TStrings::IndexOfName(const QString& name) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const int eq = lines_[i].indexOf(u'=');
        if (eq >= 0 && QStringView(lines_[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Everything after the first '=' of the first line whose name matches, ignoring case; no match
// gives an empty string.
QString TStrings::Values(const QString& name) const {
    const int i = IndexOfName(name);
    return i < 0 ? QString() : lines_[i].mid(lines_[i].indexOf(u'=') + 1);
}

// An empty value deletes the pair. Otherwise the first matching line is rewritten with the name as
// passed here, or a new pair is appended.
void TStrings::SetValues(const QString& name, const QString& value) {
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0) Delete(i);
        return;
    }
    if (i >= 0)
        SetStrings(i, name + u'=' + value);
    else
        Add(name + u'=' + value);
}
