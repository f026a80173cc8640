// Starting the helper programs of printing through QProcess.
#include "print/external.h"

#include <QProcess>
#include <QStringList>

#include "ui/qtext.h"

namespace velt {

namespace {
// Each argument is converted from the local 8-bit encoding, the same as the program name.
QStringList qArgs(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args) list << QString::fromLocal8Bit(a.c_str());
    return list;
}

// A pointer slot that starts at a static default instance. setExternalPrograms replaces it, and
// externalPrograms returns what it points to.
ExternalPrograms*& installed() {
    static ExternalPrograms real;
    static ExternalPrograms* current = &real;
    return current;
}
}  // namespace

bool ExternalPrograms::startDetached(const std::string& program,
                                     const std::vector<std::string>& args) {
    return QProcess::startDetached(QString::fromLocal8Bit(program.c_str()), qArgs(args));
}

// Waits with no time limit. It returns -1 when the program fails to start or does not exit
// normally, and otherwise returns its exit code.
int ExternalPrograms::run(const std::string& program, const std::vector<std::string>& args) {
    QProcess p;
    p.start(QString::fromLocal8Bit(program.c_str()), qArgs(args));
    if (!p.waitForStarted()) return -1;
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

ExternalPrograms& externalPrograms() {
    return *installed();
}

// A null pointer installs this function's own static instance, not the one installed() started
// with.
void setExternalPrograms(ExternalPrograms* programs) {
    static ExternalPrograms real;
    installed() = programs ? programs : &real;
}

}  // namespace velt
