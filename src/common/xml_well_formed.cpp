// SPDX-License-Identifier: MIT
#include "common/xml_well_formed.h"
#include "text/string_table.h"
#include "text/text_ids.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kt {

namespace {

using Byte = unsigned char;

// The four blanks XML allows between markup: space, tab, line feed and carriage return. Every
// other byte is not a blank, including every byte from 0x80.
constexpr bool Is_Space(Byte c)
{
    return c == 0x20 || c == 0x9 || c == 0xA || c == 0xD;
}

// Accepts tab, LF, CR and the listed ranges. Other controls below 0x20, the surrogates D800–DFFF,
// FFFE, FFFF and anything past 10FFFF fail. Reference relies on that last rule to reject a clamped
// oversized value.
bool Is_Xml_Char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// For ASCII only letters, "_" and ":" may start a name. From 0x80 the listed ranges leave gaps, so
// for example 0xD7 and 0xF7 are not name starts.
constexpr bool Is_Name_Start(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds digits, "-" and "." in ASCII, and above it 0xB7 and two further ranges. So "1a" is not a
// name: "1" may continue a name but not start one.
constexpr bool Is_Name_Char(char32_t c)
{
    if (c < 0x80)
        return Is_Name_Start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    return Is_Name_Start(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Name characters looked up by byte: 1 may start a name, 2 may continue it (ASCII only; every
// byte from 0x80 is 0 here and judged as part of its character).
struct Name_Table {
    // Bytes that may start a name get 3, with both bits set, so they also pass the "nonzero means
    // it may continue" test. Digits, "-" and "." get 2, and every other byte gets 0.
    Byte Class[256] = {};
    constexpr Name_Table()
    {
        for (int c = 0; c < 128; ++c) {
            if (Is_Name_Start(static_cast<char32_t>(c)))
                Class[c] = 3;
            else if (Is_Name_Char(static_cast<char32_t>(c)))
                Class[c] = 2;
        }
    }
};
// Filled in at compile time by the constexpr constructor, so Name's fast path reads a ready table
// with no start-up work.
constexpr Name_Table Names;

// Decodes one UTF-8 sequence at p (first byte 0x80 or above). Returns its length, 0 when the bytes
// are not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
int Decode_Utf8(const Byte* p, const Byte* end, char32_t& c)
{
    const Byte b0 = p[0];
    const auto left = end - p;
    const auto cont = [](Byte b) { return (b & 0xC0) == 0x80; };
    // Lead bytes 0xC0 and 0xC1 are left out because they could only give values below 0x80, which
    // are overlong.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        // left counts the bytes up to end. A sequence cut short by the end of the document returns
        // 0 instead of reading past it.
        if (left < 2 || !cont(p[1]))
            return 0;
        c = (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !cont(p[1]) || !cont(p[2]))
            return 0;
        // After E0, a second byte below A0 would be an overlong form. After ED, one above 9F would
        // give a surrogate; for example ED A0 80 would be D800.
        if ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F))
            return 0;
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    // Lead bytes F5 and above, and continuation bytes 80–BF used as a lead, match no branch and
    // reach the final return 0.
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3]))
            return 0;
        // F0 followed by a byte below 90 is overlong. F4 followed by a byte above 8F would pass
        // 10FFFF.
        if ((b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F))
            return 0;
        c = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

// The first byte at or after p that is not printable ASCII or is one of a, b, c. Sixteen bytes at a
// time where the processor allows: the bytes that matter are rare in a document. Always inlined, so
// that a loop calling it builds its comparison vectors once.
[[gnu::always_inline]] inline const Byte* Skip_Plain(const Byte* p, const Byte* end, Byte a, Byte b, Byte c)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
    // One vector per stop byte is built once per call, and with forced inlining once per calling
    // loop.
    const __m128i low = _mm_set1_epi8(0x20); // signed: control bytes and every byte from 0x80
    // Only whole 16-byte blocks are handled here. The last 0 to 15 bytes go to the scalar loop
    // below, which applies the same test on unsigned bytes.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmplt_epi8(v, low)));
        // movemask gives one bit per byte, the lowest bit for the first byte, so ctz of the mask
        // is the offset of the first hit. For example, a mask of 0b1000 returns p + 3.
        if (const int mask = _mm_movemask_epi8(hit); mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end) {
        const Byte x = *p;
        // Same rule as the vector test: controls, every byte from 0x80, and the three chosen bytes
        // stop the scan.
        if (x < 0x20 || x >= 0x80 || x == a || x == b || x == c)
            return p;
        ++p;
    }
    return p;
}

// The length of the reference to a predefined entity ("&quot;", "&amp;", "&apos;", "&lt;",
// "&gt;") at p, which is at "&"; 0 when there is none.
inline std::size_t Predefined_Entity_Length(const Byte* p, const Byte* end)
{
    // True when at least n + 2 bytes remain ("&", the letter, then n more) and the bytes after the
    // letter match text. For example, "&lt;" has n = 2 and needs four bytes.
    const auto follows = [p, end](const char* text, std::size_t n) {
        return static_cast<std::size_t>(end - p) > n + 1 && std::memcmp(p + 2, text, n) == 0;
    };
    if (end - p < 2)
        return 0;
    // Dispatches on the letter after "&". "l" and "g" share the tail "t;", and "a" tries "amp;"
    // before "apos;". The length returned covers the "&" through the ";".
    switch (p[1]) {
    case 'q':
        return follows("uot;", 4) ? 6 : 0;
    case 'a':
        return follows("mp;", 3) ? 5 : follows("pos;", 4) ? 6 : 0;
    case 'l':
    case 'g':
        return follows("t;", 2) ? 4 : 0;
    default:
        return 0;
    }
}

