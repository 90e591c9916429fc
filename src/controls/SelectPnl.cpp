// TSelectPanel: a range or a list of values with their lookup buttons, the choice between the
// two, the child parts and their texts, and the bound check when the panel is left.
#include "controls/SelectPnl.h"

#include "controls/KtForm.h"
#include "lib/DateFormat.h"

#include <QFontMetrics>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

// ---- TSelMaskEdit and TSelCheckBox ------------------------------------------------------------

TSelMaskEdit::TSelMaskEdit(QWidget* parent) : TMaskEdit(parent) {}

void TSelMaskEdit::SetChangeSuppressed(bool on) {
    // Repeated calls with the same state return early. Without this, a second suppress would
    // overwrite the held handler with the empty one.
    if (on == suppressed_) return;
    suppressed_ = on;
    // The edit raises OnChange for every change of its text; holding the handler back is what
    // keeps the panel's own rewrites silent.
    if (on) {
        held_ = OnChange();
        SetOnChange(kt::Handler());
    } else {
        // The held handler is put back only if nothing assigned a new handler during the
        // suppression.
        if (!OnChange()) SetOnChange(held_);
        held_ = kt::Handler();
    }
}

TSelCheckBox::TSelCheckBox(QWidget* parent) : TSelCheckBoxBase(parent) {}

// ---- TSelectPanel -------------------------------------------------------------------------------

namespace {

// The parent may differ from the owner: range and list parts sit inside their panels but are
// registered as components of the select panel.
template <class C> C* makeChild(TSelectPanel* owner, QWidget* parent, const QString& name) {
    C* c = new C(parent);
    c->setObjectName(name);
    kt::InsertComponent(owner, c);
    return c;
}

// The nine hints pair by index with the nine widgets returned by hintChildren.
QStringList defaultChildHints() {
    return {u"用户自定输入方式"_s,     u"区间选择-起始信息"_s, u"区间选择-起始信息开窗"_s,
            u"区间选择-截止信息"_s,    u"区间选择-截止信息开窗"_s, u"多选-己选择的信息"_s,
            u"多选-信息开窗"_s,        u"多选-删除一笔信息"_s, u"多选-删除己选信息"_s};
}

} // namespace

