/*
 * Checks the save primitives at byte level: what each writer puts in a file, what the readers make
 * of it, and how both sides move the global byte counters and the read-error flag. Most tests
 * write a short sequence to a temporary file, close it, reopen it and read the values back in the
 * same order, since the stream holds no tags to tell them apart. Others feed hand-made bytes, cut
 * files or a memory stream to the readers. The counters are shared globals, so a test resets them
 * before it relies on their values.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/SaveStream.h"
#include "platform/win/paths.h"
#include "support/TempTree.h"

namespace {

using Vec3 = D3DXVECTOR3;
using Rotation = ERotation;

// Taking ints lets a list hold values such as 0xFF without a narrowing error; the cast keeps the
// low eight bits. Zero bytes are kept, as the string is built by push_back.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

void ResetCounters() {
    g_dwSaveBytesWritten = 0;
    g_dwSaveBytesRead = 0;
    g_bSaveReadError = false;
}

// Runs the writer on a fresh binary file and returns the file's bytes.
std::string WrittenBytes(const qvtest::TempTree& tree, const std::function<void(FILE*)>& writer) {
    FILE* file = qvplat::FileOpen("out.bin", "wb");
    // EXPECT rather than ASSERT, because ASSERT can be used only in a function that returns void.
    EXPECT_NE(file, nullptr);
    writer(file);
    // Closing flushes the buffered bytes, so the read that follows sees the whole file.
    fclose(file);
    return tree.Read("out.bin");
}

// Each call replaces in.bin, and the caller closes the returned file.
FILE* OpenWith(const qvtest::TempTree& tree, const std::string& bytes) {
    tree.Write("in.bin", bytes);
    return qvplat::FileOpen("in.bin", "rb");
}

} // namespace

TEST(SaveStream, EveryWriterLaysOutItsBytesExactly) {
    qvtest::TempTree tree;
    EObjectRecord record{};
    // Bytes that differ within each word make a wrong byte order or swapped words visible. The
    // third word, 4100, is 0x1004 and so is laid out as 04 10 00 00.
    record.PESEL[0] = 0x01020304u;
    record.PESEL[1] = 0xAABBCCDDu;
    record.PESEL[2] = 4100u;
    const Vec3 vector{1.0f, -2.0f, 0.5f};
    const Rotation rotation;
    // This prefix covers 36 bytes: the quaternion (0, 0, 0, 1), the matrix row (1, 0, 0, 0) and
    // the zero that opens the next row.
    std::string rotationBytes = std::string(12, '\0') + Bytes({0x00, 0x00, 0x80, 0x3F});
    rotationBytes += Bytes({0x00, 0x00, 0x80, 0x3F}) + std::string(16, '\0'); // matrix row 1
    struct Case {
        const char* name;
        std::function<void(FILE*)> write;
        std::string expected;
    } cases[] = {
        {"bool true", [](FILE* f) { WriteBool(f, true); }, Bytes({1})},
        {"bool false", [](FILE* f) { WriteBool(f, false); }, Bytes({0})},
        {"bool from 7", [](FILE* f) { WriteBool(f, 7); }, Bytes({1})},
        {"int", [](FILE* f) { WriteInt(f, -2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"dword", [](FILE* f) { WriteDword(f, 0x12345678u); }, Bytes({0x78, 0x56, 0x34, 0x12})},
        {"float", [](FILE* f) { WriteFloat(f, 1.0f); }, Bytes({0x00, 0x00, 0x80, 0x3F})},
        {"vector", [&](FILE* f) { WriteVector(f, &vector); },
         Bytes({0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F})},
        {"empty string", [](FILE* f) { WriteString(f, ""); }, Bytes({0, 0, 0, 0})},
        {"string abc", [](FILE* f) { WriteString(f, "abc"); }, Bytes({3, 0, 0, 0, 'a', 'b', 'c'})},
        {"raw bytes", [](FILE* f) { WriteBytes(f, "\x01\x00\xFF", 3); }, Bytes({1, 0, 0xFF})},
        {"null object", [](FILE* f) { WriteObjectRef(f, nullptr); }, std::string(12, '\0')},
        {"object", [&](FILE* f) { WriteObjectRef(f, &record); },
         Bytes({0x04, 0x03, 0x02, 0x01, 0xDD, 0xCC, 0xBB, 0xAA, 0x04, 0x10, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        ResetCounters();
        EXPECT_EQ(WrittenBytes(tree, c.write), c.expected) << c.name;
        // The counter covers everything a writer emits, the four length bytes of a string
        // included: "abc" counts as 7.
        EXPECT_EQ(g_dwSaveBytesWritten, c.expected.size()) << c.name;
    }

    ResetCounters();
    const std::string transform = WrittenBytes(tree, [&](FILE* f) { WriteTransform(f, &rotation); });
    ASSERT_EQ(transform.size(), 116u);
    EXPECT_EQ(transform.substr(0, rotationBytes.size()), rotationBytes);
    float up[3];
    // The up axis starts at 116 - 12 = 104. It is copied out because the string's storage need not
    // be aligned for float access.
    std::memcpy(up, transform.data() + 104, sizeof up);
    EXPECT_EQ(up[1], 1.0f); // the last 12 bytes are the up axis
    EXPECT_EQ(g_dwSaveBytesWritten, 116u);
}

TEST(SaveStream, CountersAddUpASequence) {
    qvtest::TempTree tree;
    ResetCounters();
    const Vec3 vector{1, 2, 3};
    WrittenBytes(tree, [&](FILE* f) {
        WriteBool(f, true);
        WriteInt(f, 5);
        WriteVector(f, &vector);
    });
    // 1 byte for the bool, 4 for the int and 12 for the vector.
    EXPECT_EQ(g_dwSaveBytesWritten, 17u);
}

TEST(SaveStream, EveryPrimitiveRoundTripsThroughAFile) {
    qvtest::TempTree tree;
    EObjectRecord record{};
    record.PESEL[0] = 7;
    record.PESEL[1] = 8;
    record.PESEL[2] = 9;
    Rotation rotation;
    // This puts the quaternion out of step with the matrix and off unit length, so a writer or
    // reader that normalised or rebuilt anything would change the bytes.
    rotation.qRotation.x = 0.25f;
    rotation.mRotation._44 = 0.0f; // taken as it is, not recomputed
    const Vec3 vector{-1.5f, 0.0f, 1e30f};
    ResetCounters();
    const std::string bytes = WrittenBytes(tree, [&](FILE* f) {
        WriteBool(f, true);
        WriteBool(f, false);
        WriteInt(f, -123456);
        WriteDword(f, 0xFFFFFFFFu);
        WriteFloat(f, 3.5f);
        WriteVector(f, &vector);
        WriteTransform(f, &rotation);
        WriteString(f, "Worlds\\Intro.w");
        WriteString(f, "");
        WriteObjectRef(f, &record);
        WriteObjectRef(f, nullptr);
        WriteBytes(f, "xyz", 3);
    });
    ASSERT_EQ(g_dwSaveBytesWritten, bytes.size());

    FILE* file = OpenWith(tree, bytes);
    ASSERT_NE(file, nullptr);
    // The targets start with values other than those expected, so a read that reports success
    // without storing anything is caught.
    bool yes = false, no = true;
    std::int32_t integer = 0;
    DWORD dword = 0;
    float real = 0;
    Vec3 vectorRead{};
    Rotation rotationRead; // identity: differs from what was written
    char name[64] = "junk";
    char empty[8] = "junk";
    // Both start non-null, so the null results checked below must come from the reads.
    HOBJECT object = &record, none = &record;
    char raw[3] = {};
    EXPECT_TRUE(ReadBool(file, &yes));
    EXPECT_TRUE(ReadBool(file, &no));
    EXPECT_TRUE(ReadInt(file, &integer));
    EXPECT_TRUE(ReadDword(file, &dword));
    EXPECT_TRUE(ReadFloat(file, &real));
    EXPECT_TRUE(ReadVector(file, &vectorRead));
    EXPECT_TRUE(ReadTransform(file, &rotationRead));
    // The array form takes the capacity from the array itself, here 64 with the terminator.
    EXPECT_TRUE(ReadString(file, name));
    EXPECT_TRUE(ReadString(file, empty));
    EXPECT_TRUE(ReadObjectRef(file, &object));
    EXPECT_TRUE(ReadObjectRef(file, &none));
    EXPECT_TRUE(ReadBytes(file, raw, 3));
    fclose(file);

    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(integer, -123456);
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    EXPECT_EQ(real, 3.5f);
    EXPECT_EQ(vectorRead.x, -1.5f);
    EXPECT_EQ(vectorRead.z, 1e30f);
    EXPECT_EQ(std::memcmp(&rotationRead, &rotation, sizeof rotation), 0);
    EXPECT_STREQ(name, "Worlds\\Intro.w");
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(object, nullptr); // no live object has that PESEL
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(std::string(raw, 3), "xyz");
    // The total is 191 bytes, 18 of them for the path: 4 of length and 14 characters. The
    // reference that found no object still counts its 12 bytes and raises no error.
    EXPECT_EQ(g_dwSaveBytesRead, bytes.size());
    EXPECT_FALSE(g_bSaveReadError);
}

TEST(SaveStream, AnyNonZeroByteReadsAsTrue) {
    qvtest::TempTree tree;
    FILE* file = OpenWith(tree, Bytes({0x02, 0xFF, 0x00}));
    // Each element starts as the opposite of its expected result.
    bool values[3] = {false, false, true};
    for (bool& value : values) ReadBool(file, &value);
    fclose(file);
    EXPECT_TRUE(values[0]);
    EXPECT_TRUE(values[1]);
    EXPECT_FALSE(values[2]);
}

// A file cut anywhere inside a sequence fails the read that meets the cut, which yields
// zero; the values before the cut are intact.
TEST(SaveStream, TruncatedFileFailsAndYieldsZero) {
    qvtest::TempTree tree;
    const Vec3 vector{1, 2, 3};
    const Rotation rotation;
    const std::string bytes = WrittenBytes(tree, [&](FILE* f) {
        WriteBool(f, true);
        WriteInt(f, 41);
        WriteVector(f, &vector);
        WriteTransform(f, &rotation);
        WriteString(f, "abc");
        WriteObjectRef(f, nullptr);
        WriteFloat(f, 2.0f);
    });
    // The sequence ends at these offsets: bool 1, int 5, vector 17, transform 133, string 140,
    // reference 152, float 156. The cut stays below 156, so at least the last float is incomplete.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        FILE* file = OpenWith(tree, bytes.substr(0, cut));
        ResetCounters();
        bool flag = false;
        std::int32_t integer = -1;
        Vec3 v{-1, -1, -1};
        Rotation r;
        char text[8] = "junk";
        HOBJECT object = nullptr;
        float real = -1;
        bool all = ReadBool(file, &flag);
        // The read stands before && so that it still runs after an earlier failure; with all
        // first, the later targets would keep their starting values.
        all = ReadInt(file, &integer) && all;
        all = ReadVector(file, &v) && all;
        all = ReadTransform(file, &r) && all;
        all = ReadString(file, text) && all;
        all = ReadObjectRef(file, &object) && all;
        all = ReadFloat(file, &real) && all;
        fclose(file);
        EXPECT_FALSE(all) << "cut at " << cut;
        EXPECT_TRUE(g_bSaveReadError) << "cut at " << cut;
        EXPECT_EQ(real, 0.0f) << "cut at " << cut;
        EXPECT_EQ(flag, cut >= 1) << "cut at " << cut;
        EXPECT_EQ(integer, cut >= 5 ? 41 : 0) << "cut at " << cut;
        EXPECT_EQ(v.z, cut >= 17 ? 3.0f : 0.0f) << "cut at " << cut;
        // w lies in bytes 29 to 32 of the file, yet it is zero until the whole transform is there
        // at 133. The target starts with w = 1, so a failed read must clear it.
        EXPECT_EQ(r.qRotation.w, cut >= 133 ? 1.0f : 0.0f) << "cut at " << cut;
        // With a cut from 137 to 139 the length 3 is complete but characters are missing, and the
        // text is empty rather than partial.
        EXPECT_STREQ(text, cut >= 140 ? "abc" : "") << "cut at " << cut;
    }
}

TEST(SaveStream, DamagedStringLengthsFailWithEmptyText) {
    qvtest::TempTree tree;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no length", Bytes({3, 0})},
        {"negative length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'})},
        {"beyond the bytes left", Bytes({4, 0, 0, 0, 'a', 'b', 'c'})},
        {"huge length", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd', 'e'})},
    };
    for (const Case& c : cases) {
        FILE* file = OpenWith(tree, c.bytes);
        ResetCounters();
        char text[4] = "abc"; // shorter than the lengths: the cut must not hide the damage
        // For length 4 with 3 bytes left, cutting to this buffer first would ask for just 3
        // characters and succeed, so the length has to be checked against the remaining bytes
        // before the cut.
        EXPECT_FALSE(ReadString(file, text)) << c.name;
        fclose(file);
        EXPECT_STREQ(text, "") << c.name;
        EXPECT_TRUE(g_bSaveReadError) << c.name;
    }
}

// A saved game is read from memory: texts are bounded by the bytes left there too.
TEST(SaveStream, StringsOverAMemoryStreamAreBoundedByItsBytes) {
    // The first text takes 7 bytes. The second announces 4 characters but only 3 follow.
    const std::string whole = Bytes({3, 0, 0, 0, 'a', 'b', 'c', 4, 0, 0, 0, 'd', 'e', 'f'});
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.end());
    FILE* file = qvplat::MemoryFileOpen(bytes);
    ASSERT_NE(file, nullptr);
    ResetCounters();
    char text[8] = {};
    EXPECT_TRUE(ReadString(file, text));
    EXPECT_STREQ(text, "abc");
    // The buffer still holds "abc" from the first read, so the empty text below shows that the
    // failure cleared it.
    EXPECT_FALSE(ReadString(file, text)) << "4 characters, 3 left";
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(g_bSaveReadError);
    fclose(file);
}

TEST(SaveStream, OverlongStringIsCutAndTheRestSkipped) {
    qvtest::TempTree tree;
    const std::string bytes = WrittenBytes(tree, [](FILE* f) {
        WriteString(f, "abcdefgh");
        // The int behind the text shows whether the stream stands at the right place after the
        // cut.
        WriteInt(f, 99);
    });
    FILE* file = OpenWith(tree, bytes);
    ResetCounters();
    char small[4] = {};
    std::int32_t after = 0;
    // Shortening a text to fit is not a failure: three characters and the terminator fill the
    // buffer and the result is still true.
    EXPECT_TRUE(ReadString(file, small));
    EXPECT_TRUE(ReadInt(file, &after));
    fclose(file);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(after, 99);
    EXPECT_FALSE(g_bSaveReadError);
    // The length, all 8 characters with the 5 skipped ones, and the int: 16 bytes.
    EXPECT_EQ(g_dwSaveBytesRead, 4u + 8u + 4u);
}

TEST(SaveStream, NullFileOrTargetDoesNothing) {
    qvtest::TempTree tree;
    ResetCounters();
    const Vec3 vector{};
    const Rotation rotation;
    EXPECT_FALSE(WriteBool(nullptr, true));
    EXPECT_FALSE(WriteString(nullptr, "abc"));
    EXPECT_FALSE(WriteVector(nullptr, &vector));
    EXPECT_FALSE(WriteTransform(nullptr, &rotation));
    EXPECT_FALSE(WriteObjectRef(nullptr, nullptr));
    // 200 bytes are more than the largest read here, the 116-byte transform, so these reads cannot
    // fail for want of data.
    FILE* file = OpenWith(tree, std::string(200, '\x01'));
    EXPECT_FALSE(ReadBool(file, nullptr));
    EXPECT_FALSE(ReadString(file, nullptr, 16));
    EXPECT_FALSE(ReadTransform(file, static_cast<Rotation*>(nullptr)));
    EXPECT_FALSE(ReadObjectRef(file, nullptr));
    // A null target is refused before anything is consumed, and unlike a short file it does not
    // raise the error flag.
    EXPECT_EQ(ftell(file), 0);
    fclose(file);
    EXPECT_EQ(g_dwSaveBytesWritten, 0u);
    EXPECT_EQ(g_dwSaveBytesRead, 0u);
    EXPECT_FALSE(g_bSaveReadError);
}
