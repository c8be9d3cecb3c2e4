#include "platform/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <span>

#include "platform/signals/ending_signals.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

// The temporary file of the replacement in progress, for the signal handler: a signal
// that ends the program removes it before the program dies, so that no stray file stays.
// Handlers are installed only while a temporary file exists, and chain to the actions
// that were in place before (the terminal's restore, or the default).
constexpr std::size_t kMaxGuarded = 96;
char guardedPath[PATH_MAX + 1];
volatile std::sig_atomic_t guardArmed = 0;
int guardedSignals[kMaxGuarded];
std::size_t guardedCount = 0;
struct sigaction previousActions[kMaxGuarded];
volatile std::sig_atomic_t handlerInstalled[kMaxGuarded];

void removeTemporaryOnSignal(int signalNumber, siginfo_t* info, void*) {
  // The program's own write to a full pipe or beyond the file-size limit: that write fails
  // with its error, which the store reports; the temporary file is removed as usual then.
  if (isFromOwnWrite(signalNumber, info)) return;
  const int savedErrno = errno;
  if (guardArmed != 0) {
    ::unlink(guardedPath);
    guardArmed = 0;
  }
  for (std::size_t i = 0; i < guardedCount; ++i) {
    if (guardedSignals[i] == signalNumber && handlerInstalled[i] != 0) {
      ::sigaction(signalNumber, &previousActions[i], nullptr);
      handlerInstalled[i] = 0;
    }
  }
  // Every signal but a hardware fault is raised again: it stays pending while this
  // handler runs and then reaches the previous action (a hang-up from the kernel too). A
  // hardware fault comes again by itself when the faulting instruction runs again.
  if (!isHardwareFault(signalNumber, info)) ::raise(signalNumber);
  errno = savedErrno;
}

bool armSignalGuard(const std::filesystem::path& temporary) {
  const std::string& text = temporary.native();
  if (guardArmed != 0 || text.size() >= sizeof guardedPath) return false;
  const std::span<const int> signals = endingSignals();
  if (signals.size() > kMaxGuarded) return false;
  std::memcpy(guardedPath, text.c_str(), text.size() + 1);
  guardedCount = 0;
  for (int sig : signals) guardedSignals[guardedCount++] = sig;
  guardArmed = 1;
  struct sigaction action {};
  action.sa_sigaction = removeTemporaryOnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < guardedCount; ++i) {
    struct sigaction previous {};
    if (::sigaction(guardedSignals[i], nullptr, &previous) != 0) continue;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    previousActions[i] = previous;
    if (::sigaction(guardedSignals[i], &action, nullptr) == 0) handlerInstalled[i] = 1;
  }
  return true;
}

void disarmSignalGuard() {
  for (std::size_t i = 0; i < guardedCount; ++i) {
    if (handlerInstalled[i] != 0) {
      ::sigaction(guardedSignals[i], &previousActions[i], nullptr);
      handlerInstalled[i] = 0;
    }
  }
  guardArmed = 0;
}

// The errno of an injected failure, or 0.
int injectedFault(const FileFaults* faults, int FileFaults::*which) {
  return faults != nullptr ? faults->*which : 0;
}

void checkFault(const FileFaults* faults, int FileFaults::*which) {
  if (const int failure = injectedFault(faults, which)) raiseFileError(failure);
}

std::size_t maximumNameLength(const std::filesystem::path& directory) {
  const long length = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  return length > 0 ? static_cast<std::size_t>(length) : NAME_MAX;
}

// A name that the host file system cannot hold (too long, or with a NUL in it) is a bad
// file name, whether it is to be read or written.
bool nameAccepted(const HostPath& host) {
  return host.name.find('\0') == std::string::npos &&
         host.name.size() <= maximumNameLength(host.directory);
}

void checkNameAccepted(const HostPath& host) {
  if (!nameAccepted(host)) throw UnexpectedError(error::badFileName);
}

// A temporary name that no settings file lookup can match: those names end in "." and a
// number, this one in ".tmp".
std::string temporaryName(std::mt19937& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".dq2270-";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int i = 0; i < 8; ++i) name.push_back(kLetters[pick(random)]);
  return name + ".tmp";
}

