// .FPT memos: the header holds the next free block (big-endian, offset 0) and the block size
// (big-endian, offset 6); it fills the first 512 bytes. Each memo starts on a block with its
// type (1 text, 0 picture, 2 object; big-endian) and its length (big-endian), then the bytes.
#include <algorithm>

#include "platform/xbe/errors.h"
#include "platform/xbe/memo_store.h"

namespace xbe {

namespace {

// Memo blocks never start inside this header: Read rejects such blocks, and Write and
// CreateFptMemoFile start past it.
constexpr std::uint32_t kFptHeader = 512;

std::uint32_t Be32(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[3]));
}
void PutBe32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

class FptMemo final : public MemoStore {
 public:
  FptMemo(RawFile file, std::uint32_t blockSize) : MemoStore(std::move(file)), blockSize_(blockSize) {}

  bool StoresBinary() const override { return true; }

  // Block 0 stands for no memo and reads as an empty blob. With a block size of 64, block 8 starts
  // at byte 512, right after the header.
  MemoBlob Read(std::uint32_t block) const override {
    MemoBlob blob;
    if (block == 0) return blob;
    const std::uint64_t size = file_.Size();
    const std::uint64_t start = static_cast<std::uint64_t>(block) * blockSize_;
    if (start < kFptHeader || start + 8 > size) Past(block);
    char head[8];
    file_.ReadExact(start, head, 8);
    const std::uint32_t type = Be32(head);
    const std::uint32_t len = Be32(head + 4);
    if (start + 8 + len > size) Past(block);
    // Only type 1 counts as text; pictures, objects and any other type read as binary.
    blob.text = type == 1;
    blob.data.resize(len);
    file_.ReadExact(start + 8, blob.data.data(), len);
    return blob;
  }

  std::uint32_t Write(const MemoBlob& blob) override {
    // An empty memo takes no block and is stored as 0, which Read turns back into an empty blob.
    if (blob.data.empty()) return 0;
    const std::uint64_t total = 8 + blob.data.size();
    if (total > 0xFFFFFFF0ULL) Fail(kInvalidValue, "The memo contents are too large for " + file_.DisplayName() + ".");
    // Head and data are rounded up to whole blocks: 100 bytes of data with 64-byte blocks make 108
    // bytes, so 2 blocks, zero-filled to 128.
    const std::uint64_t blocks = (total + blockSize_ - 1) / blockSize_;
    std::string bytes(8, '\0');
    PutBe32(bytes.data(), blob.text ? 1 : 0);
    PutBe32(bytes.data() + 4, static_cast<std::uint32_t>(blob.data.size()));
    bytes += blob.data;
    char head[4] = {};
    file_.ReadAt(0, head, 4);
    std::uint64_t next = CheckedNextFree(Be32(head), blockSize_);
    // After both the header's next free block and the end of the file, so that a wrong
    // header never lets us overwrite existing memos.
    const std::uint64_t sizeBlocks = (std::max<std::uint64_t>(file_.Size(), kFptHeader) + blockSize_ - 1) / blockSize_;
    // The first block after the header: 8 for 64-byte blocks, 1 for 512-byte blocks.
    const std::uint64_t firstBlock = (kFptHeader + blockSize_ - 1) / blockSize_;
    next = std::max<std::uint64_t>({next, sizeBlocks, firstBlock});
    if (next + blocks > 0xFFFFFFFFULL) Fail(kDiskFull, "The memo file " + file_.DisplayName() + " is full.");
    bytes.resize(blocks * blockSize_, '\0');
    // The memo is written before the header moves past it. A failure in between leaves the header
    // at the old free block, and the next Write still starts beyond the end of the file.
    WriteBytes(next * blockSize_, bytes.data(), bytes.size());
    char nh[4];
    PutBe32(nh, static_cast<std::uint32_t>(next + blocks));
    WriteBytes(0, nh, 4);
    return static_cast<std::uint32_t>(next);
  }

 private:
  [[noreturn]] void Past(std::uint32_t block) const {
    Fail(kCorruptFile, "The memo file " + file_.DisplayName() + " is corrupt: block " + std::to_string(block) +
                           " lies beyond its end.");
  }
  std::uint32_t blockSize_;
};

}  // namespace

std::unique_ptr<MemoStore> OpenFptMemo(RawFile file) {
  char head[8] = {};
  if (file.ReadAt(0, head, 8) != 8)
    Fail(kCorruptFile, "The memo file " + file.DisplayName() + " is corrupt: its header is incomplete.");
  // The block size is the 16-bit big-endian value in bytes 6 and 7. A size of 0 is refused because
  // Read and Write divide by it.
  const std::uint32_t blockSize = static_cast<std::uint32_t>(static_cast<unsigned char>(head[6]) << 8 |
                                                             static_cast<unsigned char>(head[7]));
  if (blockSize == 0)
    Fail(kCorruptFile, "The memo file " + file.DisplayName() + " is corrupt: its block size is 0.");
  return std::make_unique<FptMemo>(std::move(file), blockSize);
}

void CreateFptMemoFile(RawFile& file, std::uint16_t blockSize) {
  std::string header(kFptHeader, '\0');
  // The first free block is the first that starts at or past byte 512: 100-byte blocks give 6,
  // starting at byte 600.
  const std::uint32_t next = (kFptHeader + blockSize - 1) / blockSize;
  PutBe32(header.data(), next);
  header[6] = static_cast<char>(blockSize >> 8);
  header[7] = static_cast<char>(blockSize & 0xFF);
  file.WriteAt(0, header.data(), header.size());
}

}  // namespace xbe
