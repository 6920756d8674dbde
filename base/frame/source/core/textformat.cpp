// printf-style formatting of our own, generic in the width of template and
// output. Floating-point digits come from std::to_chars, which ignores the
// process locale.
#include "core/textformat.h"
#include "core/textcodec.h"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace {

// Formats a printf-style template in two passes. formatGeneric first parses the whole template
// without touching the arguments, then walks it again, fetching arguments and sending the pieces
// through the emit functions into a Sink. The Sink keeps counting past its capacity, so the answer
// is the full length of the text even when the output is cut or null. Capacity leaves out the
// terminator: finish may write at out[capacity], so the buffer needs capacity + 1 units.
template <typename C>
struct Sink
{
	C* out;
	int32 capacity;
	// Wider than the int32 result, so that many wide fields can add up without overflow;
	// formatGeneric clamps it at the end.
	int64 total = 0;

	void put (uint32 c)
	{
		if (out && total < capacity)
			out[total] = (C)c;
		total++;
	}
	void repeat (uint32 c, int32 n)
	{
		for (int32 i = 0; i < n; i++)
			put (c);
	}
	void finish ()
	{
		if (out)
			out[total < capacity ? total : capacity] = 0;
	}
};

// Holds one parsed conversion. formatGeneric makes a fresh one for each '%', because parseSpec
// sets fields but does not reset them.
struct Spec
{
	bool left = false, plus = false, space = false, alt = false, zero = false;
	int32 width = 0;
	// -1 means no precision was given, which differs from 0: zero prints as "0" with %d but as
	// nothing with %.0d.
	int32 precision = -1;
	enum Length
	{
		kNone,
		kChar,
		kShort,
		kLong,
		kLongLong,
		kLongDouble,
		kIntMax,
		kSize,
		kPtrDiff
	} length = kNone;
	char conversion = 0;
	// The stars are merely noted while parsing, as the checking pass has no arguments to read;
	// formatGeneric fetches the values in the second pass.
	bool widthStar = false;
	bool precisionStar = false;
};

// Reads one conversion after its '%'; p is left on the conversion character.
// False for a conversion we refuse (%n and unknown ones, absurd widths).
template <typename C>
bool parseSpec (const C*& p, Spec& spec)
{
	// Flags may come in any order and repeat. Leading zeros are taken here as the flag, so "%05d"
	// gives zero and a width of 5.
	for (;; p++)
	{
		if (*p == '-')
			spec.left = true;
		else if (*p == '+')
			spec.plus = true;
		else if (*p == ' ')
			spec.space = true;
		else if (*p == '#')
			spec.alt = true;
		else if (*p == '0')
			spec.zero = true;
		else
			break;
	}
	if (*p == '*')
		spec.widthStar = true, p++;
	else
		while (*p >= '0' && *p <= '9')
		{
			// Checking after each digit keeps the product small: at most 100000 * 10 + 9, far from
			// overflowing an int32.
			spec.width = spec.width * 10 + (int32)(*p++ - '0');
			if (spec.width > 100000)
				return false;
		}
	if (*p == '.')
	{
		p++;
		// A point without digits means precision 0, not the default.
		spec.precision = 0;
		if (*p == '*')
			spec.precisionStar = true, p++;
		else
			while (*p >= '0' && *p <= '9')
			{
				spec.precision = spec.precision * 10 + (int32)(*p++ - '0');
				if (spec.precision > 100000)
					return false;
			}
	}
	switch (*p)
	{
	case 'h':
		if (p[1] == 'h')
			spec.length = Spec::kChar, p++;
		else
			spec.length = Spec::kShort;
		p++;
		break;
	case 'l':
		if (p[1] == 'l')
			spec.length = Spec::kLongLong, p++;
		else
			spec.length = Spec::kLong;
		p++;
		break;
	case 'q': spec.length = Spec::kLongLong, p++; break;
	case 'L': spec.length = Spec::kLongDouble, p++; break;
	case 'j': spec.length = Spec::kIntMax, p++; break;
	case 'z': spec.length = Spec::kSize, p++; break;
	case 't': spec.length = Spec::kPtrDiff, p++; break;
	default: break;
	}
	uint32 conversion = (uint32)(std::make_unsigned_t<C>)*p;
	// The test for 0 has to come first, because strchr also finds the terminator of its string; it
	// refuses a template that ends after '%'. The test against 0x80 keeps wide characters from
	// being narrowed into a valid letter.
	if (conversion == 0 || conversion >= 0x80 || !std::strchr ("%diuoxXpfFeEgGaAcCsS", (int)conversion))
		return false;
	spec.conversion = (char)conversion;
	return true;
}

