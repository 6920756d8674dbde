// The view of one slot: the skin template it names, built with the slot's
// controller face and sized to it. It watches the slot and builds again
// when the slot changes (1000), got a device (1006) or is about to lose one
// (1007); when the slot goes (2) it forgets it and stays empty.
//
// Threads: main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/views/uview.h"

class ASlot;

class ASlotView : public UView
{
public:
	DECLARE_CMCLASS (ASlotView, UView)

	/** Watches the slot (not counted: the slot tells it when it goes). */
	ASlotView (const URect& frame = URect (), ASlot* slot = nullptr, const char8* templateName = nullptr);
	~ASlotView () override;

	ASlot* getSlot () const { return slot; }
	const String& getTemplateName () const { return templateName; }
	/** Sets the template and builds again. */
	void setTemplateName (const char8* name);
	/** Every subview goes; with a slot the template's view is built and the
	 * view takes its size. */
	void rebuild ();

	void updateFrom (CmObject* sender, int32 message) override;

private:
	ASlot* slot;
	String templateName;
};
