/*
 * Keeps a row of channel strips in step with a mixer device. The list of shown channels, the
 * window's dependency on each of them and the strips in the row belong together, and addStrip and
 * removeStrip change all three. Messages from the mixer and the channels arrive in updateFrom,
 * which rebuilds the row, redraws it or takes out one strip; after strips come or go,
 * fitSizeLimits adapts the window's width. Clicks and link commands go the other way, into the
 * mixer's selection and links.
 */
#include "editors/mixer/pmixerwindow.h"

#include "editors/mixerstrip/pchannelstrip.h"
#include "devices/mixer/pmixerdevice.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"

#include <algorithm>

DEFINE_FCLASS (PMixerWindow, &UBaseView::metaClass, 0);

namespace {

constexpr uint64 kScrollStyle = 0x1081;
constexpr uint32 kFollowParent = 0xF00;

// Both parts must match: "Link Channels" in the category "Edit" is not the mixer's command.
bool actionIs (const GAction& action, const char8* category, const char8* name)
{
	return action.getCategory ().compare (ConstString (category)) == 0 &&
	       action.getName ().compare (ConstString (name)) == 0;
}

} // namespace

PMixerWindow::PMixerWindow (const URect& frame, int32 windowType, PMixerDevice* mixer, bool scrollable)
: UBaseView (frame, 0, nullptr), mixer (mixer)
{
	initWindowType (windowType);
	if (mixer)
		mixer->addDependent (this);
	row = new URowColumn (URect (0, 0, frame.getWidth (), frame.getHeight ()), URowColumn::kHorizontal);
	if (scrollable)
	{
		scroller = new UScrollView (URect (0, 0, frame.getWidth (), frame.getHeight ()), kScrollStyle, row, 0);
		scroller->setSizeMode (kFollowParent);
		addView (scroller);
	}
	else
		addView (row);
}

// The members keep their null defaults, so a copy has neither row nor mixer; the tests for null in
// the methods below cover this case.
PMixerWindow::PMixerWindow (const PMixerWindow& other) : UBaseView (other)
{
}

PMixerWindow::~PMixerWindow ()
{
	// The channels may outlive the window and would otherwise go on notifying a destroyed object.
	for (PMixerChannel* channel : shown)
		channel->removeDependent (this);
	shown.clear ();
	if (mixer)
		mixer->removeDependent (this);
}

PMixerChannel* PMixerWindow::getShownChannel (int32 index) const
{
	return index >= 0 && index < countShownChannels () ? shown[size_t (index)] : nullptr;
}

bool PMixerWindow::accepts (PMixerChannel* channel) const
{
	return !channelFilter || channelFilter->accepts (channel);
}

PChannelStrip* PMixerWindow::createStrip (PMixerChannel* channel)
{
	CmObject* view = channel->createView (PChannelStrip::kNormalStripKind);
	if (auto* strip = dynamic_cast<PChannelStrip*> (view))
		return strip;
	// A view that is no strip is not wanted, and the reference createView gave is dropped here.
	if (view)
		view->release ();
	return nullptr;
}

PChannelStrip* PMixerWindow::findStripOf (PMixerChannel* channel) const
{
	if (!row)
		return nullptr;
	for (UView* child : row->getChildren ())
		if (auto* strip = dynamic_cast<PChannelStrip*> (child); strip && strip->getChannel () == channel)
			return strip;
	return nullptr;
}

// The channel must not be shown yet, which rebuildStrips checks beforehand: a second call would
// list it twice and add a second strip.
bool PMixerWindow::addStrip (PMixerChannel* channel)
{
	if (!channel || !row || !accepts (channel))
		return false;
	PChannelStrip* strip = createStrip (channel);
	if (!strip)
		return false;
	channel->addDependent (this);
	// Before the first channel of a greater order: equal orders keep their
	// arrival order.
	auto place = std::find_if (shown.begin (), shown.end (),
	                           [&] (PMixerChannel* other) { return other->getOrder () > channel->getOrder (); });
	// Taken before the insert, which invalidates the iterator. With orders 5 and 5 shown, a
	// channel of order 1 gets index 0 and another of order 5 gets index 2.
	const auto index = static_cast<int32> (place - shown.begin ());
	shown.insert (place, channel);
	strip->setChannel (channel);
	row->insertViewAt (strip, std::min (index, row->countChildren ()));
	return true;
}

bool PMixerWindow::removeStrip (PMixerChannel* channel)
{
	if (!channel)
		return false;
	// The dependency and the list entry go even if no strip is found; the result speaks only of
	// the strip.
	channel->removeDependent (this);
	shown.erase (std::remove (shown.begin (), shown.end (), channel), shown.end ());
	PChannelStrip* strip = findStripOf (channel);
	if (!strip || !row->removeView (strip))
		return false;
	// A strip taken out of the row still carries a reference, which ends here. The keep pass in
	// rebuildStrips passes that reference back to the row instead.
	strip->release ();
	return true;
}

