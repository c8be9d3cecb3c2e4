#include "platform/files/dos_path.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/file_errors.h"
#include "platform/text/ascii_text.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// The upper-case letter of a code point, for the letters of the PC character set (Latin,
// accented Latin, Greek); other code points are their own.
char32_t foldCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à..þ, not ÷
  if (c == 0xFF) return 0x178;                               // ÿ
  if (c == 0x3C2) return 0x3A3;                              // final sigma
  if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;             // α..ω
  return c;
}

// The length of the UTF-8 sequence at text[i] with its code point in out, or 0 when the
// bytes there are not UTF-8.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& out) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (b < 0x80) {
    out = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return length;
}

// A host name as code points: UTF-8, where a byte that is not UTF-8 is read as a PC
// character code (names stored with the PC codes themselves, as this program once did).
std::u32string hostCodePoints(std::string_view host) {
  std::u32string out;
  for (std::size_t i = 0; i < host.size();) {
    char32_t cp = 0;
    const std::size_t length = decodeUtf8(host, i, cp);
    if (length == 0) {
      out.push_back(cp437ToUnicode(static_cast<std::uint8_t>(host[i])));
      ++i;
    } else {
      out.push_back(cp);
      i += length;
    }
  }
  return out;
}

// A name in PC character codes as code points (the codes below 128 are ASCII).
std::u32string pcCodePoints(std::string_view pc) {
  std::u32string out;
  for (char c : pc) {
    const auto code = static_cast<unsigned char>(c);
    out.push_back(code < 0x80 ? char32_t{code} : cp437ToUnicode(code));
  }
  return out;
}

// DOS compares names without regard to case: here the host's name (UTF-8) against the
// program's (PC codes), letter by letter through Unicode.
bool sameNameIgnoringCase(std::string_view host, std::string_view pc) {
  const std::u32string a = hostCodePoints(host);
  const std::u32string b = pcCodePoints(pc);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A directory listing, closed when it goes.
struct DirectoryStream {
  DIR* dir = nullptr;
  ~DirectoryStream() {
    if (dir != nullptr) ::closedir(dir);
  }
};

// The entry of the directory whose name matches name without regard to case: the exact
// spelling when it exists, else the first match in byte order, so that the choice does
// not depend on the order of the listing. With directoriesOnly, other entries are passed
// over (a file DATA does not hide a directory data). 0, or the file error of a failing
// host call.
std::int16_t findEntry(const std::filesystem::path& directory, std::string_view name,
                       bool directoriesOnly, std::optional<std::string>& best) {
  best.reset();
  DirectoryStream stream;
  stream.dir = ::opendir(directory.c_str());
  if (stream.dir == nullptr) return fileErrorNumber(errno == ENOENT ? ENOTDIR : errno);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream.dir);
    if (entry == nullptr) {
      if (errno != 0) return fileErrorNumber(errno);
      break;
    }
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (!sameNameIgnoringCase(entryName, name)) continue;
    if (directoriesOnly && !isDirectory(directory / std::string(entryName))) continue;
    if (entryName == hostNameOf(name)) {
      best = std::string(entryName);
      return 0;
    }
    if (!best || entryName < *best) best = std::string(entryName);
  }
  return 0;
}

// mkdir -p below an existing directory, with the private mode that per-user data
// directories get. Nothing is made when that directory is missing (a HOME that does not
// exist): 76.
std::int16_t makeDirectories(const std::filesystem::path& directory,
                             const std::filesystem::path& base) {
  if (isDirectory(directory)) return 0;
  if (!isDirectory(base)) return error::pathNotFound;
  std::filesystem::path partial = base;
  for (const auto& part : directory.lexically_relative(base)) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return fileErrorNumber(errno);
  }
  return isDirectory(directory) ? 0 : fileErrorNumber(ENOTDIR);
}

// The user's data directory and the existing directory it must lie in, below which the
// missing folders are made (as the base-directory rules make a data directory, with mode
// 0700): the home directory for ~/.local/share, the parent of $XDG_DATA_HOME. Nothing is
// made above them.
struct DataHome {
  std::filesystem::path directory;
  std::filesystem::path base;
};

DataHome userDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
    const std::filesystem::path directory = std::filesystem::path(xdg).lexically_normal();
    const std::filesystem::path trimmed =
        directory.has_filename() ? directory : directory.parent_path();
    return {trimmed, trimmed.parent_path()};
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || !std::filesystem::path(home).is_absolute()) {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || *home == '\0') return {};
  return {std::filesystem::path(home) / ".local" / "share", home};
}

}  // namespace