TSelectPanel::TSelectPanel(QWidget* parent)
    : TGroupBox(parent), dateSign_(u"/"_s), beginWords_(new TStrings(this)), finalWords_(new TStrings(this)),
      hintWord_(u"区间选择"_s), childHints_(new TStrings(this)), columnCaptions_(new TStrings(this)) {
    // Each word list holds two entries: index 0 is used for the one-row range layout and index 1
    // for the two-row layout.
    beginWords_->Assign(QStringList{u"起"_s, u"起"_s});
    finalWords_->Assign(QStringList{u"止"_s, u"止"_s});
    // The defaults reach the children only when a form assigns the list (or changes it).
    childHints_->Assign(defaultChildHints());

    ChoiceBox = makeChild<TSelCheckBox>(this, this, u"ChoiceBox"_s);
    ChoiceBox->SetCaption(hintWord_);
    ChoiceBox->SetChecked(false);
    ChoiceBox->move(16, 17);

    RangePanel = makeChild<TPanel>(this, this, u"RangePanel"_s);
    RangePanel->SetCaption(u" "_s);
    RangePanel->SetBevelOuter(TPanel::bvNone);
    RangePanel->SetBevelInner(TPanel::bvNone);

    BeginLabel = makeChild<TLabel>(this, RangePanel, u"BeginLabel"_s);
    BeginLabel->SetAutoSize(true);
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), 1));
    BeginEdit = makeChild<TSelMaskEdit>(this, RangePanel, u"BeginEdit"_s);
    BeginEdit->SetHeight(24);
    BeginButton = makeChild<TF2Button>(this, RangePanel, u"BeginButton"_s);
    EndLabel = makeChild<TLabel>(this, RangePanel, u"EndLabel"_s);
    EndLabel->SetAutoSize(true);
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), 1));
    EndEdit = makeChild<TSelMaskEdit>(this, RangePanel, u"EndEdit"_s);
    // Both edits get the same height so the two range rows line up.
    EndEdit->SetHeight(BeginEdit->Height());
    EndButton = makeChild<TF2Button>(this, RangePanel, u"EndButton"_s);
    for (TF2Button* b : {BeginButton, EndButton}) {
        b->SetAutoAlign(true);
        b->SetFlat(true);
        b->SetGlyphIndex(glyphIndex_);
        b->SetNumGlyphs(1);
        // The buttons keep their position and are fixed at 23 × 23; layoutRange places them later.
        b->SetBounds(b->Left(), b->Top(), 23, 23);
    }

    ListPanel = makeChild<TPanel>(this, this, u"ListPanel"_s);
    ListPanel->SetCaption(u" "_s);
    ListPanel->SetBevelOuter(TPanel::bvNone);
    ListPanel->SetBevelInner(TPanel::bvNone);
    ListButton = makeChild<TF2Button>(this, ListPanel, u"ListButton"_s);
    ListButton->SetAutoAlign(false);
    ListButton->SetFlat(true);
    ListButton->SetGlyphIndex(glyphIndex_);
    ListButton->SetBounds(0, 0, 23, 23);
    DeleteButton = makeChild<TGSpeedButton>(this, ListPanel, u"DeleteButton"_s);
    DeleteButton->SetFlat(true);
    DeleteButton->SetGlyphIndex(47);
    DeleteButton->SetNumGlyphs(1);
    DeleteButton->SetBounds(0, 0, 23, 23);
    ClearButton = makeChild<TGSpeedButton>(this, ListPanel, u"ClearButton"_s);
    ClearButton->SetFlat(true);
    ClearButton->SetGlyphIndex(4);
    ClearButton->SetNumGlyphs(2);
    ClearButton->SetBounds(0, 0, 23, 23);
    ListView = makeChild<TSelListView>(this, ListPanel, u"ListView"_s);
    // This back-pointer lets header clicks reach ColumnHeaderClicked. The destructor clears it.
    ListView->panel_ = this;

    auto wordsChanged = [this] {
        // SetBeginWords and SetFinalWords set inWords_ and lay out once themselves, so this
        // callback stays out of the way during their Assign.
        if (inWords_) return;
        applyWords();
        Layout();
    };
#ifdef KT_STANDALONE
    // Only assigning the properties lays the words out again.
    Q_UNUSED(wordsChanged);
#else
    beginWords_->changed = wordsChanged;
    finalWords_->changed = wordsChanged;
#endif
    childHints_->changed = [this] { applyChildHints(); };

    // findChildren searches recursively, so controls nested in RangePanel and ListPanel get the
    // panel's ShowHint as well.
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) c->SetShowHint(ShowHint());
    hookChildEvents();

    // After the default size of 353 × 45, visibility and layout are set up for the initial style_.
    SetBounds(Left(), Top(), 353, 45);
    applyVisibility(style_);
    Layout();
}

TSelectPanel::~TSelectPanel() {
    // The children go with the panel; their handlers point at it, so drop them first.
    ListView->panel_ = nullptr;
}

