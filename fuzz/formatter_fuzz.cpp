// The printf-style formatter with templates taken from the input. The input
// is cut into pieces of at most one conversion each, and every piece gets
// arguments of exactly the types its conversion asks for, as the program's
// own calls do.
//
// Input: one mode byte (bit 0 a 16-bit template), one capacity byte, then
// the template's bytes.
#include "fuzzobjects.h"

#include "core/textformat.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace formatter_fuzz {

enum class Arg
{
	kInt,
	kInt64,
	kDouble,
	kLongDouble,
	kText8,
	kText16,
	kPointer,
};

struct Piece
{
	std::string templ;
	int stars = 0;
	Arg arg = Arg::kInt;
};

// Cuts after each conversion and notes what it consumes.
std::vector<Piece> cut (const std::string& text)
{
	std::vector<Piece> pieces;
	Piece piece;
	size_t i = 0;
	while (i < text.size ())
	{
		char c = text[i++];
		piece.templ += c;
		if (c != '%')
			continue;
		while (i < text.size () && std::strchr ("-+ #0", text[i]))
			piece.templ += text[i++];
		for (int part = 0; part < 2; part++)
		{
			if (part == 1)
			{
				if (i >= text.size () || text[i] != '.')
					break;
				piece.templ += text[i++];
			}
			if (i < text.size () && text[i] == '*')
			{
				piece.stars++;
				piece.templ += text[i++];
			}
			else
				while (i < text.size () && text[i] >= '0' && text[i] <= '9' && piece.templ.size () < 200)
					piece.templ += text[i++];
		}
		std::string length;
		while (i < text.size () && std::strchr ("hlqLjzt", text[i]) && length.size () < 2)
			length += text[i++];
		piece.templ += length;
		char conversion = i < text.size () ? text[i++] : 0;
		if (conversion)
			piece.templ += conversion;
		const bool wide = length == "l" || length == "ll" || length == "q" || length == "j" || length == "z" ||
		                  length == "t";
		switch (conversion)
		{
		case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
			piece.arg = wide ? Arg::kInt64 : Arg::kInt;
			break;
		case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
			piece.arg = length == "L" ? Arg::kLongDouble : Arg::kDouble;
			break;
		case 's':
			piece.arg = length == "l" ? Arg::kText16 : Arg::kText8;
			break;
		case 'S':
			piece.arg = Arg::kText16;
			break;
		case 'p':
			piece.arg = Arg::kPointer;
			break;
		default:
			piece.arg = Arg::kInt; // c, C, %, and what the formatter refuses
		}
		pieces.push_back (piece);
		piece = Piece ();
	}
	if (!piece.templ.empty ())
		pieces.push_back (piece);
	return pieces;
}

int32 format8 (char8* out, int32 capacity, const char8* templ, ...)
{
	va_list args;
	va_start (args, templ);
	int32 n = formatText8 (out, capacity, templ, args);
	va_end (args);
	return n;
}

int32 format16 (char16* out, int32 capacity, const char16* templ, ...)
{
	va_list args;
	va_start (args, templ);
	int32 n = formatText16 (out, capacity, templ, args);
	va_end (args);
	return n;
}

// Zero-padded: read as 16-bit text too, it still ends inside the array.
const char8 kText8[16] = "text \xE9\xFF";
const char16 kText16[] = u"wide \u00e9\u4e2d";

// The piece's stars take small ints, then the conversion's argument; extra
// arguments are never read.
template <class Char, class Format>
void formatPiece (Format format, Char* out, int32 capacity, const Char* templ, const Piece& piece, int star)
{
	const Char* text = nullptr;
	if constexpr (sizeof (Char) == 1)
		text = kText8;
	else
		text = kText16;
	const int a = piece.stars > 0 ? star : 0;
	const int b = piece.stars > 1 ? star / 2 : 0;
#define VD_FORMAT_WITH(value)                                                                                          \
	(piece.stars == 0 ? format (out, capacity, templ, value, value)                                                   \
	                  : piece.stars == 1 ? format (out, capacity, templ, a, value, value)                             \
	                                     : format (out, capacity, templ, a, b, value, value))
	switch (piece.arg)
	{
	case Arg::kInt: VD_FORMAT_WITH (-12345); break;
	case Arg::kInt64: VD_FORMAT_WITH ((long long)-1234567890123LL); break;
	case Arg::kDouble: VD_FORMAT_WITH (-1.0e300 / 3); break;
	case Arg::kLongDouble: VD_FORMAT_WITH ((long double)12.5L); break;
	case Arg::kText8: VD_FORMAT_WITH (kText8); break;
	case Arg::kText16: VD_FORMAT_WITH (kText16); break;
	case Arg::kPointer: VD_FORMAT_WITH ((const void*)kText8); break;
	}
#undef VD_FORMAT_WITH
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	const int32 capacity = input.byte ();
	const int star = (int)(int8_t)input.byte ();
	vdfuzz::Bytes bytes = input.rest ();
	std::string text (bytes.begin (), bytes.end ());
	for (char& c : text)
		if (c == 0)
			c = ' ';

	for (const Piece& piece : cut (text))
	{
		if (mode & 1)
		{
			// In a 16-bit template every text argument is 16-bit.
			Piece wide = piece;
			if (wide.arg == Arg::kText8)
				wide.arg = Arg::kText16;
			std::u16string templ (piece.templ.begin (), piece.templ.end ());
			std::vector<char16> out ((size_t)capacity + 1);
			formatPiece<char16> (format16, out.data (), capacity, templ.c_str (), wide, star);
			formatPiece<char16> (format16, nullptr, 0, templ.c_str (), wide, star);
		}
		else
		{
			std::vector<char8> out ((size_t)capacity + 1);
			formatPiece<char8> (format8, out.data (), capacity, piece.templ.c_str (), piece, star);
			formatPiece<char8> (format8, nullptr, 0, piece.templ.c_str (), piece, star);
		}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* templates[] = {"Take %d of %s", "%-8.3f|%+e|%#x|%08lld", "%*.*s and %ls", "%c%C%%%p",
	                           "%hhu %hd %zu %jd %td %qd", "%La %A %G", "%.0f %5S"};
	for (const char* templ : templates)
		for (uint8_t mode : {0, 1})
		{
			vdfuzz::Bytes seed {mode, 64, 6};
			seed.insert (seed.end (), templ, templ + std::strlen (templ));
			seeds.push_back (seed);
		}
}

} // namespace formatter_fuzz

VD_FUZZ_TARGET (formatter, formatter_fuzz::fuzzOne, formatter_fuzz::writeSeeds)
