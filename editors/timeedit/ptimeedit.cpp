/*
 * Keeps the contexts an editor window edits in step with the views, cursor lines and time scale
 * that show them. A unit holds a list of contexts and the time editor another, with separate
 * references; a change made in a unit goes to the editor first, then to the unit's list, then to
 * its views. Switches report back through updateFrom, which recognises the sender and passes the
 * state down. Where the editor follows the project, watched objects just mark the content as
 * changed; idle works out the new reach and flags the layout as due.
 */
#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "storage/fattributes.h"
#include "core/fmessage.h"
#include "editors/timeedit/pnudgecontroller.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/eventedit/meditsettings.h"
#include "editors/transport/transportdevice.h"
#include "framework/preferences/gpreference.h"
#include "core/onetimeprocedure.h"
#include "model/tempo/mmarkertrack.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "objects/cmcontainer.h"
#include "objects/cmarray.h"
#include "objects/cmiterator.h"
#include "model/data/mdatanode.h"
#include "model/root/mroot.h"
#include "model/root/mrootupdater.h"
#include "model/tracks/mtracklist.h"
#include "framework/edit/gselection.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "values/uvalueproxy.h"
#include "ui/views/uscrollview.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "editors/timeedit/ptimescaleview.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/uscale.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

DEFINE_ABSTRACT_FCLASS (PEditUnitController, &GEditUnitController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MEditUnitController, &PEditUnitController::metaClass, 1);
DEFINE_UVALUE_CLASS (MContextListValue, &UIntValue::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MTimeEditController, &PTimeEditController::metaClass, 1);


namespace {

/** The position of a context in a list of held contexts, -1 when absent. */
int32 contextIndexIn (const std::vector<MEditContext*>& list, const MEditContext* context)
{
	auto found = std::find (list.begin (), list.end (), context);
	return found == list.end () ? -1 : (int32)(found - list.begin ());
}

MEditContext* contextAtIn (const std::vector<MEditContext*>& list, int32 index)
{
	return index >= 0 && index < (int32)list.size () ? list[(size_t)index] : nullptr;
}

} // namespace

//------------------------------------------------------------------------
// MContextListValue
//------------------------------------------------------------------------
MContextListValue::MContextListValue (const std::vector<MEditContext*>* list) : UIntValue (0, 1), list (list)
{
	// The list is borrowed from the unit, not copied: it has to outlive the value, and contexts
	// added to or removed from it show here without a copy to update.
	UIntValue::setMax (getMax ());
}

// The value is an index, so three contexts give 2. An empty list and a list of one both give 0;
// toString tells the two apart by checking the size again.
int32 MContextListValue::getMax ()
{
	return list && !list->empty () ? (int32)list->size () - 1 : 0;
}

// The list changes without telling this value, so the range is renewed before the new index is
// set. Callers use this too: setting the value it already has just brings the range up to date.
void MContextListValue::setValue (int32 newValue)
{
	UIntValue::setMax (getMax ());
	UIntValue::setValue (newValue);
}

void MContextListValue::toString (String& text)
{
	text.assign (u"");
	const int32 index = UIntValue::getValue ();
	if (!list || index < 0 || index >= (int32)list->size ())
		return;
	MEvent* container = (*list)[(size_t)index]->getContainer ();
	if (const char16* name = container ? container->getNodeName () : nullptr)
		text.assign (name);
}

//------------------------------------------------------------------------
// MEditUnitController
//------------------------------------------------------------------------
MEditUnitController::MEditUnitController () = default;

MEditUnitController::MEditUnitController (MEditContext* context)
{
	addContext (context);
}

MEditUnitController::MEditUnitController (const CmContainer& list)
{
	// The iterator belongs to the caller and is deleted below. Entries that are not contexts are
	// passed over, and addContext drops duplicates.
	CmIterator* walk = list.newIterator ();
	while (walk && !walk->done ())
		if (auto* context = dynamic_cast<MEditContext*> (walk->next ()))
			addContext (context);
	delete walk;
}

// The copy takes a reference of its own on each context. The context list value and the
// active-only value are not copied, because they report to the unit that made them; the getters
// make new ones for the copy when asked.
MEditUnitController::MEditUnitController (const MEditUnitController& other)
: PEditUnitController (other), partBorders (other.partBorders)
{
	for (MEditContext* context : other.contexts)
	{
		context->addRef ();
		contexts.push_back (context);
	}
}

MEditUnitController::~MEditUnitController ()
{
	// Other holders, such as a bound control, may keep the value alive longer than the unit.
	// Without clearing the target first, a later change would be reported to a deleted object.
	if (contextListValue)
	{
		contextListValue->setTarget (nullptr, 0, false);
		contextListValue->release ();
	}
	if (editActiveOnlyValue)
	{
		editActiveOnlyValue->setTarget (nullptr, 0, false);
		editActiveOnlyValue->release ();
	}
	if (eventObject)
		eventObject->release ();
	// The references are released directly and not through removeContext, so neither the editor
	// nor the views are told about contexts while the unit is being destroyed.
	for (MEditContext* context : contexts)
		context->release ();
}

MTimeEditController* MEditUnitController::getTimeEditOwner () const
{
	return FCast<MTimeEditController> (static_cast<FObject*> (getEditController ()));
}

template <class F> void MEditUnitController::forEachTimeView (F f) const
{
	for (int32 i = 0; i < countViews (); i++)
		if (auto* view = FCast<MTimeView> (getView (i)))
			f (view);
}

int32 MEditUnitController::indexOf (const MEditContext* context) const
{
	return contextIndexIn (contexts, context);
}

MEditContext* MEditUnitController::getContextAt (int32 index) const
{
	return contextAtIn (contexts, index);
}

// What the user sees decides: the context active in the current view, and the first of the list
// when that view has none. The result is null when the view has no context and the list is empty,
// so callers test it.
MEditContext* MEditUnitController::getCurrentContext () const
{
	if (auto* view = FCast<MTimeView> (getCurrentView ()))
		if (MEditContext* current = view->getContext ())
			return current;
	return getContextAt (0);
}

// Three sources in order of preference: the root of the editor, that of the current view, and that
// of the unit's first context. A unit without an editor can therefore still find its project.
MRoot* MEditUnitController::getContextRoot () const
{
	if (MTimeEditController* owner = getTimeEditOwner ())
		if (MRoot* root = owner->getRoot ())
			return root;
	if (auto* view = FCast<MTimeView> (getCurrentView ()))
		if (MRoot* root = view->getContextRoot ())
			return root;
	MEditContext* first = getContextAt (0);
	return first ? FCast<MRoot> (first->getRoot ()) : nullptr;
}

bool MEditUnitController::addContext (MEditContext* context)
{
	if (!context || indexOf (context) >= 0)
		return false;
	// The editor keeps a second list with its own reference. It ignores a context it already
	// holds, so the call is harmless when another unit brought the same one in.
	if (MTimeEditController* owner = getTimeEditOwner ())
		owner->addContext (context);
	context->addRef ();
	contexts.push_back (context);
	forEachTimeView ([&] (MTimeView* view) { view->appendContext (context); });
	// Sets the index to what it is, for the sake of the range, which setValue takes anew from the
	// grown list.
	if (contextListValue)
		contextListValue->setValue (contextListValue->getValue ());
	return true;
}

bool MEditUnitController::removeContext (MEditContext* context)
{
	const int32 index = indexOf (context);
	if (index < 0)
		return false;
	// The references of the editor and of this unit are both given up before the views hear of the
	// removal. This one keeps the context alive until they have let go of it.
	IPtr<MEditContext> keep = IPtr<MEditContext>::share (context);
	if (MTimeEditController* owner = getTimeEditOwner ())
		owner->removeContext (context);
	contexts.erase (contexts.begin () + index);
	context->release ();
	if (contextListValue)
	{
		// The index keeps pointing at the same current context.
		const int32 current = contextListValue->getValue ();
		if (current >= index)
		{
			// With index 2 shown, removing entry 0 gives 1, the same context as before. When the
			// shown entry itself goes, the index stays and names its successor; had it been the
			// last of three, index 2 becomes 1.
			contextListValue->setValue (current > index ? current - 1 : std::min (current, contextListValue->getMax ()));
			// updateFrom answers by activating the context now at the index in the current view.
			contextListValue->notifyChanged ();
		}
	}
	forEachTimeView ([&] (MTimeView* view) { view->removeContext (context); });
	return true;
}

// Puts the context in front of the one at the index. An index outside the list, including any
// index into an empty list, appends instead. False means the context was null or already held, and
// nothing changed.
bool MEditUnitController::insertContext (int32 index, MEditContext* context)
{
	MEditContext* before = getContextAt (index);
	if (!before)
		return addContext (context);
	if (!context || indexOf (context) >= 0)
		return false;
	// The editor places the context by its neighbour, not by the index, as its list may hold
	// contexts of other units. In front of its primary context it appends, so the order there can
	// differ from the order here.
	if (MTimeEditController* owner = getTimeEditOwner ())
		owner->insertContext (context, before);
	context->addRef ();
	contexts.insert (contexts.begin () + index, context);
	if (contextListValue)
	{
		contextListValue->setValue (contextListValue->getValue ()); // the range grew
		// With index 1 shown, a context put in at 0 or 1 pushes the shown one to 2, and the index
		// follows. Put in at 2, it lies behind and the index stays.
		if (contextListValue->getValue () >= index)
			contextListValue->setValue (contextListValue->getValue () + 1);
	}
	forEachTimeView ([&] (MTimeView* view) { view->insertContextBefore (context, before); });
	return true;
}

