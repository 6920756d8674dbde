/*
 * Connects a plug-in's controller object to the host's controllers and values. For each request
 * UPluginController asks the component for the interface that serves it, calls that under the
 * guard and gives the interface back; several requests fall back to a delegate controller.
 * Parameters found by name are wrapped in UPluginValue objects, which forward reads and edits to
 * the plug-in and pass its change notices on to the host's dependents. Wrapped values and
 * sub-controllers are cached by name and stay until the controller goes. Results are preset before
 * guarded calls, so a call that does not complete leaves a defined answer.
 */
#include "ui/controllers/uplugincontroller.h"

#include "components/iplugview.h"
#include "core/fmessage.h"
#include "core/fuid.h"
#include "core/iptr.h"
#include "core/ipersistent.h"
#include "core/updatehandler.h"
#include "components/fpresetpool.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "storage/fattributes.h"
#include "ui/app/uiservices.h"
#include "ui/base/uplugrecords.h"
#include "ui/controllers/iplugincontroller.h"
#include "ui/menus/upresetcontroller.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "values/valueflags.h"
#include "ui/views/iplugviewobsolete.h"
#include "ui/views/uplugguard.h"
#include "ui/views/uplugviewobsolete.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uplugview.h"
#include "ui/skins/uiviewnodewrapper.h"

#include <algorithm>
#include <cstring>

DEFINE_UVALUE_CLASS (UPluginValue, &UValue::metaClass, 0);

// A controller has several FUnknown bases: its record hands out the FObject face.
MetaClass UPluginController::metaClass (
    "UPluginController", [] () -> FUnknown* { return static_cast<FObject*> (new UPluginController); }, nullptr,
    &FController::metaClass, 0);


//--- UPluginValue ------------------------------------------------------------

UPluginValue::UPluginValue (FUnknown* theParameter, const char8* theName, UPlugGuard* theGuard)
: name (theName ? theName : ""), parameter (theParameter), guard (theGuard)
{
	if (parameter)
	{
		// Must come before the queries: the faces kept below have given up their own references
		// and depend on this one.
		runGuarded (guard, [&] { parameter->addRef (); });
		// Both held without a reference of their own: they live with the
		// parameter.
		if (IValue* face = guardedQuery<IValue> (parameter, guard))
		{
			valueFace = face;
			guardedRelease (face, guard);
		}
		if (IParameter* face = guardedQuery<IParameter> (parameter, guard))
		{
			plain = face;
			guardedRelease (face, guard);
		}
	}
	setBits (UValueFlags::kImmediateChanges, false);
	listen ();
}

// The faces can be copied as they are because the copy takes its own reference to the same
// parameter. Listening is tied to the listener object, so the copy has to register itself.
UPluginValue::UPluginValue (const UPluginValue& other)
: UValue (other), IPlugController (), name (other.name), parameter (other.parameter),
  valueFace (other.valueFace), plain (other.plain), guard (other.guard)
{
	if (parameter)
		runGuarded (guard, [&] { parameter->addRef (); });
	listen ();
}

UPluginValue::~UPluginValue ()
{
	// Unregistering still needs the parameter, so it comes before the release.
	stopListening ();
	guardedRelease (parameter, guard);
}

// Prefers the parameter's own listener interface. If that is absent, declines, or the call does
// not complete, listening stays false and the update handler is used instead; stopListening reads
// the same flag to undo the matching registration.
void UPluginValue::listen ()
{
	if (!parameter)
		return;
	if (IPlugParameterListeners* listeners = guardedQuery<IPlugParameterListeners> (parameter, guard))
	{
		runGuarded (guard, [&] { listening = listeners->addListener (this) == kResultOk; });
		guardedRelease (listeners, guard);
	}
	if (!listening)
		UpdateHandler::instance ()->addDependent (parameter, this);
}

void UPluginValue::stopListening ()
{
	if (!parameter)
		return;
	if (listening)
	{
		if (IPlugParameterListeners* listeners = guardedQuery<IPlugParameterListeners> (parameter, guard))
		{
			runGuarded (guard, [&] { listeners->removeListener (this); });
			guardedRelease (listeners, guard);
		}
		listening = false;
	}
	else if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->removeDependent (parameter, this);
}

