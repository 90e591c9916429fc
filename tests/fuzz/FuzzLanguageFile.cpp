// Language files applied to a form: the input is the file's text. The form holds what the
// files address: a panel with a button, a combo box's lines, a list view's items and columns,
// a select list, a tree and a label.
#include "FuzzSupport.h"

#include "controls/KtForm.h"
#include "controls/KtListView.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "controls/LanguageController.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "fuzz_langfile";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* a = new QApplication(argc, argv); // lives as long as the process
    return *a;
}

TKtForm* makeForm() {
    auto* form = kt::CreateForm<TKtForm>();
    form->setObjectName(u"frmRules"_s);
    auto* pnl = form->Create<TPanel>(form, u"pnl"_s);
    form->Create<TButton>(pnl, u"btnOK"_s)->SetCaption(u"确定"_s);
    form->Create<TComboBox>(form, u"cbo"_s)->Items()->Assign(QStringList{u"一"_s, u"二"_s});
    auto* lv = form->Create<TListView>(form, u"lv"_s);
    lv->SetColumns({{u"名称"_s}, {u"时间"_s, Qt::AlignRight}});
    lv->AddItem(u"a1"_s);
    lv->AddItem(u"a2"_s);
    auto* sl = form->Create<TSelListView>(form, u"sl"_s);
    sl->AddRow({u"r0"_s, u"x"_s});
    auto* tree = form->Create<QTreeWidget>(form, u"tree"_s);
    new QTreeWidgetItem(tree, QStringList{u"n0"_s});
    form->Create<TLabel>(form, u"lbl"_s)->SetCaption(u"标签"_s);
    return form;
}

} // namespace

// fontconfig keeps caches that the offscreen platform never frees: not ours to report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    app();
    TKtForm* form = makeForm();
    TKtLangController lc;
    lc.XMLLines()->SetText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    try {
        lc.SetActive(true);
        lc.LoadComponent(form);
    } catch (const LanguageControllerError&) {
    }
    form->Destroy();
    return 0;
}
