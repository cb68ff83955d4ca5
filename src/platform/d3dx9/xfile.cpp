// The .x reader: header, MSZIP blocks, the text and binary lexers, and one parser over
// either lexer. Every length read from the file is checked against the bytes left.
#include "platform/d3dx9/xfile.h"

#include <zlib.h>

#include <charconv>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

using qvplat::xfile::Document;
using qvplat::xfile::Object;

// Reads a .x file from memory into a tree of objects holding numbers, strings, children and
// references. Parse checks the header, inflates the body if it is compressed, and picks a lexer
// for the text or binary encoding. Both lexers offer the same Next(), giving XToken values, so the
// XParser template can pull tokens without knowing the encoding. Token text is a view into the
// body, which therefore has to outlive the parse. Failures travel as Error tokens or false returns
// and end up as a message in the caller's error string.
enum class XTok { End, Error, Word, Number, String, OpenBrace, CloseBrace, Guid, Template };

// For an Error token, text holds the message. These messages are string literals, so they stay
// valid after the lexer is gone.
struct XToken {
    XToken(XTok k = XTok::End, double n = 0.0, std::string_view t = {}) : kind(k), number(n), text(t) {}
    XTok kind;
    double number;
    std::string_view text; // words, strings, and a number as written (text files)
};

// The text encoding: words, numbers, quoted strings, braces and GUIDs in angle
// brackets; commas, semicolons, template brackets and comments (// and #) separate.
class XTextLexer {
public:
    XTextLexer(const char* data, std::size_t size) : p_(data), end_(data + size) {}

    XToken Next() {
        SkipSeparators();
        if (p_ >= end_) return {XTok::End};
        const char c = *p_;
        if (c == '{') return ++p_, XToken{XTok::OpenBrace};
        if (c == '}') return ++p_, XToken{XTok::CloseBrace};
        if (c == '<') return Delimited('>', XTok::Guid);
        if (c == '"') return Delimited('"', XTok::String);
        // A character that is neither a separator, a delimiter nor part of a word ends the parse.
        if (!IsWordChar(c)) return {XTok::Error, 0.0, "unexpected character"};
        const char* start = p_;
        while (p_ < end_ && IsWordChar(*p_)) ++p_;
        const std::string_view word(start, std::size_t(p_ - start));
        XToken token{XTok::Word, 0.0, word};
        // Words may begin with a digit, so a token is a Number only if from_chars consumes all of
        // it: "-1.5" is a Number, while "3DFrame" stops at the D and stays a Word. So does a value
        // out of double's range.
        if (IsNumberStart(c)) {
            // from_chars rejects a leading plus sign, so it is stepped over.
            const char* first = start + (c == '+' ? 1 : 0);
            const auto result = std::from_chars(first, p_, token.number);
            if (result.ec == std::errc() && result.ptr == p_) token.kind = XTok::Number;
        }
        if (token.kind == XTok::Word && word == "template") token.kind = XTok::Template;
        return token;
    }

private:
    static bool IsWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '+' || c == '.';
    }
    static bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

    // Commas and semicolons carry no structure here: "1.0;2.0;," yields just the numbers 1 and 2,
    // and whoever reads the object must know how many values belong together.
    void SkipSeparators() {
        while (p_ < end_) {
            const char c = *p_;
            // Brackets appear only in template declarations, which are skipped.
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '\0' || c == '[' ||
                c == ']') {
                ++p_;
            } else if (c == '#' || (c == '/' && p_ + 1 < end_ && p_[1] == '/')) {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else {
                return;
            }
        }
    }

    // Expects p_ on the opening delimiter and leaves it past the closing one. The text excludes
    // both, and no escapes are interpreted: "tex.bmp" in quotes gives the 7 characters between
    // them.
    XToken Delimited(char close, XTok kind) {
        const char* start = ++p_;
        const void* found = std::memchr(start, close, std::size_t(end_ - start));
        if (!found) return {XTok::Error, 0.0, kind == XTok::String ? "unterminated string" : "unterminated GUID"};
        p_ = static_cast<const char*>(found) + 1;
        return {kind, 0.0, std::string_view(start, std::size_t(p_ - 1 - start))};
    }

    const char* p_;
    const char* end_;
};

// The binary encoding: 16-bit token codes, some followed by their data.
class XBinaryLexer {
public:
    XBinaryLexer(const std::uint8_t* data, std::size_t size, bool doubles)
        : p_(data), end_(data + size), doubles_(doubles) {}

