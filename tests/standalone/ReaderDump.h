#pragma once
// What the configuration readers of one build make of the installation they find: one
// "name=value" line per value. The test program prints it with the package readers, the probe
// beside it with the standalone ones, so the two can be compared line by line.
#include "lib/HelmswayINI.h"

#include <sstream>
#include <string>

namespace standalone_test {

inline std::string DumpReaders() {
    std::ostringstream out;
    const kt::THelmswayIniC c;
    out << "C.LangType=" << c.LangType() << "\nC.UICodePage=" << c.UICodePage() << "\nC.DBCodePage="
        << c.DBCodePage() << "\nC.ProductVersion=" << c.ProductVersion()
        << "\nC.CreateGifBeforeSendEF=" << c.CreateGifBeforeSendEF() << "\nC.AutoCheckNewMsg=" << c.AutoCheckNewMsg()
        << "\nC.CheckInterval=" << c.CheckInterval() << "\nC.PopupMsg=" << c.PopupMsg()
        << "\nC.LoginCheck=" << c.LoginCheck() << "\nC.Servers=" << c.Servers().debugString() << "\n";
    for (const std::string& dir : c.WorkDLLPaths()) out << "C.WorkDLLPath=" << dir << "\n";
    const kt::THelmswayIniS s;
    const kt::Variant& d = s.DBSettings();
    for (int r = d.lowBound(1); r <= d.highBound(1); ++r)
        for (int col = d.lowBound(2); col <= d.highBound(2); ++col)
            out << "S.DBSettings[" << r << "," << col << "]=" << d.at(r, col).debugString() << "\n";
    out << "S.SystemControlAddress=" << s.SystemControlAddress()
        << "\nS.OtherSystemControlAddress=" << s.OtherSystemControlAddress() << "\nS.DBKind=" << s.DBKind()
        << "\nS.UICodePage=" << s.UICodePage() << "\n";
    return out.str();
}

} // namespace standalone_test
