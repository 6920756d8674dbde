#include "live/meterbridgeview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixerdevice.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxexportchannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/uvalue.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <cstdio>
#include <vector>

MetaClass MixerChannelView::metaClass (
    "MixerChannelView", [] () -> FUnknown* { return static_cast<CmObject*> (new MixerChannelView); }, nullptr,
    &UView::metaClass, 0);
MetaClass MeterBridgeView::metaClass (
    "MeterBridgeView", [] () -> FUnknown* { return static_cast<CmObject*> (new MeterBridgeView); }, nullptr,
    &UView::metaClass, 0);

namespace {

/** Named colours of the bridge's drawing. */
constexpr int32 kMeterBridgeHighlightColor = 9; // 0xFF787878
constexpr int32 kMeterBridgeIndexTextColor = 7; // 0xFFA0A0A0
constexpr int32 kMeterBridgeDividerColor = 11;  // 0xFF505050
constexpr uint32 kMeterBridgeDividerAlpha = 0xB3; // 70 % opacity
constexpr int32 kMeterBridgeIndexFont = 3;
/** The strip numbers start this far inside their strip: at the strip's
 * very edge the first number's ink met the bridge's left border (the
 * main window's edge), which cut it to a sliver. */
constexpr int32 kMeterBridgeIndexInset = 4;

bool meterBridgeIsIOChannel (PMixerChannel* channel)
{
	Kpx::IIOChannel* io = nullptr;
	if (channel->queryInterface (Kpx::IIOChannel::iid.toTUID (), reinterpret_cast<void**> (&io)) != kResultOk || !io)
		return false;
	io->release ();
	return true;
}

/** The bridge shows the channels the engineer records and mixes. An export
 * puts channels of its own into the mixer for as long as it renders (the
 * carrier to its bus, a downmix): they are no one's track, so they get no
 * strip, and the tracks' strips keep their width and names meanwhile. */
bool meterBridgeShows (PMixerChannel* channel)
{
	if (meterBridgeIsIOChannel (channel))
		return false;
	return !FCast<KPXExportChannel> (channel) && !FCast<KPXDownmixExportChannel> (channel);
}

} // namespace

//------------------------------------------------------------------------
// MixerChannelView

MixerChannelView::MixerChannelView (const URect& frame, PMixerChannel* channel, int32 origWidth)
: UView (frame), channel (channel), origWidth (origWidth)
{
	if (channel)
		channel->addRef ();
	setInt (kOrigWidth, origWidth);
}

MixerChannelView::MixerChannelView (const MixerChannelView& other)
: UView (other), channel (other.channel), origWidth (other.origWidth)
{
	if (channel)
		channel->addRef ();
}

MixerChannelView::~MixerChannelView ()
{
	if (channel)
		channel->release ();
}

//------------------------------------------------------------------------
// MeterBridgeView

MeterBridgeView::MeterBridgeView (const URect& frame, PMixerDevice* mixer, CmObject* receiver,
                                  const char8* contentTemplate, int32 minContentWidth, int32 indexBorder,
                                  bool indexBorderTop)
: UView (frame),
  mixer (mixer),
  receiver (receiver),
  contentTemplate (contentTemplate ? contentTemplate : ""),
  minContentWidth (minContentWidth),
  indexBorder (std::max (indexBorder, 0)),
  indexBorderTop (indexBorderTop)
{
	if (mixer)
	{
		mixer->addRef ();
		mixer->addDependent (this);
	}
	if (receiver)
		receiver->addRef ();
	setFlag (kOwnContextClicks, true);
	setFlag (kWantsAncestorSize, true);
}

MeterBridgeView::MeterBridgeView (const MeterBridgeView& other)
: UView (other),
  mixer (other.mixer),
  receiver (other.receiver),
  contentTemplate (other.contentTemplate),
  minContentWidth (other.minContentWidth),
  indexBorder (other.indexBorder),
  indexBorderTop (other.indexBorderTop)
{
	if (mixer)
	{
		mixer->addRef ();
		mixer->addDependent (this);
	}
	if (receiver)
		receiver->addRef ();
}

