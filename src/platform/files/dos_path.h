#pragma once
// DOS drive letters and paths on the host: which host directory each drive letter stands
// for, and how a path that the program builds ("C:\DQ22SET.1", "D:\DATA\MYSET..7") is
// found on the host file system. The program's names are in PC character codes, the
// host's in UTF-8: names are converted both ways and matched across them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dq {

struct DriveMap {
  struct Drive {
    std::filesystem::path directory;     // absolute host directory of the drive's root
    bool createWhenNeeded = false;       // made on first use, below createdBelow
    std::filesystem::path createdBelow;  // an existing directory: the folders below it are made
  };
  std::map<char, Drive> drives;  // keyed by the upper-case letter

  // Maps a letter (either case) to a host directory, replacing an earlier mapping of the
  // letter; a relative directory is taken from the current directory. False, and no
  // change, when the letter is not A to Z or the directory is empty.
  bool add(char letter, const std::filesystem::path& directory);
  // The drive of a letter (either case), or null when the letter is not mapped.
  const Drive* find(char letter) const;
};

// Drive C at $XDG_DATA_HOME/dq2270/C, or ~/.local/share/dq2270/C when XDG_DATA_HOME is
// unset (or not absolute); the directory is created when first needed, but only below an
// existing home directory (or parent of $XDG_DATA_HOME); else the path is not found, 76.
DriveMap defaultDriveMap();
// Why drive C of the default map cannot be made, as a line for standard error before the
// screen is taken; empty when it can, or when C is mapped to a directory of the user's.
std::string defaultDriveProblem(const DriveMap& drives);

// Where a DOS path lies on the host.
struct HostPath {
  std::filesystem::path root;       // the host directory of the path's drive
  std::filesystem::path directory;  // the existing host directory that holds the name
  // The last name of the path: the existing entry's name as spelled on disk when one
  // matches without regard to case, else the name as written. Empty when the path names
  // a directory (it ends in a separator, ".", "..", or is a drive alone).
  std::string name;
  bool exists = false;  // an entry of that name exists in the directory

  std::filesystem::path full() const { return name.empty() ? directory : directory / name; }
};

// A name in PC character codes as the host spells it (UTF-8; ASCII stays as it is).
std::string hostNameOf(std::string_view pcName);
// A host name in PC character codes; none when it holds a character the PC set lacks. Bytes
// that are not UTF-8 are taken as PC codes (older names).
std::optional<std::string> pcNameOf(std::string_view hostName);

// Finds a DOS path on the host: "X:" names a drive (else drive C); "\" and "/" separate;
// the path is taken from the drive's root; "." and ".." work as in DOS but never lead
// above the root; every name matches existing entries without regard to case (accented
// and Greek letters of the PC set too), and a new name takes its UTF-8 spelling. Raises
// UnexpectedError 76 for an unknown drive or a missing directory, and the file error of
// any failing host call (see fileErrorNumber).
HostPath resolveDosPath(const DriveMap& drives, std::string_view dosPath);
// The same without raising, for callers that report a failure themselves: 0 with host
// filled in, or the error number that resolveDosPath would raise.
std::int16_t findDosPath(const DriveMap& drives, std::string_view dosPath, HostPath& host);

// A path of the host itself (a command's FILE argument) as the file operations take it:
// relative to the current directory, the name exactly as written. Raises UnexpectedError
// 76 when its directory does not exist.
HostPath hostPathOf(const std::filesystem::path& path);

}  // namespace dq