// Goes two ways: the list value announces the index, which updateFrom turns into an activation in
// the current view, and the loop reaches the other views. Views that do not hold the context, or
// show it already, are left alone.
void MEditUnitController::setCurrentContext (MEditContext* context)
{
	if (contextListValue)
	{
		const int32 index = indexOf (context);
		if (index >= 0)
			contextListValue->setValue (index);
		contextListValue->notifyChanged ();
	}
	forEachTimeView ([&] (MTimeView* view) {
		if (view->holdsContext (context) && view->getContext () != context)
			view->activateContext (context, true);
	});
}

void MEditUnitController::removeAllContexts ()
{
	// The current context is removed last, so that the views need not move on to one neighbour
	// after another that is about to go as well.
	MEditContext* current = getCurrentContext ();
	// Counting down keeps the positions still to be visited valid while entries behind them are
	// erased.
	for (int32 i = countContexts () - 1; i >= 0; i--)
		if (MEditContext* context = getContextAt (i); context && context != current)
			removeContext (context);
	if (current)
		removeContext (current);
}

// Swaps contexts in one step for the user. Both lists must be separate from the unit's own,
// because contexts changes while they are walked. False means there was nothing to do.
bool MEditUnitController::replaceContexts (const std::vector<MEditContext*>& removed,
                                           const std::vector<MEditContext*>& added)
{
	if (removed.empty () && added.empty ())
		return false;
	UWindow* window = getEditController () ? getEditController ()->getWindow () : nullptr;
	// Only the call that starts collecting ends it. If an outer caller is collecting already, its
	// updates stay held back until that caller is done.
	const bool collecting = window && window->isCollectingUpdates ();
	if (window && !collecting)
		window->collectUpdates (true);
	// Adding comes before removing, so an exchange of all contexts does not leave the unit empty
	// in between, and an added one can become current below.
	for (MEditContext* context : added)
		addContext (context);
	if (!removed.empty ())
	{
		MEditContext* current = getCurrentContext ();
		MEditContext* next = nullptr;
		// When the current context is among those to go, the first survivor in list order takes
		// over, newly added ones included. If it stays, next remains null and the current context
		// is not touched.
		if (std::find (removed.begin (), removed.end (), current) != removed.end ())
			for (MEditContext* context : contexts)
				if (std::find (removed.begin (), removed.end (), context) == removed.end ())
				{
					next = context;
					break;
				}
		// The caller passes plain pointers, and removeContext may drop the last reference. These
		// hold the removed contexts until the new current one is set.
		std::vector<IPtr<MEditContext>> gone;
		for (MEditContext* context : removed)
			gone.push_back (IPtr<MEditContext>::share (context));
		for (MEditContext* context : removed)
			removeContext (context);
		if (next)
			setCurrentContext (next);
	}
	forEachTimeView ([] (MTimeView* view) { view->invalidate (); });
	if (window && !collecting)
		window->collectUpdates (false);
	return true;
}

// Closes or exchanges contexts that can no longer be edited: those on a locked track, with a
// locked container, or with a container taken out of the project. True means something was changed
// or the window was asked to close.
bool MEditUnitController::validateContexts ()
{
	std::vector<MEditContext*> removed;
	std::vector<MEditContext*> added;
	for (MEditContext* context : contexts)
	{
		MEvent* container = context->getContainer ();
		// A context without a parent is the outermost one. It has no enclosing context to be taken
		// out of, so the tests below do not apply to it.
		if (!container || !context->getParent ())
			continue;
		MEvent* track = context->getTrackEvent ();
		if ((track && track->isLocked ()) || (container->getFlags () & MEvent::kLocked))
		{
			removed.push_back (context);
			continue;
		}
		// A container that left the project has no parent node any more.
		if (!container->getParentNode ())
			removed.push_back (context);
	}
	contextsAdded (added);
	if (removed.empty () && added.empty ())
		return false;
	// With nothing left to edit the whole editor closes. The contexts stay in place until then, so
	// the views are not left showing nothing.
	if (removed.size () == contexts.size () && added.empty ())
	{
		closeEditor ();
		return true;
	}
	return replaceContexts (removed, added);
}

UValue* MEditUnitController::getContextListValue ()
{
	// Made on the first request and kept, since updateFrom recognises it by its pointer.
	if (!contextListValue)
	{
		contextListValue = new MContextListValue (&contexts);
		contextListValue->setTarget (this, 0, false);
	}
	return contextListValue;
}

UValue* MEditUnitController::getEditActiveOnlyValue ()
{
	if (!editActiveOnlyValue)
	{
		editActiveOnlyValue = new UIntValue (0, 1);
		editActiveOnlyValue->setTarget (this, 0, false);
	}
	return editActiveOnlyValue;
}

UValue* MEditUnitController::findValue (const char8* name)
{
	if (name && std::strcmp (name, "contextList") == 0)
		return getContextListValue ();
	if (name && std::strcmp (name, "editActiveOnly") == 0)
		return getEditActiveOnlyValue ();
	return PEditUnitController::findValue (name);
}

FUnknown* MEditUnitController::getObject (const char8* name)
{
	if (name && std::strcmp (name, "event") == 0)
		return eventObject;
	return PEditUnitController::getObject (name);
}

// The new object is referenced before the old one is released. In the other order, setting the
// same object again could destroy it in between.
void MEditUnitController::setEventObject (FUnknown* object)
{
	if (object)
		object->addRef ();
	if (eventObject)
		eventObject->release ();
	eventObject = object;
}

void MEditUnitController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == contextListValue)
	{
		// The index of the list concerns the current view alone. Other views keep their context
		// unless setCurrentContext moves them.
		if (auto* view = FCast<MTimeView> (getCurrentView ()))
			if (MEditContext* context = getContextAt (contextListValue->getValue ()))
				view->activateContext (context, true);
		return;
	}
	if (sender && sender == editActiveOnlyValue)
	{
		const bool on = editActiveOnlyValue->getValue () > 0;
		forEachTimeView ([&] (MTimeView* view) {
			view->setCurrentContextOnly (on);
			view->invalidate ();
		});
		return;
	}
	PEditUnitController::updateFrom (sender, message);
}

bool MEditUnitController::storeAttributes (FAttributes& attributes)
{
	const bool stored = PEditUnitController::storeAttributes (attributes);
	// Within an editor the switch belongs to MTimeEditController, which has its own storage for
	// it, so the unit writes it only when it stands alone. The off state is not written.
	if (!getEditController () && editActiveOnlyValue && editActiveOnlyValue->getValue () > 0)
		attributes.setInt ("EditActiveContextOnly", 1);
	return stored;
}

bool MEditUnitController::loadAttributes (FAttributes& attributes)
{
	const bool loaded = PEditUnitController::loadAttributes (attributes);
	if (!getEditController ())
	{
		UValue* value = getEditActiveOnlyValue ();
		int64 on = 0;
		if (attributes.getInt64 ("EditActiveContextOnly", on))
			value->setValueAndNotify (on > 0 ? 1 : 0);
	}
	return loaded;
}

// Gives the span of the current context's container in the domain of that context. False, with
// both times untouched, when there is no context.
bool MEditUnitController::getEventRange (TTime& start, TTime& end)
{
	MEditContext* context = getCurrentContext ();
	if (!context)
		return false;
	const TTimeDomain& domain = context->getDomain ();
	MEditContext* parent = context->getParent ();
	MEvent* container = context->getContainer ();
	TTime from (domain, 0.);
	// With an offset in the container, the origin of the content and the visible start of the
	// container are different times. The visible start, as the parent context knows it, is the one
	// wanted.
	if (parent && container && container->getOffset () != 0.)
		from.assign (TTime (secondsDomain, parent->getGlobalStart (container)));
	else
		from.assign (context->getOriginTime ());
	TTime to (domain, 0.);
	to.assign (context->getEndTime ());
	// An end at or before the start means the content gives no usable length; the end of the
	// container in its parent is taken instead.
	if (to.isLessOrEqual (from) && parent && container)
		to.assign (TTime (secondsDomain, parent->getGlobalEnd (container)));
	start.assign (from);
	end.assign (to);
	return true;
}

// Joins the selections of the unit's time views into one span: 2 to 5 in one and 4 to 9 in another
// give 2 to 9. Views without a selection do not count, and a span without length is reported as no
// selection.
bool MEditUnitController::getSelectionRange (TTime& start, TTime& end)
{
	double earliest = 0., latest = 0.;
	bool any = false;
	forEachTimeView ([&] (MTimeView* view) {
		double from = 0., to = 0.;
		if (!view->getSelectionTimes (nullptr, from, to))
			return;
		earliest = any ? std::min (earliest, from) : from;
		latest = any ? std::max (latest, to) : to;
		any = true;
	});
	if (!any || latest <= earliest)
		return false;
	start.assign (TTime (secondsDomain, earliest));
	end.assign (TTime (secondsDomain, latest));
	return true;
}

bool MEditUnitController::getDataStart (TTime& time)
{
	time.assign (TTime (secondsDomain, 0.));
	return true;
}

bool MEditUnitController::getDataEnd (TTime& time)
{
	if (MRoot* root = getContextRoot ())
		time.assign (TTime (secondsDomain, root->getStart () + root->getLength ()));
	return true;
}

void MEditUnitController::closeEditor ()
{
	GEditController* owner = getEditController ();
	UWindow* window = owner ? owner->getWindow () : nullptr;
	if (!window)
		return;
	// If the window belongs to another editor controller, this one is embedded in it, and closing
	// the window would take the host away too.
	GEditController* windowEditor = GEditController::toEditController (window->getController ());
	if (windowEditor && windowEditor != owner)
		return;
	// Posted, because the request can come from a method of this unit, as in validateContexts, and
	// that method still has to return.
	UWindow::postClose (window);
}

