// Stands in for mugwright-filter and lies to the editor about blocks, the way a child whose
// memory a plug-in overwrote might: `lying-filter-child CASE ENTRY`.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "filters/core/FilterChannel.h"

namespace ch = filters::channel;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string lie = argv[1];
  if (!ch::Receive(ch::kChildSocketFd)) return 3;
  const bool sealed = lie != "unsealed";
  const int fd = memfd_create("lying-block", MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, 4096) != 0 || (sealed && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0)) return 3;
  ch::TPacket p;
  p.Kind = lie.rfind("write", 0) == 0 ? ch::TKind::WriteBack : ch::TKind::ReadBlock;
  p.A = 1;  // step
  p.Rect = {0, 0, 4, 4};
  p.LoPlane = 0;
  p.HiPlane = 2;
  p.RowBytes = 12;
  p.Size = 4096;
  if (lie == "read-outside-picture") p.Rect = {0, 0, 4, 17};
  if (lie == "read-above") p.Rect = {-1, 0, 4, 4};
  if (lie == "read-left-of") {
    p.Rect = {0, -1, 4, 4};
    p.RowBytes = 15;
  }
  if (lie == "read-beyond-memory" || lie == "write-beyond-memory") p.Offset = 4096 - 12;
  if (lie == "read-size-beyond-file") p.Size = 1 << 20;
  if (lie == "read-step-zero") p.A = 0;
  if (lie == "read-rows-overlap") p.RowBytes = 3;
  if (lie == "read-planes") p.HiPlane = 3;
  if (!ch::Send(ch::kChildSocketFd, p, {}, fd)) return 3;
  // Whatever the editor answers, this child has nothing more to say.
  ch::Receive(ch::kChildSocketFd);
  return 0;
}
