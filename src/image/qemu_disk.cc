// A container's disk through QEMU's own block drivers: qemu-nbd serves the
// image on a UNIX socket in our private folder (handed over as systemd's
// socket activation does, so no port and no race for the socket), and libnbd,
// loaded only when a container is met, reads and writes it.
#include <libnbd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "image/block_device.h"
#include "posix/background_child.h"
#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"
#include "posix/shared_library.h"
#include "posix/spawn.h"
#include "posix/unix_socket.h"

namespace rotela::image {
namespace {

// NBD servers take requests of up to 32 MiB; QEMU's, of up to 32 MiB too.
constexpr std::size_t kLargestRequest = 4 << 20;
constexpr int kListenFd = 3;  // where socket activation hands the socket over

struct Nbd {
  decltype(&nbd_create) create = nullptr;
  decltype(&nbd_close) close = nullptr;
  decltype(&nbd_connect_unix) connect_unix = nullptr;
  decltype(&nbd_get_size) get_size = nullptr;
  decltype(&nbd_pread) pread = nullptr;
  decltype(&nbd_pwrite) pwrite = nullptr;
  decltype(&nbd_flush) flush = nullptr;
  decltype(&nbd_shutdown) shutdown = nullptr;
  decltype(&nbd_get_error) get_error = nullptr;
  decltype(&nbd_get_errno) get_errno = nullptr;

