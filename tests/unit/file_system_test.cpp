/*
 * Checks how k_FileSystem turns script names into full paths, using a real folder tree built under
 * the temporary directory for each test. Bare names go through the search folders, while names
 * with a folder part are resolved against the working folder or taken as absolute. The fixture
 * also moves the process's current directory, so it must restore that before deleting the tree.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/file_system.hpp"

namespace fs = std::filesystem;

namespace {

// A program folder with a scripts folder, and a working folder beside it:
//   root/bin/prog, root/bin/scripts/fit.lua, root/bin/scripts/x.lua,
//   root/work/fit.lua only when a test writes it, root/work/tools/.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Results are compared as strings, so symbolic links in the temporary path are resolved
        // first. The process id and test name keep parallel runs apart.
        root = fs::canonical(fs::temp_directory_path()) /
               ("vrl_fs_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "bin/scripts");
        fs::create_directories(root / "work/tools");
        touch(root / "bin/prog");
        touch(root / "bin/scripts/fit.lua");
        touch(root / "bin/scripts/x.lua");
        // Remembered before the move, for TearDown to return to.
        saved = fs::current_path();
        fs::current_path(root / "work");
        files = std::make_unique<k_FileSystem>((root / "bin/prog").string());
        files->add_path((root / "bin/scripts").string());
        files->set_working_folder((root / "work").string());
    }
    void TearDown() override {
        // Leaves the tree before it is removed, so the process is not left in a deleted folder.
        fs::current_path(saved);
        fs::remove_all(root);
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "return 1\n"; }
    std::string at(const std::string& rel) const { return (root / rel).generic_string(); }

    fs::path root, saved;
    std::unique_ptr<k_FileSystem> files;
};

TEST_F(FileSystemTest, ABareNameIsSoughtThroughTheFolders) {
    EXPECT_EQ(files->find_a_path("fit"), at("bin/scripts/fit.lua"));
    // The same name now has two matches, and the new file wins.
    touch(root / "work/fit.lua");
    EXPECT_EQ(files->find_a_path("fit"), at("work/fit.lua"));  // the working folder first
    EXPECT_EQ(files->find_a_path("nosuch"), "");
}

TEST_F(FileSystemTest, ANameWithAFolderIsThatFileOrNone) {
    // Each name's file exists elsewhere in the search folders under its last
    // component: that one is never the answer.
    for (const std::string name : {"tools/fit", "./x", "sub/x.lua", "tools\\fit", "../bin/scripts/nofit"})
        EXPECT_EQ(files->find_a_path(name), "") << name;
    EXPECT_EQ(files->find_a_path(at("missing/fit")), "");
    // Once the file exists, the name refused above is found, with .lua added where it is missing
    // and dot segments folded away.
    touch(root / "work/tools/fit.lua");
    EXPECT_EQ(files->find_a_path("tools/fit"), at("work/tools/fit.lua"));
    EXPECT_EQ(files->find_a_path("./tools/../tools/fit.lua"), at("work/tools/fit.lua"));
    EXPECT_EQ(files->find_a_path("../bin/scripts/x"), at("bin/scripts/x.lua"));
    EXPECT_EQ(files->find_a_path(at("bin/scripts/x.lua")), at("bin/scripts/x.lua"));
}

TEST_F(FileSystemTest, RelativeNamesWithAFolderAreTheWorkingFolders) {
    touch(root / "work/tools/fit.lua");
    fs::create_directories(root / "elsewhere/tools");
    touch(root / "elsewhere/tools/fit.lua");
    fs::current_path(root / "elsewhere");  // the process moved, the working folder did not
    EXPECT_EQ(files->find_a_path("tools/fit"), at("work/tools/fit.lua"));
    EXPECT_EQ(files->qualify_filename("tools/fit"), at("work/tools/fit.lua"));
    // Unlike find_a_path, qualify_filename gives a path even for a file that does not exist.
    EXPECT_EQ(files->qualify_filename("tools/new"), at("work/tools/new.lua"));
}

}  // namespace