// The current name comes first, then up to five others in list order, starting after the current
// one and wrapping round. Seven contexts A to G with C current read "C (D, E, F, G, A ...)".
// Without a name for the current container there is no title.
bool MEditUnitController::getTitle (String& title)
{
	MEditContext* current = getCurrentContext ();
	MEvent* container = current ? current->getContainer () : nullptr;
	const char16* name = container ? container->getNodeName () : nullptr;
	if (!name)
		return false;
	title.assign (name);
	const int32 count = countContexts ();
	if (count <= 1)
		return true;
	const int32 at = std::max (0, indexOf (current));
	constexpr int32 kMaxNames = 5;
	title.append (u" (");
	int32 shown = 0;
	for (int32 step = 1; step < count && shown < kMaxNames; step++, shown++)
	{
		MEvent* other = contexts[(size_t)((at + step) % count)]->getContainer ();
		const char16* otherName = other ? other->getNodeName () : nullptr;
		if (shown > 0)
			title.append (u", ");
		title.append (otherName ? otherName : u"");
	}
	if (count - 1 > kMaxNames)
		title.append (u" ...");
	title.append (u")");
	return true;
}

void MEditUnitController::setShowPartBorders (bool on)
{
	partBorders = on;
	forEachTimeView ([] (MTimeView* view) { view->invalidate (); });
}

//------------------------------------------------------------------------
// PEditUnitController
//------------------------------------------------------------------------
namespace {

PTimeEditController* ptimeeditOwner (const GEditUnitController* unit)
{
	return FCast<PTimeEditController> (static_cast<FObject*> (unit->getEditController ()));
}

/** Every time view the unit watches. */
template <class F> void ptimeeditEachTimeView (const GEditUnitController* unit, F f)
{
	for (int32 i = 0; i < unit->countViews (); i++)
		if (auto* view = FCast<PTimeView> (unit->getView (i)))
			f (view);
}

} // namespace

PEditUnitController::PEditUnitController () : editingMode (new UIntValue (0, 1))
{
	editingMode->setTarget (this, kEditingModeTag, false);
}

// The copy shares the editing mode value with its own reference, so both units show the same mode.
// The target remains the unit that made it, which is why the destructor clears the target only
// when it is that unit.
PEditUnitController::PEditUnitController (const PEditUnitController& other)
: GEditUnitController (other), unitFlags (other.unitFlags), editMode (other.editMode), editingMode (other.editingMode)
{
	editingMode->addRef ();
}

PEditUnitController::~PEditUnitController ()
{
	if (editingMode->getTargetObject () == this)
		editingMode->setTarget (nullptr, 0, false);
	editingMode->release ();
}

int32 PEditUnitController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("Editor Broadcast"))
		return 2;
	// Everything else goes on to the unit's viewers (the focus viewer
	// first): the commands a unit does not take itself reach its views.
	return GEditUnitController::handleControllerMessage (message);
}

int32 PEditUnitController::handleMessage (FMessage* message)
{
	// "Editor Broadcast": handled, the editor offers it to its other units;
	// the unit's views never hear it.
	if (message && message->hasId ("Editor Broadcast"))
		return 2;
	return GEditUnitController::handleMessage (message);
}

void PEditUnitController::updateFrom (CmObject* sender, int32 message)
{
	// A change of the scale goes straight to the time views and redraws them whole, as zoom and
	// range affect everything drawn along the time axis. The base does not get it.
	if (FCast<PTimeScale> (sender))
	{
		ptimeeditEachTimeView (this, [&] (PTimeView* view) {
			view->updateFrom (sender, message);
			view->invalidate ();
		});
		return;
	}
	// Recognised by tag, not by pointer, so any value that arrives with this tag sets the edit
	// mode.
	if (auto* value = FCast<UValue> (sender); value && value->getTag () == kEditingModeTag)
	{
		setEditMode (value->getValue ());
		return;
	}
	GEditUnitController::updateFrom (sender, message);
}

UValue* PEditUnitController::findValue (const char8* name)
{
	if (name && String (name) == String ("editingMode"))
		return editingMode;
	return GEditUnitController::findValue (name);
}

FUnknown* PEditUnitController::getObject (const char8* name)
{
	// The process-wide nudge controller behind the skin's nudge buttons.
	if (name && String (name) == String ("nudge"))
		return static_cast<FObject*> (PNudgeController::instance ());
	return GEditUnitController::getObject (name);
}

bool PEditUnitController::activate ()
{
	// The order matters: when canActivate refuses, the base has not begun to switch anything.
	return canActivate () && GEditUnitController::activate ();
}

// Builds the ruler for the skin's "TimeScale" element and leaves other names to the base. Returns
// null when the unit has no time editor or the element has no view node.
UView* PEditUnitController::createCustomView (const char8* name, CmObject* element)
{
	if (!name || String (name) != String ("TimeScale"))
		return GEditUnitController::createCustomView (name, element);
	PTimeEditController* owner = ptimeeditOwner (this);
	auto* node = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
	if (!owner || !node)
		return nullptr;
	// Each property of the skin node adds its bit, and the fallback counts when the skin leaves it
	// out. A node with none of them gives 1 + 2 + 4 = 7; with "grid" off and "transparent" on it
	// is 1 + 2 + 8 = 11.
	const struct
	{
		const char8* property;
		bool fallback;
		int32 flag;
	} rows[] = {{"frame", true, 1},          {"menu", true, 2},      {"grid", true, 4},
	            {"transparent", false, 8},   {"bitmapfonts", false, 16}, {"useAlternatives", false, 32},
	            {"noscreencopy", false, 64}};
	int32 flags = 0;
	for (const auto& row : rows)
		if (node->getPropertyBool (row.property, row.fallback))
			flags |= row.flag;
	int32 edges[4];
	node->getRect (edges);
	UView* container = owner->createRuler (URect (edges[0], edges[1], edges[2], edges[3]), flags);
	if (PTimeScaleView* ruler = owner->getRuler ())
	{
		// The container is what the skin places, but the ruler is the view that has to follow zoom
		// and cursor, so the ruler is the one the unit registers.
		addView (ruler);
		if (node->getPropertyBool ("noRightMouse", false))
			ruler->setFlag (PTimeScaleView::kNoFormatMenu, true);
		if (const int32 offset = node->getPropertyInt ("pixelOffset", 0))
			owner->getTimeScale ()->setPixelOffset (offset);
	}
	return container;
}

// Makes room beside the time view's scroll area, left and right being the pixels taken on each
// side. Negative amounts give the room back.
void PEditUnitController::shiftWorkArea (int32 left, int32 right)
{
	UView* frame = getView ();
	if (!frame)
		return;
	UScrollView* area = nullptr;
	for (UView* child = frame->getFirstChild (); child && !area; child = frame->getNextChild (child))
		if (auto* scroller = FCast<UScrollView> (child); scroller && FCast<PTimeView> (scroller->getClientView ()))
			area = scroller;
	if (!area)
		return;
	// The edges are read before anything moves. The scroll area is itself among the children
	// below, and later children must be compared with its old place.
	const int32 l = area->getFrame ().left;
	const int32 r = area->getFrame ().right;
	for (UView* child = frame->getFirstChild (); child; child = frame->getNextChild (child))
	{
		URect rect = child->getFrame ();
		// With the area at 100 to 500 and left = 20, a child at 0 to 100 becomes 0 to 120 if
		// attached to the left side, else it moves to 20 to 120. The right side mirrors this.
		if (rect.right <= l)
		{
			rect.right += left;
			if (!(child->getSizeMode () & UView::kAttachLeft))
				rect.left += left;
		}
		else if (rect.left >= r)
		{
			rect.left -= right;
			if (!(child->getSizeMode () & UView::kAttachRight))
				rect.right -= right;
		}
		else if (rect.left == l)
		{
			// The scroll area, and children that start at the same left edge such as a ruler above
			// it, shrink from both sides: 100 to 500 with left = 20 and right = 10 becomes 120 to
			// 490.
			rect.left += left;
			rect.right -= right;
		}
		else
			continue;
		child->setFrame (rect, true);
	}
}

bool PEditUnitController::getContentStart (TTime& time)
{
	time.setValue (0.);
	return false;
}

bool PEditUnitController::getContentEnd (TTime& time)
{
	time.setValue (10.);
	return false;
}

bool PEditUnitController::toUnitTime (const TTime& time, TTime& out)
{
	out.assign (time);
	return true;
}

bool PEditUnitController::fromUnitTime (const TTime& time, TTime& out)
{
	out.assign (time);
	return true;
}

void PEditUnitController::addView (UView* view)
{
	if (!view)
		return;
	GEditUnitController::addView (view);
	// A viewer that already belongs to this unit is not registered a second time.
	if (auto* viewer = FCast<GViewer> (view); viewer && viewer->getEditController () != this)
		addViewer (viewer);
	auto* timeView = FCast<PTimeView> (view);
	PTimeEditController* owner = ptimeeditOwner (this);
	if (!timeView || !owner)
		return;
	// Fitting can change the zoom, and with it the pixels of cursor and mouse line. They are asked
	// for afterwards, and set without drawing.
	timeView->fitScaleToWidth ();
	timeView->setCursorPixel (owner->getCursorPixel (), false);
	timeView->setMouseLinePixel (owner->getMouseLinePixel (), false);
	timeView->showCursor (true);
}

void PEditUnitController::placeCursors (int32 x, bool redraw)
{
	ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->setCursorPixel (x, redraw); });
}

void PEditUnitController::placeMouseLines (int32 x, bool redraw)
{
	ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->setMouseLinePixel (x, redraw); });
}

void PEditUnitController::showMouseLines (bool show)
{
	if (ptimeeditOwner (this))
		ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->showMouseLine (show); });
}