std::string hostNameOf(std::string_view pcName) {
  std::string out;
  for (char c : pcName) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      out.push_back(c);
    } else {
      appendCp437AsUtf8(code, out);
    }
  }
  return out;
}

std::optional<std::string> pcNameOf(std::string_view hostName) {
  std::string out;
  for (char32_t cp : hostCodePoints(hostName)) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    const std::optional<std::uint8_t> code = unicodeToCp437(cp);
    if (!code || *code < 0x80) return std::nullopt;
    out.push_back(static_cast<char>(*code));
  }
  return out;
}

bool DriveMap::add(char letter, const std::filesystem::path& directory) {
  if (!isAsciiLetter(letter) || directory.empty()) return false;
  std::error_code failure;
  std::filesystem::path absolute = std::filesystem::absolute(directory, failure);
  if (failure) return false;
  drives[asciiUpper(letter)] = Drive{absolute.lexically_normal(), false, {}};
  return true;
}

const DriveMap::Drive* DriveMap::find(char letter) const {
  const auto found = drives.find(asciiUpper(letter));
  return found == drives.end() ? nullptr : &found->second;
}

DriveMap defaultDriveMap() {
  DriveMap map;
  const DataHome dataHome = userDataHome();
  if (!dataHome.directory.empty()) {
    map.drives['C'] = DriveMap::Drive{dataHome.directory / "dq2270" / "C", true, dataHome.base};
  }
  return map;
}

std::string defaultDriveProblem(const DriveMap& drives) {
  const DriveMap::Drive* c = drives.find('C');
  if (c == nullptr) return "drive C has no folder (no home directory); map it with --drive C=DIR";
  if (!c->createWhenNeeded || isDirectory(c->directory) || isDirectory(c->createdBelow)) return {};
  return "drive C cannot be made at " + c->directory.string() + ": " + c->createdBelow.string() +
         " does not exist; map it with --drive C=DIR";
}

std::int16_t findDosPath(const DriveMap& drives, std::string_view dosPath, HostPath& host) {
  host = HostPath{};
  char letter = 'C';
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && isAsciiLetter(rest[0])) {
    letter = asciiUpper(rest[0]);
    rest.remove_prefix(2);
  }
  const DriveMap::Drive* drive = drives.find(letter);
  if (drive == nullptr) return error::pathNotFound;
  if (drive->createWhenNeeded) {
    if (const std::int16_t failure = makeDirectories(drive->directory, drive->createdBelow)) {
      return failure;
    }
  }
  if (!isDirectory(drive->directory)) return error::pathNotFound;

  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (isSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  // The last name is the file's, unless the path ends in a separator (or is the drive
  // alone) or in "." or "..": then it names a directory.
  std::string fileName = part;
  if (fileName == "." || fileName == "..") {
    parts.push_back(fileName);
    fileName.clear();
  }

  std::vector<std::string> onDisk;  // directories below the root, as spelled on disk
  auto currentDirectory = [&] {
    std::filesystem::path directory = drive->directory;
    for (const std::string& name : onDisk) directory /= name;
    return directory;
  };
  for (const std::string& name : parts) {
    if (name == ".") continue;
    if (name == "..") {
      if (!onDisk.empty()) onDisk.pop_back();
      continue;
    }
    std::optional<std::string> found;
    if (const std::int16_t failure = findEntry(currentDirectory(), name, true, found)) {
      return failure;
    }
    if (!found) return error::pathNotFound;
    onDisk.push_back(*found);
  }

  host.root = drive->directory;
  host.directory = currentDirectory();
  if (!fileName.empty()) {
    std::optional<std::string> found;
    if (const std::int16_t failure = findEntry(host.directory, fileName, false, found)) {
      return failure;
    }
    host.exists = found.has_value();
    host.name = found.value_or(hostNameOf(fileName));
  }
  return 0;
}

HostPath resolveDosPath(const DriveMap& drives, std::string_view dosPath) {
  HostPath host;
  if (const std::int16_t failure = findDosPath(drives, dosPath, host)) {
    throw UnexpectedError(failure);
  }
  return host;
}

HostPath hostPathOf(const std::filesystem::path& path) {
  HostPath host;
  // A relative path in a current folder that has been removed has no place: the folder
  // is not found.
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  if (failed) throw UnexpectedError(error::pathNotFound);
  host.directory = absolute.parent_path();
  host.name = absolute.filename().string();
  if (host.name == "." || host.name == "..") {
    host.directory = absolute;
    host.name.clear();
  }
  if (!isDirectory(host.directory)) throw UnexpectedError(error::pathNotFound);
  struct stat info {};
  host.exists = !host.name.empty() && ::lstat(host.full().c_str(), &info) == 0;
  return host;
}

}  // namespace dq
