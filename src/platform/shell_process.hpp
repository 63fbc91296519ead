// A command line run through the system shell (cmd.exe on Windows, /bin/sh elsewhere),
// its standard streams left alone. Only the shell's own process is tracked.
#pragma once

#include <QtGlobal>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class QProcess;

namespace velmora::platform {

class ProcessStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Values handed to the shell in its environment, by variable name. A value reaches the
// command through shell_reference and is never read as shell text.
using ShellData = std::map<std::string, std::string>;

// The text that gives a variable's value in a command line as one word, expanded once and
// never again: "$NAME" in double quotes for /bin/sh, "%NAME%" in double quotes for cmd.exe
// (whose value then must hold no double quote).
std::string shell_reference(std::string_view variable);

class ShellProcess {
  public:
    // Starts the shell without waiting for it, `data` added to the environment it inherits;
    // ProcessStartError when it cannot start.
    static std::unique_ptr<ShellProcess> start(const std::string& command_line,
                                               const ShellData& data = {});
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
