#include "gr/Out.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace gr {
namespace {

const char* const kEnterMark = "\xC2\xBB\xC2\xBB ";  // "»» "
const char* const kLeaveMark = "\xC2\xAB\xC2\xAB ";  // "«« "

unsigned char InitialMode() {
#ifndef NDEBUG
  if (const char* v = std::getenv("MW_TRACE")) {
    if (v[0] == '1') return 1;
    if (v[0] == '2') return 2;
  }
#endif
  return 0;
}

struct State {
  unsigned char mode = InitialMode();
  std::string prefix;
  std::string indent;
  std::function<void(const std::string&)> sink;
};

State& S() {
  static State s;
  return s;
}

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return format;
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
  auto& ind = S().indent;
  ind.resize(ind.size() >= 3 ? ind.size() - 3 : 0);
}

}  // namespace

unsigned char TraceMode() { return S().mode; }

void TraceLine(const std::string& text) {
  State& s = S();
  if (s.mode == 0 && !s.sink) return;
  const std::string line = s.prefix + s.indent + ReplaceEscape(ReplaceEscape(text, 'n', "\r\n"), 't', "\t");
  if (s.sink) {
    s.sink(line);
  } else if (s.mode == 1) {
    std::fprintf(stderr, "%s\n", line.c_str());
  } else if (s.mode == 2) {
    if (std::printf("%s\n", line.c_str()) < 0) throw std::runtime_error("I/O error");
  }
}

void TraceFmt(const char* format, ...) {
  if (S().mode == 0 && !S().sink) return;
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  TraceLine(text);
}

void TraceEnter(const std::string& text) {
  TraceLine(kEnterMark + text);
  S().indent += "   ";
}

void TraceEnterFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  TraceLine(kEnterMark + text);
  S().indent += "   ";
}

void TraceLeave(const std::string& text) {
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
  std::snprintf(buf, sizeof buf, "(%.0f,%.0f)", double(p.X), double(p.Y));
  return buf;
}

std::string RectToStr(const TFloatRect& r) {
  return PointToStr({r.Left, r.Top}) + " - " + PointToStr({r.Right, r.Bottom});
}

TraceCapture::TraceCapture(std::function<void(const std::string&)> sink) : saved_indent_(S().indent) {
  S().indent.clear();
  S().sink = std::move(sink);
}

TraceCapture::~TraceCapture() {
  S().sink = nullptr;
  S().indent = saved_indent_;
}

}  // namespace gr
