// The animation folder scan (names, default name, duplicates, limits) and the load of
// one animation by name into a caller's table, over real folder trees.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/SkinMeshCacheAnimation.h"
#include "support/TempTree.h"
#include "support/BinaBytes.h"

namespace {

// Runs the folder scan and the load by name over a temporary tree that Put fills with one-track
// clips. Scan starts each time from an empty name table and returns copies of the names, while
// Load keeps its table and count between calls, so a later load sees the slots an earlier one
// took. Both tables hold heap memory that TearDown has to free.
class AnimationScan : public testing::Test {
protected:
    void TearDown() override {
        for (char*& name : names) delete[] name;
        for (strSkinMeshAnimation*& animation : table) {
            if (!animation) continue;
            // Free works on the struct, so it has to come before the struct itself is deleted.
            ESkinMeshAnimation::Free(animation);
            delete animation;
        }
        FreeAllLinkFields(&LinkFieldList);
    }
    void Put(const std::vector<std::string>& files, const std::string& folder = "anims") {
        for (const std::string& file : files) tree.Write(folder + "/" + file, qvtest::OneTrackClip());
    }
    std::vector<std::string> Scan(int size = 1000, const std::string& folder = "anims") {
        // The strings of an earlier scan go before assign overwrites their pointers; delete[] on a
        // null entry does nothing.
        for (char*& name : names) delete[] name;
        names.assign(size_t(size), nullptr);
        count = 0;
        SkinMeshCacheAnimation.CheckDuplicates(folder.c_str(), &count, names.data(), size);
        return {names.begin(), names.begin() + count};
    }
    int Load(const char* name, int size = 1000) {
        // Adds null entries and keeps the pointers already stored. A smaller size than in the call
        // before would drop animations that TearDown must still free, so a test stays with one
        // size.
        table.resize(size_t(size), nullptr);
        return SkinMeshCacheAnimation.LoadAnimation("anims", name, &loaded, table.data(), size);
    }
    std::string Log() { return tree.Read("!console.txt"); }

    qvtest::TempTree tree;
    std::vector<char*> names;
    int count = 0;
    std::vector<strSkinMeshAnimation*> table;
    int loaded = 0;
};

} // namespace

TEST_F(AnimationScan, NamesAndDefaultFromAWholeTree) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> names;
        const char* defaultName;
    };
    const Case cases[] = {
        {{"run.bin", "sub/Idle_DEFAULT.bin"}, {"run", "Idle"}, "Idle"},
        {{"RUN.BIN", "notes.txt"}, {"RUN"}, ""},
        // A folder whose name ends in "bin" is walked, then taken as a name itself.
        {{"xbin/a.bin"}, {"a", "xbin"}, ""},
        // With two default files the last one stored wins.
        {{"a_DEFAULT.bin", "b_default.BIN"}, {"a", "b"}, "b"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The tree keeps the files of earlier cases, so each case scans a folder of its own.
        const std::string folder = "case" + std::to_string(index++);
        Put(c.files, folder);
        EXPECT_EQ(Scan(1000, folder), c.names) << folder;
        // An empty name matters after a case that had a default: "Idle" from the first case must
        // be gone after the second.
        EXPECT_STREQ(SkinMeshCacheAnimation.szDefaultAnimation, c.defaultName) << folder;
    }
}

TEST_F(AnimationScan, DuplicatesAreReportedAndKept) {
    Put({"walk.bin", "sub/WALK_DEFAULT.bin"});
    // The names are equal once the suffix is cut and case is ignored. "WALK" comes first because
    // the folder "sub" is walked before "walk.bin".
    EXPECT_EQ(Scan(), (std::vector<std::string>{"WALK", "walk"}));
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR: Two animations with the same name!!!\nDuplicated name: WALK\nszDirectoryName: anims"),
              std::string::npos);
}

TEST_F(AnimationScan, AFullNameTableSkipsFurtherFiles) {
    Put({"a.bin", "b.bin", "c.bin"});
    // A table of three takes two names: the last entry stays unused.
    EXPECT_EQ(Scan(3), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(Log().find("MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!"), std::string::npos);
}

TEST_F(AnimationScan, LoadsByNameIntoTheFirstFreeSlot) {
    Put({"run.bin", "sub/Idle_DEFAULT.bin"});
    const int slot = Load("idle");
    ASSERT_EQ(slot, 0);
    EXPECT_STREQ(table[0]->szName, "Idle");
    EXPECT_EQ(table[0]->bDefault, 1);
    EXPECT_EQ(table[0]->iNumNodes, 1u);
    EXPECT_EQ(Load("run"), 1);
    EXPECT_EQ(table[1]->bDefault, 0);
    EXPECT_EQ(loaded, 2);
}

TEST_F(AnimationScan, AMissingOrBrokenAnimationLeavesAnEmptySlot) {
    Put({"run.bin"});
    // Four bytes are enough to be found by name but not to be read as an animation.
    tree.Write("anims/broken.bin", "BINA");
    EXPECT_EQ(Load("jump"), -1);
    EXPECT_EQ(Load("broken"), -1);
    EXPECT_EQ(loaded, 1); // the count grew by one entry, left empty and reused
    EXPECT_EQ(table[0], nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("Animation not found or corrupted!\nBad animation name:\njump\nDirectory Path:\nanims"),
              std::string::npos);
    EXPECT_NE(log.find("szFullPath: anims\\broken.bin"), std::string::npos);
}

TEST_F(AnimationScan, AFullAnimationTableRefusesTheNextLoad) {
    Put({"a.bin", "b.bin", "c.bin"});
    EXPECT_EQ(Load("a", 2), 0);
    EXPECT_EQ(Load("b", 2), 1);
    // Unlike the name table, this one fills completely: both slots are in use before the third
    // load is refused.
    EXPECT_EQ(Load("c", 2), -1);
    EXPECT_NE(Log().find("MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!"), std::string::npos);
}
