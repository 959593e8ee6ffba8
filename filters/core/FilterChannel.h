#pragma once
// What the editor and the mugwright-filter process say to each other: packets on a
// sequenced-packet socket (fd 4 in the child), memory handed over as file descriptors, and a
// shared header (fd 3 in the child). The input picture stays in the editor, which fills each
// block the plug-in asks for straight into the child's memory: no copy of the whole picture
// crosses over.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "filters/core/FilterRecord.h"

namespace filters::channel {

constexpr int kChildSharedFd = 3;
constexpr int kChildSocketFd = 4;
constexpr std::uint32_t kSharedMagic = 0x4D575046;  // "MWPF"
constexpr std::size_t kSharedSize = 4096;

struct TSharedHeader {
  std::uint32_t Magic;
  std::int32_t Width, Height;
  std::atomic<std::int32_t> Abort;  // set by the editor, read by the plug-in's abort test
};

enum class TKind : std::uint32_t {
  // editor to child
  Start = 1,  // A: run with the kept parameters; Fore, Back; Offset: the plug-in's value; payload: parameters
  Ack,        // a write-back is done
  ColorReply, // A: 1 when a colour was picked; Colors
  BlockFilled,  // a ReadBlock request is done
  DialogReply,  // A: 1 for OK; payload: the controls' values (EncodeParameterValues)
  // child to editor
  Progress = 16,  // A done, B total
  WriteBack,      // Rect, planes, RowBytes, Size (of the memory), Offset (of the block's bytes); one descriptor
  PickColor,      // Colors: the colour to start from
  Done,           // A: 1 finished, 0 stopped; Offset: the plug-in's value; payload: parameters
  Failed,         // A: the result code; payload: the plug-in's error string
  LoadFailed,     // payload: why
  ReadBlock,      // as WriteBack, A: the sampling step; asks the editor to fill the block from the input
  ShowDialog,     // payload: the plug-in's parameter dialog (EncodeParameterDialog)
};

struct TPacket {
  TKind Kind{};
  std::int32_t A = 0, B = 0;
  TFilterRect Rect{};
  std::int16_t LoPlane = 0, HiPlane = -1;
  std::int32_t RowBytes = 0;
  std::uint64_t Size = 0, Offset = 0;
  std::int16_t Colors[4] = {};
  std::uint32_t Fore = 0, Back = 0;  // 0x00RRGGBB
  std::uint32_t PayloadSize = 0;
};

// The largest payload a packet carries.
constexpr std::size_t kMaxPayload = 60000;

// Sends a packet, its payload and at most one descriptor (-1: none); false when the peer is gone.
bool Send(int socket, const TPacket& packet, const std::vector<std::uint8_t>& payload = {}, int fd = -1);

struct TReceived {
  TPacket Packet;
  std::vector<std::uint8_t> Payload;
  int Fd = -1;  // owned by the receiver
};
// The next packet; none when the peer closed the socket or sent something malformed.
std::optional<TReceived> Receive(int socket);

}  // namespace filters::channel
