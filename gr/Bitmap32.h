#pragma once
// TBitmap32: the 32-bit ARGB bitmap every picture in the program lives in.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "gr/Color32.h"

namespace gr {

enum class TDrawMode { dmOpaque, dmBlend };
enum class TCombineMode { cmBlend, cmMerge };
enum class TResamplerKind { Nearest, Linear };

// The resampler class names the program stores and switches between.
inline constexpr const char* kNearestResampler = "TNearestResampler";
inline constexpr const char* kLinearResampler = "TLinearResampler";

// Raised by SetSize when the pixels cannot be allocated; keeps the size that was asked for.
struct TBitmapAllocError : std::bad_alloc {
  TBitmapAllocError(int w, int h) : Width(w), Height(h) {}
  const char* what() const noexcept override;
  int Width, Height;
};

// Large pixel blocks in huge pages: a photo's memory is then mapped in a few hundred faults
// rather than tens of thousands.
void* AllocatePixels(std::size_t bytes);
void FreePixels(void* p, std::size_t bytes) noexcept;

// Leaves new pixels unset: a resize whose pixels are all written next need not clear them first.
template <class T>
struct TDefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class TBitmap32 {
 public:
  // Called after a change; the rectangle is the bitmap's bounds for a whole change.
  using ChangeListener = std::function<void(const TBitmap32&, const TRect&)>;

  TBitmap32() = default;
  TBitmap32(int width, int height);
  // Copies pixels and settings, never the listeners.
  TBitmap32(const TBitmap32& other);
  TBitmap32& operator=(const TBitmap32& other);
  TBitmap32(TBitmap32&&) noexcept;
  TBitmap32& operator=(TBitmap32&&) noexcept;
  ~TBitmap32();

  // Pixels and settings of another bitmap (listeners stay); announces a whole change.
  void Assign(const TBitmap32& other);
  // The same, taking other's pixels instead of copying them; other is left empty.
  void Assign(TBitmap32&& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  TRect BoundsRect() const { return TRect{0, 0, width_, height_}; }

  // A new size clears every pixel to transparent black (0) and resets the clip rectangle;
  // the same size keeps the content. Negative sizes count as 0. Returns whether the size changed.
  bool SetSize(int width, int height);
  // As SetSize, but a new size leaves the pixels unset, for a caller that writes every one of
  // them next. The old pixels are freed first.
  bool SetSizeUninitialised(int width, int height);
  void Delete() { SetSize(0, 0); }

  TColor32* Bits() { return pixels_.data(); }
  const TColor32* Bits() const { return pixels_.data(); }
  TColor32* ScanLine(int y) { return pixels_.data() + std::size_t(y) * width_; }
  const TColor32* ScanLine(int y) const { return pixels_.data() + std::size_t(y) * width_; }
  // Unchecked access.
  TColor32& Pixel(int x, int y) { return pixels_[std::size_t(y) * width_ + x]; }
  TColor32 Pixel(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
  // Checked against the clip rectangle: outside it reads the outer colour and writes nothing.
  TColor32 PixelS(int x, int y) const;
  void SetPixelS(int x, int y, TColor32 c);
  // Blends c onto the pixel with the bitmap's combine mode, inside the clip rectangle.
  void SetPixelTS(int x, int y, TColor32 c);

  TColor32 OuterColor() const { return outer_color_; }
  void SetOuterColor(TColor32 c) { outer_color_ = c; }
  TDrawMode DrawMode() const { return draw_mode_; }
  void SetDrawMode(TDrawMode m);
  TCombineMode CombineMode() const { return combine_mode_; }
  void SetCombineMode(TCombineMode m);
  unsigned MasterAlpha() const { return master_alpha_; }
  void SetMasterAlpha(unsigned a);
  TResamplerKind Resampler() const { return resampler_; }
  void SetResampler(TResamplerKind r) { resampler_ = r; }
  std::string ResamplerClassName() const;
  // Accepts "TNearestResampler" and "TLinearResampler"; throws std::invalid_argument otherwise.
  void SetResamplerClassName(const std::string& name);

  const TRect& ClipRect() const { return clip_; }
  // Kept inside the bounds.
  void SetClipRect(const TRect& r);
  void ResetClipRect() { clip_ = BoundsRect(); }

  // Change notification. Nested Begin/EndUpdate suppress announcements until the last End.
  int AddChangeListener(ChangeListener l);
  void RemoveChangeListener(int id);
  void BeginUpdate() { ++update_count_; }
  void EndUpdate() { if (update_count_ > 0) --update_count_; }
  void Changed();
  void Changed(const TRect& area);

  // Plain writes (no blending), clipped to the clip rectangle; Clear ignores the clip.
  void Clear(TColor32 c = 0);
  void FillRect(int x1, int y1, int x2, int y2, TColor32 c);
  void FillRectS(const TRect& r, TColor32 c) { FillRect(r.Left, r.Top, r.Right, r.Bottom, c); }
  // Blends c over the rectangle with the combine mode (clipped).
  void FillRectTS(const TRect& r, TColor32 c);
  // Every pixel's red, green and blue inverted, alpha kept.
  void Invert();

  // Draws this bitmap onto dst with its top-left corner at (x, y), clipped to dst's clip
  // rectangle, with this bitmap's draw mode, combine mode and master alpha.
  void DrawTo(TBitmap32& dst, int x, int y) const;
  // Draws the source rectangle of this bitmap stretched into dstRect of dst with this bitmap's
  // resampler, draw mode, combine mode and master alpha; clipped to dst's clip rectangle.
  void DrawTo(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect) const;
  void DrawTo(TBitmap32& dst, const TRect& dstRect) const { DrawTo(dst, dstRect, BoundsRect()); }

  // Quarter turns (clockwise on screen) and flips, in place.
  void Rotate90();
  void Rotate180();
  void Rotate270();
  void FlipHorz();
  void FlipVert();

  // 32-bit BMP stream: a 54-byte header, rows from the top (negative height), pixels B, G, R, A.
  void SaveToStream(std::ostream& out) const;
  // Reads a 32-bit uncompressed BMP (either row order). Other BMP kinds are decoded by the
  // picture file readers; here they raise std::runtime_error("Invalid bitmap"). Exactly
  // 54 + W * |H| * 4 bytes are consumed on success.
  void LoadFromStream(std::istream& in);

 private:
  // The new size of freshly allocated pixels: bounds, clip rectangle, the change signal.
  void SizeChanged(int width, int height);
  // Size and drawing settings of another bitmap, not its pixels nor its listeners.
  void CopySettings(const TBitmap32& o);
  void CombinePixel(TColor32& d, TColor32 s) const;

  int width_ = 0, height_ = 0;
  std::vector<TColor32, TDefaultInitAllocator<TColor32>> pixels_;
  TColor32 outer_color_ = 0;
  TDrawMode draw_mode_ = TDrawMode::dmOpaque;
  TCombineMode combine_mode_ = TCombineMode::cmBlend;
  unsigned master_alpha_ = 255;
  TResamplerKind resampler_ = TResamplerKind::Nearest;
  TRect clip_{};
  int update_count_ = 0;
  int next_listener_ = 1;
  std::vector<std::pair<int, ChangeListener>> listeners_;
};

}  // namespace gr