// Null when the parameter offers neither interface; callers must check.
IParameter* UPluginValue::plainFace () const
{
	// Every value interface begins with the plain parameter's operations.
	return valueFace ? valueFace : plain;
}

// A plug-in can query this object, so the set of interfaces is kept narrow: IPlugController, plus
// the identity interfaces answered by the base. Everything else is refused here without asking
// UValue.
tresult UPluginValue::queryInterface (const TUID _iid, void** obj)
{
	if (IPlugController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlugController*> (this);
		return kResultOk;
	}
	// Our own identity stays: host code knows its objects by it.
	if (FUnknown::iid.equals (_iid) || IDependent::iid.equals (_iid) || FObject::iid.equals (_iid))
		return UValue::queryInterface (_iid, obj);
	*obj = nullptr;
	return kNoInterface;
}

// Acts as a controller with a single parameter: only this value's own name is answered, with a
// reference the caller must release. For another name out is set to null and the result is
// kResultFalse.
tresult UPluginValue::getParameter (const char8* wanted, FUnknown** out)
{
	if (!out)
		return kInvalidArgument;
	*out = nullptr;
	if (!wanted || !parameter || name != wanted)
		return kResultFalse;
	parameter->addRef ();
	*out = parameter;
	return kResultOk;
}

// Whatever the arguments say, dependents get the same kValueChanged notice.
tresult UPluginValue::parameterChanged (IValue*, int32)
{
	UValue::notifyChanged (UValueFlags::kValueChanged);
	return kResultOk;
}

void UPluginValue::update (FUnknown* changed, int32 message)
{
	// The parameter is the plug-in's object: whatever it is, its news go on.
	UValue::notifyChanged (message);
}

// Zero when there is no face or the guarded call does not complete; getMin and getMax work the
// same way.
int32 UPluginValue::getValue ()
{
	int32 result = 0;
	if (IParameter* face = plainFace ())
		runGuarded (guard, [&] { result = face->getIntValue (); });
	return result;
}

int32 UPluginValue::getMin ()
{
	int32 result = 0;
	if (IParameter* face = plainFace ())
		runGuarded (guard, [&] { result = face->getIntMin (); });
	return result;
}

int32 UPluginValue::getMax ()
{
	int32 result = 0;
	if (IParameter* face = plainFace ())
		runGuarded (guard, [&] { result = face->getIntMax (); });
	return result;
}

void UPluginValue::setValue (int32 v)
{
	IParameter* face = plainFace ();
	if (!face)
		return;
	// The comparison follows constrain, so a request that ends at the current value makes no call:
	// if the parameter is at 10 and constrain turns 15 into 10, nothing is sent.
	const int32 c = constrain (v);
	if (c == getValue ())
		return;
	// The plug-in's change notice tells the dependents.
	runGuarded (guard, [&] {
		// A plain parameter is set through its notifying call even on this path; the value face is
		// told not to notify.
		if (valueFace)
			valueFace->setIntValue (c, false);
		else
			face->setValueAndNotify (c);
	});
}

// Ranges can be changed through the value face only; for a plain parameter this and setMax do
// nothing.
void UPluginValue::setMin (int32 min)
{
	if (valueFace)
		runGuarded (guard, [&] { valueFace->setIntMin (min); });
}

void UPluginValue::setMax (int32 max)
{
	if (valueFace)
		runGuarded (guard, [&] { valueFace->setIntMax (max); });
}

float UPluginValue::getNormalized ()
{
	if (!valueFace)
		return UValue::getNormalized ();
	float result = 0.0f;
	runGuarded (guard, [&] { result = valueFace->getNormalized (); });
	return result;
}

void UPluginValue::setNormalized (float position)
{
	if (!valueFace)
		return UValue::setNormalized (position);
	runGuarded (guard, [&] { valueFace->setNormalizedAndNotify (position, false); });
}

// Unlike setValue, this neither constrains nor compares: the plug-in receives v as given, even
// when it equals the current value.
void UPluginValue::setValueAndNotify (int32 v)
{
	if (IParameter* face = plainFace ())
		runGuarded (guard, [&] {
			if (valueFace)
				valueFace->setIntValue (v, true);
			else
				face->setValueAndNotify (v);
		});
}

