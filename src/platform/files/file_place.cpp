#include "platform/files/file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <system_error>

#include "platform/files/file_faults.h"
#include "platform/files/link_policy.h"

namespace dq {
namespace {

// Links read on the way to one file, as the kernel allows (ELOOP beyond).
constexpr int kMostLinks = 40;

void appendNames(std::string_view text, std::deque<std::string>& names, bool atFront) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // "a/" names a folder: its last name is empty, which the walk refuses as a file.
  if (atFront) {
    names.insert(names.begin(), parts.begin(), parts.end());
  } else {
    names.insert(names.end(), parts.begin(), parts.end());
  }
}

bool sameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder is the drive's folder or lies below it: its parents are climbed up to the
// host's root.
bool isInsideFolder(int folder, const struct stat& root) {
  FileDescriptor current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int depth = 0; current.isOpen() && depth < PATH_MAX; ++depth) {
    struct stat here {};
    if (::fstat(current.get(), &here) != 0) return false;
    if (sameEntry(here, root)) return true;
    FileDescriptor parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!parent.isOpen() || ::fstat(parent.get(), &above) != 0) return false;
    if (sameEntry(above, here)) return false;  // the host's root
    current = std::move(parent);
  }
  return false;
}

// A missing name on the way: a folder that is not there (76), or another failure.
FileFailure wayFailure(int errnoValue) {
  return fileFailureOf(errnoValue == ENOENT ? ENOTDIR : errnoValue);
}

// Walks a path to the folder that holds its last name; with wantFile, the last
// name is the file's (followed where it is a link), else a folder's, which is then the
// place's folder itself.
FileFailure walk(const std::filesystem::path& path, bool wantFile, bool followFileLink,
                 FilePlace& place) {
  std::deque<std::string> names;
  appendNames(path.native(), names, false);
  // A relative path starts at the current folder, whose own path is not looked at again.
  const bool absolute = path.is_absolute();
  FileDescriptor current(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current.isOpen()) return fileFailureOf(errno);
  std::filesystem::path walked = absolute ? "/" : ".";
  int linksLeft = kMostLinks;
  bool lastFromLink = false;  // the file's name is a link's target
  const uid_t user = ::geteuid();
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    const bool last = wantFile && names.empty();
    if (name.empty() || name == "." || name == "..") {
      if (last) return {error::pathFileAccessError};  // names a folder, not a file
      if (name == "..") {
        FileDescriptor parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.isOpen()) return wayFailure(errno);
        current = std::move(parent);
        walked /= "..";
      }
      continue;
    }
    if (name.size() > NAME_MAX) return {error::badFileName};
    if (!last) {
      // A folder on the way, the usual case, opens as one at once; a link or anything
      // else fails here and is looked at below.
      FileDescriptor folder(
          ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (folder.isOpen()) {
        current = std::move(folder);
        walked /= name;
        continue;
      }
    }
    FileDescriptor entry(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.isOpen()) {
      if (errno == ENOENT && last) {
        // A link to no file is refused rather than made: where it leads was not chosen
        // by whoever names the file.
        if (lastFromLink) return {error::pathFileAccessError};
        place.folderPath = walked.lexically_normal();
        place.name = name;
        place.exists = false;
        place.folder = std::move(current);
        return {};
      }
      return wayFailure(errno);
    }
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0) return fileFailureOf(errno);
    if (S_ISLNK(info.st_mode) && (followFileLink || !last)) {
      struct stat folder {};
      if (::fstat(current.get(), &folder) != 0) return fileFailureOf(errno);
      if (!linkMayBeFollowed(folder, info.st_uid, user)) return kRefusedLink;
      if (--linksLeft < 0) return fileFailureOf(ELOOP);
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(entry.get(), "", target, sizeof target);
      if (length < 0) return fileFailureOf(errno);
      if (length == 0 || static_cast<std::size_t>(length) == sizeof target) {
        return fileFailureOf(ENAMETOOLONG);
      }
      const std::string_view text(target, static_cast<std::size_t>(length));
      if (text.front() == '/') {
        current = FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current.isOpen()) return fileFailureOf(errno);
        walked = "/";
      }
      lastFromLink = last;
      appendNames(text, names, true);
      continue;
    }
    if (last) {
      place.folderPath = walked.lexically_normal();
      place.name = name;
      place.exists = true;
      place.info = info;
      place.folder = std::move(current);
      return {};
    }
    if (!S_ISDIR(info.st_mode)) return fileFailureOf(ENOTDIR);
    current = std::move(entry);
    walked /= name;
  }
  place.folderPath = walked.lexically_normal();
  place.folder = std::move(current);
  return {};
}

// The place's folder opened for reading where it can be (for its flush and its listing);
// a folder that may be searched but not read stays open as a path.
void openFolderForReading(FilePlace& place) {
  FileDescriptor readable(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.isOpen()) place.folder = std::move(readable);
}

}  // namespace

FileFailure findFilePlace(const HostPath& host, FilePlace& place, bool followFileLink) {
  place = FilePlace{};
  if (host.name.empty()) return {error::pathFileAccessError};
  if (const FileFailure failure = walk(host.full(), true, followFileLink, place)) {
    return failure;
  }
  if (!host.root.empty()) {
    FilePlace root;
    if (const FileFailure failure = walk(host.root, false, true, root)) return failure;
    struct stat rootInfo {};
    if (::fstat(root.folder.get(), &rootInfo) != 0) return fileFailureOf(errno);
    if (!isInsideFolder(place.folder.get(), rootInfo)) return {error::permissionDenied};
  }
  openFolderForReading(place);
  return {};
}

FileFailure openForAppending(const std::filesystem::path& path, int flags, FileDescriptor& file,
                             int& errnoValue) {
  errnoValue = 0;
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  if (failed) {
    errnoValue = failed.value();
    return fileFailureOf(errnoValue);
  }
  HostPath host;
  host.directory = absolute.parent_path();
  host.name = absolute.filename().string();
  FilePlace place;
  if (const FileFailure failure = findFilePlace(host, place)) {
    if (failure.cause == kRefusedLinkCause) return failure;
    // Anything else is told as the host's own open tells it.
    file = FileDescriptor(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | flags, 0666));
    errnoValue = file.isOpen() ? 0 : errno;
    return errnoValue == 0 ? FileFailure{} : fileFailureOf(errnoValue);
  }
  file = FileDescriptor(::openat(place.folder.get(), place.name.c_str(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags,
                                 0666));
  errnoValue = file.isOpen() ? 0 : errno;
  return errnoValue == 0 ? FileFailure{} : fileFailureOf(errnoValue);
}

int flushFolder(const FilePlace& place) {
  if (const int failure = injectedFileFault(&FileFaults::folderFsyncErrno)) return failure;
  if (::fsync(place.folder.get()) != 0 && errno != EINVAL && errno != EROFS && errno != EBADF) {
    return errno;
  }
  return 0;
}

}  // namespace dq
