// The authoring-host parser plug-in's encoding additions: crafted bytes read
// by a parser whose starting encoding is one the host's text conversion
// decodes (the script-string pseudo-encoding among them), so that every byte
// goes through the conversion hook.
//
// Input: one mode byte (bits 0 to 2 the encoding: X-LINGO-STRING,
// SHIFT_JIS, EUC-KR, X-MAC-ROMAN, ISO-8859-15, BIG5, GBK, KOI8-R), then the
// document.
#include "fuzztarget.h"

#include "xtras/parslow/encoding.h"
#include "xtras/testhost/testhost.h"

#include <iconv.h>

#include <string>

namespace parslowencoding_fuzz {

using namespace moa;

const char* const kEncodings[] = {"X-LINGO-STRING", "SHIFT_JIS", "EUC-KR", "X-MAC-ROMAN", "ISO-8859-15", "BIG5", "GBK", "KOI8-R"};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	testhost::Host host;
	IMoaTextConversion* service = nullptr;
	host.callback ()->queryService (&ids::textConversion, reinterpret_cast<void**> (&service));
	parslow::ParserAdditions additions;
	XML_Parser parser = parslow::createParser (kEncodings[mode & 7], &additions, service);
	if (parser)
	{
		struct Count
		{
			size_t bytes = 0;
		} count;
		XML_SetUserData (parser, &count);
		XML_SetCharacterDataHandler (parser, [] (void* c, const XML_Char*, int length) {
			static_cast<Count*> (c)->bytes += static_cast<size_t> (length);
		});
		// Fed in two pieces: a character may straddle them.
		size_t half = body.size () / 2;
		if (XML_Parse (parser, reinterpret_cast<const char*> (body.data ()), static_cast<int> (half), XML_FALSE) ==
		    XML_STATUS_OK)
			XML_Parse (parser, reinterpret_cast<const char*> (body.data () + half), static_cast<int> (body.size () - half),
			           XML_TRUE);
	}
	parslow::freeParser (parser, &additions);
	service->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Texts written in each encoding by the host's own conversion (iconv).
	const std::string utf8 = "<\xe6\x96\x87 k=\"\xc3\xa9\">\xe6\x97\xa5\xe6\x9c\xac \xea\xb0\x80 \xd0\x96 \xe2\x82\xac</\xe6\x96\x87>";
	const char* iconvNames[] = {"MACINTOSH", "SHIFT_JIS", "EUC-KR", "MACINTOSH", "ISO-8859-15", "BIG5", "GBK", "KOI8-R"};
	for (uint8_t mode = 0; mode < 8; mode++)
	{
		std::string encoded;
		for (size_t i = 0; i < utf8.size ();)
		{
			// Character by character, keeping those the encoding has.
			size_t n = 1;
			unsigned char c = static_cast<unsigned char> (utf8[i]);
			n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
			std::string piece = utf8.substr (i, n);
			iconv_t cd = iconv_open (iconvNames[mode], "UTF-8");
			char out[16];
			char* in = piece.data ();
			size_t inLeft = piece.size ();
			char* o = out;
			size_t oLeft = sizeof (out);
			if (cd != reinterpret_cast<iconv_t> (-1))
			{
				if (iconv (cd, &in, &inLeft, &o, &oLeft) != static_cast<size_t> (-1))
					encoded.append (out, static_cast<size_t> (o - out));
				iconv_close (cd);
			}
			i += n;
		}
		vdfuzz::Bytes seed {mode};
		seed.insert (seed.end (), encoded.begin (), encoded.end ());
		seeds.push_back (seed);
	}
}

} // namespace parslowencoding_fuzz

VD_FUZZ_TARGET (parslowencoding, parslowencoding_fuzz::fuzzOne, parslowencoding_fuzz::writeSeeds)
