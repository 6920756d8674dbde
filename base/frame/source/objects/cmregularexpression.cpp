#include "objects/cmregularexpression.h"

#include "core/fstreamer.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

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

bool CmRegularExpression::matchFrom (const char16* t, int32 i) const
{
	const char16* p = pattern.text16 ();
	const int32 n = pattern.length ();
	int32 j = 0;
	for (;;)
	{
		if (i >= n)
			return t[j] == 0;
		if (p[i] == kQuestion)
			return matchFrom (t + j, i + 1) || (t[j] != 0 && matchFrom (t + j + 1, i + 1));
		if (p[i] == kStar)
		{
			if (t[j] == 0 && i == n - 1)
				return true;
			// The star stands for a run up to k; the rest must match after it,
			// with the star also acting as a zero-or-one character at k.
			const int32 length = textLength (t);
			for (int32 k = j; k < length; k++)
				if (matchFrom (t + k, i + 1) || matchFrom (t + k + 1, i + 1))
					return true;
			return false;
		}
		if (p[i] == kEscape)
		{
			i++;
			if (i >= n)
				return t[j] == 0; // a trailing escape matches only the end
		}
		if (t[j] == 0 || !same (p[i], t[j]))
			return false;
		i++;
		j++;
	}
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
