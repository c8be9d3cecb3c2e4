#include "platform/files/link_policy.h"

#include <gtest/gtest.h>

namespace dq {
namespace {

constexpr uid_t kUser = 1000;
constexpr uid_t kOwner = 2000;  // the folder's
constexpr uid_t kOther = 3000;

TEST(LinkPolicy, InASharedFolderOnlyTheUsersAndTheFolderOwnersLinksAreFollowed) {
  struct Case {
    mode_t folderMode;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {01777, kUser, true},   {01777, kOwner, true},
      {01777, kOther, false}, {01755, kOther, false},  // sticky alone is shared
      {00777, kOther, false},                          // writable by everyone alone is shared
      {00775, kOther, true},  {00755, kOther, true},
      {00700, 0, true},       {01777, 0, false},  // root's link in a user's shared folder
  };
  for (const Case& c : cases) {
    struct stat folder {};
    folder.st_mode = S_IFDIR | c.folderMode;
    folder.st_uid = kOwner;
    EXPECT_EQ(linkMayBeFollowed(folder, c.linkOwner, kUser), c.followed)
        << std::oct << c.folderMode << std::dec << " link of " << c.linkOwner;
  }
}

}  // namespace
}  // namespace dq
