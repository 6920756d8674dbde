#include "values/valueentry.h"

#include "components/hostbehaviour.h"
#include "core/fstring.h"
#include "values/uvalue.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace ValueEntry {

namespace {

std::atomic<int32> told {0};

// Past every whole-number box's range; with a current value of 32 bits no
// operator can overflow 64 bits.
constexpr int64 kLargest = (int64)1 << 31;

} // namespace

void tellRefused (UValue& value, const char16* text, const char16* what, const char16* field, const char16* unit,
                  const char16* hint)
{
	String shown;
	value.toString (shown);
	std::u16string words = u"\u201C";
	words += text ? text : u"";
	words += u"\u201D is no ";
	words += what ? what : u"value";
	words += u": ";
	words += field ? field : u"the value";
	words += u" stays at ";
	words += shown.text16 () ? shown.text16 () : u"";
	words += unit ? unit : u"";
	words += u".";
	if (hint && *hint)
	{
		words += u" ";
		words += hint;
	}
	told++;
	tellHostTransient (words.c_str (), 6000);
}

void tellBlankName (const char16* field, const char16* kept)
{
	std::u16string words = u"A name cannot be blank: ";
	String name (kept ? kept : u"");
	name.trim ();
	if (name.isEmpty ())
	{
		words += u"type a name for ";
		words += field ? field : u"it";
		words += u".";
	}
	else
	{
		words += field ? field : u"it";
		words += u" keeps the name \u201C";
		words += name.text16 ();
		words += u"\u201D.";
	}
	told++;
	tellHostTransient (words.c_str (), 6000);
}

int32 refusedEntriesTold ()
{
	return told.load ();
}

bool isShownText (UValue& value, const char16* text)
{
	String shown;
	value.toString (shown);
	return String (text ? text : u"").compare (shown) == 0;
}

bool readWholeEntry (const char16* text, int32 current, int64& result, bool operators)
{
	std::string copy;
	for (const char16* p = text; p && *p; p++)
	{
		if (*p >= 128)
			return false;
		copy.push_back ((char)*p);
	}
	auto isSpace = [] (char c) { return c == ' ' || c == '\t'; };
	size_t begin = 0, end = copy.size ();
	while (begin < end && isSpace (copy[begin]))
		begin++;
	while (end > begin && isSpace (copy[end - 1]))
		end--;
	char op = 0;
	if (operators && end > begin + 1 && (copy[end - 1] == '+' || copy[end - 1] == '-' || copy[end - 1] == '*' ||
	                        copy[end - 1] == '/'))
	{
		op = copy[--end];
		while (end > begin && isSpace (copy[end - 1]))
			end--;
	}
	size_t at = begin;
	bool negative = false;
	if (at < end && (copy[at] == '-' || copy[at] == '+'))
		negative = copy[at++] == '-';
	if (at == end)
		return false;
	int64 number = 0;
	for (; at < end; at++)
	{
		if (copy[at] < '0' || copy[at] > '9')
			return false;
		number = number * 10 + (copy[at] - '0');
		if (number > kLargest)
			return false;
	}
	if (negative)
		number = -number;
	switch (op)
	{
		case '+': result = current + number; break;
		case '-': result = current - number; break;
		case '*': result = current * number; break;
		case '/':
			if (number == 0)
				return false;
			result = current / number;
			break;
		default: result = number; break;
	}
	return true;
}

} // namespace ValueEntry
