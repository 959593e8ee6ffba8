/*
 * Finds filter plug-ins on disk and turns the descriptions inside them into entries that can be
 * listed and looked up. A folder scan gathers candidate files, reads each into memory and treats
 * the bytes either as an ELF library or as a source of PE resources. Both routes end in property
 * lists held by TPIPLManager objects, which decode category, name and entry routine on request. A
 * file that cannot be read or parsed adds no entry and reports no error. The list holds its
 * entries by pointer, so sorting does not move the objects themselves.
 */
#include "filters/core/PSPIPL.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "filters/core/ElfSection.h"
#include "filters/core/PEResources.h"

namespace fs = std::filesystem;

namespace filters {

namespace {

// The caller must have checked that four bytes follow at; the bytes 01 02 00 00 give 0x0201.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// Plug-in libraries are small; anything larger is not read at all.
constexpr std::uintmax_t kMaxPluginFileSize = 64u << 20;

// Builds a property in the form PascalText or ZeroTerminatedText reads back. The Pascal form has a
// single length byte, so longer text is cut: 300 characters become the byte 255 and the first 255
// characters.
TPIPLProperty TextProperty(std::uint32_t key, const std::string& text, bool pascal) {
  TPIPLProperty p{kVendorAdobe, key, 0, {}};
  if (pascal) p.Data.push_back(std::uint8_t(std::min<std::size_t>(text.size(), 255)));
  p.Data.insert(p.Data.end(), text.begin(), text.begin() + std::min<std::size_t>(text.size(), 255));
  if (!pascal) p.Data.push_back(0);
  return p;
}

// The zero-terminated text at byte 2 of a resource.
std::string TextAt2(std::span<const std::uint8_t> data) {
  std::string s;
  for (std::size_t i = 2; i < data.size() && data[i] != 0; ++i) s.push_back(char(data[i]));
  return s;
}

bool HasPluginExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".8bf";
}

}  // namespace

std::optional<std::vector<TPIPLProperty>> ParsePropertyList(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 10) return std::nullopt;
  const std::uint32_t count = U32(bytes, 6);
  std::vector<TPIPLProperty> out;
  std::size_t at = 10;
  for (std::uint32_t i = 0; i < count; ++i) {
    // at never exceeds the size, so the subtraction cannot wrap. A count larger than the data can
    // hold ends here, and no memory is reserved from it beforehand.
    if (bytes.size() - at < 16) return std::nullopt;
    TPIPLProperty p;
    p.Vendor = U32(bytes, at);
    p.Key = U32(bytes, at + 4);
    p.Index = std::int32_t(U32(bytes, at + 8));
    const std::uint32_t length = U32(bytes, at + 12);
    if (bytes.size() - at - 16 < length) return std::nullopt;
    p.Data.assign(bytes.begin() + at + 16, bytes.begin() + at + 16 + length);
    out.push_back(std::move(p));
    // The next one starts at the next multiple of 4; padding after the last may be missing.
    const std::size_t next = at + ((16 + std::size_t(length) + 3) & ~std::size_t(3));
    // A length of 5 makes 21 bytes, rounded up to 24. Without the clamp, missing padding could put
    // at beyond the end, and the next pass's subtraction would wrap.
    at = std::min(next, bytes.size());
  }
  return out;
}

TPIPLManager::TPIPLManager(std::vector<TPIPLProperty> properties, std::string pluginName, TPluginKind kind)
    : FProperties(std::move(properties)), FPluginName(std::move(pluginName)), FKind(kind) {}

// The first match wins; vendor and index are not compared. The pointer leads into FProperties, so
// it lives no longer than this object.
const TPIPLProperty* TPIPLManager::Property(std::uint32_t key) const {
  for (const TPIPLProperty& p : FProperties)
    if (p.Key == key) return &p;
  return nullptr;
}

std::string TPIPLManager::PascalText(std::uint32_t key) const {
  const TPIPLProperty* p = Property(key);
  if (!p || p->Data.empty()) return {};
  // The length byte may promise more than is there: 200 in front of 4 characters gives those 4.
  // Data is not empty here, so size() - 1 cannot wrap.
  const std::size_t n = std::min<std::size_t>(p->Data[0], p->Data.size() - 1);
  return std::string(p->Data.begin() + 1, p->Data.begin() + 1 + n);
}

std::string TPIPLManager::ZeroTerminatedText(std::uint32_t key) const {
  const TPIPLProperty* p = Property(key);
  if (!p) return {};
  const auto end = std::find(p->Data.begin(), p->Data.end(), std::uint8_t(0));
  return std::string(p->Data.begin(), end);
}