MeterBridgeView::~MeterBridgeView ()
{
	if (pending != kNothingPending)
		if (UController* controller = UController::instance ())
			controller->removeIdleClient (this);
	if (mixer)
	{
		mixer->removeDependent (this);
		mixer->release ();
	}
	if (receiver)
		receiver->release ();
}

MixerChannelView* MeterBridgeView::getStrip (int32 index) const
{
	return FCast<MixerChannelView> (getChildAt (index));
}

bool MeterBridgeView::attached (UView* newParent)
{
	const bool result = UView::attached (newParent);
	syncStrips ();
	return result;
}

void MeterBridgeView::updateFrom (CmObject* sender, int32 message)
{
	if (!mixer || sender != static_cast<CmObject*> (mixer))
		return;
	// Long operations (tracks made for ports, a save) change the mixer many
	// times over while the controller is busy: the bridge waits for the
	// first idle step after them and syncs once.
	if (UController* controller = UController::instance (); controller && controller->isModalBlocked ())
	{
		holdBack (message == kSelectionChanged ? kRepaintPending : kSyncPending);
		return;
	}
	if (message == kSelectionChanged)
	{
		invalidate ();
		return;
	}
	syncStrips ();
}

void MeterBridgeView::holdBack (int32 what)
{
	if (pending == kNothingPending)
		if (UController* controller = UController::instance ())
			controller->addIdleClient (this);
	pending = std::max (pending, what);
}

int32 MeterBridgeView::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle") || pending == kNothingPending)
		return UView::handleMessage (message);
	UController* controller = UController::instance ();
	if (controller && controller->isModalBlocked ())
		return 1;
	const int32 what = std::exchange (pending, kNothingPending);
	if (controller)
		controller->removeIdleClient (this);
	if (what == kSyncPending)
		syncStrips ();
	else
		invalidate ();
	return 1;
}

void MeterBridgeView::syncStrips ()
{
	UWindow* window = getWindow ();
	if (!isAttached () || !window || !mixer)
		return;
	const bool wasCollecting = window->isCollectingUpdates ();
	window->collectUpdates (true);

	// The strips there are, by channel (the first one of a channel counts).
	std::unordered_map<PMixerChannel*, MixerChannelView*> existing;
	existing.reserve (getChildren ().size ());
	for (UView* child : getChildren ())
		if (auto* strip = FCast<MixerChannelView> (child); strip && strip->getChannel ())
			existing.emplace (strip->getChannel (), strip);

	const int32 stripTop = indexBorderTop ? indexBorder : 0;
	const int32 stripBottom = indexBorderTop ? getHeight () : getHeight () - indexBorder;
	std::vector<MixerChannelView*> order; // not owning: reused ones stay children, new ones have no parent yet
	order.reserve (size_t (mixer->countChannels ()));
	for (int32 i = 0; i < mixer->countChannels (); i++)
	{
		PMixerChannel* channel = mixer->getChannel (i);
		if (!channel || !meterBridgeShows (channel))
			continue;
		if (auto found = existing.find (channel); found != existing.end ())
		{
			MixerChannelView* strip = found->second;
			existing.erase (found); // a channel listed twice gets a second strip
			if (strip->getOrigWidth () > 0 && strip->getOrigWidth () != strip->getFrame ().getWidth ())
			{
				URect frame (strip->getFrame ());
				frame.right = frame.left + strip->getOrigWidth ();
				strip->setFrame (frame, false);
			}
			order.push_back (strip);
			continue;
		}
		IController* controller = nullptr;
		channel->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&controller));
		UBaseView* content = UIWizard::current ().createTemplateView (contentTemplate.text8 (), controller);
		if (controller)
			controller->release ();
		if (!content)
			continue;
		URect contentFrame (content->getFrame ());
		const int32 width = contentFrame.getWidth ();
		content->setFrame (URect (contentFrame.left, 0, contentFrame.left + width, stripBottom - stripTop), true);
		// Its width follows fitStrips, its height the bridge's (a scroll bar
		// below coming or going changes it after the strips are built).
		content->setSizeMode (kAttachLeft | kAttachRight | kAttachTop | kAttachBottom);
		auto* strip = new MixerChannelView (URect (0, stripTop, width, stripBottom), channel, width);
		strip->setSizeMode (kAttachTop | kAttachBottom);
		strip->addView (content);
		order.push_back (strip);
	}

	// Strips of channels that went (and any other child) go; the others are
	// put into the new order, moving only those out of place, so a channel
	// added at the end builds and links one strip and touches no other.
	const std::unordered_set<UView*> kept (order.begin (), order.end ());
	for (UView* child : std::vector<UView*> (getChildren ()))
	{
		if (kept.count (child))
			continue;
		removeView (child);
		child->release ();
	}
	int32 x = 0;
	for (size_t i = 0; i < order.size (); i++)
	{
		MixerChannelView* strip = order[i];
		const URect& frame = strip->getFrame ();
		const int32 width = frame.getWidth ();
		const URect placed (x, frame.top, x + width, frame.bottom);
		if (!frame.equals (placed))
			strip->setFrame (placed, true);
		if (getChildAt (int32 (i)) != strip)
		{
			if (strip->getParent () == this)
				removeView (strip); // its reference comes back for the insert
			insertView (int32 (i), strip);
		}
		x += width;
	}
	fitStrips ();
	window->collectUpdates (wasCollecting);
}

