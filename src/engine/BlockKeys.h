// The world-file keys of the action and death blocks as tables: each key names the
// block fields its values go to and how each value is read and printed, so that the
// reader and the writer of a key follow the same row.
#pragma once

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "engine/WorldLine.h"
#include "platform/win/wintypes.h"

enum class BlockValueKind : BYTE {
    None,
    Bool32,         // u32: 1 when the integer is not 0
    Bool8,          // byte: 1 when the integer is not 0
    Byte,           // byte: the integer's low 8 bits
    Int32,          // i32
    Float,          // f32
    CountFromFloat, // i32: read as a real, truncated toward zero
    ZeroInt,        // not read; printed as 0
    ZeroFloat,      // not read; printed as 0.000000
    RestString,     // the rest of the line, refused at limit characters or more
    WordString,     // one word, refused at limit characters or more
    CutRestString,  // the rest of the line, cut to the field
    ClearByte,      // byte set to 0 whatever the value
};

struct BlockValue {
    BlockValueKind kind = BlockValueKind::None;
    WORD offset = 0;
    WORD limit = 0; // strings: a value must be shorter than this
    WORD size = 0;  // strings: the field's size; indexed forms: one entry's size
    WORD count = 0; // indexed forms: the number of entries
};

enum class BlockKeyForm : BYTE {
    Plain,
    WideFirstGap,  // printed with four blanks after the first value
    Alias,         // a second spelling: read, never printed
    IndexedDwords, // "key index value" into a u32 array (values[0]: offset, size, count)
    IndexedNames,  // "key index name" into a name array (values[0]: offset, limit, size, count)
};

constexpr int MAX_BLOCK_VALUES = 11;

struct BlockKey {
    const char* keyword;
    std::array<BlockValue, MAX_BLOCK_VALUES> values;
    const char* label = ""; // context line of an over-long string
    BlockKeyForm form = BlockKeyForm::Plain;
};

// The keys of the action block, the death block and a mesh's rigid-body parameters, in
// the order the writer prints them.
std::span<const BlockKey> ActionBlockKeys();
std::span<const BlockKey> DeathBlockKeys();
std::span<const BlockKey> RigidBodyKeys();
// The key whose keyword is the line's first word, or null.
const BlockKey* FindActionBlockKey(const WorldLine& line);
const BlockKey* FindDeathBlockKey(const WorldLine& line);

// Reads the key's values from the line into the block's bytes. False when a value was
// refused with a message (an over-long text, an index outside its table).
bool ReadBlockKey(const BlockKey& key, const WorldLine& line, BYTE* block);

// What one block key's line wrote into a block, kept with the line: a line equal to it
// byte for byte writes the same bytes, so a world that repeats its lines (most keys of
// most objects hold their defaults) splits and reads each distinct line once per key.
// The line and the bytes live inside the memo, so that the memos of all keys lie
// together in memory; a line with more than fits is read every time.
class BlockLineMemo {
public:
    // Whether the line is the remembered one, keyword and blanks included.
    bool Holds(std::string_view line) const {
        return m_LineLength != 0 && SameText(line, std::string_view(m_Data, m_LineLength));
    }
    // Writes what the remembered line wrote.
    void Replay(BYTE* block) const;
    void Forget() { m_LineLength = 0; }
    // Reads the key's values from the line into the block and remembers the line's text
    // and what it wrote, unless a value was refused with a message or the key is indexed.
    void Read(const BlockKey& key, const WorldLine& line, std::string_view text, BYTE* block);

private:
    struct Piece {
        WORD offset;
        WORD length;
    };
    static constexpr size_t DATA_SIZE = 92;

    WORD m_LineLength = 0; // 0: nothing remembered
    WORD m_PieceCount = 0;
    // The line, then the pieces, then their bytes one after another.
    char m_Data[DATA_SIZE];
};

// Where a block key's values come from: the split line, read as it is or through the
// key's memo (text being the line as read), or the memo alone when it holds the line.
class BlockValues {
public:
    BlockValues(const BlockKey& key, const WorldLine& line) : m_pKey(&key), m_pLine(&line) {}
    BlockValues(const BlockKey& key, const WorldLine& line, BlockLineMemo& memo, std::string_view text)
        : m_pKey(&key), m_pLine(&line), m_pMemo(&memo), m_Text(text) {}
    explicit BlockValues(BlockLineMemo& memo) : m_pMemo(&memo) {}

    void WriteTo(BYTE* block) const;

private:
    const BlockKey* m_pKey = nullptr;
    const WorldLine* m_pLine = nullptr;
    BlockLineMemo* m_pMemo = nullptr;
    std::string_view m_Text;
};

// A block read raw from a saved game: every text field the keys fill ends at its last
// byte at the latest.
void TerminateBlockTexts(std::span<const BlockKey> keys, BYTE* block);
// Prints the key's line (or lines, for the indexed forms) for the block's bytes.
void WriteBlockKey(FILE* file, const BlockKey& key, const BYTE* block);