void PEditUnitController::updateCursors (bool redraw)
{
	PTimeEditController* owner = ptimeeditOwner (this);
	ptimeeditEachTimeView (this, [&] (PTimeView* view) {
		// The fit comes first, because the pixels read from the editor below depend on the zoom it
		// may set.
		const bool refitted = view->fitScaleToWidth ();
		if (!owner)
			return;
		// A new zoom, start or view width moves the position line on the
		// screen whether the view's frame changed or not: its overlay is
		// always placed again (the old column repainted, the new one
		// drawn), also when the views are not redrawn whole (a refitted
		// frame repaints only the strip between its old and new edge,
		// often outside the visible part). A scroll needs no call here:
		// the scrolled view redraws, and its drawing places the line.
		view->setCursorPixel (owner->getCursorPixel (), true);
		// A refitted view is invalidated whole right after, so drawing its mouse line separately
		// would be wasted.
		view->setMouseLinePixel (owner->getMouseLinePixel (), redraw && !refitted);
		if (refitted && redraw)
			view->invalidate ();
	});
}

void PEditUnitController::updateTimes ()
{
	PTimeEditController* owner = ptimeeditOwner (this);
	// One message serves all views and is released when the loop is done. Views that are not time
	// views get it as well, and are redrawn too.
	auto message = adoptPtr (new FMessage ("Update Times"));
	for (int32 i = 0; i < countViews (); i++)
	{
		UView* view = getView (i);
		if (!view)
			continue;
		if (auto* timeView = FCast<PTimeView> (view); timeView && owner)
			timeView->setCursorPixel (owner->getCursorPixel (), false);
		view->handleMessage (message.get ());
		view->invalidate ();
	}
}

void PEditUnitController::notifyTimeViews (int32 now)
{
	ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->desktopNotify (now); });
}

// Puts the view into a scroll view inside the frame, with an optional vertical zoom control, and
// joins it to the editor's scale and horizontal scrolling. Null when frame or view is missing.
UScrollView* PEditUnitController::addTimeView (UView* frame, PTimeView* timeView, const URect& rectIn, int32 flags)
{
	if (!frame || !timeView)
		return nullptr;
	URect rect (rectIn);
	const URect& client = frame->getClientRect ();
	// The limits start at 0, 0 since children are placed relative to the frame; of the client area
	// only the size counts. A rectangle reaching outside is cut, not moved.
	const URect bounds (0, 0, client.getWidth (), client.getHeight ());
	if (rect.left < bounds.left || rect.top < bounds.top || rect.right > bounds.right || rect.bottom > bounds.bottom)
		rect = URect (std::max (rect.left, bounds.left), std::max (rect.top, bounds.top),
		              std::min (rect.right, bounds.right), std::min (rect.bottom, bounds.bottom));
	const int32 length = (flags & kShortZoom) ? 40 : 80;
	const int32 metric = PTimeEditController::schemeMetric ();
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	UControl* zoom = nullptr;
	if ((flags & kVerticalZoom) && scheme && timeView->getVerticalZoomValue ())
	{
		// With a vertical scroll bar the zoom control sits inside the scroll view below the bar,
		// and the width stays. Without one it gets a strip of its own, metric pixels wide, taken
		// off the right side.
		const bool inside = (flags & kVerticalBar) != 0;
		URect strip (rect.right - metric, rect.bottom - length - 1, rect.right, rect.bottom - 1);
		if (!inside)
			rect.right -= metric;
		zoom = scheme->createControl (5, strip, 514, timeView->getVerticalZoomValue (), nullptr);
		if (zoom)
			zoom->setSizeMode (0xC00);
	}
	uint64 style = UScrollView::kTransparent;
	if (flags & kVerticalBar)
		style |= UScrollView::kVScroll;
	if (flags & kNoScreenCopy)
		style |= UScrollView::kNoScreenCopy;
	auto* scroller = new UScrollView (rect, style, timeView, 0);
	scroller->setSizeMode ((flags & kFixedSize) ? 0x500 : 0xF00);
	scroller->setLineStep (PTimeEditController::kTimeLineStep, 0);
	if (zoom && (flags & kVerticalBar))
	{
		if (UView* bar = scroller->getVerticalBar ())
		{
			URect barFrame = bar->getFrame ();
			// The bar gives up the height of the control at its lower end: a bar from 0 to 300
			// with a length of 80 ends at 220, and the control fills 220 to 300.
			barFrame.bottom -= length;
			bar->setFrame (barFrame, false);
			zoom->setFrame (URect (barFrame.left, barFrame.bottom, barFrame.right, barFrame.bottom + length), false);
			scroller->addView (zoom);
			// Marks the control as placed, so that it is not added to the frame a second time
			// below. If the scroll view had no bar to offer, it still goes there.
			zoom = nullptr;
		}
	}
	if (zoom)
		frame->addView (zoom);
	URect target = timeView->getFrame ();
	// The view is widened to fill the visible area but not made smaller, so content larger than
	// the area stays scrollable.
	target.right = target.left + std::max (target.getWidth (), scroller->getVisibleWidth ());
	target.bottom = target.top + std::max (target.getHeight (), scroller->getVisibleHeight ());
	timeView->setFrame (target, false);
	frame->addView (scroller);
	if (PTimeEditController* owner = ptimeeditOwner (this))
	{
		timeView->setTimeScale (owner->getTimeScale ());
		if (owner->getRuler ())
			scroller->setStyle (UScrollView::kSlaveTargetHorizontal);
		scroller->setHorizontalValue (owner->getHorizontalScrollValue ());
	}
	// Comes after the scale and the frame are set, because addView fits the scale to the width and
	// places the cursor from it.
	addView (timeView);
	return scroller;
}

//------------------------------------------------------------------------
// MTimeEditController
//------------------------------------------------------------------------
MTimeEditController::MTimeEditController (MRoot* root) : root (root)
{
	// The project window keeps the zoom itself ("DataZoom").
	controllerFlags |= kNoZoomMemory;
	updateScaleRange ();
}

MTimeEditController::~MTimeEditController ()
{
	// The watched history and updater can outlive the editor and would go on notifying it.
	unwatchProject ();
	while (!contexts.empty ())
		removeContext (contexts.back ());
	if (snapOnOff)
	{
		snapOnOff->setTarget (nullptr, 0, false);
		snapOnOff->release ();
	}
	releaseSwitch (soloValue);
	releaseSwitch (partBordersValue);
	releaseSwitch (editActiveOnlyValue);
	if (contextListProxy)
	{
		// Skin controls may still hold the proxy. Without a source it no longer leads to a value
		// of a unit that is going away.
		contextListProxy->setSource (static_cast<UValue*> (nullptr));
		contextListProxy->release ();
	}
}

// Takes the pointer by reference and clears it, so a getter asked later makes a new value and does
// not return the released one. The target goes first, as others may still hold the value.
void MTimeEditController::releaseSwitch (UValue*& value)
{
	if (!value)
		return;
	value->setTarget (nullptr, 0, false);
	value->release ();
	value = nullptr;
}

// The first context decides which project this is; the root given at construction serves while
// there is no context or its root is of another kind.
MRoot* MTimeEditController::getRoot () const
{
	if (!contexts.empty ())
		if (auto* primary = FCast<MRoot> (contexts.front ()->getRoot ()))
			return primary;
	return root;
}

MTimeEditController* MTimeEditController::ofWindow (UWindow* window)
{
	return window ? FCast<MTimeEditController> (GEditController::toEditController (window->getController ())) : nullptr;
}

template <class F> void MTimeEditController::forEachEditUnit (F f) const
{
	for (int32 i = 0; i < countUnitControllers (); i++)
		if (auto* unit = FCast<MEditUnitController> (getUnitController (i)))
			f (unit);
}

int32 MTimeEditController::indexOf (const MEditContext* context) const
{
	return contextIndexIn (contexts, context);
}

MEditContext* MTimeEditController::getContext (int32 index) const
{
	return contextAtIn (contexts, index);
}

void MTimeEditController::contextAdded (MEditContext* context, bool wasEmpty)
{
	// The first context names the project the scale spans.
	if (wasEmpty)
		updateScaleRange ();
}

bool MTimeEditController::addContext (MEditContext* context)
{
	if (!context || indexOf (context) >= 0)
		return false;
	const bool wasEmpty = contexts.empty ();
	context->addRef ();
	contexts.push_back (context);
	contextAdded (context, wasEmpty);
	return true;
}

// Fails when the neighbour is not held. The unit's insertContext passes one from its own list,
// which the editor normally holds as well.
bool MTimeEditController::insertContext (MEditContext* context, MEditContext* before)
{
	if (!context || indexOf (context) >= 0)
		return false;
	const int32 at = indexOf (before);
	if (at < 0)
		return false;
	context->addRef ();
	// In front of the primary context means at the end: it stays primary.
	if (at == 0)
		contexts.push_back (context);
	else
		contexts.insert (contexts.begin () + at, context);
	contextAdded (context, false);
	return true;
}

bool MTimeEditController::removeContext (MEditContext* context)
{
	const int32 at = indexOf (context);
	if (at < 0)
		return false;
	contexts.erase (contexts.begin () + at);
	context->release ();
	return true;
}

bool MTimeEditController::moveContextToFront (MEditContext* context)
{
	const int32 at = indexOf (context);
	if (at < 0)
		return false;
	// Moves the one entry and keeps the order of the others: A, B, C with C chosen becomes C, A,
	// B. The new front is the primary context, from which getRoot takes the project.
	std::rotate (contexts.begin (), contexts.begin () + at, contexts.begin () + at + 1);
	return true;
}

// Compares containers, not contexts: two context objects opened on the same event count as the
// same thing.
bool MTimeEditController::hasContextFor (MContext* context) const
{
	MEvent* container = context ? context->getContainer () : nullptr;
	return container && std::any_of (contexts.begin (), contexts.end (),
	                                 [&] (MEditContext* held) { return held->getContainer () == container; });
}

bool MTimeEditController::addUnitController (GEditUnitController* unit)
{
	if (!PTimeEditController::addUnitController (unit))
		return false;
	// A unit may have collected contexts before it had an editor to tell. They are taken over
	// here, and those already held are skipped.
	if (auto* edit = FCast<MEditUnitController> (unit))
		for (MEditContext* context : edit->getContextList ())
			addContext (context);
	return true;
}

