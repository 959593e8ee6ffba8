#pragma once
// mugwright-cli: commands register themselves; main() dispatches on the first argument.
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

struct Command {
  std::string name;
  std::string usage;  // one line per form, without the program name
  int (*run)(const std::vector<std::string>& args);  // arguments after the command name
};

// A static object of this type in a command's file registers the command.
struct RegisterCommand {
  explicit RegisterCommand(Command c);
};

// Thrown for wrong arguments: usage goes to standard error, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure about one file, printed as "mugwright-cli: FILE: message" with exit status 1.
struct FileError : std::runtime_error {
  FileError(const std::string& file, const std::string& message)
      : std::runtime_error(message), file(file) {}
  std::string file;
};

// Parses "--key value" pairs among the positional arguments; "--" ends the options, so that
// every argument after it is positional. A key not in `allowed`, a key without a value or a
// repeated key is a UsageError.
struct Options {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> values;
  bool Has(const std::string& key) const;
  const std::string& Get(const std::string& key) const;  // UsageError when missing
  std::string Get(const std::string& key, const std::string& fallback) const;
  // A whole number from lo to hi (see CliNumbers.h); UsageError naming the option and range.
  int Int(const std::string& key, int fallback, int lo, int hi) const;
  // A finite number from lo to hi.
  double Num(const std::string& key, double fallback, double lo, double hi) const;
  // Without a range: any int, any finite number.
  int Int(const std::string& key, int fallback) const;
  double Num(const std::string& key, double fallback) const;
};
Options ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowed);

// Starts Qt Gui the first time it is called. Only documents (their text layers need fonts) call
// it: a picture's conversion or effect then costs neither Qt's start-up time nor its memory.
void NeedGui();

}  // namespace cli