void TSelectPanel::hookChildEvents() {
    using kt::EventArgs;
    // Key events of the four inputs reach the panel's handlers unchanged, sender included.
    for (QWidget* w : QList<QWidget*>{ChoiceBox, BeginEdit, EndEdit, ListView}) {
        auto* c = kt::AsControl(w);
        c->SetOnKeyDown([this](EventArgs& a) { fire(kt::evKeyDown, a); });
        c->SetOnKeyPress([this](EventArgs& a) { fire(kt::evKeyPress, a); });
        c->SetOnKeyUp([this](EventArgs& a) { fire(kt::evKeyUp, a); });
    }
    // Mouse events: the three inputs speak for themselves, every other child through the panel.
    for (QWidget* w : findChildren<QWidget*>()) {
        auto* c = dynamic_cast<kt::ControlBase*>(w);
        if (!c) continue;
        // For children other than the three inputs, the point is mapped into panel coordinates and
        // the panel becomes the sender, so the panel looks like one control.
        const bool own = w == BeginEdit || w == EndEdit || w == ListView;
        for (kt::EventId id : {kt::evMouseDown, kt::evMouseMove, kt::evMouseUp})
            c->setHandler(id, [this, w, own, id](EventArgs& a) {
                if (!own) {
                    const QPoint p = w->mapTo(this, QPoint(a.x, a.y));
                    a.sender = this;
                    a.x = p.x();
                    a.y = p.y();
                }
                fire(id, a);
            });
    }
    // asSender picks whether handlers see the child or the panel as the sender of a forwarded
    // click.
    auto forward = [this](kt::EventId id, QWidget* w, bool asSender) {
        kt::AsControl(w)->setHandler(id, [this, id, w, asSender](EventArgs& a) {
            a.sender = asSender ? static_cast<QObject*>(w) : static_cast<QObject*>(this);
            fire(id, a);
        });
    };
    for (QWidget* w : QList<QWidget*>{RangePanel, ListPanel, BeginLabel, EndLabel}) {
        forward(kt::evClick, w, false);
        forward(kt::evDblClick, w, false);
    }
    for (QWidget* w : QList<QWidget*>{BeginEdit, EndEdit, ListView}) {
        forward(kt::evClick, w, true);
        forward(kt::evDblClick, w, true);
    }
    // Only the check box's double click is forwarded; its plain click is taken by choiceBoxClick
    // below.
    forward(kt::evDblClick, ChoiceBox, false);

    // Drag and dock events of every child but the buttons come from the panel, in its
    // coordinates, as if the panel itself were dragged, hovered or docked into.
    for (QWidget* w : QList<QWidget*>{ChoiceBox, RangePanel, ListPanel, BeginLabel, EndLabel, BeginEdit,
                                      EndEdit, ListView})
        for (kt::EventId id : {kt::evStartDrag, kt::evDragOver, kt::evDragDrop, kt::evEndDrag, kt::evStartDock,
                               kt::evEndDock, kt::evDockOver, kt::evDockDrop, kt::evGetSiteInfo, kt::evUnDock})
            kt::AsControl(w)->setHandler(id, [this, w, id](EventArgs& a) { relayDragEvent(id, w, a); });

    ChoiceBox->SetOnClick([this](EventArgs&) { choiceBoxClick(); });
    BeginButton->SetOnClick([this](EventArgs&) { lookupClick(BeginEdit); });
    EndButton->SetOnClick([this](EventArgs&) { lookupClick(EndEdit); });
    ListButton->SetOnClick([this](EventArgs&) { lookupClick(ListView); });
    DeleteButton->SetOnClick([this](EventArgs&) { deleteClick(); });
    ClearButton->SetOnClick([this](EventArgs&) { clearClick(); });
    // Selection and change events from the list are raised as the panel's item events.
    ListView->FOnSelectItem = [this](EventArgs& a) { FOnItemSelect(a); };
    ListView->SetOnChange([this](EventArgs& a) { FOnItemChange(a); });
    ListView->SetOnChanging([this](EventArgs& a) { FOnItemChanging(a); });
}

void TSelectPanel::relayDragEvent(kt::EventId id, QWidget* child, kt::EventArgs& a) {
    // The start events and OnUnDock carry no point; an end without a target carries 0, 0.
    const bool point = id == kt::evDragOver || id == kt::evDragDrop || id == kt::evDockOver ||
                       id == kt::evDockDrop || id == kt::evGetSiteInfo ||
                       ((id == kt::evEndDrag || id == kt::evEndDock) && a.target);
    if (point) {
        // Through the screen: a docked child may have left the panel by now.
        const QPoint p = mapFromGlobal(child->mapToGlobal(QPoint(a.x, a.y)));
        a.x = p.x();
        a.y = p.y();
    }
    // Every relayed drag or dock event names the panel as its sender.
    a.sender = this;
    // The child's relay must not make it accept what the panel would refuse.
    if (id == kt::evDragOver && !OnDragOver()) {
        a.accept = false;
        return;
    }
    fire(id, a);
}

// ---- style and layout ----

