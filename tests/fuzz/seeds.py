"""Writes the seed inputs of the fuzz targets into corpus/<target>/ (run once; the files are
committed). Inputs that once found a fault are named fault-*: keep them. Inputs a fuzz run found
are copied into the corpus by hand under a name that says what they hold."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "outside_server", "pyclient"))
from reportdesk import Date, Int, Null, VArray, pack  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "outside_server", "pyclient"))
import client_test  # noqa: E402

DATA = os.path.join(HERE, "..", "..", "data")


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


one_off, periodic = pack(client_test.one_off()), pack(client_test.periodic())
values = {
    "one-off-job": one_off,
    "periodic-job": periodic,
    "hello": pack(["HELLO", 1, "ReportDeskS.dmReportDesk", "KT1.Nzk2.U0RUZXN0NjA.1999999999." + "0" * 64]),
    "call": pack(["CALL", "Request", 0, VArray.of([client_test.one_off()]), VArray.of([0])]),
    "kinds": pack([None, Null(), True, 7, -1, 1.5, Date(1.0), Int("Int8", -3), Int("UInt8", 200), Int("Int16", 258),
                   Int("UInt16", 65535), Int("UInt32", 4000000000), Int("Int64", -2), "ab", b"\x00\xff",
                   VArray([(1, 2), (0, 1)], [1, 2, 3, 4])]),
    # Faults found earlier: bounds whose count overflows 32 bits, a high bound of 2^31-1, an
    # empty first dimension beside a huge second one.
    "fault-empty-first-dim-2pow31": bytes.fromhex("950200ff00ce7fffffff"),
    "fault-bounds-min-max": bytes.fromhex("950200ffd280000000ce7fffffff"),
    "fault-high-bound-max": bytes.fromhex("9501ce7ffffffece7fffffffc0c0"),
    "fault-empty-by-2pow31-minus-2": bytes.fromhex("950200ff00ce7ffffffe"),
    "fault-welcome-nan": pack(["WELCOME", 1, "ReportDeskS.dmReportDesk", float("nan")]),
    "fault-update-status-date-max": pack(["CALL", "UpdateStatus1", 0,
                                          VArray.of(["20240305000001", "x", VArray([(2147483646, 2147483647)], [None, 1])]),
                                          VArray.of([])])
}
for name, v in values.items():
    put("variantpack", name, v)
    put("frame", name, frame(v))
put("frame", "two-frames", frame(values["hello"]) + frame(values["call"]))
put("frame", "truncated", frame(values["hello"])[:7])
put("frame", "oversized", b"\x7f\xff\xff\xff")

put("jobrecord", "one-off-job", one_off)
put("jobrecord", "periodic-job", periodic)
nine = client_test.one_off()
nine.elements[0] = VArray([(1, 9)], nine.elements[0].elements[:9])
nine.elements[0].elements[1] = 9
put("jobrecord", "fault-periodic-without-setting-10",
    pack(VArray.of([VArray([(1, 9)], ["WCLR31", 9, 3, "SDTest60", "796", "DEMO", Date(45356.5), "X", "r"]),
                    client_test.options()[0], client_test.options()[1]] + client_test.periodic().elements[3:])))
empty_text = client_test.one_off()
empty_text.elements[2].elements[0] = ""
put("jobrecord", "empty-text-value", pack(empty_text))
huge = client_test.one_off()
huge.elements[2].elements[0] = "X"
raw = pack(huge).replace(pack("X"), bytes.fromhex("950200ff00ce7ffffffe"))
put("jobrecord", "fault-empty-dim-option-value", raw)
date_max = client_test.one_off()
date_max.elements[0].elements[10] = "X"
put("jobrecord", "fault-setting-high-bound-max", pack(date_max).replace(pack("X"), bytes.fromhex("9501ce7ffffffece7fffffffc0c0")))

put("ini", "plain", "[Section]\nKey=Value\n; comment\nnumber=12\n[section]\nkey=second\n")
put("ini", "registry", "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=/opt/ktq\nProfileType=0\n"
    "[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=/x/libReportDeskS.so\nFactory=CreateReportDesk\n")
put("ini", "odd", "\xef\xbb\xbf[ a ]\n=x\nk\n[\n]=]\n[b]]\nk==v\r\n")

client_ini = ("[Server Information]\nComputerName=10.0.0.5;10.0.0.6;\nServerPort=211\nServerCAFile=ca.pem\n"
              "[CodePage]\nUICodePage=950\nDBCodePage=936\n[WorkDLLPath]\nPath1=\\C_PKG\nPath2=/abs\n"
              "[Client Components]\nLangType=CHT\n")
server_ini = ("[DataBase]\nMainDBAlias=erp\nMainDBUser=sa\nMainDBPassword=4B5453\nMainDBType=ORACLE\n"
              "[DBPasswordCtrl]\nComputerName=srv\nServerPort=212\nClientSocketPort=x\n")
put("helmsway", "both", client_ini + "\x00" + server_ini)
put("helmsway", "no-server", "[Server Information]\nComputerName=\n\x00")

F, E, L = "\x03", "\x04", "\x05"
put("condtext", "lines", "sp_Range" + F + "A" + F + "B\r\nsp_Discrete" + F + "a\x01x" + E + "b" + E +
    "\r\nsp_UserChoice" + F + "True" + F + "1" + F + "9\r\nsp_UserChoice" + F + "False" + F + "c" + E + "\r\n")
put("condtext", "items", "ed01.text;sp02.style; sp03 . value ;;x;")

R = "\x03"
single = R.join(["1", "edPrintDate", "Y", "-1", "1", "2", "0", "D", "1"])
rng = R.join(["0", "sp03", "Y", "0", "1", "1", "0", "Y", "0", "0", "0", "-1", "D", "3"])
weekly = pack(VArray.of([1, VArray.of([2, 1])]))
put("daterules", "weekly-two-rules", "20240305\x00" + weekly.decode("latin-1") + "\x00" + single + "\x00" + rng)
put("daterules", "monthly-by-weekday", b"20240131\x00" + pack(VArray.of([2, VArray.of([1, 1, 4, 5])])) +
    b"\x00" + single.encode())
put("daterules", "fault-week-count-400000000",
    "20240305\x00" + weekly.decode("latin-1") + "\x00" + R.join(["1", "edPrintDate", "Y", "400000000", "0", "0", "0", "D", "1"]))

put("dates", "kind1", "\x01/\x002024/03/05")
put("dates", "kind3-dot", "\x03.\x0005.03.2024")
put("dates", "kind5", "\x05/\x00113/03/05")
put("dates", "fault-era-year-huge", "\x04/\x002147483647/01/01")
put("dates", "fault-multichar-separator", "\x01--\x002024--03--05")
put("dates", "fault-multichar-separator-stored", "\x01--\x0020240305")
put("dates", "era-kind5-cjk-separator", "\x05年\x0020240305")

put("codedmessage", "plain", "E;000038;a;b\x00%s and %d\x00x\x005")
put("codedmessage", "formats", "I;-000004;1\x00%1:s %0:s %-8.3s|%5d|%.4x|%e|%n\x00a\x00b\x00c\x00-42\x00255\x001e5\x001234567.5")
put("codedmessage", "fault-star-width-huge", "W;000001\x00[%*d]\x002000000000\x007")
put("codedmessage", "fault-star-width-int-min", "W;000001\x00[%*s]\x00-2147483648\x00x")

put("codepage", "gbk", b"\x00" + "工单 生产计划".encode("gbk"))
put("codepage", "big5", b"\x01" + "工單 生產計劃".encode("big5"))
put("codepage", "cp437", b"\x02M\x81nchen")
put("codepage", "broken", b"\x00\x81\xfe\x80\xff")

for name in sorted(os.listdir(os.path.join(DATA, "MultiLanguage", "ENG"))):
    text = open(os.path.join(DATA, "MultiLanguage", "ENG", name), "rb").read()
    put("xml", name, text)
    put("langfile", name, text)
put("xml", "gb-header", '<?xml version="1.0" encoding="GB2312"?><r a="1">x</r>'.encode())
put("xml", "dtd", b'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY e "v">]><r>&e;</r>')
put("langfile", "rules", '<frmRules><lv Columns_1.Caption="Time" Items_0.Caption="A"/>'
    '<cbo Items_3="three"/><tree Items_1.Text="N"/><sl Items_0.Caption="R"/><lbl Caption="L"/></frmRules>')
put("langfile", "fault-items-50000000", '<frmRules><cbo Items_50000000="x"/></frmRules>')

put("strings", "fault-replace-grows", "aab\x00ab\x00bbaa")
put("strings", "line-breaks", "a\r\nb\r\n\x00\r\n\x00")
put("strings", "fields", "a;b;;c\x00;\x00")

# Recipients texts: the first byte chooses the offered type (system, portal, none).
DEFAULT_TEXT = '<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="796" Name="" Type="5" Msg="YNN"/></Root>'
put("recipients", "default", "\x01" + DEFAULT_TEXT)
put("recipients", "two-rows", '\x00<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="796" Name="测试" '
    'Mob="13800000796" Mail="a@b.example" Type="1" Msg="YYY"/><R2 ID="LIWEI" Name="李伟" Type="1" Msg="NNY"/></Root>')
put("recipients", "gap-and-escapes", '\x02<Root><R1 ID="a&amp;b" Name="x&#10;y" Msg="NYN"/><R3 ID="z"/></Root>')
put("recipients", "nobody", "\x00N")
put("recipients", "portal-reply", '\x00<Response><Status code="0" Description=""/><Record><Field name="Id" '
    'value="796"/><Field name="Name" value="测试"/></Record></Response>')
