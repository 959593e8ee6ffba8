// mugwright-cli against hostile input: small files that describe huge or impossible documents,
// arguments outside what the panels allow, and saves cut short by signals.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

#include "CliRun.h"
#include "gr/Bitmap32.h"
#include "storage/_GR32.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// Little-endian project bytes, field by field.
struct Bytes {
  // The bytes collected so far. The methods append here and return the object, so a record is
  // written as one chain in file order.
  std::string v;
  // Only the low eight bits are kept, so callers can pass wider values.
  Bytes& u8(unsigned x) {
    v.push_back(char(x));
    return *this;
  }
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  Bytes& u32(std::uint32_t x) { return u8(x & 255).u8((x >> 8) & 255).u8((x >> 16) & 255).u8(x >> 24); }
  // The cast keeps the bit pattern, so -1 becomes four bytes of FF.
  Bytes& i32(std::int32_t x) { return u32(std::uint32_t(x)); }
  // Copying the bits, not converting the value, lets NaN and infinity reach the file as they are;
  // 1.0 becomes 00 00 80 3F.
  Bytes& f32(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    return u32(x);
  }
  // The length counts characters, not bytes, and a zero after each one makes it a 16-bit unit: "x"
  // becomes 01 00 00 00 78 00. This holds for ASCII input only.
  Bytes& str(const std::string& ascii) {
    i32(std::int32_t(ascii.size()));
    for (char c : ascii) u8(unsigned(c)).u8(0);
    return *this;
  }
  // Twenty bytes: the version, 2, in the fourth byte, then the record count, a zero, the width and
  // the height. The count is taken as given and is not checked against the records that follow.
  Bytes& header(std::int32_t count, std::int32_t w, std::int32_t h) {
    return u8(0).u8(0).u8(0).u8(2).i32(count).i32(0).i32(w).i32(h);
  }
  // The 25 bytes that open every record: kind, four edges, angle and a final 100. Kind 0 is
  // followed by a bitmap and kind 1 by font and text.
  Bytes& fixed(unsigned kind, float l, float t, float r, float b, float angle = 0) {
    return u8(kind).f32(l).f32(t).f32(r).f32(b).f32(angle).i32(100);
  }
  // A 32-bit top-down bitmap of w x h grey pixels.
  Bytes& bitmap(int w, int h) {
    // 54 is the 14-byte file header plus the 40-byte info header, and the negative height marks
    // the rows as top-down. With 0 x 0 only these 54 bytes are written.
    u8('B').u8('M').u32(54 + 4 * w * h).u32(0).u32(54).u32(40).i32(w).i32(-h);
    u8(1).u8(0).u8(32).u8(0).u32(0).u32(4 * w * h).u32(0).u32(0).u32(0).u32(0);
    // Pixels of four bytes fill whole 32-bit units, so the rows need no padding.
    for (int i = 0; i < w * h; ++i) u32(0xFF808080u);
    return *this;
  }
  // The rectangle stays 10 x 10 whatever the font size, so the cost of a large text shows only in
  // the point count and the line itself.
  Bytes& text(std::int32_t points, const std::string& line, float angle = 0) {
    return fixed(1, 0, 0, 10, 10, angle).str("DejaVu Sans").i32(points).u32(0).u8(0).str(line);
  }
};

// A project: a 1 x 1 background on a canvas of w x h, then the given records.
std::string Project(std::int32_t w, std::int32_t h, int records, const Bytes& above) {
  // The background counts as a record too, hence records + 1. The caller must pass the number of
  // records that above really holds. With none, the file has 20 + 25 + 58 = 103 bytes.
  Bytes b;
  b.header(records + 1, w, h).fixed(0, 0, 0, 1, 1).bitmap(1, 1);
  return b.v + above.v;
}

// Plain concatenation without a count of its own; callers give the same n to Project, or the
// header would disagree with the content.
Bytes Repeated(int n, const Bytes& record) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.v += record.v;
  return b;
}

struct Measured {
  Result result;
  // User and system time together. Unlike elapsed time, it does not grow while the child waits for
  // a busy machine.
  double cpuSeconds = 0;
  // Linux reports the peak resident size in kilobytes.
  long maxRssKb = 0;
};