// Pads a piece made of a prefix (sign, 0x) and a body to the width.
template <typename C>
void emitPadded (Sink<C>& sink, const Spec& spec, const char* prefix, int32 prefixLength, const char* body,
                 int32 bodyLength, int32 zeroDigits, bool zeroPadAllowed)
{
	int32 size = prefixLength + zeroDigits + bodyLength;
	int32 pad = spec.width > size ? spec.width - size : 0;
	// Zero padding goes between prefix and body, and '-' overrides it. "%+06d" of 42 has size 3
	// and pad 3, giving "+00042".
	if (spec.zero && !spec.left && zeroPadAllowed)
	{
		zeroDigits += pad;
		pad = 0;
	}
	if (!spec.left)
		sink.repeat (' ', pad);
	for (int32 i = 0; i < prefixLength; i++)
		sink.put ((uint8)prefix[i]);
	sink.repeat ('0', zeroDigits);
	for (int32 i = 0; i < bodyLength; i++)
		sink.put ((uint8)body[i]);
	if (spec.left)
		sink.repeat (' ', pad);
}

template <typename C>
void emitInteger (Sink<C>& sink, const Spec& spec, uint64 magnitude, bool negative, bool isSigned)
{
	// 64 bits take at most 22 digits, in octal, so 32 are enough.
	char digits[32];
	int32 n = 0;
	uint32 base = 10;
	const char* alphabet = "0123456789abcdef";
	if (spec.conversion == 'o')
		base = 8;
	else if (spec.conversion == 'x' || spec.conversion == 'p')
		base = 16;
	else if (spec.conversion == 'X')
		base = 16, alphabet = "0123456789ABCDEF";
	uint64 v = magnitude;
	while (v != 0)
	{
		// Digits come out lowest first and are reversed into body below.
		digits[n++] = alphabet[v % base];
		v /= base;
	}
	if (n == 0 && spec.precision != 0)
		digits[n++] = '0';
	char body[32];
	for (int32 i = 0; i < n; i++)
		body[i] = digits[n - 1 - i];

	char prefix[4];
	int32 prefixLength = 0;
	if (isSigned)
	{
		if (negative)
			prefix[prefixLength++] = '-';
		else if (spec.plus)
			prefix[prefixLength++] = '+';
		else if (spec.space)
			prefix[prefixLength++] = ' ';
	}
	// '#' adds no 0x to a zero value, but %p shows it even for a null pointer.
	if ((spec.alt && magnitude != 0 && base == 16) || spec.conversion == 'p')
	{
		prefix[prefixLength++] = '0';
		prefix[prefixLength++] = spec.conversion == 'X' ? 'X' : 'x';
	}
	// Precision is the least number of digits: "%.5d" of 42 adds three zeros.
	int32 zeroDigits = spec.precision > n ? spec.precision - n : 0;
	// For octal, '#' means a leading zero, added unless one is there already: 8 gives "010", while
	// 0 stays "0".
	if (spec.alt && base == 8 && zeroDigits == 0 && (n == 0 || body[0] != '0'))
		zeroDigits = 1;
	// A given precision turns off the zero flag, so the width is then filled with spaces.
	emitPadded (sink, spec, prefix, prefixLength, body, n, zeroDigits, spec.precision < 0);
}

