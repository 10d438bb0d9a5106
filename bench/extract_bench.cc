// Times the extraction of one logo imploded against the same logo deflated,
// in this process and in one run: the archive opened, the member found by
// index and decoded to memory, its CRC-32 checked, as PKUNZIP does it. The
// imploded member comes from the test-only imploder (no Debian tool implodes),
// with PKZIP 1.1's largest settings (8K dictionary, 3 trees); the deflated
// one from zlib at level 9.
//
// Usage: extract_bench LOGO.RLE [ROUNDS [ARCHIVE]]   (ROUNDS defaults to 2000;
//   the archive of the two members is kept as ARCHIVE when it is named)
// Prints one line: logo bytes, imploded bytes, deflated bytes, median us of
// each, and their ratio; exits 1 when the imploded one takes more than twice
// as long.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "dos/file_system.h"
#include "support/legacy_encoders.h"

namespace {

using namespace rotela;

std::string deflated(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Microseconds to open `archive` and extract member `index` to memory.
double extractMicros(const dos::HostName& archive, std::uint64_t index, std::size_t expected) {
  const auto start = std::chrono::steady_clock::now();
  const archive::ZipArchive zip(archive, "BENCH.ZIP");
  std::string bytes;
  zip.readMember(index, [&bytes](std::string_view piece) { bytes += piece; });
  const auto end = std::chrono::steady_clock::now();
  if (bytes.size() != expected) std::abort();
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: extract_bench LOGO.RLE [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string logo(std::istreambuf_iterator<char>(in), {});
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::uint32_t crc = test::crc32Of(logo);
  const auto size = static_cast<std::uint32_t>(logo.size());
  const std::vector<test::StoredMember> members = {
      {"IMPLODED.RLE", 6, 6, test::implode(logo, 6), crc, size},
      {"DEFLATED.RLE", 8, 2, deflated(logo), crc, size},
  };
  const std::string path =
      argc > 3 ? std::string(argv[3])
               : (std::filesystem::temp_directory_path() /
                  ("extract-bench-" + std::to_string(getpid())))
                     .string();
  std::ofstream(path, std::ios::binary) << test::zipOf(members);
  const dos::HostName archive = dos::hostFileName(path);
  std::vector<double> imploded, deflate;
  for (int round = 0; round < rounds; ++round) {
    // Interleaved, so that both meet the same load.
    imploded.push_back(extractMicros(archive, 0, logo.size()));
    deflate.push_back(extractMicros(archive, 1, logo.size()));
  }
  if (argc <= 3) std::filesystem::remove(path);
  const double ratio = median(imploded) / median(deflate);
  std::printf("%zu %zu %zu %.1f %.1f %.2f\n", logo.size(), members[0].data.size(),
              members[1].data.size(), median(imploded), median(deflate), ratio);
  return ratio <= 2.0 ? 0 : 1;
}
