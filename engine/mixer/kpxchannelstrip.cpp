/*
 * Shows a mixer channel through a skin template: each accepted channel change builds a new view
 * from the template name set at construction, with the strip as its controller.
 */
#include "engine/mixer/kpxchannelstrip.h"

#include "ui/skins/uiwizard.h"

// Two FUnknown faces: the record makes the object through its view face.
MetaClass KPXChannelStrip::metaClass (
    "KPXChannelStrip", [] () -> FUnknown* { return static_cast<FObject*> (new KPXChannelStrip); }, nullptr,
    &PChannelStrip::metaClass, 0);

KPXChannelStrip::KPXChannelStrip (const char8* name) : templateName (name ? name : kNormalTemplate)
{
}

void KPXChannelStrip::setChannel (PDeviceNode* newChannel)
{
	if (!replaceChannel (newChannel))
		return;
	// Tests the member after the replacement; without a channel no view is created and null is
	// passed on.
	showContent (channel ? UIWizard::current ().createTemplateView (templateName.c_str (), static_cast<IController*> (this))
	                     : nullptr);
}
