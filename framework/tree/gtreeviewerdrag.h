// The copy and constraint rule of drags started in a tree viewer
// (framework/tree/gtreeviewerbase.h): a modifier set counts only when it is
// exactly the viewer's set, not when it merely contains it, so option with
// shift is no copy. The drag pack owns it and asks it only when the pack
// allows copying at all. Main thread only.
#pragma once

#include "ui/dnd/udragpack.h"

class GTreeViewerModifierCallback : public IModifierCallback
{
public:
	/** Option (2) copies; no modifier at all constrains. */
	explicit GTreeViewerModifierCallback (int32 copyModifiers = 2, int32 constrainModifiers = 0)
	: copyModifiers (copyModifiers), constrainModifiers (constrainModifiers)
	{
	}

	bool isCopy (int32 modifiers) const { return modifiers == copyModifiers; }
	bool isConstrained (int32 modifiers) const { return modifiers == constrainModifiers; }

	//--- IModifierCallback
	bool isCopy (int32 modifiers, int32 packFlags) override { return isCopy (modifiers); }
	bool isConstrain (int32 modifiers) override { return isConstrained (modifiers); }

	int32 copyModifiers;
	int32 constrainModifiers;
};
