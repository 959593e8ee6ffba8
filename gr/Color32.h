#pragma once
// 32-bit colours and the small geometry records the imaging core shares.
#include <cstdint>

namespace gr {

// ARGB in one 32-bit value: alpha in the top byte, then red, green, blue.
// In memory (little-endian) the bytes are B, G, R, A. Alpha is not premultiplied.
using TColor32 = std::uint32_t;

constexpr TColor32 Color32(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
  return (TColor32(a & 255) << 24) | (TColor32(r & 255) << 16) | (TColor32(g & 255) << 8) | TColor32(b & 255);
}
constexpr unsigned AlphaComponent(TColor32 c) { return c >> 24; }
constexpr unsigned RedComponent(TColor32 c) { return (c >> 16) & 255; }
constexpr unsigned GreenComponent(TColor32 c) { return (c >> 8) & 255; }
constexpr unsigned BlueComponent(TColor32 c) { return c & 255; }
constexpr TColor32 SetAlpha(TColor32 c, unsigned a) { return (c & 0x00FFFFFFu) | (TColor32(a & 255) << 24); }
// Inverts red, green and blue; alpha stays.
constexpr TColor32 InvertColor(TColor32 c) { return c ^ 0x00FFFFFFu; }

// A Windows colour value 0x00BBGGRR (as stored in project fonts) to TColor32 and back.
constexpr TColor32 WinColorToColor32(std::uint32_t bgr, unsigned a = 255) {
  return Color32(bgr & 255, (bgr >> 8) & 255, (bgr >> 16) & 255, a);
}
constexpr std::uint32_t Color32ToWinColor(TColor32 c) {
  return RedComponent(c) | (GreenComponent(c) << 8) | (BlueComponent(c) << 16);
}

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
constexpr TColor32 clTransparent32 = 0x00000000u;

struct TPoint {
  int X = 0, Y = 0;
  friend constexpr bool operator==(TPoint, TPoint) = default;
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
          a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
  if (r.IsEmpty()) return TRect{};
  return r;
}
constexpr TRect OffsetRect(const TRect& r, int dx, int dy) {
  return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

struct TFloatPoint {
  float X = 0, Y = 0;
  friend constexpr bool operator==(TFloatPoint, TFloatPoint) = default;
};

struct TFloatRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr float Width() const { return Right - Left; }
  constexpr float Height() const { return Bottom - Top; }
  friend constexpr bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// 16.16 fixed point: 65536 is one pixel.
using TFixed = std::int32_t;
constexpr TFixed FixedOne = 65536;
struct TFixedPoint {
  TFixed X = 0, Y = 0;
  friend constexpr bool operator==(TFixedPoint, TFixedPoint) = default;
};
// 64-bit product shifted right arithmetically by 16 bits.
constexpr TFixed FixedMul(TFixed a, TFixed b) {
  return static_cast<TFixed>((static_cast<std::int64_t>(a) * b) >> 16);
}

}  // namespace gr