// ".dq2270-" and eight letters or digits and ".tmp": the temporary names made above.
bool isTemporaryName(std::string_view name) {
  constexpr std::string_view kStart = ".dq2270-";
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() != kStart.size() + 8 + kEnd.size()) return false;
  if (!name.starts_with(kStart) || !name.ends_with(kEnd)) return false;
  for (char c : name.substr(kStart.size(), 8)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A store ended by SIGKILL (or a power cut) leaves its temporary file behind. A later
// store into the same directory removes the program's own ones that are older than an
// hour: plain files of the user running it, never a link, never another user's file,
// never one that a store running now could still be writing. Failures are let be.
void removeStaleTemporaries(const std::filesystem::path& directory, const std::string& ownName) {
  constexpr time_t kStaleSeconds = 3600;
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* listing = ::fdopendir(dirFd);
  if (listing == nullptr) {
    ::close(dirFd);
    return;
  }
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!isTemporaryName(name) || name == ownName) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (now - info.st_mtime < kStaleSeconds) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// Creates the temporary file of a replacement in the directory and guards it against
// terminating signals; 0, or the errno of the failure. The program's own stale
// temporary files in the directory go.
int openTemporary(FileReplacement& replacement, const std::filesystem::path& directory,
                  mode_t mode) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path candidate = directory / temporaryName(random);
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      replacement.descriptor = FileDescriptor(fd);
      replacement.temporary = candidate;
      break;
    }
    // The directory exists (it was just found); one whose file system takes no new
    // names (/proc, say) refuses the write rather than missing a file.
    if (errno == ENOENT) return EACCES;
    if (errno != EEXIST || attempt == 100) return errno;
  }
  replacement.signalGuarded = armSignalGuard(replacement.temporary);
  removeStaleTemporaries(directory, replacement.temporary.filename().native());
  return 0;
}

// Writes all bytes to the descriptor; 0, or the errno of the failure.
int writeAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Flushes the temporary file to the disk and closes it; 0, or the errno of the failure.
int flushTemporary(FileReplacement& replacement) {
  if (const int failure = injectedFault(replacement.faults, &FileFaults::fsyncErrno)) {
    return failure;
  }
  if (::fsync(replacement.descriptor.get()) != 0) return errno;
  return replacement.descriptor.close();
}

// Gives the temporary file the target's name unless an entry of that name exists; 0, or
// the errno of the failure (EEXIST when the name is taken). File systems without an
// exclusive rename get a hard link, and those without links a rename after a check.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Flushes the directory that holds a file, so that a new name in it is lasting; 0, or
// the errno of the failure. File systems that cannot flush a directory pass.
int flushDirectory(const std::filesystem::path& directory) {
  FileDescriptor handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.isOpen() && ::fsync(handle.get()) != 0 && errno != EINVAL && errno != EROFS) {
    return errno;
  }
  return 0;
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& directory) {
  const std::string& p = path.native();
  const std::string& d = directory.native();
  if (p.compare(0, d.size(), d) != 0) return false;
  return p.size() == d.size() || d.back() == '/' || p[d.size()] == '/';
}

// A symbolic link is followed only when it belongs to the user running the program (or
// to root) and leads to a place inside the drive's directory. A link that another user
// planted in a shared drive directory would otherwise make the store replace whatever
// file it points at, with the program's rights: refused with 70, nothing touched. A link
// that leads to no file is 75. 0 with the place it leads to, or the error number.
std::int16_t followLink(const std::filesystem::path& link, const struct stat& info,
                        const std::filesystem::path& root, std::filesystem::path& target) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return error::permissionDenied;
  char* real = ::realpath(link.c_str(), nullptr);
  if (real == nullptr) return errno == ENOENT ? error::pathFileAccessError : fileErrorNumber(errno);
  target = real;
  std::free(real);
  char* realRoot = ::realpath(root.c_str(), nullptr);
  if (realRoot == nullptr) return fileErrorNumber(errno);
  const bool inside = isInside(target, realRoot);
  std::free(realRoot);
  return inside ? 0 : error::permissionDenied;
}

// The same for the directories below the drive's root on the way to the file; 0, or the
// error number.
std::int16_t checkLinksOnTheWay(const HostPath& host) {
  if (host.root.empty()) return 0;
  const std::filesystem::path below = host.directory.lexically_relative(host.root);
  if (below.empty() || below == ".") return 0;
  std::filesystem::path partial = host.root;
  for (const auto& part : below) {
    partial /= part;
    struct stat info {};
    if (::lstat(partial.c_str(), &info) != 0) return fileErrorNumber(errno);
    if (!S_ISLNK(info.st_mode)) continue;
    std::filesystem::path target;
    if (const std::int16_t failure = followLink(partial, info, host.root, target)) return failure;
  }
  return 0;
}

