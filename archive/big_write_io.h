#pragma once
// The write steps of the archive code. Every byte the BIG code writes goes
// through one of these, so a test can make the n-th step fail and check that
// the archive on disk is still whole (SetBigWriteFault).
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_stream.h"
#include "platform/stream.h"

namespace kovra {

// Test hook: the n-th write step from now on (1-based) raises
// Error("injected write failure") instead of writing; 0 switches it off.
void SetBigWriteFault(uint64_t n);

namespace big_io {

// Each of these writes at `to`'s position and advances it.
void WriteBytes(FileStream& to, std::span<const uint8_t> bytes);
void WriteZeros(FileStream& to, uint64_t count);
// `count` bytes of `from` at `offset`; raises Error when `from` ends early.
void CopyRange(FileStream& from, uint64_t offset, FileStream& to, uint64_t count);
// `count` bytes of `file` from `from` to `to`, ranges apart; leaves the
// position after them.
void CopyWithin(FileStream& file, uint64_t from, uint64_t to, uint64_t count);
// The whole of `from` (from position 0); a file uses the kernel's copy.
void CopyWhole(kovra::Stream& from, FileStream& to);
void SetSize(FileStream& file, uint64_t size);
void Flush(FileStream& file);
// Renames `from` over `to` (RenameReplace).
void Rename(const std::string& from, const std::string& to);

}  // namespace big_io
}  // namespace kovra
