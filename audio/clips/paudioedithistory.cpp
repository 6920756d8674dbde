/*
 * Keeps the audio commands done to a clip as a list of entries, so that one of them can be removed
 * or switched off and on later. For that the later commands are undone, the chosen one is changed
 * and the later ones are done again; a rebuild does all of them anew from the clip's first file.
 * The second half serves clips that several events share: prepare copies the clip, and commit,
 * through buildCommands, adds the commands that give the copy to the other events. Both halves ask
 * the user through the same replaceable alert.
 */
#include "audio/clips/paudioedithistory.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioclipviews.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcliphistorynumswitchcommand.h"
#include "audio/commands/paudiocommand.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "components/fdefaults.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "framework/actions/gactionprocessor.h"
#include "model/data/mdatanode.h"
#include "model/root/mroot.h"
#include "objects/tarray.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <memory>
#include "storage/farchive.h"
#include "storage/fattributes.h"

DEFINE_FCLASS (PAudioEditData, &CmObject::metaClass, 0);
DEFINE_FCLASS (PAudioEditHistory, &CmObject::metaClass, 0);

// Set while a history does its commands again, and shared by all histories. Its users save the old
// value and put it back, so a nested run does not clear it too early.
bool PAudioEditHistory::reapplying = false;

//------------------------------------------------------------------------------------------------
// PAudioEditData
//------------------------------------------------------------------------------------------------

PAudioEditData::PAudioEditData (PAudioCommand* command) : command (command)
{
	if (command)
	{
		// The entry holds its own reference beside the caller's. The frame begins as the command's
		// start; renumber moves only the entry's value, never the command's.
		command->addRef ();
		frame = command->getStartFrame ();
	}
}

PAudioEditData::PAudioEditData (const PAudioEditData& other) : CmObject (other), frame (other.frame), command (other.command)
{
	if (command)
		command->addRef ();
}

PAudioEditData::~PAudioEditData ()
{
	if (command)
		command->release ();
}

bool PAudioEditData::isEqual (const CmObject* other) const
{
	// An entry also equals the command it holds, so a comparison can be made with either.
	return other == this || (other && other == command);
}

