/*
 * Maps a table's lock type and format to the bytes its locks occupy: each kind has one header
 * byte, one byte per record, and a file range that covers every record byte but not the header
 * byte.
 */
#include "platform/xbe/lock_scheme.h"

namespace xbe {

LockScheme::LockScheme(LockType lockType, TableType tableType) {
  if (lockType == LockType::kProprietary || tableType == TableType::kXdt) kind_ = Kind::kOwn;
  else if (tableType == TableType::kCdx) kind_ = Kind::kCdx;
  else kind_ = Kind::kNtx;
}

ByteRange LockScheme::Record(std::uint32_t recno) const {
  switch (kind_) {
    case Kind::kNtx: return {kNtxLockBase + recno, 1};
    // CDX record bytes count down from the header byte: record 5 locks 0x7FFFFFFE - 5 =
    // 0x7FFFFFF9.
    case Kind::kCdx: return {kCdxLockTop - recno, 1};
    case Kind::kOwn: break;
  }
  return {kOwnLockBase + recno, 1};
}

ByteRange LockScheme::File() const {
  switch (kind_) {
    // The range starts one past the header byte, so a file lock and a header lock never overlap;
    // this NTX range covers records 1 through 1000000000.
    case Kind::kNtx: return {kNtxLockBase + 1, kNtxLockBase};
    case Kind::kCdx: return {kCdxLockTop - 0x07FFFFFFULL, 0x07FFFFFFULL};
    case Kind::kOwn: break;
  }
  // Reaches base + 1 through base + 0xFFFFFFFF, the byte of every possible 32-bit record number.
  return {kOwnLockBase + 1, 0xFFFFFFFFULL};
}

ByteRange LockScheme::Header() const {
  switch (kind_) {
    case Kind::kNtx: return {kNtxLockBase, 1};
    case Kind::kCdx: return {kCdxLockTop, 1};
    case Kind::kOwn: break;
  }
  return {kOwnLockBase, 1};
}

ByteRange LockScheme::IndexUpdate(bool cdxFile) const {
  // The other programs lock an index file where they lock a table's header.
  if (kind_ == Kind::kOwn) return {kOwnLockBase, 1};
  return cdxFile ? ByteRange{kCdxLockTop, 1} : ByteRange{kNtxLockBase, 1};
}

ByteRange LockScheme::Sharing() { return {kSharingByte, 1}; }

ByteRange LockScheme::WriterWaiting() { return {kSharingByte + 1, 1}; }

}  // namespace xbe
