/*
 * Performs, reverses, merges and filters groups of undoable changes, and sends a group as a
 * command to one process-wide dispatcher. A target maps a mode to doIt, undoIt or redoIt and notes
 * the outcome in its own state. The action walks its targets and keeps a second state that gates
 * the walk: execute needs 0, undo needs 1 and redo needs 2. When a target refuses midway, the
 * action walks back over the targets already handled and reports false. Attributes share one keyed
 * list, which also holds the description that overrides the targets' texts.
 */
#include "framework/actions/gaction.h"

#include "core/fmessage.h"
#include "framework/actions/gactionprocessor.h"
#include "objects/cmcontainer.h"

#include <vector>

// A target has two FUnknown bases: its record hands out the FObject face.
DEFINE_ABSTRACT_FCLASS (GActionTarget, &CmObject::metaClass, 0);
DEFINE_FCLASS (GAction, &CmObject::metaClass, 0);

namespace {
// Borrowed: no reference is held, so whoever installs a dispatcher has to replace it before that
// object dies.
IActionDispatcher* gDispatcher = nullptr;
} // namespace

//------------------------------------------------------------------------
// IActionDispatcher
//------------------------------------------------------------------------

IActionDispatcher* IActionDispatcher::current ()
{
	return gDispatcher;
}

IActionDispatcher* IActionDispatcher::install (IActionDispatcher* dispatcher)
{
	IActionDispatcher* previous = gDispatcher;
	gDispatcher = dispatcher;
	return previous;
}

//------------------------------------------------------------------------
// GActionTarget
//------------------------------------------------------------------------

