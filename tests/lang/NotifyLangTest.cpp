// The grid and the recipients dialog under a Big5 interface and with the English files.
#include "LangTestSupport.h"
#include "TestSupport.h"

#include "controls/Aligrid.h"
#include "controls/KtClasses.h"
#include "controls/KtForm.h"
#include "controls/KtIdents.h"
#include "controls/KtStdCtrls.h"
#include "forms/KtNotify.h"
#include "forms/PortalUser.h"
#include "lang/CodeConverter.h"
#include "lib/FormLogic.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using langtest::CodePages;

namespace {

// Traditional characters of a source text, as the language library gives them.
QString Big5Of(TKtForm* f, const QString& gb) {
    // Asks the form's own converter for the interface form of a source text, so expected values
    // come from the same library the form converts with rather than from fixed strings.
    const QString t = f->KtConverter()->ToUIText(gb);
    // If the converter handed the text back unchanged, every comparison built on this helper would
    // hold with no conversion at all; this check makes such a run fail.
    EXPECT_NE(t, gb) << gb.toStdString();
    return t;
}

} // namespace

TEST(GridCodePage, Big5InterfaceConvertsCellsHintsListsAndFonts) {
    // The first page, 950, is the interface page under which this file expects traditional
    // characters; the object lives until the test returns.
    CodePages pages("950", "936", 936);
    auto* form = kt::CreateForm<TKtForm>();
    auto* g = form->Create<TStringAlignGrid>(form, u"grid"_s);
    g->SetColCount(2);
    g->SetRowCount(3);
    g->SetCells(0, 0, u"类型"_s);
    g->SetCells(1, 0, u"邮件"_s);
    g->SetCells(0, 1, u"系统用户"_s);
    g->SetCells(1, 2, u"手机号码"_s);
    g->SetCellHint(1, 1, u"邮箱地址"_s);
    g->Column(0)->SetHint(u"[F2]系统用户开窗"_s);
    // Entry 1 mixes digits, Latin letters and Chinese; the check below compares it with the
    // converter's output for the whole string.
    g->Column(0)->List()->Assign(QStringList{u"1.系统用户"_s, u"5.Portal用户"_s});
    g->RowPart(2, true)->List()->Assign(QStringList{u"类型"_s});
    // These pointers are taken before ConvertTexts, so the loop below checks that the font objects
    // already handed out for a cell part, a row part and a column are the ones that change,
    // alongside the grid's own font.
    TFont* cellFont = g->CellPart(0, 1, true)->Font();
    TFont* rowFont = g->RowPart(1, true)->Font();
    TFont* colFont = g->Column(1)->Font();
    // The form is never shown here, so the conversion is started directly.
    form->ConvertTexts();
    // One cell is compared with a fixed traditional string, independent of the converter; the
    // others go through Big5Of.
    EXPECT_EQ(g->Cells(0, 0), u"類型"_s);
    EXPECT_EQ(g->Cells(1, 0), Big5Of(form, u"邮件"_s));
    EXPECT_EQ(g->Cells(0, 1), Big5Of(form, u"系统用户"_s));
    EXPECT_EQ(g->Cells(1, 2), Big5Of(form, u"手机号码"_s));
    EXPECT_EQ(g->CellHint(1, 1), Big5Of(form, u"邮箱地址"_s));
    EXPECT_EQ(g->Column(0)->Hint(), Big5Of(form, u"[F2]系统用户开窗"_s));
    EXPECT_EQ(g->Column(0)->List()->Strings(1), Big5Of(form, u"5.Portal用户"_s));
    EXPECT_EQ(g->RowPart(2, false)->List()->Strings(0), u"類型"_s);
    for (TFont* f : {cellFont, rowFont, colFont, g->Font()}) {
        EXPECT_EQ(f->Charset(), kt::CHINESEBIG5_CHARSET);
        EXPECT_EQ(f->Name(), u"SimSun"_s);
    }
    // Converted once per form.
    form->ConvertTexts();
    EXPECT_EQ(g->Cells(0, 0), u"類型"_s);
    form->Destroy();
}