// Only text is folded to lower case, so lower must already be written in lower case.
bool Ascii_Equal_No_Case(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// A single array that Check_Well_Formed also compares by content with strcmp. This tells an
// invalid-UTF-8 fault apart from other encoding faults.
constexpr char Not_Utf8_Reason[] = "text that is not valid UTF-8";

// One forward pass over the bytes with P as the cursor. Run skips a byte-order mark and reads the
// declaration, then Misc, the element tree and Misc again. A method that finds a fault calls Fail,
// which stores Reason, Detail and Where, and returns false; each caller passes that false straight
// up. Names held in Open, Attributes and the sets are views into the scanned bytes, so those bytes
// must outlive the scanner.
class Scanner final {
  public:
    // utf16 decides which declared encoding is accepted and how decoding faults are worded. The
    // bytes are decoded as UTF-8 either way.
    Scanner(const Byte* begin, const Byte* end, bool utf16) : P(begin), End(end), Utf16(utf16) {}

    // True when well formed; otherwise Reason and Where tell the first fault.
    bool Run()
    {
        // A UTF-8 byte-order mark is skipped so that the declaration test below still finds
        // "<?xml" at P.
        if (End - P >= 3 && P[0] == 0xEF && P[1] == 0xBB && P[2] == 0xBF)
            P += 3;
        // The sixth byte must be a blank or "?". So "<?xml-stylesheet" is not taken for the
        // declaration and is left to Misc as a processing instruction.
        if (Starts_With("<?xml") && End - P > 5 && (Is_Space(P[5]) || P[5] == '?')) {
            if (!Xml_Declaration())
                return false;
        }
        // Misc(true) stops with P at the root's "<". Element_Tree reads the root through its end
        // tag, and Misc(false) then accepts only blanks, comments and processing instructions.
        if (!Misc(true))
            return false;
        if (!Element_Tree())
            return false;
        return Misc(false);
    }

    const char* Reason = nullptr;
    std::string Detail; // a name or value the reason quotes
    // Points into the scanned bytes, at the start of the faulty construct or at the byte that
    // broke the rule.
    const Byte* Where = nullptr;
    bool Encoding_Fault = false;        // the fault is about the encoding of the bytes
    std::string_view Declared_Encoding; // as the declaration names it, empty without one

  private:
    // The cursor: each method starts reading at P and leaves it just after what it read.
    const Byte* P;
    const Byte* const End;
    const bool Utf16;
    bool Ascii_Only = false; // the declaration names an ASCII-only encoding
    // Makes a second "<!DOCTYPE" before the root a fault.
    bool Doctype_Seen = false;
    // A stack. Start_Tag pushes each element that is not empty, an end tag must match the top, and
    // Element_Tree returns once the stack is empty.
    std::vector<std::string_view> Open;       // names of the elements not yet closed
    std::vector<std::string_view> Attributes; // names of the current start tag's attributes
    // Used only by Repeated_Attribute, which clears it before each use.
    std::unordered_set<std::string_view> Attribute_Set;
    // General entity names from "<!ENTITY". A reference to one of them passes Reference with no
    // look at its replacement text.
    std::unordered_set<std::string_view> Entities; // declared in the internal subset

    // Stores the first fault and returns false, so callers can write "return Fail(...)". detail is
    // copied into a string.
    bool Fail(const Byte* where, const char* reason, std::string_view detail = {})
    {
        Where = where;
        Reason = reason;
        Detail.assign(detail);
        return false;
    }

    bool Fail_Encoding(const Byte* where, const char* reason, std::string_view detail = {})
    {
        Encoding_Fault = true;
        return Fail(where, reason, detail);
    }

    bool Starts_With(std::string_view s) const
    {
        // Compares remaining length first, so a prefix longer than what is left is false without
        // reading past End.
        return static_cast<std::size_t>(End - P) >= s.size() && std::memcmp(P, s.data(), s.size()) == 0;
    }

    void Skip_Spaces()
    {
        // Works on local copies of the cursor and end, then stores the cursor back once.
        const Byte* p = P;
        const Byte* const end = End;
        while (p < end && Is_Space(*p))
            ++p;
        P = p;
    }

    // One character that Skip_Plain stopped at and that is not markup: a line end or tab, a
    // multi-byte character, or a fault.
    bool Step_Char()
    {
        const Byte c = *P;
        if (c < 0x80) {
            // Tab, LF, CR and printable ASCII pass; any other byte below 0x20 is a fault.
            if (c == 0x9 || c == 0xA || c == 0xD || c >= 0x20) {
                ++P;
                return true;
            }
            return Fail(P, "a control character that XML does not allow");
        }
        char32_t value = 0;
        const int length = Decode_Utf8(P, End, value);
        if (length == 0)
            return Fail_Encoding(P, Utf16 ? "a character that is not valid UTF-16" : Not_Utf8_Reason);
        // Checked after decoding, so an invalid sequence is reported as invalid UTF-8 even when
        // the declared encoding is ASCII only.
        if (Ascii_Only)
            return Fail_Encoding(P, "a character outside ASCII in a document whose declared encoding is ASCII only");
        if (!Is_Xml_Char(value))
            return Fail(P, "a character that XML does not allow");
        P += length;
        return true;
    }

    // A name at P; its text in name. Fails with what when there is none.
    bool Name(std::string_view& name, const char* what)
    {
        // ASCII names, the usual ones, in a tight loop of their own; names with other characters
        // in Name_With_Any_Character. A local cursor: byte loads may alias the member.
        const Byte* const start = P;
        const Byte* const end = End;
        // Fast path: an ASCII name start followed by any bytes whose class is nonzero.
        if (start < end && (Names.Class[*start] & 1) != 0) {
            const Byte* p = start + 1;
            while (p < end && Names.Class[*p] != 0)
                ++p;
            // The run counts only if it ended at End or at an ASCII byte. A byte from 0x80 may
            // still be a name character, so the slow path rereads the whole name from start.
            if (p == end || *p < 0x80) {
                P = p;
                name = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
                return true;
            }
        }
        return Name_With_Any_Character(name, what);
    }

    [[gnu::noinline]] bool Name_With_Any_Character(std::string_view& name, const char* what)
    {
        const Byte* start = P;
        bool first = true;
        while (P < End) {
            const Byte c = *P;
            if (c < 0x80) {
                const Byte k = Names.Class[c];
                // The first character needs bit 1, which marks a name start. Later ones only need
                // a nonzero class.
                if (first ? (k & 1) == 0 : k == 0)
                    break;
                ++P;
            } else {
                char32_t value = 0;
                const int length = Decode_Utf8(P, End, value);
                if (length == 0)
                    return Fail_Encoding(P, Utf16 ? "a character that is not valid UTF-16" : Not_Utf8_Reason);
                if (Ascii_Only)
                    return Fail_Encoding(P, "a character outside ASCII in a document whose declared encoding is "
                                            "ASCII only");
                // A character that does not belong to a name ends the name without a fault; the
                // caller decides whether what follows is allowed.
                if (!(first ? Is_Name_Start(value) : Is_Name_Char(value)))
                    break;
                P += length;
            }
            first = false;
        }
        // Nothing was read. At End the fault is the early end; otherwise it is the caller's what.
        // For example, "< a>" in content fails with "a \"<\" that does not start markup".
        if (P == start)
            return Fail(P, P == End ? "the document ends too early" : what);
        name = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(P - start));
        return true;
    }

    // A reference; P is at "&".
    bool Reference()
    {
        const Byte* const start = P;
        const Byte* p = start + 1;
        const Byte* const end = End;
        if (p < end && *p == '#') {
            ++p;
            char32_t value = 0;
            const Byte* digits;
            // Only a lowercase "x" starts the hexadecimal form. "&#X41;" reads no decimal digits
            // and fails as malformed.
            if (p < end && *p == 'x') {
                digits = ++p;
                for (; p < end; ++p) {
                    const Byte d = *p;
                    int v;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if ((d | 0x20) >= 'a' && (d | 0x20) <= 'f')
                        v = (d | 0x20) - 'a' + 10;
                    else
                        break;
                    // Accumulation stops once value passes 10FFFF, so a long run of digits cannot
                    // overflow. The largest value stored is 0x10FFFF * 16 + 15, which still fits,
                    // and Is_Xml_Char rejects it.
                    if (value <= 0x10FFFF)
                        value = value * 16 + static_cast<char32_t>(v);
                }
            } else {
                digits = p;
                // The cast to Byte makes any byte below "0" wrap to a large value, so a single
                // comparison tests for a decimal digit.
                for (; p < end && static_cast<Byte>(*p - '0') <= 9; ++p) {
                    if (value <= 0x10FFFF)
                        value = value * 10 + static_cast<char32_t>(*p - '0');
                }
            }
            // At least one digit and a closing ";" are needed, so "&#;", "&#65" and "&#65 " all
            // fail.
            if (p == digits || p == end || *p != ';')
                return Fail(start, "a malformed character reference");
            // "&#0;" and "&#xD800;" have the right shape but name characters XML does not allow.
            if (!Is_Xml_Char(value))
                return Fail(start, "a character reference to a character that XML does not allow");
            P = p + 1;
            return true;
        }
        // The predefined entities, without looking up a name.
        if (const std::size_t length = Predefined_Entity_Length(start, End); length != 0) {
            P = start + length;
            return true;
        }
        // Any other reference is "&", a name, then ";". The name must be declared in the internal
        // subset.
        P = start + 1;
        std::string_view name;
        if (!Name(name, "a \"&\" that does not start a reference"))
            return false;
        if (P == End || *P != ';')
            return Fail(start, "a reference without its \";\"");
        ++P;
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" ||
            Entities.count(name) != 0)
            return true;
        // Detail carries the name; for example, "nbsp" for "&nbsp;" without a declaration.
        return Fail(start, "a reference to an entity that is not declared", name);
    }

    // Characters up to the terminator, which is not consumed. stop is the terminator's first byte.
    bool Chars_Until(std::string_view terminator, const char* unterminated)
    {
        // Skip_Plain is given the terminator's first byte three times, so only that byte and bytes
        // needing Step_Char stop it.
        const Byte stop = static_cast<Byte>(terminator[0]);
        for (;;) {
            P = Skip_Plain(P, End, stop, stop, stop);
            if (P == End)
                return Fail(P, unterminated);
            // A stop byte that does not start the whole terminator is ordinary text. For example,
            // the first "?" of "<?pi a?b?>" is skipped.
            if (*P == stop) {
                if (Starts_With(terminator))
                    return true;
                ++P;
                continue;
            }
            if (!Step_Char())
                return false;
        }
    }

    // "<!--" at P.
    bool Comment()
    {
        const Byte* start = P;
        // Skips the four bytes of "<!--".
        P += 4;
        for (;;) {
            P = Skip_Plain(P, End, '-', '-', '-');
            if (P == End)
                return Fail(start, "a comment without its end");
            if (*P == '-') {
                // Any "--" must be followed by ">". So "<!-- a --->" fails at the first "-" of
                // "--->", because the third byte there is "-" and not ">".
                if (End - P >= 2 && P[1] == '-') {
                    if (End - P >= 3 && P[2] == '>') {
                        P += 3;
                        return true;
                    }
                    return Fail(P, "\"--\" inside a comment");
                }
                ++P;
                continue;
            }
            if (!Step_Char())
                return false;
        }
    }

    // "<?" at P, not the declaration at the start.
    bool Processing_Instruction()
    {
        const Byte* start = P;
        P += 2;
        std::string_view target;
        if (!Name(target, "a processing instruction without a target"))
            return false;
        // An exact "xml" target here means a declaration that Run did not find at the very start,
        // for example after blanks or a comment.
        if (target == "xml")
            return Fail(start, "an XML declaration that is not at the start of the document");
        // Other spellings such as "XML" or "Xml" are refused as reserved targets.
        if (Ascii_Equal_No_Case(target, "xml"))
            return Fail(start, "a processing instruction with the reserved target", target);
        // "<?pi?>" ends right after its target.
        if (Starts_With("?>")) {
            P += 2;
            return true;
        }
        // Any content must be separated from the target by a blank.
        if (P == End || !Is_Space(*P))
            return Fail(P, "a processing instruction whose target is not followed by a blank");
        if (!Chars_Until("?>", "a processing instruction without its end"))
            return false;
        P += 2;
        return true;
    }

    // "<![CDATA[" at P, inside an element.
    bool Cdata()
    {
        // Skips the nine bytes of "<![CDATA[". The text inside is checked only as characters, so
        // "<" and "&" are allowed there.
        P += 9;
        if (!Chars_Until("]]>", "a CDATA section without its end"))
            return false;
        // Skips the three bytes of "]]>".
        P += 3;
        return true;
    }

    // A quoted literal of the declaration or the document type; its text in value.
    bool Literal(std::string_view& value, const char* what)
    {
        if (P == End || (*P != '"' && *P != '\''))
            return Fail(P, what);
        const Byte quote = *P++;
        const Byte* start = P;
        for (;;) {
            P = Skip_Plain(P, End, quote, quote, quote);
            // Where is the opening quote, which marks where the unterminated literal began.
            if (P == End)
                return Fail(start - 1, "a quoted value without its closing quote");
            if (*P == quote)
                break;
            if (!Step_Char())
                return false;
        }
        // value holds the text between the quotes, without them.
        value = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(P - start));
        ++P;
        return true;
    }

    // One pseudo-attribute of the declaration: name = "value".
    bool Pseudo_Attribute(std::string_view& name, std::string_view& value)
    {
        const Byte* start = P;
        // The name is ASCII letters only and may be empty. Xml_Declaration rejects an empty name
        // because it matches none of the three names allowed.
        while (P < End && ((*P >= 'a' && *P <= 'z') || (*P >= 'A' && *P <= 'Z')))
            ++P;
        name = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(P - start));
        Skip_Spaces();
        if (P == End || *P != '=')
            return Fail(start, "a malformed XML declaration");
        ++P;
        Skip_Spaces();
        const Byte* open = P;
        if (!Literal(value, "a malformed XML declaration"))
            return false;
        // Values of the declaration are limited to ASCII letters, digits, ".", "-" and "_".
        for (const char c : value) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '_'))
                return Fail(open, "a malformed XML declaration");
        }
        return true;
    }

    // "<?xml" and a blank (or "?") at the very start.
    bool Xml_Declaration()
    {
        const Byte* start = P;
        P += 5;
        // At most three pseudo-attributes are kept: version, encoding and standalone.
        std::string_view names[3];
        std::string_view values[3];
        int count = 0;
        for (;;) {
            const Byte* before = P;
            Skip_Spaces();
            if (Starts_With("?>")) {
                P += 2;
                break;
            }
            // A fourth pseudo-attribute is a fault. So is a missing blank since the previous value
            // or since "<?xml", as in version="1.0"encoding="utf-8".
            if (count == 3 || P == before)
                return Fail(P, "a malformed XML declaration");
            if (!Pseudo_Attribute(names[count], values[count]))
                return false;
            ++count;
        }
        int i = 0;
        // The order is fixed: version first, then an optional encoding, then an optional
        // standalone. Any other order or name leaves i short of count and fails below.
        if (i == count || names[i] != "version")
            return Fail(start, "an XML declaration without its version");
        ++i;
        std::string_view encoding;
        if (i < count && names[i] == "encoding") {
            encoding = values[i++];
            Declared_Encoding = encoding;
            // An encoding name must start with an ASCII letter; for example, "8859-1" is refused.
            if (encoding.empty() ||
                !((encoding[0] >= 'a' && encoding[0] <= 'z') || (encoding[0] >= 'A' && encoding[0] <= 'Z')))
                return Fail(start, "a malformed XML declaration");
        }
        if (i < count && names[i] == "standalone") {
            if (values[i] != "yes" && values[i] != "no")
                return Fail(start, "a malformed XML declaration");
            ++i;
        }
        if (i != count)
            return Fail(start, "a malformed XML declaration");
        // Without an encoding the document is accepted in either form, UTF-8 or converted UTF-16.
        if (encoding.empty())
            return true;
        // A UTF-16 document may only declare "utf-16"; declaring "utf-8" in it falls to the
        // encoding fault below.
        if (Utf16) {
            if (Ascii_Equal_No_Case(encoding, "utf-16"))
                return true;
        } else if (Ascii_Equal_No_Case(encoding, "utf-8")) {
            return true;
        } else if (Ascii_Equal_No_Case(encoding, "us-ascii") || Ascii_Equal_No_Case(encoding, "iso-8859-1")) {
            // Read as UTF-8: right only while every character is ASCII.
            Ascii_Only = true;
            return true;
        }
        // Reached for any other name, for example "windows-1252". Detail carries the declared
        // name.
        return Fail_Encoding(start, "a declared encoding that is not the encoding of the bytes", encoding);
    }

    // Blanks, comments, processing instructions and (before the root) the document type.
    bool Misc(bool before_root)
    {
        for (;;) {
            Skip_Spaces();
            if (P == End)
                return before_root ? Fail(P, "no root element") : true;
            if (Starts_With("<!--")) {
                if (!Comment())
                    return false;
            } else if (Starts_With("<?")) {
                if (!Processing_Instruction())
                    return false;
            } else if (before_root && Starts_With("<!DOCTYPE")) {
                if (Doctype_Seen)
                    return Fail(P, "a second document type");
                if (!Doctype())
                    return false;
            } else if (*P == '<' && P + 1 < End && P[1] != '!' && P[1] != '?' && P[1] != '/') {
                // Returns with P still at "<" so that Element_Tree can read the root.
                if (before_root)
                    return true;
                return Fail(P, "a second root element");
            } else {
                return Fail(P, before_root ? "text or markup before the root element"
                                           : "text or markup after the root element");
            }
        }
    }

    // "<!DOCTYPE" at P.
    bool Doctype()
    {
        const Byte* start = P;
        Doctype_Seen = true;
        P += 9;
        // "<!DOCTYPE" must be followed by a blank; "<!DOCTYPEa" is malformed.
        if (P == End || !Is_Space(*P))
            return Fail(P, "a malformed document type");
        Skip_Spaces();
        std::string_view name;
        if (!Name(name, "a document type without the root's name"))
            return false;
        const Byte* before = P;
        Skip_Spaces();
        // SYSTEM or PUBLIC counts only after a blank. Without either keyword the blanks are simply
        // skipped.
        if (P != before && (Starts_With("SYSTEM") || Starts_With("PUBLIC"))) {
            // PUBLIC takes two literals, the public identifier and then the system literal; SYSTEM
            // takes only the latter.
            const bool is_public = *P == 'P';
            P += 6;
            const Byte* blank = P;
            Skip_Spaces();
            std::string_view literal;
            if (P == blank || !Literal(literal, "a malformed document type"))
                return P == blank ? Fail(P, "a malformed document type") : false;
            if (is_public) {
                for (const char c : literal) {
                    // The check c != 0 is needed because strchr would find the string's
                    // terminating null for a zero byte. Bytes from 0x80 are negative as char,
                    // match nothing and fail.
                    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          (c != 0 && std::strchr(" \r\n-'()+,./:=?;!*#@$_%", c) != nullptr)))
                        return Fail(P, "a public identifier with a character it may not hold");
                }
                blank = P;
                Skip_Spaces();
                if (P == blank || !Literal(literal, "a malformed document type"))
                    return P == blank ? Fail(P, "a malformed document type") : false;
            }
            Skip_Spaces();
        }
        // An internal subset in "[...]" may follow the name or the external identifier, and blanks
        // may come before the ">".
        if (P < End && *P == '[') {
            ++P;
            if (!Internal_Subset())
                return false;
            Skip_Spaces();
        }
        if (P == End)
            return Fail(start, "a document type without its end");
        if (*P != '>')
            return Fail(P, "a malformed document type");
        ++P;
        return true;
    }

    // The declarations between "[" and "]" of the document type. They are not judged beyond their
    // shape; the general entities they declare may be referenced later.
    bool Internal_Subset()
    {
        for (;;) {
            Skip_Spaces();
            if (P == End)
                return Fail(P, "a document type without its end");
            if (*P == ']') {
                ++P;
                return true;
            }
            if (Starts_With("<!--")) {
                if (!Comment())
                    return false;
            } else if (Starts_With("<?")) {
                if (!Processing_Instruction())
                    return false;
            } else if (*P == '%') {
                ++P;
                std::string_view name;
                if (!Name(name, "a malformed parameter entity reference"))
                    return false;
                if (P == End || *P != ';')
                    return Fail(P, "a malformed parameter entity reference");
                ++P;
            } else if (Starts_With("<!") && End - P > 2 && P[2] >= 'A' && P[2] <= 'Z') {
                const Byte* start = P;
                if (Starts_With("<!ENTITY") && End - P > 8 && Is_Space(P[8])) {
                    P += 8;
                    Skip_Spaces();
                    // A "%" starts a parameter entity declaration. Its name is not recorded, so
                    // only general entity names can satisfy Reference.
                    if (P < End && *P != '%') {
                        std::string_view name;
                        if (!Name(name, "a malformed entity declaration"))
                            return false;
                        // A repeated declaration of the same name leaves the set unchanged.
                        Entities.insert(name);
                    }
                }
                // Up to the closing ">", over quoted literals.
                for (;;) {
                    // Quoted literals are read whole so that a ">" inside them does not end the
                    // declaration, as in <!ENTITY a "x>y">.
                    P = Skip_Plain(P, End, '>', '"', '\'');
                    if (P == End)
                        return Fail(start, "a declaration without its end");
                    if (*P == '>') {
                        ++P;
                        break;
                    }
                    if (*P == '"' || *P == '\'') {
                        std::string_view literal;
                        if (!Literal(literal, "a malformed declaration"))
                            return false;
                        continue;
                    }
                    if (!Step_Char())
                        return false;
                }
            } else {
                return Fail(P, "a malformed document type");
            }
        }
    }

    // A start tag at P ("<" and a name start); leaves P after it. empty: it was "<x/>".
    bool Start_Tag(bool& empty)
    {
        // Skips the "<"; the tag name follows directly.
        ++P;
        std::string_view name;
        if (!Name(name, "a \"<\" that does not start markup"))
            return false;
        // Attribute names are collected per tag, so they are cleared for each new tag.
        Attributes.clear();
        // The first attribute (in order) whose name an earlier one of the tag already has; it is
        // reported once the whole tag has been read, so that a fault further on in the same tag
        // is the one reported.
        // Up to 16 attributes, a name is compared with the others only when one of them fell into
        // its bucket (of its length, first, middle and last character); beyond, a hash set decides.
        std::string_view twice;
        // 128 bits, split over two words, one for each bucket of the first sixteen attributes.
        std::uint64_t seen[2] = {};
        // A local cursor, stored back before every call that reads it and at every fault (byte
        // loads may alias the member, which would otherwise be written at every step).
        const Byte* p = P;
        const Byte* const end = End;
        // Stores the local cursor back into P before failing, so Where and P agree.
        const auto fail = [&](const char* reason, std::string_view detail = {}) {
            P = p;
            return Fail(p, reason, detail);
        };
        for (;;) {
            const Byte* const before = p;
            while (p < end && Is_Space(*p))
                ++p;
            if (p == end)
                return fail("the document ends inside a start tag");
            if (*p == '>') {
                ++p;
                empty = false;
                break;
            }
            if (*p == '/') {
                if (end - p < 2 || p[1] != '>')
                    return fail("a malformed start tag");
                p += 2;
                empty = true;
                break;
            }
            // A blank is required before each attribute, including the first one after the tag
            // name. So "<a$>" and a="1"b="2" are malformed.
            if (p == before)
                return fail("a malformed start tag");
            std::string_view attribute;
            P = p;
            if (!Name(attribute, "a malformed start tag"))
                return false;
            p = P;
            // Fast path for name="value" with no blanks around "=". Otherwise blanks are allowed
            // on both sides of it.
            if (end - p >= 2 && p[0] == '=' && (p[1] == '"' || p[1] == '\'')) {
                ++p; // the usual name="value", without blanks
            } else {
                while (p < end && Is_Space(*p))
                    ++p;
                if (p == end || *p != '=')
                    return fail("an attribute without \"=\" and a value", attribute);
                ++p;
                while (p < end && Is_Space(*p))
                    ++p;
                if (p == end || (*p != '"' && *p != '\''))
                    return fail("an attribute value without quotes", attribute);
            }
            const Byte quote = *p++;
            for (;;) {
                // Stops at the quote, "<", "&", controls and bytes from 0x80; every other byte
                // belongs to the value.
                p = Skip_Plain(p, end, quote, '<', '&');
                if (p == end)
                    return fail("the document ends inside an attribute value");
                const Byte c = *p;
                if (c == quote) {
                    ++p;
                    break;
                }
                if (c == '<')
                    return fail("a \"<\" inside an attribute value");
                if (c == '&') {
                    // Predefined entities are skipped in place, without syncing the cursor with P.
                    if (const std::size_t length = Predefined_Entity_Length(p, end); length != 0) {
                        p += length;
                        continue;
                    }
                }
                // Reference and Step_Char read and move the member P, so the cursor is stored
                // before the call and reloaded after it.
                P = p;
                if (c == '&' ? !Reference() : !Step_Char())
                    return false;
                p = P;
            }
            // Only the first sixteen attributes go through the buckets, and only until a repeat
            // has been found.
            if (twice.empty() && Attributes.size() < 16) {
                // For example, "id": 2 * 31 + 'i' * 7 + 'd' * 3 + 'd' = 62 + 735 + 300 + 100 =
                // 1197, and 1197 & 127 gives bucket 45.
                const std::size_t bucket =
                    (attribute.size() * 31 + static_cast<Byte>(attribute[0]) * 7 +
                     static_cast<Byte>(attribute[attribute.size() / 2]) * 3 + static_cast<Byte>(attribute.back())) &
                    127;
                const std::uint64_t bit = std::uint64_t(1) << (bucket & 63);
                // A set bit only suggests a repeat. std::find confirms it, so two different names
                // that share a bucket cost one search and nothing more.
                if ((seen[bucket >> 6] & bit) != 0 &&
                    std::find(Attributes.begin(), Attributes.end(), attribute) != Attributes.end())
                    twice = attribute;
                seen[bucket >> 6] |= bit;
            }
            Attributes.push_back(attribute);
        }
        P = p;
        // With more than sixteen attributes and no repeat among the first sixteen, every name goes
        // through the hash set, the first sixteen included.
        if (twice.empty() && Attributes.size() > 16)
            twice = Repeated_Attribute();
        if (!twice.empty()) {
            // Where is the repeated name's own place in the document, since the view points into
            // the scanned bytes.
            Where = reinterpret_cast<const Byte*>(twice.data());
            Reason = "an attribute that appears twice in one element";
            Detail.assign(twice);
            return false;
        }
        // An empty element such as "<x/>" is complete here and never enters Open.
        if (!empty)
            Open.push_back(name);
        return true;
    }

    // Of a start tag with many attributes: the first whose name an earlier one has; empty when
    // every name is different.
    std::string_view Repeated_Attribute()
    {
        Attribute_Set.clear();
        // Reserving one slot per name avoids rehashing while the names are inserted.
        Attribute_Set.reserve(Attributes.size());
        for (const std::string_view a : Attributes) {
            // A failed insert means an earlier attribute already has this name. Returning it at
            // once gives the first repeat in document order.
            if (!Attribute_Set.insert(a).second)
                return a;
        }
        return {};
    }

    // The root element and everything inside it; P is at its "<".
    bool Element_Tree()
    {
        bool empty = false;
        // If the root was "<r/>", Open stays empty and the loop below never runs.
        if (!Start_Tag(empty))
            return false;
        while (!Open.empty()) {
            // Stops at "<", "&", "]", controls and bytes from 0x80; every other byte is plain
            // text.
            P = Skip_Plain(P, End, '<', '&', ']');
            // Detail names the innermost element still open.
            if (P == End)
                return Fail(P, "an element without its end tag", Open.back());
            const Byte c = *P;
            if (c == '<') {
                if (End - P < 2)
                    return Fail(P, "the document ends inside markup");
                const Byte next = P[1];
                if (next == '/') {
                    const Byte* start = P;
                    P += 2;
                    std::string_view name;
                    if (!Name(name, "a malformed end tag"))
                        return false;
                    // For example, "<a><b></a>" fails at "</a>" with detail "b".
                    if (name != Open.back())
                        return Fail(start, "an end tag that does not match the open element", Open.back());
                    // Blanks may come between the end tag's name and its ">".
                    Skip_Spaces();
                    if (P == End || *P != '>')
                        return Fail(P, "a malformed end tag");
                    ++P;
                    Open.pop_back();
                } else if (next == '!') {
                    if (Starts_With("<!--")) {
                        if (!Comment())
                            return false;
                    } else if (Starts_With("<![CDATA[")) {
                        if (!Cdata())
                            return false;
                    } else {
                        // Any other "<!", for example a "<!DOCTYPE" inside the root, is a fault.
                        return Fail(P, "markup that is not allowed inside an element");
                    }
                } else if (next == '?') {
                    if (!Processing_Instruction())
                        return false;
                } else if (!Start_Tag(empty)) {
                    return false;
                }
            } else if (c == '&') {
                if (!Reference())
                    return false;
            } else if (c == ']') {
                // "]]>" may not appear in text; a "]" on its own is ordinary text.
                if (Starts_With("]]>"))
                    return Fail(P, "\"]]>\" in text");
                ++P;
            } else if (c == 0xA || c == 0xD || c == 0x9) {
                ++P; // line ends and tabs, the usual stops in text
            } else if (!Step_Char()) {
                return false;
            }
        }
        return true;
    }
};

