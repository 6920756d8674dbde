/*
 * Stores a time editor's zoom as presets and recalls it from a button's menu or by key command. A
 * press arrives in updateFrom, goes on to valueChanged and pops up a freshly built menu; the
 * view's own items come back to handleMessage as "MenuSelect" with a tag. A recall by number runs
 * from interpret through loadPreset to restorePreset, which converts the stored seconds per pixel
 * to the scale's own unit and zooms the controller. Cycle markers are known by their position in a
 * list that is collected anew at each use.
 */
#include "editors/timeedit/pzoommemory.h"

#include "components/applicationservices.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/transport/tlocatemarkervalue.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimedomain.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/upresetoptionmenu.h"
#include "ui/controls/uswitch.h"
#include "ui/controls/uupdownbox.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PZoomMemory, &UView::metaClass, 1);
DEFINE_FCLASS (PZoomLocations, &CmObject::metaClass, 0);

namespace {

/** The project's cycle markers in the marker track's order. */
std::vector<MMarkerEvent*> zoomMemoryCycleMarkers (PTimeEditController* controller)
{
	std::vector<MMarkerEvent*> out;
	// A controller of another class, a missing root or a missing marker track all end in an empty
	// list, so callers need no checks of their own.
	auto* edit = FCast<MTimeEditController> (controller);
	MRoot* root = edit ? edit->getRoot () : nullptr;
	auto* track = root ? FCast<MMarkerTrackEvent> (root->getMarkerTrack ()) : nullptr;
	if (!track)
		return out;
	std::vector<MMarkerEvent*> all;
	collectMarkers (track, all);
	// Single-point markers are skipped. The position in the result is the index that the menu tags
	// and zoomToMarker share, so the order must be the same for both.
	for (MMarkerEvent* marker : all)
		if (marker && marker->isKind ("range"))
			out.push_back (marker);
	return out;
}

} // namespace

//------------------------------------------------------------------------
// PZoomMemory
//------------------------------------------------------------------------
String PZoomMemory::listIdFor (PTimeEditController& controller)
{
	String name;
	int32 version = 0;
	// An editor without a usable settings name falls back to its class name. Editors that share a
	// name also share the list ID, and so their presets.
	if (!controller.getSettingsName (name, version) || name.isEmpty ())
		name.assign (controller.getClassName ());
	name.append ("Zoom");
	return name;
}

PZoomMemory::PZoomMemory (const URect& rect, PTimeEditController* theController)
: UView (rect, u"ZoomMemory"), controller (theController)
{
	if (controller)
	{
		const String id = listIdFor (*controller);
		list = FPresetPool::instance ().getList (id.text16 (), FPresetPool::kFileBacked, nullptr);
	}
	if (list)
	{
		presetValue = new UPresetListValue (this, list, static_cast<IPresetStorage*> (this));
		if (auto* files = dynamic_cast<FFilePresetList*> (list))
			files->countPresetsNow ();
	}
	// The value suggests no preset name: storing one asks the user for it.

	const int32 width = rect.getWidth ();
	const int32 height = rect.getHeight ();
	UBitmap* bitmap = nullptr;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		bitmap = skin->getBitmap ("bmZoomMemory");
	// The value's target is this view; updateFrom tests for exactly that to recognise a press.
	auto press = adoptPtr (new UIntValue (0, 1));
	press->setTarget (this, 0, false);
	UControl* button = nullptr;
	if (bitmap)
	{
		// The button sits at the right edge in the view's own coordinates; a bitmap wider than the
		// view starts at 0 instead of left of it.
		const int32 left = std::max (0, width - bitmap->getWidth ());
		button = new USwitch (URect (left, 0, width, height), press.get (), bitmap, 4);
	}
	else
	{
		// No bitmap ships: a down arrow as wide as the strip is high.
		const int32 left = std::max (0, width - height);
		button = new UUpDownBox (URect (left, 0, width, height), UUpDownBox::kDown, press.get (), nullptr);
	}
	button->setSizeMode (3584);
	addView (button);
	GCommandManager::instance ().addHandler (this);
	handlerAdded = true;
}

// handlerAdded and list keep their defaults here, so a copy is no command handler, and its
// destructor neither removes a handler nor gives back a list.
PZoomMemory::PZoomMemory (const PZoomMemory& other)
: UView (other), presetValue (other.presetValue), controller (other.controller)
{
	// The copy shares the value (a reference of its own); the list stays the
	// original's to give back.
	if (presetValue)
		presetValue->addRef ();
}

