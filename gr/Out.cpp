/*
 * Builds trace lines and sends each one to a sink, standard error or standard output. The enter
 * and leave calls add their mark and move a per-thread indentation, and they and TraceFmt pass
 * finished text to TraceLine, the one place that writes. TraceCapture swaps in a sink for its
 * lifetime. The mode, sink and lock are shared by all threads through S().
 */
#include "gr/Out.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace gr {
namespace {

const char* const kEnterMark = "\xC2\xBB\xC2\xBB ";  // "»» "
const char* const kLeaveMark = "\xC2\xAB\xC2\xAB ";  // "«« "

// Looks only at the first character, so "10" counts as 1; with NDEBUG defined the environment is
// not read and the mode is 0.
unsigned char InitialMode() {
#ifndef NDEBUG
  if (const char* v = std::getenv("MW_TRACE")) {
    if (v[0] == '1') return 1;
    if (v[0] == '2') return 2;
  }
#endif
  return 0;
}

// Lines may come from any thread: each thread nests its own calls, and lines are written
// (or handed to the sink) one at a time.
struct State {
  const unsigned char mode = InitialMode();
  const std::string prefix;
  std::atomic<bool> capturing{false};
  std::mutex write;  // guards sink and the output streams
  std::function<void(const std::string&)> sink;
};

State& S() {
  static State s;
  return s;
}

std::string& Indent() {
  thread_local std::string indent;
  return indent;
}

bool On() { return S().mode != 0 || S().capturing.load(std::memory_order_acquire); }

std::string VFormat(const char* format, va_list args) {
  // The measuring pass uses up its argument list, so it gets a copy and args stays valid for the
  // real pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return format;
  // One extra byte for the terminator, trimmed below: "abc" gives n = 3 and a buffer of 4.
  std::string out(std::size_t(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(std::size_t(n));
  return out;
}

// Replaces the two characters '\' and letter (either case) by the replacement.
std::string ReplaceEscape(const std::string& s, char letter, const char* with) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Setting bit 0x20 folds 'N' (0x4E) to 'n' (0x6E), so letter must be lower case. A backslash
    // at the very end is copied as it is.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] | 0x20) == letter) {
      out += with;
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

void Unindent() {
  auto& ind = Indent();
  ind.resize(ind.size() >= 3 ? ind.size() - 3 : 0);
}

}  // namespace

unsigned char TraceMode() { return S().mode; }

void TraceLine(const std::string& text) {
  if (!On()) return;
  State& s = S();
  const std::string line = s.prefix + Indent() + ReplaceEscape(ReplaceEscape(text, 'n', "\r\n"), 't', "\t");
  std::lock_guard<std::mutex> lock(s.write);
  // Tested again under the lock: a capture may have ended since On(), and then the mode decides.
  if (s.sink) {
    s.sink(line);
  } else if (s.mode == 1) {
    std::fprintf(stderr, "%s\n", line.c_str());
  } else if (s.mode == 2) {
    if (std::printf("%s\n", line.c_str()) < 0) throw std::runtime_error("I/O error");
  }
}

void TraceFmt(const char* format, ...) {
  if (!On()) return;
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  TraceLine(text);
}

void TraceEnter(const std::string& text) {
  TraceLine(kEnterMark + text);
  Indent() += "   ";
}

void TraceEnterFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  TraceLine(kEnterMark + text);
  Indent() += "   ";
}

void TraceLeave(const std::string& text) {
  // Steps back before writing, so the leave mark lines up with its enter mark.
  Unindent();
  TraceLine(kLeaveMark + text);
}

void TraceLeaveFmt(const char* format, ...) {
  Unindent();
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  TraceLine(kLeaveMark + text);
}

std::string PointToStr(const TFloatPoint& p) {
  char buf[96];
  // Two floats of at most 40 characters each, sign included, fit the buffer.
  std::snprintf(buf, sizeof buf, "(%.0f,%.0f)", double(p.X), double(p.Y));
  return buf;
}

std::string RectToStr(const TFloatRect& r) {
  return PointToStr({r.Left, r.Top}) + " - " + PointToStr({r.Right, r.Bottom});
}

TraceCapture::TraceCapture(std::function<void(const std::string&)> sink) : saved_indent_(Indent()) {
  Indent().clear();
  std::lock_guard<std::mutex> lock(S().write);
  S().sink = std::move(sink);
  S().capturing.store(true, std::memory_order_release);
}

TraceCapture::~TraceCapture() {
  {
    // Waits for a sink call in progress; once the lock is released the sink is not called again.
    std::lock_guard<std::mutex> lock(S().write);
    S().capturing.store(false, std::memory_order_release);
    S().sink = nullptr;
  }
  Indent() = saved_indent_;
}

}  // namespace gr
