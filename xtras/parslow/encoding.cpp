// The encoding additions ride on expat's own hook for unknown encodings: the
// hook asks the host's service whether it decodes the name and builds
// expat's byte map from it (one byte per character where a byte converts
// alone, the lead of a two-byte character where it does not), so that each
// character converts as the parser meets it. A conversion that fails makes
// the character invalid, which ends the parse with an error: it can never
// leave the parser without progress.
#include "xtras/parslow/encoding.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace parslow {

using namespace moa;

namespace {

int gEncodingState = 0; // 0 not chosen, 1 Roman, 2 Japanese, 3 Korean, 4 other
const char* gEncodingName = nullptr;

bool sameFolded (const char* a, const char* b)
{
	for (;; a++, b++)
	{
		char x = (*a >= 'a' && *a <= 'z') ? static_cast<char> (*a - 'a' + 'A') : *a;
		char y = (*b >= 'a' && *b <= 'z') ? static_cast<char> (*b - 'a' + 'A') : *b;
		if (x != y)
			return false;
		if (!x)
			return true;
	}
}

/** The one code point of a UTF-8 text of exactly one character, or -1. */
int singleCodePoint (const unsigned char* s, MoaLong length)
{
	if (length < 1 || length > 4)
		return -1;
	unsigned c = s[0];
	int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
	if (n != length)
		return -1;
	unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
	for (int i = 1; i < n; i++)
	{
		if ((s[i] & 0xC0) != 0x80)
			return -1;
		cp = (cp << 6) | (s[i] & 0x3F);
	}
	return cp > 0x10FFFF ? -1 : static_cast<int> (cp);
}

/** The code point of one character in the parser's service encoding, or -1. */
int convertOne (ParserAdditions* additions, const unsigned char* bytes, MoaLong length)
{
	if (!additions->service)
		return -1;
	char out[8];
	MoaLong room = sizeof (out);
	if (additions->service->toUtf8 (additions->encodingName, bytes, length, out, &room) != kNoErr)
		return -1;
	return singleCodePoint (reinterpret_cast<unsigned char*> (out), room);
}

int convertMultiByte (void* data, const char* s)
{
	return convertOne (static_cast<ParserAdditions*> (data), reinterpret_cast<const unsigned char*> (s), 2);
}

int XMLCALL unknownEncoding (void* data, const XML_Char* name, XML_Encoding* info)
{
	auto* additions = static_cast<ParserAdditions*> (data);
	if (!name || !additions->service)
		return XML_STATUS_ERROR;
	char folded[128] = {};
	size_t length = std::strlen (name);
	if (length > 127)
		return XML_STATUS_ERROR;
	std::memcpy (folded, name, length);
	foldUpper (folded);
	const char* use = folded;
	if (std::strcmp (folded, "X-LINGO-STRING") == 0)
	{
		use = lingoStringEncodingName ();
		if (!use)
			return XML_STATUS_ERROR;
	}
	// The record holds 51 characters; a longer name is not one we decode.
	if (std::strlen (use) >= sizeof (additions->encodingName))
		return XML_STATUS_ERROR;
	void* converter = nullptr;
	if (additions->service->acceptEncoding (use, &converter) != kNoErr)
		return XML_STATUS_ERROR;
	std::memcpy (additions->encodingName, use, std::strlen (use) + 1);

	bool multiByte = false;
	for (int b = 0; b < 0x80; b++)
		info->map[b] = b;
	for (int b = 0x80; b < 0x100; b++)
	{
		unsigned char byte = static_cast<unsigned char> (b);
		char out[8];
		MoaLong room = sizeof (out);
		if (additions->service->toUtf8 (additions->encodingName, &byte, 1, out, &room) == kNoErr)
		{
			int cp = room == 0 ? -1 : singleCodePoint (reinterpret_cast<unsigned char*> (out), room);
			// A high byte standing for a character of the ASCII range would
			// change the meaning of markup: not accepted.
			info->map[b] = cp >= 0x80 && cp != 0xFFFE && cp != 0xFFFF ? cp : -1;
		}
		else
		{
			info->map[b] = -2;
			multiByte = true;
		}
	}
	info->data = additions;
	info->convert = multiByte ? convertMultiByte : nullptr;
	info->release = nullptr;
	return XML_STATUS_OK;
}

} // namespace