void UPluginValue::setIntValue (int32 v, bool notify)
{
	notify ? setValueAndNotify (v) : setValue (v);
}

void UPluginValue::enableUpdates (bool enable)
{
	UValue::enableUpdates (enable);
	if (valueFace)
		runGuarded (guard, [&] { valueFace->enableUpdatesFromInterface (enable); });
	// Asked of the parameter itself, so a plain parameter without a value face can be told as
	// well.
	if (IPlugParameterFlags* parameterFlags = guardedQuery<IPlugParameterFlags> (parameter, guard))
	{
		runGuarded (guard, [&] { parameterFlags->setFlag (1, enable); });
		guardedRelease (parameterFlags, guard);
	}
}

void UPluginValue::beginEdit ()
{
	if (valueFace)
		runGuarded (guard, [&] { valueFace->edit (true); });
	UValue::beginEdit ();
}

void UPluginValue::setEditing (bool editing)
{
	if (valueFace)
		runGuarded (guard, [&] { valueFace->edit (true); });
	UValue::setEditing (editing);
}

// With a value face the plug-in's own edit state is the answer and the base's is not consulted.
bool UPluginValue::isEditing ()
{
	if (!valueFace)
		return UValue::isEditing ();
	bool result = false;
	runGuarded (guard, [&] { result = valueFace->isEditingFromInterface (); });
	return result;
}

// Counterpart of beginEdit: closes the plug-in's edit first, then the host's.
void UPluginValue::endParameterEdit ()
{
	if (valueFace)
		runGuarded (guard, [&] { valueFace->edit (false); });
	UValue::endEdit (true);
}

void UPluginValue::toString (String& text)
{
	text.assign (u"");
	if (!plainFace ())
		return;
	if (valueFace)
	{
		// Asked for the length first, then fetched into a buffer of that size
		// and read within it (a plug-in's text need not end in a zero).
		int32 length = 0;
		runGuarded (guard, [&] { valueFace->getText (nullptr, &length); });
		// The length comes from the plug-in and sizes an allocation, so it is limited to 1 << 20,
		// or 1048576 characters. Beyond that, or at zero and below, the text stays empty.
		if (length <= 0 || length > (1 << 20))
			return;
		std::vector<char16> buffer ((size_t)length + 1, 0);
		int32 size = length + 1;
		if (!runGuarded (guard, [&] { valueFace->getText (buffer.data (), &size); }))
			return;
		// One element more than the reported length was allocated to hold this zero. For a length
		// of 5 the buffer has 6 elements and index 5 ends the text; an earlier zero written by the
		// plug-in ends it sooner.
		buffer[(size_t)length] = 0;
		text.assign (buffer.data (), (int32)std::char_traits<char16>::length (buffer.data ()), false);
		return;
	}
	// Here plain cannot be null: plainFace answered something and there is no value face.
	char16 buffer[kTextSize] = {};
	if (!runGuarded (guard, [&] { plain->getText128 (buffer); }))
		return;
	// Bounds the length search below even when the plug-in filled the whole buffer.
	buffer[kTextSize - 1] = 0;
	text.assign (buffer, (int32)std::char_traits<char16>::length (buffer), false);
}

void UPluginValue::fromString (const char16* text)
{
	if (IParameter* face = plainFace ())
		runGuarded (guard, [&] { face->setText (text ? text : u""); });
}

void UPluginValue::setText (const char16* text)
{
	fromString (text);
}

//--- UPluginController -------------------------------------------------------

UPluginController::UPluginController (FUnknown* controller, CmObject* theOwner)
: component (controller), owner (theOwner), guard (new UPlugGuard)
{
	// The component is held by reference, the owner is not; the destructor tells the owner when
	// this controller goes.
	if (component)
		runGuarded (guard, [&] { component->addRef (); });
}

