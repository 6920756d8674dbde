// CmTokens: splits a 16-bit text into tokens separated by any of a set of
// delimiter characters, one token per call.
#pragma once

#include "objects/cmstring.h"

/** Runs of delimiters count as one separator; characters compare exactly.
 * No lock: one thread at a time. */
class CmTokens : public CmObject
{
public:
	DECLARE_CMCLASS (CmTokens, CmObject)

	/** Empty text; the last delimiter is 0. */
	CmTokens ();
	/** A copy of the text, the cursor at its start; the last delimiter is a
	 * line feed, so a loop that takes tokens while it is not 0 runs at least
	 * once. */
	explicit CmTokens (const char16* text);
	/** The other's text from its start again, with its token and last delimiter. */
	CmTokens (const CmTokens& other);
	CmTokens& operator= (const CmTokens& other)
	{
		assign (other);
		return *this;
	}
	void assign (const CmTokens& other);

	/** Back to the start of the text; token and last delimiter stay. */
	void reset () { position = 0; }
	/** The next token (owned by this object, valid until the next call);
	 * empty at the end. delimiters is a zero-terminated set. */
	const char16* nextToken (const char16* delimiters);
	/** The delimiter that ended the last token; 0 when it ran to the end. */
	char16 getLastDelimiter () const { return lastDelimiter; }
	int32 getPosition () const { return position; }
	const CmString& getText () const { return text; }

	/** Equal texts when other is a CmTokens (whatever the positions). */
	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	uint32 hash (uint32 size) const override { return text.hash (size); }

private:
	CmString text;
	int32 position = 0;
	CmString token;
	char16 lastDelimiter = 0;
};
