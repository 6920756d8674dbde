// The track list's commands: the channel switches and stepped values of the
// selected tracks and the row zoom. The project window hands them to its lists (the switches to
// every list, the zoom to the list of the first selected track). Main thread
// only.
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "editors/tracklist/overlaptoverticalexpander.h"

#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommand.h"
#include "model/data/meventcontroller.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/commands/mstructuralcommands.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mfoldertrack.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "ui/translation/utranslator.h"
#include "transport/solo/psolomanager.h"
#include "transport/tgtransport.h"
#include "ui/controllers/icontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/ucontroller.h"
#include "ui/views/ucommondialog.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/** The value each switch command turns; null for one that the channel's
 * own handler answers first ("Solo Defeat", "Solo Lane"). */
const char8* ptracklistSwitchValue (const char8* name)
{
	struct Row
	{
		const char8* command;
		const char8* value;
	};
	static const Row rows[] = {
	    {"Solo", "solo"}, {"Mute", "mute"}, {"Record Enable", "recordEnable"}, {"Monitor", "monitor"},
	};
	for (const Row& row : rows)
		if (std::strcmp (name, row.command) == 0)
			return row.value;
	return nullptr;
}

} // namespace

bool PTrackList::isChannelSwitch (const char8* name)
{
	static const char8* const names[] = {"Solo", "Solo Defeat", "Mute", "Record Enable", "Monitor", "Solo Lane"};
	for (const char8* n : names)
		if (name && std::strcmp (name, n) == 0)
			return true;
	return false;
}

IController* PTrackList::channelControllerOf (MEvent* track)
{
	FObject* channel = PTrackController::channelOf (track);
	IController* controller = nullptr;
	if (!channel || channel->queryInterface (IController::iid, reinterpret_cast<void**> (&controller)) != kResultOk ||
	    !controller)
		return nullptr;
	controller->release (); // the track holds its channel
	return controller;
}

UValue* PTrackList::trackValueOf (MEvent* track, const char8* name, std::vector<IPtr<FObject>>& holders)
{
	// The track only points at its controller: the caller holds it while
	// it uses the value.
	IPtr<MEventController> controller = track ? IPtr<MEventController>::adopt (track->getController ()) : nullptr;
	if (!controller)
		return nullptr;
	holders.push_back (IPtr<FObject>::share (controller.get ()));
	return controller->findValue (name);
}

int32 PTrackList::switchChannels (FMessage* message, const char8* name, bool checkOnly)
{
	const char8* valueName = ptracklistSwitchValue (name);
	struct Switch
	{
		IController* controller;
		UValue* value;
		bool wanted;
	};
	std::vector<Switch> switches;
	std::vector<IController*> handlers; // the switches without a value of their own
	for (PTrackListEntry* entry : entries)
	{
		if (!entry->isSelected ())
			continue;
		IController* controller = channelControllerOf (entry->getTrack ());
		if (!controller)
			continue;
		if (!valueName)
		{
			handlers.push_back (controller);
			continue;
		}
		// A switch the channel cannot take now (record enable of a track
		// without an input) is left out.
		UValue* value = controller->findValue (valueName);
		if (value && value->isEnabled ())
			switches.push_back ({controller, value, value->getValue () <= 0});
	}
	if (switches.empty () && handlers.empty ())
		return -1;
	if (checkOnly)
		return 1;

	// "Solo Defeat" is the channel's own value where its handler does not
	// take the command.
	for (IController* controller : handlers)
		if (controller->handleMessage (message) == 0 && std::strcmp (name, "Solo Defeat") == 0)
			if (UValue* value = controller->findValue ("soloDefeat"); value && value->isEnabled ())
				value->setValueAndNotify (value->getValue () > 0 ? 0 : 1);
	if (std::strcmp (name, "Solo") == 0)
		PSoloManager::instance ()->setSoloMode (PSoloManager::kAdditive);
	// A mute on a soloed channel first acts on its solo: a second pass mutes it.
	const int32 passes = std::strcmp (name, "Mute") == 0 && PSoloManager::instance ()->isSoloActive () ? 2 : 1;
	for (int32 pass = 0; pass < passes; pass++)
		for (const Switch& s : switches)
			if ((s.value->getValue () > 0) != s.wanted && s.value->isEnabled ())
				s.value->setValueAndNotify (s.wanted ? 1 : 0);
	return 1;
}

