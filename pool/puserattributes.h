// User attribute definitions of media: a title, an ID that names the
// definition for good ("UserAttr<ID>" is its media attribute key) and a value
// type. The pool keeps a copy of the set from the settings. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmarray.h"

class PUserAttribute : public CmObject
{
	DECLARE_CMCLASS (PUserAttribute, CmObject)
public:
	enum Type : int32
	{
		kText = 0,
		kNumber = 1,
		kCheckMark = 2,
	};

	PUserAttribute () = default;
	PUserAttribute (const char16* title, int32 type);
	PUserAttribute (const PUserAttribute& other) = default;

	/** Title (archive string), ID and type (int32). */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** "Title", "ID", "Type"; an absent key leaves its value. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** "UserAttr%d" with the ID. */
	static String makeKey (int32 id);
	String getKey () const { return makeKey (id); }
	/** "Text", "Number", "Check Mark"; empty for any other type. */
	static const char* getTypeName (int32 type);

	String title;
	int32 id = 0;
	int32 type = kText;
};

class PUserAttributes : public CmObject
{
	DECLARE_CMCLASS (PUserAttributes, CmObject)
public:
	PUserAttributes ();
	/** Clones every definition; keeps the last ID. */
	PUserAttributes (const PUserAttributes& other);

	/** The array's own form, then the last ID. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** One sub-set per definition in the list "Attributes", then "LastID".
	 * Loading appends. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	int32 count () const { return attributes.size (); }
	PUserAttribute* at (int32 index) const;
	/** Makes the title unique, gives the next ID and appends (the set takes
	 * the reference). */
	void add (PUserAttribute* attribute);
	PUserAttribute* addNew ();
	bool removeAt (int32 index);
	void assign (const PUserAttributes& other);
	/** Takes newTitle (when given); an empty title becomes "Attr-1"; a
	 * title another definition has gets a "-<n>" ending until none has. */
	void makeTitleUnique (PUserAttribute& attribute, const char16* newTitle);
	int32 getLastId () const { return lastId; }

private:
	CmArray attributes {10};
	int32 lastId = 0;
};