    XToken Next() {
        // A list holds raw values without token codes, so it must be drained before another code
        // is read.
        if (listLeft_ > 0) return NextListValue();
        for (;;) {
            // Running out exactly between tokens is a normal end. A single byte left over fails in
            // ReadU16 instead.
            if (p_ >= end_) return {XTok::End};
            std::uint16_t code = 0;
            if (!ReadU16(code)) return Fail("unexpected end of file");
            switch (code) {
            case 1: // name
                return CountedText(XTok::Word);
            case 2: { // string, then its terminator token
                XToken token = CountedText(XTok::String);
                std::uint16_t terminator = 0;
                // The terminator is consumed whatever its value. If the text itself failed,
                // nothing more is read and the Error token is passed on.
                if (token.kind == XTok::String && !ReadU16(terminator)) return Fail("unexpected end of file");
                return token;
            }
            case 3: { // integer
                std::uint32_t value = 0;
                if (!ReadU32(value)) return Fail("unexpected end of file");
                return {XTok::Number, double(value)};
            }
            case 5: // GUID
                if (Left() < 16) return Fail("unexpected end of file");
                // The 16 bytes are stepped over and not kept, because the parser ignores GUIDs.
                p_ += 16;
                return {XTok::Guid};
            case 6: // integer list
            case 7: // float list
                if (!StartList(code == 7)) return Fail("list longer than the file");
                if (listLeft_ > 0) return NextListValue();
                // An empty list yields no token, so the loop goes on to the next code.
                continue;
            case 10:
                return {XTok::OpenBrace};
            case 11:
                return {XTok::CloseBrace};
            case 31:
                return {XTok::Template};
            default:
                // Skipped just as the text lexer skips its separators, so both encodings give the
                // parser the same kind of stream.
                if (code >= 12 && code <= 20) continue;        // punctuation
                // The Word has no text, which is enough for SkipTemplate, as it looks only at
                // braces and failures.
                if (code >= 40 && code <= 53) return {XTok::Word}; // type keywords inside templates
                return Fail("unknown binary token");
            }
        }
    }

private:
    static XToken Fail(const char* why) { return {XTok::Error, 0.0, why}; }
    std::size_t Left() const { return std::size_t(end_ - p_); }

    bool ReadU16(std::uint16_t& value) {
        if (Left() < 2) return false;
        // Built from single bytes, low byte first, so neither alignment nor the host's byte order
        // matters: 0x0A 0x00 reads as 10, an opening brace.
        value = std::uint16_t(p_[0] | (p_[1] << 8));
        p_ += 2;
        return true;
    }
    bool ReadU32(std::uint32_t& value) {
        if (Left() < 4) return false;
        // Each byte is widened before shifting, so a top byte of 0x80 or more cannot overflow a
        // signed int.
        value = std::uint32_t(p_[0]) | (std::uint32_t(p_[1]) << 8) | (std::uint32_t(p_[2]) << 16) |
                (std::uint32_t(p_[3]) << 24);
        p_ += 4;
        return true;
    }

    // Reads a 32-bit length and that many bytes. The result is a view with no terminating zero.
    XToken CountedText(XTok kind) {
        std::uint32_t count = 0;
        if (!ReadU32(count) || count > Left()) return Fail("text longer than the file");
        const std::string_view text(reinterpret_cast<const char*>(p_), count);
        p_ += count;
        return {kind, 0.0, text};
    }

    bool StartList(bool floats) {
        std::uint32_t count = 0;
        if (!ReadU32(count)) return false;
        // Only float lists widen to 8 bytes in a file with 64-bit floats; integers stay at 4.
        listWidth_ = floats && doubles_ ? 8 : 4;
        listFloats_ = floats;
        // Dividing the bytes left avoids overflow in count times width. With 10 bytes left and a
        // width of 4, at most 2 values are accepted.
        if (count > Left() / listWidth_) return false;
        listLeft_ = count;
        return true;
    }

    // Call only while listLeft_ is above 0. StartList has already checked that the whole list
    // fits, so the reads here need no checks of their own.
    XToken NextListValue() {
        --listLeft_;
        double value = 0.0;
        if (!listFloats_) {
            std::uint32_t u = 0;
            ReadU32(u);
            value = double(u);
        } else if (listWidth_ == 4) {
            float f;
            // List values can start at any byte offset, so they are copied out rather than read
            // through a cast pointer.
            std::memcpy(&f, p_, 4);
            p_ += 4;
            value = double(f);
        } else {
            std::memcpy(&value, p_, 8);
            p_ += 8;
        }
        return {XTok::Number, value};
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool doubles_;
    // Values still to be handed out from the current list; 0 means that p_ stands at a token code.
    std::uint32_t listLeft_ = 0;
    std::size_t listWidth_ = 4;
    bool listFloats_ = false;
};

// Object structure over either lexer: `Type [name] { [GUID] values, children and
// references }`, with template declarations skipped.
template <typename Lexer>
class XParser {
public:
    explicit XParser(Lexer& lexer) : lexer_(lexer) {}

