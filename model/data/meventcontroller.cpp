/*
 * Turns edits of the fields shown for an event into commands on the model, and writes the model's
 * state back into those fields. Values are made on demand by ensureValue with the controller as
 * their target, so a change reaches updateFrom, then editValue, where createCommand builds a
 * command for each event concerned and a preparer commits them together. Changes in the watched
 * model objects reach the same updateFrom but end in updateValues. The shared editing flag keeps
 * the two directions apart: while it is set, updateFrom returns at once. getTarget decides for
 * both which event is meant: the controller's own, or in selection mode the first one collected.
 */
#include "model/data/meventcontroller.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "framework/commands/geditmodifiers.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/ikeyservice.h"
#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/tgtransport.h"
#include "components/hostbehaviour.h"
#include "values/interfaceservices.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

DEFINE_UVALUE_CLASS (MLockValue, &UValue::metaClass, 0);

// The number is constrained before it is compared, so a request that comes down to the flags
// already held notifies nobody.
void MLockValue::setValue (int32 value)
{
	const int32 held = constrain (value);
	if (held == lockFlags)
		return;
	lockFlags = held;
	notifyChanged ();
}

// Flags 5 (1 and 4) give the translated words for Position and Other joined by " + ". A set bit
// outside the table adds nothing.
void MLockValue::toString (String& text)
{
	text.assign (u"");
	if (lockFlags == 0)
	{
		text.assign (u" - ");
		return;
	}
	// The translated words, in the order position, size, other.
	const struct
	{
		int32 bit;
		const char8* word;
	} words[] = {{1, "Position"}, {2, "Size"}, {4, "Other"}};
	for (const auto& entry : words)
		if (lockFlags & entry.bit)
		{
			// The separator depends on the text being empty before the first word, which is why it
			// is cleared at the top.
			if (!text.isEmpty ())
				text.append (u" + ");
			text.append (getTranslatedLiteral (entry.word));
		}
}
// Controllers have several FUnknown bases: the factories hand out the FObject face.
MetaClass MEventController::metaClass (
    "MEventController", [] () -> FUnknown* { return static_cast<FObject*> (new MEventController); }, nullptr,
    &FController::metaClass, 0);
MetaClass MEventInfoController::metaClass (
    "MEventInfoController", [] () -> FUnknown* { return static_cast<FObject*> (new MEventInfoController); }, nullptr,
    &MEventController::metaClass, 0);

namespace {

const char16* tr (const char16* text)
{
	return translateSourceText (text);
}

constexpr const char16* kInfoLineSet = u"Info Line";
constexpr const char8* kAllSameValue = "All Events Same Value";
// Serves twice: as the modifier registered for the info line, and as the fallback in editValue
// when the pool has no such set.
constexpr int32 kCommandKey = 4;
// A length at or below this makes no command, so an event can't be sized down to nothing from the
// length field.
constexpr double kShortestLength = 0.0001;

// One switch shared by all the controllers; afterEdit reads it.
bool transportEditMode = false;

OneTimeProcedure infoLineModifiers (true, MEventInfoController::registerModifiers, "MEventInfoController", 50);

struct TagName
{
	int32 tag;
	const char8* name;
};
// "rootkey" has a tag here, but ensureValue makes no value for it: looking it up gives null unless
// such a value is already held.
constexpr TagName kTagNames[] = {
    {MEventInfoController::kName, "name"},         {MEventInfoController::kStart, "start"},
    {MEventInfoController::kEnd, "end"},           {MEventInfoController::kLength, "length"},
    {MEventInfoController::kOffset, "offset"},     {MEventInfoController::kMuted, "muted"},
    {MEventInfoController::kLocked, "locked"},     {MEventInfoController::kTranspose, "transpose"},
    {MEventInfoController::kRootKey, "rootkey"},
};

// The comparison is exact, case included. A null name and an unknown one both give 0.
int32 tagOfName (const char8* name)
{
	if (name)
		for (const TagName& entry : kTagNames)
			if (std::strcmp (entry.name, name) == 0)
				return entry.tag;
	return 0;
}

bool isTimeTag (int32 tag)
{
	return tag == MEventInfoController::kStart || tag == MEventInfoController::kEnd || tag == MEventInfoController::kLength ||
	       tag == MEventInfoController::kOffset;
}

// Null both for a missing context and for one whose root is no MRoot, so callers test the result
// once.
MRoot* eventControllerRootOf (MContext* context)
{
	return context ? dynamic_cast<MRoot*> (context->getRoot ()) : nullptr;
}

} // namespace

//------------------------------------------------------------------------------------------------
// The event's controller cache
//------------------------------------------------------------------------------------------------

MEventController* MEvent::getController ()
{
	// Whether the controller is found or made, the caller owns one reference and must release it.
	// The cache holds another, and MEventController::release relies on that count.
	if (MEventController* cached = findController ())
	{
		cached->addRef ();
		return cached;
	}
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FUnknown* made = registry ? registry->createForObject (this, "EventController") : nullptr;
	FObject* object = nullptr;
	if (made && made->queryInterface (FObject::iid, (void**)&object) == kResultOk && object)
		object->release (); // made holds it
	// A component of another class is let go and the caller gets null; nothing enters the cache
	// then.
	auto* controller = object ? FCast<MEventController> (object) : nullptr;
	if (!controller)
	{
		if (made)
			made->release ();
		return nullptr;
	}
	// A component made without its event serves this one.
	if (!controller->getEvent ())
		controller->setEvent (this);
	// The cache takes the made reference; the caller gets one of its own.
	setAttributeObject (kControllerKey, controller, 1, 3);
	controller->addRef ();
	return controller;
}