UPluginController::UPluginController (const UPluginController& other)
: FController (other), IPresetStorage (), component (other.component), owner (other.owner),
  delegate (other.delegate), presetController (other.presetController), subControllers (other.subControllers),
  guard (new UPlugGuard)
{
	guard->setPlugName (other.guard->getPlugName ().text16 ());
	if (component)
		runGuarded (guard, [&] { component->addRef (); });
	if (delegate)
		delegate->addRef ();
	if (presetController)
		presetController->addRef ();
	// Sub-controllers are shared with the other controller, each with a reference of its own, as
	// are the delegate and the preset controller. The wrapped values are cloned instead, so every
	// clone listens to its parameter itself.
	for (auto& entry : subControllers)
		entry.second->addRef ();
	for (UPluginValue* value : other.values)
		values.push_back (value->clone ());
}

UPluginController::~UPluginController ()
{
	for (auto& entry : subControllers)
		entry.second->release ();
	subControllers.clear ();
	guardedRelease (component, guard);
	// Cleared before the owner is told, so a findValue call made from that notice stops at its
	// null check instead of reaching the released object.
	component = nullptr;
	if (owner)
		owner->updateFrom (nullptr, UValueFlags::kValueDestroyed);
	if (presetController)
		presetController->release ();
	if (delegate)
		delegate->release ();
	for (UPluginValue* value : values)
		value->release ();
	// Goes after the values, whose destructors still make guarded calls when these were their last
	// references.
	delete guard;
}

void UPluginController::setDelegate (IController* newDelegate)
{
	// The new reference is taken before the old one is dropped; setting the same delegate again
	// could otherwise destroy it in between.
	if (newDelegate)
		newDelegate->addRef ();
	if (delegate)
		delegate->release ();
	delegate = newDelegate;
}

void UPluginController::setPlugName (const char16* name)
{
	guard->setPlugName (name);
}

int32 UPluginController::countFaults () const
{
	return guard->countFaults ();
}

// A non-null answer carries a reference, which each caller gives back through guardedRelease.
template <class Face> Face* UPluginController::ask () const
{
	return guardedQuery<Face> (component, guard);
}

// Looks in the delegate first, then among the values already wrapped, and asks the plug-in last.
// The answer is borrowed.
UValue* UPluginController::findValue (const char8* name)
{
	if (delegate)
		if (UValue* value = delegate->findValue (name))
			return value;
	if (!component || !name)
		return nullptr;
	// Repeated lookups of a name answer the same wrapper, so its dependents all hang on one object
	// and the parameter is not listened to twice.
	for (UPluginValue* value : values)
		if (value->getName () == name)
			return value;
	IPlugController* plug = ask<IPlugController> ();
	if (!plug)
		return nullptr;
	FUnknown* object = nullptr;
	runGuarded (guard, [&] {
		// A pointer written by a call that reports failure is discarded, not released.
		if (plug->getParameter (name, &object) != kResultOk)
			object = nullptr;
	});
	guardedRelease (plug, guard);
	if (!object)
		return nullptr;
	// One of our own values is answered itself, never wrapped or kept: the
	// plug-in keeps it alive.
	if (CmObject* own = hostObjectOf (object, UValue::kFClassName))
	{
		object->release ();
		return static_cast<UValue*> (own);
	}
	auto* value = new UPluginValue (object, name, guard);
	// The wrapper took its own reference in its constructor, so the one from getParameter is given
	// back.
	guardedRelease (object, guard);
	values.push_back (value);
	return value;
}

