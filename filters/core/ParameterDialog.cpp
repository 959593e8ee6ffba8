/*
 * Packs a parameter dialog into a flat run of bytes and unpacks it again, with a shorter form that
 * carries just the values back. TWriter and TReader copy numbers in the machine's own byte order,
 * so both ends must share it. The full form is checked strictly when decoded. The short form has
 * no count or kinds, so it makes sense only beside the dialog it answers, with the controls in the
 * same order.
 */
#include "filters/core/ParameterDialog.h"

#include <algorithm>
#include <cstring>

namespace filters {

namespace {

constexpr std::size_t kMaxText = 255;

class TWriter {
 public:
  void U16(std::uint16_t v) { Raw(&v, sizeof v); }
  void I32(std::int32_t v) { Raw(&v, sizeof v); }
  void Text(const std::string& s) {
    const std::size_t n = std::min(s.size(), kMaxText);
    U16(std::uint16_t(n));
    Raw(s.data(), n);
  }
  std::vector<std::uint8_t> Bytes;

 private:
  void Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    Bytes.insert(Bytes.end(), b, b + n);
  }
};

// Keeps a reference to the bytes, which must outlive the reader. at_ never passes their end, so
// the size subtractions cannot wrap. A failed Text may already have consumed its length, so
// reading cannot resume after it.
class TReader {
 public:
  explicit TReader(const std::vector<std::uint8_t>& b) : b_(b) {}
  bool U16(std::uint16_t& v) { return Raw(&v, sizeof v); }
  bool I32(std::int32_t& v) { return Raw(&v, sizeof v); }
  bool Text(std::string& s) {
    std::uint16_t n;
    if (!U16(n) || n > kMaxText || n > b_.size() - at_) return false;
    s.assign(reinterpret_cast<const char*>(b_.data() + at_), n);
    at_ += n;
    return true;
  }
  bool AtEnd() const { return at_ == b_.size(); }

 private:
  bool Raw(void* p, std::size_t n) {
    if (n > b_.size() - at_) return false;
    std::memcpy(p, b_.data() + at_, n);
    at_ += n;
    return true;
  }
  const std::vector<std::uint8_t>& b_;
  std::size_t at_ = 0;
};

}  // namespace

std::int32_t ClampControlValue(const TParameterControl& control, std::int32_t value) {
  if (control.Kind == kControlColor) return value & 0xFFFFFF;
  // std::clamp requires a lower bound no greater than the upper one; a range of 5 to 2 is treated
  // as 5 to 5.
  return std::clamp(value, control.Min, std::max(control.Min, control.Max));
}

std::vector<std::uint8_t> EncodeParameterDialog(const TParameterDialog& dialog) {
  TWriter w;
  w.Text(dialog.Title);
  w.I32(std::int32_t(dialog.Controls.size()));
  for (const TParameterControl& c : dialog.Controls) {
    // This field order must match the reads in DecodeParameterDialog.
    w.I32(c.Kind);
    w.I32(c.Min);
    w.I32(c.Max);
    w.I32(c.Value);
    w.Text(c.Label);
  }
  return std::move(w.Bytes);
}

std::optional<TParameterDialog> DecodeParameterDialog(const std::vector<std::uint8_t>& bytes) {
  TReader r(bytes);
  TParameterDialog d;
  std::int32_t count;
  if (!r.Text(d.Title) || !r.I32(count) || count < 0 || count > kMaxDialogControls) return std::nullopt;
  for (std::int32_t i = 0; i < count; ++i) {
    TParameterControl c;
    if (!r.I32(c.Kind) || !r.I32(c.Min) || !r.I32(c.Max) || !r.I32(c.Value) || !r.Text(c.Label)) return std::nullopt;
    if (c.Kind == kControlInteger) {
      if (c.Min > c.Max || c.Value < c.Min || c.Value > c.Max) return std::nullopt;
    } else if (c.Kind == kControlColor) {
      if (c.Value < 0 || c.Value > 0xFFFFFF) return std::nullopt;
    } else {
      return std::nullopt;
    }
    d.Controls.push_back(std::move(c));
  }
  if (!r.AtEnd()) return std::nullopt;
  return d;
}

std::vector<std::uint8_t> EncodeParameterValues(const TParameterDialog& dialog) {
  TWriter w;
  for (const TParameterControl& c : dialog.Controls) w.I32(c.Value);
  return std::move(w.Bytes);
}

bool DecodeParameterValues(const std::vector<std::uint8_t>& bytes, TParameterDialog& dialog) {
  // Checked before anything is changed, so a refused answer leaves the dialog as it was. Three
  // controls need exactly 12 bytes.
  if (bytes.size() != dialog.Controls.size() * sizeof(std::int32_t)) return false;
  for (std::size_t i = 0; i < dialog.Controls.size(); ++i) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + i * sizeof v, sizeof v);
    // A value out of range is pulled into it here, where DecodeParameterDialog would refuse the
    // whole dialog.
    dialog.Controls[i].Value = ClampControlValue(dialog.Controls[i], v);
  }
  return true;
}

}  // namespace filters
