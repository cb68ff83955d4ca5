/*
 * Checks a cache that keeps text files in memory and hands out handles that read them line by
 * line. Open finds the file's entry or loads it, and each handle then moves through the shared
 * text at its own position until Eof. ReleaseFile drops an entry, but not while a handle still
 * reads it, so Close has to come first. The parameterised tests run once with LF and once with
 * CRLF line ends and expect the same lines. The others cover lone carriage returns, refused
 * arguments, the name length limit and full tables.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/FileCache.h"
#include "support/TempTree.h"
#include "TextFixture.h"

using qvtest::LineEnds;

namespace {

std::vector<std::string> ReadAll(FileCacheHandle* handle, DWORD size = 2000) {
    std::vector<std::string> lines;
    // The '#' filling makes a missing terminator show up in the line. The limit of 100 lines ends
    // the loop even if Eof never turns true.
    std::string buffer(size, '#');
    while (!FileCacheManager::Eof(handle) && lines.size() < 100) {
        FileCacheManager::ReadLine(handle, buffer.data(), size);
        lines.emplace_back(buffer.c_str());
    }
    return lines;
}

} // namespace

class FileCacheLines : public testing::TestWithParam<LineEnds> {
protected:
    void SetUp() override { qvtest::PutFixture(tree, "text/cache.txt", "models/hero/anims.txt", GetParam()); }

    qvtest::TempTree tree;
    std::unique_ptr<FileCacheManager> cache = std::make_unique<FileCacheManager>();
};

TEST_P(FileCacheLines, ReadsLinesWithoutLineEndsUntilTheEnd) {
    // The name uses backslashes while the tree was written with forward slashes; both must lead to
    // the same file.
    FileCacheHandle* handle = cache->Open("models\\hero\\anims.txt");
    ASSERT_NE(handle, nullptr);
    // Tabs and text keys stay as written.
    std::vector<std::string> expected = {"walk 1.0", "run\t2.0", ">GameName stays", "", "last line"};
    EXPECT_EQ(ReadAll(handle), expected);
    EXPECT_TRUE(FileCacheManager::Eof(handle));
    char buffer[8] = "old";
    // At the end a read still writes to the buffer: "old" is replaced by an empty string, so no
    // stale line is left.
    FileCacheManager::ReadLine(handle, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    FileCacheManager::Close(handle);
}

TEST_P(FileCacheLines, HandlesShareOneEntryWithTheirOwnPositions) {
    FileCacheHandle* first = cache->Open("models\\hero\\anims.txt");
    ASSERT_NE(first, nullptr);
    char line[64];
    FileCacheManager::ReadLine(first, line, sizeof line);
    ASSERT_TRUE(tree.Exists("models/hero/anims.txt"));
    std::filesystem::remove(tree.Path() / "models/hero/anims.txt"); // only the cache has it now

    // With the file gone from disk this can succeed only through the cached entry, which also
    // shows that names match without regard to case.
    FileCacheHandle* second = cache->Open("MODELS\\Hero\\ANIMS.TXT");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->pEntry, first->pEntry);
    FileCacheManager::ReadLine(second, line, sizeof line);
    EXPECT_STREQ(line, "walk 1.0");
    // The second handle began at line one, and its read did not move the first, which goes on with
    // line two.
    FileCacheManager::ReadLine(first, line, sizeof line);
    EXPECT_STREQ(line, "run\t2.0");
    FileCacheManager::Close(first);
    FileCacheManager::Close(second);

    // Released, the file is gone for good.
    cache->ReleaseFile("models\\hero\\ANIMS.txt");
    // The disk copy was removed earlier, so a null handle here proves that the entry was dropped,
    // again under a differently cased name.
    EXPECT_EQ(cache->Open("models\\hero\\anims.txt"), nullptr);
}

TEST_P(FileCacheLines, ALongLineIsCutAndContinued) {
    tree.Write("long.txt", qvtest::WithLineEnds("abcdefg\nabc\n", GetParam()));
    FileCacheHandle* handle = cache->Open("long.txt");
    ASSERT_NE(handle, nullptr);
    // A buffer of 4 holds 3 characters; "abc" fills it exactly and its line end is taken.
    std::vector<std::string> expected = {"abc", "def", "g", "abc"};
    // If the line end after the exact fit "abc" were left behind, an empty line would follow it.
    EXPECT_EQ(ReadAll(handle, 4), expected);
    FileCacheManager::Close(handle);
}

INSTANTIATE_TEST_SUITE_P(FileCache, FileCacheLines, testing::Values(LineEnds::LF, LineEnds::CRLF),
                         [](const testing::TestParamInfo<LineEnds>& info) {
                             return std::string(qvtest::LineEndsName(info.param));
                         });

TEST(FileCache, ALoneCarriageReturnEndsALineOfOneByte) {
    qvtest::TempTree tree;
    // After "one" just one byte may be skipped, or the "t" of "two" would be lost. The pair after
    // "two" counts as one end, and the last "\r" adds no empty line.
    tree.Write("mac.txt", "one\rtwo\r\nthree\r");
    auto cache = std::make_unique<FileCacheManager>();
    FileCacheHandle* handle = cache->Open("mac.txt");
    ASSERT_NE(handle, nullptr);
    std::vector<std::string> expected = {"one", "two", "three"};
    EXPECT_EQ(ReadAll(handle), expected);
}

TEST(FileCache, BadHandlesAndMissingFilesAreRefused) {
    qvtest::TempTree tree;
    tree.Write("a.txt", "x\n");
    auto cache = std::make_unique<FileCacheManager>();
    EXPECT_EQ(cache->LoadFile("missing.txt"), -1);
    EXPECT_EQ(cache->Open("missing.txt"), nullptr);
    EXPECT_EQ(cache->LoadFile(nullptr), -1);
    cache->ReleaseFile("never-loaded.txt");

    char buffer[8] = "keep";
    FileCacheManager::ReadLine(nullptr, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "keep");
    FileCacheHandle* handle = cache->Open("a.txt");
    ASSERT_NE(handle, nullptr);
    // A size of 0 leaves no room even for the terminator, so nothing is written. The line is not
    // used up either: the later read still returns "x".
    FileCacheManager::ReadLine(handle, buffer, 0);
    EXPECT_STREQ(buffer, "keep");
    // Eof is false for a null handle, and below for a closed one, so a loop that runs until Eof
    // needs an open handle.
    EXPECT_FALSE(FileCacheManager::Eof(nullptr));

    // A file a handle still reads is not released under it.
    cache->ReleaseFile("a.txt");
    FileCacheManager::ReadLine(handle, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "x");
    FileCacheManager::Close(handle);
    EXPECT_FALSE(FileCacheManager::Eof(handle));
    cache->ReleaseFile("a.txt");
    EXPECT_EQ(cache->LoadFile("a.txt"), 0); // the entry is free again
}

TEST(FileCache, NamesOfMoreThan262CharactersAreRefused) {
    qvtest::TempTree tree;
    std::string folder(200, 'd');
    std::string fits = folder + "\\" + std::string(61, 'f');    // 262 characters
    std::string tooLong = folder + "\\" + std::string(62, 'f'); // 263 characters
    // Both files exist on disk, so the longer name is refused for its length and not because the
    // file is missing.
    tree.Write(folder + "/" + std::string(61, 'f'), "ok\n");
    tree.Write(folder + "/" + std::string(62, 'f'), "no\n");
    auto cache = std::make_unique<FileCacheManager>();
    EXPECT_EQ(cache->LoadFile(tooLong.c_str()), -1);
    EXPECT_EQ(cache->Open(tooLong.c_str()), nullptr);
    int index = cache->LoadFile(fits.c_str());
    ASSERT_GE(index, 0);
    FileCacheHandle* handle = cache->Open(fits.c_str());
    ASSERT_NE(handle, nullptr);
    char line[8];
    FileCacheManager::ReadLine(handle, line, sizeof line);
    EXPECT_STREQ(line, "ok");
}

TEST(FileCache, FullTablesRefuseFurtherFiles) {
    qvtest::TempTree tree;
    tree.Write("a.txt", "a\n");
    tree.Write("b.txt", "b\n");
    auto cache = std::make_unique<FileCacheManager>();
    // LoadFile does not look for an existing entry: each call takes a new one, even for the same
    // name, and returns its index. Open, in contrast, reuses what is cached.
    for (int i = 0; i < MAX_FILECACHE_ENTRIES; ++i) ASSERT_EQ(cache->LoadFile("a.txt"), i);
    EXPECT_EQ(cache->LoadFile("a.txt"), -1);
    EXPECT_EQ(cache->Open("b.txt"), nullptr); // no room to cache it

    // A cached file can still be opened while the entry table is full; handles run out separately,
    // at their own limit.
    for (int i = 0; i < MAX_FILECACHE_HANDLES; ++i) ASSERT_NE(cache->Open("a.txt"), nullptr);
    EXPECT_EQ(cache->Open("a.txt"), nullptr);
}