// Works in passes: strips to keep leave the row, the strips left behind are dropped, the kept ones
// return and missing channels get new strips. With C, A and B shown, B now rejected and D new in
// the mixer, C and A keep their strips, B loses its own and D gets one.
void PMixerWindow::rebuildStrips ()
{
	if (!mixer || !row)
		return;
	UWindow* window = getWindow ();
	const bool wasCollecting = window && window->isCollectingUpdates ();
	if (window)
		window->collectUpdates (true);
	const bool wasSuspended = row->hasFlag (UView::kLayoutSuspended);
	row->setFlag (UView::kLayoutSuspended, true);

	// Keep pass: the strips of channels still shown come out of the row, in
	// device order; a strip the filter now rejects stays to be removed.
	std::vector<PChannelStrip*> kept;
	for (int32 i = 0; i < mixer->countChannels (); i++)
	{
		PMixerChannel* channel = mixer->getChannel (i);
		PChannelStrip* strip = findStripOf (channel);
		if (strip && accepts (channel) && row->removeView (strip))
			kept.push_back (strip);
	}
	bool changed = false;
	for (;;)
	{
		// Searched afresh each time, since every removal changes the list of children.
		auto& children = row->getChildren ();
		auto it = std::find_if (children.begin (), children.end (),
		                        [] (UView* child) { return dynamic_cast<PChannelStrip*> (child) != nullptr; });
		if (it == children.end ())
			break;
		auto* strip = static_cast<PChannelStrip*> (*it);
		auto* channel = dynamic_cast<PMixerChannel*> (strip->getChannel ());
		if (!channel || !removeStrip (channel))
		{
			// A strip of no shown channel: it goes all the same.
			row->removeView (strip);
			strip->release ();
		}
		changed = true;
	}
	// No strip is left in the row now, so the kept ones take the places from 0 on.
	for (size_t i = 0; i < kept.size (); i++)
		row->insertViewAt (kept[i], static_cast<int32> (i));
	for (int32 i = 0; i < mixer->countChannels (); i++)
	{
		PMixerChannel* channel = mixer->getChannel (i);
		// addStrip stands first in the condition, so that an earlier change cannot short-circuit
		// it away.
		if (std::find (shown.begin (), shown.end (), channel) == shown.end ())
			changed = addStrip (channel) || changed;
	}
	// The former state returns rather than plain false, so a caller that had suspended the layout
	// finds it still suspended.
	row->setFlag (UView::kLayoutSuspended, wasSuspended);
	if (changed)
	{
		row->layout ();
		fitSizeLimits ();
	}
	if (window)
		window->collectUpdates (wasCollecting);
}

void PMixerWindow::fitSizeLimits ()
{
	if (!row)
		return;
	UView* outer = scroller ? static_cast<UView*> (scroller) : row;
	row->layout ();
	row->sizeToFit (0, 0);
	const int32 left = outer->getFrame ().left;
	const int32 height = getHeight ();
	// Equal top and bottom fix the height. Strips of 40, 30 and 50 allow a width of 120, and 90
	// once the middle one goes. The width is read before fitRowToScroller, which may stretch the
	// row beyond its strips.
	setSizeLimits (URect (left, height, left + row->getFrame ().getWidth (), height));
	fitRowToScroller ();
}

// Strips of 120 in a visible width of 400 give a row of 400; strips of 600 give 600 and something
// to scroll.
void PMixerWindow::fitRowToScroller ()
{
	if (!row || !scroller || row->countChildren () == 0)
		return;
	// The scroller stretches its target to the container when a bar goes,
	// and nothing shrinks it back when the container narrows again: the
	// row would keep a bar's width to scroll through, or, stretched over a
	// bar that came, end short of the window.
	const int32 wanted = std::max (stripsWidth (), scroller->getVisibleWidth ());
	URect frame (row->getFrame ());
	if (frame.getWidth () != wanted)
	{
		frame.right = frame.left + wanted;
		row->setFrame (frame, true);
	}
	// The ranges as well: a frame set on the row itself passes the
	// scroller by.
	scroller->updateScrollBars ();
}

int32 PMixerWindow::stripsWidth () const
{
	int32 strips = 0;
	// Right edges as the layout left them, not a sum of widths, so the row must be laid out before
	// this is asked.
	if (row)
		for (UView* child : row->getChildren ())
			strips = std::max (strips, int32 (child->getFrame ().right));
	return strips;
}

void PMixerWindow::clientSizeChanged (const URect& oldClient)
{
	// The base goes first, so that the visible width is read after its handling of the new size.
	UBaseView::clientSizeChanged (oldClient);
	fitRowToScroller ();
}