void raiseOnFailure(std::int16_t failure) {
  if (failure != 0) throw UnexpectedError(failure);
}

}  // namespace

std::int16_t fileErrorNumber(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return error::fileNotFound;
    case ENOTDIR:
      return error::pathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error::diskFull;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return error::badFileName;
    case EMFILE:
    case ENFILE:
      return error::tooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:
      return error::permissionDenied;
    case EISDIR:
      return error::pathFileAccessError;
    case ENOMEM:
      return error::outOfMemory;
    default:
      return error::deviceIoError;
  }
}

void raiseFileError(int errnoValue) {
  throw UnexpectedError(fileErrorNumber(errnoValue));
}

std::string fileErrorWords(std::int16_t errorNumber) {
  switch (errorNumber) {
    case error::outOfMemory:
      return "out of memory";
    case error::fileNotFound:
      return "file not found";
    case error::deviceIoError:
      return "device I/O error";
    case error::fileAlreadyExists:
      return "file already exists";
    case error::diskFull:
      return "disk full";
    case error::inputPastEndOfFile:
      return "input past end of file";
    case error::badFileName:
      return "bad file name";
    case error::tooManyFiles:
      return "too many files";
    case error::permissionDenied:
      return "permission denied";
    case error::diskNotReady:
      return "disk not ready";
    case error::diskMediaError:
      return "disk-media error";
    case error::pathFileAccessError:
      return "path/file access error";
    case error::pathNotFound:
      return "path not found";
    default:
      return "error";
  }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  close();
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(release());
  // After EINTR the descriptor is gone on Linux; nothing was lost for a read or for a
  // file that was flushed before.
  return result == 0 || errno == EINTR ? 0 : errno;
}

InputFile openForReading(const DriveMap& drives, std::string_view dosPath) {
  return openForReading(resolveDosPath(drives, dosPath), drives.faults);
}