// Adds no reference: the result is good only as long as the cache entry or some other holder keeps
// it.
MEventController* MEvent::findController () const
{
	FIntIDAttribute* entry = findAttribute (kControllerKey);
	CmObject* object = entry ? entry->getObjectValue () : nullptr;
	return object ? FCast<MEventController> (object) : nullptr;
}

// Gives up the cache's reference, which may be the last one, so a pointer from findController must
// not be used afterwards.
void MEvent::dropController ()
{
	removeAttribute (kControllerKey);
}

//------------------------------------------------------------------------------------------------
// MEventController
//------------------------------------------------------------------------------------------------

MEventController::MEventController () = default;

MEventController::MEventController (MEvent* event, MContext* context)
: event (IPtr<MEvent>::share (event)), context (context)
{
}

MEventController::MEventController (const MEventController& other)
: FController (other), event (other.event), context (other.context)
{
}

MEventController::~MEventController () = default;

void MEventController::setEvent (MEvent* newEvent)
{
	event = IPtr<MEvent>::share (newEvent);
}

// With the cache and one caller holding it the count is 2; the caller's release leaves 1 and the
// cache entry is dropped as well. The count is tested before any member is read, since at 0 the
// object is already gone. The comparison with findController spares a controller that was never
// cached. Nothing of this object may be touched after dropController.
uint32 MEventController::release ()
{
	const uint32 left = FController::release ();
	// Only the event's cache holds the controller: the cache lets it go (the
	// event held for the moment, since the controller holds it too).
	if (left == 1 && event && event->findController () == this)
	{
		IPtr<MEvent> holder = event;
		holder->dropController ();
		return 0;
	}
	return left;
}

// Returns 1 for a message dealt with here and 0 for null; other messages go to the base class.
// Typing marks the root modified by two ways, through the event's child node and through the
// context, because either may be missing.
int32 MEventController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (std::strcmp (message->getId (), "TextEditTyping") == 0)
	{
		if (MDataNode* node = event ? event->getChildNode () : nullptr)
			if (auto* root = dynamic_cast<MRoot*> (node->getRoot ()))
				root->setModified ();
		if (MRoot* root = eventControllerRootOf (context))
			root->setModified ();
		return 1;
	}
	if (std::strcmp (message->getId (), "Reset State") == 0)
	{
		resetState (message->getObject ("Parent"));
		return 1;
	}
	return FController::handleControllerMessage (message);
}

//------------------------------------------------------------------------------------------------
// MEventInfoController
//------------------------------------------------------------------------------------------------

MEventInfoController::MEventInfoController () : mode (kSelectionMode) {}

// The base gets null instead of the context on purpose: with the context already stored,
// setContext would see no change and return before taking its reference and starting to watch.
MEventInfoController::MEventInfoController (MEvent* event, MContext* context) : MEventController (event, nullptr)
{
	setContext (context);
}

// The base copies the context as a plain pointer, so the copy takes a reference of its own to
// match the release in the destructor. Of the values only the root key's is shared with the
// original; the others start out null.
MEventInfoController::MEventInfoController (const MEventInfoController& other)
: MEventController (other), selection (other.selection), editUnit (other.editUnit), rootKeyValue (other.rootKeyValue),
  templateName (other.templateName), mode (other.mode)
{
	// A value has one target: the copy makes its own values when asked,
	// so neither controller's edits reach the other, nor a gone one.
	if (context)
		context->addRef ();
	// Comes last because getTarget reads the mode, selection and context set up before it.
	watch (true);
}

MEventInfoController::~MEventInfoController ()
{
	// The controller takes itself off the watched objects, the key service and its values before
	// it goes, so that none of them notifies a destroyed object. Values that by now have another
	// target are left alone.
	watch (false);
	if (keyService)
	{
		keyService->removeKeyListener (this);
		keyService->release ();
	}
	// Values the copy shared keep this controller as their target no more.
	for (UValue* value : {static_cast<UValue*> (nameValue.get ()), static_cast<UValue*> (startValue.get ()),
	                      static_cast<UValue*> (endValue.get ()), static_cast<UValue*> (lengthValue.get ()),
	                      static_cast<UValue*> (offsetValue.get ()), static_cast<UValue*> (mutedValue.get ()),
	                      static_cast<UValue*> (lockedValue.get ()), static_cast<UValue*> (transposeValue.get ())})
		if (value && value->getTargetObject () == this)
			value->setTarget (nullptr, value->getTag (), false);
	if (context)
		context->release ();
}

// A set already in the pool stays as it is, with whatever modifier it carries, so running this
// again changes nothing.
bool MEventInfoController::registerModifiers ()
{
	GEditModifierPool& pool = GEditModifierPool::instance ();
	if (!pool.findModifiers (kInfoLineSet))
	{
		auto* set = new GEditModifiers (kInfoLineSet);
		set->setModifier (kAllSameValue, kCommandKey);
		pool.addModifiers (set);
	}
	return true;
}

void MEventInfoController::setTransportEditMode (bool on)
{
	transportEditMode = on;
}

bool MEventInfoController::isTransportEditMode ()
{
	return transportEditMode;
}

// Watching stops before the switch and starts after it, since watch (true) asks getTarget for the
// current context. The new context is referenced before the old one is released.
void MEventInfoController::setContext (MContext* newContext)
{
	if (newContext == context)
		return;
	watch (false);
	if (newContext)
		newContext->addRef ();
	if (context)
		context->release ();
	context = newContext;
	watch (true);
	refresh ();
}