PZoomMemory::~PZoomMemory ()
{
	// Leaving the command manager comes first, so no key command can reach the view once its value
	// and list are gone. The value was built on the list and is therefore released before it.
	if (handlerAdded)
		GCommandManager::instance ().removeHandler (this);
	if (presetValue)
		std::exchange (presetValue, nullptr)->release ();
	if (list)
		std::exchange (list, nullptr)->releaseList ();
}

UMenu* PZoomMemory::buildMenu ()
{
	UMenu* menu = nullptr;
	if (presetValue)
	{
		presetValue->setValue (-1);
		menu = presetValue->buildPresetMenu ();
	}
	if (!menu)
		menu = new UMenu;
	// The separator has to go in before the two commands, because each insertion at the front
	// pushes the earlier ones down. Without presets there is nothing to separate and it is left
	// out.
	if (menu->countItems () > 0)
		menu->insertItem (UMenu::kSeparatorTitle, 0, nullptr, 0, 0);
	// Each goes in front; a command the edition's table lacks shows no item.
	menu->appendCommandItem ("Zoom", "Zoom to Locators", nullptr, 0);
	// Inserted last, so it ends up on top: Zoom Full, Zoom to Locators, separator, presets.
	menu->appendCommandItem ("Zoom", "Zoom Full", nullptr, 0);

	const std::vector<MMarkerEvent*> markers = zoomMemoryCycleMarkers (controller);
	if (!markers.empty ())
	{
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		// Marker tags are open-ended, which is why kFirstMarkerTag must stay the highest of the
		// tags: three markers get 1002, 1003 and 1004.
		int32 tag = kFirstMarkerTag;
		for (MMarkerEvent* marker : markers)
			menu->appendItem (markerMenuTitle (*marker).text16 (), tag++, this);
	}
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu->appendItem (getTranslatedLiteral ("Add"), kAddTag, this);
	menu->appendItem (getTranslatedLiteral ("Organize..."), kOrganizeTag, this);
	return menu;
}

void PZoomMemory::valueChanged (UValue* value)
{
	// The button's value falling back to 0 is the release and must not open a second menu.
	if (!value || value->getValue () == 0)
		return;
	UPoint point (0, getFrame ().getHeight ());
	localToScreen (point);
	// buildMenu hands its reference to the caller; adopting it frees the menu when the popup is
	// done.
	auto menu = IPtr<UMenu>::adopt (buildMenu ());
	menu->popup (point);
}

void PZoomMemory::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	// The preset value is excluded because its changes are no button presses: buildMenu itself
	// sets it to -1, which valueChanged would take for a press.
	if (value && value->getTargetObject () == this && value != presetValue)
		return valueChanged (value);
	UView::updateFrom (sender, message);
}

bool PZoomMemory::zoomToMarker (int32 index)
{
	auto* edit = FCast<MTimeEditController> (controller);
	const std::vector<MMarkerEvent*> markers = zoomMemoryCycleMarkers (controller);
	// The markers may have changed since the menu was built, so the index is checked against the
	// list as it is now.
	if (!edit || index < 0 || index >= (int32)markers.size ())
		return false;
	MRoot* root = edit->getRoot ();
	auto* track = root ? FCast<MMarkerTrackEvent> (root->getMarkerTrack ()) : nullptr;
	double start = 0., end = 0.;
	if (!track || !track->getCycleMarkerRange (markers[(size_t)index]->getId (), start, end))
		return false;
	edit->zoomToRange (TTime (secondsDomain, start), TTime (secondsDomain, end), true);
	return true;
}

int32 PZoomMemory::interpret (FMessage* message)
{
	// The result is -1 without an action, 0 for a command that is not taken here and 1 for one
	// that is.
	auto* action = FCast<GAction> (message->getCmObject ("Action"));
	if (!action)
		return -1;
	// The comparison covers the 11 characters of "Zoom Preset", so any number may follow.
	const std::string name (action->getName ().text8 ());
	if (action->getCategory () != ConstString ("Zoom") || name.compare (0, 11, "Zoom Preset") != 0)
		return 0;
	// Only the editor of the current project, in the active window, takes
	// the keys.
	auto* edit = FCast<MTimeEditController> (controller);
	MProject* project = MProject::instance ();
	if (!edit || !edit->getRoot () || !project || project->getRoot () != edit->getRoot ())
		return 0;
	if (UWindow* window = getWindow ())
		if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getActiveWindow () != window)
			return 0;
	// "CanInterpret" ends here with a yes before anything is changed, even for a number that has
	// no preset.
	if (!message->hasId ("Interpret"))
		return 1;
	int number = 0;
	// Commands count from 1 and presets from 0: "Zoom Preset 2" resolves index 1. A name without a
	// number, or with 0, falls through and still counts as taken.
	if (std::sscanf (name.c_str (), "Zoom Preset %d", &number) == 1 && number >= 1 && presetValue)
	{
		FPresetList* subList = nullptr;
		int32 position = 0;
		if (presetValue->resolve (number - 1, subList, position))
			if (auto preset = IPtr<CmObject>::adopt (subList->getPresetObject (position)))
				loadPreset (preset.get ());
	}
	return 1;
}

