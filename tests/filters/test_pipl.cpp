// Plug-in descriptions: property lists, the PE resource reader, native plug-ins' sections and
// the list of a folder's plug-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "filters/core/PEResources.h"
#include "filters/core/PSPIPL.h"
#include "tests/filters/PEBuilder.h"

namespace fs = std::filesystem;
using namespace filters;
using namespace petest;

namespace {

// Checks the readers of plug-in descriptions, first on bytes built in memory and then on files.
// PropertyList, Description and PEFile build well-formed input, and most broken cases are made by
// overwriting or cutting it. The tests climb from ParsePropertyList through TPIPLManager and
// ReadPEResources to ReadPluginEntries, which turns a file's bytes into entries. TPSPluginList
// then gathers and sorts such entries from a folder, which the PluginFolder fixture creates anew
// for each test. Lengths 0 to 9 in the first test cover empty data and each remainder of four at
// least twice.
TEST(PropertyList, EveryDataLengthIsPaddedToTheNextProperty) {
  for (std::size_t length = 0; length <= 9; ++length) {
    SCOPED_TRACE(length);
    const Bytes data(length, 0x5A);
    const Bytes list = PropertyList({{Four("abcd"), data}, {Four("name"), Pascal("Z")}});
    const auto props = ParsePropertyList(list);
    ASSERT_TRUE(props);
    ASSERT_EQ(props->size(), 2u);
    EXPECT_EQ((*props)[0].Key, Four("abcd"));
    EXPECT_EQ((*props)[0].Vendor, Four("8BIM"));
    EXPECT_EQ((*props)[0].Data, data);
    EXPECT_EQ((*props)[1].Data, Pascal("Z"));
  }
}

TEST(PropertyList, TheLastPropertyNeedsNoPadding) {
  // The last argument leaves off the padding at the end. Three bytes of data, a length byte and
  // two letters, then end the list directly.
  const auto props = ParsePropertyList(PropertyList({{Four("name"), Pascal("ab")}}, -1, false));
  ASSERT_TRUE(props);
  EXPECT_EQ((*props)[0].Data, Pascal("ab"));
}

TEST(PropertyList, ListsThatReachBeyondTheirBytesAreRefused) {
  const Bytes good = PropertyList({{Four("catg"), Pascal("Blur")}, {Four("name"), Pascal("Soft")}});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes longData = good;
  // The list's header takes 10 bytes and the length lies 12 bytes into a property, so this
  // overwrites offset 22.
  Put32(longData, 10 + 12, 200);  // the first property's length
  Bytes hugeData = good;
  // The data starts at byte 26. In 32 bits, 26 + 0xFFFFFFF0 wraps to 10, which would pass a plain
  // check against the end of the list.
  Put32(hugeData, 10 + 12, 0xFFFFFFF0u);
  // The cut at 20 leaves 10 of the first property's 16 header bytes. Six bytes come off the end
  // because the last padding may be absent: after the five bytes of "Soft" with its length, a cut
  // of three would still leave a valid list.
  const std::vector<Case> cases = {
      {"a count beyond the data", PropertyList({{Four("catg"), Pascal("Blur")}}, 2)},
      {"a count of four thousand million", PropertyList({{Four("catg"), Pascal("Blur")}}, 0xFFFFFFFF)},
      {"a length beyond the data", longData},
      {"a length that wraps around", hugeData},
      {"a header cut short", Bytes(good.begin(), good.begin() + 20)},
      {"data cut short", Bytes(good.begin(), good.end() - 6)},
      {"no count", Bytes(good.begin(), good.begin() + 8)},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParsePropertyList(c.bytes)) << c.what;
  // An empty list is a valid result, not a refusal.
  EXPECT_TRUE(ParsePropertyList(PropertyList({}, 0)));
}

TEST(PIPLManager, ReadsCategoryNameAndEntryPoint) {
  auto props = ParsePropertyList(PropertyList({{Four("catg"), Pascal("Frames")},
                                               {Four("name"), Pascal("Oval...")},
                                               {Four("wx86"), Zero("OvalMain")},
                                               {Four("lx64"), Zero("NativeMain")},
                                               {Four("fici"), Bytes{1, 2, 3}}}));
  ASSERT_TRUE(props);
  // Both managers get the same properties, so the kind alone decides which entry point is returned
  // and whether the plug-in can run here.
  TPIPLManager windows(*props, "/p/oval.8bf", TPluginKind::Windows), native(*props, "/p/oval.8bf", TPluginKind::Native);
  EXPECT_EQ(windows.GetCategory(), "Frames");
  EXPECT_EQ(windows.GetName(), "Oval...");
  EXPECT_EQ(windows.GetEntryPoint(), "OvalMain");
  EXPECT_EQ(native.GetEntryPoint(), "NativeMain");
  EXPECT_EQ(windows.GetFilterCaseInfo(), (Bytes{1, 2, 3}));
  EXPECT_FALSE(windows.CanRunHere());
  EXPECT_TRUE(native.CanRunHere());
}

TEST(PIPLManager, ALengthByteBeyondItsDataIsCut) {
  // The length byte claims 200 characters but two follow, so the name is those two.
  auto props = ParsePropertyList(PropertyList({{Four("name"), Bytes{200, 'a', 'b'}}}));
  ASSERT_TRUE(props);
  EXPECT_EQ(TPIPLManager(*props, "f", TPluginKind::Native).GetName(), "ab");
}

TEST(PEResources, FindsNamedAndNumberedResources) {
  // Types and names can each be text or a number; the two resources cover one mix each.
  const Bytes file = PEFile({{std::string("PIPL"), 16000u, Description("Blur", "Soft...")},
                             {10u, std::string("NOTES"), Bytes{1, 2, 3}}});
  ASSERT_TRUE(IsPEFile(file));
  const auto res = ReadPEResources(file);
  ASSERT_EQ(res.size(), 2u);
  EXPECT_EQ(res[0].TypeName, "PIPL");
  EXPECT_EQ(res[0].Id, 16000u);
  EXPECT_EQ(Bytes(res[0].Data.begin(), res[0].Data.end()), Description("Blur", "Soft..."));
  EXPECT_EQ(res[1].TypeId, 10u);
  EXPECT_EQ(res[1].Name, "NOTES");
}

TEST(PEResources, BrokenFilesGiveNothingAndNeverReadOutside) {
  const Bytes good = PEFile({{std::string("PIPL"), 1u, Description("A", "B")}});
  Bytes badPe = good;
  // The PE signature follows the 64-byte DOS header at 0x40, so this spoils its second letter.
  badPe[0x41] = 'X';
  // The resource section starts at 0x200 of the file. Its three directories take 72 bytes, and the
  // data entry's size is its second field, hence the 4.
  Bytes dataOutside = good;
  // The one data entry follows the root (24 bytes) and the name and language directories (24 each).
  Put32(dataOutside, 0x200 + 72 + 4, 0x7FFFFFFF);
  // The high bit marks a sub-directory and the remaining bits are its offset, here 0. A reader
  // that followed such offsets without a limit would never finish.
  Bytes loop = good;
  // The root's first entry points back at the root as a sub-directory.
  Put32(loop, 0x200 + 16 + 4, 0x80000000u);
  // The cut at 0x210 leaves just the root directory's 16-byte header without its entry; the one at
  // 0x60 ends before the resource section.
  for (const Bytes& b : {badPe, Bytes(good.begin(), good.begin() + 0x210), Bytes(good.begin(), good.begin() + 0x60)})
    EXPECT_TRUE(ReadPEResources(b).empty());
  EXPECT_TRUE(ReadPEResources(loop).empty());
  EXPECT_TRUE(ReadPEResources(dataOutside).empty());
}

TEST(ReadPluginEntries, PIPLResourcesBecomeWindowsEntries) {
  const Bytes file = PEFile({{std::string("PIPL"), 1u, Description("Blur", "Soft...", "SoftMain")},
                             {std::string("PIPL"), 2u, Description("Blur", "Hard...", "HardMain")}});
  const auto entries = ReadPluginEntries(file, "/x/blur.8bf");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]->GetName(), "Hard...");
  EXPECT_EQ(entries[1]->GetEntryPoint(), "HardMain");
  // PluginName gives the path that was passed in, while GetName gives the name from the
  // description.
  EXPECT_EQ(entries[1]->PluginName(), "/x/blur.8bf");
  EXPECT_EQ(entries[1]->Kind(), TPluginKind::Windows);
  EXPECT_FALSE(entries[1]->CanRunHere());
}

