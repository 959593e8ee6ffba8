#pragma once
// Trace output: indented lines that show how calls nest. Off in normal use; a debug build
// switches it on with MW_TRACE=1 (standard error) or MW_TRACE=2 (standard output).
// Safe from any thread: each thread has its own indentation and lines are written whole.
#include <functional>
#include <string>

#include "gr/Color32.h"

namespace gr {

// 0 off, 1 debugger channel (standard error here), 2 text output (standard output).
unsigned char TraceMode();

void TraceLine(const std::string& text);
void TraceFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceEnter(const std::string& text);
void TraceEnterFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceLeave(const std::string& text);
void TraceLeaveFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string PointToStr(const TFloatPoint& p);
std::string RectToStr(const TFloatRect& r);

// For tests: while alive, every line of every thread is handed to the sink (whatever the mode,
// one line at a time; the sink must not trace) instead of being written; the creating
// thread's indentation starts empty and is restored afterwards.
class TraceCapture {
 public:
  explicit TraceCapture(std::function<void(const std::string&)> sink);
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

 private:
  std::string saved_indent_;
};

}  // namespace gr
