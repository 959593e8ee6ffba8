#pragma once
// Filter plug-ins and their descriptions: the property lists of Windows "PIPL" resources and
// of our native plug-ins (the same bytes in their ".pipl" ELF section), and the list of every
// plug-in found in a folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace filters {

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t kVendorAdobe = FourCC("8BIM");
constexpr std::uint32_t kKeyKind = FourCC("kind");
constexpr std::uint32_t kKeyCategory = FourCC("catg");
constexpr std::uint32_t kKeyName = FourCC("name");
constexpr std::uint32_t kKeyWindowsEntry = FourCC("wx86");
constexpr std::uint32_t kKeyFilterCase = FourCC("fici");
// The entry routine of a native plug-in, a zero-terminated name like the Windows one.
constexpr std::uint32_t kKeyNativeEntry = FourCC("lx64");

struct TPIPLProperty {
  std::uint32_t Vendor = 0, Key = 0;
  std::int32_t Index = 0;
  std::vector<std::uint8_t> Data;
};

// A description: a 2-byte prefix, a 32-bit version and count, then count properties of a
// 16-byte header (vendor, key, index, length L) and L bytes, each starting at a multiple of 4.
// All little-endian. None when a header, its data or the count reaches beyond the bytes.
std::optional<std::vector<TPIPLProperty>> ParsePropertyList(std::span<const std::uint8_t> bytes);

enum class TPluginKind { Windows, Native };

// One plug-in entry point.
class TPIPLManager {
 public:
  TPIPLManager(std::vector<TPIPLProperty> properties, std::string pluginName, TPluginKind kind);

  const TPIPLProperty* Property(std::uint32_t key) const;
  // Category and name: length-prefixed texts; empty when missing.
  std::string GetCategory() const { return PascalText(kKeyCategory); }
  std::string GetName() const { return PascalText(kKeyName); }
  // The routine to call: the Windows one for a Windows library, our native one otherwise.
  std::string GetEntryPoint() const;
  // The filter case flags, raw; empty when missing.
  std::vector<std::uint8_t> GetFilterCaseInfo() const;

  const std::string& PluginName() const { return FPluginName; }  // the library's full file name
  TPluginKind Kind() const { return FKind; }
  // Whether this system can run it: a native library with an entry routine.
  bool CanRunHere() const { return FKind == TPluginKind::Native && !GetEntryPoint().empty(); }
  // Belongs to the plug-in; kept between its runs.
  std::intptr_t PluginData = 0;

 private:
  std::string PascalText(std::uint32_t key) const;
  std::string ZeroTerminatedText(std::uint32_t key) const;

  std::vector<TPIPLProperty> FProperties;
  std::string FPluginName;
  TPluginKind FKind;
};

class TPSPluginList {
 public:
  // Adds the entries of every "*.8bf" file (any letter case) of dir, then, when recurse is set,
  // of every sub-folder whose name does not begin with "."; then sorts the whole list.
  void LoadFromDir(const std::string& dir, bool recurse);
  // Adds the entries of one library; a file that is no plug-in adds nothing.
  void ReadPluginInfo(const std::string& fileName);
  // By category, then by name, each an ordinal comparison of the bytes.
  void Sort();

  std::size_t Count() const { return FItems.size(); }
  TPIPLManager& operator[](std::size_t i) { return *FItems[i]; }
  const TPIPLManager& operator[](std::size_t i) const { return *FItems[i]; }
  // The index of the first entry of that name (exact, case-sensitive), or -1.
  int IndexOfName(const std::string& name) const;

 private:
  void ScanDir(const std::string& dir, bool recurse, int depth);

  std::vector<std::unique_ptr<TPIPLManager>> FItems;
  std::string FFileName;  // the file being scanned
};

// The entries one file's bytes describe (exposed for tests and fuzzing).
std::vector<std::unique_ptr<TPIPLManager>> ReadPluginEntries(std::span<const std::uint8_t> file,
                                                             const std::string& fileName);

}  // namespace filters