int32 PTrackList::stepTrackValue (const char8* name, const String& title, bool firstOnly, bool cycle, bool checkOnly)
{
	// The selected tracks' enabled values of that name, the first selected
	// track's first: it must have one.
	std::vector<UValue*> values;
	std::vector<IPtr<FObject>> holders;
	bool first = true;
	for (PTrackListEntry* entry : entries)
	{
		if (!entry->isSelected ())
			continue;
		IController* controller = channelControllerOf (entry->getTrack ());
		UValue* value = controller ? controller->findValue (name) : nullptr;
		// What the channel lacks the track's own controller may have (its
		// lanes, for one).
		if (!value)
			value = trackValueOf (entry->getTrack (), name, holders);
		const bool usable = value && value->isEnabled ();
		if (first && !usable)
			return -1;
		first = false;
		if (usable)
			values.push_back (value);
		if (firstOnly)
			break;
	}
	if (values.empty ())
		return -1;
	UValue* lead = values.front ();
	auto* leadList = dynamic_cast<UStringListValue*> (lead);
	const int32 min = lead->getMin (), max = lead->getMax ();
	int32 next = max;
	if (cycle)
	{
		// One round from the current value: the first next value every
		// stepped track can take (the first track alone: the next one).
		const int32 current = lead->getValue ();
		bool found = false;
		next = current;
		for (int64 round = int64 (max) - min + 1; round > 0 && !found; round--)
		{
			next = next >= max ? min : next + 1;
			if (next == current)
				break;
			const char16* text = leadList ? leadList->getStringAt (next) : nullptr;
			found = std::all_of (values.begin (), values.end (), [&] (UValue* value) {
				auto* list = dynamic_cast<UStringListValue*> (value);
				return list && text ? list->contains (text) : value->getMax () >= next;
			});
		}
		if (!found)
			return -1;
	}
	if (checkOnly)
		return 1;
	String text;
	if (leadList && leadList->getStringAt (next))
		text = leadList->getStringAt (next);
	// The values are set as plain clicks: no modifier held when the command
	// came by a key changes how a channel takes them.
	UController* ui = UController::instance ();
	if (ui)
		ui->setModifiers (0);
	for (UValue* value : values)
	{
		auto* list = dynamic_cast<UStringListValue*> (value);
		if (list && !text.isEmpty ())
			list->selectString (text.text16 ());
		else
			value->setValueAndNotify (next);
	}
	if (ui)
		ui->updateModifiers ();
	if (!text.isEmpty () && uiServices ().showPopupMessage)
	{
		String shown (title);
		shown.append (u": ");
		shown.append (text);
		uiServices ().showPopupMessage (shown.text16 (), 2200);
	}
	return 1;
}

