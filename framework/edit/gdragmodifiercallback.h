// The drag modifier callback of the select tool: what the held modifier
// keys mean to a drag of the selection, from the "Drag & Drop" masks of the
// edit-modifier pool (framework/edit/gtool.h). The drag pack owns it. Main
// thread only.
#pragma once

#include "ui/dnd/udragpack.h"

/** What the held modifiers mean to a drag of the select tool (0: not
 * assigned). */
class GDragModifierCallback : public IModifierCallback
{
public:
	GDragModifierCallback (int32 copy, int32 sharedCopy, int32 constraint)
	: copyModifier (copy), sharedCopyModifier (sharedCopy), constraintModifier (constraint)
	{}

	/** The copy or the shared-copy modifier is assigned and shares a bit
	 * with the modifiers. */
	bool isCopy (int32 modifiers) const;
	/** The constraint modifier is assigned and all its bits are held. */
	bool isConstrained (int32 modifiers) const;

	bool isCopy (int32 modifiers, int32 flags) override { return isCopy (modifiers); }
	bool isConstrain (int32 modifiers) override { return isConstrained (modifiers); }

private:
	int32 copyModifier;
	int32 sharedCopyModifier;
	int32 constraintModifier;
};

