// Texts typed by the user or read from settings and lists, in the user's
// locale: whole and fractional values with their operators, seconds, dates,
// byte sizes, dates with times, version numbers. Each line of the input goes
// to the same reader in turn, so a value keeps what the line before left.
//
// Input: one mode byte (bits 0-2 the reader), then UTF-8 lines.
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "core/valueformat.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"

#include <string>

namespace valuetexts_fuzz {

void readLines (const vdfuzz::Bytes& bytes, const auto& each)
{
	std::string text (bytes.begin (), bytes.end ());
	size_t start = 0;
	while (start <= text.size ())
	{
		size_t end = text.find ('\n', start);
		if (end == std::string::npos)
			end = text.size ();
		String line;
		line.assignUtf8 (text.substr (start, end - start).c_str ());
		each (line);
		start = end + 1;
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes bytes = input.rest ();
	auto whole = IPtr<UIntValue>::adopt (new UIntValue (-1000, 1000));
	auto fraction = IPtr<UFloatValue>::adopt (new UFloatValue (-1e6f, 1e6f));
	auto seconds = IPtr<USecondsValue>::adopt (new USecondsValue);
	auto date = IPtr<UDateValue>::adopt (new UDateValue);
	readLines (bytes, [&] (const String& line) {
		String shown;
		switch (mode & 7)
		{
		case 0: whole->fromString (line.text16 ()); whole->toString (shown); break;
		case 1: fraction->fromString (line.text16 ()); fraction->toString (shown); break;
		case 2: seconds->fromString (line.text16 ()); seconds->toString (shown); break;
		case 3: date->fromString (line.text16 ()); date->toString (shown); break;
		case 4:
		{
			int64 out = 0;
			if (parseByteSize (line, out))
				formatByteSize (shown, double (out));
			break;
		}
		case 5:
		{
			int64 out = 0;
			if (parseDateTime (line, out))
				formatDateTime (shown, int32 (out));
			break;
		}
		case 6:
		{
			CmDate day;
			CmTime clock;
			day.parseLocalized (line);
			clock.parseLocalized (line);
			break;
		}
		default:
		{
			float number = 0;
			parseVersionNumber (line, number);
			uint32 major = 0, minor = 0, patch = 0;
			parseVersion (line, major, minor, patch);
			break;
		}
		}
	});
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto seed = [&] (uint8_t mode, const String& text) {
		String utf8 (text);
		utf8.toMultiByte (kCodePageUTF8);
		vdfuzz::Bytes bytes {mode};
		const char8* chars = utf8.text8 ();
		bytes.insert (bytes.end (), chars, chars + utf8.length ());
		seeds.push_back (bytes);
	};
	auto whole = IPtr<UIntValue>::adopt (new UIntValue (-1000, 1000));
	String text;
	whole->setValue (-42);
	whole->toString (text);
	seed (0, text);
	auto fraction = IPtr<UFloatValue>::adopt (new UFloatValue (-1e6f, 1e6f));
	fraction->setFloat (12.5f);
	fraction->toString (text);
	seed (1, text);
	auto seconds = IPtr<USecondsValue>::adopt (new USecondsValue);
	seconds->setValue (3725);
	seconds->toString (text);
	seed (2, text);
	auto date = IPtr<UDateValue>::adopt (new UDateValue);
	date->toString (text);
	seed (3, text);
	formatByteSize (text, 1572864.0);
	seed (4, text);
	formatDateTime (text, 1000000000);
	seed (5, text);
	seed (6, text);
	formatVersion (text, 2, 1, 15);
	seed (7, text);
}

} // namespace valuetexts_fuzz

VD_FUZZ_TARGET (valuetexts, valuetexts_fuzz::fuzzOne, valuetexts_fuzz::writeSeeds)