void foldUpper (char* text)
{
	for (; *text; text++)
		if (*text >= 'a' && *text <= 'z')
			*text = static_cast<char> (*text - 'a' + 'A');
}

int systemScript ()
{
	const char* locale = nullptr;
	for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
	{
		const char* v = std::getenv (name);
		if (v && *v)
		{
			locale = v;
			break;
		}
	}
	if (locale && std::strncmp (locale, "ja", 2) == 0)
		return kScriptJapanese;
	if (locale && std::strncmp (locale, "ko", 2) == 0)
		return kScriptKorean;
	return kScriptRoman;
}

void chooseSystemEncodingFor (int script)
{
	switch (script)
	{
	case kScriptRoman:
		gEncodingState = 1;
		gEncodingName = "X-MAC-ROMAN";
		break;
	case kScriptJapanese:
		gEncodingState = 2;
		gEncodingName = "SHIFT_JIS";
		break;
	case kScriptKorean:
		gEncodingState = 3;
		gEncodingName = "EUC-KR";
		break;
	default:
		gEncodingState = 4;
		gEncodingName = nullptr;
		break;
	}
}

void chooseSystemEncoding ()
{
	if (gEncodingState == 0)
		chooseSystemEncodingFor (systemScript ());
}

const char* lingoStringEncodingName ()
{
	chooseSystemEncoding ();
	return gEncodingName;
}

void setTextConverter (ParserAdditions* additions, IMoaTextConversion* service)
{
	if (service)
		service->addRef ();
	if (additions->service)
		additions->service->release ();
	additions->service = service;
}

void setSkipXmlDeclaration (ParserAdditions* additions, bool skip) { additions->skipDeclaration = skip; }

XML_Parser createParser (const char* protocol, ParserAdditions* additions, IMoaTextConversion* service)
{
	*additions = ParserAdditions {};
	setTextConverter (additions, service);
	const char* start = nullptr;
	if (protocol)
	{
		if (sameFolded (protocol, "X-LINGO-STRING"))
			start = protocol; // the hook substitutes the system encoding or refuses
		else if (sameFolded (protocol, "UTF-8"))
			start = "UTF-8";
		else if (sameFolded (protocol, "UTF-16"))
			start = nullptr;
		else
		{
			char folded[128] = {};
			size_t n = std::strlen (protocol);
			void* converter = nullptr;
			if (n < sizeof (folded))
			{
				std::memcpy (folded, protocol, n);
				foldUpper (folded);
				if (service && service->acceptEncoding (folded, &converter) == kNoErr)
					start = protocol;
			}
		}
	}
	XML_Parser parser = XML_ParserCreate (start);
	if (!parser)
	{
		setTextConverter (additions, nullptr);
		return nullptr;
	}
	XML_SetUnknownEncodingHandler (parser, unknownEncoding, additions);
	return parser;
}

void freeParser (XML_Parser parser, ParserAdditions* additions)
{
	if (parser)
		XML_ParserFree (parser);
	setTextConverter (additions, nullptr);
}

void beforeFirstParse (XML_Parser parser, ParserAdditions* additions, const char* bytes, int length)
{
	if (additions->started)
		return;
	additions->started = true;
	if (!additions->skipDeclaration)
		return;
	// Read as the bytes show, whatever the declaration names.
	const auto* b = reinterpret_cast<const unsigned char*> (bytes);
	const char* name = "UTF-8";
	if (length >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] != 0)))
		name = "UTF-16BE";
	else if (length >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] != 0 && b[1] == 0)))
		name = "UTF-16LE";
	XML_SetEncoding (parser, name);
}

} // namespace parslow
