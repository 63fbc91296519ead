// A command line run through the system shell (cmd.exe on Windows, /bin/sh elsewhere),
// its standard streams left alone. Only the shell's own process is tracked.
#pragma once

#include <QtGlobal>
#include <memory>
#include <stdexcept>
#include <string>

class QProcess;

namespace velmora::platform {

class ProcessStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ShellProcess {
  public:
    // Starts the shell without waiting for it; ProcessStartError when it cannot start.
    static std::unique_ptr<ShellProcess> start(const std::string& command_line);
    ~ShellProcess();

    // Does not block.
    bool has_ended();
    void terminate();
    qint64 pid() const;

  private:
    explicit ShellProcess(std::unique_ptr<QProcess> process);
    std::unique_ptr<QProcess> process_;
};

}  // namespace velmora::platform