// The contexts are handed back while the unit still belongs to the editor; after the base call the
// unit may be gone.
bool MTimeEditController::removeUnitController (GEditUnitController* unit)
{
	if (auto* edit = FCast<MEditUnitController> (unit))
		for (MEditContext* context : edit->getContextList ())
			removeContext (context);
	return PTimeEditController::removeUnitController (unit);
}

bool MTimeEditController::getSelectionRange (TTime& start, TTime& end)
{
	auto* active = FCast<MEditUnitController> (getActiveUnitController ());
	return active && active->getSelectionRange (start, end);
}

bool MTimeEditController::isShowing (CmObject* object) const
{
	auto* event = FCast<MEvent> (object);
	// Tempo events count as shown whatever the contexts are. Other objects are looked for among
	// the containers, then the data nodes, and last the units are asked.
	if (event && event->isKind ("tempo"))
		return true;
	auto* node = FCast<MDataNode> (object);
	for (MEditContext* context : contexts)
	{
		if (event && (context->getContainer () == event))
			return true;
		if (node && context->getDataNode () == node)
			return true;
	}
	bool shown = false;
	forEachEditUnit ([&] (MEditUnitController* unit) { shown = shown || unit->isShowing (object); });
	return shown;
}

int32 MTimeEditController::settingOf (const char8* key, int32 fallback)
{
	FDefaults* group = getEditorSettings ();
	int32 stored = fallback;
	if (group && group->getInt (key, stored))
		return (int32)stored;
	return fallback;
}

// Made on demand, with the target set before the stored state is applied, so that the notification
// reaches updateFrom and the project's edit solo follows. Off the transport the switch is disabled
// and the setting ignored.
UValue* MTimeEditController::getSoloValue ()
{
	if (!soloValue)
	{
		soloValue = new UIntValue (0, 1);
		soloValue->setTarget (this, kSoloTag, false);
		if (controllerFlags & kTransportIndependent)
			soloValue->setEnabled (false);
		else if (const int32 stored = settingOf ("Solo Editor", 0); stored != soloValue->getValue ())
			soloValue->setValueAndNotify (stored > 0 ? 1 : 0);
	}
	return soloValue;
}

UValue* MTimeEditController::getPartBordersValue ()
{
	if (!partBordersValue)
	{
		partBordersValue = new UIntValue (0, 1);
		partBordersValue->setTarget (this, kPartBordersTag, false);
		// Borders are on unless the settings say otherwise. The notification goes out in either
		// case, which brings the units into line with the switch.
		partBordersValue->setValueAndNotify (settingOf ("Show Part Border", 1) > 0 ? 1 : 0);
	}
	return partBordersValue;
}

UValue* MTimeEditController::getEditActiveOnlyValue ()
{
	if (!editActiveOnlyValue)
	{
		editActiveOnlyValue = new UIntValue (0, 1);
		editActiveOnlyValue->setTarget (this, 0, false);
	}
	return editActiveOnlyValue;
}

UValue* MTimeEditController::findValue (const char8* name)
{
	if (name && std::strcmp (name, "soloButton") == 0)
		return getSoloValue ();
	if (name && std::strcmp (name, "showPartBorders") == 0)
		return getPartBordersValue ();
	if (name && std::strcmp (name, "editActiveOnly") == 0)
		return getEditActiveOnlyValue ();
	if (name && std::strcmp (name, "contextList") == 0)
	{
		// The skin binds once and keeps what it was given, whereas the active unit changes. The
		// proxy stays the same object and pointContextList exchanges the list behind it.
		if (!contextListProxy)
			contextListProxy = new UValueProxy;
		pointContextList ();
		return contextListProxy;
	}
	// The names the editor skins bind besides the base's.
	if (name && std::strcmp (name, "showInfoLine") == 0)
		return getShowInfoValue (true);
	if (name && std::strcmp (name, "autoScrollButton") == 0)
		return getAutoScrollValue ();
	if (name && std::strcmp (name, "snapOnOff") == 0)
		return getSnapOnOff ();
	if (name && std::strcmp (name, "snapMode") == 0)
	{
		// The base may hold a snapper of another kind, which has no modes; the skin then gets
		// null.
		auto* modes = FCast<PSnapper> (getSnapper ());
		return modes ? modes->getModeValue () : nullptr;
	}
	return PTimeEditController::findValue (name);
}

// Answers 0 when the action is not one of these switches, so the search goes on, and non-zero when
// it is. With perform false it only says that the command is available and changes nothing.
int32 MTimeEditController::interpretSwitch (GAction* action, bool perform)
{
	const ConstString& name = action->getName ();
	if (action->getCategory () != ConstString ("Edit"))
		return 0;
	if (name == ConstString ("Open/Close Editor"))
		return perform ? openOrCloseEditor (action) : 1;
	UValue* value = nullptr;
	// Solo is offered once getSoloValue has made its value, while the active-only switch is made
	// here if need be.
	if (name == ConstString ("Solo"))
		value = soloValue;
	else if (name == ConstString ("Edit Active Part Only"))
		value = getEditActiveOnlyValue ();
	if (!value)
		return 0;
	if (perform)
		value->setValueAndNotify (value->getValue () ? 0 : 1);
	return 1;
}