TEST(GridCodePage, RecipientsDialogInTraditionalCharacters) {
    CodePages pages("950", "936", 936);
    // No ConvertTexts call follows: the dialog's header cells, hint and offered type are expected
    // to be converted already, right after creation.
    auto* d = kt::CreateForm<TfrmNotify>(nullptr, u"N"_s, QString());
    EXPECT_EQ(d->grReceive->Cells(2, 0), Big5Of(d, u"手机号码"_s));
    EXPECT_EQ(d->grReceive->Cells(4, 0), u"類型"_s);
    EXPECT_EQ(d->OfferedType(), Big5Of(d, u"1.系统用户"_s));
    EXPECT_EQ(d->grReceive->Column(0)->Hint(), Big5Of(d, u"[F2]系统用户开窗"_s));
    // A recipient of the offered type keeps its type through the converted text.
    d->LoadRecipients(u"<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"A\" Name=\"\" Type=\"1\" Msg=\"YNN\"/></Root>"_s);
    // The type column of row 1 shows the converted offered-type text for Type="1".
    EXPECT_EQ(d->grReceive->Cells(4, 1), d->OfferedType());
    // Writing back gives exactly the loaded XML, Type="1" included, with no traditional text in
    // it.
    EXPECT_EQ(d->RecipientsText(),
              u"<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"A\" Name=\"\" Type=\"1\" Msg=\"YNN\"/></Root>"_s);
    d->Destroy();
}

TEST(GridLanguageFiles, EnglishFilesReachHeadersTypesAndThePicker) {
    // Page 437 with .Lng files placed under MultiLanguage/ENG in pages.dir: here the texts are
    // expected from those files, not from the converter.
    CodePages pages("437", "936", 936);
    namespace fs = std::filesystem;
    const fs::path eng = fs::path(pages.dir) / "MultiLanguage" / "ENG";
    fs::create_directories(eng);
    // Only the dialog's and the picker's files are copied, each named after its form's class.
    for (const char* f : {"TfrmNotify.Lng", "TfrmPortalUser.Lng"})
        fs::copy_file(fs::path(kttest::DataDir()) / "MultiLanguage" / "ENG" / f, eng / f);
    auto* d = kt::CreateForm<TfrmNotify>(nullptr, u"Y"_s, u"http://127.0.0.1:1/x"_s);
    EXPECT_EQ(d->Caption(), u"Recipients"_s);
    const QStringList headers{u"User"_s, u"Name"_s, u"Mobile"_s, u"Mail address"_s,
                              u"Type"_s, u"Msg"_s,  u"SMS"_s,    u"Mail"_s};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(d->grReceive->Cells(c, 0), headers[c]);
    EXPECT_EQ(d->grReceive->Column(0)->Hint(), u"[F2]ERP users"_s);
    EXPECT_EQ(d->btnOk->Caption(), u"OK"_s);
    EXPECT_EQ(d->OfferedType(), u"5.Portal user"_s);
    // The type pick list of row 1 offers only that one entry.
    EXPECT_EQ(d->grReceive->ListOf(4, 1)->ToList(), QStringList{u"5.Portal user"_s});
    d->LoadRecipients(QString::fromStdString(kt::DefaultRecipientsXml("796")));
    EXPECT_EQ(d->grReceive->Cells(4, 1), u"5.Portal user"_s);
    EXPECT_EQ(d->RecipientsText(), QString::fromStdString(kt::DefaultRecipientsXml("796")));
    EXPECT_EQ(d->grReceive->FontOf(0, 1), nullptr); // no part font: the grid's (Tahoma) font paints
    EXPECT_EQ(d->grReceive->Font()->Name(), u"Tahoma"_s);

    // The picker: its columns from its own file, its title the dialog's.
    QStringList columns;
    QString title;
    // PickPortalUser does not return while the picker is modal, so this zero-delay timer runs
    // inside that loop: it finds the modal picker among the top-level widgets, records its first
    // two header cells and its caption, then cancels it.
    QTimer::singleShot(0, d, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrmPortalUser*>(w); p && p->InModal()) {
                columns << p->grUser->Cells(0, 0) << p->grUser->Cells(1, 0);
                title = p->Caption();
                p->SetModalResult(kt::mrCancel);
            }
    });
    std::pair<QString, QString> chosen;
    // The cancel makes PickPortalUser return false; chosen is not checked.
    EXPECT_FALSE(PickPortalUser(d, {{u"P1"_s, u"Ann"_s}}, chosen));
    EXPECT_EQ(columns, (QStringList{u"User ID"_s, u"User name"_s}));
    EXPECT_EQ(title, u"Recipients"_s);
    d->Destroy();
    langtest::Pump();
}
