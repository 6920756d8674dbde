/*
 * Splits a stored 16-bit text by moving one cursor through it. A nextToken call skips delimiters,
 * copies the run up to the next one into the token buffer and leaves the cursor on that delimiter.
 * The delimiter set comes with the call, so it may change between calls, while equality and order
 * look at the text alone.
 */
#include "objects/cmtokens.h"

#include "core/classfactory.h"

DEFINE_FCLASS (CmTokens, &CmObject::metaClass, 0);

namespace {

bool isDelimiter (char16 c, const char16* delimiters)
{
	if (!delimiters)
		return false;
	for (const char16* d = delimiters; *d; d++)
		if (*d == c)
			return true;
	return false;
}

} // namespace

CmTokens::CmTokens ()
{
	text.toWideString ();
	token.toWideString ();
}

CmTokens::CmTokens (const char16* source) : text (source ? source : u""), lastDelimiter (u'\n')
{
	text.toWideString ();
	token.toWideString ();
}

CmTokens::CmTokens (const CmTokens& other) : CmObject (other)
{
	assign (other);
}

void CmTokens::assign (const CmTokens& other)
{
	if (&other == this)
		return;
	text.assign (other.text);
	// nextToken reads the text through text16, so it must be wide.
	text.toWideString ();
	position = 0;
	token.assign (other.token);
	token.toWideString ();
	lastDelimiter = other.lastDelimiter;
}

const char16* CmTokens::nextToken (const char16* delimiters)
{
	const char16* units = text.text16 ();
	const int32 length = text.length ();
	token.assign (emptyWideText);
	if (position >= length)
	{
		lastDelimiter = 0;
		return token.text16 ();
	}
	while (position < length && isDelimiter (units[position], delimiters))
		position++;
	if (position >= length)
		return token.text16 (); // one more empty token; the next call clears the delimiter
	int32 end = position;
	while (end < length && !isDelimiter (units[end], delimiters))
		end++;
	lastDelimiter = end < length ? units[end] : 0;
	text.extract (position, end - position, token);
	// The cursor stays on the delimiter for the next call to skip: in ",a,,b," the first token
	// ends at 2, the second starts at 4.
	position = end;
	return token.text16 ();
}

bool CmTokens::isEqual (const CmObject* other) const
{
	if (const CmTokens* tokens = FCast<CmTokens> (other))
		return text.isEqual (&tokens->text);
	return CmObject::isEqual (other);
}

int32 CmTokens::compare (const CmObject* other) const
{
	if (const CmTokens* tokens = FCast<CmTokens> (other))
		return text.compare (&tokens->text);
	return CmObject::compare (other);
}
