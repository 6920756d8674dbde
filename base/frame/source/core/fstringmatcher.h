// The classes behind the string matcher interfaces (core/istringmatcher.h).
// Used on the thread that built them (the user interface's); no locks.
#pragma once

#include "core/fobject.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/istringmatcher.h"
#include "objects/isortableptr.h"
#include "objects/tarray.h"

/** Declares the FUnknown operations of a class with one interface face. */
#define VD_FORWARD_UNKNOWN                                                                                             \
	uint32 addRef () override                                                                                          \
	{                                                                                                                  \
		return FObject::addRef ();                                                                                     \
	}                                                                                                                  \
	uint32 release () override                                                                                         \
	{                                                                                                                  \
		return FObject::release ();                                                                                    \
	}                                                                                                                  \
	tresult queryInterface (const TUID _iid, void** obj) override;

class FObjectDescription : public FObject, public IObjectDescription
{
public:
	DECLARE_FCLASS (FObjectDescription, FObject)
	VD_FORWARD_UNKNOWN

	/** Adds a reference to the object (may be null); copies both texts. */
	FObjectDescription (FUnknown* object, const char16* name, const char16* detail);
	~FObjectDescription () override;

	FUnknown* getObject () override { return object; }
	const char16* getName () override;
	const char16* getDetail () override;

private:
	FUnknown* object;
	String name;
	String detail;
};

class FObjectDescriptionList : public FObject, public IObjectDescriptionList
{
public:
	DECLARE_FCLASS (FObjectDescriptionList, FObject)
	VD_FORWARD_UNKNOWN

	bool add (FUnknown* object, const char16* name, const char16* detail) override;
	void removeAll () override { entries.removeAll (); }
	int32 count () override { return entries.count (); }
	IObjectDescription* at (int32 index) override;

private:
	TArray<IPtr<FObjectDescription>> entries{0, 10};
};

/** One accepted candidate: its description and what the matcher found. */
class FStringMatchItem : public FObject
{
public:
	DECLARE_FCLASS (FStringMatchItem, FObject)

	FStringMatchItem (IObjectDescription* description, const StringMatchResult& result);
	~FStringMatchItem () override;

	IObjectDescription* description;
	StringMatchResult result;
};

class FStringMatchList : public FObject, public IStringMatchResultList
{
public:
	DECLARE_FCLASS (FStringMatchList, FObject)
	VD_FORWARD_UNKNOWN

	/** By value, smaller first. */
	static int32 compareByMatchingDistance (const FStringMatchItem* a, const FStringMatchItem* b);

	int32 count () override { return items.count (); }
	IObjectDescription* getDescription (int32 index) override;
	StringMatchResult* getResult (int32 index) override;

	/** Adds in order of value, behind the items of equal value. */
	bool add (FStringMatchItem* item) { return items.add (Item (item)); }
	/** Removes the approximate matches: all of them, or only those whose
	 * value is above the limit. */
	void removeApproximate (bool all, int32 limit);

private:
	using Item = ISortablePtr<FStringMatchItem, compareByMatchingDistance>;
	TOrderedArray<Item> items{0, 10};
};

class FStringMatcher : public FObject, public IStringMatcher
{
public:
	DECLARE_FCLASS (FStringMatcher, FObject)
	VD_FORWARD_UNKNOWN

	explicit FStringMatcher (const char16* searchText);

	bool matchText (const char16* text, StringMatchResult* result) override;
	IStringMatchResultList* matchDescriptions (IObjectDescriptionList* list) override;

	/** Edit distances at or above this never match approximately. */
	static constexpr int32 kDistanceLimit = 10;
	/** An approximate match needs at least this many matched positions. */
	static constexpr int32 kMinimumPositions = 3;

private:
	String search;

	/** The edit distance of the name from the search text (case ignored);
	 * positions gets every name position whose character occurs in the
	 * search text. */
	int32 editDistance (const ConstString& name, BitSet& positions) const;
};

#undef VD_FORWARD_UNKNOWN