void TSelectPanel::SetStyle(TSelectStyle requested) {
    // The Changing handler receives the current style in x and the requested style in value. It
    // can veto by clearing accept, or substitute another style in value.
    kt::EventArgs a;
    a.sender = this;
    a.x = style_;
    a.value = int(requested);
    FOnStyleChanging(a);
    if (!a.accept) return;
    bool ok = false;
    const int v = a.value.toInt(&ok);
    // A substituted value that is not an integer, or that lies outside sp_Range to sp_UserChoice,
    // falls back to the requested style.
    const TSelectStyle newStyle = ok && v >= sp_Range && v <= sp_UserChoice ? TSelectStyle(v) : requested;

    applyVisibility(newStyle);
    // style_ is assigned last, so the size swap test and FOnStyleChange still see the old style in
    // style_. The layout gets newStyle explicitly.
    if (kt::selpnl::StyleChangeSwapsSize(style_, newStyle, useVertical_, Loading())) swapSize();
    layoutFor(newStyle);
    kt::EventArgs b;
    b.sender = this;
    b.x = style_;
    b.value = int(newStyle);
    FOnStyleChange(b);
    style_ = newStyle;
}

void TSelectPanel::applyVisibility(TSelectStyle style) {
    // The check box shows only in sp_UserChoice. The range and list panels are mutually exclusive.
    ChoiceBox->SetVisible(style == sp_UserChoice);
    const bool range = kt::selpnl::RangeInputVisible(style, ChoiceBox->Checked());
    RangePanel->SetVisible(range);
    ListPanel->SetVisible(!range);
}

bool TSelectPanel::Loading() const {
    if (loading_) return true;
    const TKtForm* form = kt::OwnerForm(this);
    // Loading also covers an owning form that is not yet created, not only the panel's own flag.
    return form && !form->Created();
}

void TSelectPanel::swapSize() {
    // While loading, the size is left alone so stored bounds are not swapped.
    if (Loading()) return;
    const int w = Width(), h = Height();
    // The current and the stored alternate size are exchanged, so a second swap restores the
    // first.
    SetBounds(Left(), Top(), otherWidth_, otherHeight_);
    otherWidth_ = w;
    otherHeight_ = h;
}

void TSelectPanel::sizeChoiceBox() {
    const QFontMetrics fm(ChoiceBox->font());
    // The width is the caption's advance plus 24 px for the box itself; the height is the font's
    // line height plus 2.
    ChoiceBox->SetBounds(ChoiceBox->Left(), ChoiceBox->Top(), fm.horizontalAdvance(hintWord_) + 24, fm.height() + 2);
}

void TSelectPanel::Layout() { layoutFor(style_); }

void TSelectPanel::layoutFor(TSelectStyle style) {
    // The SetBounds calls below can raise resize events that call Layout again; the guard makes
    // those nested calls return at once.
    if (inLayout_) return;
    inLayout_ = true;
    sizeChoiceBox();
    kt::selpnl::PanelMetrics m;
    m.width = Width();
    m.height = Height();
    m.captionHeight = QFontMetrics(font()).height();
    const QFontMetrics hint(ChoiceBox->font());
    m.hintWidth = hint.horizontalAdvance(hintWord_);
    m.hintHeight = hint.height();
    m.style = style;
    m.userChoice = userChoice_;
    const kt::selpnl::PanelGeometry g = kt::selpnl::LayoutPanel(m, useVertical_);
    // The computed geometry decides the check box's visibility here, after applyVisibility.
    ChoiceBox->SetVisible(g.choiceShown);
    if (g.choiceShown) {
        ChoiceBox->SetBounds(g.choiceBox.left(), g.choiceBox.top(), g.choiceBox.width(), g.choiceBox.height());
        ChoiceBox->raise();
    }
    // Both input panels share one rectangle; raising one decides which of them is in front.
    RangePanel->SetBounds(g.inputs.left(), g.inputs.top(), g.inputs.width(), g.inputs.height());
    ListPanel->SetBounds(g.inputs.left(), g.inputs.top(), g.inputs.width(), g.inputs.height());
    if (g.rangeInFront)
        RangePanel->raise();
    else
        ListPanel->raise();
    if (g.layoutRange) layoutRange(g.twoRowRange);
    if (g.layoutList) layoutList();
    inLayout_ = false;
}