template <typename C>
void emitFloat (Sink<C>& sink, const Spec& spec, double value)
{
	char text[1100]; // the longest fixed form: 309 digits, the point and 700 decimals
	char conversion = spec.conversion;
	bool upper = conversion >= 'A' && conversion <= 'Z';
	char lower = (char)(upper ? conversion - 'A' + 'a' : conversion);
	// signbit also catches negative zero, which a comparison with 0 would miss.
	bool negative = std::signbit (value);
	double magnitude = negative ? -value : value;
	bool finite = std::isfinite (value);
	int32 precision = spec.precision;
	std::to_chars_result r;
	char* end = text + sizeof (text);
	if (!finite)
	{
		const char* word = std::isnan (value) ? "nan" : "inf";
		std::memcpy (text, word, 3);
		r = {text + 3, std::errc ()}; // the check below reads the code too
	}
	else if (lower == 'f')
	{
		if (precision < 0)
			precision = 6;
		// The cap keeps the longest result, 309 + 1 + 700 characters, within text.
		if (precision > 700)
			precision = 700;
		r = std::to_chars (text, end, magnitude, std::chars_format::fixed, precision);
	}
	else if (lower == 'e')
	{
		if (precision < 0)
			precision = 6;
		if (precision > 700)
			precision = 700;
		r = std::to_chars (text, end, magnitude, std::chars_format::scientific, precision);
	}
	else if (lower == 'g')
	{
		if (precision < 0)
			precision = 6;
		if (precision == 0)
			precision = 1;
		if (precision > 700)
			precision = 700;
		r = std::to_chars (text, end, magnitude, std::chars_format::general, precision);
	}
	else // 'a'
	{
		// Without a precision, to_chars writes the shortest hex form that gives back the exact
		// value. It writes no 0x; that is added to the prefix below.
		if (precision < 0)
			r = std::to_chars (text, end, magnitude, std::chars_format::hex);
		else
			r = std::to_chars (text, end, magnitude, std::chars_format::hex, precision > 700 ? 700 : precision);
	}
	// After a failed conversion the text counts as empty, leaving just sign, prefix and padding.
	if (r.ec != std::errc ())
		r.ptr = text;
	int32 n = (int32)(r.ptr - text);
	if (spec.alt && finite && lower != 'a' && std::memchr (text, '.', (size_t)n) == nullptr && n < (int32)sizeof (text))
	{
		// '#' keeps the decimal point: insert it before an exponent.
		char* e = (char*)std::memchr (text, 'e', (size_t)n);
		// "%#.0e" of 100 gives "1e+02"; the point goes in at index 1, making "1.e+02".
		int32 at = e ? (int32)(e - text) : n;
		std::memmove (text + at + 1, text + at, (size_t)(n - at));
		text[at] = '.';
		n++;
	}
	if (upper)
		for (int32 i = 0; i < n; i++)
			if (text[i] >= 'a' && text[i] <= 'z')
				text[i] = (char)(text[i] - 'a' + 'A');

	char prefix[4];
	int32 prefixLength = 0;
	if (negative)
		prefix[prefixLength++] = '-';
	else if (spec.plus)
		prefix[prefixLength++] = '+';
	else if (spec.space)
		prefix[prefixLength++] = ' ';
	if (lower == 'a' && finite)
	{
		prefix[prefixLength++] = '0';
		prefix[prefixLength++] = upper ? 'X' : 'x';
	}
	// Infinity and NaN are padded with spaces even under the zero flag, so no zeros run into the
	// word.
	emitPadded (sink, spec, prefix, prefixLength, text, n, 0, finite);
}

template <typename C, typename S>
void emitText (Sink<C>& sink, const Spec& spec, const S* text, int32 n)
{
	// For text the precision is a maximum, and padding uses spaces whatever the zero flag says.
	if (spec.precision >= 0 && n > spec.precision)
		n = spec.precision;
	int32 pad = spec.width > n ? spec.width - n : 0;
	if (!spec.left)
		sink.repeat (' ', pad);
	for (int32 i = 0; i < n; i++)
		sink.put ((uint32)(std::make_unsigned_t<S>)text[i]);
	if (spec.left)
		sink.repeat (' ', pad);
}

// The length of a text argument; with a precision the text need not be
// terminated beyond it.
template <typename S>
int32 lengthOf (const S* text, int32 precision = -1)
{
	int32 n = 0;
	// The precision test must come before text[n], or a text without a terminator would be read
	// past its limit.
	while ((precision < 0 || n < precision) && text[n])
		n++;
	return n;
}