int32 PTrackList::interpretCommand (FMessage* message, GAction* action, bool checkOnly)
{
	if (!action)
		return 0;
	const std::string name (action->getName ().text8 ());
	if (action->getCategory () == ConstString ("Zoom"))
	{
		struct Step
		{
			const char8* command;
			int32 mode;
			bool selectedOnly;
		};
		static const Step steps[] = {
		    {"Zoom In Tracks", kOneRowMore, true},     {"Zoom Out Tracks", kOneRowLess, true},
		    {"Zoom In Vertically", kOneRowMore, false}, {"Zoom Out Vertically", kOneRowLess, false},
		    {"Zoom Tracks Exclusive", kExclusive, true},
		};
		for (const Step& step : steps)
			if (name == step.command)
			{
				if (entries.empty ())
					return -1;
				if (!checkOnly)
					stepRows (step.mode, step.selectedOnly);
				return 1;
			}
		struct Rows
		{
			const char8* command;
			int32 rows;
		};
		static const Rows counts[] = {
		    {"Zoom Tracks 1 Row", 1}, {"Zoom Tracks 2 Rows", 2}, {"Zoom Tracks 3 Rows", 3},
		    {"Zoom Tracks 4 Rows", 4}, {"Zoom Tracks Minimal", 0},
		};
		for (const Rows& count : counts)
			if (name == count.command)
			{
				if (entries.empty ())
					return -1;
				if (checkOnly)
					return 1;
				setAllRows (count.rows);
				return 1;
			}
		// The row count typed in (4 at first); a cancelled dialog changes
		// nothing.
		if (name == "Zoom Tracks N Rows")
		{
			if (entries.empty ())
				return -1;
			if (checkOnly)
				return 1;
			bool cancelled = false;
			const int32 rows = UCommonDialog::askNumber (translateText16 (u"Type in number of rows"),
			                                             translateText16 (u"Rows"), 4, 0, maxRows, &cancelled);
			if (cancelled)
				return -1;
			setAllRows (rows);
			return 1;
		}
		// Fit that many tracks into the visible part of the event view (0:
		// every track, from the top).
		struct Fit
		{
			const char8* command;
			int32 tracks;
		};
		// -1: as many as typed in (8 at first, 2 to every track).
		static const Fit fits[] = {
		    {"Zoom Tracks Full", 0}, {"Zoom 4 Tracks", 4}, {"Zoom 8 Tracks", 8}, {"Zoom N Tracks", -1}};
		for (const Fit& fit : fits)
			if (name == fit.command)
			{
				URect visible;
				if (!view || !view->getVisibleRect (visible) || (fit.tracks <= 0 && entries.size () < 2))
					return -1;
				if (checkOnly)
					return 1;
				int32 tracks = fit.tracks;
				if (fit.tracks == 0)
					tracks = int32 (entries.size ());
				else if (fit.tracks < 0)
				{
					bool cancelled = false;
					tracks = UCommonDialog::askNumber (translateText16 (u"Type in number of tracks"),
					                                   translateText16 (u"Tracks"), 8, 2, int32 (entries.size ()),
					                                   &cancelled);
					if (cancelled || tracks < 2)
						return -1;
				}
				return fitTracks (tracks, visible.top, visible.getHeight (), fit.tracks == 0) ? 1 : -1;
			}
		return 0;
	}
	if (isChannelSwitch (name.c_str ()))
		return switchChannels (message, name.c_str (), checkOnly);
	struct Stepped
	{
		const char8* command;
		const char8* value;
		bool firstOnly;
		bool cycle;
	};
	static const Stepped stepped[] = {
	    {"Lock/Unlock Track", "locked", false, true},         {"Lane Display Type", "showLanes", false, true},
	    {"Edit Channel Settings", "editSetting", true, true}, {"Edit KPX Instrument", "editSynth", true, true},
	    {"Open Device Panel", "panels", true, false},
	};
	for (const Stepped& step : stepped)
		if (name == step.command)
			return stepTrackValue (step.value, String (action->getTitle ()), step.firstOnly, step.cycle, checkOnly);
	if (name == "Clean Up Lanes")
		return cleanUpLanes (action, checkOnly);
	if (name == "Toggle Group Tracks")
		return toggleGroupTracks (checkOnly);
	if (action->getCategory () == ConstString ("Project") && name == "Duplicate Tracks")
		return duplicateTracks (action, checkOnly);
	// The folding commands are looked up by name (the live window's Project
	// menu offers gathering tracks into a folder and opening or closing it).
	if (name == "Folding: Toggle Selected Track")
		return toggleSelectedFolder (checkOnly);
	if (name == "Folding: Fold Tracks")
		return foldTopLevelFolders (0, checkOnly);
	if (name == "Folding: Unfold Tracks")
		return foldTopLevelFolders (1, checkOnly);
	if (name == "Folding: Toggle Tracks")
		return foldTopLevelFolders (2, checkOnly);
	if (name == "Folding: Tracks To Folder")
		return tracksToFolder (action, checkOnly);
	if (name == "Select Track: Next" || name == "Select Track: Prev" || name == "Select Track: Add Next" ||
	    name == "Select Track: Add Prev")
		return selectNeighbourTrack (name.find ("Next") != std::string::npos, name.find ("Add") != std::string::npos,
		                             checkOnly);
	return 0;
}