tresult GActionTarget::queryInterface (const TUID _iid, void** obj)
{
	if (IActionTarget::iid.equals (_iid))
	{
		// This reference belongs to the caller, who must release it. The cast matters because obj
		// is untyped: the IActionTarget base does not lie at the start of the object.
		addRef ();
		*obj = static_cast<IActionTarget*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool GActionTarget::perform (int32 mode)
{
	bool done = false;
	switch (mode)
	{
		case GActionMode::kDo:
			done = doIt ();
			// doIt may have set state 3 itself. Overwriting it with 1 would make GAction::execute
			// keep a target that has nothing to record.
			if (done && getState () != GActionState::kSilent)
				setState (GActionState::kDone);
			break;
		case GActionMode::kUndo:
			done = undoIt ();
			if (done)
				setState (GActionState::kUndone);
			break;
		case GActionMode::kRedo:
			done = redoIt ();
			if (done)
				setState (GActionState::kDone);
			break;
		default: break;
	}
	// An unknown mode also ends here, since done is still false. The state is only noted, never
	// checked, so a target in state 4 can be performed again.
	if (!done)
		setState (GActionState::kFailed);
	return done;
}

bool GActionTarget::acceptFilter (CmObjectFilter* filter)
{
	return filter && filter->matches (this);
}

bool GActionTarget::acceptFilter (CmObjectFilter* filter, int32 /*mode*/, TArray<IPtr<FUnknown>>* /*removed*/)
{
	return acceptFilter (filter);
}

bool GActionTarget::submit (const char16* title, GActionProcessorBase* processor)
{
	if (!processor)
		processor = GActionProcessorBase::getDefault ();
	if (!processor)
		return false;
	// The local reference to the action ends with this call, so the step lives on only if the
	// processor takes one of its own.
	auto action = adoptPtr (new GAction);
	action->addTarget (this, true);
	return processor->performAction (action.get (), title);
}

//------------------------------------------------------------------------
// GAction
//------------------------------------------------------------------------

GAction::GAction (const char8* categoryText, const char8* nameText)
: category (categoryText ? categoryText : ""), name (nameText ? nameText : "")
{
}

// A copy is not a step of any history: the node belongs to the original, and
// a copy pointing at it would outlive it once the step is deleted.
GAction::GAction (const GAction& other)
: CmObject (other),
  targets (other.targets),
  state (other.state),
  category (other.category),
  name (other.name),
  title (other.title),
  attributes (other.attributes),
  recordedAt (other.recordedAt)
{
}

GAction::~GAction ()
{
	// Releases the targets while the other members still exist; left to member destruction they
	// would go last, being declared first.
	targets.removeAll ();
}

const ConstString& GAction::setTitle (const char16* text)
{
	title.assign (text ? text : u"");
	return title;
}

void GAction::addTarget (IActionTarget* target, bool addReference)
{
	if (!target)
		return;
	// Must run before the add, which ends the emptiness it tests. A new target turns state 4 into
	// 0, the state execute asks for; later targets do not change it.
	if (targets.isEmpty ())
		state = target->getState ();
	targets.add (addReference ? IPtr<IActionTarget>::share (target) : IPtr<IActionTarget>::adopt (target));
}

bool GAction::containsTarget (IActionTarget* target) const
{
	for (int32 i = 0; i < targets.count (); i++)
		if (const_cast<GAction*> (this)->targets.at (i).get () == target)
			return true;
	return false;
}

bool GAction::takeTargets (GAction& other)
{
	for (int32 i = 0; i < other.targets.count (); i++)
		targets.add (other.targets.at (i));
	other.targets.removeAll ();
	// Taken even when other had no targets, so an empty new action passes on its state 4.
	state = other.state;
	return true;
}

bool GAction::execute ()
{
	// An action without targets (a new one is in state 4) has nothing to do.
	if (targets.isEmpty () && (state == GActionState::kNew || state == GActionState::kFailed))
	{
		state = GActionState::kSilent;
		return false;
	}
	// An action that failed with targets is still in state 4 and stops here, so it is not tried
	// again.
	if (state != GActionState::kNew)
		return false;
	// Fixed before the walk: a target that a doIt appends to this action is not performed.
	const int32 count = targets.count ();
	// Collected first and removed after the walk, because removing at once would shift the indexes
	// that the loop and the rollback use.
	std::vector<IActionTarget*> silent;
	state = GActionState::kDone;
	for (int32 i = 0; i < count; i++)
	{
		IActionTarget* target = targets.at (i).get ();
		if (!target->perform (GActionMode::kDo))
		{
			state = GActionState::kFailed;
			// The failing target is not undone, so its doIt has to clean up after itself. With a,
			// b, c and b failing, the calls are a.do, b.do, a.undo.
			for (int32 j = i - 1; j >= 0; j--)
				targets.at (j)->perform (GActionMode::kUndo);
			break;
		}
		if (target->getState () == GActionState::kSilent)
			silent.push_back (target);
	}
	for (IActionTarget* target : silent)
		for (int32 i = 0; i < targets.count (); i++)
			if (targets.at (i).get () == target)
			{
				// Takes out one entry per recorded target, so a target added twice and silent
				// twice loses both entries.
				targets.removeAt (i);
				break;
			}
	if (targets.isEmpty ())
		state = GActionState::kSilent;
	return state == GActionState::kDone;
}

bool GAction::undo ()
{
	if (state != GActionState::kDone)
		return false;
	const int32 count = targets.count ();
	for (int32 i = count - 1; i >= 0; i--)
		if (!targets.at (i)->perform (GActionMode::kUndo))
		{
			// Redoes in forward order only what was undone, without the target that refused. State
			// 1 stays, so undo can be called again.
			for (int32 j = i + 1; j < count; j++)
				targets.at (j)->perform (GActionMode::kRedo);
			return false;
		}
	state = GActionState::kUndone;
	return true;
}

bool GAction::redo ()
{
	if (state != GActionState::kUndone)
		return false;
	const int32 count = targets.count ();
	for (int32 i = 0; i < count; i++)
		if (!targets.at (i)->perform (GActionMode::kRedo))
		{
			// Mirrors undo: takes back the redone targets from the nearest to the first, and state
			// 2 stays.
			for (int32 j = i - 1; j >= 0; j--)
				targets.at (j)->perform (GActionMode::kUndo);
			return false;
		}
	state = GActionState::kDone;
	return true;
}

bool GAction::mergeTargets (GAction& next)
{
	const int32 count = targets.count ();
	if (count != next.targets.count ())
		return false;
	for (int32 i = 0; i < count; i++)
		if (!targets.at (i)->mergeWith (next.targets.at (i).get ()))
		{
			// The refusing pair is not unmerged, so a mergeWith that answers false must have
			// absorbed nothing.
			for (int32 j = i - 1; j >= 0; j--)
				targets.at (j)->unmerge (next.targets.at (j).get ());
			return false;
		}
	return true;
}

bool GAction::acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed)
{
	// Tested before any stripping: when the action itself matches, its targets stay in it and
	// removed gets nothing.
	if (filter && filter->matches (this))
		return true;
	if (mode == GActionFilterMode::kAsk)
	{
		for (int32 i = 0; i < targets.count (); i++)
			if (targets.at (i)->acceptFilter (filter, mode, removed))
				return true;
		return false;
	}
	if (mode != GActionFilterMode::kStrip)
		return false;
	for (int32 i = 0; i < targets.count ();)
	{
		// Holds a reference so that the target survives removeAt even when no removed list was
		// given.
		IPtr<IActionTarget> target = targets.at (i);
		if (target->acceptFilter (filter, mode, removed))
		{
			if (removed)
				removed->add (IPtr<FUnknown> (target));
			// The index stays, because the next target moves into this place: stripping b from a,
			// b, c puts c at index 1.
			targets.removeAt (i);
		}
		else
			i++;
	}
	if (targets.isEmpty ())
	{
		state = GActionState::kFailed;
		return true;
	}
	return false;
}

bool GAction::getDescription (String& out)
{
	if (const char16* text = getStringAttribute (kDescription))
	{
		out.assign (text);
		return true;
	}
	bool described = false;
	for (int32 i = 0; i < targets.count (); i++)
	{
		String text;
		if (!targets.at (i)->getDescription (text))
			continue;
		described = true;
		// Text already in out counts as a first part, so callers pass an empty string to get the
		// targets' texts alone.
		if (out.isEmpty ())
			out.assign (text);
		else
			out.append (u", ").append (text);
		// Checked after each append, so the text may pass the limit. Three texts of 40 give 40,
		// 82, then 124 characters; the third ends the walk.
		if (out.length () > kDescriptionLimit)
		{
			out.append (u" ...");
			return true;
		}
	}
	return described;
}

int32 GAction::interpret (bool perform)
{
	IActionDispatcher* dispatcher = IActionDispatcher::current ();
	if (!dispatcher)
		return -1;
	auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
	// Lent without a reference, so the action must outlive any use of the message.
	message->setObject ("Action", this, false);
	return dispatcher->dispatchMessage (message.get ());
}

int32 GAction::countFollowingSteps () const
{
	return node ? node->countChildren () : 0;
}

GAction* GAction::getPreviousAction () const
{
	GActionNode* parent = node ? node->getParent () : nullptr;
	return parent ? parent->getAction () : nullptr;
}

void GAction::setRecordedNow ()
{
	recordedAt.setNow ();
}

FStringIDAttribute* GAction::findEntry (const char8* key) const
{
	return key ? attributes.findAttribute (key) : nullptr;
}

int64 GAction::getIntAttribute (const char8* key) const
{
	FStringIDAttribute* entry = findEntry (key);
	return entry ? entry->getInt () : 0;
}

bool GAction::setIntAttribute (const char8* key, int64 value)
{
	return attributes.setInt (key, value);
}

double GAction::getFloatAttribute (const char8* key) const
{
	FStringIDAttribute* entry = findEntry (key);
	return entry ? entry->getFloat () : 0.;
}

bool GAction::setFloatAttribute (const char8* key, double value)
{
	return attributes.setFloat (key, value);
}

const char16* GAction::getStringAttribute (const char8* key) const
{
	FStringIDAttribute* entry = findEntry (key);
	// Numbers are not converted to text here, whereas getIntAttribute does parse a text.
	return entry && entry->getKind () == FAttributeValue::kText ? entry->getText16 () : nullptr;
}

bool GAction::setStringAttribute (const char8* key, const char16* text)
{
	return attributes.setString (key, text ? text : u"");
}

CmObject* GAction::getObjectAttribute (const char8* key) const
{
	return key ? attributes.getObject (key) : nullptr;
}

bool GAction::setObjectAttribute (const char8* key, CmObject* object, bool adopt)
{
	return attributes.setAttributeObject (key, object, adopt ? 1 : 0);
}

void* GAction::getPointerAttribute (const char8* key) const
{
	FStringIDAttribute* entry = findEntry (key);
	return entry ? entry->getPointer () : nullptr;
}

bool GAction::setPointerAttribute (const char8* key, void* pointer)
{
	attributes.entryFor (key, 0)->setPointer (pointer);
	return true;
}

bool GAction::removeAttribute (const char8* key)
{
	return key && attributes.removeAttribute (key);
}

void GAction::setDescriptionText (const char16* text)
{
	// With the entry gone, getDescription falls back to the targets' own texts.
	if (!text || !*text)
		removeAttribute (kDescription);
	else
		setStringAttribute (kDescription, text);
}
