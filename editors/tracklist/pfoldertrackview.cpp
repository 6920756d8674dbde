#include "editors/tracklist/pfoldertrackview.h"

#include "editors/tracklist/meditgrouphandler.h"
#include "ui/graphics/upen.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/tracklist/ptracklist.h"
#include "model/data/mobjectbehind.h"
#include "model/tracks/mfoldertrack.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uskincolor.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "ui/views/ubaseview.h"

#include <cmath>

DEFINE_ABSTRACT_FCLASS (PFolderTrackView, &PTrackView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PFolderTrackControls, &PTrackControls::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (FolderTrackEditUnitFactory, &PTrackViewFactory::metaClass, 1);

namespace {

constexpr FUID kFolderTrackFactoryId{0x6C1E93A4, 0x2B7D4A58, 0x9F03D6E1, 0x47A5C28B};

FUnknown* makeFolderTrackFactory (FUnknown* object, FComponentDescription*, int64)
{
	auto* folder = FCastUnknown<MFolderTrack> (object);
	return folder ? static_cast<FObject*> (new FolderTrackEditUnitFactory (folder)) : nullptr;
}

} // namespace

VD_ONE_TIME_HOOK (true, pfoldertrackviewHook, "PFolderTrackView", 50)
{
	return FolderTrackEditUnitFactory::registerComponent ();
}

//------------------------------------------------------------------------
void PFolderTrackView::bandOf (int32 top, int32 height, int32 index, int32 count, int32& bandTop, int32& bandBottom)
{
	const double h = double (height - 6) / double (count);
	bandTop = int32 (std::trunc (top + index * h + 3 + 2));
	bandBottom = std::max (int32 (std::trunc (bandTop + h - 2)), bandTop + 3);
}

void PFolderTrackView::drawBackdrop (UDrawPort& port, const URect& row, const URect& update)
{
	auto* folder = FCast<MFolderTrack> (getTrack ());
	PTrackViewList* area = getArea ();
	if (!folder || !area || !row.intersects (update))
		return;
	if (folder->isEditGroup () && MEditGroupHandler::isFeatureOn ())
		drawEditGroupShader (port, row, update);
	if (!MFolderTrack::isFolderDataShown (folder))
		return;
	const int32 count = folder->countChildTracks ();
	if (count <= 0)
		return; // no bands to share the row
	static USkinColor* fallback = new USkinColor ("eventBackDefault", 7);
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	for (int32 i = 0; i < count; i++)
	{
		MTrackEvent* child = folder->getChildTrack (i);
		int32 bandTop = 0, bandBottom = 0;
		bandOf (row.top, row.getHeight (), i, count, bandTop, bandBottom);
		if (!child || bandTop >= update.bottom || bandBottom <= update.top)
			continue;
		area->forEachEventSpan (child, [&] (MEvent* event, MEditContext* context, int32 left, int32 right) {
			if (right <= update.left || left >= update.right)
				return;
			port.setBrush (UBrush (scheme ? scheme->getEventColor (event, context) : UColor (*fallback)));
			port.drawRect (URect (left, bandTop, std::max (right, left + 1), bandBottom));
		});
	}
}

void PFolderTrackView::drawEditGroupShader (UDrawPort& port, const URect& row, const URect& update)
{
	// Diagonal stripes in the skin's colour, placed by the area's own
	// coordinates so that the pattern runs on across rows and scrolls.
	static USkinColor* shader = new USkinColor ("folderEditGroupShader", UColor (0x403A6EA5u));
	const URect area (std::max (row.left, update.left), std::max (row.top, update.top), std::min (row.right, update.right),
	                  std::min (row.bottom, update.bottom));
	if (area.isEmpty ())
		return;
	port.setPen (UPen (UColor (*shader), 1, false));
	const int32 height = area.getHeight ();
	// Lines x + y = c for every c on the stride that crosses the area.
	int32 first = area.left + area.top;
	first -= ((first % kEditGroupStride) + kEditGroupStride) % kEditGroupStride;
	for (int32 c = first; c <= area.right + area.bottom; c += kEditGroupStride)
	{
		// From the line's point on the area's top edge to its bottom edge,
		// cut to the area's sides.
		int32 x0 = c - area.top, y0 = area.top;
		int32 x1 = c - area.bottom, y1 = area.bottom;
		if (x0 > area.right)
		{
			y0 += x0 - area.right;
			x0 = area.right;
		}
		if (x1 < area.left)
		{
			y1 -= area.left - x1;
			x1 = area.left;
		}
		if (y0 > y1 || y1 - y0 > height)
			continue;
		port.moveTo (UPoint (x0, y0));
		port.lineTo (UPoint (x1, y1));
	}
}

//------------------------------------------------------------------------
int32 PFolderTrackControls::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu"))
	{
		const int32 answer = PTrackControls::handleMessage (message);
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		if (!menu || answer == 0)
			return answer;
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		auto* modes = new UMenu (translateText16 (u"Show Data on Folder Tracks"));
		const char16* const titles[] = {u"Always Show Data", u"Never Show Data", u"Hide Data When Expanded"};
		for (int32 mode = 0; mode < 3; mode++)
			if (UCommandMenuItem* item = modes->appendItem (translateText16 (titles[mode]), kFirstModeTag + mode, this))
				item->setChecked (mode == MFolderTrack::getFolderDataMode ());
		menu->appendItem (modes);
		return 2;
	}
	if (message && message->hasId ("MenuSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag >= kFirstModeTag && tag < kFirstModeTag + 3)
		{
			// The folders' data tracks are rebuilt, which redraws the rows.
			MFolderTrack::setFolderDataMode (tag - kFirstModeTag);
			return 1;
		}
	}
	return PTrackControls::handleMessage (message);
}

//------------------------------------------------------------------------
PTrackControls* FolderTrackEditUnitFactory::createTrackControls (PTrackListEntry* entry)
{
	MEvent* shown = entry ? entry->getTrack () : getTrack ();
	if (!shown)
		return nullptr;
	auto controller = adoptPtr (new PTrackController (shown));
	UBaseView* built =
	    UIWizard::current ().createTemplateView ("FolderTrackControls", static_cast<IController*> (controller.get ()));
	return built ? new PFolderTrackControls (built, controller.get ()) : nullptr;
}

bool FolderTrackEditUnitFactory::registerComponent ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	return registry && registry->registerClass ("EditUnit Factory", "MFolderTrack", 0x7FFFFFFF, makeFolderTrackFactory,
	                                            reinterpret_cast<const char*> (kFolderTrackFactoryId.toTUID ()));
}
