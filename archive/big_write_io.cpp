#include "archive/big_write_io.h"

#include <algorithm>
#include <vector>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/stop_point.h"

namespace kovra {
namespace {

uint64_t faultCountdown = 0;

// Large copies are split so that an injected failure can also strike in the
// middle of one; the block is big enough not to cost speed.
constexpr uint64_t kCopyStep = uint64_t{64} << 20;
constexpr uint64_t kMoveBlock = uint64_t{4} << 20;

void Step() {
  if (faultCountdown == 0) return;
  if (--faultCountdown == 0) throw Error("injected write failure");
}

}  // namespace

void SetBigWriteFault(uint64_t n) { faultCountdown = n; }

namespace big_io {

void WriteBytes(FileStream& to, std::span<const uint8_t> bytes) {
  Step();
  to.Write(bytes.data(), bytes.size());
  StopPoint();
}

void WriteZeros(FileStream& to, uint64_t count) {
  if (count == 0) return;
  Step();
  to.WriteZeros(count);
  StopPoint();
}

void CopyRange(FileStream& from, uint64_t offset, FileStream& to, uint64_t count) {
  while (count > 0) {
    uint64_t chunk = std::min(count, kCopyStep);
    Step();
    to.CopyRange(from, offset, to.Position(), chunk);
    to.Seek(to.Position() + chunk);
    StopPoint();
    offset += chunk;
    count -= chunk;
  }
}

void CopyWithin(FileStream& file, uint64_t from, uint64_t to, uint64_t count) {
  // Through memory: a copy within one file cannot rely on the kernel's.
  std::vector<uint8_t> block(static_cast<size_t>(std::min(count, kMoveBlock)));
  file.Seek(to);
  while (count > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, block.size()));
    Step();
    file.Seek(from);
    file.ReadExact(block.data(), chunk);
    file.Seek(to);
    file.Write(block.data(), chunk);
    StopPoint();
    from += chunk;
    to += chunk;
    count -= chunk;
  }
}

void CopyWhole(kovra::Stream& from, FileStream& to) {
  uint64_t size = from.Size();
  if (auto* file = dynamic_cast<FileStream*>(&from)) {
    CopyRange(*file, 0, to, size);
    return;
  }
  Step();
  from.Seek(0);
  to.CopyFrom(from, size);
  StopPoint();
}

void SetSize(FileStream& file, uint64_t size) {
  Step();
  file.SetSize(size);
  StopPoint();
}

void Flush(FileStream& file) {
  Step();
  file.Flush();
  StopPoint();
}

void Rename(const std::string& from, const std::string& to) {
  Step();
  RenameReplace(from, to);
  StopPoint();
}

}  // namespace big_io
}  // namespace kovra