int32 PTrackList::selectNeighbourTrack (bool down, bool add, bool checkOnly)
{
	int32 first = -1, last = -1;
	for (int32 i = 0; i < countEntries (); i++)
		if (entries[size_t (i)]->isSelected ())
		{
			if (first < 0)
				first = i;
			last = i;
		}
	// The row above the first selected one (below the last; with none
	// selected, no row is there).
	const int32 target = first < 0 ? -1 : down ? last + 1 : first - 1;
	if (target < 0 || target >= countEntries ())
		return 0;
	if (checkOnly)
		return 1;
	if (!add)
		deselectAll ();
	PTrackListEntry* entry = entries[size_t (target)];
	selectTrack (entry->getTrack (), true);
	markSelectionChanged ();
	scrollEntryIntoView (entry, true);
	return 1;
}

int32 PTrackList::cleanUpLanes (GAction* action, bool checkOnly)
{
	if (checkOnly)
		return 1;
	PTrackListEntry* first = getFirstSelected ();
	if (!first)
		return 1;
	MRootLink* link = first->getTrack () ? first->getTrack ()->getNodeOwner () : nullptr;
	MRoot* owner = link && link->getRootEvent () ? FCast<MRoot> (link->getRootEvent ()) : nullptr;
	if (!owner)
		return -1;
	// One undo step for every selected track; each lane change is done as
	// it is added.
	auto macro = adoptPtr (new MMacroCommand (1));
	for (PTrackListEntry* entry : entries)
	{
		MEvent* track = entry->getTrack ();
		if (!entry->isSelected () || !track || !track->getChildNode ())
			continue;
		auto context = IPtr<MEditContext>::adopt (owner->getEditContextFor (track->getChildNode (), true));
		if (!context)
			continue;
		OverlapToVerticalExpander expander (context.get (), macro.get ());
		expander.expand ();
	}
	if (macro->countCommands () > 0)
		macro->recordDone (translateText16 (u"Clean Up Lanes"), owner);
	return 1;
}

int32 PTrackList::toggleGroupTracks (bool checkOnly)
{
	if (!MEditGroupHandler::isFeatureOn ())
		return -1;
	PTrackListCollection* lists = root ? getRootTrackLists (root) : nullptr;
	std::vector<PTrackList*> walk;
	for (int32 i = 0; lists && i < lists->countLists (); i++)
		walk.push_back (lists->getList (i));
	if (walk.empty ())
		walk.push_back (this);
	std::vector<MEvent*> folders;
	for (PTrackList* list : walk)
		for (int32 i = 0; i < list->countEntries (); i++)
		{
			MEvent* track = list->getEntry (i)->isSelected () ? list->getEntry (i)->getTrack () : nullptr;
			MEvent* folder = FCast<MFolderTrack> (track);
			if (track && !folder)
			{
				MDataNode* parent = track->getParentNode ();
				folder = parent ? FCast<MFolderTrack> (parent->getPrimaryUser ()) : nullptr;
			}
			if (!folder || std::find (folders.begin (), folders.end (), folder) != folders.end ())
				continue;
			if (checkOnly)
				return 1;
			folders.push_back (folder);
		}
	if (folders.empty ())
		return -1;
	// Every folder's step is one command of one undo step; the folders'
	// controllers follow the marks.
	std::vector<IPtr<FObject>> holders;
	auto macro = adoptPtr (new MMacroCommand);
	for (MEvent* folder : folders)
		if (UValue* value = trackValueOf (folder, "editGroup", holders); value && value->isEnabled ())
		{
			const int32 next = value->getValue () >= value->getMax () ? value->getMin () : value->getValue () + 1;
			macro->addCommand (new MEditGroupCommand (FCast<MFolderTrack> (folder), next > 0));
		}
	MRoot* owner = MCommandSupport::rootOf (folders.front ()->getParentNode ());
	if (macro->countCommands () > 0 && owner)
		macro->submit (translateText16 (u"Toggle Edit Group"), owner);
	return 1;
}

