/*
 * Checks Win32-style file calls on a host whose file names are case-sensitive. Backslash names in
 * any case are resolved to host paths inside a temporary tree, and opening, listing, copying,
 * deleting, moving and the current directory are tested against that tree. Tests that touch files
 * create their TempTree before the first call, because the names passed in are relative to it. The
 * wildcard matcher and the memory stream need no tree.
 */
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/win/paths.h"
#include "support/TempTree.h"

using qvplat::PathMode;
using qvplat::ResolvePath;

TEST(Paths, ResolvesBackslashNamesInAnyCase) {
    qvtest::TempTree tree;
    tree.Write("data/sub/file.txt", "hello");
    std::string host;
    ASSERT_TRUE(ResolvePath("DATA\\Sub\\File.TXT", host));
    EXPECT_EQ(host, (tree.Path() / "data/sub/file.txt").string());
    FILE* f = qvplat::FileOpen("DATA\\Sub\\File.TXT", "rt");
    ASSERT_NE(f, nullptr);
    char buffer[16] = {};
    // Asking for 15 of the 16 bytes keeps the last one zero, so the buffer is still a terminated
    // string for the comparison below.
    EXPECT_EQ(fread(buffer, 1, sizeof buffer - 1, f), 5u);
    fclose(f);
    EXPECT_STREQ(buffer, "hello");
}

TEST(Paths, ExactSpellingWinsThenFirstInSortedOrder) {
    qvtest::TempTree tree;
    tree.Write("b/Voice.wav", "upper");
    tree.Write("b/voice.wav", "lower");
    std::string host;
    ASSERT_TRUE(ResolvePath("b\\voice.wav", host));
    EXPECT_EQ(std::filesystem::path(host).filename(), "voice.wav");
    ASSERT_TRUE(ResolvePath("b\\VOICE.WAV", host));
    EXPECT_EQ(std::filesystem::path(host).filename(), "Voice.wav"); // 'V' sorts before 'v'
}

TEST(Paths, RefusesNamesOutsideTheTree) {
    qvtest::TempTree tree;
    tree.Write("inside.txt", "x");
    std::filesystem::create_directories(tree.Path() / "sub");
    // One link leaves the tree and the other stays inside it, so the cases show that a link is
    // judged by where it leads, not refused for being a link.
    std::filesystem::create_symlink("/etc", tree.Path() / "sub/etc_link");
    std::filesystem::create_directory_symlink(tree.Path() / "sub", tree.Path() / "sub_link");
    std::string host;
    // Parent steps are allowed while the path stays inside: sub\..\inside.txt goes down one level
    // and back up, while sub\..\..\inside.txt ends one level above the root. missing.txt fails
    // because the default mode wants an existing entry.
    struct Case {
        const char* name;
        bool resolves;
    } cases[] = {
        {"inside.txt", true},
        {"sub\\..\\inside.txt", true},
        {"..\\inside.txt", false},
        {"sub\\..\\..\\inside.txt", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"C:\\Windows\\win.ini", false},
        {"sub\\etc_link\\passwd", false},
        {"sub_link", true},
        {"sub_link\\etc_link", false},
        {"missing.txt", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.name, host), c.resolves) << c.name;
    EXPECT_EQ(qvplat::FileOpen("..\\escape.txt", "wt"), nullptr);
    // Create mode accepts a last name that does not exist yet, but the folder before it must still
    // lie inside the tree.
    EXPECT_FALSE(ResolvePath("sub\\etc_link\\new.txt", host, qvplat::PathMode::Create));
    EXPECT_TRUE(ResolvePath("sub_link\\new.txt", host, qvplat::PathMode::Create));
}

TEST(Paths, CreateKeepsAnExistingSpellingAndNeverMakesFolders) {
    qvtest::TempTree tree;
    tree.Write("!Console.txt", "old");
    // On a case-sensitive host a plain open would make a second file beside !Console.txt; the
    // listing below must hold just the one name.
    FILE* f = qvplat::FileOpen("!console.txt", "wt");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(tree.Read("!Console.txt"), "new");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path()))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"!Console.txt"});

    EXPECT_EQ(qvplat::FileOpen("save\\keys.cfg", "wb"), nullptr);
    ASSERT_TRUE(CreateDirectoryA("save", nullptr));
    f = qvplat::FileOpen("SAVE\\keys.cfg", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(tree.Exists("save/keys.cfg"));
}

TEST(Paths, VirtualCurrentDirectory) {
    qvtest::TempTree tree;
    tree.Write("Models/Crate/crate.x", "x");
    EXPECT_TRUE(SetCurrentDirectoryA("models\\crate"));
    char buffer[MAX_PATH];
    ASSERT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), strlen("Models\\Crate"));
    EXPECT_STREQ(buffer, "Models\\Crate");
    EXPECT_TRUE(qvplat::FileExists("CRATE.X"));
    // Three steps up from a depth of two would leave the tree. The refused call must also leave
    // the directory unchanged, or the two steps up on the next line would not end at the root.
    EXPECT_FALSE(SetCurrentDirectoryA("..\\..\\.."));
    EXPECT_TRUE(SetCurrentDirectoryA("..\\.."));
    EXPECT_EQ(qvplat::CurrentDir(), "");
    char tiny[4];
    SetCurrentDirectoryA("models");
    EXPECT_GT(GetCurrentDirectoryA(sizeof tiny, tiny), sizeof tiny);
}

