// SPDX-License-Identifier: MIT
// The program's XML reader (its well-formedness check, then pugixml) against libexpat on the same
// bytes: both must accept, or both refuse, every document.
//
// Skipped, where the two differ by design: (1) encodings other than UTF-8 and UTF-16 with a
// byte-order mark (a declared encoding other than UTF-8 or UTF-16, or no byte-order mark and a
// zero byte among the first two, which libexpat reads as UTF-16); (2) a document type with an
// internal subset or an external identifier (libexpat lets references to entities it may not
// have read pass); (3) names with characters outside ASCII, which the program judges by the
// current XML name ranges and libexpat by an older table: libexpat refuses such a character as an
// invalid token where the program accepts it, and accepts a few the current ranges leave out (ª,
// µ, º) where the program's fault names that character; (4) UTF-16 with a surrogate that has no partner,
// which libexpat lets through after a high surrogate and the program refuses.
#include <expat.h>

#include <cstdio>
#include <string>

#include "common/xml_document.h"
#include "common/xml_well_formed.h"
#include "fuzz_support.h"

KT_FUZZ_INITIALIZE

namespace {

struct Expat_Verdict {
    bool ok = false;
    bool skip = false;
    XML_Error error = XML_ERROR_NONE;
    long long offset = 0;
};

bool Equal_No_Case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
        if (x != *b)
            return false;
    }
    return *a == *b;
}

void XMLCALL On_Declaration(void* data, const XML_Char*, const XML_Char* encoding, int)
{
    auto* verdict = static_cast<Expat_Verdict*>(data);
    if (encoding && !Equal_No_Case(encoding, "UTF-8") && !Equal_No_Case(encoding, "UTF-16"))
        verdict->skip = true;
}

void XMLCALL On_Doctype(void* data, const XML_Char*, const XML_Char* system_id, const XML_Char* public_id,
                        int internal_subset)
{
    if (system_id || public_id || internal_subset)
        static_cast<Expat_Verdict*>(data)->skip = true;
}

Expat_Verdict Expat_Parse(const std::uint8_t* data, std::size_t size)
{
    Expat_Verdict verdict;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &verdict);
    XML_SetXmlDeclHandler(parser, On_Declaration);
    XML_SetStartDoctypeDeclHandler(parser, On_Doctype);
    verdict.ok =
        XML_Parse(parser, reinterpret_cast<const char*>(data), static_cast<int>(size), XML_TRUE) == XML_STATUS_OK;
    if (!verdict.ok) {
        verdict.error = XML_GetErrorCode(parser);
        verdict.offset = XML_GetCurrentByteIndex(parser);
    }
    XML_ParserFree(parser);
    return verdict;
}

bool Lone_Surrogate(const std::uint8_t* data, std::size_t size)
{
    const bool little = data[0] == 0xFF;
    bool high = false;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        const unsigned unit = little ? data[i] | (data[i + 1] << 8) : (data[i] << 8) | data[i + 1];
        const bool is_low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high != is_low)
            return true;
        high = unit >= 0xD800 && unit <= 0xDBFF;
    }
    return high;
}

// The character at a byte offset lies outside ASCII.
bool Outside_Ascii(const std::uint8_t* data, std::size_t size, bool utf16, long long offset)
{
    const auto at = static_cast<std::size_t>(offset);
    if (offset < 0 || at >= size)
        return false;
    if (!utf16)
        return data[at] >= 0x80;
    const std::size_t unit = at & ~std::size_t(1);
    if (unit + 1 >= size)
        return false;
    const unsigned value = data[0] == 0xFF ? data[unit] | (data[unit + 1] << 8) : (data[unit] << 8) | data[unit + 1];
    return value >= 0x80;
}

// A character outside ASCII that may start a name by the current XML ranges.
bool Name_Start_Outside_Ascii(char32_t c)
{
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// The character at a line and column as the program counts them (lines end at LF, CR LF or a lone
// CR; columns in characters, from 1); 0 when there is none.
char32_t Character_At(const std::uint8_t* data, std::size_t size, bool utf16, int line, int column)
{
    std::u32string text;
    if (utf16) {
        const bool little = data[0] == 0xFF;
        for (std::size_t i = 2; i + 1 < size; i += 2) {
            const char32_t unit = little ? data[i] | (data[i + 1] << 8) : (data[i] << 8) | data[i + 1];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
                const char32_t low = little ? data[i + 2] | (data[i + 3] << 8) : (data[i + 2] << 8) | data[i + 3];
                text += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                text += unit;
            }
        }
    } else {
        std::size_t i = (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) ? 3 : 0;
        while (i < size) {
            const std::uint8_t b = data[i];
            const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
            for (int k = 1; k < length && i + k < size; ++k)
                c = (c << 6) | (data[i + k] & 0x3F);
            text += c;
            i += length;
        }
    }
    int l = 1;
    int col = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (l == line && col == column)
            return text[i];
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++l;
            col = 1;
        } else if (text[i] != '\r') {
            ++col;
        }
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool bom = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    if (!bom && size >= 2 && (data[0] == 0 || data[1] == 0))
        return 0;
    if (bom && Lone_Surrogate(data, size))
        return 0;
    const Expat_Verdict expat = Expat_Parse(data, size);
    if (expat.skip)
        return 0;

    const QByteArray bytes = kt::fuzz::Input_Bytes(data, size);
    pugi::xml_document doc;
    // Well-formedness alone: what may stand before the root is another rule of the loader.
    const kt::Xml_Load_Result ours = kt::Load_Xml_Bytes(bytes, doc, kt::Xml_Prolog::Any);
    if (ours.ok == expat.ok)
        return 0;
    if (ours.ok && expat.error == XML_ERROR_INVALID_TOKEN && Outside_Ascii(data, size, bom, expat.offset))
        return 0;
    if (expat.ok) {
        const char32_t at_fault = Character_At(data, size, bom, ours.line, ours.column);
        if (at_fault >= 0x80 && !Name_Start_Outside_Ascii(at_fault))
            return 0;
    }

    std::fprintf(stderr, "disagreement: the program %s (%s), libexpat %s (%s at byte %lld)\n",
                 ours.ok ? "accepts" : "refuses", qPrintable(ours.error), expat.ok ? "accepts" : "refuses",
                 XML_ErrorString(expat.error), expat.offset);
    __builtin_trap();
}