    // Only templates and objects may stand at the top level. On failure, the objects read so far
    // remain in the document.
    bool ParseDocument(Document& document, std::string& error) {
        for (;;) {
            const XToken token = lexer_.Next();
            switch (token.kind) {
            case XTok::End:
                return true;
            case XTok::Template:
                if (!SkipTemplate()) return Failed(error);
                break;
            case XTok::Word:
                document.objects.emplace_back();
                // The object is filled in place. Nested calls add only to its own children, so
                // this reference stays valid throughout.
                if (!ParseObject(token.text, document.objects.back(), 1)) return Failed(error);
                break;
            default:
                error_ = token.kind == XTok::Error ? token.text : "unexpected data at top level";
                return Failed(error);
            }
        }
    }

private:
    bool Failed(std::string& error) {
        error = error_.empty() ? "malformed file" : std::string(error_);
        return false;
    }
    // Keeps the lexer's message for an Error token and words one for other kinds. It always
    // returns false, so callers can return its result directly.
    bool Stop(const XToken& token) {
        error_ = token.kind == XTok::Error ? token.text
                 : token.kind == XTok::End ? "unexpected end of file"
                                           : "unexpected token";
        return false;
    }

    bool SkipTemplate() {
        int depth = 0;
        for (;;) {
            const XToken token = lexer_.Next();
            // The template ends when the depth returns to 0, so inner braces are passed over. A
            // closing brace before any opening one takes the depth to -1 and is refused.
            if (token.kind == XTok::OpenBrace) ++depth;
            else if (token.kind == XTok::CloseBrace && --depth <= 0) return depth == 0 || Stop(token);
            else if (token.kind == XTok::End || token.kind == XTok::Error) return Stop(token);
        }
    }

    // Called once the type word has been read. For "Frame Root { 1; 2; Mesh { } { Mat } }" it
    // stores the name Root, the numbers 1 and 2, a child of type Mesh and a child whose reference
    // is Mat. Numbers, strings and children go to separate lists, so their order relative to each
    // other is lost.
    bool ParseObject(std::string_view type, Object& object, int depth) {
        // Parsing recurses once per nesting level, so this limit also bounds the stack a file can
        // use. Top-level objects count as depth 1.
        if (depth > qvplat::xfile::kMaxDepth) {
            error_ = "objects nested too deeply";
            return false;
        }
        object.type.assign(type);
        XToken token = lexer_.Next();
        // The name is optional. One such as "123" arrives as a Number, whose text still holds it
        // as written.
        if (token.kind == XTok::Word || token.kind == XTok::Number) {
            object.name.assign(token.text);
            token = lexer_.Next();
        }
        if (token.kind != XTok::OpenBrace) return Stop(token);
        for (;;) {
            token = lexer_.Next();
            switch (token.kind) {
            case XTok::CloseBrace:
                return true;
            case XTok::Number:
                object.numbers.push_back(token.number);
                break;
            case XTok::String:
                object.strings.emplace_back(token.text);
                break;
            case XTok::Guid:
                break;
            case XTok::OpenBrace:
                if (!ParseReference(object)) return false;
                break;
            case XTok::Word:
                object.children.emplace_back();
                // The type text views the file's bytes, not the token, so it survives the further
                // Next() calls in the recursion.
                if (!ParseObject(token.text, object.children.back(), depth + 1)) return false;
                break;
            default:
                return Stop(token);
            }
        }
    }

    // `{ name [GUID] }` or `{ GUID }`.
    bool ParseReference(Object& parent) {
        std::string name;
        for (;;) {
            const XToken token = lexer_.Next();
            if (token.kind == XTok::CloseBrace) break;
            // Only the first word becomes the name; a second one is an unexpected token.
            if ((token.kind == XTok::Word || token.kind == XTok::Number) && name.empty()) name.assign(token.text);
            else if (token.kind != XTok::Guid) return Stop(token);
        }
        // A reference with no name, such as one by GUID alone, is accepted but leaves no child.
        if (name.empty()) return true;
        parent.children.emplace_back();
        parent.children.back().reference = std::move(name);
        return true;
    }