  // Loads libnbd once; the library stays loaded to the end, as a linked one would.
  static const Nbd& library() {
    static const Nbd loaded = [] {
      Nbd nbd;
      static const posix::SharedLibrary library("libnbd.so.0");
      if (!library.loaded()) return nbd;
      const auto find = [](auto& call, const char* name) { return library.find(call, name); };
      const bool all = find(nbd.create, "nbd_create") && find(nbd.close, "nbd_close") &&
                       find(nbd.connect_unix, "nbd_connect_unix") &&
                       find(nbd.get_size, "nbd_get_size") && find(nbd.pread, "nbd_pread") &&
                       find(nbd.pwrite, "nbd_pwrite") && find(nbd.flush, "nbd_flush") &&
                       find(nbd.shutdown, "nbd_shutdown") && find(nbd.get_error, "nbd_get_error") &&
                       find(nbd.get_errno, "nbd_get_errno");
      if (!all) nbd.create = nullptr;
      return nbd;
    }();
    return loaded;
  }
};

std::string firstLine(std::string text) {
  text = text.substr(0, text.find('\n'));
  return text;
}

class QemuDisk final : public BlockDevice {
 public:
  QemuDisk(const std::string& path, std::string_view format, bool writable, int folder_fd,
           std::string label)
      : nbd_(Nbd::library()), label_(std::move(label)) {
    if (!nbd_.create) {
      throw posix::Refusal("cannot read " + label_ +
                           ": libnbd is not installed (apt-get install libnbd0 qemu-utils)");
    }
    // The socket's path runs through the folder's descriptor: short whatever TMPDIR is.
    socket_path_ = "/proc/self/fd/" + std::to_string(folder_fd) + "/nbd.sock";
    const std::string errors_path = "/proc/self/fd/" + std::to_string(folder_fd) + "/qemu-nbd.err";
    posix::FileDescriptor listener;
    try {
      listener = posix::listenOnUnixSocket(socket_path_);
    } catch (const posix::SystemError& error) {
      throw posix::Refusal("cannot make a socket for qemu-nbd: " +
                           std::string(std::strerror(error.errorNumber())));
    }
    errors_.reset(posix::openAt(AT_FDCWD, errors_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    start(path, format, writable, listener.get());
    listener.reset();
    handle_ = nbd_.create();
    if (!handle_ || nbd_.connect_unix(handle_, socket_path_.c_str()) != 0) {
      const std::string why = serverMessage();
      stop();
      throw posix::Refusal("cannot open " + label_ + " through qemu-nbd: " + why);
    }
    const int64_t size = nbd_.get_size(handle_);
    if (size < 0) {
      const std::string why = serverMessage();
      stop();
      throw posix::Refusal("cannot read " + label_ + ": " + why);
    }
    size_bytes_ = static_cast<std::uint64_t>(size);
  }

  ~QemuDisk() override { stop(); }
  QemuDisk(const QemuDisk&) = delete;
  QemuDisk& operator=(const QemuDisk&) = delete;

  [[nodiscard]] std::uint64_t sizeBytes() const override { return size_bytes_; }

  void read(std::uint64_t offset, char* buffer, std::size_t length) override {
    for (std::size_t done = 0; done < length;) {
      const std::size_t part = std::min(kLargestRequest, length - done);
      if (nbd_.pread(handle_, buffer + done, part, offset + done, 0) != 0)
        throw posix::Refusal("cannot read " + label_ + ": " + serverMessage());
      done += part;
    }
  }

  void write(std::uint64_t offset, std::string_view bytes) override {
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t part = std::min(kLargestRequest, bytes.size() - done);
      if (nbd_.pwrite(handle_, bytes.data() + done, part, offset + done, 0) != 0) {
        const int number = nbd_.get_errno();
        throw posix::Refusal("cannot write " + label_ + ": " +
                             (number == ENOSPC || number == EFBIG || number == EDQUOT
                                  ? std::string("the disk is full")
                                  : serverMessage()));
      }
      done += part;
    }
  }

  void flush() override {
    if (nbd_.flush(handle_, 0) != 0)
      throw posix::Refusal("cannot write " + label_ + ": " + serverMessage());
  }

 private:
  // qemu-nbd, with the listening socket as its descriptor 3, told so as
  // systemd tells it; it ends when we disconnect, or dies with us.
  void start(const std::string& path, std::string_view format, bool writable, int listener) {
    std::vector<std::string> arguments = {"qemu-nbd", "--format=" + std::string(format),
                                          "--cache=writeback", "--discard=ignore"};
    if (!writable) arguments.push_back("--read-only");
    arguments.push_back(path);
    const std::string program =
        posix::findOnPath("qemu-nbd", posix::pathFolders(std::getenv("PATH")));
    if (program.empty()) {
      throw posix::Refusal("cannot read " + label_ +
                           ": qemu-nbd is not installed (apt-get install qemu-utils)");
    }
    posix::BackgroundProgram server;
    server.path = program;
    server.arguments = std::move(arguments);
    // Socket activation's settings are its own, never ones we were given.
    server.dropped_prefix = "LISTEN_";
    server.environment = {"LISTEN_FDS=1"};
    server.own_pid_key = "LISTEN_PID";
    server.error_fd = errors_.valid() ? errors_.get() : -1;
    server.passed_fd = listener;
    server.passed_as = kListenFd;
    try {
      child_.emplace(server);
    } catch (const posix::SystemError& error) {
      throw posix::Refusal("cannot start qemu-nbd: " +
                           std::string(std::strerror(error.errorNumber())));
    }
  }

  void stop() {
    if (handle_) {
      nbd_.shutdown(handle_, 0);
      nbd_.close(handle_);
      handle_ = nullptr;
    }
    child_.reset();  // it ends once disconnected, or is ended
  }

  // What qemu-nbd said on standard error, else libnbd's own word.
  std::string serverMessage() const {
    if (errors_.valid()) {
      std::string text(4096, '\0');
      try {
        text.resize(posix::readAt(errors_.get(), text.data(), text.size(), 0));
      } catch (...) {
        text.clear();
      }
      if (const std::size_t at = text.find(": "); at != std::string::npos && !text.empty())
        return firstLine(text.substr(at + 2));
    }
    const char* error = nbd_.get_error();
    return error ? error : "no message";
  }

  const Nbd& nbd_;
  std::string label_;
  std::string socket_path_;
  posix::FileDescriptor errors_;
  nbd_handle* handle_ = nullptr;
  std::optional<posix::BackgroundChild> child_;
  std::uint64_t size_bytes_ = 0;
};

}  // namespace

std::unique_ptr<BlockDevice> qemuDisk(const std::string& path, std::string_view format,
                                      bool writable, int folder_fd, std::string label) {
  return std::make_unique<QemuDisk>(path, format, writable, folder_fd, std::move(label));
}

}  // namespace rotela::image
