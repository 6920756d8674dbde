/*
 * Keeps a slot's template content current by replacing it whole: the constructor, a new template
 * name and the slot's messages all end in rebuild (), which reads only slot and templateName.
 */
#include "mixer/aslotview.h"

#include "mixer/aslotfolder.h"

#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

DEFINE_FCLASS (ASlotView, &UView::metaClass, 0);

ASlotView::ASlotView (const URect& frame, ASlot* watched, const char8* name)
: UView (frame), slot (watched), templateName (name ? name : "")
{
	if (slot)
		slot->addDependent (this);
	rebuild ();
}

ASlotView::~ASlotView ()
{
	if (slot)
		slot->removeDependent (this);
}

void ASlotView::setTemplateName (const char8* name)
{
	templateName.assign (name ? name : "");
	rebuild ();
}

void ASlotView::rebuild ()
{
	// Clearing comes before the checks, so a null slot, an empty name or a failed build leaves the
	// view empty at its old frame.
	removeAllViews ();
	if (!slot || templateName.isEmpty ())
		return;
	UBaseView* content = UIWizard::current ().createTemplateView (templateName.text8 (), static_cast<IController*> (slot));
	if (!content)
		return;
	const URect size = content->getFrame ();
	addView (content);
	// Left and top stay: left 10 with a template 80 wide gives right 90.
	URect frame = getFrame ();
	frame.right = frame.left + size.getWidth ();
	frame.bottom = frame.top + size.getHeight ();
	setFrame (frame, false);
}

void ASlotView::updateFrom (CmObject* sender, int32 message)
{
	if (slot && sender == static_cast<CmObject*> (slot))
	{
		if (message == 2)
		{
			// The slot tells its dependents from a copy of its list.
			slot->removeDependent (this);
			// Cleared first, so rebuild () only empties the view and the destructor skips
			// removeDependent ().
			slot = nullptr;
			rebuild ();
			return;
		}
		if (message == ASlotChange::kTapTarget || message == ASlotChange::kPluginAssigned ||
		    message == ASlotChange::kPluginRemoved)
			rebuild ();
		return;
	}
	UView::updateFrom (sender, message);
}