    Lexer& lexer_;
    // May be a plain view because the messages assigned to it are literals.
    std::string_view error_;
};

// Takes the lexer by value so that it lives for the whole parse, as the parser keeps only a
// reference to it.
template <typename Lexer>
bool ParseWith(Lexer lexer, Document& document, std::string& error) {
    XParser<Lexer> parser(lexer);
    return parser.ParseDocument(document, error);
}

constexpr std::size_t kXHeaderSize = 16;
// Decompressed images larger than this are refused (a file cannot need more).
constexpr std::uint32_t kMaxInflatedSize = 512u << 20;

// Starts at the highest byte and shifts down to the lowest: 0x34 0x12 gives 0x1234. At most 4
// bytes fit the result.
std::uint32_t ReadLittle(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// MSZIP: the total size (header included), then blocks of u16 plain size, u16 packed
// size, "CK" and a raw deflate stream whose window continues from the previous block.
bool InflateMszip(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                  std::string& error) {
    if (size < 4) return error = "unexpected end of file", false;
    const std::uint32_t total = ReadLittle(data, 4);
    // The lower bound keeps the subtraction of the header size, here and in the loop, from
    // wrapping below zero.
    if (total < kXHeaderSize || total > kMaxInflatedSize) return error = "bad compressed size", false;
    out.reserve(total - kXHeaderSize);
    z_stream stream{};
    // Negative window bits select raw deflate, with no zlib header or checksum around each block.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return error = "out of memory", false;
    std::size_t pos = 4;
    bool ok = true;
    while (ok && pos < size) {
        if (size - pos < 6 || data[pos + 4] != 'C' || data[pos + 5] != 'K') {
            error = "bad compressed block";
            ok = false;
            break;
        }
        const std::uint32_t plain = ReadLittle(data + pos, 2);
        pos += 6;
        const std::size_t start = out.size();
        // Checked before the resize, so the output never grows past the declared total.
        if (start + plain > total - kXHeaderSize) {
            error = "compressed data larger than declared";
            ok = false;
            break;
        }
        out.resize(start + plain);
        // Each block is a complete deflate stream, so the state is reset. The dictionary has to be
        // set after this, as a reset discards it.
        inflateReset(&stream);
        if (start > 0) {
            // Deflate looks back at most 32768 bytes. With 40000 bytes already written, the
            // dictionary starts at offset 7232.
            const std::size_t window = std::min<std::size_t>(start, 32768);
            inflateSetDictionary(&stream, out.data() + start - window, uInt(window));
        }
        stream.next_in = const_cast<Bytef*>(data + pos);
        stream.avail_in = uInt(size - pos);
        stream.next_out = out.data() + start;
        stream.avail_out = plain;
        const int result = inflate(&stream, Z_FINISH);
        // A block must both reach its end marker and fill exactly the plain size it announced.
        if (result != Z_STREAM_END || stream.avail_out != 0) {
            error = "bad compressed block";
            ok = false;
            break;
        }
        // The next block starts where inflate stopped reading, not where the packed size points:
        // with 1000 bytes in all and 300 unread, that is offset 700.
        pos = size - stream.avail_in;
    }
    inflateEnd(&stream);
    return ok;
}

} // namespace

namespace qvplat::xfile {

// Looks at top-level objects only and returns the first exact match, or null. The pointer goes
// into the document's own list, so changing that list can invalidate it.
const Object* Document::FindNamed(const std::string& name) const {
    for (const Object& object : objects)
        if (object.name == name) return &object;
    return nullptr;
}

bool Parse(const std::uint8_t* data, std::size_t size, Document& document, std::string& error) {
    document.objects.clear();
    // The size check comes before the fixed offsets below are read. Bytes 4 to 7 of the header are
    // not examined.
    if (!data || size < kXHeaderSize || std::memcmp(data, "xof ", 4) != 0) return error = "bad header", false;
    const std::string_view format(reinterpret_cast<const char*>(data) + 8, 4);
    const std::string_view floatSize(reinterpret_cast<const char*>(data) + 12, 4);
    if (floatSize != "0032" && floatSize != "0064") return error = "bad float size", false;
    const bool doubles = floatSize == "0064";
    const std::uint8_t* body = data + kXHeaderSize;
    std::size_t bodySize = size - kXHeaderSize;
    // Declared outside the branch because body points into it until parsing ends.
    std::vector<std::uint8_t> inflated;
    bool binary;
    if (format == "txt " || format == "bin ") {
        binary = format == "bin ";
    } else if (format == "tzip" || format == "bzip") {
        binary = format == "bzip";
        if (!InflateMszip(body, bodySize, inflated, error)) return false;
        body = inflated.data();
        bodySize = inflated.size();
    } else {
        return error = "unknown format", false;
    }
    if (binary) return ParseWith(XBinaryLexer(body, bodySize, doubles), document, error);
    // The float size has no bearing on text files, where numbers are written out in digits.
    return ParseWith(XTextLexer(reinterpret_cast<const char*>(body), bodySize), document, error);
}

} // namespace qvplat::xfile