// Runs the tool in a child of its own, so that its CPU time and peak memory are its alone.
Measured RunMeasured(const std::vector<std::string>& args) {
  const fs::path dir = fs::path(::testing::TempDir());
  // The process id keeps test programs running side by side from sharing these files. Within one
  // process the next call overwrites them, so they are read before returning.
  const std::string tag = std::to_string(getpid());
  const fs::path out = dir / ("cli_m_stdout_" + tag), err = dir / ("cli_m_stderr_" + tag);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit, so that it neither flushes output buffers copied from the test
    // program nor runs its exit handlers.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    // The pointers borrow the strings in args, which live until execv replaces the process. The
    // casts are needed because execv takes pointers to non-const characters, though it does not
    // change them.
    std::vector<char*> argv{const_cast<char*>(MW_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Set after the fork, so the environment of the test program stays as it was.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execv(MW_CLI, argv.data());
    // Reached only when execv fails; 127 then differs from the statuses the tests expect.
    _exit(127);
  }
  int status = 0;
  struct rusage ru = {};
  // wait4 reports the usage of this one child. The total over all children would mix in earlier
  // runs, and its peak would be the largest of them.
  wait4(pid, &status, 0, &ru);
  Measured m;
  // A child killed by a signal gives -1, which no normal exit status can equal, so a crash cannot
  // pass for a reported error.
  m.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.result.out = Slurp(out);
  m.result.err = Slurp(err);
  m.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  m.maxRssKb = ru.ru_maxrss;
  return m;
}

}  // namespace

// Each of these once cost seconds to minutes and gigabytes; each is now refused at once.
TEST(CliHostileFiles, RefusedQuicklyInLittleMemory) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Text layers of 600 points: each alone fits the budget (a block of about 2^23 pixels, drawn
  // at four times the size each way), sixteen of them do not.
  const Bytes big = Bytes().text(600, "MMMMMMMMMMMM");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cases cover layers too costly in sum, canvases of 2^28 and 2^26 pixels, an empty canvas,
  // edges and angles that are not finite, and finite values out of range. In the "wider" case each
  // edge fits a 32-bit integer, but the width, 1.5e9 + 1.5e9 = 3e9, exceeds 2^31.
  const Case cases[] = {
      {"sixteen-texts.qvp", Project(8, 8, 16, Repeated(16, big))},
      {"sixty-four-texts.qvp", Project(8, 8, 64, Repeated(64, big))},
      {"canvas-2-28-no-background.qvp", Bytes().header(1, 16384, 16384).fixed(0, 0, 0, 1, 1).bitmap(0, 0).v},
      {"canvas-2-26-one-pixel.qvp", Project(8192, 8192, 0, Bytes())},
      {"empty-canvas.qvp", Project(0, 8, 0, Bytes())},
      {"nan-left.qvp", Project(8, 8, 1, Bytes().fixed(0, nan, 0, 1, 1).bitmap(1, 1))},
      {"infinite-bottom.qvp", Project(8, 8, 1, Bytes().fixed(0, 0, 0, 1, inf).bitmap(1, 1))},
      {"infinite-angle.qvp", Project(8, 8, 1, Bytes().fixed(0, 0, 0, 1, 1, -inf).bitmap(1, 1))},
      {"far-away.qvp", Project(8, 8, 1, Bytes().fixed(0, 1e30f, 0, 2e30f, 1).bitmap(1, 1))},
      {"wider-than-2-31.qvp", Project(8, 8, 1, Bytes().fixed(0, -1.5e9f, 0, 1.5e9f, 8).bitmap(1, 1))},
      {"font-2e9-points.qvp", Project(8, 8, 1, Bytes().text(2000000000, "x"))},
      {"font-3073-points.qvp", Project(8, 8, 1, Bytes().text(3073, "x"))},
      {"turned-text-nan.qvp", Project(8, 8, 1, Bytes().text(12, "x", nan))},
  };
  const fs::path dir = TempFolder("hostile_files");
  for (const Case& c : cases) {
    const fs::path file = dir / c.name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    // Guards the premise that the files are small. The largest has 64 text records of 88 bytes:
    // 103 + 5632 = 5735 bytes.
    ASSERT_LT(c.bytes.size(), 6000u) << c.name;  // a few kilobytes at most
    // Both commands have to read the project, so info must refuse it just as convert does.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", file.string()},
          std::vector<std::string>{"convert", file.string(), (dir / "out.png").string()}}) {
      const Measured m = RunMeasured(args);
      EXPECT_EQ(m.result.status, 1) << args[0] << " " << c.name;
      EXPECT_EQ(m.result.out, "") << args[0] << " " << c.name;
      EXPECT_EQ(m.result.err, "mugwright-cli: " + file.string() + ": Invalid file format\n") << args[0] << " " << c.name;
      // The limit covers the whole run, start-up included, so the refusal has to come before the
      // costly work.
      EXPECT_LT(m.cpuSeconds, 1.0) << args[0] << " " << c.name;
      // 100 * 1024 kilobytes are 100 MB. One canvas of 8192 x 8192 pixels at four bytes each would
      // already take 256 MB.
      EXPECT_LT(m.maxRssKb, 100 * 1024) << args[0] << " " << c.name;
    }
  }
  // All the conversions name the same output, so one look at the end covers them.
  EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// The counterpart of the refusals: the same 1 x 1 background on 2048 x 2048, 2^22 pixels, must