bool PAudioEditData::store (FArchive& archive)
{
	archive.writeObject (command);
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioEditData::load (FArchive& archive)
{
	CmObject* object = archive.readObject ("PAudioCommand");
	auto* loaded = object ? FCast<PAudioCommand> (object) : nullptr;
	// An object of another class is released and the entry keeps its old command. A null object is
	// no error here: the entry then ends without a command.
	if (object && !loaded)
	{
		object->release ();
		archive.recordError (FArchive::kWrongClass, "PAudioCommand");
		return false;
	}
	if (command)
		command->release ();
	// The reference that came from readObject is kept, so there is no addRef.
	command = loaded;
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioEditData::storeAttributes (FAttributes& attributes)
{
	if (command)
		attributes.setObject ("Command", command, false);
	return true;
}

bool PAudioEditData::loadAttributes (FAttributes& attributes)
{
	auto* loaded = FCast<PAudioCommand> (attributes.getObject ("Command", "PAudioCommand"));
	if (command)
		command->release ();
	command = loaded;
	return true;
}

//------------------------------------------------------------------------------------------------
// PAudioEditHistory
//------------------------------------------------------------------------------------------------

PAudioEditHistory::PAudioEditHistory (MDataNode* owner) : owner (owner)
{
	// The list owns its entries, and an entry that goes releases its command.
	entries.ownership = CmContainer::kOwns;
}

PAudioEditHistory::PAudioEditHistory (const PAudioEditHistory& other)
: CmObject (other), entries (other.entries), owner (other.owner)
{
	entries.ownership = CmContainer::kOwns;
}

PAudioEditHistory::~PAudioEditHistory ()
{
	// Undo steps may keep the commands alive after the history, so they are told that the clip is
	// gone before the entries go.
	detachCommands ();
}

void PAudioEditHistory::detachCommands ()
{
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			entry->getCommand ()->clipGone ();
}

PAudioEditData* PAudioEditHistory::getEntry (int32 index) const
{
	// Null when the item is of another class; load uses this to find what does not belong in the
	// list.
	return FCast<PAudioEditData> (entries.at (index));
}

PAudioClip* PAudioEditHistory::ownerClip () const
{
	return owner ? FCast<PAudioClip> (owner) : nullptr;
}

void PAudioEditHistory::forgetUndoSteps (PAudioCommand* command)
{
	PAudioClip* clip = ownerClip ();
	auto* root = clip ? dynamic_cast<MRoot*> (clip->getRoot ()) : nullptr;
	GActionProcessorBase* history = MCommand::historyOf (root);
	if (!history || !command)
		return;
	// The filter matches this very command, not an equal one. The steps are collected first and
	// removed afterwards, so the undo history is not changed while it is being searched.
	CmIdentityFilter filter (command);
	TArray<IPtr<FUnknown>> steps;
	history->collectActions (&filter, steps);
	for (int32 i = 0; i < steps.count (); i++)
		if (auto* step = FCast<GAction> (asCmObject (steps.at (i).get ())))
			history->removeAction (step);
}

void PAudioEditHistory::clear ()
{
	if (entries.size () == 0 || !owner)
		return;
	// Undo steps holding these commands would change audio the history no
	// longer describes.
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			forgetUndoSteps (entry->getCommand ());
	// The loop above reads the commands from the entries, so the list can be emptied only now.
	entries.removeAll ();
	owner->markChanged (0x8000);
	owner->notifyChanged (1);
}

bool PAudioEditHistory::addEntry (PAudioCommand* command)
{
	if (!command)
		return false;
	if (owner)
		owner->markChanged (0x8000);
	// The entry adds a reference of its own; the caller keeps its own.
	return entries.append (new PAudioEditData (command));
}

bool PAudioEditHistory::removeEntry (PAudioCommand* command)
{
	for (int32 i = 0; i < entries.size (); i++)
		if (getEntry (i) && getEntry (i)->getCommand () == command)
		{
			// The entry may hold the last reference to the command, so a caller that uses the
			// command afterwards needs one of its own, as editEntry has.
			entries.removeAt (i);
			if (owner)
				owner->markChanged (0x8000);
			return true;
		}
	return false;
}

void PAudioEditHistory::renumber ()
{
	// Gives each entry the frame where its edit lies after the later edits. An edit at 5000
	// followed by a removal of 200 frames at 1000 ends at 4800; an edit at or before 1000 stays.
	// The frames are first reset to the commands' own, so calling this again does not add the
	// shifts twice.
	const int32 count = entries.size ();
	for (int32 i = 0; i < count; i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			entry->frame = entry->getCommand ()->getStartFrame ();
	for (int32 q = 0; q < count; q++)
	{
		// Only entries before this one are moved in its turn, so its own frame is still the
		// command's start here. That holds only while the outer loop runs from first to last.
		PAudioEditData* later = getEntry (q);
		PAudioCommand* command = later ? later->getCommand () : nullptr;
		if (!command || command->getLengthChange () == 0 || (command->getAudioFlags () & PAudioCommand::kNoRenumber))
			continue;
		for (int32 s = 0; s < q; s++)
			if (auto* earlier = getEntry (s); earlier && earlier->frame > later->frame)
				earlier->frame += command->getLengthChange ();
	}
}

void PAudioEditHistory::storeClips (bool on)
{
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			entry->getCommand ()->setStoresClip (on);
}

void PAudioEditHistory::attachCommands ()
{
	auto* clip = owner ? FCast<PAudioClip> (owner) : nullptr;
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand () && !entry->getCommand ()->getClip ())
			entry->getCommand ()->attachToHistoryOf (clip);
}

bool PAudioEditHistory::store (FArchive& archive)
{
	// Commands are stored without their clip, which is the owner of this history; attachCommands
	// gives it back after loading. The setting is switched on again even when storing fails.
	storeClips (false);
	bool ok = entries.store (archive);
	storeClips (true);
	return ok;
}

bool PAudioEditHistory::load (FArchive& archive)
{
	// The old commands are detached while the entries still lead to them.
	detachCommands ();
	entries.removeAll ();
	if (!entries.load (archive))
	{
		entries.removeAll ();
		entries.ownership = CmContainer::kOwns;
		return false;
	}
	entries.ownership = CmContainer::kOwns;
	// Only entries make a history: anything else in the list is dropped.
	for (int32 i = entries.size () - 1; i >= 0; i--)
		if (!getEntry (i))
			entries.removeAt (i);
	// A first entry without a command discards the whole history. Later ones without a command
	// stay in the list and are skipped by the loops.
	if (entries.size () > 0 && !getEntry (0)->getCommand ())
		entries.removeAll ();
	attachCommands ();
	// An entry stores only its command, so the frames have to be worked out again.
	renumber ();
	return true;
}

bool PAudioEditHistory::storeAttributes (FAttributes& attributes)
{
	storeClips (false);
	// Here the commands themselves are stored, not the entries; loadAttributes wraps each in a new
	// entry. An entry without a command leaves no trace.
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			attributes.appendObject ("Edit History", entry->getCommand (), false);
	storeClips (true);
	return true;
}

bool PAudioEditHistory::loadAttributes (FAttributes& attributes)
{
	detachCommands ();
	entries.removeAll ();
	const int32 count = attributes.countList ("Edit History");
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = attributes.nextObject ("Edit History", "PAudioCommand");
		auto* command = object ? FCast<PAudioCommand> (object) : nullptr;
		if (command)
			entries.append (new PAudioEditData (command));
		// The new entry took its own reference, so the one from nextObject is given back whether
		// or not the object was a command.
		if (object)
			object->release ();
	}
	attachCommands ();
	renumber ();
	return true;
}

int64 PAudioEditData::getAffectedLength (bool clamp) const
{
	if (!command)
		return 0;
	// A replace command of 200 frames with a length change of -200 gives -200, or 0 when clamped;
	// with a change of 50 it gives 200. Another kind of command with 200 and 50 gives 250.
	int64 length = command->isA ("PAudioReplaceCommand")
	                   ? (command->getLengthChange () < 0 ? command->getLengthChange () : command->getFrameCount ())
	                   : command->getFrameCount () + command->getLengthChange ();
	return clamp && length < 0 ? 0 : length;
}

const char16* PAudioEditData::getName () const
{
	return command ? command->getName () : nullptr;
}

bool PAudioEditData::isActive () const
{
	return command && command->isActive ();
}

void PAudioEditData::setActive (bool on)
{
	if (command)
		command->setActive (on);
}

void PAudioEditHistory::relocateFiles (const std::vector<const FNPathMapper*>& mappers, bool force)
{
	// The order of the mappers counts: for each command, the first one that relocates something
	// ends the search.
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			for (const FNPathMapper* mapper : mappers)
				if (mapper && entry->getCommand ()->relocateFiles (*mapper, force))
					break;
}

// ---- alerts ----

namespace {

const char16* translated (const char16* text)
{
	return translateSourceText (text);
}

int32 runHistoryAlert (const char16* text, const char16* button1, const char16* button2, const char16* button3,
                       bool* notAgain)
{
	return runAlert (text, AlertKind::kQuestion, button1, button2, button3, notAgain);
}

PAudioEditHistory::AlertHook& historyAlertHook ()
{
	static PAudioEditHistory::AlertHook hook = runHistoryAlert;
	return hook;
}

} // namespace

PAudioEditHistory::AlertHook PAudioEditHistory::setAlertHook (AlertHook hook)
{
	AlertHook previous = historyAlertHook ();
	// Null brings the real alert back. The previous hook is returned so that the caller can
	// restore it.
	historyAlertHook () = hook ? hook : runHistoryAlert;
	return previous;
}

int32 PAudioEditHistory::alert (const char16* text, const char16* button1, const char16* button2, const char16* button3,
                                bool* notAgain)
{
	// Texts are translated here, so callers pass the source text and a hook receives the
	// translated one.
	return historyAlertHook () (translated (text), translated (button1), translated (button2), translated (button3),
	                            notAgain);
}

// ---- editing entries ----

bool PAudioEditHistory::canEditEntry (PAudioEditData* entry, int32 kind) const
{
	// The entry has to be in this history and its command has to edit the owner's clip, otherwise
	// undoing it would touch other audio.
	const int32 index = entry ? entries.indexOf (entry) : -1;
	PAudioCommand* command = entry ? entry->getCommand () : nullptr;
	if (index < 0 || !command || !ownerClip () || command->getClip () != ownerClip ())
		return false;
	if (kind == kSwitchOff && !command->isActive ())
		return false;
	if (kind == kSwitchOn && command->isActive ())
		return false;
	// Later edits are done again over the changed audio: only those that
	// leave every frame where it was can follow a change before them.
	for (int32 i = index + 1; i < entries.size (); i++)
	{
		// With edits A, B and C, all active, of which only B changes the length, B and C can be
		// edited but A cannot. Once B is switched off, A can be edited too.
		PAudioCommand* later = getEntry (i) ? getEntry (i)->getCommand () : nullptr;
		if (later && later->isActive () && later->getLengthChange () != 0)
			return false;
	}
	return true;
}

bool PAudioEditHistory::editEntry (PAudioEditData* entry, int32 kind)
{
	const bool removing = kind == kRemoveEntry || kind == kSwitchOff;
	if (!canEditEntry (entry, kind))
	{
		alert (removing ? u"Remove not possible." : u"Modify not possible.", u"OK");
		return false;
	}
	if (kind == kModifyEntry)
	{
		alert (u"Modification of a process without parameter is not possible.", u"OK");
		return false;
	}
	// This reference keeps the command alive after its undo steps and its entry are gone, as it is
	// still used then.
	IPtr<PAudioCommand> command = IPtr<PAudioCommand>::share (entry->getCommand ());
	if (kind == kRemoveEntry)
	{
		String question;
		const char16* name = command->getName ();
		if (name && *name)
		{
			String format (translated (u"Are you sure you want to remove \"%s\" ?"));
			String copy (name);
			// The %s takes 8-bit text, so both strings go through UTF-8 and the result is made
			// wide again.
			format.toMultiByte (kCodePageUTF8);
			copy.toMultiByte (kCodePageUTF8);
			question.format (format.text8 (), copy.text8 ());
			question.toWideString (kCodePageUTF8);
		}
		else
			question.assign (translated (u"Are you sure? You cannot undo this!"));
		// Answer 1 is the first button, "Remove". Any other answer returns before audio or list is
		// touched.
		if (alert (question.text16 (), u"Remove", u"No") != 1)
			return false;
	}
	const int32 index = entries.indexOf (entry);
	std::vector<IPtr<PAudioCommand>> later;
	for (int32 i = index + 1; i < entries.size (); i++)
		if (PAudioCommand* next = getEntry (i) ? getEntry (i)->getCommand () : nullptr)
			later.push_back (IPtr<PAudioCommand>::share (next));

	const bool wasReapplying = reapplying;
	reapplying = true;
	// Undone from last to first, as each command can only take back the audio it left behind. To
	// change A in A, B, C, the order is undo C, undo B, change A, do B, do C.
	for (auto it = later.rbegin (); it != later.rend (); ++it)
		(*it)->undoIt ();
	bool ok = true;
	switch (kind)
	{
		case kRemoveEntry:
			// A command that is switched off was undone at that time, so there is nothing to take
			// back.
			if (command->isActive ())
				ok = command->undoIt ();
			break;
		case kSwitchOff:
			ok = command->undoIt ();
			command->setActive (false);
			break;
		case kSwitchOn:
			command->setActive (true);
			// Earlier edits may have changed the audio while this one was off, so its old undo
			// data no longer fits.
			command->discardUndoData ();
			ok = command->doIt ();
			command->setState (GActionState::kDone);
			break;
		default:
			break;
	}
	// The later edits again, each over a fresh copy of the frames it removes.
	for (IPtr<PAudioCommand>& next : later)
	{
		next->discardUndoData ();
		// doIt stands before ok, so the remaining edits are done even after one has failed, and
		// the failure still shows in the result.
		ok = next->doIt () && ok;
		next->setState (GActionState::kDone);
	}
	reapplying = wasReapplying;

	if (kind == kRemoveEntry)
	{
		// An undo step left behind would take back an edit that is already out of the audio.
		forgetUndoSteps (command.get ());
		removeEntry (command.get ());
		command->clipGone (); // out of the history: it reaches the clip no more
	}
	renumber ();
	if (PAudioClip* clip = ownerClip ())
	{
		clip->markChanged (0x403);
		// The image is rebuilt before the notification, so that whoever is notified finds it
		// matching the new audio.
		clip->rebuildImage ();
		clip->notifyChanged ();
	}
	return ok;
}

bool PAudioEditHistory::canRebuild () const
{
	PAudioClip* clip = ownerClip ();
	AudioCluster* cluster = clip ? clip->getCluster () : nullptr;
	if (!cluster || !cluster->getFirstFile () || !clip->isFileAvailable (0))
		return false;
	// A take still being recorded into the clip is not rebuilt under it.
	if (MRootLink* root = clip->getRoot ())
	{
		std::unique_ptr<CmIterator> it (clip->getUsers ().newIterator ());
		while (!it->done ())
			if (auto* user = FCast<MEvent> (it->next ()); user && root->isBeingRecorded (user))
				return false;
	}
	// A rebuild does every command in the list, so one that is switched off would come back into
	// the audio.
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand () && !entry->getCommand ()->isActive ())
			return false;
	return true;
}