bool NotAdditionalNodeFilter::accept (MEvent* event) const
{
	auto* parent = event ? FCast<MListNode> (event->getParentNode ()) : nullptr;
	return parent && (parent->getFlags () & MDataNode::kLaneNode) == 0;
}

int32 PTrackList::toggleSelectedFolder (bool checkOnly)
{
	auto selected = std::find_if (entries.begin (), entries.end (), [] (PTrackListEntry* e) { return e->isSelected (); });
	if (selected == entries.end ())
		return 1;
	auto* folder = FCast<MFolderTrack> ((*selected)->getTrack ());
	if (!folder)
		return -1;
	if (!checkOnly)
	{
		folder->setExpanded (!folder->isExpanded (), false);
		rebuild ();
	}
	return 1;
}

int32 PTrackList::foldTopLevelFolders (int32 mode, bool checkOnly)
{
	// Folders of the root's own track list only: none inside another folder
	// or in a lane node.
	MListNode* top = root ? root->getTrackList () : nullptr;
	std::vector<MFolderTrack*> folders;
	for (PTrackListEntry* entry : entries)
		if (auto* folder = FCast<MFolderTrack> (entry->getTrack ()); folder && top && folder->getParentNode () == top)
			folders.push_back (folder);
	const size_t expanded = size_t (std::count_if (folders.begin (), folders.end (), [] (MFolderTrack* f) { return f->isExpanded (); }));
	const size_t n = folders.size ();
	const bool possible = mode == 0 ? n > 0 && expanded > 0 : mode == 1 ? n > 0 && expanded < n : expanded > 0 && expanded < n;
	if (checkOnly || !possible)
		return possible ? 1 : -1;
	for (MFolderTrack* folder : folders)
		if (mode == 2 || folder->isExpanded () != (mode == 1))
			folder->setExpanded (mode == 2 ? !folder->isExpanded () : mode == 1, false);
	rebuild ();
	return 1;
}

int32 PTrackList::tracksToFolder (GAction* action, bool checkOnly)
{
	if (!root)
		return -1;
	PTrackListCollection* lists = getRootTrackLists (root);
	std::vector<PTrackList*> walk;
	if (lists && lists->countLists () > 0)
		for (int32 i = 0; i < lists->countLists (); i++)
			walk.push_back (lists->getList (i));
	else
		walk.push_back (this);
	std::vector<MEvent*> moving;
	MEvent* first = nullptr;
	int32 firstPosition = 0, position = 0;
	for (PTrackList* list : walk)
		for (int32 i = 0; i < list->countEntries (); i++, position++)
		{
			MEvent* track = list->getEntry (i)->isSelected () ? list->getEntry (i)->getTrack () : nullptr;
			if (!track || !NotAdditionalNodeFilter ().accept (track) || track == root->getMarkerTrack ())
				continue;
			if (checkOnly)
				return 1;
			if (!first)
				first = track, firstPosition = position;
			moving.push_back (track);
		}
	if (moving.empty ())
		return -1;
	auto* parent = FCast<MListNode> (first->getParentNode ());
	// Where the first moved track stands in its own list: the walk's row
	// counts rows of other lists and of open folders too.
	int32 index = 0;
	while (index < parent->countChildren () && parent->childAt (index) != first)
		index++;
	(void)firstPosition;
	auto folder = IPtr<MFolderTrack>::adopt (new MFolderTrack (root, translateText16 (u"Folder")));
	auto* children = FCast<MListNode> (folder->getChildNode ());
	if (!children)
		return -1;
	const int32 tag = trackListIdOf (first);
	MCommandPreparer preparer (root);
	preparer.insertTrack (sharePtr (folder.get ()).detach (), parent, index, true);
	if (tag > 0)
		preparer.addCommand (new MSetTrackListCommand (folder.get (), tag));
	for (size_t n = 0; n < moving.size (); n++)
		preparer.addCommand (new MMoveTrackCommand (moving[n], children, int32 (n)));
	preparer.commitWithAction (action, translateText16 (u"Tracks To Folder"));
	rebuild ();
	return 1;
}