// A UTF-16 document (after its byte-order mark) as UTF-8. Fails at a lone surrogate or an odd
// final byte; fault_unit is then the index of the unit, counted from the start of the bytes.
bool Utf16_To_Utf8(QByteArrayView bytes, bool little, std::string& out, std::size_t& fault_unit)
{
    const auto* b = reinterpret_cast<const Byte*>(bytes.data());
    const std::size_t n = static_cast<std::size_t>(bytes.size());
    out.clear();
    // Each two-byte unit becomes at most three UTF-8 bytes, and a four-byte pair becomes four. So
    // n + n / 2 bytes is enough.
    out.reserve(n + n / 2);
    const auto unit = [&](std::size_t i) -> char32_t {
        return little ? char32_t(b[i] | (b[i + 1] << 8)) : char32_t((b[i] << 8) | b[i + 1]);
    };
    // Starts at byte 2, which skips the two-byte byte-order mark that the caller detected.
    std::size_t i = 2;
    // A unit is read only when both of its bytes are present.
    for (; i + 1 < n; i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate D800–DBFF needs a low surrogate DC00–DFFF in the next unit. A low
            // surrogate first, or a high one at the end, fails; for example, DC00 at bytes 4–5
            // gives fault_unit 2.
            if (c >= 0xDC00 || i + 3 >= n || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF) {
                fault_unit = i / 2;
                return false;
            }
            // For example, D800 followed by DC00 gives 0x10000 + 0 + 0 = 0x10000, which is written
            // below as four bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        // Code points below 0x80, 0x800 and 0x10000 need one, two and three bytes; larger ones
        // need four.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    // An odd byte left over fails. For example, with n = 7 the loop stops at i = 6, and fault_unit
    // is 3.
    if (i != n) {
        fault_unit = i / 2;
        return false;
    }
    return true;
}

// Line and column of a position in UTF-8 text; a line ends at LF, CR LF or a lone CR.
void Utf8_Position(const Byte* begin, const Byte* where, int& line, int& column)
{
    line = 1;
    column = 1;
    for (const Byte* p = begin; p < where; ++p) {
        const Byte c = *p;
        if (c == '\n' || (c == '\r' && (p + 1 == where || p[1] != '\n'))) {
            ++line;
            column = 1;
        } else if (c == '\r' || (c & 0xC0) == 0x80) {
            // The CR of CR LF, or a continuation byte: no column of its own.
        } else {
            // Columns count characters, not bytes: "é" takes two bytes but moves the column by
            // one.
            ++column;
        }
    }
}

} // namespace

