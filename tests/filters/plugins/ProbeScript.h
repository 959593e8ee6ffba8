#pragma once
// What the probe plug-in is told to do (the parameter handle it is run with) and what it saw
// (written back into the same handle).
#include <cstdint>

#include "filters/core/FilterRecord.h"

namespace probe {

struct TRequest {
  filters::TFilterRect In, Out;
  std::int16_t Lo = 0, Hi = 2;
  std::int32_t InputRate = 0;
  std::int16_t OutLo = -1, OutHi = -1;  // -1: as the input
};

struct TSeen {
  std::intptr_t InData = 0, OutData = 0;
  std::int32_t InRowBytes = 0, OutRowBytes = 0, InColumnBytes = 0, InPlaneBytes = 0;
  std::uint8_t FirstIn[6] = {};
  std::uint8_t FirstOut[3] = {};  // the output block's first pixel as the host handed it over
};

struct TScript {
  std::uint32_t Magic = 0x50524F42;
  std::int16_t FailSelector = -1, FailCode = 0;
  std::int32_t RequestCount = 0;
  TRequest Requests[8];
  std::uint8_t OutValue[3] = {};  // written into every output byte of its plane
  bool ScribbleIn = false;        // overwrites the input block's first bytes after looking
  // What it saw.
  TSeen Seen[8];
  std::int32_t Selectors[8] = {};
  std::int32_t SelectorCount = 0;
  std::int32_t Continues = 0;
  filters::TFilterPoint ImageSize{};
  std::uint32_t HostSig = 0;
  std::int16_t Planes = 0, ImageMode = 0, FilterCase = 0, DummyPlaneValue = 0;
  std::int32_t ImageHRes = 0, Depth = 0;
  std::uint8_t CannotUndo = 0;
  std::int16_t BufferZeroErr = 0, BufferAllocErr = 0, PropertyErr = 0;
  std::int32_t SuiteErr = 0, HandleSize = 0, HandleResized = 0;
  std::int32_t ColorInfoSize = 0;
  std::int16_t BufferVersion = 0, BufferCount = 0, HandleVersion = 0, HandleCount = 0, PropertyVersion = 0,
               PropertyCount = 0;
};

}  // namespace probe