// Passing the same selection again is not skipped as in setContext: its contents may differ by
// now, so the watched objects and the shown values are rebuilt each time.
void MEventInfoController::setSelection (GSelection* newSelection, MEditUnit* unit)
{
	watch (false);
	selection = IPtr<GSelection>::share (newSelection);
	editUnit = unit;
	watch (true);
	refresh ();
}

// Decides what an edit of the start field does in createCommand: with the bit set the event is
// resized from its start, without it the event is moved.
void MEventInfoController::setStartResizes (bool on)
{
	mode = on ? (mode | kStartResizes) : (mode & ~kStartResizes);
}

// Null when no template name is set or the interface service offers no such function.
CmObject* MEventInfoController::createTemplateView ()
{
	if (templateName.isEmpty ())
		return nullptr;
	auto create = interfaceServices ().createTemplateView;
	return create ? create (templateName.text8 (), this) : nullptr;
}

// Both results are borrowed, with no reference added. Go by the return value and not by the
// pointers: outside selection mode one of them may be set although the call fails.
bool MEventInfoController::getTarget (MEvent*& target, MContext*& targetContext) const
{
	target = nullptr;
	targetContext = nullptr;
	if (isSelectionMode ())
	{
		if (!selection || !editUnit)
			return false;
		MEditCandidateList found;
		if (!editUnit->collectEventsInRange (found, selection.get ()) || found.count () == 0)
			return false;
		// The list's references go with it: the event stays in the tree and
		// its context is the editor's open one.
		target = found.getEvent (0);
		targetContext = found.getContext (0);
		return target && targetContext;
	}
	target = event.get ();
	targetContext = context;
	return target && targetContext;
}

// Stopping walks the list of what was registered, not the current target, so it works after the
// target has changed. Starting does not clear the list: without a stop first, objects of the
// former target would stay watched.
void MEventInfoController::watch (bool on)
{
	if (!on)
	{
		for (IPtr<FObject>& object : watched)
			object->removeDependent (this);
		watched.clear ();
		return;
	}
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	if (!getTarget (target, targetContext))
		return;
	// Keeps the list free of duplicates, in case the same object turns up in two roles, so that
	// each addDependent is met by one removeDependent. The shared reference keeps the object alive
	// until then.
	auto add = [this] (FObject* object) {
		if (!object)
			return;
		for (IPtr<FObject>& held : watched)
			if (held.get () == object)
				return;
		object->addDependent (this);
		watched.push_back (IPtr<FObject>::share (object));
	};
	add (targetContext->getDataNode ());
	add (targetContext);
	if (MRoot* root = eventControllerRootOf (targetContext))
	{
		add (root);
		// A tempo or signature change can alter the times shown while the event itself stays
		// untouched, so both tracks are watched too.
		add (root->getTempoTrack ());
		add (root->getSignatureTrack ());
	}
}

// Only looks up and makes nothing, so updateFrom can use it to tell whether a sender is one of
// this controller's own values.
UValue* MEventInfoController::valueOf (int32 tag) const
{
	switch (tag)
	{
		case kName: return nameValue.get ();
		case kStart: return startValue.get ();
		case kEnd: return endValue.get ();
		case kLength: return lengthValue.get ();
		case kOffset: return offsetValue.get ();
		case kMuted: return mutedValue.get ();
		case kLocked: return lockedValue.get ();
		case kTranspose: return transposeValue.get ();
		case kRootKey: return rootKeyValue.get ();
		default: return nullptr;
	}
}

UValue* MEventInfoController::findValue (const char8* name)
{
	return ensureValue (tagOfName (name));
}

// Returns the value already held or makes it, so fields nobody asks for cost nothing. A new value
// gets its target first and its contents after; updateValues sets the editing flag while filling
// it, so that first filling is not taken for an edit. Without a target event the value is returned
// unfilled and the next refresh fills it.
UValue* MEventInfoController::ensureValue (int32 tag)
{
	if (UValue* existing = valueOf (tag))
		return existing;
	UValue* made = nullptr;
	switch (tag)
	{
		case kName: nameValue = adoptPtr (new UStringValue); made = nameValue.get (); break;
		case kStart: startValue = adoptPtr (new TTimeValue (secondsDomain, true)); made = startValue.get (); break;
		case kEnd: endValue = adoptPtr (new TTimeValue (secondsDomain, true)); made = endValue.get (); break;
		case kLength:
			lengthValue = adoptPtr (new MRelativeTimeValue (nullptr, nullptr, MRelativeTimeValue::kLengthKind, true));
			made = lengthValue.get ();
			break;
		case kOffset:
			offsetValue = adoptPtr (new MRelativeTimeValue (nullptr, nullptr, MRelativeTimeValue::kOffsetKind, true));
			made = offsetValue.get ();
			break;
		case kMuted:
		{
			// The order of the entries is fixed by their use: index 0 is not muted and 1 is muted,
			// as updateValues writes and createCommand reads them.
			mutedValue = adoptPtr (new UStringListValue);
			mutedValue->appendString (u"-");
			mutedValue->appendString (tr (u"Muted"));
			made = mutedValue.get ();
			break;
		}
		case kLocked: lockedValue = adoptPtr (new MLockValue (true)); made = lockedValue.get (); break;
		case kTranspose:
		{
			// createCommand clamps the stored transposition to the same -100 to 100, but only
			// after taking off the key offset.
			transposeValue = adoptPtr (new UIntDefValue (-100, 100, 0));
			transposeValue->setFlag8000 (true);
			made = transposeValue.get ();
			// The project's key shifts what is shown: hear of its changes.
			if (!keyService)
				if (ClassFactory* factory = ClassFactory::instance (false))
					if (FUnknown* service = factory->createInstance (reinterpret_cast<const char*> (kKeyServiceClassID.toTUID ())))
					{
						// The query gives keyService a reference of its own, held until the
						// destructor, so the created one can be released. On failure the pointer
						// goes back to null, which is what keyOffset and the destructor test. This
						// happens before the value is first filled, so the offset is already in
						// what it shows.
						if (service->queryInterface (IKeyService::iid, (void**)&keyService) != kResultOk)
							keyService = nullptr;
						service->release ();
						if (keyService)
							keyService->addKeyListener (this);
					}
			break;
		}
		default: return nullptr;
	}
	made->setTarget (this, tag, false);
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	if (getTarget (target, targetContext))
		updateValues (tag, target, targetContext);
	return made;
}

