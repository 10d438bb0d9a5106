#include "image/shadow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"
#include "posix/system_error.h"
#include "posix/temporary_file.h"

namespace rotela::image {
namespace {

// The metadata is copied and compared a piece at a time, and the FAT read a
// block of entries at a time: even, so that a FAT12 block starts on a whole byte.
constexpr std::size_t kPieceBytes = 64 << 10;
constexpr std::size_t kCopyBytes = 256 << 10;
constexpr std::uint32_t kBlockEntries = 4096;

constexpr std::size_t kPageBytes = 4096;

// Each byte the same as the next, and the first a zero: memcmp's speed.
bool isZeros(std::string_view bytes) {
  return bytes.empty() ||
         (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// Why the temporary folder took no more of the copy, in a few words.
std::string whyNotKept(int error_number, const std::string& what) {
  return error_number == ENOSPC || error_number == EDQUOT ? "it is full" : what;
}

}  // namespace

Shadow::Shadow(BlockDevice& disk, std::uint64_t volume_offset, std::uint64_t volume_bytes,
               int folder_fd, std::string label)
    : disk_(disk), volume_offset_(volume_offset), label_(std::move(label)) {
  layout_ = readFatLayout(disk_.read(volume_offset_, 512), label_);
  if (layout_.volume_bytes > volume_bytes) {
    throw posix::Refusal(label_ + " is truncated: its FAT file system spans " +
                         std::to_string(layout_.volume_bytes) + " bytes, but only " +
                         std::to_string(volume_bytes) + " are there");
  }
  // In memory where the host allows: a large volume's sparse copy on a disk
  // file system is slow to read where its holes begin (ext4 takes
  // milliseconds for a read of a directory there).
  std::optional<posix::FileDescriptor> file = posix::openMemoryFile("rotela-shadow");
  if (!file) {
    file = posix::openUnnamedAt(folder_fd, ".");
    kept_in_ = "in the temporary folder";
  }
  if (!file || !posix::truncateFile(file->get(), static_cast<off_t>(layout_.volume_bytes))) {
    throw posix::Refusal("cannot make a private copy of the file system of " + label_ + " " +
                         kept_in_ + ": " + whyNotKept(errno, std::strerror(errno)));
  }
  file_ = std::move(*file);
  // A piece at a time: a large FAT is not held in memory twice. Its free
  // part (zeros) stays a hole, which takes no room and reads as zeros.
  for (std::uint64_t at = 0; at < layout_.data_offset; at += kCopyBytes) {
    const std::string piece = disk_.read(
        volume_offset_ + at, std::min<std::uint64_t>(kCopyBytes, layout_.data_offset - at));
    const std::string_view bytes = piece;
    // Each run of pages with something in them, in one write.
    for (std::size_t start = 0; start < bytes.size(); start += kPageBytes) {
      std::size_t end = start;
      while (end < bytes.size() && !isZeros(bytes.substr(end, kPageBytes))) end += kPageBytes;
      if (end > start) writeShadow(bytes.substr(start, end - start), at + start);
      start = end;
    }
  }
  readDirectories();
}

void Shadow::writeShadow(std::string_view bytes, std::uint64_t offset) {
  try {
    posix::writeAt(file_.get(), bytes, offset);
  } catch (const posix::SystemError& error) {
    throw posix::Refusal("cannot keep the file system of " + label_ + " " + kept_in_ + ": " +
                         whyNotKept(error.errorNumber(), error.what()));
  }
}

std::pair<std::uint64_t, std::uint64_t> Shadow::fatBlock(std::uint32_t first) const {
  const std::uint64_t entry_bits = layout_.entryBits();
  const std::uint64_t last = std::min(layout_.clusters + 2, first + kBlockEntries);
  return {layout_.fat_offset + first * entry_bits / 8,
          layout_.fat_offset + (last * entry_bits + 7) / 8};
}

std::string Shadow::oldFatBlock(std::uint32_t first) const {
  const auto [from, to] = fatBlock(first);
  // Whole sectors, as a container's driver wants them.
  const std::uint64_t sector = layout_.sector_bytes;
  const std::uint64_t start = from - from % sector;
  std::string block =
      disk_.read(volume_offset_ + start, (to - start + sector - 1) / sector * sector);
  block.resize(to - start, '\0');  // a FAT that ends the volume
  return block.substr(from - start);
}

std::vector<std::uint32_t> Shadow::chain(std::uint32_t first) const {
  std::vector<std::uint32_t> clusters;
  for (std::uint32_t at = first; layout_.isCluster(at) && clusters.size() < layout_.clusters;) {
    clusters.push_back(at);
    const std::uint32_t block = at - at % kBlockEntries;
    auto cached = fat_blocks_.find(block);
    if (cached == fat_blocks_.end()) cached = fat_blocks_.emplace(block, oldFatBlock(block)).first;
    at = fatEntry(layout_, cached->second, at - block);
  }
  return clusters;
}

void Shadow::readChain(std::uint32_t first) {
  const std::vector<std::uint32_t> clusters = chain(first);
  // One read for each run of neighbouring clusters.
  for (std::size_t start = 0; start < clusters.size();) {
    std::size_t end = start + 1;
    while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1) ++end;
    if (clusters_.count(clusters[start])) {
      start = end;
      continue;
    }
    const std::uint64_t offset = layout_.clusterOffset(clusters[start]);
    const std::string bytes =
        disk_.read(volume_offset_ + offset, (end - start) * std::size_t{layout_.cluster_bytes});
    writeShadow(bytes, offset);
    for (std::size_t i = start; i < end; ++i)
      clusters_[clusters[i]] =
          bytes.substr((i - start) * layout_.cluster_bytes, layout_.cluster_bytes);
    start = end;
  }
}

void Shadow::readDirectories() {
  std::vector<std::uint32_t> pending;
  if (layout_.type == FatType::fat32) {
    pending.push_back(layout_.root_cluster);
  } else {
    directories_[0] =
        parseDirectory(shadowBytes(layout_.root_offset, layout_.root_bytes), layout_.type);
    for (const DirectoryEntry& entry : directories_[0])
      if (entry.is_directory) pending.push_back(entry.first_cluster);
  }
  while (!pending.empty()) {
    const std::uint32_t first = pending.back();
    pending.pop_back();
    if (!layout_.isCluster(first) || directories_.count(first)) continue;
    readChain(first);
    std::string bytes;
    for (const std::uint32_t cluster : chain(first)) bytes += clusters_.at(cluster);
    directories_[first] = parseDirectory(bytes, layout_.type);
    for (const DirectoryEntry& entry : directories_[first])
      if (entry.is_directory) pending.push_back(entry.first_cluster);
  }
}

void Shadow::walk(const std::vector<std::string>& path, const Visit& visit) const {
  std::set<std::uint32_t> here = {layout_.type == FatType::fat32 ? layout_.root_cluster : 0};
  for (std::size_t i = 0; i < path.size(); ++i) {
    std::set<std::uint32_t> next;
    for (const std::uint32_t folder : here) {
      const auto found = directories_.find(folder);
      if (found == directories_.end()) continue;
      for (const DirectoryEntry& entry : found->second) {
        if (!entry.answersTo(path[i])) continue;
        if (i + 1 == path.size()) {
          visit(entry);
        } else if (entry.is_directory) {
          next.insert(entry.first_cluster);
        }
      }
    }
    here = std::move(next);
  }
}

void Shadow::fetch(const std::vector<std::vector<std::string>>& paths) {
  std::vector<std::uint32_t> files;
  for (const std::vector<std::string>& path : paths) {
    walk(path, [&](const DirectoryEntry& entry) {
      if (!entry.is_directory) files.push_back(entry.first_cluster);
    });
  }
  for (const std::uint32_t first : files) readChain(first);
}

std::vector<std::string> Shadow::fileBytes(const std::vector<std::string>& path) const {
  std::vector<std::string> files;
  walk(path, [&](const DirectoryEntry& entry) {
    if (entry.is_directory) return;
    std::string bytes;
    for (const std::uint32_t cluster : chain(entry.first_cluster)) {
      if (bytes.size() >= entry.size_bytes) break;
      bytes += shadowBytes(layout_.clusterOffset(cluster), layout_.cluster_bytes);
    }
    if (bytes.size() > entry.size_bytes) bytes.resize(entry.size_bytes);
    files.push_back(std::move(bytes));
  });
  return files;
}

std::string Shadow::shadowBytes(std::uint64_t offset, std::size_t length) const {
  std::string bytes;
  readShadow(offset, length, bytes);
  return bytes;
}

void Shadow::readShadow(std::uint64_t offset, std::size_t length, std::string& bytes) const {
  bytes.resize(length);
  std::size_t got = 0;
  try {
    got = posix::readAt(file_.get(), bytes.data(), length, offset);
  } catch (const posix::SystemError& error) {
    throw posix::Refusal("cannot read the private copy of " + label_ + ": " + error.what());
  }
  if (got != length) throw posix::Refusal("the private copy of " + label_ + " ends too soon");
}

std::vector<Patch> Shadow::patches() const {
  std::vector<Patch> patches;
  // Neighbours of one kind (in use before, or free) become one patch.
  const auto add = [&](std::uint64_t offset, std::string bytes, std::string old_bytes) {
    if (!patches.empty()) {
      Patch& last = patches.back();
      if (last.offset + last.bytes.size() == offset &&
          last.old_bytes.empty() == old_bytes.empty()) {
        last.bytes += bytes;
        last.old_bytes += old_bytes;
        return;
      }
    }
    patches.push_back({offset, std::move(bytes), std::move(old_bytes)});
  };
  // The metadata a piece at a time, as it is now against the volume's, which
  // nothing changes while the image is held: most of a large FAT is as it was.
  std::map<std::uint64_t, std::string> changed;  // the sectors that differ, as they are now
  std::string piece;
  for (std::uint64_t at = 0; at < layout_.data_offset; at += kPieceBytes) {
    const std::size_t length = std::min<std::uint64_t>(kPieceBytes, layout_.data_offset - at);
    readShadow(at, length, piece);
    const std::string was = disk_.read(volume_offset_ + at, length);
    if (was == piece) continue;
    for (std::size_t in = 0; in < length; in += layout_.sector_bytes) {
      if (was.compare(in, layout_.sector_bytes, piece, in, layout_.sector_bytes) == 0) continue;
      std::string now = piece.substr(in, layout_.sector_bytes);
      add(at + in, now, was.substr(in, layout_.sector_bytes));
      changed.emplace(at + in, std::move(now));
    }
  }
  // A cluster's bytes can differ only where its entry in the first FAT does,
  // or where it was read: the FAT block by block, each as it was and is now.
  const std::uint32_t end = layout_.clusters + 2;
  std::string was_block, is_block;
  for (std::uint32_t first = 0; first < end; first += kBlockEntries) {
    const std::uint32_t last = std::min(end, first + kBlockEntries);
    const auto [from, to] = fatBlock(first);
    const auto first_changed = changed.lower_bound(from - from % layout_.sector_bytes);
    const bool same = first_changed == changed.end() || first_changed->first >= to;
    // A block as it was, with no cluster read in it, holds nothing to write.
    const auto first_read = clusters_.lower_bound(first);
    if (same && (first_read == clusters_.end() || first_read->first >= last)) continue;
    was_block = oldFatBlock(first);
    is_block = was_block;
    for (auto sector = first_changed; sector != changed.end() && sector->first < to; ++sector) {
      const std::uint64_t start = std::max(from, sector->first);
      const std::uint64_t stop = std::min(to, sector->first + sector->second.size());
      is_block.replace(start - from, stop - start, sector->second, start - sector->first,
                       stop - start);
    }
    for (std::uint32_t cluster = std::max<std::uint32_t>(first, 2); cluster < last; ++cluster) {
      if (same) {
        // As it was: only a cluster that was read can hold other bytes.
        const auto read = clusters_.lower_bound(cluster);
        if (read == clusters_.end() || read->first >= last) break;
        cluster = read->first;
      }
      const std::uint32_t was = fatEntry(layout_, was_block, cluster - first);
      const std::uint32_t is = fatEntry(layout_, is_block, cluster - first);
      if (is == 0) continue;  // free now: what it holds no longer matters
      const std::uint64_t offset = layout_.clusterOffset(cluster);
      if (was == 0) {
        add(offset, shadowBytes(offset, layout_.cluster_bytes), "");
        continue;
      }
      const auto read = clusters_.find(cluster);
      if (read == clusters_.end()) {
        if (is != was) {
          throw posix::Refusal("the run changed the FAT chain of a file of " + label_ +
                               " that it never read, so nothing was written back");
        }
        continue;
      }
      std::string bytes = shadowBytes(offset, layout_.cluster_bytes);
      if (bytes != read->second) add(offset, std::move(bytes), read->second);
    }
  }
  return patches;
}

}  // namespace rotela::image
