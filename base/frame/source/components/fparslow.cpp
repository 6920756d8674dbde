/*
 * Reads XML from a stream in blocks and turns it into calls for start tags, end tags, text and
 * comments. parse drives it: tags lying whole in the block are taken by readTagInBuffer, the rest
 * goes byte by byte through nextToken, and the two have to agree. Names of open elements sit on a
 * stack that end tags are checked against and that tells a nested parse when to return. One error
 * field, cleared when a parse begins, stops the loops. FPlugParslow offers this reader through
 * interfaces and passes the calls to a handler.
 */
#include "components/fparslow.h"

#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "core/textcodec.h"
#include "core/wideliteralcache.h"
#include "objects/cmarray.h"
#include "storage/archiveobjects.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

DEFINE_FCLASS (FXmlAttribute, &CmObject::metaClass, 0);

// ---- the entity table ----

namespace {

// Names are matched with their case, so "Auml" gives 196 and "auml" 228 in the second column. Two
// names may share a code, as frac12 and half do, because the lookup goes from the name to the
// code.
constexpr XmlEntity kEntities[] = {
    // Characters that have the same code in both columns.
    {34, 34, "quot", true}, {38, 38, "amp", true}, {60, 60, "lt", true}, {62, 62, "gt", true},
    {92, 92, "bsol", false}, {39, 39, "apos", false}, {33, 33, "excl", false}, {35, 35, "num", false},
    {36, 36, "dollar", true}, {37, 37, "percnt", false}, {40, 40, "lpar", false}, {41, 41, "rpar", false},
    {42, 42, "ast", false}, {43, 43, "plus", false}, {44, 44, "comma", false}, {45, 45, "hyphen", false},
    {46, 46, "period", false}, {47, 47, "sol", false}, {58, 58, "colon", false}, {59, 59, "semi", false},
    {61, 61, "equals", false}, {63, 63, "quest", false}, {64, 64, "commat", false}, {91, 91, "lsqb", false},
    {93, 93, "rsqb", false}, {94, 94, "circ", true}, {95, 95, "horbar", false}, {96, 96, "grave", true},
    {123, 123, "lcub", false}, {124, 124, "verbar", false}, {125, 125, "rcub", false}, {126, 126, "tilde", false},
    {10, 10, "nl", true}, {13, 13, "cr", true},
    // Latin-1: the Mac OS Roman byte (255 where it has none), the ISO 8859-1 byte.
    {0xFF, 160, "nbsp", true}, {0xC1, 161, "iexcl", false}, {0xA2, 162, "cent", false},
    {0xA3, 163, "pound", false}, {0xDB, 164, "curren", false}, {0xB4, 165, "yen", false},
    {0xFF, 166, "brvbar", false}, {0xA4, 167, "sect", false}, {0xAC, 168, "uml", false},
    {0xA9, 169, "copy", false}, {0xBB, 170, "ordf", false}, {0xC7, 171, "laquo", false},
    {0xC2, 172, "not", false}, {0xA8, 174, "reg", false}, {0xF8, 175, "macr", false}, {0xA1, 176, "deg", false},
    {0xB1, 177, "plusmn", false}, {0xFF, 178, "sup2", false}, {0xFF, 179, "sup3", false},
    {0xAB, 180, "acute", false}, {0xB5, 181, "micro", false}, {0xA6, 182, "para", false},
    {0xE1, 183, "middot", false}, {0xFC, 184, "cedil", false}, {0xFF, 185, "sup1", false},
    {0xBC, 186, "ordm", false}, {0xC8, 187, "raquo", false}, {0xFF, 188, "frac14", false},
    {0xFF, 189, "frac12", false}, {0xFF, 189, "half", false}, {0xFF, 190, "frac34", false},
    {0xC0, 191, "iquest", false}, {0xCB, 192, "Agrave", false}, {0xE7, 193, "Aacute", false},
    {0xE5, 194, "Acirc", false}, {0xCC, 195, "Atilde", false}, {0x80, 196, "Auml", false},
    {0x81, 197, "Aring", false}, {0xAE, 198, "AElig", false}, {0x82, 199, "Ccedil", false},
    {0xE9, 200, "Egrave", false}, {0x83, 201, "Eacute", false}, {0xE6, 202, "Ecirc", false},
    {0xE8, 203, "Euml", false}, {0xED, 204, "Igrave", false}, {0xEA, 205, "Iacute", false},
    {0xEB, 206, "Icirc", false}, {0xEC, 207, "Iuml", false}, {0xFF, 208, "ETH", false},
    {0x84, 209, "Ntilde", false}, {0xF1, 210, "Ograve", false}, {0xEE, 211, "Oacute", false},
    {0xEF, 212, "Ocirc", false}, {0xCD, 213, "Otilde", false}, {0x85, 214, "Ouml", false},
    {0xFF, 215, "times", false}, {0xAF, 216, "Oslash", false}, {0xF4, 217, "Ugrave", false},
    {0xF2, 218, "Uacute", false}, {0xF3, 219, "Ucirc", false}, {0x86, 220, "Uuml", false},
    {0xFF, 221, "Yacute", false}, {0xFF, 222, "THORN", false}, {0xA7, 223, "szlig", false},
    {0x88, 224, "agrave", false}, {0x87, 225, "aacute", false}, {0x89, 226, "acirc", false},
    {0x8B, 227, "atilde", false}, {0x8A, 228, "auml", false}, {0x8C, 229, "aring", false},
    {0xBE, 230, "aelig", false}, {0x8D, 231, "ccedil", false}, {0x8F, 232, "egrave", false},
    {0x8E, 233, "eacute", false}, {0x90, 234, "ecirc", false}, {0x91, 235, "euml", false},
    {0x93, 236, "igrave", false}, {0x92, 237, "iacute", false}, {0x94, 238, "icirc", false},
    {0x95, 239, "iuml", false}, {0xFF, 240, "eth", false}, {0x96, 241, "ntilde", false},
    {0x98, 242, "ograve", false}, {0x97, 243, "oacute", false}, {0x99, 244, "ocirc", false},
    {0x9B, 245, "otilde", false}, {0x9A, 246, "ouml", false}, {0xD6, 247, "divide", false},
    {0xBF, 248, "oslash", false}, {0x9D, 249, "ugrave", false}, {0x9C, 250, "uacute", false},
    {0x9E, 251, "ucirc", false}, {0x9F, 252, "uuml", false}, {0xFF, 253, "yacute", false},
    {0xFF, 254, "thorn", false}, {0xD8, 255, "yuml", false},
};
constexpr int32 kEntityCount = (int32)(sizeof (kEntities) / sizeof (kEntities[0]));
// Stops the build when a row is added or lost; the number has to be changed together with the
// table.
static_assert (kEntityCount == 130);

// The value of a reference's name ("#x2A", "#65" or an entity name): a byte
// for entities, a code point for character references (above 0x10FFFF
// counts as 0x110000); -1 when the name is none of them.
int32 referenceValue (const char8* name, int32 length, bool latin1)
{
	// A lone "#" does not come in here; it goes to the name search, matches nothing and gives -1.
	if (length >= 2 && name[0] == '#')
	{
		// A small x alone marks hexadecimal. In "#X41" the X is read as a decimal digit and
		// refused, so the reference stays as written.
		bool hex = name[1] == 'x';
		int32 start = hex ? 2 : 1;
		// "#x" has no digits behind its prefix and is no reference.
		if (start >= length)
			return -1;
		uint32 value = 0;
		for (int32 i = start; i < length; i++)
		{
			int digit = -1;
			char8 c = name[i];
			if (c >= '0' && c <= '9')
				digit = c - '0';
			else if (hex && c >= 'a' && c <= 'f')
				digit = c - 'a' + 10;
			else if (hex && c >= 'A' && c <= 'F')
				digit = c - 'A' + 10;
			if (digit < 0)
				return -1;
			// For "#x2A" the value goes from 2 to 2 * 16 + 10 = 42.
			value = value * (hex ? 16 : 10) + (uint32)digit;
			if (value > 0x10FFFF)
				value = 0x110000; // beyond Unicode; keeps the sum from overflowing
		}
		return (int32)value;
	}
	// The lengths are compared first, so memcmp reads no further than either name reaches; the
	// name passed in need not end in a zero byte.
	for (const XmlEntity& entity : kEntities)
		if ((int32)std::strlen (entity.name) == length && std::memcmp (entity.name, name, (size_t)length) == 0)
			return latin1 ? entity.latin1 : entity.macRoman;
	return -1;
}

// Writes the decoded reference: a value of 1 to 255 as that byte, a Unicode
// character above it as its UTF-8 bytes (never more bytes than the
// reference took). 0 when the value stands for nothing (0, surrogates, beyond
// Unicode): the reference then stays as written.
int32 putReference (int32 value, char8* out, bool& highByte, bool& wideReference)
{
	// Also catches the -1 of an unknown name, so callers can pass the result of referenceValue
	// straight on.
	if (value <= 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	// One byte in the caller's character set, not UTF-8: 233 is written as 0xE9. The flag tells
	// the caller that the text is no longer plain ASCII.
	if (value <= 0xFF)
	{
		if (value >= 0x80)
			highByte = true;
		out[0] = (char8)value;
		return 1;
	}
	// From here on the output is UTF-8, which the second flag reports, since single high bytes and
	// UTF-8 have to be widened differently. Value 256 gives 0xC4 0x80.
	highByte = true;
	wideReference = true;
	const uint32 c = (uint32)value;
	if (c < 0x800)
	{
		out[0] = (char8)(0xC0 | (c >> 6));
		out[1] = (char8)(0x80 | (c & 0x3F));
		return 2;
	}
	if (c < 0x10000)
	{
		// For 0x20AC the three bytes are 0xE2 0x82 0xAC.
		out[0] = (char8)(0xE0 | (c >> 12));
		out[1] = (char8)(0x80 | ((c >> 6) & 0x3F));
		out[2] = (char8)(0x80 | (c & 0x3F));
		return 3;
	}
	out[0] = (char8)(0xF0 | (c >> 18));
	out[1] = (char8)(0x80 | ((c >> 12) & 0x3F));
	out[2] = (char8)(0x80 | ((c >> 6) & 0x3F));
	out[3] = (char8)(0x80 | (c & 0x3F));
	return 4;
}

// Line breaks are left out because they are handled apart, where lines are counted.
bool isBlank (uint8 c)
{
	return c == ' ' || c == '\t';
}

bool isWhite (uint8 c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// The XML file type joins the registry of known types at start-up.
ONE_TIME_STARTUP (registerXmlFileType, "FParslow", 0)
{
	// Static because the registry is given its address, which has to stay valid after this
	// function returns.
	static FFileType xmlFileType (u"XML File", nullptr, u"xml", u"xml", u"text/xml");
	FFileType::registerFileType (&xmlFileType);
	return true;
}

const XmlEntity* xmlEntityTable (int32& count)
{
	count = kEntityCount;
	return kEntities;
}

// ---- XmlTag ----

int32 XmlTag::append (const char8* bytes, int32 length)
{
	// The extra byte is the terminator that follows each string. The first string of 4 bytes needs
	// 5 and gets a block of 5 + 256 = 261; later the block at least doubles.
	if (used + length + 1 > capacity)
	{
		const int32 grown = std::max (2 * capacity, used + length + 1 + 256);
		auto larger = std::make_unique<char8[]> ((size_t)grown);
		if (used > 0)
			std::memcpy (larger.get (), text.get (), (size_t)used);
		// The old block is freed here, so the bytes to append must not lie in this tag's own text.
		text = std::move (larger);
		capacity = grown;
	}
	const int32 start = used;
	std::memcpy (text.get () + start, bytes, (size_t)length);
	text[(size_t)(start + length)] = 0;
	used = start + length + 1;
	// Callers get an offset and not a pointer, because a later append may move the whole block.
	return start;
}

void XmlTag::reset (const char8* name, int32 length)
{
	// Keeps the block and refills it from the start, so a reused tag allocates again just when it
	// meets a longer one. The name goes in first and therefore lies at offset 0.
	used = 0;
	append (name, length);
	attributes.clear ();
	nameLength = length;
}

// Copies the name and the value into the tag, then decodes references in the copy. The caller's
// bytes, which may lie in the read buffer, stay untouched.
void XmlTag::add (const char8* name, int32 length, const char8* value, int32 valueLength, bool latin1,
                  bool mayHaveReferences)
{
	Attribute attribute {};
	attribute.name = append (name, length);
	attribute.nameLength = length;
	attribute.value = append (value, valueLength);
	attribute.valueLength = valueLength;
	// The search covers the raw value, so one without "&" skips the decoding. A caller that has
	// already looked for it can say so and save the search.
	if (mayHaveReferences && std::memchr (value, '&', (size_t)valueLength))
	{
		attribute.valueLength = FParslow::decodeEntities (text.get () + attribute.value, attribute.highByte, latin1,
		                                                  &attribute.wideReference);
		// Decoding can shorten the value, and the space gained is given back. This works because
		// the value was appended last: "a&amp;b" takes 7 bytes and a terminator, and 3 and a
		// terminator afterwards.
		used = attribute.value + attribute.valueLength + 1;
	}
	attributes.push_back (attribute);
}

// ---- tokens ----

enum FParslow::Token : int32
{
	kEndOfInput,
	kErrorToken,
	kBlank,
	kLineBreak,
	kEmptyTagEnd,   // "/>"
	kTagEnd,        // ">"
	kDeclarationEnd, // "?>"
	kAttribute,
	kCommentOpener,
	kDoctypeOpener,
	kCDataOpener,
	kEndTag,
	kDeclarationOpener,
	kStartTagOpener,
	kText,
};

FParslow::FParslow (FStream* stream, bool buffered)
{
	// Takes the stream's reference in the same way as a later change of stream, so the destructor
	// has one case to undo.
	setStream (stream);
}

FParslow::~FParslow ()
{
	if (stream)
		stream->release ();
	// The pools own one reference to each attribute and list, and the spare tags outright. Objects
	// in use by a running parse are not in them.
	for (FXmlAttribute* attribute : attributePool)
		attribute->release ();
	for (CmArray* list : spareAttributeLists)
		list->release ();
	for (XmlTag* tag : spareTags)
		delete tag;
}

void FParslow::setStream (FStream* newStream)
{
	// The new stream is referenced before the old one is released, so passing the current stream
	// again, as syncStreamPosition does, cannot destroy it.
	if (newStream)
		newStream->addRef ();
	if (stream)
		stream->release ();
	stream = newStream;
	// Bytes read ahead belong to the old position and are dropped. Clearing atEnd lets reading go
	// on after an earlier end of input.
	bufferFill = readPos = 0;
	pushedBack.clear ();
	atEnd = false;
}

int64 FParslow::countUnconsumed () const
{
	// Bytes that were put back have been read from the stream but not used, so they count like the
	// rest of the block.
	return (int64)(bufferFill - readPos) + (int64)pushedBack.size ();
}

bool FParslow::refill ()
{
	// Overwrites the block, so it may be called just when the block is used up; readCharSlow and
	// peekChar check that first.
	bufferFill = readPos = 0;
	if (!stream || atEnd)
		return false;
	int64 got = stream->readRaw (buffer, kBufferSize);
	if (got <= 0)
	{
		// Remembered so that the stream is not asked again after its end or a failed read, until
		// setStream is called.
		atEnd = true;
		return false;
	}
	bufferFill = (int32)got;
	return true;
}

uint8 FParslow::readCharSlow ()
{
	// Bytes put back come before the block. The last one put back is read first, so a sequence has
	// to be put back in reverse order.
	if (!pushedBack.empty ())
	{
		uint8 c = pushedBack.back ();
		pushedBack.pop_back ();
		return c;
	}
	// 0 stands for the end of input, and a zero byte in the data gives the same value, so it ends
	// a token in the same way.
	if (readPos >= bufferFill && !refill ())
		return 0;
	return buffer[readPos++];
}

void FParslow::unreadCharSlow (uint8 c)
{
	// The end marker is not put back; reading again would yield it as though it were data.
	if (c != 0)
		pushedBack.push_back (c);
}

// Leaves the byte where it is but may load the next block. It gives false at the end of input and
// also on a zero byte.
bool FParslow::peekChar (uint8& c)
{
	if (!pushedBack.empty ())
		c = pushedBack.back ();
	else if (readPos < bufferFill || refill ())
		c = buffer[readPos];
	else
		return false;
	return c != 0;
}

void FParslow::takeLineBreak (uint8 c)
{
	// Takes the second half of a pair of different characters, so CR LF is one line, while LF LF
	// is two calls and two lines. The first character has been read by the caller.
	uint8 next = 0;
	if (peekChar (next) && (next == '\r' || next == '\n') && next != c)
		readChar ();
	line++;
}

// Reads one token. On entry length is the size of the token's memory, on return the number of
// bytes in it without the terminator. Inside a tag the same bytes mean other things than between
// tags, hence inTag.
FParslow::Token FParslow::nextToken (char8* token, int32& length, bool inTag)
{
	const int32 capacity = length - 1; // room for the terminator
	int32 n = 0;
	auto put = [&] (uint8 c) {
		if (n >= capacity)
			return false;
		token[n++] = (char8)c;
		return true;
	};
	auto finish = [&] (Token kind) {
		token[n] = 0;
		length = n;
		return kind;
	};

	uint8 c = readChar ();
	if (c == 0)
		return finish (kEndOfInput);

	// With white space counted as text, blanks between tags fall through to the character data
	// below; within a tag they still separate attributes.
	if (isBlank (c) && (inTag || !(options & kParslowWhitespaceIsText)))
	{
		while (isBlank (c))
		{
			// A run of blanks that does not fit the token counts as an error, and parse turns that
			// into malformed input. readTagInBuffer applies the same limit.
			if (!put (c))
				return finish (kErrorToken);
			c = readChar ();
		}
		unreadChar (c);
		return finish (kBlank);
	}
	if (c == '\r' || c == '\n')
	{
		put (c);
		takeLineBreak (c);
		return finish (kLineBreak);
	}

	if (inTag)
	{
		// Within a tag "/" and "?" are accepted just as the first half of "/>" or "?>"; outside
		// quotes they cannot stand alone.
		if (c == '/' || c == '?')
		{
			uint8 next = readChar ();
			if (next != '>')
			{
				unreadChar (next);
				return finish (kErrorToken);
			}
			put (c);
			put (next);
			return finish (c == '/' ? kEmptyTagEnd : kDeclarationEnd);
		}
		if (c == '>')
		{
			put (c);
			return finish (kTagEnd);
		}
		// An attribute: everything up to the first "=", blanks, then a quoted value.
		while (c != '=')
		{
			// Blanks between the name and "=" are kept in the token; readAttribute separates them
			// from the name later. Input that ends before "=" is an error.
			if (c == 0 || !put (c))
				return finish (kErrorToken);
			c = readChar ();
		}
		put (c);
		c = readChar ();
		// White space behind "=" is dropped, so id = "7" becomes the token id ="7".
		while (isWhite (c))
			c = readChar ();
		if (c != '"' && c != '\'')
		{
			unreadChar (c);
			return finish (kErrorToken);
		}
		const uint8 quote = c;
		if (!put (c))
			return finish (kErrorToken);
		uint8 previous = 0;
		// Without backslash escapes, the value's bytes in the buffer are
		// taken in runs up to the quote or a zero byte.
		while (!(options & kParslowBackslashEscapes) && pushedBack.empty () && readPos < bufferFill)
		{
			// Copying the value in runs saves a call for each byte. It is done while no byte has
			// been put back, since such a byte would come before the block.
			const uint8* run = buffer + readPos;
			const uint8* end = buffer + bufferFill;
			const uint8* stop = run;
			while (stop < end && *stop != quote && *stop != 0)
				stop++;
			const int32 runLength = (int32)(stop - run);
			if (runLength > capacity - n)
				return finish (kErrorToken);
			std::memcpy (token + n, run, (size_t)runLength);
			n += runLength;
			readPos += runLength;
			// The block is now used up, so the loop ends, and the byte loop below finishes the
			// value through readChar, which loads the next block.
			if (stop == end)
				continue; // the value goes on in the next buffer
			readPos++;
			if (*stop == 0 || !put (*stop))
				return finish (kErrorToken);
			return finish (kAttribute);
		}
		for (;;)
		{
			c = readChar ();
			if (c == 0 || !put (c))
				return finish (kErrorToken);
			// With backslash escapes on, a quote behind a backslash belongs to the value. The
			// backslash stays in the token, and readAttribute has to apply the same test to find
			// the same end.
			if (c == quote && !((options & kParslowBackslashEscapes) && previous == '\\'))
				break;
			previous = c;
		}
		return finish (kAttribute);
	}

	if (c == '<')
	{
		put (c);
		uint8 next = 0;
		if (!peekChar (next))
			return finish (kErrorToken);
		if (next == '!')
		{
			put (readChar ());
			uint8 kind = 0;
			if (!peekChar (kind))
				return finish (kErrorToken);
			// The first byte behind "<!" decides the kind, and the rest of the opener is taken by
			// its length: 2 for the dashes of a comment, 7 for DOCTYPE and for [CDATA[.
			int32 take = kind == '-' ? 2 : (kind == 'D' || kind == 'd' || kind == '[') ? 7 : 0;
			if (take == 0)
				return finish (kErrorToken);
			for (int32 i = 0; i < take; i++)
			{
				uint8 b = readChar ();
				if (b == 0)
					return finish (kErrorToken);
				put (b);
			}
			return finish (kind == '-' ? kCommentOpener : kind == '[' ? kCDataOpener : kDoctypeOpener);
		}
		if (next == '/')
		{
			for (;;)
			{
				uint8 b = readChar ();
				// White space in an end tag is refused, so "</a >" is malformed.
				if (b == 0 || isWhite (b) || !put (b))
					return finish (kErrorToken);
				if (b == '>')
					return finish (kEndTag);
			}
		}
		const bool declaration = next == '?';
		for (;;)
		{
			uint8 b = readChar ();
			if (b == 0)
				break;
			// The byte that ends the name is put back, because the tag's own tokens begin with it.
			// In a declaration "/" and ">" do not end the name.
			if (isWhite (b) || (!declaration && (b == '/' || b == '>')))
			{
				unreadChar (b);
				break;
			}
			if (!put (b))
				return finish (kErrorToken);
		}
		return finish (declaration ? kDeclarationOpener : kStartTagOpener);
	}

	// Character data: up to the end tag of the innermost open element (any
	// other markup is text), or up to any "<" when no element is open.
	int32 nameLength = 0;
	// The name points into the stack of open names, which does not change while this token is
	// read.
	const char8* name = innermostName (nameLength);
	put (c);
	// Stops when the token is full, too; readText then goes on with the rest of the text.
	while (n < capacity)
	{
		c = readChar ();
		if (c == 0)
			break;
		if (c != '<')
		{
			put (c);
			continue;
		}
		if (!name)
		{
			unreadChar (c);
			break;
		}
		// Is this "</" and the innermost name? Read ahead and put back.
		std::vector<uint8> ahead {c};
		bool matches = true;
		uint8 b = readChar ();
		if (b) ahead.push_back (b);
		if (b != '/')
			matches = false;
		for (int32 i = 0; matches && i < nameLength; i++)
		{
			b = readChar ();
			if (b) ahead.push_back (b);
			if (b != (uint8)name[i])
				matches = false;
		}
		// Put back last byte first, so that they are read again in their old order.
		for (auto it = ahead.rbegin (); it != ahead.rend (); ++it)
			unreadChar (*it);
		if (matches)
			break;
		put (readChar ()); // the "<" is text
	}
	return finish (kText);
}

// ---- the parse loop ----

bool FParslow::parse (void* context)
{
	error = kNoError;
	// Each nested parse takes stack; a document nested deeper than any the
	// system writes is refused instead of exhausting it.
	if (nestedParses >= kMaxNestedParses)
	{
		error = kMalformed;
		return false;
	}
	nestedParses++;
	// The parse returns when the stack falls below its size at entry. If startElement for item
	// runs a parse with 2 names open, that parse ends with item's end tag, when 1 is left. At
	// depth 0 this cannot happen, and the outermost parse runs on to the end of input or of the
	// root.
	const int32 depth = (int32)openStarts.size ();
	char8 token[kBufferSize];
	bool done = false;
	auto closedLast = [&] {
		return (int32)openStarts.size () == depth - 1 || ((options & kParslowStopAfterRoot) && openStarts.empty ());
	};
	while (error == kNoError && !stop && !done)
	{
		// White space and tags in the buffer are read from it directly.
		if (pushedBack.empty () && readPos < bufferFill)
		{
			// This may use up the block, so the position is checked again before the next byte is
			// looked at.
			skipWhiteInBuffer ();
			bool isEndTag = false;
			if (readPos < bufferFill && buffer[readPos] == '<' && readTagInBuffer (context, isEndTag))
			{
				if (isEndTag && closedLast ())
					done = true;
				continue;
			}
		}
		// Set anew for each token, because nextToken overwrites the size with the token's length.
		int32 length = kBufferSize;
		switch (nextToken (token, length, false))
		{
		case kEndOfInput: done = true; break;
		case kStartTagOpener: readStartTag (token + 1, context); break;
		case kEndTag:
			// The token is "</b>" with length 4, so the name part handed on is "b>" with length 2;
			// the ">" is counted in both reading paths.
			readEndTag (token + 2, length - 2, context);
			if (closedLast ())
				done = true;
			break;
		case kText: readText (token, length, context); break;
		case kLineBreak:
		case kBlank: break;
		case kDeclarationOpener: readDeclaration (); break;
		case kCommentOpener:
			readComment (context, (options & kParslowDeliverComments) != 0);
			break;
		case kCDataOpener: skipCData (); break;
		case kDoctypeOpener: skipDoctype (); break;
		default: error = kMalformed; break;
		}
	}
	// The refusal above returns before the count was raised, so raising and lowering stay in
	// balance.
	nestedParses--;
	return error == kNoError;
}

void FParslow::skipElement ()
{
	// Meant for a call from startElement of an element that is not empty: the nested parse ends
	// with that element's end tag. An empty element is not on the stack, so there the parse would
	// run to the end of its parent. The old flag is put back so that a skip inside a skip leaves
	// the outer one on.
	bool wasSkipping = skipping;
	skipping = true;
	parse (nullptr);
	skipping = wasSkipping;
}

FXmlAttribute* FParslow::takePooledAttribute ()
{
	// The caller gets one reference with the object, new or reused. A reused one still has its old
	// name and value until startTag assigns both.
	if (attributePool.empty ())
		return new FXmlAttribute;
	FXmlAttribute* attribute = attributePool.back ();
	attributePool.pop_back ();
	return attribute;
}

void FParslow::recycleAttributes (CmArray& list)
{
	for (int32 i = 0; i < list.size (); i++)
	{
		auto* attribute = static_cast<FXmlAttribute*> (list.at (i));
		// The pool takes its own reference before the list is emptied, so the object survives when
		// the list lets go of it.
		attribute->addRef ();
		attributePool.push_back (attribute);
	}
	list.removeAll ();
}

XmlTag& FParslow::takeTag ()
{
	// A nested parse inside startTag takes another, so that a tag allocates
	// nothing once the parse has met as long a tag before.
	if (spareTags.empty ())
		return *new XmlTag;
	// The tag still holds its old content and is used after a reset; it has to come back through
	// giveBackTag.
	XmlTag* tag = spareTags.back ();
	spareTags.pop_back ();
	return *tag;
}

void FParslow::giveBackTag (XmlTag& tag)
{
	spareTags.push_back (&tag);
}

void FParslow::pushOpenElement (const char8* name, int32 length)
{
	// With a and then item open, the names are "a", zero, "item", zero in 7 bytes and the starts
	// are 0 and 2.
	openStarts.push_back ((int32)openNames.size ());
	openNames.insert (openNames.end (), name, name + length);
	openNames.push_back (0);
}

const char8* FParslow::innermostName (int32& length) const
{
	if (openStarts.empty ())
		return nullptr;
	// The length leaves out the terminator: 7 - 1 - 2 = 4 for item in a stack of 7 bytes. The
	// pointer is good until a name is pushed or popped, since the memory may move.
	length = (int32)openNames.size () - 1 - openStarts.back ();
	return openNames.data () + openStarts.back ();
}

// Turns the tag's raw strings into attribute objects for startElement. List and objects come from
// pools, and a nested parse inside startElement takes another list, so this one stays unchanged
// during the call.
bool FParslow::startTag (const XmlTag& tag, bool isEmpty, void* context)
{
	CmArray* list = nullptr;
	if (spareAttributeLists.empty ())
	{
		list = new CmArray (0, 10);
		list->ownership = 1;
	}
	else
	{
		list = spareAttributeLists.back ();
		spareAttributeLists.pop_back ();
	}
	for (int32 i = 0; i < tag.count (); i++)
	{
		FXmlAttribute* attribute = takePooledAttribute ();
		attribute->name.assign (tag.nameAt (i), tag.nameLengthAt (i), false);
		attribute->value.assign (tag.valueAt (i), tag.valueLengthAt (i), false);
		// Characters above 255 were decoded as UTF-8: such a value is read as
		// UTF-8 when it is valid UTF-8.
		if ((options & kParslowWideHighValues) && tag.hasHighReferenceAt (i))
			if (!tag.hasWideReferenceAt (i) || !attribute->value.toWideString (kCodePageUTF8))
				attribute->value.toWideString (0);
		list->add (attribute);
	}
	const bool accepted = startElement (tag.getName (), *list, isEmpty, context);
	// The attributes are reused by the next tag, so startElement must not keep pointers to them
	// after it returns.
	recycleAttributes (*list);
	spareAttributeLists.push_back (list);
	return accepted;
}

void FParslow::readStartTag (const char8* name, void* context)
{
	XmlTag& tag = takeTag ();
	// The name is copied into the tag, where the attributes follow it.
	tag.reset (name, (int32)std::strlen (name));
	char8 token[kBufferSize];
	bool isEmpty = false;
	for (bool open = true; open && error == kNoError;)
	{
		int32 length = kBufferSize;
		switch (nextToken (token, length, true))
		{
		case kAttribute:
			if (!readAttribute (token, tag))
				error = kMalformed;
			break;
		case kBlank:
		case kLineBreak: break;
		case kTagEnd: open = false; break;
		case kEmptyTagEnd:
			isEmpty = true;
			open = false;
			break;
		default: error = kMalformed; break;
		}
	}
	// Called after an error as well, because this is where the tag goes back to the pool.
	finishStartTag (tag, isEmpty, context);
}

void FParslow::finishStartTag (XmlTag& tag, bool isEmpty, void* context)
{
	// The name and attributes lie in the tag, which stays as it is while
	// startTag reads on with a parse of its own.
	if (error == kNoError)
	{
		// An empty element is not pushed and gets no endElement call; startElement learns of it
		// through isEmpty. During that call the innermost name is still the parent's.
		if (!isEmpty)
			pushOpenElement (tag.getName (), tag.getNameLength ());
		// An error set by a nested parse or by abort during the call is kept, as it says more than
		// the refusal.
		if (!startTag (tag, isEmpty, context) && error == kNoError)
			error = kUnexpectedTag;
	}
	giveBackTag (tag);
}

bool FParslow::readAttribute (const char8* token, XmlTag& tag)
{
	// Splits a token made by nextToken. For id ="7" the name is 2 bytes long, the value starts at
	// index 5 and ends at the quote at 6, so its length is 1.
	int32 i = 0;
	while (token[i] && !isWhite ((uint8)token[i]) && token[i] != '=')
		i++;
	const int32 nameLength = i;
	if (nameLength > kMaxAttributeName)
		return false;
	while (isWhite ((uint8)token[i]))
		i++;
	if (token[i++] != '=')
		return false;
	while (isWhite ((uint8)token[i]))
		i++;
	const char8 quote = token[i];
	if (quote != '"' && quote != '\'')
		return false;
	const int32 valueStart = ++i;
	char8 previous = 0;
	while (token[i] && !(token[i] == quote && !((options & kParslowBackslashEscapes) && previous == '\\')))
		previous = token[i++];
	if (!token[i])
		return false;
	const int32 valueLength = i - valueStart;
	// The limits for names and values are the same as in readTagInBuffer, so a tag is judged alike
	// wherever the block ends.
	if (valueLength > kMaxAttributeValue)
		return false;
	tag.add (token, nameLength, token + valueStart, valueLength, (options & kParslowLatin1Entities) != 0);
	return true;
}

void FParslow::skipWhiteInBuffer ()
{
	const bool blanksAreText = (options & kParslowWhitespaceIsText) != 0;
	// Worked on in a copy, and stored at the end. Leaving the loop early leaves the undecided
	// bytes to nextToken.
	int32 pos = readPos;
	while (pos < bufferFill)
	{
		const uint8 c = buffer[pos];
		if (c == '\r' || c == '\n')
		{
			if (pos + 1 >= bufferFill)
				break; // whether a pair follows lies in the next block
			const uint8 next = buffer[pos + 1];
			// Two different characters are one line break and equal ones are two, as in
			// takeLineBreak.
			pos += (next == '\r' || next == '\n') && next != c ? 2 : 1;
			line++;
			continue;
		}
		if (blanksAreText || !isBlank (c))
			break;
		// A run of blanks is taken when it ends in the buffer on a byte
		// other than zero (the token reader takes such a zero with the run).
		int32 end = pos + 1;
		while (end < bufferFill && isBlank (buffer[end]))
			end++;
		if (end >= bufferFill || buffer[end] == 0)
			break;
		pos = end;
	}
	readPos = pos;
}

bool FParslow::readTagInBuffer (void* context, bool& isEndTag)
{
	// What the token reader would read, and the same checks; anything it
	// would refuse or read differently (a zero byte, the end of the buffer,
	// backslash escapes) is left to it.
	const uint8* const start = buffer + readPos;
	const uint8* const end = buffer + bufferFill;
	// Until the tag is known to be complete, the read position and the line count stay as they
	// are. On false nextToken can therefore read the same bytes from the "<" again.
	if (end - start < 2)
		return false;
	const uint8* p = start + 1;
	if (*p == '!' || *p == '?')
		return false;
	if (*p == '/')
	{
		const uint8* q = p + 1;
		while (q < end && *q != '>' && *q != 0 && !isWhite (*q))
			q++;
		// The last condition applies the token's size limit, so an end tag too long for nextToken
		// is not accepted here either.
		if (q >= end || *q != '>' || q + 1 - start > kBufferSize - 1)
			return false;
		// The position moves before the call, because endElement may read on from the same block.
		// The name still lies in the block then, but readEndTag is done with it before it calls
		// out.
		readPos += (int32)(q + 1 - start);
		isEndTag = true;
		readEndTag (reinterpret_cast<const char8*> (p + 1), (int32)(q - p), context);
		return true;
	}
	if (options & kParslowBackslashEscapes)
		return false;

	const uint8* q = p;
	while (q < end && *q != 0 && !isWhite (*q) && *q != '/' && *q != '>')
		q++;
	if (q >= end || *q == 0 || q - start > kBufferSize - 1)
		return false;
	XmlTag& tag = takeTag ();
	tag.reset (reinterpret_cast<const char8*> (p), (int32)(q - p));
	const bool latin1 = (options & kParslowLatin1Entities) != 0;
	// Counted apart and added to line when the tag is complete; nextToken would otherwise count
	// the same breaks twice.
	int32 lines = 0;
	bool isEmpty = false;
	bool closed = false;
	while (!closed && q < end)
	{
		const uint8 c = *q;
		if (isBlank (c))
		{
			const uint8* r = q + 1;
			while (r < end && isBlank (*r))
				r++;
			if (r >= end || *r == 0 || r - q > kBufferSize - 1)
				break;
			q = r;
			continue;
		}
		if (c == '\r' || c == '\n')
		{
			// Whether the pair is completed lies in the next block, so the tag is left to
			// nextToken.
			if (q + 1 >= end)
				break;
			q += (q[1] == '\r' || q[1] == '\n') && q[1] != c ? 2 : 1;
			lines++;
			continue;
		}
		// A "/" without ">" behind it leaves the loop with the tag unclosed, and nextToken decides
		// about it.
		if (c == '>' || (c == '/' && q + 1 < end && q[1] == '>'))
		{
			isEmpty = c == '/';
			q += isEmpty ? 2 : 1;
			closed = true;
			continue;
		}
		if (c == '/' || c == '?' || c == 0)
			break;
		// An attribute: its name, blanks, "=", white space, the quoted value.
		const uint8* equals = q;
		while (equals < end && *equals != '=' && *equals != 0)
			equals++;
		if (equals >= end || *equals == 0)
			break;
		const uint8* nameEnd = q;
		while (nameEnd < equals && !isWhite (*nameEnd))
			nameEnd++;
		const uint8* blank = nameEnd;
		while (blank < equals && isWhite (*blank))
			blank++;
		// Between the name and "=" just white space may stand; anything else there is left to the
		// slower path.
		if (blank != equals || nameEnd - q > kMaxAttributeName)
			break;
		const uint8* quote = equals + 1;
		while (quote < end && isWhite (*quote))
			quote++;
		if (quote >= end || (*quote != '"' && *quote != '\''))
			break;
		const uint8* value = quote + 1;
		const uint8* close = value;
		bool ampersand = false;
		for (; close < end && *close != *quote && *close != 0; close++)
			ampersand |= *close == '&';
		// The sum is the length the token would have: name, blanks and "=", the value and two
		// quotes. For id="7" that is 3 + 1 + 2 = 6.
		if (close >= end || *close == 0 || close - value > kMaxAttributeValue ||
		    (equals - q + 1) + (close - value) + 2 > kBufferSize - 1)
			break;
		// The search for the closing quote has already told whether there is an "&", so add need
		// not look again.
		tag.add (reinterpret_cast<const char8*> (q), (int32)(nameEnd - q), reinterpret_cast<const char8*> (value),
		         (int32)(close - value), latin1, ampersand);
		q = close + 1;
	}
	if (!closed)
	{
		giveBackTag (tag);
		return false;
	}
	// The tag holds copies by now, so startElement may read on and overwrite the block.
	readPos = (int32)(q - buffer);
	line += lines;
	finishStartTag (tag, isEmpty, context);
	return true;
}

// Works in place on a string that ends in a zero byte and returns the new length. highByte is set
// when needed but not cleared, so the caller has to start it at false; wideReference may be null.
int32 FParslow::decodeEntities (char8* value, bool& highByte, bool latin1, bool* wideReference)
{
	bool wide = false;
	int32 in = 0, out = 0;
	while (value[in])
	{
		if (value[in] == '&')
		{
			// Takes the nearest ";" however far off it is. In "a & b;" the name would be " b",
			// which is unknown, so the "&" is copied and reading goes on behind it.
			const char8* end = std::strchr (value + in + 1, ';');
			if (end)
			{
				int32 nameLength = (int32)(end - (value + in + 1));
				int32 decoded = referenceValue (value + in + 1, nameLength, latin1);
				// The decoded bytes never outgrow the reference ("&#256;" is
				// six bytes, its UTF-8 two), so writing in place is safe.
				if (int32 n = putReference (decoded, value + out, highByte, wide))
				{
					// The input moves past the name and both its marks: for "&amp;" by 3 + 2 = 5
					// bytes, while the output grows by 1.
					out += n;
					in += nameLength + 2;
					continue;
				}
			}
		}
		value[out++] = value[in++];
	}
	value[out] = 0;
	if (wideReference)
		*wideReference = wide;
	return out;
}

void FParslow::readEndTag (const char8* token, int32 length, void* context)
{
	int32 nameLength = 0;
	const char8* open = innermostName (nameLength);
	// An end tag with no element open is malformed.
	if (!open)
	{
		error = kMalformed;
		return;
	}
	// The text after "</" is compared over the popped name's length only
	// (names hold no ">", so a shorter text never matches).
	const bool matches = length >= nameLength && std::memcmp (token, open, (size_t)nameLength) == 0;
	// The element is closed before endElement is told, and the name handed
	// over is a copy: endElement may open further elements.
	char8 name[kBufferSize];
	if (matches && !skipping)
		std::memcpy (name, open, (size_t)nameLength + 1);
	// Cuts the stack back to where this name began, which removes its terminator as well; open is
	// not used after this.
	openNames.resize ((size_t)openStarts.back ());
	openStarts.pop_back ();
	if (!matches)
	{
		error = kMalformed;
		return;
	}
	// As with start tags, an error already set during the call is kept.
	if (!skipping && !endElement (name, context) && error == kNoError)
		error = kUnexpectedTag;
}

// Hands on the text in pieces: first the token, then what follows it. A call with length 0 marks
// the end of the text.
void FParslow::readText (const char8* token, int32 length, void* context)
{
	if (!skipping)
		characters (token, length, context);
	char8 piece[kBufferSize];
	int32 n = 0;
	uint8 c = 0;
	while (readInside (c))
	{
		if (c == '<')
		{
			uint8 next = 0;
			// A "<" counts as markup when a name or one of these marks follows, so the one in "a <
			// b" stays text. It is put back for the next token.
			if (peekChar (next) && (next == '!' || next == '/' || next == '?' || next == '_' || std::isalpha (next)))
			{
				unreadChar (c);
				break;
			}
		}
		piece[n++] = (char8)c;
		// The piece is filled to its last byte and has no terminator, so receivers have to go by
		// the length.
		if (n == kBufferSize)
		{
			if (!skipping)
				characters (piece, n, context);
			n = 0;
		}
	}
	if (error != kNoError)
		return; // the end of input inside text: the pending piece is dropped
	if (!skipping)
	{
		if (n > 0)
			characters (piece, n, context);
		// Sent even when there was no further piece, so that a receiver which gathers pieces knows
		// the text is complete.
		characters (piece, 0, context);
	}
}

// Borrows a tag to gather the attributes, but nothing is pushed on the stack and startElement is
// not called.
void FParslow::readDeclaration ()
{
	XmlTag& attributes = takeTag ();
	attributes.reset ("", 0);
	char8 token[kBufferSize];
	for (bool open = true; open && error == kNoError;)
	{
		int32 length = kBufferSize;
		switch (nextToken (token, length, true))
		{
		case kBlank: break;
		case kAttribute:
			if (!readAttribute (token, attributes))
				error = kMalformed;
			break;
		case kDeclarationEnd: open = false; break;
		default: error = kMalformed; break;
		}
	}
	if (error == kNoError)
		for (int32 i = 0; i < attributes.count (); i++)
			if (std::strcmp (attributes.nameAt (i), "encoding") == 0 && std::strcmp (attributes.valueAt (i), "utf-8") == 0)
				codePage = 65001;
	giveBackTag (attributes);
}

// After a "-" or "<" inside a comment: reads ahead for the rest of "-->" or
// "<!--"; a byte that does not complete a marker is comment text, and what
// was read ahead is put back.
FParslow::CommentMarker FParslow::readCommentMarker (uint8 c)
{
	// The byte after which the marker is sought has been read already, so the rest is one byte
	// shorter than the marker.
	if (c != '-' && c != '<')
		return kNoMarker;
	const char8* rest = c == '-' ? "->" : "!--";
	uint8 ahead[3];
	for (int32 matched = 0; rest[matched]; matched++)
	{
		ahead[matched] = readChar ();
		if (ahead[matched] != (uint8)rest[matched])
		{
			// For "--->" the first "-" fails at the third dash. Both dashes read ahead are put
			// back, and the next "-" then completes "-->".
			for (int32 i = matched; i >= 0; i--)
				unreadChar (ahead[i]);
			return kNoMarker;
		}
	}
	return c == '-' ? kCloseMarker : kNestMarker;
}

bool FParslow::readInside (uint8& c)
{
	// For places where the input must not end, such as inside text, comments and CDATA; there the
	// end is an error and not just the last token.
	c = readChar ();
	if (c == 0)
		error = kUnexpectedEnd;
	return c != 0;
}

// Reads to the matching "-->". Without collect the text is read and dropped, but nesting and lines
// are followed in the same way.
void FParslow::readComment (void* context, bool collect)
{
	char8 text[kBufferSize];
	int32 n = 0;
	int32 depth = 0;
	auto deliver = [&] (bool isLast) {
		// An empty comment therefore gives no call.
		if (n == 0)
			return;
		text[n] = 0;
		comment (text, context, isLast);
		n = 0;
	};
	uint8 c = 0;
	while (readInside (c))
	{
		if (c == '\r' || c == '\n')
		{
			// Kept as read: a CR LF or LF CR pair stays a pair.
			text[n++] = (char8)c;
			uint8 next = 0;
			if (peekChar (next) && (next == '\r' || next == '\n') && next != c)
				text[n++] = (char8)readChar ();
			line++;
		}
		else
			switch (readCommentMarker (c))
			{
			case kCloseMarker:
				// depth counts the openers met inside. In "<!-- a <!-- b --> c -->" the first
				// closer lowers it from 1 to 0 and the second ends the comment.
				if (depth-- == 0)
				{
					if (collect)
						deliver (true);
					return;
				}
				break;
			case kNestMarker:
				// Here an inner opener ends the text so far as a comment of its own. depth is not
				// raised, so the next closer ends the whole.
				if (collect && (options & kParslowSplitNestedComments))
					deliver (true);
				else
					depth++;
				break;
			case kNoMarker: text[n++] = (char8)c; break;
			}
		// One round can add two bytes for a line break, and the terminator needs a third.
		// Delivering at this mark leaves room for all of them.
		if (n >= kBufferSize - 2)
		{
			if (collect)
				deliver (false);
			n = 0;
		}
	}
}

void FParslow::skipCData ()
{
	// Counts the brackets directly before the current byte, so "]]]>" ends the section too. The
	// content is dropped.
	int32 brackets = 0;
	uint8 c = 0;
	while (readInside (c))
	{
		if (c == '\r' || c == '\n')
			takeLineBreak (c);
		if (c == '>' && brackets >= 2)
			return;
		brackets = c == ']' ? brackets + 1 : 0;
	}
}

void FParslow::skipDoctype ()
{
	// A ">" ends the declaration just outside double quotes and with no bracket open, so those
	// within an internal subset are passed over.
	bool quoted = false;
	int32 subset = 0;
	uint8 c = 0;
	while (readInside (c))
	{
		if (c == '\r' || c == '\n')
			takeLineBreak (c);
		else if (c == '"')
			quoted = !quoted;
		else if (!quoted && c == '[')
			subset++;
		else if (!quoted && c == ']' && subset > 0)
			subset--;
		else if (!quoted && subset == 0 && c == '>')
			return;
	}
}

// ---- texts ----

const char16* FParslow::getErrorText () const
{
	// In the order of the error codes, which start at 1; the two have to be changed together.
	static const char8* const texts[] = {
	    "Xml data malformed!",          "Unexpected tag or invalid attributes!", "Unexpected end of file!",
	    "Not enough actual attributes in tag!", "Unexpected Tag!",
	};
	if (error < 1 || error > 5)
		return emptyWideText;
	return WideLiteralCache::instance ().widen (texts[error - 1]);
}

void FParslow::getLineText (String& out) const
{
	// Lines are counted from 0 inside and shown from 1.
	out.format ("Line %d", line + 1);
	out.toWideString (0);
}

const char8* FParslow::getCurrentElementName () const
{
	// The result points into the stack of names and is good until that changes. In endElement the
	// element has already been closed, so this is its parent's name, or "" for the root.
	int32 length = 0;
	const char8* name = innermostName (length);
	return name ? name : "";
}

int32 FParslow::decodeText (int32 decodeOptions, char8* out, const char8* text, int32 length)
{
	// Drops blanks at the start of the text and of each line. No step writes more than it reads,
	// so an output as large as the input is enough; no terminator is written.
	int32 i = 0, n = 0;
	while (i < length && isBlank ((uint8)text[i]))
		i++;
	while (i < length)
	{
		const uint8 c = (uint8)text[i];
		if (c == '\r' || c == '\n')
		{
			out[n++] = (decodeOptions & kDecodeLineBreaksAsSpace) ? ' ' : '\n';
			i++;
			// The second half of a pair is skipped, so CR LF gives one character and LF LF gives
			// two.
			if (i < length && (text[i] == '\r' || text[i] == '\n') && (uint8)text[i] != c)
				i++;
			while (i < length && isBlank ((uint8)text[i]))
				i++;
			continue;
		}
		if (c == '&' && (decodeOptions & kDecodeReferences))
		{
			int32 j = i + 1;
			// Looks at most 10 bytes ahead for the ";", so a lone "&" in a long text costs little.
			while (j < length && j - (i + 1) < 10 && text[j] != ';' && !isWhite ((uint8)text[j]))
				j++;
			if (j < length && text[j] == ';')
			{
				// Takes the first column of the entity table, unlike attribute values, where an
				// option chooses the column.
				int32 decoded = referenceValue (text + i + 1, j - (i + 1), false);
				bool highByte = false, wide = false;
				if (int32 written = putReference (decoded, out + n, highByte, wide))
				{
					n += written;
					i = j + 1;
					continue;
				}
				// Not a reference we know: copied unchanged.
				while (i <= j)
					out[n++] = text[i++];
				continue;
			}
			if (i == length - 1)
				break; // a trailing "&" is dropped
			out[n++] = text[i++];
			continue;
		}
		out[n++] = (char8)c;
		i++;
	}
	return n;
}

// ---- FPlugParslow ----


namespace {

FUnknown* createPlugParslow ()
{
	return static_cast<IParslow2*> (new FPlugParslow (nullptr, true));
}

// Two records with the same factory, so asking for either id makes the same kind of object.
MetaClass parslowRecord (nullptr, createPlugParslow, IParslow::iid.toTUID (), nullptr, 0);
MetaClass parslow2Record (nullptr, createPlugParslow, IParslow2::iid.toTUID (), nullptr, 0);

} // namespace

tresult FPlugParslow::queryInterface (const TUID _iid, void** obj)
{
	if (FUnknown::iid.equals (_iid) || IParslow::iid.equals (_iid) || IParslow2::iid.equals (_iid))
	{
		// The three ids share one pointer, and the reference added here belongs to the caller.
		addRef ();
		*obj = static_cast<IParslow2*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

uint32 FPlugParslow::addRef ()
{
	return (uint32)(referenceCount.fetch_add (1, std::memory_order_acq_rel) + 1);
}

uint32 FPlugParslow::release ()
{
	// The new count is kept in a local variable because the object may be gone when it is
	// returned.
	int32 count = referenceCount.fetch_sub (1, std::memory_order_acq_rel) - 1;
	if (count == 0)
		delete this;
	return (uint32)count;
}

tresult FPlugParslow::open (FUnknown* newStream, IXmlContentHandler* newHandler)
{
	if (handler)
		return 1;
	handler = newHandler;
	// A stream has to be an FStream underneath; null or another object gives kInvalidArgument.
	auto* object = newStream ? FCast<FStream> (asCmObject (newStream)) : nullptr;
	if (!object)
		return kInvalidArgument;
	setStream (object);
	return kResultOk;
}

tresult FPlugParslow::parse (void* context)
{
	if (!handler)
		return 5;
	return FParslow::parse (context) ? kResultOk : kResultFalse;
}

tresult FPlugParslow::abort (int32 reason)
{
	if (!handler)
		return 5;
	// The loops test the error before the next token, so this takes effect when the running
	// callback returns, in nested parses as well. The next call of parse clears it.
	error = reason == 1 ? kUnexpectedTag : kMalformed;
	return kResultOk;
}

tresult FPlugParslow::getCurrentElementName (const char** name)
{
	*name = FParslow::getCurrentElementName ();
	return kResultOk;
}

tresult FPlugParslow::setWhitespaceIsText (bool state)
{
	options = state ? (options | kParslowWhitespaceIsText) : (options & ~kParslowWhitespaceIsText);
	return kResultOk;
}

tresult FPlugParslow::setStopAfterRoot ()
{
	options |= kParslowStopAfterRoot;
	return kResultOk;
}

tresult FPlugParslow::syncStreamPosition ()
{
	// Puts the stream where parsing really stands, so that another reader can go on from there.
	if (FStream* current = getStream ())
	{
		// With the stream at 1000, 300 bytes left in the block and 2 put back, this seeks to 698.
		// It has to come before setStream, which resets those counts.
		current->seek (current->tell () - countUnconsumed (), 0);
		setStream (current); // drops what was read ahead
	}
	return kResultOk;
}

bool FPlugParslow::startElement (const char8* name, CmArray& attributes, bool isEmpty, void* context)
{
	const int32 count = attributes.size ();
	// The arrays below have a fixed size, so a tag with more attributes is refused, and the parse
	// ends with kUnexpectedTag.
	if (count > kMaxHandlerAttributes || !handler)
		return false;
	const char* names[kMaxHandlerAttributes];
	const char* values[kMaxHandlerAttributes];
	for (int32 i = 0; i < count; i++)
	{
		auto* attribute = static_cast<FXmlAttribute*> (attributes.at (i));
		// The handler gets pointers into the attribute objects, which are reused after the call;
		// it has to copy what it wants to keep.
		names[i] = attribute->name.text8 ();
		values[i] = attribute->value.text8 ();
	}
	return handler->startElement (this, name, count, names, values, isEmpty, context);
}

bool FPlugParslow::endElement (const char8* name, void* context)
{
	// Without a handler the answer is true, since false would stop the parse with an error.
	return !handler || handler->endElement (this, name, context);
}

void FPlugParslow::characters (const char8* text, int32 length, void* context)
{
	// The closing call with length 0 is passed on too, so the handler learns where a text ends.
	if (handler)
		handler->characters (this, text, length, context);
}
