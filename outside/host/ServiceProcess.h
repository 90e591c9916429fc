#pragma once
// A loopback service the host runs beside itself (the portal web service, the web report site):
// started with its arguments, waited for until it prints "listening on ADDRESS", stopped when the
// object goes.
#include <QStringList>

#include <memory>
#include <ostream>
#include <string>

class QProcess;

namespace host {

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // True when `program` started and printed the address it listens on; otherwise what went
    // wrong goes to `log` under the name `what` ("portal service"), and nothing runs.
    bool Start(const std::string& program, const QStringList& args, const std::string& what, std::ostream& log);
    bool Running() const;
    std::string Address() const { return address_; }
    void Stop();

private:
    std::unique_ptr<QProcess> process_;
    std::string address_;
};

} // namespace host