TEST(Paths, EnumerationIsSortedAndSkipsDotsAndLinks) {
    qvtest::TempTree tree;
    for (const char* name : {"b.txt", "A.txt", "c.TXT", "a_second.txt", "skip.dat"})
        tree.Write(std::string("ai/") + name, "");
    std::filesystem::create_directories(tree.Path() / "ai/Folder.txt");
    std::filesystem::create_directory_symlink(tree.Path(), tree.Path() / "ai/loop.txt");

    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("AI\\*.txt", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        names.push_back(data.cFileName);
        bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        EXPECT_EQ(isFolder, names.back() == "Folder.txt") << names.back();
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // The order ignores case; plain byte order would put Folder.txt before a_second.txt. The link
    // loop.txt is listed but not marked as a folder, although it points at one.
    std::vector<std::string> expected = {"A.txt", "a_second.txt", "b.txt", "c.TXT", "Folder.txt", "loop.txt"};
    EXPECT_EQ(names, expected);

    for (const auto& entry : qvplat::ListDirectory("ai\\*")) {
        EXPECT_NE(entry.name, ".");
        EXPECT_NE(entry.name, "..");
    }
    EXPECT_EQ(FindFirstFileA("ai\\*.none", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA("..\\*", &data), INVALID_HANDLE_VALUE);
}

TEST(Paths, SeesFilesCreatedBehindItsBack) {
    qvtest::TempTree tree;
    std::string host;
    tree.Write("dir/one.txt", "");
    // This first lookup comes before Two.txt exists, so a folder listing remembered from here
    // would miss the new file, and one remembered later would still show it after its removal.
    EXPECT_TRUE(ResolvePath("DIR\\ONE.TXT", host));
    tree.Write("dir/Two.txt", "");
    EXPECT_TRUE(ResolvePath("dir\\two.txt", host));
    std::filesystem::remove(tree.Path() / "dir/Two.txt");
    EXPECT_FALSE(ResolvePath("dir\\two.txt", host));
}

TEST(Paths, WildcardsIgnoreCase) {
    // A star may match nothing, while a question mark takes exactly one character. The pattern *.*
    // needs a real dot here, unlike in a Win32 file search, where it matches names without one.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.txt", "Intro.TXT", true},
        {"*.txt", "intro.txt.bak", false},
        {"*", "", true},
        {"a?c", "ABC", true},
        {"a?c", "ac", false},
        {"*a*b", "xxaYYb", true},
        {"*.*", "noext", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvplat::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Paths, CopyAndDeleteThroughTheResolver) {
    qvtest::TempTree tree;
    tree.Write("qv.cfg", "fov 60\n");
    EXPECT_TRUE(CopyFileA("QV.CFG", "qv.bak", FALSE));
    EXPECT_EQ(tree.Read("qv.bak"), "fov 60\n");
    // QV.BAK names the existing qv.bak in another case, so the fail-if-exists flag must refuse the
    // copy.
    EXPECT_FALSE(CopyFileA("qv.cfg", "QV.BAK", TRUE));
    EXPECT_TRUE(DeleteFileA("QV.BAK"));
    EXPECT_FALSE(tree.Exists("qv.bak"));
    EXPECT_FALSE(DeleteFileA("qv.bak"));
}

TEST(Paths, OnlyRegularFilesOpen) {
    qvtest::TempTree tree;
    tree.Write("scripts/a.cfg", "x");
    // A blocking open of a FIFO for reading waits for a writer, so a FileOpen that did so before
    // checking the file type would hang this test.
    ASSERT_EQ(mkfifo((tree.Path() / "pipe").c_str(), 0600), 0);
    for (const char* name : {"scripts", "SCRIPTS\\", "pipe"})
        for (const char* mode : {"rt", "rb", "wt", "a+t"})
            EXPECT_EQ(qvplat::FileOpen(name, mode), nullptr) << name << " " << mode;
    FILE* f = qvplat::FileOpen("scripts\\A.CFG", "rt");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

TEST(Paths, AWriteThroughMoveReplacesTheTargetInAFolder) {
    qvtest::TempTree tree;
    tree.Write("save/game.sav", "old");
    tree.Write("save/game.sav.tmp", "new");
    EXPECT_FALSE(MoveFileExA("save\\game.sav.tmp", "save\\game.sav", MOVEFILE_WRITE_THROUGH)) << "not asked to replace";
    // The target's different case must still find game.sav and replace it, not create a second
    // file next to it.
    EXPECT_TRUE(MoveFileExA("save\\game.sav.tmp", "SAVE\\GAME.SAV", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(tree.Read("save/game.sav"), "new");
    EXPECT_FALSE(tree.Exists("save/game.sav.tmp"));
    EXPECT_FALSE(MoveFileExA("save\\gone.tmp", "save\\game.sav", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(tree.Read("save/game.sav"), "new");
}

TEST(Paths, AMemoryStreamReadsSeeksAndEndsLikeAFile) {
    const std::vector<std::uint8_t> bytes = {'a', 'b', 'c', 'd'};
    FILE* file = qvplat::MemoryFileOpen(bytes);
    ASSERT_NE(file, nullptr);
    char read[4] = {};
    EXPECT_EQ(std::fread(read, 1, 4, file), 4u);
    EXPECT_EQ(std::string(read, 4), "abcd");
    EXPECT_EQ(std::fgetc(file), EOF);
    // Seeking clears the end-of-file state left by the read above, so the next byte is the one at
    // offset 1.
    EXPECT_EQ(fseeko(file, 1, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(file), 'b');
    std::fclose(file);
    EXPECT_EQ(qvplat::MemoryFileOpen({}), nullptr);
}