int32 PTrackList::duplicateTracks (GAction* action, bool checkOnly)
{
	// Not while a take records, as adding tracks is not: the copy of its
	// track would take the take still being written.
	TGTransport* transport = TGTransport::current ();
	if (!root || (transport && transport->isRecording ()))
		return -1;
	// The selected copyable tracks in row order, grouped by their track
	// list, within the project's room for tracks.
	PTrackCountLimits limits (root);
	std::vector<std::pair<MListNode*, std::vector<MEvent*>>> groups;
	bool anySelected = false;
	for (PTrackListEntry* entry : entries)
	{
		MEvent* track = entry->isSelected () ? entry->getTrack () : nullptr;
		if (!track)
			continue;
		auto* parent = FCast<MListNode> (track->getParentNode ());
		const bool copyable = FCast<MTrackEvent> (track) && parent && track->canChangeAttributes () &&
		                      track != root->getMarkerTrack () && limits.checkRoomForTrack (track);
		if (checkOnly)
			return copyable ? 1 : 0;
		anySelected = true;
		if (!copyable)
			continue;
		limits.addPendingTrack (track);
		auto group = std::find_if (groups.begin (), groups.end (), [parent] (const auto& g) { return g.first == parent; });
		if (group == groups.end ())
			groups.push_back ({parent, {track}});
		else
			group->second.push_back (track);
	}
	if (checkOnly || !anySelected)
		return -1;
	limits.reportLimits ();
	if (groups.empty ())
		return -1;
	deselectAll ();
	const String prefix (translateText16 (u"Copy of "));
	MCommandPreparer preparer (root);
	std::vector<MEvent*> copies;
	for (auto group = groups.rbegin (); group != groups.rend (); ++group)
		for (size_t k = 0; k < group->second.size (); k++)
		{
			MEvent* source = group->second[k];
			auto copy = IPtr<MEvent>::adopt (source->createCopy (MEvent::kFullCopy));
			if (!copy)
				continue;
			// The copy plays through a channel of its own, which the project
			// gives it once it is in the tree: never through its source's.
			if (auto* audio = FCast<MAudioTrackEvent> (copy.get ()))
				if (MAudioTrack* record = audio->getAudioTrack ())
					record->setConnection (MTrackConnection ()); // not in the tree yet: it holds no channel
			const String name (source->getNodeName ());
			if (!name.contains (prefix))
			{
				String prefixed (prefix);
				prefixed.append (name);
				copy->setNodeName (prefixed.text16 ());
			}
			int32 index = 0;
			while (index < group->first->countChildren () && group->first->childAt (index) != source)
				index++;
			copy->setSelected (true);
			copies.push_back (copy.get ());
			// The insertion takes the copy's reference over.
			preparer.insertTrack (copy.detach (), group->first, index + 1 + int32 (k), false);
		}
	// The copies' rows come a step later; they scroll into view then.
	if (preparer.commitWithAction (action, translateText16 (u"Duplicate Tracks")))
		revealTracks (copies);
	return 1;
}