// Added when the transposition is shown and taken off when it is stored: with an offset of 2, a
// stored 3 shows as 5, and a typed 7 is stored as 5. It is 0 for an event with its own root key,
// and until the transpose value has been made, since that brings in the service.
int32 MEventInfoController::keyOffset (MEvent* target) const
{
	if (!keyService || !target || target->hasOwnRootKey ())
		return 0;
	return keyService->getKeyOffset (target->getRootKey ());
}

// A context without a track event counts as unlocked. The result disables the fields in
// updateValues and stops createCommand for events of that track.
bool MEventInfoController::trackLocked (MContext* targetContext) const
{
	MEvent* track = targetContext ? targetContext->getTrackEvent () : nullptr;
	return track && track->isLocked ();
}

// Without a target the fields keep what they showed last.
void MEventInfoController::refresh ()
{
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	if (getTarget (target, targetContext))
		updateValues (kAllValues, target, targetContext);
}

// Writes one field, or every one for kAllValues; values not made yet are passed over.
void MEventInfoController::updateValues (int32 tag, MEvent* target, MContext* c)
{
	if (!target || !c)
		return;
	const bool all = tag == kAllValues;
	const bool locked = trackLocked (c);
	const uint32 flags = target->getFlags ();
	// Saved and put back, not simply cleared: createCommand calls in here in the middle of an
	// edit, and the flag must still be set when it returns.
	const bool guarded = editing;
	editing = true; // what is shown is no edit
	if ((all || tag == kName) && nameValue)
	{
		const char16* text = target->getNodeName ();
		nameValue->setText (String (text ? text : u""));
		nameValue->setEnabled (!locked && !(flags & MEvent::kLocked));
	}
	if ((all || tag == kStart) && startValue)
	{
		startValue->setTime (TTime (secondsDomain, c->getGlobalStart (target)));
		// The event's own locks act by field: start and offset follow the position lock, end and
		// length the length lock, and name, mute and transposition the full lock.
		startValue->setEnabled (!locked && !(flags & MEvent::kPositionLocked));
	}
	if ((all || tag == kEnd) && endValue)
	{
		endValue->setTime (TTime (secondsDomain, c->getGlobalEnd (target)));
		endValue->setEnabled (!locked && !(flags & MEvent::kLengthLocked));
	}
	if ((all || tag == kLength) && lengthValue)
	{
		// The value was constructed with null for its event and context, so it gets them here
		// before its seconds are set.
		lengthValue->setEvent (target, c);
		lengthValue->setRelative (c->getGlobalLength (target));
		lengthValue->setEnabled (!locked && !(flags & MEvent::kLengthLocked));
	}
	if ((all || tag == kOffset) && offsetValue)
	{
		offsetValue->setEvent (target, c);
		offsetValue->setRelative (c->getGlobalOffset (target));
		offsetValue->setEnabled (!locked && !(flags & MEvent::kPositionLocked));
	}
	if ((all || tag == kMuted) && mutedValue)
	{
		mutedValue->setValue (target->isMuted () ? 1 : 0);
		mutedValue->setEnabled (!locked && !(flags & MEvent::kLocked));
	}
	if ((all || tag == kLocked) && lockedValue)
	{
		// Only the track's lock disables this field. If the event's own lock did so too, it could
		// not be lifted from here.
		lockedValue->setValue (target->getEditLock ());
		lockedValue->setEnabled (!locked);
	}
	if ((all || tag == kRootKey) && rootKeyValue)
		rootKeyValue->setValue (target->getRootKey ());
	// Filled only when the context has edit methods, the same condition under which createCommand
	// accepts a transposition.
	if ((all || tag == kTranspose) && transposeValue && c->getContainerEditMethods ())
	{
		transposeValue->setValue (target->getTranspose () + keyOffset (target));
		transposeValue->setEnabled (!locked && !(flags & MEvent::kLocked));
	}
	editing = guarded;
}

// Uses the same units as currentValue, seconds for the times, because createCommand subtracts one
// from the other. A value that was never made counts as 0.
double MEventInfoController::typedValue (int32 tag) const
{
	switch (tag)
	{
		case kStart: return startValue ? startValue->getTime ().seconds () : 0.;
		case kEnd: return endValue ? endValue->getTime ().seconds () : 0.;
		case kLength: return lengthValue ? lengthValue->getRelative () : 0.;
		case kOffset: return offsetValue ? offsetValue->getRelative () : 0.;
		case kTranspose: return transposeValue ? transposeValue->getValue () : 0.;
		default: return 0.;
	}
}

// The transposition includes the key offset, as in the field, so that it can be compared with a
// typed number.
double MEventInfoController::currentValue (int32 tag, MEvent* target, MContext* c) const
{
	switch (tag)
	{
		case kStart: return c->getGlobalStart (target);
		case kEnd: return c->getGlobalEnd (target);
		case kLength: return c->getGlobalLength (target);
		case kOffset: return c->getGlobalOffset (target);
		case kTranspose: return target->getTranspose () + keyOffset (target);
		default: return 0.;
	}
}

