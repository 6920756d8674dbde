// Ranking named objects against a typed search text: the interfaces of the
// string matcher and of the object description lists it matches. Operations
// keep their declared order: modules call them through the table.
#pragma once

#include "core/bitset.h"
#include "core/funknown.h"

/** What the matcher found for one name. */
struct StringMatchResult
{
	enum Kind : int32
	{
		kPrefix = 0,      ///< the name begins with the search text
		kSubstring = 1,   ///< the name contains it
		kApproximate = 2, ///< the name is close to it in edit distance
	};
	int32 kind = kPrefix;
	/** 0 for prefix and substring matches; for approximate ones the edit
	 * distance divided by the number of matched positions. */
	int32 value = 0;
	/** Bit i set when character i of the name took part in the match. */
	BitSet positions;
};

/** One described object: the object, its name and a detail text. */
class IObjectDescription : public FUnknown
{
public:
	/** The object, no reference added (may be null). */
	virtual FUnknown* getObject () = 0;
	virtual const char16* getName () = 0;
	virtual const char16* getDetail () = 0;

	static constexpr FUID iid{0xEFBC3501, 0xF61F4C7B, 0xB1A518C4, 0x7BACC952};

protected:
	~IObjectDescription () = default;
};

/** The candidates of a search. */
class IObjectDescriptionList : public FUnknown
{
public:
	/** Adds a description (the object gets a reference; null texts are
	 * empty); false when the list cannot grow. */
	virtual bool add (FUnknown* object, const char16* name, const char16* detail) = 0;
	virtual void removeAll () = 0;
	virtual int32 count () = 0;
	/** The entry, no reference added; null out of range. */
	virtual IObjectDescription* at (int32 index) = 0;

	static constexpr FUID iid{0xCC440AC5, 0xF1DE450F, 0xAC421669, 0xB21DCC07};

protected:
	~IObjectDescriptionList () = default;
};

/** The accepted candidates, best first. */
class IStringMatchResultList : public FUnknown
{
public:
	virtual int32 count () = 0;
	/** No reference added; null out of range. */
	virtual IObjectDescription* getDescription (int32 index) = 0;
	/** Null out of range. */
	virtual StringMatchResult* getResult (int32 index) = 0;

	static constexpr FUID iid{0x897D53D5, 0xDB8B4232, 0xA2D72FE3, 0xF83ED9B0};

protected:
	~IStringMatchResultList () = default;
};

/** Matches names against one search text, ignoring case. */
class IStringMatcher : public FUnknown
{
public:
	/** True when the text matches; the result (may be null) is written only
	 * then. */
	virtual bool matchText (const char16* text, StringMatchResult* result) = 0;
	/** A new list (one reference for the caller) of the accepted entries: the
	 * prefix and substring matches, or, when there are none, the best
	 * approximate matches; in order of their value, equal values in list
	 * order. */
	virtual IStringMatchResultList* matchDescriptions (IObjectDescriptionList* list) = 0;

	static constexpr FUID iid{0x58EC8290, 0x8C224BF0, 0x85CDD8D3, 0x67EFA7C1};

protected:
	~IStringMatcher () = default;
};

/** A new matcher for the search text (null: empty), one reference for the
 * caller. */
IStringMatcher* createStringMatcher (const char16* searchText);
/** A new, empty description list, one reference for the caller. */
IObjectDescriptionList* createObjectDescriptionList ();