// open. It keeps a stricter limit from turning away documents that are still allowed.
TEST(CliHostileFiles, TheSameBackgroundOpensOnTheLargestFreeCanvas) {
  const fs::path dir = TempFolder("hostile_free_canvas");
  std::ofstream(dir / "p.qvp", std::ios::binary) << Project(2048, 2048, 0, Bytes());
  const Result r = RunCli({"info", (dir / "p.qvp").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"type\": \"project\", \"width\": 2048, \"height\": 2048,", 0), 0u) << r.out;
}

// Gives each test a folder with one valid input picture, so that the failure under test comes from
// the arguments or files the test itself adds.
class CliHostileArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempFolder("hostile_args");
    // The size matters: the messages expected below quote 72,48 as the far corner of the picture.
    gr::TBitmap32 b(72, 48);
    b.Clear(0xFF336699u);
    storage::SaveToImageFile(b, In());
  }
  std::string In() const { return (dir_ / "in.png").string(); }
  // Just a name; SetUp does not create the file, so its existence shows that a run wrote
  // something.
  std::string Out() const { return (dir_ / "out.png").string(); }
  fs::path dir_;
};

TEST_F(CliHostileArguments, OutOfRangeNumbersAreUsageErrorsNamingTheOption) {
  const std::string in = In(), out = Out();
  // Both helpers put down a valid start of the command and append the options of the case, so the
  // options under test are the ones that differ.
  auto brush = [&](std::vector<std::string> extra) {
    std::vector<std::string> a{"brush", in, out, "--tool", "putty"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  auto templ = [&](std::vector<std::string> extra) {
    std::vector<std::string> a{"template", in, out};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line of standard error
  };
  // Values just past a limit stand beside absurd ones. "1e3" is refused although it equals 1000,
  // as a whole number is wanted, and the twenty nines do not fit 64 bits, so they must not wrap
  // into range. Features are measured from the rectangle: 10,10,72,48 is 62 x 38, so x = 63 lies
  // outside, while -4 already fails the range of a single number.
  const Case cases[] = {
      {brush({"--size", "20000", "--path", "1,1"}), "--size takes a whole number from 0 to 1000"},
      {brush({"--size", "100000", "--path", "1,1"}), "--size takes a whole number from 0 to 1000"},
      {brush({"--size", "-1", "--path", "1,1"}), "--size takes a whole number from 0 to 1000"},
      {brush({"--size", "1e3", "--path", "1,1"}), "--size takes a whole number from 0 to 1000"},
      {brush({"--size", "99999999999999999999", "--path", "1,1"}), "--size takes a whole number from 0 to 1000"},
      {brush({"--size", "10", "--effect", "101", "--path", "1,1"}), "--effect takes a whole number from -100 to 100"},
      {brush({"--size", "10", "--effect", "-101", "--path", "1,1"}), "--effect takes a whole number from -100 to 100"},
      {brush({"--size", "10", "--ticks", "1000000", "--path", "1,1"}), "--ticks takes a whole number from 0 to 10000"},
      {brush({"--size", "10", "--ticks", "-1", "--path", "1,1"}), "--ticks takes a whole number from 0 to 10000"},
      {brush({"--size", "10", "--path", "1,1;20000,1"}),
       "--path takes points x,y separated by ';', each number from -16384 to 16383"},
      {brush({"--size", "10", "--path", "nan,1"}),
       "--path takes points x,y separated by ';', each number from -16384 to 16383"},
      {templ({"--rect", "-1000000000,-1000000000,1000000000,1000000000", "--template", "1"}),
       "--rect takes Left,Top,Right,Bottom, each a whole number from 0 to 2147483647"},
      {templ({"--rect", "-1e9,-1e9,1e9,1e9", "--template", "1"}),
       "--rect takes Left,Top,Right,Bottom, each a whole number from 0 to 2147483647"},
      {templ({"--rect", "0,0,1000000000,1000000000", "--template", "1"}), "--rect must lie within the picture, 0,0 to 72,48"},
      {templ({"--rect", "0,0,73,48", "--template", "1"}), "--rect must lie within the picture, 0,0 to 72,48"},
      {templ({"--rect", "0,0,72,48", "--template", "99"}), "--template takes a whole number from 0 to 13"},
      {templ({"--rect", "10,10,72,48", "--template", "1", "--features", "1,1;2,2;3,3;4,4;63,1"}),
       "--features must lie within the rectangle, 0,0 to 62,38"},
      {templ({"--rect", "10,10,72,48", "--template", "1", "--features", "1,1;2,2;3,3;-4,4;5,5"}),
       "--features takes 5 points x,y separated by ';', each number from 0 to 2147483647"},
  };
  for (const Case& c : cases) {
    // Status 2 marks a usage error; the file failures in the next test give 1.
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
  }
  // No case may get as far as writing, and all of them share this output name.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliHostileArguments, FileFailuresNameTheFile) {
  const std::string missing = (dir_ / "missing.png").string(), odd = (dir_ / "out.xyz").string();
  // The folders in between are not created, so opening the output has to fail.
  const std::string nowhere = (dir_ / "no" / "folder" / "out.png").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The file at fault leads the message, be it the input or the output. For open and create
  // failures the name comes twice, once from the tool's prefix and once from the message itself.
  const Case cases[] = {
      {{"brush", missing, Out(), "--tool", "warp", "--size", "10", "--path", "1,1"},
       "mugwright-cli: " + missing + ": Unable to open file: " + missing + "\n"},
      {{"brush", In(), odd, "--tool", "warp", "--size", "10", "--path", "1,1"}, "mugwright-cli: " + odd + ": Unknown file type\n"},
      {{"template", In(), nowhere, "--rect", "0,0,72,48", "--template", "1"},
       "mugwright-cli: " + nowhere + ": Unable to create file: " + nowhere + "\n"},
      {{"info", missing}, "mugwright-cli: " + missing + ": Unable to open file: " + missing + "\n"},
  };
  for (const Case& c : cases) {
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliHostileArguments, DoubleDashEndsTheOptions) {
  // A real file whose name looks like an option, which is what the separator is for.
  fs::copy_file(In(), dir_ / "--in.png");
  const std::string in = (dir_ / "--in.png").string(), out = (dir_ / "--out.png").string();
  // Relative names, so that the arguments themselves begin with "--".
  const std::vector<std::vector<std::string>> runs{
      {"brush", "--tool", "warp", "--size", "10", "--path", "5,5", "--", "--in.png", "--out.png"},
      {"template", "--rect", "0,0,72,48", "--template", "1", "--", "--in.png", "--out.png"},
      {"effect", "invert", "--", "--in.png", "--out.png"},
      {"convert", "--", "--in.png", "--out.png"},
  };
  for (const auto& args : runs) {
    // Removed before each run, so that the check below cannot be met by the file of the run
    // before.
    fs::remove(out);
    // The prefix changes folder in the shell that starts the tool, which leaves the working
    // directory of the test program alone. Quote keeps the folder name one word.
    std::string cmd = "cd " + Quote(dir_.string()) + " &&";
    const Result r = RunCli(args, cmd);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_TRUE(fs::exists(out)) << args[0];
  }
  const Result info = RunCli({"info", "--", "--in.png"}, "cd " + Quote(dir_.string()) + " &&");
  EXPECT_EQ(info.out, "{\"type\": \"png\", \"width\": 72, \"height\": 48}\n");
  // Without the separator such a name is an option the command does not know.
  const Result unknown = RunCli({"convert", "--in.png", "b.png"}, "cd " + Quote(dir_.string()) + " &&");
  // Status 2 shows that the name was taken as an option and not looked up as a file.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')), "unknown option --in.png");
}

namespace {

// Looks at the direct entries of the folder only, which is enough as the tool writes its temporary
// file beside the output.
bool HasTemporary(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".tmp") return true;
  return false;
}

}  // namespace

// A save cut short by a signal removes its temporary file and ends as the signal ends a program.
TEST(CliSignals, InterruptedSaveLeavesNoTemporaryFile) {
  const fs::path dir = TempFolder("signals");
  // Noise compresses badly, and the tool is held to one processor below, so that writing the
  // PNG takes a while.
  constexpr int kSide = 4000;
  gr::TBitmap32 noise(kSide, kSide);
  std::uint32_t s = 7;
  // A simple generator modulo 2^32; unsigned overflow wraps by definition. The fixed start gives
  // the same noise every time, and the shift by 8 drops the low bits, which repeat soonest, and
  // leaves room for an opaque alpha.
  for (int i = 0; i < kSide * kSide; ++i) noise.Bits()[i] = 0xFF000000u | ((s = s * 1664525u + 1013904223u) >> 8);
  {
    // The inner block closes the stream, so the whole file is written before a child reads it.
    std::ofstream f(dir / "big.bmp", std::ios::binary);
    noise.SaveToStream(f);
  }
  // The first two signals are sent from here; the third is raised by the system inside the child.
  for (int sig : {SIGTERM, SIGINT, SIGXFSZ}) {
    // The name is reused, so each round depends on the one before leaving nothing: an old
    // temporary file would end the wait below at once.
    const fs::path out = dir / "big.png";
    const pid_t pid = fork();
    if (pid == 0) {
      if (sig == SIGXFSZ) {
        // The file-size limit sends the signal itself when the PNG grows past 1 MB.
        struct rlimit rl = {1 << 20, 1 << 20};
        // Limits survive exec, so the tool inherits this one, while files of the test program are
        // not affected.
        setrlimit(RLIMIT_FSIZE, &rl);
      }
      cpu_set_t one;
      // Starts from the processors this process may use and keeps the first. Naming processor 0
      // outright could fail where it is not in the allowed set. The choice also survives exec.
      if (sched_getaffinity(0, sizeof one, &one) == 0) {
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &one)) ++first;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        sched_setaffinity(0, sizeof one, &one);
      }
      if (!freopen("/dev/null", "w", stderr)) _exit(127);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      // The closing null is cast because a variadic call does not convert a bare null to a
      // pointer.
      execl(MW_CLI, MW_CLI, "convert", (dir / "big.bmp").c_str(), out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (sig != SIGXFSZ) {
      // Wait for the temporary file, then interrupt the writing.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!HasTemporary(dir) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_TRUE(HasTemporary(dir)) << "no temporary file seen";
      kill(pid, sig);
    }
    int status = 0;
    // The child must be gone before the folder is checked, as it removes the file while handling
    // the signal.
    waitpid(pid, &status, 0);
    // The tool must die of the signal and not exit with a status of its own, so that a shell or
    // script that started it can tell it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status)) << sig;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_FALSE(HasTemporary(dir)) << sig;
    // The final name must be absent as well: a partial picture there would look like a finished
    // one.
    EXPECT_FALSE(fs::exists(out)) << sig;
  }
}
