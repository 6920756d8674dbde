/*
 * Builds and drives the header column of a track list, one panel for each row. The column listens
 * to its list, the row scale, the scroll value and the mixer; changed rows or channels lead to a
 * rebuild, which drops stale panels, makes the missing ones and places them by row position. A
 * panel lays a skin view inside its margins, and the controller behind it supplies values and
 * turns edits into undoable commands. The column sorts mouse presses into control clicks,
 * selection, height drags and reorder drags. Panels must be cut from their tracks before they are
 * let go.
 */
#include "editors/tracklist/ptrackcontrols.h"

#include "editors/tracklist/editunitfactory.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "editors/tracklist/ptrackcolorcontroller.h"
#include "editors/tracklist/ptrackhelperviews.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/ptrackreorderfeedback.h"
#include "editors/tracklist/pvuview.h"

#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixerdevice.h"
#include "devices/ports/pdevicenode.h"
#include "editors/timeviews/peventcolors.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "objects/cmarray.h"
#include "transport/time/ttimedomain.h"
#include "model/root/mroot.h"
#include "model/data/mobjectbehind.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "transport/tgtransport.h"
#include "ui/app/ualert.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/uscale.h"
#include "ui/controls/uviewfromvaluefilter.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uskincolor.h"
#include "ui/menus/umenu.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/uintvalue.h"
#include "ui/translation/utranslator.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

DEFINE_ABSTRACT_FCLASS (PTrackController, &MEventController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackControls, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackControlList, &UView::metaClass, 1);

namespace {

// The list colours, made on first drawing and kept (they follow the skin).
const UColor& trackListColor (int which)
{
	// The slots fill on first use and are not freed here, so a returned reference stays good. The
	// argument indexes all three tables and must be one of the TrackListColors, 0 to 4.
	static USkinColor* colors[5] = {};
	static const char8* const names[5] = {"trackListItemNormal", "trackListItemSelect", "trackListItemRecord",
	                                      "trackListItemIndent", "trackListLine"};
	static const int fallbacks[5] = {20, 4, 12, 32, 31};
	if (!colors[which])
		colors[which] = new USkinColor (names[which], fallbacks[which]);
	return *colors[which];
}
// The order must match the tables in trackListColor: kItemIndent is 3 and so picks
// "trackListItemIndent" with fallback 32.
enum TrackListColors
{
	kItemNormal,
	kItemSelect,
	kItemRecord,
	kItemIndent,
	kItemLine,
};

// The mixer's change that only repaints (its channels' selection).
constexpr int32 kMixerSelectionChanged = 100;

// Without a transport nothing records. A press on a header asks this, so that no reordering starts
// during a recording.
bool controlsTransportRecords ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->isRecording ();
}

// The row's collection (every list of the window), else null.
PTrackListCollection* controlsCollectionOf (PTrackList* list)
{
	return list ? getRootTrackLists (list->getRoot ()) : nullptr;
}

// Clears the selection in every list of the window, so that a plain click leaves one row selected
// overall; a list outside a collection clears only itself.
void controlsDeselectAll (PTrackList* list)
{
	if (PTrackListCollection* all = controlsCollectionOf (list))
		all->deselectAll ();
	else if (list)
		list->deselectAll ();
}

} // namespace

//------------------------------------------------------------------------
// PTrackController
//------------------------------------------------------------------------
PTrackController::PTrackController (MEvent* track) : MEventController (track, nullptr)
{
	// The channel is taken once, here. A rebuild compares it with a fresh answer of channelOf and
	// makes the header anew when they differ.
	channel = sharePtr (channelOf (track));
	if (track)
		track->addDependent (this);
	// Events that are not tracks get no colour controller, which is why getObject and createView
	// test for it.
	if (track && track->isTrack ())
		colorController = adoptPtr (new MTrackEventColorController (track));
}

PTrackController::~PTrackController ()
{
	// The controller stops listening before it goes, so that the track does not notify a dead
	// object. The values below are made on demand, and each may still be null.
	if (event)
		event->removeDependent (this);
	if (nameValue)
		nameValue->release ();
	if (notepadValue)
		notepadValue->release ();
	if (editGroupValue)
		editGroupValue->release ();
}

