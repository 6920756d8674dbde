/*
 * Shows one mixer channel's own strip view as the child of a base view and acts as the controller
 * for the skin views inside it. Binding runs in a fixed order: the old content goes, the channel
 * makes a new view, and the strip takes over that view's frame. Later lookups of values, features
 * and objects need the bound channel and come back empty without one.
 */
#include "editors/mixerstrip/pchannelstrip.h"

#include "devices/mixer/pmixerchannel.h"
#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"

#include "core/iptr.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"

#include <string_view>

namespace {

// The outline of a selected channel's strip: the selection blue of the
// editors, 2 pixels.
constexpr uint32 kSelectedOutlineColor = 0xFF4D9CFFu;
constexpr int32 kSelectedOutlineWidth = 2;

} // namespace

MetaClass PChannelStrip::metaClass (
    "PChannelStrip", [] () -> FUnknown* { return static_cast<FObject*> (new PChannelStrip); }, nullptr,
    &UBaseView::metaClass, 0);

PChannelStrip::PChannelStrip (const URect& frame, const char16* name) : UBaseView (frame, 0, name)
{
}

PChannelStrip::PChannelStrip (const PChannelStrip& other) : UBaseView (other), IController (), channel (other.channel)
{
}

tresult PChannelStrip::queryInterface (const TUID _iid, void** obj)
{
	if (IController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	return UBaseView::queryInterface (_iid, obj);
}

bool PChannelStrip::replaceChannel (PDeviceNode* newChannel)
{
	if (newChannel == channel)
		return false;
	channel = newChannel;
	// Only child 0 is the content. After a successful removal its reference is ours to give up; a
	// view that could not be removed is still in use and keeps it.
	if (UView* content = getChildAt (0))
		if (removeView (content))
			content->release ();
	return true;
}

void PChannelStrip::showContent (UView* view)
{
	if (!view)
	{
		setFrame (URect (0, 0, 0, getFrame ().getHeight ()), true);
		return;
	}
	// The frame is read before it changes: a view made at (10, 0, 90, 400) gives the strip that
	// frame and then sits at (0, 0, 80, 400) inside it.
	const URect frame = view->getFrame ();
	setFrame (frame, true);
	view->setFrame (URect (0, 0, frame.getWidth (), frame.getHeight ()), false);
	addView (view);
}

void PChannelStrip::setChannel (PDeviceNode* newChannel)
{
	if (!replaceChannel (newChannel))
		return;
	CmObject* made = channel ? channel->createView (kNormalStripKind) : nullptr;
	auto* view = dynamic_cast<UView*> (made);
	// An object that is no view cannot be shown, so its reference is given up here.
	if (made && !view)
		made->release ();
	showContent (view);
}

bool PChannelStrip::isChannelSelected () const
{
	auto* mixerChannel = dynamic_cast<PMixerChannel*> (channel);
	return mixerChannel && mixerChannel->getSelectedValue ()->getValue () > 0;
}

void PChannelStrip::draw (const URect& area)
{
	UBaseView::draw (area);
	if (!isChannelSelected ())
		return;
	// The selection's outline inside the strip's own frame, over its
	// content.
	UDrawPort port (this);
	port.setPen (UPen (UColor (kSelectedOutlineColor), kSelectedOutlineWidth, false));
	// With a width of 2 the inset is 1: a strip of 80 by 400 gets the rectangle (1, 1, 79, 399).
	const int32 inset = kSelectedOutlineWidth / 2;
	port.frameRect (URect (inset, inset, getWidth () - inset, getHeight () - inset));
}

CmObject* PChannelStrip::createView (CmObject* element, CmObject* description)
{
	return channel ? channel->createSubView (element, description) : nullptr;
}

UValue* PChannelStrip::findValue (const char8* name)
{
	if (!name || !channel)
		return nullptr;
	if (std::string_view (name) == "recordState")
	{
		PStudio* studio = PStudio::current ();
		PDevice* transport = studio ? studio->findDeviceByClass ("TransportDevice") : nullptr;
		return transport ? transport->getParameterValue (kRecordTag) : nullptr;
	}
	return channel->getValueByPath (name);
}

bool PChannelStrip::hasFeature (const char8* name)
{
	if (!channel)
		return false;
	if (channel->queryFeature (name))
		return true;
	// A channel can be its own device; it has already answered above and is not asked twice.
	PDevice* device = channel->getDevice ();
	return device && device != static_cast<PDeviceNode*> (channel) && device->queryFeature (name);
}

FUnknown* PChannelStrip::findObject (const char8* name)
{
	if (!channel)
		return nullptr;
	if (FUnknown* component = channel->getComponentByName (name))
		return component;
	PDevice* device = channel->getDevice ();
	if (!device || device == static_cast<PDeviceNode*> (channel))
		return nullptr;
	return static_cast<IController*> (device)->getObject (name);
}