void MeterBridgeView::fitStrips ()
{
	const int32 count = countChildren ();
	if (count == 0)
		return;
	UView* parentView = getParent ();
	if (minContentWidth > 0 && parentView)
	{
		MixerChannelView* first = getStrip (0);
		const int32 templateWidth = first ? first->getOrigWidth () : 0;
		const int32 share = parentView->getWidth () / count;
		const int32 width = std::min (templateWidth, std::max (minContentWidth, share));
		int32 x = 0;
		for (UView* child : std::vector<UView*> (getChildren ()))
		{
			const URect& frame = child->getFrame ();
			child->setFrame (URect (x, frame.top, x + width, frame.bottom), true);
			x += width;
		}
	}
	sizeToFit (0, indexBorderTop ? 0 : indexBorder);
	// The strips span the bridge's height less the band. sizeToFit holds
	// the bridge's layout while it sets the bridge's frame, and a scroll
	// view whose bar goes or comes then (the strips' width now fits, or no
	// longer) gives the bridge the bar's room or takes it within that call:
	// the strips follow here.
	const int32 top = indexBorderTop ? indexBorder : 0;
	const int32 bottom = indexBorderTop ? getHeight () : getHeight () - indexBorder;
	if (bottom > top)
		for (UView* child : std::vector<UView*> (getChildren ()))
		{
			const URect& frame = child->getFrame ();
			if (frame.top != top || frame.bottom != bottom)
				child->setFrame (URect (frame.left, top, frame.right, bottom), true);
		}
	// The strips redraw their own frames only; their numbers and dividers
	// in the band move with them (a strip added keeps the bridge's width
	// when the strips share it), so the band is drawn again as well.
	if (indexBorder > 0)
		invalidateRect (indexBand ());
}

URect MeterBridgeView::indexBand () const
{
	if (indexBorderTop)
		return URect (0, 0, getWidth (), indexBorder);
	return URect (0, getHeight () - indexBorder, getWidth (), getHeight ());
}

void MeterBridgeView::draw (const URect& area)
{
	{
		UDrawPort port (this);
		port.setBrush (UBrush (kMeterBridgeHighlightColor));
		for (UView* child : getChildren ())
		{
			auto* strip = FCast<MixerChannelView> (child);
			if (!strip || !strip->getChannel () || !child->getFrame ().intersects (area))
				continue;
			if (strip->getChannel ()->getSelectedValue ()->getValue () <= 0)
				continue;
			URect highlight (child->getFrame ());
			highlight.top -= 1;
			highlight.bottom += 1;
			port.drawRect (highlight);
		}
	}
	UView::draw (area);
	if (indexBorder <= 0 || countChildren () == 0 || !indexBand ().intersects (area))
		return;
	UDrawPort port (this);
	if (UScheme* scheme = getScheme ())
	{
		UFont font (scheme->getFont (kMeterBridgeIndexFont));
		font.setColor (UColor (kMeterBridgeIndexTextColor));
		port.setFont (font);
	}
	const uint32 divider = (UColor::getNamedColor (kMeterBridgeDividerColor) & 0x00FFFFFF) | (kMeterBridgeDividerAlpha << 24);
	port.setPen (UPen (UColor (divider), 2, false));
	const int32 baseline = indexBorderTop ? indexBorder - 1 : getHeight () - 1;
	int32 number = 0;
	for (UView* child : getChildren ())
	{
		number++;
		if (number % 8 != 1 || !child->getFrame ().intersects (area))
			continue;
		const int32 x = child->getFrame ().left;
		port.moveTo (UPoint (x - 1, 0));
		port.lineTo (UPoint (x - 1, getHeight ()));
		String text;
		text.format ("%d", number);
		port.drawStringAt (text.text16 (), UPoint (x + kMeterBridgeIndexInset, baseline));
	}
}