// The name "Preset" is reserved for the host's preset controller and is not passed to the plug-in.
// Other names are asked of the plug-in once and then answered from the cache; a failed lookup is
// not remembered and is tried again next time.
IController* UPluginController::getSubController (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "Preset") == 0)
	{
		if (!presetController)
			if (IPersistent* persistent = ask<IPersistent> ())
			{
				char id[16] = {};
				bool read = false;
				runGuarded (guard, [&] { read = persistent->getClassID (id) == kResultOk; });
				guardedRelease (persistent, guard);
				char text[FUID::kStringSize] = {};
				FUID (id).toString (text);
				// The text is used only if the class ID was really read; otherwise it would merely
				// show the zeros id started with.
				if (read)
					if (FPresetList* list = FPresetPool::instance ().getList (String (text).text16 (), 0, nullptr))
						presetController = new UPresetController (
						    new UPresetListValue (this, list, static_cast<IPresetStorage*> (this)));
			}
		return presetController ? static_cast<IController*> (presetController) : nullptr;
	}
	for (auto& entry : subControllers)
		if (entry.first == name)
			return entry.second;
	IPlugSubControllerProvider* provider = ask<IPlugSubControllerProvider> ();
	if (!provider)
		return nullptr;
	FUnknown* object = nullptr;
	runGuarded (guard, [&] {
		if (provider->getSubController (name, &object) != kResultOk)
			object = nullptr;
	});
	guardedRelease (provider, guard);
	if (!object)
		return nullptr;
	auto* sub = new UPluginController (object, owner);
	// The sub-controller shares the owner but creates its own guard, which has to be given the
	// plug-in's name.
	sub->setPlugName (guard->getPlugName ().text16 ());
	guardedRelease (object, guard);
	// The list keeps the reference from new until the destructor releases it; callers borrow the
	// pointer.
	subControllers.emplace_back (name, sub);
	return sub;
}

// A sub-controller takes precedence over an object of the same name in the base class.
FUnknown* UPluginController::getObject (const char8* name)
{
	if (IController* sub = getSubController (name))
		return sub;
	return FController::getObject (name);
}

// If the component has IPlugController2, its answer is final, even a negative one. The obsolete
// creator is asked only in its absence, and with neither the condition does not hold.
bool UPluginController::testCondition (const char8* name)
{
	bool holds = false;
	if (IPlugController2* conditions = ask<IPlugController2> ())
	{
		runGuarded (guard, [&] { holds = conditions->checkCondition (name) == kResultOk; });
		guardedRelease (conditions, guard);
		return holds;
	}
	if (IPlugViewCreatorObsolete* creator = ask<IPlugViewCreatorObsolete> ())
	{
		runGuarded (guard, [&] { holds = creator->checkCondition (name) == kResultOk; });
		guardedRelease (creator, guard);
	}
	return holds;
}

// Asks the plug-in for the view a skin node describes and wraps the result in a host view. The
// obsolete creator gets its turn only if the component lacks the current one, and the delegate
// only if no view was made.
CmObject* UPluginController::createView (CmObject* element, CmObject* description)
{
	IPlugViewCreatorObsolete* oldCreator = ask<IPlugViewCreatorObsolete> ();
	IPlugViewCreator* creator = ask<IPlugViewCreator> ();
	FTagNode* tag = USkinElement::nodeOf (element);
	FViewNode* node = tag && tag->isOfType (kTagView) ? static_cast<FViewNode*> (tag) : nullptr;
	UView* made = nullptr;
	if ((creator || oldCreator) && node)
	{
		int32 r[4] = {};
		node->getRect (r);
		Kpx::ViewRect rect{r[0], r[1], r[2], r[3]};
		const String title = UIWizard::shownTitle (node->title, node->translateTitle);
		IPlugViewObsolete* oldView = nullptr;
		IPlugView* plugView = nullptr;
		if (creator)
		{
			// The node goes in as a counted heap object: a plug-in that keeps
			// it past the call holds a valid reference.
			auto wrapper = IPtr<FViewNodeWrapper>::adopt (new FViewNodeWrapper (node));
			// Used in both directions: the node's wrapper goes in, and the plug-in may replace it
			// with its view.
			FUnknown* io = static_cast<IViewNode*> (wrapper.get ());
			runGuarded (guard, [&] {
				// After a failure the pointer is set back to the wrapper, which the test below
				// reads as no view.
				if (creator->createView (node->name.c_str (), &rect, &io) != kResultOk)
					io = static_cast<IViewNode*> (wrapper.get ());
			});
			if (io && io != static_cast<IViewNode*> (wrapper.get ()))
			{
				if (CmObject* own = hostObjectOf (io, UView::kFClassName))
					made = static_cast<UView*> (own); // the plug-in's reference becomes the caller's
				else
				{
					// The obsolete view interface is tried first; an object that has both is shown
					// through it.
					oldView = guardedQuery<IPlugViewObsolete> (io, guard);
					if (!oldView)
						plugView = guardedQuery<IPlugView> (io, guard);
					// The face just queried holds its own reference, so the one that came with io
					// is no longer needed.
					guardedRelease (io, guard);
				}
			}
		}
		else
			runGuarded (guard, [&] {
				if (oldCreator->createView (node->name.c_str (), &rect, &oldView) != kResultOk)
					oldView = nullptr;
			});
		if (!made && oldView)
		{
			// The caller's reference passes to the view that shows it.
			made = UPlugViewObsolete::wrap (oldView, toURect (rect), title.text16 (), guard->getPlugName ().text16 ());
			// The reference has been handed over; without this the release at the end would drop
			// it a second time.
			oldView = nullptr;
		}
		if (!made && plugView)
		{
			made = new UPlugView (toURect (rect), title.text16 (), plugView);
			plugView = nullptr; // the view took the reference
		}
		guardedRelease (plugView, guard);
		guardedRelease (oldView, guard);
	}
	guardedRelease (creator, guard);
	guardedRelease (oldCreator, guard);
	if (made)
		return made;
	return delegate ? delegate->createView (element, description) : nullptr;
}

