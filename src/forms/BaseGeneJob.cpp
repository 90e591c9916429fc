// TfrmBaseGene: the job envelope every report job starts from: the three arrays asked from the
// class chain (environment settings, option captions, option values), their checks and the
// base's own slots (settings 1..9, the print date as the last option).
#include "forms/BaseGene.h"

#include "controls/DBLabel.h"
#include "controls/KtStdCtrls.h"
#include "lang/CodeConverter.h"
#include "lib/JobRecord.h"
#include "platform/SysUtil.h"

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

} // namespace

bool TfrmBaseGene::BuildJob() {
    // JobRecord is cleared first, so a build that fails at any step leaves no record behind.
    JobRecord = Variant();
    // The report lambda shows the problem's message and returns false, so each "return report(*p)"
    // ends the build.
    auto report = [this](const kt::JobProblem& p) {
        ShowFormattedMessage(Q(p.type), Q(p.number), QList<Variant>(p.args.begin(), p.args.end()));
        return false;
    };
    auto caption = [this](const QString& key, const QString& def) {
        QString text;
        GetLangText(u"TfrmBaseGene"_s, key, text, true, def);
        return text;
    };
    if (const auto p = kt::CheckJobCounts(EnvCount, OptionCount)) return report(*p);

    Variant env = Variant::Array(1, EnvCount);
    Variant info = Variant::Array(1, OptionCount);
    Variant values = Variant::Array(1, OptionCount);
    // The arrays are 1-based. Options of the derived classes fill 1..offset and the base's own
    // option comes last. For example, OptionCount 5 with BaseOptionCount 1 gives offset 4, and the
    // print date goes at index 5.
    const int offset = OptionCount - BaseOptionCount;

    // Each array is checked right after it is filled, in the order: captions, values, environment.
    if (!GetOptionInfo(info, offset)) return false;
    if (const auto p = kt::CheckJobArray(info, OptionCount, U(caption(u"sOption"_s, u"选择条件文字"_s))))
        return report(*p);
    if (!GetOptionValues(values, offset)) return false;
    if (const auto p = kt::CheckJobArray(values, OptionCount, U(caption(u"sOptionInf"_s, u"选择条件信息"_s))))
        return report(*p);
    if (!GetEnvSettings(env, EnvCount)) return false;
    if (const auto p = kt::CheckJobArray(env, EnvCount, U(caption(u"sEnvSetting"_s, u"环境设置"_s))))
        return report(*p);

    // Captions and values are converted from UI text to database text; the environment settings
    // are passed as they are.
    JobRecord = kt::AssembleJobRecord(env, KtConverter()->UIToDBText(info), KtConverter()->UIToDBText(values));
    return true;
}

bool TfrmBaseGene::GetEnvSettings(Variant& env, int count) {
    kt::JobIdentity id;
    id.programCode = U(ProgramCode);
    id.companyId = U(CompanyID);
    id.userId = U(UserID);
    id.dbName = U(DbName);
    id.jobKind = U(JobKind);
    const Variant base = kt::BaseEnvSettings(id, count, OptionCount, kt::Now());
    try {
        // Only slots 1..9 are copied from the base settings. Any exception from the copy is
        // recorded and fails the build.
        for (int i = 1; i <= 9; ++i) env.at(i) = base.at(i);
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    }
    return true;
}

bool TfrmBaseGene::GetOptionInfo(Variant& info, int offset) {
    // Every built job asks the module for its preview; report design and web report clear it.
    RunFlag = true;
    try {
        // Each caption entry pairs the label text with the name of the control it describes.
        info.at(offset + BaseOptionCount) =
            Variant::ArrayOf({Variant(U(lblToday->Caption())), Variant("edPrintDate")});
    } catch (const std::exception&) {
        ShowCodedMessage(u"E;000030;"_s + GetMessageText(u"I"_s, u"000011"_s));
        return false;
    }
    return true;
}

bool TfrmBaseGene::GetOptionValues(Variant& values, int offset) {
    try {
        // The print date value is built from the edit text, the form's date type and its date
        // separator. A failure shows a coded error and fails the build.
        values.at(offset + BaseOptionCount) =
            Variant(kt::PrintDateOptionValue(U(edPrintDate->Text()), DateType(), U(DateSeparator())));
    } catch (const std::exception&) {
        ShowCodedMessage(u"E;000030"_s);
        return false;
    }
    return true;
}