std::string TPIPLManager::GetEntryPoint() const {
  return ZeroTerminatedText(FKind == TPluginKind::Windows ? kKeyWindowsEntry : kKeyNativeEntry);
}

std::vector<std::uint8_t> TPIPLManager::GetFilterCaseInfo() const {
  const TPIPLProperty* p = Property(kKeyFilterCase);
  return p ? p->Data : std::vector<std::uint8_t>{};
}

std::vector<std::unique_ptr<TPIPLManager>> ReadPluginEntries(std::span<const std::uint8_t> file,
                                                             const std::string& fileName) {
  std::vector<std::unique_ptr<TPIPLManager>> out;
  if (IsElfFile(file)) {
    if (const auto section = FindElfSection(file, kPluginSectionName))
      if (auto list = ParsePropertyList(*section))
        out.push_back(std::make_unique<TPIPLManager>(std::move(*list), fileName, TPluginKind::Native));
    return out;
  }
  const std::vector<TPEResource> resources = ReadPEResources(file);
  for (const TPEResource& r : resources)
    if (r.TypeName == "PIPL")
      if (auto list = ParsePropertyList(r.Data))
        out.push_back(std::make_unique<TPIPLManager>(std::move(*list), fileName, TPluginKind::Windows));
  // Execution also goes on from here when PIPL resources exist but none of them could be parsed.
  if (!out.empty()) return out;
  // The older form: numbered pairs of a category ("PIMI") and a name ("_8BFM") resource.
  auto numbered = [&](const char* type, std::uint32_t n) -> const TPEResource* {
    for (const TPEResource& r : resources)
      if (r.TypeName == type && r.Name.empty() && r.Id == n) return &r;
    return nullptr;
  };
  // Numbering starts at 1 and the first gap ends it: pairs 1, 2 and 4 give two entries.
  for (std::uint32_t n = 1;; ++n) {
    const TPEResource* category = numbered("PIMI", n);
    const TPEResource* name = numbered("_8BFM", n);
    if (!category || !name) break;
    // Rebuilt as properties so that these entries answer the same getters as parsed ones; pair 2
    // gets the entry routine ENTRYPOINT2.
    std::vector<TPIPLProperty> props{TextProperty(kKeyCategory, TextAt2(category->Data), true),
                                     TextProperty(kKeyName, TextAt2(name->Data), true),
                                     TextProperty(kKeyWindowsEntry, "ENTRYPOINT" + std::to_string(n), false)};
    out.push_back(std::make_unique<TPIPLManager>(std::move(props), fileName, TPluginKind::Windows));
  }
  return out;
}

void TPSPluginList::ReadPluginInfo(const std::string& fileName) {
  FFileName = fileName;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(fileName, ec);
  if (ec || size > kMaxPluginFileSize) return;
  std::ifstream in(fileName, std::ios::binary);
  std::vector<std::uint8_t> bytes(size);
  // A file that shrank after its size was taken fails here, instead of being parsed with zeros at
  // its end.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return;
  for (auto& entry : ReadPluginEntries(bytes, fileName)) FItems.push_back(std::move(entry));
}

void TPSPluginList::ScanDir(const std::string& dir, bool recurse, int depth) {
  std::error_code ec;
  std::vector<fs::path> files, folders;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.filename().string().starts_with('.')) continue;
    if (it->is_directory(ec))
      folders.push_back(p);
    else if (it->is_regular_file(ec) && HasPluginExtension(p))
      files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  // Directory iteration has no defined order, so the sorted paths decide which of two entries with
  // equal category and name the stable sort leaves first.
  for (const fs::path& f : files) ReadPluginInfo(f.string());
  // Folders linked into themselves end somewhere.
  if (recurse && depth < 32)
    for (const fs::path& f : folders) ScanDir(f.string(), true, depth + 1);
}

// Entries are added to those already held, so loading a folder twice lists its plug-ins twice.
void TPSPluginList::LoadFromDir(const std::string& dir, bool recurse) {
  ScanDir(dir, recurse, 0);
  Sort();
}

void TPSPluginList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
    const std::string ca = a->GetCategory(), cb = b->GetCategory();
    if (ca != cb) return ca < cb;
    return a->GetName() < b->GetName();
  });
}

int TPSPluginList::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->GetName() == name) return int(i);
  return -1;
}

}  // namespace filters