int32 PZoomMemory::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Interpret") || message->hasId ("CanInterpret"))
		return interpret (message);
	// The menu's own items ask before it shows them: each can be chosen
	// where it acts (unanswered, every one showed dead).
	if (message->hasId ("MenuCanSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag == kAddTag)
			return presetValue ? 1 : 0;
		if (tag == kOrganizeTag)
			return list ? 1 : 0;
		// With two markers, tags 1002 and 1003 give 0 and 1 and can be chosen; 1004 gives 2, which
		// is past the end.
		if (tag >= kFirstMarkerTag)
			return tag - kFirstMarkerTag < int32 (zoomMemoryCycleMarkers (controller).size ()) ? 1 : 0;
		return UView::handleMessage (message);
	}
	if (!message->hasId ("MenuSelect"))
		return UView::handleMessage (message);
	const int32 tag = int32 (message->getInt ("Tag"));
	// The value's storePreset is called, not the view's own: the view's only builds the
	// attributes, while the value adds them to the list.
	if (tag == kAddTag && presetValue)
		presetValue->storePreset ();
	else if (tag == kOrganizeTag && list)
	{
		auto dialog = adoptPtr (new UOrganizePresetsDialog (list, getTranslatedLiteral ("Organize Zoom Presets")));
		dialog->runModal ();
	}
	else if (tag >= kFirstMarkerTag)
		zoomToMarker (tag - kFirstMarkerTag);
	return 1;
}

void PZoomMemory::draw (const URect& area)
{
	if (UScheme* scheme = getScheme ())
	{
		UDrawPort port (this);
		port.setBrush (scheme->getBrush (0));
		port.drawRect (area);
	}
	// The background is painted first, since the base class draws the button on top of it.
	UView::draw (area);
}

FAttributes* PZoomMemory::createPresetAttributes (CmObject* object)
{
	PTimeScale* scale = controller ? controller->getTimeScale () : nullptr;
	if (!scale)
		return nullptr;
	auto* preset = new FAttributes;
	// The factor is stored in seconds, not in the scale's current unit, so a preset keeps its
	// meaning when the scale's zoom domain differs at recall.
	preset->setFloat (kFactorKey,
	                  TTimeDomain::convert (scale->getZoomDomain (), secondsDomain, scale->getUnitsPerPixel ()));
	return preset;
}

bool PZoomMemory::restorePreset (CmObject* object, CmObject* data)
{
	auto* preset = FCast<FAttributes> (data);
	if (!preset)
		return false;
	PTimeScale* scale = controller ? controller->getTimeScale () : nullptr;
	double seconds = 0.;
	if (!scale || !preset->getDouble (kFactorKey, seconds))
		return true;
	const float units = float (TTimeDomain::convert (secondsDomain, scale->getZoomDomain (), seconds));
	// A damaged preset's zoom (not finite, not positive) changes nothing.
	if (!(units > 0.f) || !std::isfinite (units))
		return true;
	// The undo state must be recorded before the zoom changes, and after the checks above, so that
	// a refused preset leaves no empty undo step.
	controller->pushZoomUndo ();
	// An editor that does not follow the transport zooms around its own cursor, any other around
	// the play position.
	const TTime anchor = controller->isTransportIndependent () ? controller->getCursorTime ()
	                                                           : ITimeEditTransport::get ().getPosition ();
	controller->zoomAround (anchor, true, false, false, false, double (units));
	return true;
}

//------------------------------------------------------------------------
// PZoomLocations
//------------------------------------------------------------------------
bool PZoomLocations::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 count = 0;
	if (!stream || !stream->readInt32 (count))
		return archive.checkStatus () == FArchive::kOk;
	// A count of zero or less reads no record and still succeeds.
	for (int32 i = 0; i < count; i++)
	{
		String text;
		TTime first, second;
		int32 a = 0, b = 0;
		// The reads follow the record's layout and stop at the first that fails, so a huge count
		// costs no more than the bytes present. A list cut short still loads.
		if (!readStringFromArchive (text, archive) || !first.load (archive) || !second.load (archive) ||
		    !stream->readInt32 (a) || !stream->readInt32 (b))
			break;
	}
	return true;
}