void TSelectPanel::layoutRange(bool twoRows) {
    // The two-row layout uses the second word of each list and the one-row layout the first.
    const int entry = twoRows ? 1 : 0;
    kt::selpnl::RangeMetrics m;
    m.width = RangePanel->Width();
    m.height = RangePanel->Height();
    m.beginEditHeight = BeginEdit->Height();
    m.endEditHeight = EndEdit->Height();
    // EndLabel's size is taken before the captions change, so the metrics carry its size both
    // before and after.
    m.endLabelBefore = EndLabel->size();
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), entry));
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), entry));
    m.beginLabel = BeginLabel->size();
    m.endLabel = EndLabel->size();
    m.beginButtonWidth = BeginButton->Width();
    m.endButtonWidth = EndButton->Width();
    m.canOpenWin = canOpenWin_;
    const kt::selpnl::RangeGeometry g = twoRows ? kt::selpnl::LayoutTwoRow(m) : kt::selpnl::LayoutOneRow(m);
    BeginLabel->move(g.beginLabel);
    BeginEdit->SetBounds(g.beginEdit.left(), g.beginEdit.top(), g.beginEdit.width(), g.beginEdit.height());
    EndLabel->move(g.endLabel);
    EndEdit->SetBounds(g.endEdit.left(), g.endEdit.top(), g.endEdit.width(), g.endEdit.height());
    // The lookup buttons are moved only when they can be shown.
    if (canOpenWin_) {
        BeginButton->move(g.beginButton);
        EndButton->move(g.endButton);
    }
}

void TSelectPanel::layoutList() {
    const kt::selpnl::ListGeometry g =
        kt::selpnl::LayoutList(ListPanel->size(), ListView->Left(), ListButton->size(), DeleteButton->size());
    ListView->SetBounds(g.listView.left(), g.listView.top(), g.listView.width(), g.listView.height());
    ListButton->move(g.listButton);
    DeleteButton->move(g.deleteButton);
    ClearButton->move(g.clearButton);
}

void TSelectPanel::resizeEvent(QResizeEvent* e) {
    TGroupBox::resizeEvent(e);
    // The base class runs first so Width and Height are current when Layout reads them.
    Layout();
}

void TSelectPanel::changeEvent(QEvent* e) {
    TGroupBox::changeEvent(e);
    if (e->type() == QEvent::FontChange) Layout();
}

// ---- published values ----

void TSelectPanel::SetUseVertical(bool on) {
    // A vertical layout is accepted only in sp_Range; toggling it swaps to the alternate size and
    // lays out again.
    if (on == useVertical_ || style_ != sp_Range) return;
    useVertical_ = on;
    swapSize();
    Layout();
}

void TSelectPanel::SetUserChoice(bool on) {
    if (style_ != sp_UserChoice) return;
    // A check box may report the state change as a click itself; the panel reacts once.
    inUserChoice_ = true;
    // The guard is cleared before choiceBoxClick runs, so the explicit call does the work and
    // FOnTypeClick fires once.
    ChoiceBox->SetChecked(on);
    inUserChoice_ = false;
    choiceBoxClick();
}

void TSelectPanel::choiceBoxClick() {
    // A click outside sp_UserChoice, or one raised by SetUserChoice itself, is ignored.
    if (inUserChoice_ || style_ != sp_UserChoice) return;
    userChoice_ = ChoiceBox->Checked();
    // The layout runs before visibility is applied, so the panel shown next already has its
    // geometry.
    Layout();
    applyVisibility(style_);
    kt::EventArgs a;
    a.sender = this;
    FOnTypeClick(a);
}

bool TSelectPanel::IsRangeInput() const {
    return style_ == sp_Range || (style_ == sp_UserChoice && ChoiceBox->Checked());
}

void TSelectPanel::SetFocus() {
    TGroupBox::SetFocus();
    // When the list is the active input, focus goes on to the list view.
    if (!IsRangeInput()) ListView->SetFocus();
}

void TSelectPanel::applyWords() {
    // sp_UserChoice shows the two-row words; the other styles the one-row words until a layout
    // of the range says otherwise.
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
}

