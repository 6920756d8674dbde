// Test helper: any foundation text as a UTF-8 std::string, so that test
// expectations read as plain literals and failures print readably.
#pragma once

#include "core/fstring.h"
#include "core/textcodec.h"

#include <string>
#include <vector>

namespace vdtest {

inline std::string utf8 (const ConstString& text)
{
	String wide (text);
	wide.toWideString ();
	std::vector<char8> bytes ((size_t)maxEncodedSize (kTextEncodingUTF8, wide.length ()) + 1);
	int32 n = encodeText (kTextEncodingUTF8, wide.text16 (), wide.length (), bytes.data (), (int32)bytes.size (), '?');
	return n < 0 ? std::string ("<not UTF-8>") : std::string (bytes.data (), (size_t)n);
}

/** A text's 16-bit units, for comparing with u"" literals. */
inline std::u16string u16 (const ConstString& text)
{
	return std::u16string (text.text16 (), (size_t)text.length ());
}

/** A 16-bit String of a UTF-8 literal. */
inline String wide (const char* text)
{
	String result;
	result.assignUtf8 (text);
	result.toWideString ();
	return result;
}

/** UTF-8 text (a path, say) as the UTF-16 code units FNPath takes. */
inline std::u16string utf16 (const std::string& text)
{
	String result = wide (text.c_str ());
	return std::u16string (result.text16 () ? result.text16 () : u"", (size_t)result.length ());
}

} // namespace vdtest