MixerChannelView* MeterBridgeView::stripAt (const UPoint& where) const
{
	const auto& children = getChildren ();
	for (auto it = children.rbegin (); it != children.rend (); ++it)
		if ((*it)->isShown () && (*it)->getFrame ().contains (where))
			return FCast<MixerChannelView> (*it);
	return nullptr;
}

void MeterBridgeView::sendSelect (PMixerChannel* channel)
{
	auto message = adoptPtr (new FMessage (kSelectChannel));
	message->setObject ("Channel", channel, false);
	receiver->handleMessage (message.get ());
}

bool MeterBridgeView::onMouseDown (const UPoint& where)
{
	if (!receiver)
		return true;
	UController* controller = UController::instance ();
	const uint16 buttons = static_cast<uint16> (getMouseButtons ());
	const int32 modifiers = controller ? controller->getModifiers () : 0;
	const bool secondary =
	    (buttons & kRightButton) != 0 || ((buttons & kLeftButton) != 0 && (modifiers & kControlModifier) != 0);
	if (secondary)
	{
		if (KPXMixerDevice* mixerDevice = KPXMixerDevice::getInstance ())
			mixerDevice->resetMeters (true, true);
		return true;
	}
	// A strip's fader takes its own drags; the rest of the strip selects.
	if (UView* under = findViewAt (where, true); under && under->isTypeOf ("USlider"))
		return UView::onMouseDown (where);
	trackSelection (where);
	return true;
}

void MeterBridgeView::trackSelection (const UPoint& where)
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = getWindow ();
	UWindow* previous = desktop ? desktop->getActiveWindow () : nullptr;
	if (window && previous != window)
		window->activateWindow ();

	URect area (0, 0, getWidth (), getHeight ());
	if (indexBorderTop)
		area.top += indexBorder;
	else
		area.bottom -= indexBorder;
	area.left += 1;
	area.right -= 1;
	area.top += 3;
	area.bottom -= 3;
	auto clamp = [&area] (UPoint p) {
		p.x = std::clamp (p.x, area.left, std::max (area.left, area.right));
		p.y = std::clamp (p.y, area.top, std::max (area.top, area.bottom));
		return p;
	};

	UController* controller = UController::instance ();
	PMixerChannel* remembered = nullptr;
	UPoint point = clamp (where);
	while (true)
	{
		if (MixerChannelView* strip = stripAt (point); strip && strip->getChannel () && strip->getChannel () != remembered)
		{
			remembered = strip->getChannel ();
			sendSelect (remembered);
		}
		UPoint now;
		if (getMousePosition (now))
			point = clamp (now);
		if (getMouseButtons () == 0 || !controller)
			break;
		controller->trackStep ();
	}
	if (window && previous && previous != window)
		previous->activateWindow ();
}

void MeterBridgeView::getTooltip (String& text) const
{
	UPoint where;
	if (!getMousePosition (where))
	{
		text = String ();
		return;
	}
	getTooltipAt (text, where);
}

void MeterBridgeView::getTooltipAt (String& text, const UPoint& where) const
{
	text = String ();
	MixerChannelView* strip = stripAt (where);
	PMixerChannel* channel = strip ? strip->getChannel () : nullptr;
	if (!channel)
		return;
	const String& name = channel->getDisplayName ();
	UValue* index = channel->getValueByPath ("mixerIndex");
	if (index && index->isEnabled ())
	{
		text.format ("%d - ", index->getValue ());
		text.append (name);
	}
	else
		text = name;
}