int32 MTimeEditController::openOrCloseEditor (GAction* action)
{
	// An editor inside another, one off the transport or one owned by a
	// window of its own closes; the project window opens the selection.
	MEditContext* primary = getContext (0);
	UWindow* window = getWindow ();
	UWindow* owner = window ? window->getOwnerWindow () : nullptr;
	// The desktop can be the owner of an ordinary window and does not count as a window of its own
	// here.
	const bool ownedByAWindow = owner && owner != static_cast<UWindow*> (UDesktop::instance ());
	if ((primary && primary->getParent ()) || (getControllerFlags () & kTransportIndependent) || ownedByAWindow)
	{
		if (window)
			UWindow::postClose (window);
		return 1;
	}
	auto open = adoptPtr (new GAction ("Edit", "Open"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", open.get (), false);
	// Called on the base directly, so that the new action does not run through interpretSwitch of
	// this class again.
	PTimeEditController::handleControllerMessage (message.get ());
	return 1;
}

void MTimeEditController::zoomToRange (const TTime& start, const TTime& end, bool margin)
{
	// Everything happens while updates are collected, so the change appears at once. The old zoom
	// is saved before the range is set, as afterwards it would be lost to undo.
	const bool started = beginCollecting ();
	pushZoomUndo ();
	setVisibleRange (start, end, true, margin, 0);
	endCollecting (started, true);
}

// As in interpretSwitch, 0 passes the action on. Names are compared by their first 17 characters
// where a variant or a number may follow.
int32 MTimeEditController::interpretZoom (GAction* action, bool perform)
{
	if (action->getCategory () != ConstString ("Zoom"))
		return 0;
	const std::string name (action->getName ().text8 ());
	if (name.compare (0, 17, "Zoom to Selection") == 0)
	{
		TTime start, end;
		// The answer -1 is not 0, so handleControllerMessage returns it and the base is not asked.
		// "Zoom to Event" without a range answers 0 and leaves the action to the base.
		if (!getSelectionRange (start, end))
			return -1;
		if (perform)
			zoomToRange (start, end, true);
		return 1;
	}
	if (name == "Zoom to Event")
	{
		auto* active = FCast<MEditUnitController> (getActiveUnitController ());
		TTime start, end;
		if (!active || !active->getEventRange (start, end))
			return 0;
		if (perform)
			zoomToRange (start, end, false);
		return 1;
	}
	if (name.compare (0, 17, "Zoom Cycle Marker") == 0)
	{
		// The marker's number from the 19th character on; none or 0 does nothing.
		const int32 number = name.size () > 18 ? std::atoi (name.c_str () + 18) : 0;
		TransportDevice* device = TransportDevice::instance ();
		IMarkerTrack* markers = device ? device->getMarkerProvider () : nullptr;
		double start = 0., end = 0.;
		// "Zoom Cycle Marker 3" gives 3 and shows the range of that marker with a margin. The
		// command counts as handled even if there is no such marker, and then nothing moves.
		if (perform && number >= 1 && markers && markers->getCycleMarkerRange (number, start, end))
			setVisibleRange (TTime (secondsDomain, start), TTime (secondsDomain, end), true, true, 0);
		return 1;
	}
	return 0;
}

int32 MTimeEditController::handleControllerMessage (FMessage* message)
{
	// "CanInterpret" takes the same path as "Interpret" with perform off, so what is offered and
	// what is carried out are decided by the same tests.
	const bool perform = message->hasId ("Interpret");
	if (perform || message->hasId ("CanInterpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
		{
			if (const int32 answer = interpretSwitch (action, perform); answer != 0)
				return answer;
			if (const int32 answer = interpretZoom (action, perform); answer != 0)
				return answer;
		}
	if (message->hasId ("ModelCompare"))
	{
		auto holds = [&] (CmObject* model) {
			return model && std::any_of (contexts.begin (), contexts.end (), [&] (MEditContext* context) {
				       return static_cast<CmObject*> (context->getContainer ()) == model;
			       });
		};
		if (holds (message->getCmObject ("Model")))
			return 1;
		// A list of models is answered here for good, with 1 as soon as one matches and 0
		// otherwise. A single model that does not match goes on to the base.
		if (auto* models = FCast<CmContainer> (message->getCmObject ("Models")))
		{
			bool any = false;
			CmIterator* walk = models->newIterator ();
			while (walk && !walk->done () && !any)
				any = holds (walk->next ());
			delete walk;
			return any ? 1 : 0;
		}
	}
	return PTimeEditController::handleControllerMessage (message);
}

bool MTimeEditController::storeAttributes (FAttributes& attributes)
{
	const bool stored = PTimeEditController::storeAttributes (attributes);
	UWindowManager* manager = UWindowManager::existing ();
	// The switches go into the attributes only while the window manager transfers window state. At
	// other times they live in the settings, through storeSettings.
	if (!manager || !manager->isTransferringState ())
		return stored;
	const struct
	{
		const char8* key;
		UValue* value;
	} rows[] = {{"Solo", soloValue}, {"EditActiveContextOnly", editActiveOnlyValue}, {"ShowPartBorders", partBordersValue}};
	for (const auto& row : rows)
		if (row.value && row.value->getValue () != 0)
			attributes.setInt (row.key, 1);
	return stored;
}

bool MTimeEditController::loadAttributes (FAttributes& attributes)
{
	const bool loaded = PTimeEditController::loadAttributes (attributes);
	UWindowManager* manager = UWindowManager::existing ();
	if (!manager || !manager->isTransferringState ())
		return loaded;
	int64 stored = 0;
	if (soloValue && attributes.getInt64 ("Solo", stored))
		soloValue->setValueAndNotify (stored != 0 ? 1 : 0);
	if (attributes.getInt64 ("EditActiveContextOnly", stored))
		getEditActiveOnlyValue ()->setValueAndNotify (stored != 0 ? 1 : 0);
	if (attributes.getInt64 ("ShowPartBorders", stored) && stored != 0)
		getPartBordersValue ()->setValueAndNotify (1);
	return loaded;
}

void MTimeEditController::loadSettings (FDefaults& settings)
{
	PTimeEditController::loadSettings (settings);
	int32 stored = 0;
	// The solo and border switches read the settings when they are first made, so one that does
	// not exist yet needs nothing here. The active-only switch does not, and is made for the
	// purpose.
	if (soloValue && settings.getInt ("Solo Editor", stored))
		soloValue->setValueAndNotify (stored > 0 ? 1 : 0);
	if (partBordersValue && settings.getInt ("Show Part Border", stored))
		partBordersValue->setValueAndNotify (stored > 0 ? 1 : 0);
	if (settings.getInt ("ActiveContext Only", stored))
		getEditActiveOnlyValue ()->setValueAndNotify (stored > 0 ? 1 : 0);
}

void MTimeEditController::storeSettings (FDefaults& settings)
{
	PTimeEditController::storeSettings (settings);
	// A switch that was not made in this window leaves the stored setting as it is.
	if (soloValue)
		settings.setInt ("Solo Editor", soloValue->getValue ());
	if (partBordersValue)
		settings.setInt ("Show Part Border", partBordersValue->getValue ());
	if (editActiveOnlyValue)
		settings.setInt ("ActiveContext Only", editActiveOnlyValue->getValue ());
}

namespace {

// These numbers are the tags by which timeEditSwitchChanged knows which setting a preference
// stands for.
enum TimeEditSwitch : int32
{
	kDeleteOverlapsSwitch = 1,
	kLinkEditorsSwitch,
	kPartNameToTrackSwitch,
};

/** Direction 0 reads the editing switch of the value's tag, 1 applies it. */
void timeEditSwitchChanged (UValue* value, int32 direction)
{
	if (!value)
		return;
	const int32 which = value->getTag ();
	if (direction == 0)
	{
		const bool on = which == kDeleteOverlapsSwitch ? getDeleteOverlaps ()
		                : which == kLinkEditorsSwitch  ? getLinkEditors ()
		                                               : getPartNameToTrack ();
		value->setValue (on ? 1 : 0);
		return;
	}
	const bool on = value->getValue () != 0;
	if (which == kDeleteOverlapsSwitch)
		setDeleteOverlaps (on);
	else if (which == kLinkEditorsSwitch)
		setLinkEditors (on);
	else if (which == kPartNameToTrackSwitch)
		setPartNameToTrack (on);
}

} // namespace

VD_ONE_TIME_HOOK (true, mtimeeditStartupHook, "MTimeEditController", 50)
{
	return MTimeEditController::registerStartup ();
}

bool MTimeEditController::registerStartup ()
{
	// Return opens the selection's editor, or closes the editor it is pressed in.
	static const GCommandRecord kOpenClose[] = {{"Edit", "Open/Close Editor", 0, kVKeyReturn, 0, nullptr, nullptr}};
	GCommandManager& commands = GCommandManager::instance ();
	// Checked first, so a locked manager is left alone and a command that is already there is not
	// registered twice.
	if (!commands.isLocked () && !commands.findCommand ("Edit", "Open/Close Editor"))
		commands.registerCommandTable (kOpenClose, 1);
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("MTimeEditController", 0, true))
	{
		registerDefaults (*group, false);
		// Writes the default just where nothing is stored yet, so the user's choice survives the
		// next start.
		group->setIntIfAbsent ("ActiveContext Only", 0);
	}
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	const struct
	{
		const char8* title;
		const char8* key;
		int32 which;
	} rows[] = {
	    {"Delete Overlaps", "Delete Overlaps", kDeleteOverlapsSwitch},
	    {"Link Editors", "Link Editors", kLinkEditorsSwitch},
	    {"Parts Get Track Names", "Part Name to Track", kPartNameToTrackSwitch},
	};
	for (const auto& row : rows)
	{
		auto* preference = new GPreferenceValue (GPreferenceValue::kCheckBox, getTranslatedLiteral (row.title),
		                                         &timeEditSwitchChanged, row.which, new UIntValue (0, 1));
		preference->setKey ("PEventEdit", row.key);
		preference->setCategory ("General");
		manager->addPreference (preference, {String (getTranslatedLiteral ("Editing"))});
		// Gives up the reference from new; the manager is the one to keep the preference.
		preference->release ();
	}
	return true;
}

// An editor with a single edit unit uses that unit's settings name, so its settings belong to the
// kind of editor. With none or several no unit can speak for the window, and the class has a name
// of its own.
bool MTimeEditController::getSettingsName (String& name, int32& version)
{
	MEditUnitController* only = nullptr;
	int32 count = 0;
	forEachEditUnit ([&] (MEditUnitController* unit) {
		only = unit;
		count++;
	});
	if (count == 1)
		return only->getSettingsName (name, version);
	name.assign (u"MTimeEditController");
	version = 0;
	return true;
}

FDefaults* MTimeEditController::getEditorSettings ()
{
	GEditUnitController* main = getMainUnitController ();
	return main ? main->getSettings () : nullptr;
}

UValue* MTimeEditController::getSnapOnOff ()
{
	if (snapOnOff)
		return snapOnOff;
	snapOnOff = makeVisibility (snapOnOff, "Snap State", kSnapTag, 1);
	setSnapSwitch (snapOnOff);
	return snapOnOff;
}

void MTimeEditController::updateScaleRange ()
{
	if (MRoot* project = getRoot ())
	{
		double end = std::max (0., project->getLength ());
		if (flags & kFollowsProject)
		{
			// The order counts: watchProject forgets the cached content when the project changed,
			// projectReach then reads it anew, and shownReach builds on the reach stored in
			// followed.
			watchProject (project);
			followed = projectReach (*project);
			end = shownReach (*project);
			// A reach moved here by any caller (a change of the mouse
			// time, of the display format) lays the views out again at
			// the next idle step: they were sized to the reach before (the
			// first layout, before the view had its width: 10 s of ruler
			// and no scroll bar), and the idle step's own check finds the
			// scale at the reach already.
			if (end != timeScale->getEnd ().seconds ())
				setControllerFlag (kRelayoutDue, true);
		}
		timeScale->setStart (TTime (secondsDomain, 0.));
		timeScale->setEnd (TTime (secondsDomain, end));
	}
	// Both pixels were worked out with the old range and have to follow the new one.
	timeScale->timeToPixel (cursorTime, cursorPixel);
	timeScale->timeToPixel (mouseTime->getTime (), mouseLinePixel);
}

// Works out how far the scale reaches, in seconds, for a stopped, playing or recording transport.
// Stopped, it is the further of content and position plus a margin, so the reach can shrink again;
// running, it holds the previous end until the position comes near.
double MTimeEditController::followedEnd (double previous, double contentEnd, double position, int32 run,
                                         double length)
{
	const double margin = MRoot::kContentMargin;
	// Infinite, undefined or negative input counts as 0, so one bad time cannot spoil the scale.
	contentEnd = std::isfinite (contentEnd) ? std::max (0., contentEnd) : 0.;
	position = std::isfinite (position) ? std::max (0., position) : 0.;
	previous = std::isfinite (previous) ? std::max (previous, contentEnd + margin) : contentEnd + margin;
	double end = std::max (contentEnd, position) + margin;
	if (run == kTransportRecording)
		end = position + MRoot::kRecordMargin > previous ? position + MRoot::kRecordAhead : previous;
	else if (run == kTransportPlaying)
		end = position + margin > previous ? position + MRoot::kRecordMargin : previous;
	// Past the project's length the transport goes nowhere: no empty time
	// there, unless the content itself lies beyond it.
	if (std::isfinite (length))
		end = std::min (end, std::max (length, contentEnd));
	return end;
}

void MTimeEditController::watchProject (MRoot* project)
{
	// The history is compared too, because a project can get a new one while staying the same
	// object; the old one would then be watched in vain.
	if (project == watchedRoot && (!project || project->getActionProcessor () == watchedHistory.get ()))
		return;
	unwatchProject ();
	watchedRoot = project;
	// A negative content end means not known; projectReach reads it from the project on its next
	// call. The reach starts over as well, so the last project's does not carry on.
	contentEnd = -1.;
	followed = 0.;
	if (!project)
		return;
	// The history tells every step, undo and redo at once; the updater the
	// changed data (a take growing, a step merged into the last one).
	watchedHistory = IPtr<CmObject>::share (project->getActionProcessor ());
	watchedUpdater = IPtr<CmObject>::share (project->getUpdater ());
	// Shared references keep both objects alive until unwatchProject has signed off from them.
	// Either one may be missing.
	for (CmObject* watched : {watchedHistory.get (), watchedUpdater.get ()})
		if (watched)
			watched->addDependent (this);
}

void MTimeEditController::unwatchProject ()
{
	for (CmObject* watched : {watchedHistory.get (), watchedUpdater.get ()})
		if (watched)
			watched->removeDependent (this);
	watchedHistory = nullptr;
	watchedUpdater = nullptr;
	watchedRoot = nullptr;
}

// Answers the reach without storing it: updateScaleRange and idle put the result into followed,
// while getDataRange merely asks and so does not move it.
double MTimeEditController::projectReach (MRoot& project)
{
	if (contentEnd < 0.)
	{
		// Reading the content end walks over the events, so it is cached. The time of the reading
		// is kept for the pause that idle leaves between two walks.
		contentEnd = project.getContentEnd ();
		contentChanged = false;
		contentTick = UController::getTickCount ();
	}
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	int32 run = kTransportStopped;
	if (transport.isRunning ())
		run = transport.isRecordEnabled () ? kTransportRecording : kTransportPlaying;
	return followedEnd (followed, contentEnd, transport.getPosition ().seconds (), run, project.getLength ());
}

double MTimeEditController::shownReach (MRoot& project)
{
	// At least one view's width at the zoom from the start, whatever the
	// scroll position (a floor that followed the scrolled right edge would
	// creep on with each step), and a twentieth more: every view of the
	// editor (some are a little wider than the ruler) then scrolls, and
	// none refits the zoom to a range narrower than itself.
	double end = std::max (followed, locatorReach (project));
	TTime left (secondsDomain, 0.), right (secondsDomain, 0.);
	if (getVisibleRange (left, right) && std::isfinite (right.seconds () - left.seconds ()))
	{
		// Starts at the reach so far, which is then the limit if getZoomOutEnd has nothing to say.
		TTime widest (secondsDomain, end);
		getZoomOutEnd (widest);
		const double width = right.seconds () - left.seconds ();
		// A view 40 s wide over a reach of 30 s extends it to 42 s, though not beyond the furthest
		// end allowed.
		end = std::max (end, std::min (width * 1.05, widest.seconds ()));
		// Stationary cursors: the cursor stays in the middle, so the time
		// reaches half a view (and a twentieth) past it; playing, 30 s more
		// at each growth, so the editor is not laid out at every step.
		if (preferenceFlag (0)->load () && !isScrollMode () && autoScroll->getValue () != 0)
		{
			ITimeEditTransport& transport = ITimeEditTransport::get ();
			const double position = transport.getPosition ().seconds ();
			if (std::isfinite (position))
			{
				const double need = std::max (0., position) + width * 0.55;
				const double lead = transport.isRunning () ? MRoot::kRecordMargin : 0.;
				const double now = timeScale->getEnd ().seconds ();
				// At position 100 with a width of 40 the need is 122. While playing, an end of 130
				// lies between 122 and 152 and is kept; an end of 120 is too short and becomes
				// 152.
				const double floor = now >= need && now <= need + lead ? now : need + lead;
				end = std::max (end, std::min (floor, widest.seconds ()));
			}
		}
		// A little shorter than now stays as it is: a zoom step in (a view
		// a sixth narrower) keeps its scroll and anchor, no layout again.
		const double now = timeScale->getEnd ().seconds ();
		// From 100 now, a new end of 85 is ignored and 100 stays, but 79 is taken.
		if (end < now && end >= now * 0.8 && now <= widest.seconds ())
			end = now;
	}
	return end;
}

double MTimeEditController::locatorReach (MRoot& project)
{
	// The locators stay in reach: a cycle or punch range typed past the
	// content (or left there when the take after it was undone) was cut
	// off by the scale's end, so the ruler could neither show nor drag it
	// and Zoom to Locators showed only the part before that end. Never
	// past the project's length, unless the content reaches beyond it.
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	double locator = std::max (transport.getLeftLocator ().seconds (), transport.getRightLocator ().seconds ());
	// No usable locator gives 0, which loses against the reach in shownReach.
	if (!std::isfinite (locator) || !(locator > 0.))
		return 0.;
	double end = locator + MRoot::kContentMargin;
	const double length = project.getLength ();
	// Relies on contentEnd being up to date, which projectReach sees to before shownReach is
	// called in updateScaleRange and idle.
	if (std::isfinite (length))
		end = std::min (end, std::max (length, contentEnd));
	return end;
}

bool MTimeEditController::fitContent ()
{
	if ((flags & kFollowsProject) && getRoot ())
		layoutChanged (false);
	return PTimeEditController::fitContent ();
}

// The furthest end the user may zoom out to: the project's length, or the content if that goes on
// beyond it. A content end not yet known is -1 and counts as 0. False when the editor does not
// follow a project.
bool MTimeEditController::getZoomOutEnd (TTime& end)
{
	MRoot* project = (flags & kFollowsProject) ? getRoot () : nullptr;
	if (!project)
		return false;
	end.assign (TTime (secondsDomain, std::max (project->getLength (), std::max (0., contentEnd))));
	return true;
}

void MTimeEditController::idle (int32 now)
{
	if (MRoot* project = (flags & kFollowsProject) ? getRoot () : nullptr)
	{
		// The primary context may have changed since the last step, and with it the project to
		// watch.
		watchProject (project);
		// A recording changes the content every block: the walk over the
		// events at most every 200 ms.
		if (contentChanged && UController::ticksBetween (contentTick, uint32 (now)) >= 200)
			contentEnd = -1.;
		// With the content end reset above, this call reads it anew; otherwise it works with the
		// cached one and only the transport can move the reach.
		followed = projectReach (*project);
		// A reach that moved lays the editor out again: the base's idle
		// step does it (layoutChanged, fitContent) while the flag is due.
		if (shownReach (*project) != timeScale->getEnd ().seconds ())
			setControllerFlag (kRelayoutDue, true);
	}
	// Called last, so that a layout found due above is done in this same step.
	PTimeEditController::idle (now);
}

// Lays the window out from the outside in: status line at the top, overview at the bottom, and the
// content takes the rest. In a window 600 high with a status line of 20 and an overview of 38, the
// content gets 20 to 562.
UWindow* MTimeEditController::buildDocumentWindow (const URect& rect)
{
	GEditUnitController* main = getMainUnitController ();
	if (!main)
		return nullptr;
	UWindow* built = GEditController::buildDocumentWindow (rect);
	if (!built)
		return nullptr;
	// Taken before the other two views are added, so that it is the editor's own content.
	UView* content = built->getFirstChild ();
	int32 top = 0;
	int32 bottom = rect.getHeight ();
	if (getShowStatus ()->getValue () != 0)
		if (UView* status = main->createStatusView ())
		{
			const int32 height = status->getFrame ().getHeight ();
			status->setFrame (URect (0, 0, rect.getWidth (), height), false);
			status->setSizeMode (0x700);
			built->addView (status);
			statusView = status;
			top = height;
		}
	if (UView* overview = addOverviewFrame (built, rect.getWidth (), bottom))
		bottom = overview->getFrame ().top;
	if (content && content != statusView.get () && content != overviewView.get ())
		content->setFrame (URect (0, top, rect.getWidth (), bottom), false);
	return built;
}

// Places the overview so that it ends at the given bottom, with a height the skin can set. Null
// when it is switched off or the unit has none, and the caller then leaves its layout as it is.
UView* MTimeEditController::addOverviewFrame (UView* parent, int32 width, int32 bottom)
{
	GEditUnitController* main = getMainUnitController ();
	if (!parent || !main || getShowOverview ()->getValue () == 0)
		return nullptr;
	const int32 height = PTimeEditController::skinDefine ("overview.h", 38);
	UView* overview = main->createOverview (URect (0, bottom - height, width, bottom));
	if (!overview)
		return nullptr;
	overview->setSizeMode (0xD00);
	parent->addView (overview);
	overviewView = overview;
	return overview;
}

void MTimeEditController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && (sender == watchedHistory.get () || sender == watchedUpdater.get ()))
	{
		// Just a mark: notices can come quickly one after another, and idle decides when the
		// events are walked again.
		contentChanged = true;
		return;
	}
	if (sender && sender == soloValue)
	{
		// The edit solo of the project marks what this window edits.
		if (MRoot* project = getRoot ())
		{
			CmArray list;
			for (MEditContext* context : contexts)
				list.add (context);
			project->setEditSolo (soloValue->getValue () != 0, &list);
		}
		return;
	}
	if (sender && sender == partBordersValue)
	{
		const bool on = partBordersValue->getValue () > 0;
		// The units hold no border switch of their own; they are told the state and redraw their
		// views.
		forEachEditUnit ([&] (MEditUnitController* unit) { unit->setShowPartBorders (on); });
		return;
	}
	if (sender && sender == editActiveOnlyValue)
	{
		const int32 on = editActiveOnlyValue->getValue ();
		// Set with a notification on each unit's own switch, whose updateFrom then passes it on to
		// the time views.
		forEachEditUnit ([&] (MEditUnitController* unit) { unit->getEditActiveOnlyValue ()->setValueAndNotify (on); });
		return;
	}
	// The switches remember their state in the main unit's settings group.
	auto* value = FCast<UValue> (sender);
	const char8* key = nullptr;
	if (value && value == showInfo)
		key = "Show Info";
	else if (value && value == showStatus)
		key = "Show Status";
	else if (value && value == showOverview)
		key = "Show Overview";
	else if (value && value == autoScroll)
		key = "Auto Scroll OnOff";
	else if (value && value == snapOnOff)
		key = "Snap State";
	// Storing does not end the matter: the base still gets the message below and carries out what
	// the switch stands for.
	if (key)
		if (FDefaults* group = getEditorSettings ())
			group->setInt (key, value->getValue ());
	PTimeEditController::updateFrom (sender, message);
}

UValue* getSnapToZeroCrossing ()
{
	// Made at the first call and not at program start, so startup code of other modules can use it
	// whatever order they run in. The pointer handed out carries no reference for the caller.
	static IPtr<UValue> value = IPtr<UValue>::adopt (new UIntValue (0, 1));
	return value.get ();
}

//------------------------------------------------------------------------
// Where the cursor goes, contexts in project order and from a selection
//------------------------------------------------------------------------

namespace {

/** The container's global span through its parent context (seconds);
 * false without either. */
bool containerSpan (MEditContext* context, double& start, double& end)
{
	MEditContext* parent = context ? context->getParent () : nullptr;
	MEvent* container = context ? context->getContainer () : nullptr;
	if (!parent || !container)
		return false;
	start = parent->getGlobalStart (container);
	end = parent->getGlobalEnd (container);
	// Both times are written before this test, so after a false answer they may hold values that
	// are not finite.
	return std::isfinite (start) && std::isfinite (end);
}

/** The position of the track among the root's tracks, -1 when not there. */
int32 trackOrderOf (MRoot* root, MEvent* track)
{
	MTrackList* tracks = root && track ? root->getTrackList () : nullptr;
	for (int32 i = 0; tracks && i < tracks->countChildren (); i++)
		if (tracks->childAt (i) == track)
			return i;
	return -1;
}

} // namespace

// Suggests where to put the cursor when an editor opens on a context. False means leave it: it is
// already inside, the context is out of sight, or there is no span. With a context from 10 to 20
// in view and the cursor at 25, the answer is 15.
bool MEditUnitController::getPreferredPosition (TTime& time)
{
	MEditContext* context = getCurrentContext ();
	MTimeEditController* owner = getTimeEditOwner ();
	double start = 0., end = 0.;
	if (!owner || !containerSpan (context, start, end))
		return false;
	TTime left, right;
	if (!owner->getVisibleRange (left, right))
		return false;
	const double position = owner->getCursorTime ().seconds ();
	if (position >= start && position <= end)
		return false; // the cursor stays where it is
	if (end < left.seconds () || right.seconds () < start)
		return false; // the context is out of sight
	// Converted to the domain of the context, so the caller receives the time in that domain and
	// not in seconds.
	TTime middle (context->getDomain (), 0.);
	middle.assign (TTime (secondsDomain, start + (end - start) * 0.5));
	time = middle;
	return true;
}

// Finds the place that keeps the list sorted by track and, on one track, by start; it relies on
// the list being in that order already.
int32 MEditUnitController::getInsertIndex (MEditContext* context) const
{
	MRoot* root = getContextRoot ();
	MEvent* track = context ? context->getTrackEvent () : nullptr;
	const int32 order = trackOrderOf (root, track);
	double start = 0., end = 0.;
	const bool hasSpan = containerSpan (context, start, end);
	for (int32 i = 0; i < countContexts (); i++)
	{
		MEditContext* other = contexts[size_t (i)];
		const int32 otherOrder = trackOrderOf (root, other->getTrackEvent ());
		// The first context of a later track is the place. A track the project does not list has
		// order -1 and skips this test, or it would end up in front of everything.
		if (otherOrder > order && order >= 0)
			return i;
		double otherStart = 0., otherEnd = 0.;
		// With starts at 0 and 8 on the same track, a new one at 4 goes to index 1. On equal
		// starts the search continues, so the newcomer comes after.
		if (otherOrder == order && other->getTrackEvent () == track && hasSpan &&
		    containerSpan (other, otherStart, otherEnd) && otherStart > start)
			return i;
	}
	return countContexts ();
}

// Makes the open contexts match the selection: those whose event is not selected go, selected
// events without a context get one. False when the selection holds no event of the class, and then
// nothing changes.
bool MEditUnitController::openContextsFor (GSelection* selection, const char8* className, int32 maximum)
{
	if (!selection || !className)
		return false;
	// The selected events of the class, in the selection's order.
	std::vector<MEvent*> events;
	std::unique_ptr<CmIterator> it (selection->newIterator ());
	while (it && !it->done ())
		if (auto* event = FCast<MEvent> (it->next ()); event && event->isTypeOf (className, true))
			events.push_back (event);
	if (events.empty ())
		return false;
	std::vector<MEditContext*> removed;
	for (MEditContext* context : contexts)
		if (std::find (events.begin (), events.end (), context->getContainer ()) == events.end ())
			removed.push_back (context);
	MTimeView* view = nullptr;
	forEachTimeView ([&] (MTimeView* each) {
		if (!view)
			view = each;
	});
	// The current view is preferred for looking up the enclosing contexts; the first time view
	// serves when the current one is of another kind.
	if (auto* current = FCast<MTimeView> (getCurrentView ()))
		view = current;
	std::vector<IPtr<MEditContext>> made;
	std::vector<MEditContext*> added;
	for (MEvent* event : events)
	{
		MEditContext* outer = view ? view->findContext (event) : nullptr;
		MEvent* container = outer ? outer->getContainer () : nullptr;
		// The event is passed over when the view finds no context around it, when the container
		// around it is locked, or when it is not directly inside that container.
		if (!outer || (container && container->isLocked ()) || event->getParentNode () != outer->getDataNode ())
			continue;
		// A context already open on the event stays as it is.
		if (std::any_of (contexts.begin (), contexts.end (),
		                 [event] (MEditContext* held) { return held->getContainer () == event; }))
			continue;
		// These references keep the new contexts alive until replaceContexts has added them with
		// references of its own, and are released at the end.
		made.push_back (adoptPtr (new MEditContext (outer, event)));
		added.push_back (made.back ().get ());
		// Counts new contexts, not those already open; 0 or less means no limit.
		if (maximum > 0 && int32 (added.size ()) >= maximum)
			break;
	}
	// If all open contexts would go and none could be made, the editor stays as it is and is not
	// emptied.
	if (removed.size () != contexts.size () || !added.empty ())
		return replaceContexts (removed, added);
	return true;
}

bool MTimeEditController::getDataRange (TTime& start, TTime& end)
{
	// Following the project, the range starts at 0 and ends at the current reach. The result is
	// not stored in followed, so asking has no effect on the scale.
	if (MRoot* project = (flags & kFollowsProject) ? getRoot () : nullptr)
	{
		watchProject (project);
		start.assign (TTime (secondsDomain, 0.));
		end.assign (TTime (secondsDomain, projectReach (*project)));
		return true;
	}
	double earliest = 0., latest = 0.;
	bool any = false;
	forEachEditUnit ([&] (MEditUnitController* unit) {
		for (int32 i = 0; i < unit->countViews (); i++)
		{
			auto* view = FCast<MTimeView> (unit->getView (i));
			double from = 0., to = 0.;
			if (!view || !view->getContextsTimeRange (from, to))
				continue;
			// Joins the spans of the time views of all edit units; without one that has length,
			// the base decides.
			earliest = any ? std::min (earliest, from) : from;
			latest = any ? std::max (latest, to) : to;
			any = true;
		}
	});
	if (!any || !(latest > earliest))
		return PTimeEditController::getDataRange (start, end);
	start.assign (TTime (secondsDomain, earliest));
	end.assign (TTime (secondsDomain, latest));
	return true;
}

// Scrolls so that the active unit's context is in view, from its start or round the cursor. A zoom
// above 0 is taken as seconds per pixel, otherwise the current one stays. False when there is
// nothing to show, or off the transport.
bool MTimeEditController::showContext (double zoom)
{
	auto* unit = FCast<MEditUnitController> (getActiveUnitController ());
	if (!unit || isTransportIndependent ())
		return false;
	MEditContext* context = unit->getCurrentContext ();
	if (!context)
		return false;
	TTime from, to;
	if (!unit->getEventRange (from, to))
		return false;
	const double start = TTime (secondsDomain, 0.).assign (from).seconds ();
	const double end = TTime (secondsDomain, 0.).assign (to).seconds ();
	TTime left, right;
	if (!getVisibleRange (left, right) || !(end > start))
		return false;
	// The width shown: the visible span at the current zoom, else the
	// visible pixels at the zoom asked for.
	double span = right.seconds () - left.seconds ();
	if (zoom > 0. && timeScale)
	{
		int32 x0 = 0, x1 = 0;
		timeScale->timeToPixel (left, x0);
		timeScale->timeToPixel (right, x1);
		// 800 visible pixels at 0.05 seconds each make a span of 40 seconds.
		if (x1 > x0)
			span = double (x1 - x0) * zoom;
	}
	if (!(span > 0.))
		return false;
	double first = start;
	// The transport inside the context but past the first view: centred on
	// it, held so that the view ends with the context.
	const double position = cursorTime.seconds ();
	if (position > start && position < end && position > start + span)
	{
		// In a context from 0 to 100 with a span of 20, a cursor at 50 shows 40 to 60. At 95 the
		// centre would run past the end, so 80 to 100 is shown.
		const double centred = std::min (position - span * 0.5, end - span);
		if (centred > start)
			first = centred;
	}
	return setVisibleRange (TTime (secondsDomain, first), TTime (secondsDomain, first + span), true, false, 0);
}

void MTimeEditController::pointContextList ()
{
	if (!contextListProxy)
		return;
	auto* unit = FCast<MEditUnitController> (getActiveUnitController ());
	UValue* list = unit ? unit->getContextListValue () : nullptr;
	// Set only when the list is a different one, so that bound controls are not disturbed for
	// nothing. If the active unit has no list, the proxy keeps the last.
	if (list && contextListProxy->getSourceValue () != list)
		contextListProxy->setSource (list);
}

bool MTimeEditController::activateUnitController (GEditUnitController* unit)
{
	const bool done = PTimeEditController::activateUnitController (unit);
	// Runs after the base call, because pointContextList asks for the active unit, which is the
	// new one only from then on.
	if (done)
		pointContextList ();
	return done;
}
