// A command line run through the system shell; the one place with platform differences.
#include "platform/shell_process.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace velmora::platform {

namespace {

void set_shell_command(QProcess& process, const QString& command_line) {
#ifdef Q_OS_WIN
    // Passed verbatim: cmd.exe's /s strips exactly the outer quotes we add. /v:off keeps
    // "!" in a variable's value from being expanded a second time.
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(QStringLiteral("/d /v:off /s /c \"") + command_line +
                               QStringLiteral("\""));
#else
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), command_line});
#endif
}

void end_shell(QProcess& process) {
#ifdef Q_OS_WIN
    // terminate() posts WM_CLOSE, which a console shell ignores.
    process.kill();
#else
    // SIGTERM to the shell only; what it started is not tracked.
    process.terminate();
#endif
}

QProcessEnvironment environment_with(const ShellData& data) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, value] : data) {
        if (value.find('\0') != std::string::npos) {
            throw ProcessStartError("the value of " + variable + " contains a NUL character");
        }
        environment.insert(QString::fromStdString(variable), QString::fromStdString(value));
    }
    return environment;
}

}  // namespace

std::string shell_reference(std::string_view variable) {
#ifdef Q_OS_WIN
    return "\"%" + std::string(variable) + "%\"";
#else
    return "\"$" + std::string(variable) + "\"";
#endif
}

std::unique_ptr<ShellProcess> ShellProcess::start(const std::string& command_line,
                                                  const ShellData& data) {
    if (command_line.find('\0') != std::string::npos) {
        throw ProcessStartError("the command line contains a NUL character");
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->setProcessEnvironment(environment_with(data));
    set_shell_command(*process, QString::fromStdString(command_line));
    process->start();
    if (!process->waitForStarted()) {
        throw ProcessStartError("the shell could not be started for \"" + command_line +
                                "\": " + process->errorString().toStdString());
    }
    return std::unique_ptr<ShellProcess>(new ShellProcess(std::move(process)));
}

ShellProcess::ShellProcess(std::unique_ptr<QProcess> process) : process_(std::move(process)) {}

ShellProcess::~ShellProcess() {
    if (has_ended()) {
        return;
    }
    // QProcess's destructor would kill the shell and wait for it. A shell nobody asked to end
    // keeps running instead; its QProcess frees itself once the shell has ended.
    QProcess* running = process_.release();
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
}

bool ShellProcess::has_ended() {
    // state() changes only once the event loop has run; waitForFinished(0) notices an exit
    // that happened before, but is false for a process already known to have finished.
    return process_->state() == QProcess::NotRunning || process_->waitForFinished(0);
}

void ShellProcess::terminate() {
    if (!has_ended()) {
        end_shell(*process_);
    }
}

qint64 ShellProcess::pid() const {
    return process_->processId();
}

}  // namespace velmora::platform