// iso-8859-1 is not listed. So a document that declares it and holds a byte from 0x80 gets the
// foreign-encoding reason in Check_Well_Formed.
bool Is_Unicode_Encoding_Name(std::string_view name)
{
    return Ascii_Equal_No_Case(name, "utf-8") || Ascii_Equal_No_Case(name, "utf-16") ||
           Ascii_Equal_No_Case(name, "us-ascii");
}

// Fills the declared name into the first placeholder of the current text for this id, using
// QString::arg.
QString Foreign_Encoding_Reason(const QString& declared)
{
    return Current_Text(text::Xml_Foreign_Encoding).arg(declared);
}

Xml_Fault Check_Well_Formed(QByteArrayView bytes)
{
    Xml_Fault fault;
    // Byte-order marks decide the form: FF FE is little-endian UTF-16 and FE FF is big-endian.
    // Anything else is scanned as UTF-8.
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    std::string converted;
    QByteArrayView text = bytes;
    if (le || be) {
        std::size_t fault_unit = 0;
        if (!Utf16_To_Utf8(bytes, le, converted, fault_unit)) {
            // converted holds the text before the fault: count its lines and characters.
            const auto* b = reinterpret_cast<const Byte*>(converted.data());
            // converted holds the text up to the fault, so its end gives the line and column of
            // the faulty unit.
            Utf8_Position(b, b + converted.size(), fault.line, fault.column);
            fault.reason = QStringLiteral("text that is not valid UTF-16 (a lone surrogate or an odd byte)");
            return fault;
        }
        text = QByteArrayView(converted.data(), static_cast<qsizetype>(converted.size()));
    }
    const auto* begin = reinterpret_cast<const Byte*>(text.data());
    Scanner scanner(begin, begin + text.size(), le || be);
    // On success the fault is returned as it was default-constructed.
    if (scanner.Run())
        return fault;
    fault.reason = QString::fromUtf8(scanner.Reason);
    // Detail is appended in parentheses, for example "(nbsp)" for an undeclared entity.
    if (!scanner.Detail.empty())
        fault.reason += QStringLiteral(" (%1)").arg(QString::fromUtf8(scanner.Detail));
    // Applies only to documents read as UTF-8. A UTF-16 document was converted, so its bytes could
    // not be in a single-byte encoding.
    if (scanner.Encoding_Fault && !(le || be)) {
        // A document in a single-byte encoding (ISO-8859-1, windows-1252...) is told what is read,
        // not only which byte broke the rule.
        const std::string_view declared = scanner.Declared_Encoding;
        // A declared name that is not a Unicode one replaces the reason. Both a wrong declared
        // encoding and a byte from 0x80 in an iso-8859-1 document end here.
        if (!declared.empty() && !Is_Unicode_Encoding_Name(declared)) {
            fault.reason =
                Foreign_Encoding_Reason(QString::fromUtf8(declared.data(), static_cast<qsizetype>(declared.size())));
            fault.foreign_encoding = true;
        } else if (std::strcmp(scanner.Reason, Not_Utf8_Reason) == 0) {
            fault.reason = QStringLiteral("text that is not valid UTF-8: only UTF-8 and UTF-16 documents are read "
                                          "(save a document in ISO-8859-1 or windows-1252 as UTF-8)");
            fault.foreign_encoding = true;
        }
    }
    // Counting starts after a UTF-8 byte-order mark so that the mark adds no column.
    const Byte* start = begin;
    if (text.size() >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF)
        start += 3;
    // std::max keeps the end of the count at or after start.
    Utf8_Position(start, std::max(start, scanner.Where), fault.line, fault.column);
    return fault;
}

void Xml_Text_Position(QByteArrayView bytes, std::size_t offset, int& line, int& column)
{
    // An offset past the end counts the whole document.
    offset = std::min(offset, static_cast<std::size_t>(bytes.size()));
    const bool le = bytes.startsWith("\xFF\xFE");
    if (le || bytes.startsWith("\xFE\xFF")) {
        std::string converted;
        std::size_t fault_unit = 0;
        Utf16_To_Utf8(bytes.first(static_cast<qsizetype>(offset & ~std::size_t(1))), le, converted, fault_unit);
        const auto* b = reinterpret_cast<const Byte*>(converted.data());
        Utf8_Position(b, b + converted.size(), line, column);
        return;
    }
    const auto* begin = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* start = begin;
    // As in Check_Well_Formed, a UTF-8 byte-order mark is not counted as a column.
    if (bytes.size() >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF)
        start += 3;
    Utf8_Position(start, std::max(start, begin + offset), line, column);
}

} // namespace kt
