/*
 * Checks which mounts are offered as drives and which belong to the kernel's own file systems. The
 * parsing tests pass a mounts table as text, so their results do not depend on the machine; the
 * tests of list_drives and pseudo_file_system_mounts ask the running system and so check only what
 * holds on different machines.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelvo::platform;

namespace {
// Joins the drives into one text, so that a single comparison covers paths, order and network
// flags, and a failure prints the whole list.
std::string describe(const std::vector<Drive>& drives) {
    std::string s;
    for (const auto& d : drives) s += d.path + (d.network ? " (network)" : "") + "\n";
    return s;
}
}  // namespace

TEST(RemovableMounts, KeepsRealFileSystemsUnderTheMediaFolders) {
    // /mntx only shares its first letters with /mnt and is left out, while /mnt and /media
    // themselves count. The table writes special characters in octal: \040 is a space, \011 a tab
    // and \134 a backslash.
    const char* mounts =
        "proc /proc proc rw,nosuid 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sdb1 /media/bob/USB\\040STICK vfat rw 0 0\n"
        "tmpfs /mnt/ram tmpfs rw 0 0\n"
        "/dev/sdc1 /mnt ext4 rw 0 0\n"
        "/dev/sdd1 /mntx ext4 rw 0 0\n"
        "/dev/sdd2 /media ext4 rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "//srv/share /run/media/bob/share cifs rw 0 0\n"
        "bob@host:/ /mnt/ssh fuse.sshfs rw 0 0\n"
        "overlay /media/layer overlay rw 0 0\n"
        "systemd-1 /mnt/auto autofs rw 0 0\n"
        "/dev/sr0 /media/bob/CD\\011\\134x iso9660 ro 0 0\n"
        "/dev/sdb1 /media/bob/USB\\040STICK vfat rw 0 0\n"  // mounted twice: one root
        "garbage line\n"
        "\n"
        "/dev/sde1 /home/bob/data ext4 rw 0 0";
    // The result is sorted by path, not in table order. The nfs4, cifs and fuse.sshfs mounts carry
    // the network mark.
    EXPECT_EQ(describe(removable_mounts(mounts)),
              "/media\n"
              "/media/bob/CD\t\\x\n"
              "/media/bob/USB STICK\n"
              "/mnt\n"
              "/mnt/nfs (network)\n"
              "/mnt/ssh (network)\n"
              "/run/media/bob/share (network)\n");
    EXPECT_TRUE(removable_mounts("").empty());
}

TEST(ListDrives, StartsWithTheRootAndTheHomeFolder) {
    auto drives = list_drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].path, "/");
    for (size_t i = 0; i < drives.size(); ++i)
        for (size_t j = i + 1; j < drives.size(); ++j) EXPECT_NE(drives[i].path, drives[j].path);
    auto home = home_dir();
    // With "/" as the home folder there is no second entry to expect, since the paths must differ.
    if (home && *home != "/") {
        ASSERT_GE(drives.size(), 2u);
        EXPECT_EQ(drives[1].path, *home);
    }
}

// The overlay on "/" is left out although /proc and its like are listed. The last mount on a path
// decides, so /mnt/disk, first tmpfs and then ext4, is not listed.
TEST(PseudoMountPoints, ListsTheKernelsOwnFileSystemsButNeverTheRoot) {
    const char* mounts =
        "overlay / overlay rw 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "cgroup /sys/fs/cgroup/cpu cgroup rw 0 0\n"
        "udev /dev devtmpfs rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "tmpfs /srv/My\\040Data tmpfs rw 0 0\n"
        "tmpfs /mnt/disk tmpfs rw 0 0\n"
        "/dev/sdb1 /mnt/disk ext4 rw 0 0\n"  // a real disk mounted over it: the last mount counts
        "short line\n";
    std::vector<std::string> expected = {"/dev", "/proc", "/run/user/1000", "/srv/My Data", "/sys",
                                         "/sys/fs/cgroup/cpu"};
    EXPECT_EQ(pseudo_mount_points(mounts), expected);
    EXPECT_TRUE(pseudo_mount_points("").empty());
}

TEST(PseudoMountPoints, ThisSystemsProcIsOne) {
    auto mounts = pseudo_file_system_mounts();
    if (mounts.empty()) GTEST_SKIP() << "no mounts table";
    EXPECT_NE(std::find(mounts.begin(), mounts.end(), "/proc"), mounts.end());
}