bool PAudioEditHistory::rebuildFromFirstFile ()
{
	if (!canRebuild ())
		return false;
	PAudioClip* clip = ownerClip ();
	// The file is fetched before setCluster replaces the cluster it comes from.
	AudioFile* first = clip->getCluster ()->getFirstFile ();
	clip->setCluster (new AudioCluster (first));
	const bool wasReapplying = reapplying;
	reapplying = true;
	bool ok = true;
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
		{
			PAudioCommand* command = entry->getCommand ();
			// Nothing is undone first: the clip starts again from its first file, so the old undo
			// data has no use and each command gathers its own anew.
			command->discardUndoData ();
			ok = command->doIt () && ok;
			command->setState (GActionState::kDone);
		}
	reapplying = wasReapplying;
	renumber ();
	clip->markChanged (0x403);
	clip->rebuildImage ();
	clip->notifyChanged ();
	return ok;
}

//------------------------------------------------------------------------------------------------
// SharedClipVersioner
//------------------------------------------------------------------------------------------------

namespace {

constexpr const char8* kVersionGroup = "Audio";
constexpr const char8* kVersionKey = "New Version Mode";

} // namespace

SharedClipVersioner::SharedClipVersioner (bool noPrompt) : noPrompt (noPrompt) {}

SharedClipVersioner::~SharedClipVersioner () = default;

