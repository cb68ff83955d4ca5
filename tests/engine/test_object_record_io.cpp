/*
 * Checks the byte layout of saved object records and object sounds by writing a struct to a file
 * in a temporary tree, then comparing raw bytes or reading the file back. SampleRecord gives
 * fields recognisable values, and FillPointers sets the address fields so a test can show that no
 * address gets into the file or back out of it. The files are opened by bare name, so each test
 * makes its TempTree first. The byte counter and the read error flag are globals, reset just
 * before the step they measure.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/SaveStream.h"
#include "engine/ObjectRecordIO.h"
#include "platform/win/paths.h"
#include "support/TempTree.h"

namespace {

// The entry's size in saved games: every field at its fixed width with no gaps, each
// pointer and handle as 4 zero bytes. Changing it changes the saved-game format.
constexpr DWORD kSavedRecordBytes = 2080;

EObjectRecord SampleRecord() {
    EObjectRecord record{};
    record.bUsed = 1;
    record.iSlot = 0x01020304;
    record.PESEL[0] = 0xA1A2A3A4;
    record.PESEL[1] = 0xB1B2B3B4;
    record.PESEL[2] = 12;
    std::strcpy(record.szName, "crate_01");
    std::strcpy(record.szFileName, "meshes\\crate.x");
    record.vPos = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    record.Rotation = ERotation(0.5f, 0.25f, 0.0f);
    record.dwFlags = 13;
    record.fHP = 40.0f;
    record.afTurnAngles[2] = 90.0f;
    record.BezierMovingParams.Reset();
    std::strcpy(record.BezierMovingParams.szStartNode, "start");
    record.BezierMovingState.Reset();
    record.BezierMovingState.dSpeed = 12.5;
    record.dwLaserBeam = NO_LASER_BEAM;
    record.ContainerPESEL[1] = 77;
    return record;
}

// Points every pointer and handle field somewhere, as a live record's would be.
void FillPointers(EObjectRecord* r, EObjectRecord* other) {
    // One address serves every field, cast to types it does not have. It only has to be non-null,
    // so the writer must not follow these pointers.
    char* any = reinterpret_cast<char*>(other);
    r->pLightBlinkParams = reinterpret_cast<ELightBlinkParams*>(any);
    r->pRigidBody = reinterpret_cast<strRigidBodySlot*>(any);
    r->pSound = reinterpret_cast<strObjectSound*>(any);
    r->pFXName = any;
    r->pActionParams = reinterpret_cast<EActionParams*>(any);
    r->pLights[4] = other;
    r->hLinkParent = other;
    r->Object = any;
    r->BezierMovingState.pNode = reinterpret_cast<BezierNode*>(any);
    r->pPendingLinkSocket = any;
}

std::string Written(const qvtest::TempTree& tree, const EObjectRecord& record) {
    FILE* file = qvplat::FileOpen("record.bin", "wb");
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
    // this one returns the bytes.
    EXPECT_TRUE(WriteObjectRecord(file, &record));
    // Closing flushes the buffered bytes; reading the file before that could return a short entry.
    fclose(file);
    return tree.Read("record.bin");
}

} // namespace

TEST(ObjectRecordIO, TheEntryHasAFixedSizeAndNoAddresses) {
    qvtest::TempTree tree;
    EXPECT_EQ(SavedObjectRecordSize(), kSavedRecordBytes);
    EObjectRecord record = SampleRecord();
    // The counter adds up over writes, so it starts from zero here to give the size of this one
    // entry.
    g_dwSaveBytesWritten = 0;
    const std::string plain = Written(tree, record);
    ASSERT_EQ(plain.size(), kSavedRecordBytes);
    EXPECT_EQ(g_dwSaveBytesWritten, kSavedRecordBytes);
    // bUsed takes one byte and iSlot follows without padding, lowest byte first: 0x01020304
    // becomes 04 03 02 01.
    EXPECT_EQ(plain.substr(0, 5), std::string("\x01\x04\x03\x02\x01", 5)); // bUsed, then iSlot

    EObjectRecord other{};
    FillPointers(&record, &other);
    // Only the pointers changed since the first write, so a single differing byte would mean that
    // an address was saved.
    EXPECT_EQ(Written(tree, record), plain);
}

TEST(ObjectRecordIO, ARecordReadsBackWithItsValuesAndNullPointers) {
    qvtest::TempTree tree;
    EObjectRecord record = SampleRecord();
    EObjectRecord other{};
    FillPointers(&record, &other);
    Written(tree, record);

    EObjectRecord read{};
    FILE* file = qvplat::FileOpen("record.bin", "rb");
    g_bSaveReadError = false;
    EXPECT_TRUE(ReadObjectRecord(file, &read));
    fclose(file);
    EXPECT_FALSE(g_bSaveReadError);

    EXPECT_EQ(read.iSlot, record.iSlot);
    EXPECT_EQ(std::memcmp(read.PESEL, record.PESEL, sizeof read.PESEL), 0);
    EXPECT_STREQ(read.szName, "crate_01");
    EXPECT_STREQ(read.szFileName, "meshes\\crate.x");
    EXPECT_EQ(read.vPos, record.vPos);
    EXPECT_EQ(std::memcmp(&read.Rotation, &record.Rotation, sizeof read.Rotation), 0);
    EXPECT_EQ(read.fHP, 40.0f);
    EXPECT_EQ(read.afTurnAngles[2], 90.0f);
    EXPECT_STREQ(read.BezierMovingParams.szStartNode, "start");
    EXPECT_EQ(read.BezierMovingState.dSpeed, 12.5);
    EXPECT_EQ(read.dwLaserBeam, NO_LASER_BEAM);
    EXPECT_EQ(read.ContainerPESEL[1], 77u);
    EXPECT_EQ(read.pLightBlinkParams, nullptr);
    EXPECT_EQ(read.pFXName, nullptr);
    EXPECT_EQ(read.pLights[4], nullptr);
    EXPECT_EQ(read.hLinkParent, nullptr);
    EXPECT_EQ(read.Object, nullptr);
    EXPECT_EQ(read.BezierMovingState.pNode, nullptr);
}

TEST(ObjectRecordIO, ACutEntryFailsAndNamesStayTerminated) {
    qvtest::TempTree tree;
    EObjectRecord record = SampleRecord();
    // From here on record.szName is not a valid C string and must not be passed to strlen or
    // printed.
    std::memset(record.szName, 'x', sizeof record.szName); // no terminator in the file
    const std::string bytes = Written(tree, record);
    // One byte short, 2079 of 2080, is the smallest cut and hits only the last field read.
    tree.Write("cut.bin", bytes.substr(0, bytes.size() - 1));

    EObjectRecord read{};
    FILE* file = qvplat::FileOpen("record.bin", "rb");
    EXPECT_TRUE(ReadObjectRecord(file, &read));
    fclose(file);
    // The reader itself ends the name, giving up the last character: the saved bytes are all 'x'.
    EXPECT_EQ(std::strlen(read.szName), sizeof read.szName - 1);

    g_bSaveReadError = false;
    file = qvplat::FileOpen("cut.bin", "rb");
    // A short read is reported twice, by the return value and by the global flag.
    EXPECT_FALSE(ReadObjectRecord(file, &read));
    fclose(file);
    EXPECT_TRUE(g_bSaveReadError);
    // Lowered again so that the raised flag does not carry over into later tests.
    g_bSaveReadError = false;
}

TEST(ObjectRecordIO, TheObjectSoundBlockKeepsItsSizeWithoutItsHandle) {
    qvtest::TempTree tree;
    strObjectSound sound{};
    std::strcpy(sound.szFileName, "sounds\\fan.wav");
    sound.fRange = 640.0f;
    std::strcpy(sound.szVariable, "fan_on");
    sound.hSound = reinterpret_cast<strSound*>(&sound);
    FILE* file = qvplat::FileOpen("sound.bin", "wb");
    EXPECT_TRUE(WriteObjectSound(file, &sound));
    fclose(file);
    const std::string bytes = tree.Read("sound.bin");
    ASSERT_EQ(bytes.size(), OBJECT_SOUND_SAVED_SIZE);
    // The handle comes first, as four zero bytes although it was set, and the file name starts at
    // offset 4. The name has 14 characters, so 15 bytes include its terminator; the explicit
    // length keeps that zero in the expected string.
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(bytes.substr(4, 15), std::string("sounds\\fan.wav\0", 15));

    strObjectSound read{};
    file = qvplat::FileOpen("sound.bin", "rb");
    EXPECT_TRUE(ReadObjectSound(file, &read));
    fclose(file);
    EXPECT_EQ(read.hSound, nullptr);
    EXPECT_STREQ(read.szFileName, "sounds\\fan.wav");
    EXPECT_EQ(read.fRange, 640.0f);
    EXPECT_STREQ(read.szVariable, "fan_on");
}
