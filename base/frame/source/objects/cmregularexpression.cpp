#include "objects/cmregularexpression.h"

#include "core/fstreamer.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <vector>

DEFINE_FCLASS (CmRegularExpression, &CmObject::metaClass, 0);

namespace {

constexpr char16 kStar = u'*';
constexpr char16 kQuestion = u'?';
constexpr char16 kEscape = u'\\';

int32 textLength (const char16* text)
{
	int32 n = 0;
	while (text[n])
		n++;
	return n;
}

} // namespace

CmRegularExpression::CmRegularExpression (const char16* pattern, bool caseSensitive)
: pattern (pattern ? pattern : u""), caseSensitive (caseSensitive)
{
}

CmRegularExpression::CmRegularExpression (const CmRegularExpression& other)
: CmObject (other), pattern (other.pattern), caseSensitive (other.caseSensitive)
{
}

bool CmRegularExpression::usesWildcards (const char16* text)
{
	if (!text)
		return true;
	for (int32 i = 0; text[i] && text[i + 1]; i++)
		if (text[i] == kStar && text[i + 1] == kStar && (i == 0 || text[i - 1] != kEscape))
			return false;
	return true;
}

bool CmRegularExpression::same (char16 a, char16 b) const
{
	return caseSensitive ? a == b : toLowerChar16 (a) == toLowerChar16 (b);
}

bool CmRegularExpression::match (const char16* text) const
{
	if (!text)
		text = u"";
	const char16* p = pattern.text16 ();
	if (!usesWildcards (p))
		return pattern.compare (ConstString (text), -1, caseSensitive ? 0 : 1) == 0;
	return matchFrom (text, 0);
}

bool CmRegularExpression::matchFrom (const char16* t, int32 start) const
{
	// Whether the pattern from position i on matches the text from position
	// q on, for every q, from the last pattern position back to start: time
	// pattern x text, memory three rows of the text's length, no recursion
	// (a trial of every way each star and question mark could go costs
	// exponential time on patterns of a few characters).
	//   i = n:   the text must be at its end;
	//   "?":     the rest matches here, or after one character;
	//   "*":     at the text's end only as the last pattern character;
	//            otherwise the rest matches at some k >= q before the end,
	//            or one character after such a k;
	//   "\" c:  c literally (a trailing escape matches only the end);
	//   c:       c, then the rest.
	const char16* p = pattern.text16 ();
	const int32 n = pattern.length ();
	const int32 length = textLength (t);
	const size_t row = (size_t)length + 1;
	std::vector<uint8> rows (3 * row);
	uint8* at[3] = {rows.data (), rows.data () + row, rows.data () + 2 * row}; // rows i, i + 1, i + 2
	for (int32 i = n; i >= start; i--)
	{
		uint8* here = at[0];
		const uint8* next = at[1];
		const uint8* afterNext = at[2];
		if (i == n)
			for (int32 q = 0; q <= length; q++)
				here[q] = q == length;
		else if (p[i] == kQuestion)
			for (int32 q = 0; q <= length; q++)
				here[q] = next[q] || (q < length && next[q + 1]);
		else if (p[i] == kStar)
		{
			here[length] = i == n - 1;
			bool any = false;
			for (int32 q = length - 1; q >= 0; q--)
			{
				any = any || next[q] || next[q + 1];
				here[q] = any;
			}
		}
		else if (p[i] == kEscape && i + 1 >= n)
			for (int32 q = 0; q <= length; q++)
				here[q] = q == length;
		else
		{
			const bool escaped = p[i] == kEscape;
			const char16 c = escaped ? p[i + 1] : p[i];
			const uint8* rest = escaped ? afterNext : next;
			for (int32 q = 0; q <= length; q++)
				here[q] = q < length && same (c, t[q]) && rest[q + 1];
		}
		// Rotate: this row becomes i + 1 for the next position back.
		uint8* oldest = at[2];
		at[2] = at[1];
		at[1] = at[0];
		at[0] = oldest;
	}
	return at[1][0] != 0;
}

bool CmRegularExpression::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	return writeStringToArchive (pattern, archive) && stream->writeBool (caseSensitive);
}

bool CmRegularExpression::load (FArchive& archive)
{
	String text;
	if (!readStringFromArchive (text, archive))
		return false;
	bool flag = caseSensitive;
	if (!archive.getStream ()->readBool (flag))
		return false; // a truncated body changes nothing
	pattern.assign (text);
	caseSensitive = flag;
	return true;
}

namespace {

constexpr const char8* kExpressionAttribute = "Expression";
constexpr const char8* kCaseSensitiveAttribute = "CaseSensitive";

} // namespace

bool CmRegularExpression::storeAttributes (FAttributes& attributes)
{
	attributes.setText16 (kExpressionAttribute, pattern.text16 (), true);
	attributes.setInt (kCaseSensitiveAttribute, caseSensitive ? 1 : 0);
	return true;
}

bool CmRegularExpression::loadAttributes (FAttributes& attributes)
{
	String text;
	attributes.getString (kExpressionAttribute, text); // absent: an empty pattern
	pattern.assign (text);
	attributes.getBool (kCaseSensitiveAttribute, caseSensitive);
	return true;
}