// Answers -1 for a null template, a negative capacity or a refused conversion, with the output
// left untouched.
template <typename C>
int32 formatGeneric (C* out, int32 capacity, const C* templ, va_list argsIn)
{
	if (!templ || capacity < 0)
		return -1;
	if (!out)
		capacity = 0;
	constexpr bool wideTemplate = sizeof (C) == 2;
	Sink<C> sink {out, capacity};
	// Check the whole template first, so that a refused one writes nothing.
	for (const C* p = templ; *p; p++)
	{
		if (*p != '%')
			continue;
		p++;
		Spec spec;
		if (!parseSpec (p, spec))
			return -1;
	}
	va_list args;
	// Working on a copy leaves argsIn where it was.
	va_copy (args, argsIn);
	for (const C* p = templ; *p; p++)
	{
		if (*p != '%')
		{
			sink.put ((uint32)(std::make_unsigned_t<C>)*p);
			continue;
		}
		p++;
		Spec spec;
		// The result can be ignored, since the first pass accepted this same conversion.
		parseSpec (p, spec);
		if (spec.widthStar)
		{
			// Arguments are fetched in the order width, precision, value; another order would
			// misread the list. A negative width means left-aligned, and INT32_MIN becomes 0
			// because its negation does not fit an int.
			int w = va_arg (args, int);
			if (w < 0)
				spec.left = true, w = w == INT32_MIN ? 0 : -w;
			spec.width = w > 100000 ? 100000 : w;
		}
		if (spec.precisionStar)
		{
			int prec = va_arg (args, int);
			// A negative precision counts as none given.
			spec.precision = prec < 0 ? -1 : (prec > 100000 ? 100000 : prec);
		}
		switch (spec.conversion)
		{
		case '%': sink.put ('%'); break;
		case 'd':
		case 'i': {
			int64 v;
			switch (spec.length)
			{
			// char and short arrive promoted to int, so they are fetched as int and then cut to
			// their own width.
			case Spec::kChar: v = (signed char)va_arg (args, int); break;
			case Spec::kShort: v = (short)va_arg (args, int); break;
			case Spec::kLong: v = va_arg (args, long); break;
			case Spec::kLongLong: v = va_arg (args, long long); break;
			case Spec::kIntMax: v = va_arg (args, intmax_t); break;
			case Spec::kSize: v = va_arg (args, ssize_t); break;
			case Spec::kPtrDiff: v = va_arg (args, ptrdiff_t); break;
			default: v = va_arg (args, int); break;
			}
			// Subtracting in unsigned arithmetic also works for the lowest int64, whose magnitude
			// has no signed form.
			uint64 magnitude = v < 0 ? (uint64)0 - (uint64)v : (uint64)v;
			emitInteger (sink, spec, magnitude, v < 0, true);
			break;
		}
		case 'u':
		case 'o':
		case 'x':
		case 'X': {
			uint64 v;
			switch (spec.length)
			{
			case Spec::kChar: v = (unsigned char)va_arg (args, unsigned); break;
			case Spec::kShort: v = (unsigned short)va_arg (args, unsigned); break;
			case Spec::kLong: v = va_arg (args, unsigned long); break;
			case Spec::kLongLong: v = va_arg (args, unsigned long long); break;
			case Spec::kIntMax: v = va_arg (args, uintmax_t); break;
			case Spec::kSize: v = va_arg (args, size_t); break;
			case Spec::kPtrDiff: v = (uint64)va_arg (args, ptrdiff_t); break;
			default: v = va_arg (args, unsigned); break;
			}
			emitInteger (sink, spec, v, false, false);
			break;
		}
		case 'p': {
			Spec pointerSpec = spec;
			pointerSpec.alt = true;
			emitInteger (sink, pointerSpec, (uint64)(uintptr_t)va_arg (args, void*), false, false);
			break;
		}
		case 'f':
		case 'F':
		case 'e':
		case 'E':
		case 'g':
		case 'G':
		case 'a':
		case 'A': {
			// A long double must be fetched as its own type to keep the argument list in step; its
			// digits are then those of the nearest double.
			double v = spec.length == Spec::kLongDouble ? (double)va_arg (args, long double) : va_arg (args, double);
			emitFloat (sink, spec, v);
			break;
		}
		case 'c':
		case 'C': {
			uint32 c = (uint32)va_arg (args, int);
			if (wideTemplate || spec.conversion == 'C' || spec.length == Spec::kLong)
				c &= 0xFFFF;
			else
				c &= 0xFF;
			// In 8-bit output a 16-bit character from 0x100 up is replaced, not cut to its low
			// byte.
			if (!wideTemplate && c >= 0x100)
				c = '?';
			C one[1] = {(C)c};
			emitText (sink, spec, one, 1);
			break;
		}
		case 's':
		case 'S': {
			// In a 16-bit template %s takes 16-bit text whatever the length letter; in an 8-bit
			// one it takes that only as %S or %ls.
			bool wideArgument = wideTemplate || spec.conversion == 'S' || spec.length == Spec::kLong;
			if (wideArgument)
			{
				const char16* text = va_arg (args, const char16*);
				if (!text)
					text = u"(null)";
				if (wideTemplate)
					emitText (sink, spec, text, lengthOf (text, spec.precision));
				else
				{
					// Narrowed with the default code page for an 8-bit output.
					int32 n = lengthOf (text, spec.precision);
					int32 size = maxEncodedSize (defaultMultiByteEncoding (), n);
					char8* narrow = (char8*)std::malloc ((size_t)size + 1);
					// If memory or the encoding fails, this argument adds nothing, not even its
					// padding, and formatting goes on with the next one.
					int32 written = narrow ? encodeText (defaultMultiByteEncoding (), text, n, narrow, size, '?') : -1;
					if (written >= 0)
						emitText (sink, spec, narrow, written);
					std::free (narrow);
				}
			}
			else
			{
				const char8* text = va_arg (args, const char8*);
				if (!text)
					text = "(null)";
				emitText (sink, spec, text, lengthOf (text, spec.precision));
			}
			break;
		}
		default: break;
		}
	}
	va_end (args);
	sink.finish ();
	// The full length is clamped to what the int32 answer can hold.
	return sink.total > INT32_MAX ? INT32_MAX : (int32)sink.total;
}

} // namespace

int32 formatText8 (char8* out, int32 capacity, const char8* templ, va_list args)
{
	return formatGeneric<char8> (out, capacity, templ, args);
}

int32 formatText16 (char16* out, int32 capacity, const char16* templ, va_list args)
{
	return formatGeneric<char16> (out, capacity, templ, args);
}
