/*
 * Exercises the file side of opening and saving: dialog filters, reading a file into a record,
 * replacing a file through a temporary beside it, and picking a file from the launch arguments.
 * The filter and name tests are pure string tables, while the others work on real files in a
 * TempFolder of their own. Failures are compared with the exact error text, so a change of wording
 * breaks them. Two tests alter state of the whole process, the working directory and the file-size
 * limit, and restore it before their next assertion can return early.
 */
#include "shell/app/FileCommands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/tests/TempFolder.h"

namespace glyptane::shell {
namespace {

using testing::TempFolder;
using testing::bytesOf;
using testing::readText;
using testing::writeText;

TEST(SaveDialogFilter, TakesTheExtensionAfterTheLastDotOfTheName) {
    struct Case {
        const char* name;
        DialogFilter expected;
    };
    // The label is the extension in upper case, while the pattern keeps the spelling of the name:
    // "Part.STL" filters on "STL", not "stl". A name without a usable extension falls back to
    // glypt.
    const Case cases[] = {
        {"Untitled.glypt", {"GLYPT", {"glypt"}}},
        {"Model", {"GLYPT", {"glypt"}}},
        {"part.3mf", {"3MF", {"3mf"}}},
        {"bracket.v2.obj", {"OBJ", {"obj"}}},
        {"Part.STL", {"STL", {"STL"}}},
        {".hidden", {"HIDDEN", {"hidden"}}},
        // nothing after the dot: a filter over "" would hide every file
        {"Model.", {"GLYPT", {"glypt"}}},
        // the dot of a folder name is not an extension
        {"drafts.old/Model", {"GLYPT", {"glypt"}}},
        {"", {"GLYPT", {"glypt"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(saveDialogFilter(c.name), c.expected) << c.name;
}

TEST(OpenDialogFilter, ListsTheGivenExtensionsUnderOneLabel) {
    const std::vector<std::string> kinds{"glypt", "stl", "obj"};
    EXPECT_EQ(openDialogFilter(kinds), (DialogFilter{"Glyptane and 3D models", {"glypt", "stl", "obj"}}));
    // Leading dots are stripped and entries left empty are dropped, so ".stl" and "..obj" become
    // "stl" and "obj" and the order stays.
    const std::vector<std::string> dotted{".stl", "", "..obj"};
    EXPECT_EQ(openDialogFilter(dotted), (DialogFilter{"Glyptane and 3D models", {"stl", "obj"}}));
    EXPECT_EQ(openDialogFilter(std::vector<std::string>{}), std::nullopt);
    // When no extension survives there is no filter at all, rather than one that matches nothing.
    EXPECT_EQ(openDialogFilter(std::vector<std::string>{"", "."}), std::nullopt);
}

TEST(FileNameOf, IsTheLastComponentOrTheWholePath) {
    EXPECT_EQ(fileNameOf("/home/ada/cube.stl"), "cube.stl");
    EXPECT_EQ(fileNameOf("cube.stl"), "cube.stl");
    // The component after a trailing slash is empty, and an empty name would be useless to show,
    // so the whole path comes back.
    EXPECT_EQ(fileNameOf("/home/ada/"), "/home/ada/");
    EXPECT_EQ(fileNameOf("/"), "/");
}

TEST(ReadFileRecord, ReadsNamePathAndBytes) {
    TempFolder folder;
    // The explicit length of 7 keeps the NUL and the 0xff byte in the string; a plain literal
    // would end after "solid". Reading must treat content as bytes, not text.
    writeText(folder / "cube.stl", std::string("solid\0\xff", 7));
    auto record = readFileRecord(folder / "cube.stl");
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value().name, "cube.stl");
    EXPECT_EQ(record.value().path, folder / "cube.stl");
    EXPECT_EQ(record.value().bytes, bytesOf(std::string("solid\0\xff", 7)));

    // a relative path is reported in full
    const auto previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the assertion
    // below, which would otherwise leave later tests in this folder when it fails.
    std::filesystem::current_path(folder.path());
    auto relative = readFileRecord("cube.stl");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(relative.ok());
    EXPECT_EQ(relative.value().path, folder / "cube.stl");

    writeText(folder / "empty.obj", "");
    auto empty = readFileRecord(folder / "empty.obj");
    // An empty file is a successful read with no bytes, not an error.
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().bytes.empty());
}

TEST(ReadFileRecord, FailsWithTheSystemsText) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string path, error;
    };
    // A folder gets the system's own message, while other things that are not regular files share
    // one fixed text. Both must be refused without reading to the end.
    const Case cases[] = {
        {folder / "missing.stl", "No such file or directory"},
        {folder / "missing/inside.stl", "No such file or directory"},
        {folder.path(), "Is a directory"},
        // a pipe would block the program until someone writes to it; /dev/zero never ends
        {folder / "pipe", "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
    };
    for (const Case& c : cases) {
        auto record = readFileRecord(c.path);
        ASSERT_FALSE(record.ok()) << c.path;
        EXPECT_EQ(record.error(), c.error) << c.path;
    }
}

TEST(WriteFileSafely, CreatesAndReplacesWholeFiles) {
    TempFolder folder;
    const std::string target = folder / "model.glypt";
    ASSERT_TRUE(writeFileSafely(target, bytesOf("first version")).ok());
    EXPECT_EQ(readText(target), "first version");
    ASSERT_TRUE(writeFileSafely(target, bytesOf("second")).ok());
    EXPECT_EQ(readText(target), "second");
    // Writing no bytes still replaces the content, so nothing of "second" may remain.
    ASSERT_TRUE(writeFileSafely(target, {}).ok());
    EXPECT_EQ(readText(target), "");
    EXPECT_FALSE(std::filesystem::exists(target + ".saving"));
    EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path(), target);  // nothing else left
}

TEST(WriteFileSafely, KeepsPermissionsAndSymbolicLinks) {
    TempFolder folder;
    const std::string real = folder / "real.glypt", link = folder / "link.glypt";
    writeText(real, "old");
    // A mode narrower than the usual default shows whether the replacement takes over the old
    // permissions or gets those of a newly created file.
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    // Renaming a temporary onto the link's own name would replace the link with a regular file and
    // leave real.glypt old, so the link has to be resolved before the rename.
    ASSERT_TRUE(writeFileSafely(link, bytesOf("new")).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readText(real), "new");
    struct stat info{};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask removes the file type bits from st_mode and leaves the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(WriteFileSafely, AFailureWhileWritingLeavesTheOldFileWhole) {
    TempFolder folder;
    const std::string target = folder / "model.glypt";
    writeText(target, "the old project");
    // 64 KiB is sixteen times the 4096-byte limit set below, so the data cannot fit.
    const std::vector<uint8_t> big(64 * 1024, 'x');

    // The file-size limit makes the write itself fail part-way, as a full disk would (and works for root,
    // whom permissions do not stop).
    struct sigaction ignore{}, previousAction{};
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
    // with EFBIG instead, which is the "File too large" expected below.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit previousLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    // Only the soft limit is lowered. Keeping the hard limit is what lets an ordinary user raise
    // the soft one again afterwards.
    struct rlimit small = previousLimit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is stored and checked only after the limit and the signal action are restored,
    // because a failed assertion returns at once and would leave both in force for later tests.
    Outcome written = writeFileSafely(target, big);
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "File too large");
    EXPECT_EQ(readText(target), "the old project");
    EXPECT_FALSE(std::filesystem::exists(target + ".saving"));
}

TEST(WriteFileSafely, ARenameFailureIsReportedWithTheSystemsText) {
    TempFolder folder;
    // the target is a folder that is not empty: the bytes are written, the rename over it fails
    const std::string target = folder / "model.glypt";
    std::filesystem::create_directory(target);
    writeText(target + "/inside", "kept");
    Outcome written = writeFileSafely(target, bytesOf("new"));
    ASSERT_FALSE(written.ok());
    // A rename cannot put a regular file over a folder. The failure must also leave the folder's
    // content and no temporary behind.
    EXPECT_EQ(written.error(), "Is a directory");
    EXPECT_EQ(readText(target + "/inside"), "kept");
    EXPECT_FALSE(std::filesystem::exists(target + ".saving"));

    // Missing parent folders are reported, not created.
    Outcome noFolder = writeFileSafely(folder / "missing/model.glypt", bytesOf("new"));
    ASSERT_FALSE(noFolder.ok());
    EXPECT_EQ(noFolder.error(), "No such file or directory");
}

TEST(WriteFileSafely, ALeftoverTemporaryLinkIsNotFollowed) {
    TempFolder folder;
    const std::string target = folder / "model.glypt", victim = folder / "other.txt";
    writeText(victim, "someone else's file");
    // The link sits at the very name the temporary takes. Opening it in the ordinary way would
    // write the project into other.txt. The save still has to succeed, so a leftover may not block
    // it either.
    ASSERT_EQ(::symlink(victim.c_str(), (target + ".saving").c_str()), 0);
    ASSERT_TRUE(writeFileSafely(target, bytesOf("project")).ok());
    EXPECT_EQ(readText(target), "project");
    EXPECT_EQ(readText(victim), "someone else's file");
}

TEST(ChooseLaunchFile, TakesTheFirstArgumentNamingARegularFile) {
    TempFolder folder;
    writeText(folder / "a.stl", "a");
    writeText(folder / "b.obj", "b");
    // This path names an existing regular file, so the first case would return a.stl if the search
    // started at the program's own argument.
    const std::string program = folder / "a.stl";  // the program itself is never chosen
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> expected;
    };
    // Folders, missing paths, empty arguments and devices are passed over without ending the
    // search. In the fourth case both b.obj and a.stl qualify, and the earlier argument wins.
    const Case cases[] = {
        {{program}, std::nullopt},
        {{program, folder.path(), folder / "b.obj"}, folder / "b.obj"},
        {{program, folder / "missing.stl"}, std::nullopt},
        {{program, folder / "missing.stl", "", folder / "b.obj", folder / "a.stl"}, folder / "b.obj"},
        {{program, "/dev/null"}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseLaunchFile(c.arguments), c.expected) << c.arguments.size();
}

}  // namespace
}  // namespace glyptane::shell