TEST(ReadPluginEntries, TheOlderFormPairsCategoryAndNameResources) {
  // Builds the older text form: two leading bytes, the text and a closing zero. The names below
  // come back without the first two bytes.
  auto at2 = [](const std::string& s) {
    Bytes b{0, 0};
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
  };
  // Pair 3 lacks its name, so the entries end at 2.
  const Bytes file = PEFile({{std::string("PIMI"), 1u, at2("Distort")},
                             {std::string("_8BFM"), 1u, at2("Ripple")},
                             {std::string("PIMI"), 2u, at2("Distort")},
                             {std::string("_8BFM"), 2u, at2("Wave")},
                             {std::string("PIMI"), 3u, at2("Distort")}});
  const auto entries = ReadPluginEntries(file, "old.8bf");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->GetCategory(), "Distort");
  EXPECT_EQ(entries[1]->GetName(), "Wave");
  // This form holds no entry point of its own, so the name is made from the pair's number.
  EXPECT_EQ(entries[1]->GetEntryPoint(), "ENTRYPOINT2");
  EXPECT_EQ(entries[1]->PluginData, 0);
}

TEST(ReadPluginEntries, NativePluginsCarryTheirDescriptionInASection) {
  TPSPluginList list;
  // Reads a plug-in that was really built, so MW_PLUGIN_DIR must hold it before this test runs.
  list.ReadPluginInfo(MW_PLUGIN_DIR "/Pixelate.8bf");
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].GetCategory(), "Fun Effects");
  EXPECT_EQ(list[0].GetName(), "Pixelate...");
  EXPECT_EQ(list[0].GetEntryPoint(), "PixelateMain");
  EXPECT_TRUE(list[0].CanRunHere());
}