// The titles for mute and lock depend on what the user has just set, so this has to be called
// before a refresh puts the model's state back into the values.
const char16* MEventInfoController::getCommandTitle (int32 tag)
{
	switch (tag)
	{
		case kName: return tr (u"Rename Events");
		case kStart: return tr (u"Move Events");
		case kEnd:
		case kLength: return tr (u"Size Events");
		case kOffset: return tr (u"Set Offset");
		case kMuted: return tr (mutedValue && mutedValue->getValue () ? u"Mute Events" : u"Unmute Events");
		case kLocked: return tr (lockedValue && lockedValue->getValue () ? u"Lock Event" : u"Unlock Event");
		case kTranspose: return tr (u"Transpose");
		case kRootKey: return tr (u"Root Key");
		default: return nullptr;
	}
}

// Null with refused false means there is nothing to do for this event, because it is locked,
// volatile or unchanged, and the caller goes on to the next. With refused true the whole edit is
// cancelled, for the other events too. Without a reference the typed value applies as it stands.
MCommand* MEventInfoController::createCommand (int32 tag, MEvent* target, MContext* c, bool& refused, bool& done,
                                              MEvent* reference, MContext* referenceContext)
{
	refused = false;
	done = false;
	if (!target || !c || trackLocked (c) || target->isVolatile ())
		return nullptr;
	const uint32 flags = target->getFlags ();
	MDataNode* node = c->getDataNode ();
	auto* list = node ? FCast<MListNode> (node) : nullptr;
	MEditMethods* methods = c->getContainerEditMethods ();
	// The reference itself is not relative: it gets exactly the typed value, and the others follow
	// it.
	const bool relative = reference && referenceContext && reference != target;
	// The typed value, moved by the target's distance to the reference.
	auto typed = [&] () {
		const double value = typedValue (tag);
		// A reference at 2.0 with 3.0 typed and a target at 5.0 gives 3 + 5 - 2 = 6.0. This counts
		// on the model staying unchanged until the commands for all events are built.
		return relative ? value + currentValue (tag, target, c) - currentValue (tag, reference, referenceContext) : value;
	};
	double minStart = 0, maxStart = 0, minEnd = 0, maxEnd = 0;
	switch (tag)
	{
		case kName:
		{
			if ((flags & MEvent::kLocked) || !nameValue)
				return nullptr;
			const char16* current = target->getNodeName ();
			if (nameValue->getText () == String (current ? current : u""))
				return nullptr;
			return new MRenameCommand (target, nameValue->getText ().text16 (), node);
		}
		case kStart:
		{
			if ((methods && methods->refusesEventEdit (MEvent::kPositionLocked)) || (flags & MEvent::kPositionLocked))
				return nullptr;
			const double start = typed ();
			if (startResizes ())
			{
				// Moving only the start changes the length, so the length lock counts here in
				// addition to the position lock.
				if ((flags & MEvent::kLengthLocked) || target->isGlobalTrackEvent ())
					return nullptr;
				target->getEditLimits (*c, true, minStart, maxStart, minEnd, maxEnd);
				// A start outside the limits is refused, unlike an end, which limitEnd pulls back
				// to the nearest allowed time.
				if (start < minStart || start > maxStart)
				{
					refused = true;
					return nullptr;
				}
				if (start == c->getGlobalStart (target))
					return nullptr;
				return new MSizeStartCommand (target, c, c->toLocalTime (start));
			}
			// Moved with the reference, an event that lay before it on another
			// track would start before the project's start (a drag stops
			// there): the edit is refused for all, and told. Within the
			// distance's rounding of the start (typed to put the earliest
			// there: 0.7 for events at 0.8 and 0.1 reads -1e-16) it lands on it.
			double moved = start;
			if (relative && moved < 0)
			{
				if (moved < -1e-9)
				{
					refused = true;
					tellHostTransient (kStartBeforeProject, 6000);
					return nullptr;
				}
				moved = 0;
			}
			double local = 0;
			if (TTimeDomain::isMusicalType (c->getDomain ().getType ()))
			{
				// Compared as musical positions, so a start typed in bars lands
				// exactly on its tick.
				const double ticks = c->secondsToTicks (moved);
				// The way through seconds leaves tiny rounding errors, so a difference below a
				// millionth of a tick counts as no move.
				if (std::fabs (ticks - c->toGlobalMusical (target->getStart ())) < 1e-6)
					return nullptr;
				local = c->fromGlobalMusical (ticks);
			}
			else
			{
				local = c->toLocalTime (moved);
				if (local == target->getStart ())
					return nullptr;
			}
			return new MMoveInsideCommand (target, node, target->getPriority (), -1, local);
		}
		case kEnd:
		{
			if ((flags & MEvent::kLengthLocked) || target->isGlobalTrackEvent ())
				return nullptr;
			// No limits are checked here: editValue runs limitEnd first, which has already brought
			// the typed end within them.
			const double end = typed ();
			if (end == c->getGlobalEnd (target))
				return nullptr;
			return new MSizeEndCommand (target, c, nullptr, c->toLocalTime (end));
		}
		case kLength:
		{
			if ((flags & MEvent::kLengthLocked) || target->isGlobalTrackEvent () || !list)
				return nullptr;
			// Within what the reference (or the event) can be sized to.
			MEvent* limiting = relative ? reference : target;
			MContext* limitingContext = relative ? referenceContext : c;
			// The typed length belongs to the reference, so its limits apply first. With a start
			// at 4, a lowest end of 4.5 and a highest of 10, the length is held between 0.5 and 6,
			// and a typed 8 becomes 6.
			limiting->getEditLimits (*limitingContext, true, minStart, maxStart, minEnd, maxEnd);
			const double limitingStart = limitingContext->getGlobalStart (limiting);
			// Taking the larger end keeps the upper bound from falling below the lower one, which
			// std::clamp does not allow.
			const double longest = std::max (minEnd, maxEnd) - limitingStart;
			double length = std::clamp (typedValue (kLength), minEnd - limitingStart, longest);
			if (relative)
			{
				// The reference's change in length is added to the target's own: if the reference
				// goes from 4 to 5, a target of 2 becomes 3. The result must then fit the target's
				// limits, with 1e-9 of slack for rounding; one event that can't follow cancels the
				// edit for all.
				length = c->getGlobalLength (target) + (length - referenceContext->getGlobalLength (reference));
				target->getEditLimits (*c, true, minStart, maxStart, minEnd, maxEnd);
				const double start = c->getGlobalStart (target);
				if (start + length < minEnd - 1e-9 || start + length > maxEnd + 1e-9)
				{
					refused = true;
					tellHostTransient (kValueNotForAll, 6000);
					return nullptr;
				}
			}
			else if (lengthValue && length != typedValue (kLength))
			{
				// The length was held at a limit, so the field is set to what the event will
				// really get. The flag keeps this from starting another edit.
				const bool guarded = editing;
				editing = true;
				lengthValue->setRelative (length);
				editing = guarded;
			}
			if (length <= kShortestLength || length == c->getGlobalLength (target))
				return nullptr;
			// Held at the content's end: its exact local length (reckoned
			// back from seconds it came a fraction of a frame short, and the
			// take's last frame was never played).
			double content = 0;
			if (!relative && length >= longest && target->getLocalContentLength (content) &&
			    content - target->getOffset () > 0)
				return new MLengthCommand (target, list, content - target->getOffset ());
			return new MLengthCommand (target, list, c->toLocalLength (target, length));
		}
		case kOffset:
		{
			if ((flags & MEvent::kPositionLocked) || !target->hasEditableOffset () || !list)
				return nullptr;
			// Within what the event's content allows (an audio event's clip
			// less its length): a typed offset is held there, one moved by
			// the reference's change that would leave it cancels the edit.
			double offset = typed ();
			// These stay in force when the event reports no limits: the offset is then not
			// clamped, and the step to the content's end below does not apply.
			double lowest = -DBL_MAX, highest = DBL_MAX;
			if (target->getOffsetLimits (*c, lowest, highest))
			{
				// Keeps the bounds in order for std::clamp. If the content leaves no room, both
				// equal lowest and the test for the content's end further down fails.
				highest = std::max (lowest, highest);
				if (relative && (offset < lowest - 1e-9 || offset > highest + 1e-9))
				{
					refused = true;
					tellHostTransient (kValueNotForAll, 6000);
					return nullptr;
				}
				offset = std::clamp (offset, lowest, highest);
			}
			if (offset == c->getGlobalOffset (target))
			{
				// A typed offset may be clamped back to the current one: with a limit and a
				// current offset of 3, a typed 9 gives 3. No command follows, and so no refresh
				// either, which is why the field is put right here.
				updateValues (kOffset, target, c);
				return nullptr;
			}
			// Held where the end plays the content's last frame: exactly there.
			double content = 0;
			// With a content of 10 and a length of 4 in local units the command gets an offset of
			// 6.
			if (offset >= highest && highest > lowest && target->getLocalContentLength (content) &&
			    content - target->getLength () >= 0)
				return new MOffsetCommand (target, list, content - target->getLength ());
			return new MOffsetCommand (target, list, c->toLocalLengthBefore (target, offset));
		}
		case kMuted:
		{
			if ((flags & MEvent::kLocked) || !target->isMutable () || !mutedValue)
				return nullptr;
			const int32 muted = mutedValue->getValue () ? 1 : 0;
			if ((target->isMuted () ? 1 : 0) == muted)
				return nullptr;
			return new MMuteCommand (target, node, muted);
		}
		case kLocked:
		{
			// A missing track, or one that is no MTrackEvent, does not stop the edit. The event's
			// own lock flags are not tested, because this command is the one that has to change
			// them.
			auto* track = c->getTrackEvent () ? FCast<MTrackEvent> (c->getTrackEvent ()) : nullptr;
			if ((track && (track->getTrackFlags () & MTrackEvent::kUnnumbered)) || !lockedValue)
				return nullptr;
			const int32 lock = lockedValue->getValue ();
			if (target->getEditLock () == lock)
				return nullptr;
			return new MEditLockCommand (target, node, lock);
		}
		case kTranspose:
		{
			if (!methods || !transposeValue)
				return nullptr;
			// Shown with the project key's offset; stored without it.
			const int32 stored = std::clamp ((int32)std::lround (typed ()) - keyOffset (target), -100, 100);
			if (stored == target->getTranspose ())
				return nullptr;
			MCommand* command = methods->setPitch (target, node, stored);
			// The edit methods answer with null when they don't accept the pitch; that counts as a
			// refusal and cancels the edit for all the selected events.
			refused = command == nullptr;
			return command;
		}
		default: return nullptr;
	}
}