// Finds the mixer channel behind a track: for an audio track through its record's device, for a
// device track when that device is itself a mixer channel. Other tracks have none and give null.
FObject* PTrackController::channelOf (MEvent* track)
{
	auto* audio = FCast<MAudioTrackEvent> (track);
	MAudioTrack* record = audio ? audio->getAudioTrack () : nullptr;
	FUnknown* device = record ? record->getDevice () : nullptr;
	// A device track whose device is a mixer channel (a group, effect,
	// input or output channel) has that channel's switches and meter.
	if (auto* deviceTrack = audio ? nullptr : FCast<MDeviceTrackEvent> (track))
		if (MTrack* deviceRecord = deviceTrack->getTrackRecord ())
			if (auto* mixerChannel = dynamic_cast<PMixerChannel*> (FCastUnknown<PDeviceNode> (deviceRecord->getDevice ())))
				return mixerChannel;
	FObject* object = nullptr;
	if (!device || device->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	// queryInterface added a reference, which is given back here. The result is therefore
	// borrowed, and whoever keeps it takes a reference, as the constructor does with sharePtr.
	object->release (); // the track holds it
	return object;
}

// Values are made at the first request and kept, so later requests for a name get the same object;
// getNextFocusView relies on this when it compares a control's value with the one called "name".
// Other names go to the base class.
UValue* PTrackController::findValue (const char8* name)
{
	if (name && std::string (name) == "name")
	{
		if (!nameValue)
		{
			// A blank name typed into the header's field (or the
			// inspector's) is refused there and told.
			nameValue = new UNameEntryValue (event ? event->getNodeName () : u"", u"the track");
			// The target and tag bring the user's edits to updateFrom; until then the value
			// already holds the track's name.
			nameValue->setTarget (this, kNameTag, false);
		}
		return nameValue;
	}
	if (name && std::string (name) == "notepadchars")
	{
		if (!notepadValue)
			notepadValue = new UIntValue (0, 1);
		return notepadValue;
	}
	// Only folder tracks have this value; for other tracks the name goes on to the base class.
	if (name && std::string (name) == "editGroup")
		if (auto* folder = FCast<MFolderTrack> (event.get ()))
		{
			if (!editGroupValue)
			{
				// The folder's mark is filled in before the target is set, so that the starting
				// state cannot come back as a switch by the user.
				editGroupValue = new UIntValue (0, 1);
				editGroupValue->setValue (folder->isEditGroup () ? 1 : 0);
				editGroupValue->setTarget (this, kEditGroupTag, false);
			}
			// Set at each request, not only when the value is made, because the feature can be
			// turned on or off in between.
			editGroupValue->setEnabled (MEditGroupHandler::isFeatureOn ());
			return editGroupValue;
		}
	return MEventController::findValue (name);
}

FUnknown* PTrackController::getObject (const char8* name)
{
	if (name && std::string (name) == "channel" && channel)
		return static_cast<FObject*> (channel.get ());
	if (name && std::string (name) == "color" && colorController)
		return static_cast<IController*> (colorController.get ());
	return MEventController::getObject (name);
}

// The colour controller is asked first and its view wins. Then come the views known here by name,
// and what is left goes to the base class.
CmObject* PTrackController::createView (CmObject* element, CmObject* description)
{
	if (colorController)
		if (CmObject* view = colorController->createView (element, this))
			return view;
	auto* name = dynamic_cast<CmString*> (element);
	// An element that is not a string, or has no text, leaves the name empty and the rectangle at
	// zeros; it then matches no name below.
	const std::string viewName = name && name->text8 () ? name->text8 () : "";
	int32 r[4] = {0, 0, 0, 0};
	if (!viewName.empty ())
		USkinElement::rectOf (element, r);
	const URect frame (r[0], r[1], r[2], r[3]);
	auto* viewNode = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
	if (viewName == "TrackControlAlignView")
		return new PTrackControlAlignView (frame, viewNode ? viewNode->attach : 0);
	if (viewName == "MEventNotepadTipView")
	{
		// "notepadchars" tells the template whether the notepad has text
		// (a marker beside the name, for one).
		String preview;
		findValue ("notepadchars")->setValue (MEventNotepadTipView::notepadPreview (event.get (), preview) ? 1 : 0);
		return new MEventNotepadTipView (frame, event.get ());
	}
	// A meter needs a channel that is a device node; without one the base class answers the
	// request.
	auto* node = channel ? FCast<PDeviceNode> (channel.get ()) : nullptr;
	if (!node || viewName != "meter")
		return MEventController::createView (element, description);
	const char8* options = viewNode ? getXmlAttribute (viewNode->attributes, "options") : nullptr;
	auto* meter = new PVuView (frame, PVuView::styleOf (options), node);
	// Meters of headers taken down are let go.
	std::erase_if (meters, [] (const IPtr<PVuView>& kept) { return !kept->getParent (); });
	// The meter is kept so that reconnectMeters can reach it later. It must be added after the
	// clearing above: it has no parent yet and would be dropped at once.
	meters.push_back (sharePtr (meter));
	return meter;
}

// Points the meters that still sit in a view at the node of the kept channel, or at null when
// there is no channel or it is no device node.
void PTrackController::reconnectMeters ()
{
	auto* node = channel ? FCast<PDeviceNode> (channel.get ()) : nullptr;
	std::erase_if (meters, [] (const IPtr<PVuView>& kept) { return !kept->getParent (); });
	for (const IPtr<PVuView>& meter : meters)
		meter->setNode (node);
}

// False for null and for events that are not track events.
bool PTrackController::isTrackFrozen (MEvent* track)
{
	auto* record = track ? FCast<MTrackEvent> (track) : nullptr;
	return record && record->isFrozen ();
}

UValue* PTrackController::findExistingValue (const char8* name)
{
	if (name && std::string (name) == "name")
		return nameValue;
	return nullptr;
}

void PTrackController::setFrozen (bool state)
{
	frozen = state;
	if (UValue* automation = findExistingValue ("showAutomation"))
	{
		if (state && automation->getValue () > 0)
			automation->setValue (0);
		automation->setEnabled (!state);
	}
	for (const char8* name : {"locked", "timeType", "delay"})
		if (UValue* value = findExistingValue (name))
			value->setEnabled (!state);
}

bool PTrackController::testCondition (const char8* name)
{
	// Any channel is enough for this condition, while createView makes a meter only if the channel
	// is also a device node.
	if (name && std::string (name) == "showmeter")
		return channel != nullptr;
	return MEventController::testCondition (name);
}

// The root passed in is not used; renameTrack finds it from the track's parent node.
bool PTrackController::submitRename (const String& text, MRoot*)
{
	return renameTrack (text);
}

bool PTrackController::renameTrack (const String& name)
{
	// Without a root there is nowhere to submit the command, and an unchanged name would only
	// leave an empty undo step. Both give false.
	MRoot* root = event ? MCommandSupport::rootOf (event->getParentNode ()) : nullptr;
	if (!root || name == String (event->getNodeName ()))
		return false;
	auto rename = adoptPtr (new MRenameCommand (event.get (), name.text16 (), event->getParentNode ()));
	return rename->submit (translateText16 (u"Rename Track"), root);
}

bool PTrackController::setTimeMode (bool linear)
{
	// A track with flag 4 set, which the header paints in the record colour, keeps its time base;
	// the request ends without an alert.
	auto* track = event ? FCast<MTrackEvent> (event.get ()) : nullptr;
	if (!track || track->testFlag4 ())
		return false;
	MRoot* root = MCommandSupport::rootOf (track->getParentNode ());
	if (!root)
		return false;
	// A fresh domain is linear, and it takes both the tempo and the signature track to make it
	// musical. If the project lacks one, the domain stays linear even when musical was asked for,
	// and the comparison with "linear" below catches that.
	TTimeDomain domain;
	if (!linear && root->getTempoTrackInterface () && root->getSignatureTrackInterface ())
		domain.setTracks (root->getTempoTrackInterface (), root->getSignatureTrackInterface ());
	// A track that has this unit already is left alone, with no undo step and no alert.
	if (track->getDomain ().sameUnit (domain))
		return false;
	auto macro = adoptPtr (new MMacroCommand);
	CmArray visited (0, 10);
	auto context = IPtr<MEditContext>::adopt (root->getEditContextFor (track->getParentNode (), false));
	const bool musical = domain.isMusical ();
	// The tests run from left to right: collectDomainChange fills the macro, which is submitted
	// only if the collecting succeeded. A failure part way therefore submits nothing.
	if (linear == musical || !context || !track->collectDomainChange (*context, *macro, domain, visited) ||
	    !macro->submit (translateText16 (u"Change Time Base"), root))
	{
		runAlert (translateText16 (u"The time base of the track cannot be changed."), 0);
		return false;
	}
	return true;
}

// Edits of the controller's own values are dealt with first and end here. News from the track then
// brings those values in line and goes on to the base class.
void PTrackController::updateFrom (CmObject* sender, int32 message)
{
	// The renaming flag marks text that this method puts into the field itself. Without it, that
	// notification would be taken for typing by the user.
	if (nameValue && sender == nameValue && !renaming && event)
	{
		// The user named the track: one undo step (the track's own name
		// when the step cannot be made). The name is taken trimmed, as the
		// header's rename question takes it; a blank one names nothing and
		// the field shows the track's name again.
		String text = nameValue->getText ();
		text.trim ();
		if (!text.isEmpty () && text != String (event->getNodeName ()) && event->canChangeAttributes ())
			submitRename (text, MCommandSupport::rootOf (event->getParentNode ()));
		// The field is compared with the track after the attempt. With "  Bass " typed on "Drums",
		// the track becomes "Bass" and the field loses its blanks; if the track may not change,
		// "Drums" returns.
		if (nameValue->getText () != String (event->getNodeName ()))
		{
			renaming = true;
			nameValue->setTextAndNotify (event->getNodeName ());
			renaming = false;
		}
		return;
	}
	if (editGroupValue && sender == editGroupValue)
	{
		// The header's own switch: one undo step (a mark the folder has
		// already, as when the value follows the folder, changes nothing).
		if (auto* folder = FCast<MFolderTrack> (event.get ()); folder && folder->isEditGroup () != (editGroupValue->getValue () > 0))
		{
			// The command comes first because it can be undone; without a root, or when it is
			// refused, the mark is set on the folder directly.
			auto command = adoptPtr (new MEditGroupCommand (folder, editGroupValue->getValue () > 0));
			MRoot* root = MCommandSupport::rootOf (folder->getParentNode ());
			if (!root || !command->submit (translateText16 (u"Toggle Edit Group"), root))
				folder->setEditGroup (editGroupValue->getValue () > 0);
		}
		return;
	}
	// The folder's mark changed elsewhere, for instance by an undo, and the switch follows. Its
	// notification comes back to the branch above, which finds both equal and does nothing.
	if (editGroupValue && event && sender == static_cast<CmObject*> (event.get ()))
		if (auto* folder = FCast<MFolderTrack> (event.get ()); folder && (editGroupValue->getValue () > 0) != folder->isEditGroup ())
			editGroupValue->setValueAndNotify (folder->isEditGroup () ? 1 : 0);
	if (event && sender == static_cast<CmObject*> (event.get ()) && isTrackFrozen (event.get ()) != frozen)
		setFrozen (!frozen);
	// The track was renamed elsewhere: the field takes the new name, under the flag so that it
	// starts no second rename.
	if (event && sender == static_cast<CmObject*> (event.get ()) && nameValue)
		if (String (event->getNodeName ()) != nameValue->getText ())
		{
			renaming = true;
			nameValue->setTextAndNotify (event->getNodeName ());
			renaming = false;
		}
	MEventController::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// PTrackControls
//------------------------------------------------------------------------
PTrackControls::PTrackControls (UView* view, PTrackController* controller)
: UView (URect (0, 0, 10, 10), u"TrackControls"), controller (sharePtr (controller)), content (view)
{
	if (content)
	{
		// The frame gives the built view exactly its size inside the margins.
		const URect& size = content->getFrame ();
		// A view of 180 by 40 gives a panel of 181 by 41, and getContentRect turns that back into
		// (1, 0, 181, 40), again 180 by 40. The base class's setFrame is called by name because
		// the content is not a child yet; refreshLayout follows once it is.
		UView::setFrame (URect (0, 0, size.getWidth () + 1, size.getHeight () + 1), false);
		content->setSizeMode (0);
		addView (content);
		refreshLayout ();
	}
}

PTrackControls::~PTrackControls ()
{
	// The track may live on, so it must forget this panel first.
	if (entry && entry->getTrack ())
		entry->getTrack ()->removeDependent (this);
}

// Moves the panel to another row. Null is allowed and cuts it from its track, as removePanel and
// the column's destructor need.
void PTrackControls::setEntry (PTrackListEntry* newEntry)
{
	if (entry && entry->getTrack ())
		entry->getTrack ()->removeDependent (this);
	// The old entry may go with this assignment, so the old track, reached through it, had to be
	// left before.
	entry = sharePtr (newEntry);
	if (entry && entry->getTrack ())
		entry->getTrack ()->addDependent (this);
	// The new track may lie at another folder depth, which moves the content's left edge.
	refreshLayout ();
}

MEvent* PTrackControls::getTrack () const
{
	return entry ? entry->getTrack () : nullptr;
}

// A panel without a track counts as not nested.
int32 PTrackControls::getIndentDepth () const
{
	return getTrack () ? MFolderTrack::getFolderDepth (getTrack ()) : 0;
}

URect PTrackControls::getContentRect () const
{
	// One pixel at the left and one at the bottom stay free, the lower one for the line that draw
	// puts there. A panel of 200 by 41 at depth 0 gives (1, 0, 200, 40); a height of 0 does not
	// turn negative.
	return URect (1 + kIndent * getIndentDepth (), 0, getWidth (), std::max (getHeight () - 1, 0));
}

void PTrackControls::refreshLayout ()
{
	if (!content)
		return;
	const URect place = getContentRect ();
	// An unchanged place is skipped, which saves a layout and a repaint of the content.
	if (content->getFrame () != place)
		content->setFrame (place, true);
}

// The content is placed again after each change of the panel's size, whoever asked for it.
bool PTrackControls::setFrame (const URect& newFrame, bool invalidate)
{
	const bool done = UView::setFrame (newFrame, invalidate);
	refreshLayout ();
	return done;
}

void PTrackControls::draw (const URect& area)
{
	{
		// The port lives only in this block, so it is gone before the base class draws the content
		// on top.
		UDrawPort port (this);
		const int32 height = getHeight ();
		const int32 depth = getIndentDepth ();
		URect row (1, 0, getWidth (), height);
		if (depth > 0)
		{
			// In a nested row the indent is painted in its own colour and the row's background
			// starts after it.
			row.left = kIndent * depth;
			port.setBrush (UBrush (trackListColor (kItemIndent)));
			port.drawRect (URect (0, 0, row.left, height));
		}
		MEvent* track = getTrack ();
		int which = kItemNormal;
		// The record colour goes before the selection colour, so a track that is both shows as
		// recording.
		if (track && track->testFlag4 ())
			which = kItemRecord;
		else if (track && track->isSelected ())
			which = kItemSelect;
		port.setBrush (UBrush (trackListColor (which)));
		port.drawRect (row);
		const UColor& line = trackListColor (kItemLine);
		// A line colour of 0 is fully transparent and means that no line is wanted.
		if (line.getARGB () != 0)
		{
			port.setPen (UPen (line, 1, false));
			// A nested row's line runs down the edge of the indent and then along the bottom; at
			// depth 0 only the bottom line is drawn.
			if (depth > 0)
			{
				port.moveTo (UPoint (row.left, 0));
				port.lineTo (UPoint (row.left, height - 1));
			}
			else
				port.moveTo (UPoint (row.left, height - 1));
			port.lineTo (UPoint (row.right, height - 1));
		}
	}
	UView::draw (area);
}

void PTrackControls::updateFrom (CmObject* sender, int32 message)
{
	// The track's selection or arming repaints its background.
	if (sender && sender == static_cast<CmObject*> (getTrack ()))
		invalidate ();
	UView::updateFrom (sender, message);
}

// The level shows in the user of the track's parent node: another track there means the track lies
// inside it. Hidden and excluded tracks do not count as top level, wherever they are.
bool PTrackControls::isTopLevelTrack (MEvent* track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	if (!asTrack || isHiddenOrExcludedTrack (asTrack))
		return false;
	MDataNode* parent = track->getParentNode ();
	MEvent* user = parent ? parent->getPrimaryUser () : nullptr;
	return !user || !FCast<MTrackEvent> (user);
}

int32 PTrackControls::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu"))
	{
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		MEvent* track = getTrack ();
		if (!menu || !track)
			return 0;
		PTrackList* list = entry->getTrackList ();
		// The menu is about this track: unless it is one of the selected
		// ones it becomes the selection alone.
		if (!entry->isSelected ())
		{
			// The selection is cleared in all lists of the window, so that the commands below do
			// not take in tracks selected in another one.
			controlsDeselectAll (list);
			entry->setSelected (true);
		}
		// "Select All Events" only where the program takes the command.
		auto selectAll = adoptPtr (new GAction ("Edit", "Select All on Tracks"));
		// interpret (false) only asks whether the command would be taken; interpret (true), used
		// when the item is chosen, carries it out.
		if (selectAll->interpret (false) > 0)
			menu->appendItem (translateText16 (u"Select All Events"), kSelectAllEvents, this);
		menu->appendCommandItem ("Project", "Duplicate Tracks", translateText16 (u"Duplicate Tracks"));
		menu->appendCommandItem ("Project", "Remove Track", translateText16 (u"Remove Selected Tracks"));
		PTrackListCollection* all = controlsCollectionOf (list);
		// Switching lists makes sense only with a second list, and the offer depends on the first
		// selected track being top level. The others are tested when the item is chosen.
		if (all && all->countLists () > 1)
			if (PTrackListEntry* first = list ? list->getFirstSelected () : nullptr; first && isTopLevelTrack (first->getTrack ()))
				menu->appendItem (translateText16 (u"Toggle Track List"), kToggleTrackList, this);
		return 2;
	}
	// The items this header put into the menu ask before they show: they
	// can be chosen (unanswered, each showed dead).
	if (message && message->hasId ("MenuCanSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag == kSelectAllEvents || tag == kToggleTrackList)
			return 1;
	}
	if (message && message->hasId ("MenuSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag == kSelectAllEvents)
		{
			auto action = adoptPtr (new GAction ("Edit", "Select All on Tracks"));
			// The row was selected when the menu opened. If it no longer is, the action carries
			// the entry itself along.
			if (entry && !entry->isSelected ())
				action->setObjectAttribute ("TrackListEntry", entry.get (), false);
			action->interpret (true);
			return 1;
		}
		if (tag == kToggleTrackList)
		{
			PTrackList* list = entry ? entry->getTrackList () : nullptr;
			if (!list)
				return -1;
			// One macro holds the changes of all selected tracks, so a single undo takes them back
			// together.
			auto macro = adoptPtr (new MMacroCommand);
			for (int32 i = 0; i < list->countEntries (); i++)
			{
				PTrackListEntry* row = list->getEntry (i);
				MEvent* track = row->getTrack ();
				if (!row->isSelected () || !isTopLevelTrack (track))
					continue;
				// Each track is switched by its own state: a list id of 0 becomes 1, and another
				// id becomes -1. A mixed selection with ids 0 and 1 therefore swaps sides.
				macro->addCommand (new MSetTrackListCommand (track, trackListIdOf (track) != 0 ? -1 : 1));
			}
			// With no track to switch, nothing is submitted and no undo step appears.
			if (macro->countCommands () > 0)
				macro->submit (translateText16 (u"Toggle Track List"), list->getRoot ());
			return 1;
		}
	}
	return UView::handleMessage (message);
}

//------------------------------------------------------------------------
// PTrackControlList
//------------------------------------------------------------------------
PTrackControlList::PTrackControlList (const URect& rect, PTrackList* trackList)
: UView (rect, u"TrackControlList"), list (sharePtr (trackList))
{
	if (list)
	{
		// The links made here are undone in the destructor. The row scale is the source that
		// reports changed rows; the list itself is heard for its selection.
		list->addDependent (this);
		list->addHeaderColumn (this);
		scale = sharePtr (list->getRowScale ());
		if (scale)
			scale->addDependent (this);
	}
}

PTrackControlList::~PTrackControlList ()
{
	// Each panel is cut from its track first, so that none of them hears from a track while the
	// column goes.
	for (PTrackControls* panel : panels)
		panel->setEntry (nullptr);
	if (list)
	{
		list->removeDependent (this);
		list->removeHeaderColumn (this);
	}
	if (scale)
		scale->removeDependent (this);
	if (scrollValue)
		scrollValue->removeDependent (this);
	if (mixer)
		mixer->removeDependent (this);
}

// Returns the stored function by reference, so that a caller can put in another maker, which then
// serves every column. With an empty one, rebuild uses empty panels.
PTrackControlList::Factory& PTrackControlList::factory ()
{
	static Factory made = &PTrackControlList::createTrackControls;
	return made;
}

// Makes the header for a row, or gives null when there is no track or no skin template; rebuild
// then puts an empty panel in its place.
PTrackControls* PTrackControlList::createTrackControls (PTrackListEntry* entry)
{
	MEvent* track = entry ? entry->getTrack () : nullptr;
	if (!track)
		return nullptr;
	// A kind of track with a factory of its own (audio, device and folder
	// tracks) gets its header from there; the others the plain one.
	if (EditUnitFactory* factory = entry->getEditUnitFactory ())
		return factory->createTrackControls (entry);
	auto controller = adoptPtr (new PTrackController (track));
	UBaseView* view =
	    UIWizard::current ().createTemplateView ("TrackControls", static_cast<IController*> (controller.get ()));
	if (!view)
		return nullptr;
	// The local pointer gives up its reference on return. The panel has taken its own by then,
	// which keeps the controller alive.
	return new PTrackControls (view, controller.get ());
}

void PTrackControlList::setScrollValue (UValue* value)
{
	// The old value is left before the new one is taken, or its changes would still move the
	// column. Null is allowed and places the column at the top.
	if (scrollValue)
		scrollValue->removeDependent (this);
	scrollValue = sharePtr (value);
	if (scrollValue)
		scrollValue->addDependent (this);
	setOwnHeight ();
}

void PTrackControlList::setScrollView (UView* view)
{
	// The view is kept even if it does not scroll: wheel messages go to it, while only a real
	// scroll view supplies a scroll value.
	scrollView = sharePtr (view);
	auto* scroller = FCast<UScrollView> (view);
	setScrollValue (scroller ? scroller->getVerticalValue () : nullptr);
}

PTrackControls* PTrackControlList::getPanel (int32 index) const
{
	// An index outside the panels gives null.
	return index >= 0 && index < countPanels () ? panels[size_t (index)] : nullptr;
}

PTrackControls* PTrackControlList::findPanel (MEvent* track) const
{
	for (PTrackControls* panel : panels)
		if (panel->getTrack () == track)
			return panel;
	return nullptr;
}

PTrackControls* PTrackControlList::panelAt (const UPoint& where) const
{
	for (PTrackControls* panel : panels)
		if (panel->getFrame ().contains (where))
			return panel;
	return nullptr;
}

// Tells whether a point lies in the strip that resizes the row. Both limits are exclusive: if
// kResizeEdge were 4 and the bottom 40, y from 37 to 39 would count. The strip starts 27 pixels
// after the indent, and rows of fixed height have none.
bool PTrackControlList::isOnResizeEdge (const UPoint& where, const PTrackControls* panel) const
{
	PTrackListEntry* entry = panel ? panel->getEntry () : nullptr;
	if (!entry || entry->isFixedHeight ())
		return false;
	const URect& frame = panel->getFrame ();
	return where.y > frame.bottom - kResizeEdge && where.y < frame.bottom &&
	       where.x > frame.left + PTrackControls::kIndent * panel->getIndentDepth () + 27;
}

void PTrackControlList::removePanel (size_t index)
{
	PTrackControls* panel = panels[index];
	// The panel leaves the vector before the calls below, so nothing they set off can find it
	// there. Its reference is released only if the removal succeeded.
	panels.erase (panels.begin () + ptrdiff_t (index));
	panel->setEntry (nullptr);
	if (removeView (panel))
		panel->release ();
}

void PTrackControlList::rebuild (bool forceAll)
{
	if (rebuilding || !list)
		return;
	// Making and placing panels can cause notifications that lead back here; the flag ends such a
	// nested call at once.
	rebuilding = true;
	// The list's rows and the kept panels by entry, looked up once a row:
	// a rebuild of a thousand rows keeping their panels stays linear.
	std::unordered_set<const PTrackListEntry*> listed;
	listed.reserve (size_t (list->countEntries ()));
	for (int32 i = 0; i < list->countEntries (); i++)
		listed.insert (list->getEntry (i));
	// Panels whose row went, whose row's edit state changed, or whose
	// track has another channel than its header was built on go.
	for (size_t i = panels.size (); i-- > 0;)
	{
		PTrackControls* panel = panels[i];
		PTrackListEntry* entry = panel->getEntry ();
		// The tests rely on their order: an empty panel has no entry and must count as stale
		// before the others read its flags. The entry's track is asked for its channel only when
		// the entry is still listed.
		const bool stale = !entry || (entry->getFlags () & PTrackListEntry::kDetached) || listed.count (entry) == 0 ||
		                   (entry->getFlags () & PTrackListEntry::kEditStateChanged) ||
		                   (panel->getController () &&
		                    panel->getController ()->getChannel () != PTrackController::channelOf (entry->getTrack ()));
		// The loop runs from the back, so a removal does not move the panels still to be tested.
		if (forceAll || stale)
			removePanel (i);
	}
	// Filled only after the removals, so it holds no pointer to a panel that has been released.
	std::unordered_map<const PTrackListEntry*, PTrackControls*> keptPanels;
	keptPanels.reserve (panels.size ());
	for (PTrackControls* panel : panels)
		keptPanels.emplace (panel->getEntry (), panel); // the first panel of an entry, as a search finds it
	std::vector<PTrackControls*> order;
	order.reserve (size_t (list->countEntries ()));
	for (int32 i = 0; i < list->countEntries (); i++)
	{
		PTrackListEntry* entry = list->getEntry (i);
		if (auto kept = keptPanels.find (entry); kept != keptPanels.end ())
		{
			order.push_back (kept->second);
			continue;
		}
		// A header that cannot be built leaves an empty panel: the row and
		// its track stay as they are.
		PTrackControls* panel = factory () ? factory () (entry) : nullptr;
		if (!panel)
			panel = new PTrackControls (nullptr, nullptr);
		panel->setSizeMode (0x500);
		panel->setEntry (entry);
		// The height is right already but the top is provisional; relayout below moves the panel
		// to its row.
		panel->setFrame (URect (0, 0, getWidth (), entry->getHeight ()), false);
		addView (panel);
		order.push_back (panel);
	}
	// The panels keep their places among the children (they never
	// overlap): a moved row's panel only gets another frame.
	panels.swap (order);
	// From here on panels[i] belongs to row i, which relayout needs when it asks the list for
	// position i. It must therefore follow the swap.
	relayout ();
	rebuilding = false;
}

void PTrackControlList::relayout ()
{
	if (!list)
		return;
	const int32 width = getWidth ();
	for (size_t i = 0; i < panels.size (); i++)
	{
		// A row reaches from its own position to that of the next and is at least one pixel high.
		// With positions 0, 40 and 40, the second panel gets 40 to 41.
		const int32 top = list->getPosition (int32 (i));
		const int32 bottom = list->getPosition (int32 (i) + 1);
		const URect place (0, top, width, std::max (bottom, top + 1));
		if (panels[i]->getFrame () != place)
			panels[i]->setFrame (place, true);
	}
	setOwnHeight ();
}

void PTrackControlList::setOwnHeight ()
{
	// As high as the rows and a spare row below; moved up by the scroll.
	const int32 rows = list ? list->getRowHeightSum () + list->getDefaultHeight () : 0;
	UView* parentView = getParent ();
	// Never lower than the parent, so the space under a few rows belongs to the column too. Rows
	// of 300 with a default height of 40 in a parent of 500 give 500; scrolled by 60, the column
	// starts at -60.
	const int32 height = std::max (rows, parentView ? parentView->getHeight () : 0);
	const int32 top = scrollValue ? -scrollValue->getValue () : 0;
	const URect& frame = getFrame ();
	const URect place (frame.left, top, frame.right, top + height);
	if (place != frame)
	{
		// Moved without a repaint of its own, as the parent is repainted whole, including any area
		// the column uncovers.
		setFrame (place, false);
		if (parentView)
			parentView->invalidate ();
	}
}

bool PTrackControlList::attached (UView* newParent)
{
	const bool done = UView::attached (newParent);
	// The mixer is heard only while the column is in a window; detached gives the link up again.
	if (!mixer)
		if (KPXMixerDevice* heard = KPXMixerDevice::getInstance ())
		{
			mixer = sharePtr (static_cast<CmObject*> (heard));
			mixer->addDependent (this);
		}
	// The list is brought up to date first, so that the panels are made from its present rows.
	if (list)
		list->update ();
	rebuild ();
	return done;
}

bool PTrackControlList::detached (UView* oldParent)
{
	// The exchange empties the member before the call, while the temporary keeps the mixer alive
	// until the end of the statement. A later attached finds null and links anew.
	if (mixer)
		std::exchange (mixer, nullptr)->removeDependent (this);
	// A menu choice that arrives after this finds no panel and is refused.
	menuPanel = nullptr;
	return UView::detached (oldParent);
}

void PTrackControlList::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (list && sender == list.get ())
	{
		if (message == PTrackList::kSelectionChangedMessage)
			invalidate ();
		return;
	}
	if (scale && sender == scale.get ())
	{
		// The rows changed (their number, order or heights).
		if (countPanels () != list->countEntries () || !rebuilding)
			rebuild ();
		invalidate ();
		return;
	}
	if (scrollValue && sender == scrollValue.get ())
	{
		// Scrolling moves the whole column, and the panels keep their places inside it.
		setOwnHeight ();
		return;
	}
	if (mixer && sender == mixer.get ())
	{
		// A track's channel came or went: its header is built anew.
		if (message != kMixerSelectionChanged)
			rebuild ();
		return;
	}
	UView::updateFrom (sender, message);
}

void PTrackControlList::selectClicked (PTrackListEntry* entry, int32 modifiers)
{
	if (!entry || !list)
		return;
	// Shift on an unselected row extends the selection, Shift or Command otherwise switches the
	// row alone, and a plain click leaves it the only one.
	const bool shift = (modifiers & kShiftModifier) != 0;
	const bool command = (modifiers & kCommandModifier) != 0;
	if (shift && !entry->isSelected ())
		if (PTrackListEntry* first = list->getFirstSelected ())
		{
			// The loop leaves out both ends: the first row is selected already and the clicked one
			// follows after it. With row 2 selected and row 6 clicked, it takes 3, 4 and 5.
			const int32 a = list->indexOfEntry (first);
			const int32 b = list->indexOfEntry (entry);
			for (int32 i = std::min (a, b) + 1; i < std::max (a, b); i++)
				list->getEntry (i)->setSelected (true);
			entry->setSelected (true);
			return;
		}
	if (shift || command)
	{
		// This also serves Shift on a row that is selected already, which takes it out, and Shift
		// while the list has no selection, which starts one.
		entry->setSelected (!entry->isSelected ());
		return;
	}
	controlsDeselectAll (list.get ());
	entry->setSelected (true);
}

void PTrackControlList::resizeRows (PTrackControls* panel, int32 modifiers, int32 height)
{
	if (!list || !panel || !panel->getEntry ())
		return;
	// The keys must match exactly: Option alone sizes only this row and Command alone every row.
	// Any other combination, or none, sizes the selected rows and this one.
	const int32 keys = modifiers & (kOptionModifier | kCommandModifier | kShiftModifier);
	bool changed = false;
	if (keys == kOptionModifier)
		changed = panel->getEntry ()->setHeight (height);
	else
		for (int32 i = 0; i < list->countEntries (); i++)
		{
			PTrackListEntry* entry = list->getEntry (i);
			// The |= makes setHeight run for each of these rows, where a short-circuiting "or"
			// would stop at the first change.
			if (keys == kCommandModifier || entry->isSelected () || entry == panel->getEntry ())
				changed |= entry->setHeight (height);
		}
	// The rows are placed again once, after all heights are set.
	if (changed)
		list->relayout ();
}

void PTrackControlList::dragHeight (PTrackControls* panel, int32 modifiers)
{
	// The row follows the pointer from where the press was.
	UController* controller = UController::instance ();
	PTrackListEntry* entry = panel->getEntry ();
	UPoint start;
	if (!entry || !getMousePosition (start))
		return;
	// trackStep can lead to a rebuild that removes this panel. The reference keeps it alive, and
	// resizeRows does nothing once it has lost its entry.
	auto keep = sharePtr (panel);
	const int32 startHeight = entry->getHeight ();
	list->setFlag (PTrackList::kDraggingHeight, true);
	setCursorByName ("split-vertical");
	int32 last = startHeight;
	while (controller && getMouseButtons () != 0)
	{
		controller->trackStep ();
		UPoint now;
		if (!getMousePosition (now))
			break;
		// With a height of 40 and the press at y 38, a pointer at 58 gives 60. Dragging far up
		// stops at 1.
		const int32 height = std::max (startHeight + now.y - start.y, 1);
		if (height != last)
		{
			last = height;
			resizeRows (panel, modifiers, height);
		}
	}
	// Both ways out of the loop come through here, so the flag and the cursor do not stay behind.
	list->setFlag (PTrackList::kDraggingHeight, false);
	setCursor (nullptr);
}

void PTrackControlList::collectDragged (PTrackControls* panel, std::vector<MEvent*>& out) const
{
	PTrackListEntry* entry = panel ? panel->getEntry () : nullptr;
	if (!entry)
		return;
	// A row outside the selection is dragged alone and leaves the selection as it is; a selected
	// one takes all selected tracks along, in row order.
	if (!entry->isSelected ())
	{
		out.push_back (entry->getTrack ());
		return;
	}
	for (int32 i = 0; i < list->countEntries (); i++)
		if (list->getEntry (i)->isSelected ())
			out.push_back (list->getEntry (i)->getTrack ());
}

// Moves tracks before the row at targetIndex or, with a folder given, to its end, as one undo
// step. False means that nothing was submitted.
bool PTrackControlList::moveTracks (const std::vector<MEvent*>& tracks, int32 targetIndex, MEvent* intoFolder)
{
	MRoot* root = list ? list->getRoot () : nullptr;
	if (!root || tracks.empty ())
		return false;
	auto dragged = [&tracks] (MEvent* track) { return std::find (tracks.begin (), tracks.end (), track) != tracks.end (); };
	// The anchor: the first row from the target on that is not dragged;
	// without one the tracks go to the end of the project's list.
	MEvent* anchor = nullptr;
	for (int32 i = std::max (targetIndex, 0); !intoFolder && i < list->countEntries () && !anchor; i++)
		if (!dragged (list->getEntry (i)->getTrack ()))
			anchor = list->getEntry (i)->getTrack ();
	// Into a folder: after its last track.
	auto* target = FCast<MListNode> (intoFolder  ? intoFolder->getChildNode ()
	                                 : anchor    ? anchor->getParentNode ()
	                                             : root->getTrackList ());
	if (!target)
		return false;
	// A folder never goes into itself.
	for (MDataNode* node = target; node;)
	{
		MEvent* owner = node->getPrimaryUser ();
		if (!owner)
			break;
		if (dragged (owner))
			return false;
		node = owner->getParentNode ();
	}
	// Each move is made on the order the moves before it leave.
	std::map<MDataNode*, std::vector<MEvent*>> orders;
	// Gives a working copy of a node's children, made on first request and changed as the moves
	// are planned, while the project waits for the macro. The references stay valid when further
	// nodes are added, as std::map does not move its elements.
	auto orderOf = [&orders] (MDataNode* node) -> std::vector<MEvent*>& {
		auto it = orders.find (node);
		if (it != orders.end ())
			return it->second;
		std::vector<MEvent*>& made = orders[node];
		for (int32 i = 0; i < node->countChildren (); i++)
			made.push_back (FCast<MEvent> (node->childAt (i)));
		return made;
	};
	auto macro = adoptPtr (new MMacroCommand);
	bool moves = false;
	for (MEvent* track : tracks)
	{
		MDataNode* source = track ? track->getParentNode () : nullptr;
		if (!source)
			continue;
		std::vector<MEvent*>& from = orderOf (source);
		const auto at = std::find (from.begin (), from.end (), track);
		if (at == from.end ())
			continue;
		// The position is taken before the erase, which makes the iterator unusable.
		const ptrdiff_t was = at - from.begin ();
		from.erase (at);
		std::vector<MEvent*>& to = orderOf (target);
		// The track is already out of its old place here, so the index counts without it. Moving A
		// and B before D in A B C D gives index 2 twice: first B C A D, then C A B D.
		auto before = anchor ? std::find (to.begin (), to.end (), anchor) : to.end ();
		// Calculated before the insert, which invalidates the iterators; -1 stands for the end of
		// the target.
		const int32 index = before == to.end () ? -1 : int32 (before - to.begin ());
		to.insert (before, track);
		// Putting B before C in A B C finds index 1 both before and after, which is no move. If
		// that holds for every track, nothing is submitted.
		if (source != target || index != int32 (was))
			moves = true;
		macro->addCommand (new MMoveTrackCommand (track, target, index));
	}
	if (!moves || !macro->submit (translateText16 (u"Move Tracks"), root))
		return false;
	// The rows follow at once (the project tells its views later).
	list->rebuild ();
	return true;
}

void PTrackControlList::dragReorder (PTrackControls* panel)
{
	std::vector<MEvent*> tracks;
	// The tracks are collected before the loop, so what is selected when the drag starts decides
	// what moves.
	collectDragged (panel, tracks);
	UController* controller = UController::instance ();
	auto keep = sharePtr (panel);
	// The indicator shows where the tracks would land while the header moves.
	PTrackReorderFeedback feedback (panel->getTrack (), this, false);
	// The member points to a local object, so it must be cleared again before this method returns.
	reorderFeedback = &feedback;
	bool moved = false;
	while (controller && getMouseButtons () != 0)
	{
		controller->trackStep ();
		UPoint now;
		if (!getMousePosition (now))
			break;
		feedback.showAt (now.y);
		moved = true;
	}
	feedback.hide ();
	reorderFeedback = nullptr;
	// The target stays readable after the indicator is hidden; the reference is good as long as
	// the local feedback object lives.
	const PTrackReorderFeedback::Target& target = feedback.getShownTarget ();
	if (!moved || target.indicator == PTrackReorderFeedback::kInvalid)
		return;
	// The folder alone decides the place here, so moveTracks does not look at the -1.
	if (target.indicator == PTrackReorderFeedback::kIntoFolder)
		moveTracks (tracks, -1, target.folder);
	else
		moveTracks (tracks, target.index);
}

bool PTrackControlList::onMouseDown (const UPoint& where)
{
	PTrackControls* panel = panelAt (where);
	PTrackListEntry* entry = panel ? panel->getEntry () : nullptr;
	if (!entry)
		return true;
	// Selecting and dragging can lead to a rebuild; the panel must outlast this method even if its
	// row goes.
	auto keep = sharePtr (panel);
	UController* controller = UController::instance ();
	const int32 modifiers = controller ? controller->getModifiers () : 0;
	// The edge is tested before the controls, so a press in that strip resizes the row even with a
	// control under it.
	const bool edge = isOnResizeEdge (where, panel);
	if (!edge)
	{
		// The header's controls take their clicks; the name and the rest of
		// the header select. A menu is a text display too, but its click
		// opens it (the marker track's Locate, Cycle and Zoom).
		UView* under = findViewAt (where, true);
		if (under && under != panel && under->isTypeOf ("UControl", true) &&
		    (!under->isTypeOf ("UTextDisplay", true) || under->isTypeOf ("UOptionMenu", true)))
			return UView::onMouseDown (where);
	}
	const bool shift = (modifiers & kShiftModifier) != 0;
	const bool command = (modifiers & kCommandModifier) != 0;
	const bool option = (modifiers & kOptionModifier) != 0;
	// A double click is two plain presses on the header: a Shift or Ctrl
	// click that changed the selection, with a plain click soon after it
	// (a track taken out of the selection, then chosen alone), renames
	// nothing.
	const PTrackListEntry* const plainBefore = lastPlainPress;
	// A press with Shift or Command clears the memory, so it counts neither as the first nor as
	// the second half of a double click. The pointer is only compared here and not followed.
	lastPlainPress = (shift || command) ? nullptr : entry;
	if (shift || command)
	{
		selectClicked (entry, modifiers);
		if (edge)
			dragHeight (panel, modifiers);
		return true;
	}
	// A press on a selected row leaves the selection for now, or dragging several tracks would be
	// impossible. Option at the edge leaves it too, as it sizes only this row.
	const bool wasSelected = entry->isSelected ();
	if (!wasSelected && !(option && edge))
		selectClicked (entry, 0);
	if (edge)
	{
		dragHeight (panel, modifiers);
		return true;
	}
	// The transport is asked before detectDrag, so during a recording a press ends as a plain
	// click.
	if (controller && !controlsTransportRecords () && controller->detectDrag ())
	{
		dragReorder (panel);
		return true;
	}
	// No drag came of it, so the press was a click after all, and the selection shrinks to this
	// row.
	if (wasSelected && list->countSelected () > 1)
		selectClicked (entry, 0);
	// The second press of a double click (the first selected the track)
	// goes to the application; the press's own count, so no click waits.
	if (controller && controller->getClickCount () >= 2 && plainBefore == entry)
		if (UApplication* application = UApplication::getCurrent ())
			if (MEvent* track = entry->getTrack ())
			{
				auto message = adoptPtr (new FMessage ("TrackDoubleClick"));
				message->setObject ("Track", track, false);
				application->handleMessage (message.get ());
			}
	return true;
}

tresult PTrackControlList::queryInterface (const TUID _iid, void** obj)
{
	if (IFocusNavigator::iid.equals (_iid))
	{
		// The caller gets a reference of its own to release. The cast matters, since the interface
		// part has its own address inside the object.
		addRef ();
		*obj = static_cast<IFocusNavigator*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

// Moves the focus from one track's name field to that of the next or previous header. Null means
// the request is not one for this method: an arrow key, or a control that is not a name field.
UView* PTrackControlList::getNextFocusView (UView* current, bool forward, bool arrow, int32 axis)
{
	auto* control = dynamic_cast<UControl*> (current);
	if (arrow || !control || !control->getValue ())
		return nullptr;
	// The header holding the control, and its name field's value.
	UView* panelView = current;
	// Climbs to the direct child of the column, which is the header; a control from elsewhere ends
	// at null.
	while (panelView && panelView->getParent () != this)
		panelView = panelView->getParent ();
	auto* panel = dynamic_cast<PTrackControls*> (panelView);
	const auto at = std::find (panels.begin (), panels.end (), panel);
	if (!panel || at == panels.end () || !panel->getController () ||
	    panel->getController ()->findValue ("name") != control->getValue ())
		return nullptr;
	for (ptrdiff_t i = (at - panels.begin ()) + (forward ? 1 : -1); i >= 0 && i < ptrdiff_t (panels.size ());
	     i += forward ? 1 : -1)
	{
		PTrackControls* other = panels[size_t (i)];
		UValue* name = other->getController () ? other->getController ()->findValue ("name") : nullptr;
		// The field is found by the other track's name value and by the class of the current
		// control, so focus goes to the same kind of field. Headers without one are passed over.
		UViewFromValueFilter sameField (name, current->getClassName ());
		if (UView* found = name ? other->findView (&sameField, true) : nullptr)
			return found;
	}
	// No further name field in this direction: the focus stays where it is and does not leave the
	// column.
	return current;
}

bool PTrackControlList::onMouseMove (const UPoint& where)
{
	PTrackControls* panel = panelAt (where);
	if (panel && isOnResizeEdge (where, panel))
		setCursorByName ("split-vertical");
	else
		setCursor (nullptr);
	return true;
}

// Gives this track's colour to the other tracks of its class, or only to the selected ones among
// them. Tracks with the same colour are left out, and if none remains nothing is submitted and the
// result is false.
bool PTrackControlList::colorSimilarTracks (PTrackControls* panel, bool selectedOnly)
{
	MEvent* track = panel ? panel->getTrack () : nullptr;
	if (!track || !list)
		return false;
	int32 color = -1;
	readColorAttribute (track, color);
	auto macro = adoptPtr (new MMacroCommand);
	for (int32 i = 0; i < list->countEntries (); i++)
	{
		PTrackListEntry* row = list->getEntry (i);
		MEvent* other = row->getTrack ();
		if (other == track || !other->isA (track->getClassName ()) || (selectedOnly && !row->isSelected ()))
			continue;
		int32 index = -1;
		readColorAttribute (other, index);
		if (index != color)
			macro->addCommand (new MColorCommand (other, color, other->getParentNode ()));
	}
	return macro->countCommands () > 0 && macro->submit (translateText16 (u"Color Similar Tracks"), list->getRoot ());
}

int32 PTrackControlList::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu"))
	{
		auto* point = FCast<UPoint> (message->getCmObject ("Where"));
		PTrackControls* panel = point ? panelAt (*point) : nullptr;
		// The choice arrives later as a separate message without a position, so the header is
		// remembered here. A point outside the rows clears the memory.
		menuPanel = sharePtr (panel);
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		MEvent* track = panel ? panel->getTrack () : nullptr;
		if (!menu || !track)
			return 1;
		int32 color = -1;
		readColorAttribute (track, color);
		bool selectedDiffers = false;
		bool unselectedDiffers = false;
		for (int32 i = 0; i < list->countEntries (); i++)
		{
			PTrackListEntry* row = list->getEntry (i);
			MEvent* other = row->getTrack ();
			if (other == track || !other->isA (track->getClassName ()))
				continue;
			int32 index = -1;
			readColorAttribute (other, index);
			// Notes which side has a track that would change, so that the menu does not offer a
			// command without effect. With this track at colour 5, a selected one at 7 sets
			// selectedDiffers and one at 5 sets nothing.
			if (index != color)
				(row->isSelected () ? selectedDiffers : unselectedDiffers) = true;
		}
		// At most one item appears: with several rows selected the one for selected tracks, with a
		// single one the item for all similar tracks.
		const int32 selected = list->countSelected ();
		if (selectedDiffers && selected > 1)
			menu->appendItem (translateText16 (u"Use Color for Similar Selected Tracks"), kColorSimilarSelectedTracks, this);
		else if (unselectedDiffers && selected == 1)
			menu->appendItem (translateText16 (u"Use Color for Similar Tracks"), kColorSimilarTracks, this);
		// The colour item stands apart from the items that follow it; a
		// separator with nothing after it, or doubled, the menu hides.
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		// Later commands from this menu can then act on the list it was opened over.
		if (PTrackListCollection* all = controlsCollectionOf (list.get ()); all && all->countLists () > 1)
			all->setCurrentList (list.get ());
		return 1;
	}
	// The wheel over the headers scrolls the rows as over the events.
	if (message && message->hasId ("Wheel") && scrollView)
		return scrollView->handleMessage (message);
	// Its colour items ask before the menu shows them: they can be chosen.
	if (message && message->hasId ("MenuCanSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag == kColorSimilarTracks || tag == kColorSimilarSelectedTracks)
			return 1;
	}
	if (message && message->hasId ("MenuSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag == kColorSimilarTracks || tag == kColorSimilarSelectedTracks)
		{
			PTrackControls* panel = menuPanel.get ();
			// A rebuild may have replaced the header since the menu opened. The kept reference
			// makes the comparison valid, and a header no longer in the column is refused with -1.
			if (!panel || std::find (panels.begin (), panels.end (), panel) == panels.end ())
				return -1;
			colorSimilarTracks (panel, tag == kColorSimilarSelectedTracks);
			return 1;
		}
	}
	return UView::handleMessage (message);
}
