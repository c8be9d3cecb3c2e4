#pragma once
// A temporary folder standing for the program's drive folders: each drive letter a test
// maps is a folder below it, made with the folders the test asks for inside, and all of it
// goes when the test ends. A fixture takes it as a base, so that its tests name temp and
// drives themselves.
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "platform/files/dos_path.h"
#include "support/temp_dir.h"

namespace dq::testing {

struct DriveFolders {
  TempDir temp;
  DriveMap drives;

  // Maps the letter to the folder below the temporary one (the temporary one itself when
  // folder is empty) and makes it, with each of the subfolders inside; the folder.
  std::filesystem::path mapDrive(char letter, std::string_view folder = {},
                                 std::initializer_list<std::string_view> subfolders = {}) {
    const std::filesystem::path root = folder.empty() ? temp.path : temp.path / folder;
    std::filesystem::create_directories(root);
    for (std::string_view subfolder : subfolders)
      std::filesystem::create_directories(root / subfolder);
    drives.add(letter, root);
    return root;
  }
};

}  // namespace dq::testing