// A strip's frame is relative to its parent, so the offsets of all parents below the given view
// are added. In a row whose left is -30, a strip from 40 to 70 is tested as 10 to 40. The right
// edge is exclusive, and the first strip hit wins.
PChannelStrip* PMixerWindow::findStripAt (UView* view, const UPoint& point) const
{
	if (!view)
		return nullptr;
	CmArray strips;
	view->collectViewsOfClass ("PChannelStrip", strips, true);
	for (int32 i = 0; i < strips.size (); i++)
	{
		auto* strip = static_cast<PChannelStrip*> (strips.at (i));
		Rect frame (strip->getFrame ());
		for (UView* up = strip->getParent (); up && up != view; up = up->getParent ())
		{
			const URect& outer = up->getFrame ();
			frame = Rect (frame.left + outer.left, frame.top + outer.top, frame.right + outer.left,
			              frame.bottom + outer.top);
		}
		if (frame.contains (point))
			return strip;
	}
	return nullptr;
}

// Refers to the window's own list without copying it, so it may live no longer than that list;
// onMouseDown keeps it on the stack for one call.
struct PMixerWindow::ShownList : IMixerSelectionList
{
	const std::vector<PMixerChannel*>& channels;
	explicit ShownList (const std::vector<PMixerChannel*>& channels) : channels (channels) {}
	PMixerChannel* getChannelAt (int32 index) override
	{
		return index >= 0 && size_t (index) < channels.size () ? channels[size_t (index)] : nullptr;
	}
};

bool PMixerWindow::onMouseDown (const UPoint& where)
{
	// The base is asked first, so a control that takes the click prevents a selection.
	if (UBaseView::onMouseDown (where))
		return true;
	PMixerChannel* channel = findChannelAt (this, where);
	if (!channel)
		return false;
	UController* controller = UController::instance ();
	const int32 mode = selectionModeFromModifiers (controller ? controller->getModifiers () : 0);
	ShownList list (shown);
	// Mode 3 toggles: it asks for the opposite of the channel's present state, while the other
	// modes always select. With all of A, B and C selected, a Command click on B leaves A and C,
	// and a second one brings B back.
	selectMixerChannel (channel, mode != 3 || !channel->isSelected (), mode, &list);
	return true;
}

PMixerChannel* PMixerWindow::findChannelAt (UView* view, const UPoint& point) const
{
	PChannelStrip* strip = findStripAt (view, point);
	// Null as well for a strip whose node is no mixer channel.
	return strip ? dynamic_cast<PMixerChannel*> (strip->getChannel ()) : nullptr;
}

void PMixerWindow::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	// Messages of the mixer end in this block and are never taken for those of a channel.
	if (sender == static_cast<CmObject*> (mixer))
	{
		if (message == kChanged)
			rebuildStrips ();
		else if (message == PMixerDevice::kSelectionChanged && row)
			for (UView* strip : row->getChildren ())
				strip->invalidate ();
		return;
	}
	if (message != kDestroyed && message != 3)
		return;
	// A channel that goes tells it from its base's destructor, where it is
	// no PMixerChannel any more: it is found by its address among the shown.
	auto found = std::find_if (shown.begin (), shown.end (),
	                           [sender] (PMixerChannel* shownChannel) { return static_cast<CmObject*> (shownChannel) == sender; });
	if (found == shown.end ())
		return;
	PMixerChannel* channel = *found;
	if (mixer)
		mixer->updateFrom (sender, message);
	removeStrip (channel);
	// Only the limits need fitting, since the other strips stay in place; there is no full
	// rebuild.
	fitSizeLimits ();
}

int32 PMixerWindow::handleMessage (FMessage* message)
{
	if (message && (message->hasId ("Interpret") || message->hasId ("CanInterpret")))
	{
		GAction* action = FCast<GAction> (message->getCmObject ("Action"));
		if (!action)
			return 0;
		const bool link = actionIs (*action, "Mixer", "Link Channels");
		// Other actions are answered with 0 at once and do not reach the base class.
		if (!link && !actionIs (*action, "Mixer", "Unlink Channels"))
			return 0;
		// "CanInterpret" gets its 1 without any action and whatever is selected; only "Interpret"
		// changes links. Linking needs a second selected channel, which is index 1.
		if (message->hasId ("Interpret") && mixer)
		{
			// Nothing to link or to dissolve is told, not passed over in
			// silence (a cancelled link dialog says nothing).
			const bool twoSelected = mixer->getSelectedChannel (1) != nullptr;
			const char8* why = nullptr;
			if (link && !twoSelected)
				why = "Select two or more channels to link them";
			else if (link)
				mixer->linkChannels ();
			else if (mixer->unlinkChannels () == 0)
				why = "None of the selected channels is linked";
			if (UController* ui = UController::instance (); ui && why)
				UController::postPopupMessage (ui, getTranslatedLiteral (why), 2200);
		}
		return 1;
	}
	return UBaseView::handleMessage (message);
}
