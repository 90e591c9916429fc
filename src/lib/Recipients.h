#pragma once
// The recipients text of a job ("N", or <Root> holding R1, R2 ... with ID, Name, Mob, Mail, Type
// and Msg), read into and written from the eight cells of a recipients grid row, and the portal
// web service's request and reply for its user list.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kt {

// The cells of one grid row: recipient code, name, mobile, mail, type text ("1.系统用户"), and
// the three channels message, SMS, mail ("Y", "N" or "" for untouched).
using RecipientCells = std::array<std::string, 8>;

// Reads a recipients text. `offeredType` is the one type text the dialog offers; a Type whose
// code is not its first character leaves the type cell empty. Rows follow R1 ... Rn, n being the
// number of R elements of the root; a missing Rb gives an empty row. The result has at least one
// row (a text that is not XML, such as "N", gives one empty row).
std::vector<RecipientCells> ReadRecipients(std::string_view text, std::string_view offeredType);

// Writes the rows whose code is not empty as R1, R2 ...; "N" when there is none. A check cell
// reads "Y" only when it holds "Y".
std::string WriteRecipients(const std::vector<RecipientCells>& rows);

// The portal's locale for a system code page: "936" zh_CN, "950" zh_TW, any other ch_US.
std::string PortalLocale(std::string_view systemCodePage);

// The request text of PORTAL.getAllUser (one line; the password is always empty). User and
// company are escaped for an attribute value.
std::string PortalUserRequest(std::string_view userId, std::string_view companyId, std::string_view locale);

struct PortalUserReply {
    enum Outcome { NoReply, Failed, Users };
    Outcome outcome = NoReply;
    std::string description;                               // Failed: what the service said
    std::vector<std::pair<std::string, std::string>> users; // Users: [Id, Name] in reply order
};

// Reads the service's reply: empty text -> NoReply; a Status whose code is not "0" -> Failed
// with the Description; a reply without a Status carrying a code (or not XML at all) -> Failed
// too, with a description saying so; otherwise the Records' Id and Name fields.
PortalUserReply ReadPortalUserReply(std::string_view reply);

// The message boxes of a failed portal call.
std::string PortalCallErrorText(std::string_view error, std::string_view reply);
std::string PortalStatusErrorText(std::string_view description);

} // namespace kt