int32 SharedClipVersioner::getMode ()
{
	// The preference's value, while the audio-edit settings exist.
	if (MAudioEditMethods::getNewVersionModeValue ())
	{
		// A value outside kAsk to kAssumeSkipping counts as kAsk, so a damaged preference leads to
		// a question and not to a silent choice.
		const int32 mode = MAudioEditMethods::getNewVersionMode ();
		return mode < kAsk || mode > kAssumeSkipping ? kAsk : mode;
	}
	FDefaults* group = FDefaultPool::instance ().findGroup (kVersionGroup, 0, false);
	int32 mode = kAsk;
	if (!group || !group->getInt (kVersionKey, mode) || mode < kAsk || mode > kAssumeSkipping)
		return kAsk;
	return mode;
}

void SharedClipVersioner::setMode (int32 mode)
{
	// Both places are written because getMode reads the stored default only while the audio-edit
	// settings do not exist.
	MAudioEditMethods::setNewVersionMode (mode);
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kVersionGroup, 0, true))
		group->setInt (kVersionKey, mode);
}

void SharedClipVersioner::prepare (MAudioEvent* edited)
{
	prepared = true;
	event = IPtr<MAudioEvent>::share (edited);
	clip = IPtr<PAudioClip>::share (edited ? edited->getClip () : nullptr);
	newClip = nullptr;
	if (!clip)
	{
		event = nullptr;
		return;
	}
	// With a single user no other event needs protecting from the edit, so no copy is made.
	if (clip->getUsers ().size () < 2)
		return;
	// With noPrompt the preference is not consulted, and a shared clip is copied whatever it says.
	if (!noPrompt && getMode () == kAssumeSkipping)
		return;
	// The copy keeps the clip's present state for the other events, while the edited event stays
	// on the original. So prepare has to run before the edit.
	newClip = IPtr<PAudioClip>::adopt (clip->createClip (0, -1, nullptr));
	if (!newClip)
		return;
	// The copy's children keep the selection of the clip's at the same place.
	const int32 count = std::min (newClip->countChildren (), clip->countChildren ());
	for (int32 i = 0; i < count; i++)
		if (MEvent* copy = newClip->childAt (i))
			if (MEvent* source = clip->childAt (i))
				copy->setSelected (source->isSelected ());
}

