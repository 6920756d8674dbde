// The track-zoom button of a track list: its menu turns a choice into one of
// the track list's "Zoom" commands or switches the snapping of track heights.
#include "editors/tracklist/ptracklist.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "ui/controls/uswitch.h"
#include "ui/controls/uupdownbox.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"

#include <algorithm>

namespace {

// One text serves two ends: the menu shows the command translated, while a choice sends it on
// untranslated as the name of a "Zoom" action. The tag joins the two, so tags must differ from
// each other and from kSnapTag.
struct TrackZoomItem
{
	int32 tag;
	const char8* command;
};

/** The menu's zoom commands in their order ("Zoom Tracks Full" comes before
 * the track counts). */
constexpr TrackZoomItem kTrackZoomItems[] = {
    {1234, "Zoom Tracks 1 Row"}, {1235, "Zoom Tracks 2 Rows"}, {1236, "Zoom Tracks 3 Rows"},
    {1237, "Zoom Tracks 4 Rows"}, {1238, "Zoom Tracks N Rows"}, {1243, "Zoom Tracks Full"},
    {1239, "Zoom 4 Tracks"},      {1240, "Zoom 8 Tracks"},      {1241, "Zoom N Tracks"},
    {1242, "Zoom Tracks Minimal"},
};

} // namespace

PTrackControlMemory::PTrackControlMemory (const URect& rect, PTrackList* theList)
: UView (rect, u"TrackControlMemory"), list (sharePtr (theList))
{
	const int32 width = rect.getWidth ();
	const int32 height = rect.getHeight ();
	UBitmap* bitmap = nullptr;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		bitmap = skin->getBitmap ("bmTrackControlOptions");
	auto press = adoptPtr (new UIntValue (0, 1));
	// The value targets this view, so a press arrives in updateFrom, which knows it by that
	// target.
	press->setTarget (this, 0, false);
	UControl* control = nullptr;
	if (bitmap)
	{
		// One of the bitmap's two frames high, at the bottom.
		const int32 top = std::max (0, height - bitmap->getHeight () / 2);
		control = new USwitch (URect (0, top, width, height), press.get (), bitmap, 4);
	}
	else
	{
		// Without a bitmap the arrow box is a square as wide as the view: for 16 by 40 its top is
		// 24. A view lower than it is wide starts at 0 and gives the box its whole height.
		const int32 top = std::max (0, height - width);
		control = new UUpDownBox (URect (0, top, width, height), UUpDownBox::kDown, press.get (), nullptr);
	}
	control->setSizeMode (0xE00);
	addView (control);
}

PTrackControlMemory::PTrackControlMemory (const PTrackControlMemory& other) : UView (other), list (other.list)
{
}

UMenu* PTrackControlMemory::buildMenu ()
{
	auto* menu = new UMenu;
	for (const TrackZoomItem& item : kTrackZoomItems)
		menu->appendItem (getTranslatedLiteral (item.command), item.tag, this);
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	if (UMenuItem* snap = menu->appendItem (getTranslatedLiteral ("Snap Track Heights"), kSnapTag, this))
		snap->setChecked (list && list->isSnapped ());
	return menu;
}

void PTrackControlMemory::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || value->getTargetObject () != this)
		return UView::updateFrom (sender, message);
	// A press brings a value other than 0; the return to 0 must not open the menu again.
	if (value->getValue () == 0)
		return;
	// The menu opens at the view's lower left corner, given in screen coordinates.
	UPoint point (0, getFrame ().getHeight ());
	localToScreen (point);
	auto menu = IPtr<UMenu>::adopt (buildMenu ());
	menu->popup (point);
}

int32 PTrackControlMemory::handleMessage (FMessage* message)
{
	// Its items ask before the menu shows them: they act on the track list,
	// without one they stay grey.
	if (message && message->hasId ("MenuCanSelect"))
		return list ? 1 : 0;
	if (!message || !message->hasId ("MenuSelect") || !list)
		return 1;
	const int64 tag = message->getInt ("Tag");
	if (tag == kSnapTag)
	{
		// The new state is read once, before the loop: the button's own list may be in the
		// collection, and asking it again after its switch would turn the lists after it the other
		// way.
		const bool snapped = !list->isSnapped ();
		PTrackListCollection* lists = getRootTrackLists (list->getRoot ());
		if (lists && lists->countLists () > 0)
			for (int32 i = 0; i < lists->countLists (); i++)
				lists->getList (i)->setSnapped (snapped);
		else
			list->setSnapped (snapped);
		return 1;
	}
	// A tag that is not in the table matches nothing and is still answered with 1.
	for (const TrackZoomItem& item : kTrackZoomItems)
		if (item.tag == tag)
		{
			// The list gets the choice wrapped, as an action inside an "Interpret" message; both
			// objects live until its handleMessage has returned.
			auto action = adoptPtr (new GAction ("Zoom", item.command));
			auto interpret = adoptPtr (new FMessage ("Interpret"));
			interpret->setObject ("Action", action.get (), false);
			list->handleMessage (interpret.get ());
		}
	return 1;
}

void PTrackControlMemory::draw (const URect& area)
{
	if (UScheme* scheme = getScheme ())
	{
		// The port ends with this block, before the base class draws over the background.
		UDrawPort port (this);
		port.setBrush (UBrush (scheme->getColor (0)));
		port.drawRect (area);
	}
	UView::draw (area);
}
