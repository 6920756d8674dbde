// The popup overlay gadget's helpers. So far only its search filter: the
// gadget finds the first view of a list with it.
#pragma once

#include "objects/cmcontainer.h"

class UPopupOverlayGadget
{
public:
	/** Accepts everything, null included: a search that returns the first
	 * accepted object yields the first object of the list it searches. */
	class FirstAndEverythingFilter : public CmObjectFilter
	{
	public:
		bool matches (CmObject*) const override { return true; }
	};
};