void TSelectPanel::SetBeginWords(TStrings* words) {
    // A null list is ignored. Only the first two entries are kept.
    if (!words) return;
    inWords_ = true;
    beginWords_->Assign(words->ToList().mid(0, 2));
    inWords_ = false;
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
    Layout();
}

void TSelectPanel::SetFinalWords(TStrings* words) {
    if (!words) return;
    inWords_ = true;
    finalWords_->Assign(words->ToList().mid(0, 2));
    inWords_ = false;
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
    Layout();
}

// Only the check box is resized; the rest of the panel keeps its layout.
void TSelectPanel::SetHintWord(const QString& word) {
    ChoiceBox->SetCaption(word);
    hintWord_ = word;
    sizeChoiceBox();
}

QList<QWidget*> TSelectPanel::hintChildren() const {
    return {ChoiceBox, BeginEdit, BeginButton, EndEdit, EndButton, ListView, ListButton, DeleteButton, ClearButton};
}

void TSelectPanel::applyChildHints() {
    const QStringList hints = childHints_->ToList();
    const QList<QWidget*> children = hintChildren();
    // Hints pair by index up to the shorter list. Extra hints are ignored, and children past the
    // last hint keep their current hint.
    for (int i = 0; i < children.size() && i < hints.size(); ++i) kt::AsControl(children.at(i))->SetHint(hints.at(i));
}

void TSelectPanel::SetChildHints(TStrings* hints) {
    if (!hints) return;
    childHints_->Assign(hints->ToList());
    applyChildHints();
}

void TSelectPanel::SetEditMask(const QString& mask) {
    editMask_ = mask;
    // OnChange is held back on both edits while their text is rewritten, so no change events fire.
    const QString remembered = BeginEdit->Text();
    BeginEdit->SetChangeSuppressed(true);
    EndEdit->SetChangeSuppressed(true);
    // BeginEdit is emptied before the mask is applied, so its text then is the mask's empty form.
    // CheckBounds uses that form through emptyMaskText_. The earlier text is then put back.
    BeginEdit->SetText(QString());
    BeginEdit->SetEditMask(mask);
    EndEdit->SetEditMask(mask);
    emptyMaskText_ = BeginEdit->Text();
    BeginEdit->SetText(remembered);
    BeginEdit->SetChangeSuppressed(false);
    EndEdit->SetChangeSuppressed(false);
}

void TSelectPanel::SetCanOpenWin(bool on) {
    if (on == canOpenWin_) return;
    canOpenWin_ = on;
    // The visibility of the three lookup buttons follows this flag, and a new layout places them.
    BeginButton->SetVisible(on);
    EndButton->SetVisible(on);
    ListButton->SetVisible(on);
    Layout();
}

void TSelectPanel::SetGlyphIndex(int index) {
    if (index == glyphIndex_) return;
    // The button reports a glyph it could not read itself (its error box) and keeps the index;
    // a number within the library's range that left no picture is such a glyph. Numbers past
    // the library are no error: the buttons show the number, as every glyph button does.
    bool failed = false;
    try {
        BeginButton->SetGlyphIndex(index);
        const int got = BeginButton->GlyphIndex();
        // Only BeginButton is tested. The other two buttons get the index BeginButton kept.
        failed = got > 0 && got <= kt::CurrentGlyphLibrary().GetMaxBmpID() && BeginButton->Glyph().isNull();
        if (!failed) {
            EndButton->SetGlyphIndex(got);
            ListButton->SetGlyphIndex(got);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        // On failure, all three buttons fall back to glyph 0 and glyphIndex_ keeps its old value.
        for (TF2Button* b : {BeginButton, EndButton, ListButton}) b->SetGlyphIndex(0);
        return;
    }
    glyphIndex_ = index;
}

bool TSelectPanel::SortListBox() const { return ListView->Model()->keepSorted(); }
void TSelectPanel::SetSortListBox(bool on) { ListView->Model()->setKeepSorted(on); }

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate rule) {
    // The rule looks at neighbours only, so it needs sorted rows.
    if (rule != cd_None) SetSortListBox(true);
    checkDuplicate_ = rule;
    ListView->Model()->setDuplicateRule(rule);
    // Existing duplicates are removed only while the list is the active input.
    if (!IsRangeInput()) RemoveDuplicates();
}

