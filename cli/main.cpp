/*
 * Runs the command named by the first argument and turns its outcome into an exit status. Commands
 * enter a shared table through static RegisterCommand objects before main starts. main then
 * prepares Qt and the signal handlers, looks the name up and passes on the remaining arguments,
 * which commands split with ParseOptions. A usage error gives status 2 and other reported failures
 * give 1.
 */
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <map>

#include <QGuiApplication>

#include "cli/Cli.h"
#include "cli/CliNumbers.h"
#include "storage/SafeFile.h"

namespace cli {
namespace {
// The table is built on first use, so registrations from other source files work whatever order
// their static objects are built in.
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintUsage() {
  std::fprintf(stderr, "usage:\n");
  for (const auto& [name, c] : Commands()) {
    std::string u = c.usage;
    std::size_t start = 0;
    // A usage text may hold several lines, and each gets its own program name in front.
    while (start < u.size()) {
      std::size_t end = u.find('\n', start);
      if (end == std::string::npos) end = u.size();
      std::fprintf(stderr, "  mugwright-cli %s\n", u.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
}
// The signal is blocked while its handler runs, so the raised one takes effect on return and the
// process ends by that signal.
void RemoveTemporariesAndDie(int sig) {
  storage::RemovePendingTemporaryFiles();
  // SA_RESETHAND has put the default action back.
  raise(sig);
}

}  // namespace

// A later command of the same name replaces the earlier one.
RegisterCommand::RegisterCommand(Command c) { Commands()[c.name] = std::move(c); }

bool Options::Has(const std::string& key) const {
  for (const auto& [k, v] : values)
    if (k == key) return true;
  return false;
}

// The reference points into values, so it holds only while this object lives and isn't changed.
const std::string& Options::Get(const std::string& key) const {
  for (const auto& [k, v] : values)
    if (k == key) return v;
  throw UsageError("missing --" + key);
}

std::string Options::Get(const std::string& key, const std::string& fallback) const {
  return Has(key) ? Get(key) : fallback;
}

// The limits apply to typed values only; the fallback is returned unchecked.
int Options::Int(const std::string& key, int fallback, int lo, int hi) const {
  return Has(key) ? ParseWhole(Get(key), "--" + key, lo, hi) : fallback;
}

double Options::Num(const std::string& key, double fallback, double lo, double hi) const {
  return Has(key) ? ParseNumber(Get(key), "--" + key, lo, hi) : fallback;
}

int Options::Int(const std::string& key, int fallback) const {
  return Int(key, fallback, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// The lower limit is -max() because min() of a double is the smallest positive normal value, not
// the most negative.
double Options::Num(const std::string& key, double fallback) const {
  return Num(key, fallback, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

// For "a.png --size 40,30 -- --b.png" the positional arguments are a.png and --b.png, as nothing
// after a bare "--" is read as an option. A single "-" is positional too.
Options ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowed) {
  Options o;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string key = a.substr(2);
      bool known = false;
      for (const auto& k : allowed) known = known || k == key;
      if (!known) throw UsageError("unknown option " + a);
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      if (o.Has(key)) throw UsageError(a + " given twice");
      // The next argument is taken as it stands, so a value may begin with dashes, as negative
      // numbers do.
      o.values.emplace_back(key, args[++i]);
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

namespace {

// Empty until main sets it; NeedGui does nothing before that.
std::function<void()> gStartGui;

}  // namespace

void NeedGui() {
  if (gStartGui) gStartGui();
}

}  // namespace cli

int main(int argc, char** argv) {
  using namespace cli;
  // Text layers render through Qt Gui; without a display the offscreen platform serves.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt gets only the program name, so that no command argument is taken as a Qt option.
  int qtArgc = 1;
  // Qt keeps referring to the count and this array, so both are declared before app and outlive
  // it.
  char* qtArgv[] = {argv[0], nullptr};
  // Qt's own notes (a missing runtime folder and the like) are not the tool's output.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
  });
  std::optional<QGuiApplication> app;
  // Qt starts at the first request and later requests do nothing. The function refers to main's
  // own variables, so it may be called only while main runs.
  gStartGui = [&] {
    if (!app) app.emplace(qtArgc, qtArgv);
  };
  // count is used because operator[] would add an empty command for an unknown name.
  if (argc < 2 || !Commands().count(argv[1])) {
    PrintUsage();
    return 2;
  }
  // An interrupted save leaves no temporary file behind; the signal then ends the program as it
  // would have.
  for (int sig : {SIGINT, SIGTERM, SIGXFSZ}) {
    struct sigaction sa = {};
    sa.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return Commands()[argv[1]].run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    PrintUsage();
    return 2;
  } catch (const FileError& e) {
    std::fprintf(stderr, "mugwright-cli: %s: %s\n", e.file.c_str(), e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "mugwright-cli: Not enough memory\n");
  } catch (const std::length_error&) {
    // A container asked for an impossible length is reported like exhausted memory; this must
    // stand before the general handler.
    std::fprintf(stderr, "mugwright-cli: Not enough memory\n");
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "mugwright-cli: %s\n", e.what());
  } catch (const std::exception&) {
    // Anything else is the text of a library's own check, of no use to the user.
    std::fprintf(stderr, "mugwright-cli: Internal error\n");
  }
  return 1;
}
