#pragma once
// Identity and small computations of the condition forms that need no widget: the program code
// taken from the module's file name, the help topic, the user rights record, the run key and
// main table name of an immediate run, the web report address, the default notification
// recipients and the default captions of the category settings.
#include "platform/Variant.h"

#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace kt {

// A library module: the file name's extension is ".dll" or ".so" (any case): the plug-in is a
// ".so" on this platform.
bool IsLibraryModule(std::string_view moduleFileName);

// The upper-case program code from a module path: the leading characters of the file name
// (extension included), as many as its length less the extension's (dot included) less 1 for a
// library or less 2 for an executable, but at least 6.
// "ABCR07C.dll" -> "ABCR07", "AB.dll" -> "AB.DLL", "Wclr31C.so" -> "WCLR31".
std::string ProgramCodeFromModule(std::string_view moduleFileName);

// The help call of F1: system prefix (characters 1..3) and topic; nullopt when the program code
// has no help (the examined character is neither "B" nor "R", or the code is too short).
// "ABCR07" -> {"ABC", "12070000"}.
struct HelpTopic {
    std::string system;
    std::string topic;
};
std::optional<HelpTopic> HelpTopicFor(std::string_view programCode);

// The user rights record the server's GetPower answers (elements 1..5 are read).
struct UserRights {
    std::string field1;          // element 1, field 1
    bool field2 = false;         // field 2 is "Y"
    bool field3 = false;         // field 3 is "Y"
    std::string flags;           // field 4
    bool rightFlag7 = false;     // character 7 of field 4 is not "N" (missing counts as "N")
    bool rightFlag8 = false;     // character 8 likewise
    std::string field5, field6;  // fields 5 and 6
    std::string element2, element3;
    std::string rightsLimits;    // element 4 #3 element5[0] #3 element5[1] #3 ... element5[N] #3
};
// Fails (nullopt, `error` set) when the record is no array holding elements 1..5 or element 5
// is not a counted list; a form then keeps no partial rights.
std::optional<UserRights> ParseUserRights(const Variant& record, std::string* error = nullptr);

// The run key of an immediate run: the first eight characters of the job number + "0001".
std::string RunKey(std::string_view jobNo);
// The report's main table on the web report site: program code, job number, run key and
// extension name joined without separator.
std::string MainTableName(std::string_view programCode, std::string_view jobNo, std::string_view extName);

// Culture of the web report site for the user-interface code page: "437" en, "936" zh-CHS,
// anything else zh-CHT.
std::string WebCulture(std::string_view uiCodePage);

struct WebReportRequest {
    std::string siteUrl;
    std::string userId, companyId, dbName;
    std::string uiCodePage;
    std::string programCode;
    std::string extName;
    std::string jobNo;
    std::string sendKey; // now as "YYYYMMDDHHMMSS"
};
// siteUrl + "/Server/ReportView.aspx?" + the query pairs joined by "&" (no escaping: the site
// reads them as written).
std::string WebReportAddress(const WebReportRequest& request);

// The recipients text that names the submitting user alone (portal type "5", message channel
// only). The user ID is escaped for an XML attribute.
std::string DefaultRecipientsXml(std::string_view userId);

// Default captions of the category settings SYS007..SYS010 (any case) when the company has no
// value; "" for other names. With the English data code page "437" the first three are
// "Inv.Cate.1".."Inv.Cate.3" and SYS010 is "Inv.Cate.4" (see docs/ARCHITECTURE.md).
std::string CategoryDefaultCaption(std::string_view settingName, std::string_view dataCodePage);

// ---- Required-field lists -------------------------------------------------------------------

// One item of a required list: name [";" flag [";" part]], flag "Y"/"N", part 0..3 for select
// panels (0 all three parts, 1 begin edit, 2 end edit, 3 list).
struct RequiredItem {
    std::string name;
    bool tested = true;        // flag is not "N" (any case)
    std::optional<int> part;   // present when the item names a part (it is then only coloured)
    int colourPart() const { return part && *part >= 0 && *part <= 3 ? *part : 0; }
};
RequiredItem ParseRequiredItem(std::string_view item);
// Items split at ",", trimmed, empty ones skipped.
std::vector<RequiredItem> ParseRequiredList(std::string_view list);
// Whether CheckRequiredFields tests the item for emptiness: no part number and flag not "N".
bool RequiredItemIsTested(const RequiredItem& item);

// The non-empty parts joined by ",".
std::string JoinRequiredParts(const std::vector<std::string>& parts);

// The scheduling form's merge: keeps from `current` every entry whose control name `keep`
// accepts (a name already kept is skipped), then appends `given`. Entries are kept whole
// (with their ";flag;part").
std::string MergeRequiredList(std::string_view current, std::string_view given,
                              const std::function<bool(const std::string& name)>& keep);

} // namespace kt