void TSelectPanel::RemoveDuplicates() { ListView->Model()->removeDuplicates(); }

int TSelectPanel::SortColumn() const { return ListView->Model()->sortColumn(); }
bool TSelectPanel::SortAscending() const { return ListView->Model()->ascending(); }

void TSelectPanel::ColumnHeaderClicked(int column) {
    auto* m = ListView->Model();
    // Clicking the current sort column reverses the order; any other column starts ascending.
    // sortNow applies the new order at once.
    if (column == m->sortColumn())
        m->setSortOrder(column, !m->ascending());
    else
        m->setSortOrder(column, true);
    m->sortNow();
}

TStrings* TSelectPanel::ColumnCaptions() const {
    // The cached string list is refreshed from the view on every call. The same panel-owned object
    // is returned each time.
    columnCaptions_->Assign(ListView->ColumnCaptions());
    return columnCaptions_;
}

void TSelectPanel::SetColumnCaptions(TStrings* captions) {
    // A null list clears all column captions.
    ListView->SetColumnCaptions(captions ? captions->ToList() : QStringList());
}

void TSelectPanel::SetEnabled(bool on) {
    TGroupBox::SetEnabled(on);
    // Enabling or disabling reaches every nested control, not only the direct children.
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) c->SetEnabled(on);
}

void TSelectPanel::SetShowHint(bool on) {
    TGroupBox::SetShowHint(on);
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) c->SetShowHint(on);
}

QList<QWidget*> TSelectPanel::DisabledGlyphTargets() const { return {ListButton, DeleteButton, ClearButton}; }

// ---- buttons ----

void TSelectPanel::lookupClick(QWidget* target) {
    // The target gets focus before the lookup request, then FOnOpenWinClick names it as sender and
    // the panel as target.
    kt::AsControl(target)->SetFocus();
    kt::SendLookupRequest(target);
    kt::EventArgs a;
    a.sender = target;
    a.target = this;
    FOnOpenWinClick(a);
}

void TSelectPanel::deleteClick() {
    kt::EventArgs a;
    a.sender = DeleteButton;
    // accept starts true. The handler clears it to keep the selected rows.
    a.accept = true;
    FOnDeleteClick(a);
    if (a.accept) ListView->DeleteRows(ListView->SelectedRows());
}

void TSelectPanel::clearClick() {
    // Rows are cleared without asking, and focus returns to the list before FOnClearClick fires.
    ListView->ClearRows();
    ListView->SetFocus();
    kt::EventArgs a;
    a.sender = ClearButton;
    FOnClearClick(a);
}

// ---- the exit check ----

void TSelectPanel::CheckBounds() {
    // Both edit texts and the panel's value, date, mask and discard settings go to
    // CheckPanelBounds. Its adjusted texts are written back.
    kt::PanelBoundSettings st;
    st.valueType = kt::PanelValueType(int(valueType_));
    st.dateType = kt::PanelDateType(int(dateType_));
    st.dateSign = dateSign_.toStdString();
    st.autoChangeDateSite = autoChangeDateSite_;
    st.editMask = editMask_.toStdString();
    st.emptyMaskText = emptyMaskText_.toStdString();
    st.discard = discard_.toStdString();
    st.useDiscard = useDiscard_;
    st.codePage = ListView->CodePage();
    const kt::PanelBoundResult r =
        kt::CheckPanelBounds(BeginEdit->Text().toStdString(), EndEdit->Text().toStdString(), st);
    const QString begin = QString::fromStdString(r.begin);
    const QString end = QString::fromStdString(r.end);
    // An edit is rewritten only when its text changed, so an unchanged edit raises no change
    // event.
    if (BeginEdit->Text() != begin) BeginEdit->SetText(begin);
    if (EndEdit->Text() != end) EndEdit->SetText(end);
}

void TSelectPanel::DoExit() {
    // The bound check runs before the group box's own exit handling.
    CheckBounds();
    TGroupBox::DoExit();
}