TEST(ReadPluginEntries, OtherFilesAddNothing) {
  // In turn: no bytes, the two opening letters alone, bytes without them, and a valid PE file
  // whose single resource is of another type.
  for (const Bytes& b : {Bytes{}, Bytes{'M', 'Z'}, Bytes(100, 0x7F), PEFile({{10u, 1u, Bytes{1}}})})
    EXPECT_TRUE(ReadPluginEntries(b, "x").empty());
}

// Gives each test a temporary folder and writes small PE files into it, each describing one
// plug-in.
class PluginFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("mw-pipl-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that ended early may have left a folder of this name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const fs::path& rel, const std::string& category, const std::string& name) {
    fs::create_directories((dir_ / rel).parent_path());
    const Bytes b = PEFile({{std::string("PIPL"), 1u, Description(category, name)}});
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a list reads it.
    std::ofstream(dir_ / rel, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // Keeps the list's order, so comparing the result checks the sorting too.
  std::vector<std::string> Names(const TPSPluginList& l) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < l.Count(); ++i) out.push_back(l[i].GetCategory() + "/" + l[i].GetName());
    return out;
  }
  fs::path dir_;
};

TEST_F(PluginFolder, SortsByCategoryThenName) {
  Write("blur.8bf", "B", "Blur");
  // The upper-case ending must be found like the others.
  Write("art.8BF", "B", "Art");
  Write("zoom.8bf", "A", "Zoom");
  TPSPluginList list;
  list.LoadFromDir(dir_.string(), false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A/Zoom", "B/Art", "B/Blur"}));
}

TEST_F(PluginFolder, UpperCaseSortsBeforeLowerCase) {
  // The file names run against the expected order, so the result can't come from sorting by file.
  // 'B' is 66 and 'a' is 97, so B comes first.
  Write("1.8bf", "a", "One");
  Write("2.8bf", "B", "Two");
  TPSPluginList list;
  list.LoadFromDir(dir_.string(), false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B/Two", "a/One"}));
}

TEST_F(PluginFolder, SubFoldersOnlyWhenAskedAndNeverHiddenOnes) {
  Write("top.8bf", "C", "Top");
  Write("sub/deeper/deep.8bf", "C", "Deep");
  Write(".hidden/secret.8bf", "C", "Secret");
  // The content is a valid plug-in, so only the file's ending keeps it out.
  Write("sub/readme.txt", "C", "Text");
  TPSPluginList flat, deep;
  flat.LoadFromDir(dir_.string(), false);
  // The added slash checks that a folder may be given with or without one.
  deep.LoadFromDir(dir_.string() + "/", true);
  EXPECT_EQ(Names(flat), (std::vector<std::string>{"C/Top"}));
  EXPECT_EQ(Names(deep), (std::vector<std::string>{"C/Deep", "C/Top"}));
}

TEST_F(PluginFolder, EveryLoadAddsAndSortsTheWholeList) {
  Write("b.8bf", "B", "Second");
  TPSPluginList list;
  list.LoadFromDir(dir_.string(), false);
  // The first entry has to survive from the earlier load, since its file is gone by the second.
  fs::remove(dir_ / "b.8bf");
  Write("a.8bf", "A", "First");
  list.LoadFromDir(dir_.string(), false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A/First", "B/Second"}));
  EXPECT_EQ(list.IndexOfName("Second"), 1);
  // The lookup is case-sensitive, and -1 means not found.
  EXPECT_EQ(list.IndexOfName("second"), -1);
}

}  // namespace

namespace {

TEST(ReadPluginEntries, TheFuzzSeedsDescribeWhatTheirNamesSay) {
  // Joins category, name and entry point with slashes; an entry point that is missing leaves the
  // text ending in a slash.
  auto read = [](const char* name) {
    TPSPluginList list;
    list.ReadPluginInfo(std::string(MW_SOURCE_DIR "/tests/filters/fixtures/") + name);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.Count(); ++i)
      out.push_back(list[i].GetCategory() + "/" + list[i].GetName() + "/" + list[i].GetEntryPoint());
    return out;
  };
  EXPECT_EQ(read("pe-pipl.8bf"), (std::vector<std::string>{"Blur/Soft.../Main"}));
  EXPECT_EQ(read("pe-old.8bf"), (std::vector<std::string>{"Dis/Wave/ENTRYPOINT1"}));
  // The ELF seed's list has a Windows entry point only, so it names none natively.
  EXPECT_EQ(read("elf-pipl.8bf"), (std::vector<std::string>{"Frames/Oval.../"}));
}

}  // namespace