// Finds the range of typed ends that suits every candidate at once and pulls the typed end into
// it. True means the field was changed. refused means that the ranges have no time in common.
// Locked and global track events are left out, as createCommand makes no end command for them
// either.
bool MEventInfoController::limitEnd (int32 tag, MEditCandidateList& candidates, bool& refused, MEvent* reference,
                                     MContext* referenceContext)
{
	refused = false;
	if (tag != kEnd || !endValue)
		return false;
	double lowest = -DBL_MAX, highest = DBL_MAX;
	bool any = false;
	for (int32 i = 0; i < candidates.count (); i++)
	{
		MEvent* candidate = candidates.getEvent (i);
		MContext* c = candidates.getContext (i);
		if (!candidate || !c || (candidate->getFlags () & MEvent::kLengthLocked) || candidate->isGlobalTrackEvent ())
			continue;
		double minStart = 0, maxStart = 0, minEnd = 0, maxEnd = 0;
		candidate->getEditLimits (*c, true, minStart, maxStart, minEnd, maxEnd);
		// In relative mode the typed end is the reference's: each candidate's
		// limits move by its distance to the reference.
		const double shift = reference && referenceContext ? c->getGlobalEnd (candidate) - referenceContext->getGlobalEnd (reference) : 0.;
		// Say the reference ends at 10 with limits 8 to 12, and another event ends at 15 with
		// limits 14 to 16. The shift is 5, so the other allows 9 to 11, and the common range is 9
		// to 11. A typed 12 becomes 11, and the other event ends at 16.
		lowest = std::max (lowest, minEnd - shift);
		highest = std::min (highest, maxEnd - shift);
		any = true;
	}
	if (!any)
		return false;
	if (lowest > highest)
	{
		refused = true;
		return false;
	}
	const double typed = typedValue (kEnd);
	const double clamped = std::clamp (typed, lowest, highest);
	if (clamped == typed)
		return false;
	const bool guarded = editing;
	editing = true;
	// createCommand reads the end from this value, so writing it here is also what makes the
	// limited time take effect.
	endValue->setTime (TTime (secondsDomain, clamped));
	editing = guarded;
	return true;
}

