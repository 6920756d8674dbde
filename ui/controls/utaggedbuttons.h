// A row or column of text buttons that report to one target by tag: each
// button has a value of its own with the tag, whose changes go to the
// target. The list holds a reference on every value and lets go of the
// target when it is released (before the target goes). Main thread.
#pragma once

#include "core/ftypes.h"

#include <vector>

class CmObject;
class URect;
class UValue;
class UView;

class UTaggedButtons
{
public:
	UTaggedButtons () = default;
	UTaggedButtons (const UTaggedButtons&) = delete;
	UTaggedButtons& operator= (const UTaggedButtons&) = delete;
	~UTaggedButtons () { release (); }

	/** A text button with the translated title in the parent; its value
	 * has the tag and reports to the target. The value (borrowed). */
	UValue* add (UView* parent, CmObject* target, const URect& rect, const char8* title, int32 tag, uint32 sizeMode);
	/** The value of the tag (borrowed), or null. */
	UValue* find (int32 tag) const;
	/** Whether the object is one of the values. */
	bool contains (const CmObject* object) const;
	/** Detaches every value from the target and lets go of it. */
	void release ();

private:
	std::vector<UValue*> values; ///< counted
};
