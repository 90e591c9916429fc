"""Submits one-off and periodic jobs and condition schemes to a real reportdeskd through the
client in reportdesk.py, which follows only docs/WIRE.md and docs/SERVER.md.

usage: client_test.py REPORTDESKD"""
import os
import subprocess
import sys
import tempfile
import time

from reportdesk import Connection, Date, Fault, Null, VArray, issue_ticket

DESK = "ReportDeskS.dmReportDesk"
USER, COMPANY = "796", "SDTest60"
results = []


def check(name, condition, detail=""):
    results.append(condition)
    print("%s %s%s" % ("ok  " if condition else "FAIL", name, (": " + str(detail)) if detail and not condition else ""))


def settings(kind, run_choice, planned):
    # Settings 1..14 (docs/SERVER.md, "The job record"); setting 2 is their count, 3 the options'.
    return VArray([(1, 14)], ["WCLR31", 14, 3, COMPANY, USER, "DEMO", Date(45356.5), "WCLR31S.Class1",
                              kind, run_choice, planned, "", 3, ""])


def options():
    captions = VArray([(1, 3)], [VArray.of(["工厂", "ed01"]), VArray.of(["工作中心", "sp02"]),
                                 VArray.of(["日期", "sp03"])])
    values = VArray([(1, 3)], ["01", VArray.of(["\x04", "WC-ASSY", "WC-TEST"]),
                               VArray.of(["\x04", "20240101", "20240131"])])
    return captions, values


def one_off():
    captions, values = options()
    return VArray.of([settings("R", 2, Date(47862.9375)), captions, values])


def periodic():
    captions, values = options()
    # Weekly: every 1 week on Monday (weekday 1), at 06:30, from 2031-01-06 without end.
    period = VArray.of(["Y", "06:30", VArray.of([1, VArray.of([1, 1])]), VArray.of(["20310106", 0])])
    # One range rule on option 3: begin = first day of the run date's month, end = run date - 1 day.
    rule = "\x03".join(["0", "sp03", "Y", "0", "1", "1", "0", "Y", "0", "0", "0", "-1", "D", "3"])
    rules = VArray.of([1, rule])
    return VArray.of([settings("r", 2, Date(47853.270833)), captions, values, period, rules])


def main():
    daemon = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        key = os.path.join(tmp, "ticket.key")
        with open(os.open(key, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("a-secret-of-this-test\n")
        port_file = os.path.join(tmp, "port")
        proc = subprocess.Popen([daemon, "--port", "0", "--port-file", port_file, "--database",
                                 os.path.join(tmp, "jobs.db"), "--ticket-key-file", key, "--runner", "off"])
        try:
            for _ in range(600):
                if os.path.exists(port_file):
                    break
                time.sleep(0.05)
            port = int(open(port_file).read())
            secret = open(key).read().strip()
            run(port, secret)
        finally:
            proc.terminate()
            proc.wait(30)
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


def run(port, secret):
    c = Connection("127.0.0.1", port, DESK, issue_ticket(secret, USER, COMPANY))
    check("WELCOME names the class", c.class_name == DESK, c.class_name)

    number, _ = c.call("Request", one_off())
    check("a one-off job gets a 14-digit number", isinstance(number, str) and len(number) == 14 and number.isdigit(),
          (number, c.call("ErrorDescript")[0]))
    number2, _ = c.call("Request", periodic())
    check("a periodic job gets a number", isinstance(number2, str) and len(number2) == 14,
          (number2, c.call("ErrorDescript")[0]))
    check("numbers increase", number2 > number, (number, number2))

    other = one_off()
    other.elements[0].elements[4] = "someone-else"
    answer, _ = c.call("Request", other)
    reason, _ = c.call("ErrorDescript")
    check("a job for another user is refused", answer == "ERROR" and "someone-else" in reason, (answer, reason))

    status, _ = c.call("UpdateStatus1", number, "printed", "")
    check("UpdateStatus1 with an empty date means now", status is None, status)

    scheme = VArray.of(["月报", USER, "20240305", "WCLR31", "ed01.text;", "01\r\n", False])
    saved, back = c.call("InsertConTable", scheme, by_ref=[0])
    check("a scheme is saved", saved == "", saved)
    check("by-reference values come back", len(back) == 1 and back[0].elements[0] == "月报", back)
    rows, _ = c.call("LoadTable", VArray.of([USER, "WCLR31"]), "NCONDITION", "CREATE_DATE")
    check("LoadTable lists the scheme under the field names",
          rows.bounds == [(0, 1)] and rows[0][0] == "NCONDITION" and rows[1][0] == "月报", rows)
    power, _ = c.call("GetPower", VArray.of(["DEMO", USER, "WCLR31", ""]))
    check("GetPower answers default rights", power[0] == "N" and power[1] == ",Y,Y,YYYYYYYY,,", power)
    try:
        c.call("LoadTable", VArray.of(["someone-else", "WCLR31"]))
        check("another user's schemes are refused", False)
    except Fault as f:
        check("another user's schemes are refused", f.code == 1, f)
    c.close()

    for what, ticket in [("no ticket", Null()), ("a forged ticket", issue_ticket("wrong", USER, COMPANY)),
                         ("an expired ticket", issue_ticket(secret, USER, COMPANY, lifetime=-10))]:
        try:
            Connection("127.0.0.1", port, DESK, ticket)
            check(what + " is refused", False)
        except Fault as f:
            check(what + " is refused", f.code == 6, f)


if __name__ == "__main__":
    sys.exit(main())