// Events of one context share a single post command: the first one makes it, later ones are added
// to it. The cast holds because only this method fills posts, and the list must not outlive the
// edit, as it keeps plain pointers to commands handed to the preparer.
void MEventInfoController::addOverlapPostCommand (MCommandPreparer& preparer, MEvent* candidate, MEditContext* c,
                                                  std::vector<std::pair<MContext*, MCommand*>>& posts, int32 tag)
{
	if (tag != kStart && tag != kEnd && tag != kLength)
		return;
	MEditMethods* methods = c ? c->getContainerEditMethods () : nullptr;
	if (!candidate || candidate->isGlobalTrackEvent () || !methods || !methods->removesOverlaps ())
		return;
	for (auto& post : posts)
		if (post.first == c)
		{
			static_cast<MRemoveOverlapsPostCommand*> (post.second)->addEvent (candidate);
			return;
		}
	auto* post = new MRemoveOverlapsPostCommand (c, candidate);
	posts.push_back ({c, post});
	preparer.addPostCommand (post);
}

// All commands are built before anything is committed, so a refusal by any event leaves the model
// as it was and the fields are put back. In selection mode the edit goes to the selected events of
// the target's kind, except for tags that concern a single event.
void MEventInfoController::editValue (UValue* value)
{
	const int32 tag = value->getTag ();
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	if (!getTarget (target, targetContext))
		return;
	MRoot* root = eventControllerRootOf (targetContext);
	// Commands are prepared for a root; without one the typed value is replaced by the model's.
	if (!root)
	{
		refresh ();
		return;
	}
	const bool guarded = editing;
	// Set for the whole edit, so that notifications coming back from the model don't overwrite
	// typed values that are still being read.
	editing = true;
	MCommandPreparer preparer (root);
	std::vector<std::pair<MContext*, MCommand*>> posts;
	bool submitted = false;
	bool limited = false;
	bool refused = false;
	if (isSelectionMode () && !isSingleEventTag (tag))
	{
		MEditCandidateList selected;
		editUnit->collectEventsInRange (selected, selection.get ());
		// The line shows the fields of the target's kind: an edit there
		// goes to the selected events of that kind alone (a marker renamed
		// beside selected takes leaves the takes' names).
		MEditCandidateList candidates;
		for (int32 i = 0; i < selected.count (); i++)
			if (selected.getEvent (i)->isTypeOf (target->getClassName ()))
				candidates.add (selected.getEvent (i), selected.getContext (i));
		// getTarget also takes the first collected event, so the reference is the event whose
		// values the fields show, and the typed value is measured against it.
		MEvent* reference = candidates.count () > 0 ? candidates.getEvent (0) : nullptr;
		MEditContext* referenceContext = candidates.count () > 0 ? candidates.getContext (0) : nullptr;
		// The modifier of "All Events Same Value" gives every event the typed
		// value itself; otherwise the others move with the reference.
		GEditModifiers* modifiers = GEditModifierPool::instance ().findModifiers (kInfoLineSet);
		const int32 sameValue = modifiers ? modifiers->getModifier (kAllSameValue) : kCommandKey;
		IHostBehaviour* ui = hostBehaviour ();
		// A modifier of 0 switches this mode off; without that test, 0 would match whenever no key
		// is held. In absolute mode createCommand gets no reference and uses the typed value for
		// each event.
		const bool absolute = sameValue != 0 && ui && ui->getModifiers () == sameValue;
		MEvent* relativeTo = absolute ? nullptr : reference;
		MContext* relativeContext = absolute ? nullptr : referenceContext;
		if (tag == kEnd)
		{
			// Has to run before the loop, since createCommand doesn't check ends and reads the
			// value limited here.
			limited = limitEnd (tag, candidates, refused, relativeTo, relativeContext);
			if (refused)
			{
				// No end suits them all: nothing changes, and the user hears why.
				editing = guarded;
				refresh ();
				tellHostTransient (kValueNotForAll, 6000);
				return;
			}
		}
		for (int32 i = 0; i < candidates.count () && !refused; i++)
		{
			bool done = false;
			MEvent* candidate = candidates.getEvent (i);
			MEditContext* c = candidates.getContext (i);
			MCommand* command = createCommand (tag, candidate, c, refused, done, relativeTo, relativeContext);
			if (refused)
			{
				if (command)
					command->release ();
				break;
			}
			if (!command)
				continue;
			preparer.addCommand (command);
			addOverlapPostCommand (preparer, candidate, c, posts, tag);
			submitted = true;
		}
	}
	else
	{
		// The list serves only limitEnd. If the context is no MEditContext it stays empty, and the
		// end is not limited.
		MEditCandidateList candidates;
		if (auto* editContext = FCast<MEditContext> (targetContext))
			candidates.add (target, editContext);
		limited = limitEnd (tag, candidates, refused, nullptr, nullptr);
		bool done = false;
		MCommand* command = refused ? nullptr : createCommand (tag, target, targetContext, refused, done, nullptr, nullptr);
		if (refused)
		{
			if (command)
				command->release ();
			editing = guarded;
			updateValues (tag, target, targetContext);
			return;
		}
		if (command && done)
		{
			command->recordDone (getCommandTitle (tag), root);
			command->release ();
			submitted = true;
		}
		else if (command)
		{
			preparer.addCommand (command);
			addOverlapPostCommand (preparer, target, FCast<MEditContext> (targetContext), posts, tag);
			submitted = true;
		}
	}
	// Commands for earlier events may already be in the preparer, but it is left uncommitted, so
	// none of them takes effect.
	if (refused)
	{
		editing = guarded;
		refresh ();
		return;
	}
	if (!preparer.isEmpty ())
		preparer.commit (getCommandTitle (tag));
	editing = guarded;
	if (limited || submitted)
		refresh ();
	// Runs after the commit, when the events have their new times, and also when no command was
	// needed.
	afterEdit (tag);
}