// Answers 1 for handled and -1 for refused. A message the plug-in does not settle goes to the
// delegate, and without one the answer is 0.
int32 UPluginController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	// Both messages take the same route; check tells the handler whether it is merely being asked.
	const bool check = message->hasId ("CanInterpret");
	if (check || message->hasId ("Interpret"))
	{
		String category, name;
		CmObject* action = message->getCmObject ("Action");
		auto& names = uiServices ().getCommandNames;
		if (action && names && names (action, category, name))
			if (IPlugCommandHandler* handler = ask<IPlugCommandHandler> ())
			{
				tresult result = kResultFalse;
				runGuarded (guard, [&] {
					result = handler->interpretCommand (category.text8 (), name.text8 (), check);
				});
				guardedRelease (handler, guard);
				// Any result other than OK or refused leaves the command open and falls through to
				// the delegate.
				if (result == kResultOk)
					return 1;
				if (result == kResultRefused)
					return -1;
			}
	}
	else if (message->hasId ("modal apply") || message->hasId ("Apply"))
	{
		if (IPlugApplyHandler* handler = ask<IPlugApplyHandler> ())
		{
			// Starts as OK, so an apply call that does not complete does not count as a refusal;
			// only kResultRefused answers -1.
			tresult result = kResultOk;
			runGuarded (guard, [&] { result = handler->apply (); });
			guardedRelease (handler, guard);
			return result == kResultRefused ? -1 : 1;
		}
	}
	else if (message->hasId ("Selection Changed"))
	{
		if (IMessageReceiver* receiver = ask<IMessageReceiver> ())
		{
			runGuarded (guard, [&] { receiver->receiveMessage (static_cast<IMessage*> (message)); });
			guardedRelease (receiver, guard);
			// Counts as handled whatever the receiver answered, so the delegate does not see the
			// message.
			return 1;
		}
	}
	return delegate ? delegate->handleMessage (message) : 0;
}

// The attributes go to the caller with their reference. Null when the component is not persistent
// or saving fails.
FAttributes* UPluginController::createPresetAttributes (CmObject*)
{
	IPersistent* persistent = ask<IPersistent> ();
	if (!persistent)
		return nullptr;
	auto* attributes = new FAttributes;
	// Starts as a failure, so an incomplete save is discarded rather than returned as a preset.
	tresult result = kResultFalse;
	runGuarded (guard, [&] { result = persistent->saveAttributes (static_cast<IAttributes*> (attributes)); });
	guardedRelease (persistent, guard);
	if (result != kResultOk)
	{
		attributes->release ();
		return nullptr;
	}
	return attributes;
}

// Data that is not an FAttributes object is turned down before the plug-in is asked.
bool UPluginController::restorePreset (CmObject*, CmObject* data)
{
	auto* attributes = FCast<FAttributes> (data);
	if (!attributes)
		return false;
	IPersistent* persistent = ask<IPersistent> ();
	if (!persistent)
		return false;
	tresult result = kResultFalse;
	runGuarded (guard, [&] { result = persistent->loadAttributes (static_cast<IAttributes*> (attributes)); });
	guardedRelease (persistent, guard);
	return result == kResultOk;
}
