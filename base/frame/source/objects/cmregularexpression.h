// CmRegularExpression: a wildcard pattern matched against whole 16-bit texts.
// '*' any run of characters, '?' zero or one character, '\' makes the next
// pattern character literal. A pattern holding an unescaped "**" is no
// wildcard pattern: it is compared with the text as plain text.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

/** Wildcard pattern with a case-sensitivity flag. Matching recurses without
 * memoisation (its cost grows with the stars and question marks). One thread
 * at a time; not for the audio thread. */
class CmRegularExpression : public CmObject
{
public:
	DECLARE_CMCLASS (CmRegularExpression, CmObject)

	/** Empty pattern, case-sensitive. */
	CmRegularExpression () : CmRegularExpression (nullptr, true) {}
	CmRegularExpression (const char16* pattern, bool caseSensitive);
	CmRegularExpression (const CmRegularExpression& other);

	/** Replaces the pattern (null: empty) and the case flag. */
	void assign (const char16* newPattern, bool newCaseSensitive)
	{
		pattern = newPattern ? newPattern : u"";
		caseSensitive = newCaseSensitive;
	}
	/** True when the zero-terminated text matches the whole pattern. */
	bool match (const char16* text) const;
	/** False when text holds "**" whose first star is not escaped. */
	static bool usesWildcards (const char16* text);

	const FString& getPattern () const { return pattern; }
	bool isCaseSensitive () const { return caseSensitive; }

	// CmObject: the pattern as an archive string, then a 16-bit flag.
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "Expression": a copy of the pattern as 16-bit text; "CaseSensitive":
	 * 0 or 1. True. */
	bool storeAttributes (FAttributes& attributes) override;
	/** The pattern from "Expression" (empty when absent or no text), the flag
	 * from "CaseSensitive" (> 0; kept when absent). True. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	bool matchFrom (const char16* text, int32 index) const;
	bool same (char16 a, char16 b) const;

	FString pattern;
	bool caseSensitive;
};