bool SharedClipVersioner::buildCommands (MMacroCommand& macro, bool ask)
{
	prepared = false;
	// True only means that the edit may go on; the macro can still be empty.
	if (!ask || !newClip)
		return true;
	bool makeVersion = noPrompt;
	if (!noPrompt)
	{
		const int32 mode = getMode ();
		if (mode == kAssumeNewVersions)
			makeVersion = true;
		else if (mode == kAsk)
		{
			bool notAgain = false;
			const int32 answer = PAudioEditHistory::alert (
			    u"The project contains events that use\nthe same audio material as the event in this editor!\nClick \"New Version\" if processing should apply\nonly to the edited event!",
			    u"Continue", u"New Version", u"Cancel", &notAgain);
			// 1 is "Continue" and 2 "New Version". Anything else cancels: the copy is dropped and
			// false tells the caller to stop.
			if (answer != 1 && answer != 2)
			{
				takeNewClip ();
				return false;
			}
			makeVersion = answer == 2;
			// The remembered mode follows the answer: "Continue" with the box ticked stores
			// kAssumeSkipping, and later calls of prepare without noPrompt make no copy.
			if (notAgain)
				setMode (makeVersion ? kAssumeNewVersions : kAssumeSkipping);
		}
	}
	int32 added = 0;
	if (makeVersion && clip)
	{
		// Every other event of the clip plays the copy from now on.
		std::vector<IPtr<MAudioEvent>> others;
		std::unique_ptr<CmIterator> it (clip->getUsers ().newIterator ());
		while (!it->done ())
			if (auto* user = FCast<MAudioEvent> (it->next ()); user && user != event.get ())
				others.push_back (IPtr<MAudioEvent>::share (user));
		for (IPtr<MAudioEvent>& other : others)
		{
			auto* replace = new MAudioClipReplaceCommand (other.get (), other->getParentNode (), newClip.get ());
			// Only the first command carries kManagesPool, since all of them bring in the same
			// copy: for three other events the flag is true, false, false.
			replace->setCommandFlag (MAudioClipReplaceCommand::kManagesPool, added == 0);
			macro.addCommand (replace);
			added++;
		}
		if (added > 0)
			macro.addCommand (new MClipHistoryNumSwitchCommand (newClip.get (), clip.get ()));
	}
	// Zero means that no version was wanted or that no other audio event plays the clip; the copy
	// then has no use.
	if (added == 0)
		takeNewClip ();
	return true;
}

bool SharedClipVersioner::commit (GAction* action, bool ask)
{
	if (!action)
	{
		prepared = false;
		return true;
	}
	IPtr<MMacroCommand> macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// False means that the user cancelled. The macro was not yet part of the action, so it simply
	// goes away.
	if (!buildCommands (*macro, ask))
		return false;
	// An empty macro is left out, so the action gets no target that does nothing.
	if (macro->countCommands () > 0)
		macro->addToAction (action, nullptr);
	return true;
}

void SharedClipVersioner::takeNewClip ()
{
	newClip = nullptr;
}