// Sorts the senders in order: one of the own values starts an edit, the key service updates the
// transposition alone, and anything else updates all the fields. What arrives during an edit is
// dropped, as editValue refreshes at its end.
void MEventInfoController::updateFrom (CmObject* sender, int32 message)
{
	if (editing || !sender)
		return;
	// The sender is compared with the value held under its tag, since a foreign value might carry
	// the same number.
	if (auto* value = FCast<UValue> (sender); value && valueOf (value->getTag ()) == value)
	{
		if (value->getTag () != kRootKey)
			editValue (value);
		return;
	}
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	if (!getTarget (target, targetContext))
		return;
	// The key service changes only what the transposition shows.
	IKeyService* service = nullptr;
	if (keyService && sender->queryInterface (IKeyService::iid, (void**)&service) == kResultOk && service)
	{
		// The interface is only needed for the comparison, so its reference is given back at once.
		// Comparing the interface pointers is sound where comparing the sender's own address might
		// not be.
		service->release ();
		if (service == keyService)
		{
			updateValues (kTranspose, target, targetContext);
			return;
		}
	}
	updateValues (kAllValues, target, targetContext);
}

int32 MEventInfoController::handleControllerMessage (FMessage* message)
{
	// A null message also goes on to the base, which answers 0.
	if (message && std::strcmp (message->getId (), "invalid") == 0)
	{
		refresh ();
		return 1;
	}
	return MEventController::handleControllerMessage (message);
}

// Moves the transport to the edited time: to the selection's start after a start edit, to its end
// after an end or length edit. A running transport is left alone; having no current transport does
// not stop the command.
void MEventInfoController::afterEdit (int32 tag)
{
	if (!transportEditMode || (tag != kStart && tag != kEnd && tag != kLength))
		return;
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->getPlayState () >= TGTransport::kStarted)
		return;
	auto locate = adoptPtr (new GCommandValue ("Transport", tag == kStart ? "Locate Selection" : "Locate Selection End"));
	locate->setValueAndNotify (1);
}

// Changes the value just as typing would, so the step passes through updateFrom and editValue with
// the same limits and locks.
void MEventInfoController::stepValue (const char8* name, int32 steps)
{
	const int32 tag = tagOfName (name);
	UValue* value = ensureValue (tag);
	if (!value || steps == 0)
		return;
	if (isTimeTag (tag))
	{
		const double at = typedValue (tag);
		double step = 0;
		// The grid step may differ along the timeline, so it is asked for at the edited position
		// itself for start and end, and at the event's start for length and offset.
		if (editUnit && editUnit->getGridStep (tag == kStart || tag == kEnd ? at : typedValue (kStart), step) && step > 0)
		{
			auto* time = FCast<TTimeValue> (value);
			// All steps go into one change: at 2.0 with a grid step of 0.5, -3 steps give 0.5. The
			// value moves by whole grid steps but is not snapped to the grid.
			time->setSeconds (true, at + steps * step);
			return;
		}
		// Without a grid the value's own step size applies, once for each step asked for.
		for (int32 i = 0; i < std::abs (steps); i++)
			steps > 0 ? value->increment () : value->decrement ();
		return;
	}
	if (tag == kTranspose)
	{
		// Adds the whole count at once, so that several steps make a single edit.
		value->setValueAndNotify (value->getValue () + steps);
		return;
	}
	// The remaining values move one place whatever the count; only its sign matters.
	steps > 0 ? value->increment () : value->decrement ();
}