InputFile openForReading(const HostPath& host, const FileFaults* faults) {
  if (host.name.empty()) throw UnexpectedError(error::pathFileAccessError);
  checkNameAccepted(host);
  if (!host.exists) throw UnexpectedError(error::fileNotFound);
  checkFault(faults, &FileFaults::openErrno);
  // Non-blocking, so that a FIFO of that name cannot hang the program before it is
  // refused below.
  InputFile file;
  file.faults = faults;
  file.descriptor =
      FileDescriptor(::open(host.full().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.descriptor.isOpen()) raiseFileError(errno);
  struct stat info {};
  if (::fstat(file.descriptor.get(), &info) != 0) raiseFileError(errno);
  if (!S_ISREG(info.st_mode)) throw UnexpectedError(error::pathFileAccessError);
  return file;
}

std::string readAll(InputFile& file, std::size_t limit) {
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < limit) {
    const std::size_t wanted = std::min(sizeof chunk, limit - bytes.size());
    const ssize_t got = ::read(file.descriptor.get(), chunk, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      raiseFileError(errno);
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

FileReplacement::~FileReplacement() {
  abandonReplacement(*this);
}

void beginReplacement(FileReplacement& replacement, const DriveMap& drives,
                      std::string_view dosPath) {
  abandonReplacement(replacement);
  beginReplacement(replacement, resolveDosPath(drives, dosPath), drives.faults);
}

void beginReplacement(FileReplacement& replacement, const HostPath& host,
                      const FileFaults* faults) {
  abandonReplacement(replacement);
  replacement.committed = false;
  replacement.targetExists = false;
  replacement.faults = faults;
  if (host.name.empty()) throw UnexpectedError(error::pathFileAccessError);
  checkNameAccepted(host);

  raiseOnFailure(checkLinksOnTheWay(host));
  std::filesystem::path target = host.full();
  if (host.exists) {
    struct stat link {};
    if (::lstat(target.c_str(), &link) != 0) raiseFileError(errno);
    if (S_ISLNK(link.st_mode)) {
      const std::filesystem::path linkPath = target;
      raiseOnFailure(followLink(linkPath, link, host.root, target));
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) raiseFileError(errno);
    // A directory, a device or a read-only file is refused, never replaced, also where the
    // host would let root write it: the file system refuses access in the mode asked for
    // (75). A permission the host refuses for other reasons stays 70.
    if (!S_ISREG(info.st_mode)) throw UnexpectedError(error::pathFileAccessError);
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      throw UnexpectedError(error::pathFileAccessError);
    }
    checkFault(faults, &FileFaults::openErrno);
    FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!probe.isOpen()) raiseFileError(errno);
    replacement.targetExists = true;
    replacement.targetMode = info.st_mode & 07777;
    replacement.targetOwner = info.st_uid;
    replacement.targetGroup = info.st_gid;
  }
  replacement.target = target;

  checkFault(faults, &FileFaults::openErrno);
  // A new file gets the permission bits that creating it directly would give; an old
  // file's own bits are put on the new content at the commit.
  const mode_t mode = replacement.targetExists ? 0600 : 0666;
  if (const int failure = openTemporary(replacement, target.parent_path(), mode)) {
    raiseFileError(failure);
  }
}

void writeReplacement(FileReplacement& replacement, std::string_view bytes) {
  checkFault(replacement.faults, &FileFaults::writeErrno);
  if (const int failure = writeAllBytes(replacement.descriptor.get(), bytes)) {
    raiseFileError(failure);
  }
}

void commitReplacement(FileReplacement& replacement) {
  const int fd = replacement.descriptor.get();
  if (replacement.targetExists) {
    if (::fchmod(fd, replacement.targetMode) != 0) raiseFileError(errno);
    struct stat info {};
    if (::fstat(fd, &info) == 0 &&
        (info.st_uid != replacement.targetOwner || info.st_gid != replacement.targetGroup)) {
      // Keeps the old owner where the program may give it (as root, or the group of a
      // member); otherwise the new file is the operator's own, which is all one can do.
      if (::fchown(fd, replacement.targetOwner, replacement.targetGroup) == 0) {
        ::fchmod(fd, replacement.targetMode);  // fchown clears set-id bits
      }
    }
  }
  if (const int failure = flushTemporary(replacement)) raiseFileError(failure);
  checkFault(replacement.faults, &FileFaults::renameErrno);
  if (::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
    raiseFileError(errno);
  }
  replacement.committed = true;
  replacement.temporary.clear();
  if (replacement.signalGuarded) disarmSignalGuard();
  replacement.signalGuarded = false;

  // The rename is lasting only once the directory is on the disk too.
  if (const int failure = flushDirectory(replacement.target.parent_path())) {
    raiseFileError(failure);
  }
}

void abandonReplacement(FileReplacement& replacement) {
  replacement.descriptor.close();
  if (!replacement.committed && !replacement.temporary.empty()) {
    ::unlink(replacement.temporary.c_str());
  }
  replacement.temporary.clear();
  if (replacement.signalGuarded) disarmSignalGuard();
  replacement.signalGuarded = false;
}

std::int16_t writeNewFile(const DriveMap& drives, std::string_view dosPath,
                          std::string_view bytes) {
  HostPath host;
  if (const std::int16_t failure = findDosPath(drives, dosPath, host)) return failure;
  if (host.name.empty()) return error::pathFileAccessError;
  if (!nameAccepted(host)) return error::badFileName;
  if (host.exists) return error::fileAlreadyExists;
  if (const std::int16_t failure = checkLinksOnTheWay(host)) return failure;

  // Until the rename the content is only in the temporary file, which the replacement
  // record removes when it goes.
  FileReplacement file;
  file.faults = drives.faults;
  file.target = host.full();
  int failure = injectedFault(drives.faults, &FileFaults::openErrno);
  if (failure == 0) failure = openTemporary(file, host.directory, 0666);
  if (failure == 0) failure = injectedFault(drives.faults, &FileFaults::writeErrno);
  if (failure == 0) failure = writeAllBytes(file.descriptor.get(), bytes);
  if (failure == 0) failure = flushTemporary(file);
  if (failure == 0) failure = injectedFault(drives.faults, &FileFaults::renameErrno);
  if (failure == 0) failure = renameWithoutReplacing(file.temporary, file.target);
  if (failure == EEXIST) return error::fileAlreadyExists;
  if (failure != 0) return fileErrorNumber(failure);
  file.committed = true;
  file.temporary.clear();
  abandonReplacement(file);  // disarms the signal guard
  if (const int lost = flushDirectory(host.directory)) {
    // A name that may not last is taken back, so that a failure leaves no file.
    ::unlink(file.target.c_str());
    return fileErrorNumber(lost);
  }
  return 0;
}

}  // namespace dq
