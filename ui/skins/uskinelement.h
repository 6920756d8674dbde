// What the view builder hands a controller for a skin element: a text
// object holding the element's name (what controllers compare against)
// that also leads to the element's node and the description it belongs to.
// The node and description are borrowed: the object is meant for the call
// it is handed to. USkinPropertyList carries the properties of an element
// in a view's attribute list. Main thread.
#pragma once

#include "objects/cmstring.h"

class FTagNode;
class UIDescription;
class UPropertyCollection;

class USkinElement : public CmString
{
public:
	DECLARE_CMCLASS (USkinElement, CmString)

	USkinElement () = default;
	/** The name is the node's name as it stands now (the builder substitutes
	 * variables in it first). */
	USkinElement (FTagNode* node, UIDescription* description);
	USkinElement (const USkinElement& other) = default;

	FTagNode* getNode () const { return node; }
	UIDescription* getDescription () const { return description; }

	/** The node of an element handed to a controller; null for any other
	 * object. */
	static FTagNode* nodeOf (CmObject* element);
	/** The size of a view element's node, each edge kept within a million
	 * pixels; zeros for anything else. */
	static void rectOf (CmObject* element, int32 rect[4]);

private:
	FTagNode* node = nullptr;
	UIDescription* description = nullptr;
};

/** The active properties of a view's element, kept in the view's attribute
 * "PropertyCollection" (owned by it). */
class USkinPropertyList : public CmObject
{
public:
	DECLARE_CMCLASS (USkinPropertyList, CmObject)

	USkinPropertyList ();
	USkinPropertyList (const USkinPropertyList& other);
	~USkinPropertyList () override;

	UPropertyCollection& getCollection () { return *collection; }
	const char8* getValue (const char8* name) const;

	static constexpr const char8* kAttribute = "PropertyCollection";

private:
	UPropertyCollection* collection;
};
