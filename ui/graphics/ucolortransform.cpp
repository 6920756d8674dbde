/*
 * Shifts hue, saturation and luminance of a skin's bitmaps and colours by group. Start-up makes
 * the global UColorGroupHandler and adds one UColorTransform per name in the skin's
 * "ColorTransforms" collection; ranges and default shifts come from the skin, then stored shifts
 * replace the defaults. A hook passes the handler to ColorTransformApplier when a description is
 * installed, and the applier changes the nodes whose group bits match a modified transform.
 * UColorTransformController ties three integer values to one transform for editing and remembers
 * the applied shifts so that an edit can be undone.
 */
#include "ui/graphics/ucolortransform.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Several FUnknown bases: the factories hand out the FObject face.
MetaClass UColorTransform::metaClass (
    "UColorTransform", [] () -> FUnknown* { return static_cast<FObject*> (new UColorTransform); }, nullptr,
    &CmObject::metaClass, 0);
MetaClass UColorGroupHandler::metaClass ("UColorGroupHandler", nullptr, nullptr, &CmObject::metaClass, 0);

namespace
{

// A plain pointer without a reference of its own: the constructor sets it, setGlobal can exchange
// it and the destructor clears it.
UColorGroupHandler* theGroupHandler = nullptr;

// A word of the name standing on its own (letters, digits and '-' join a
// word), as the scheme's group words are read.
bool transformWholeWord (const char8* text, const char8* word)
{
	// A null name contains no word; groupOfName relies on this and answers 0 for it.
	if (!text)
		return false;
	size_t n = std::strlen (word);
	// After a rejected hit the search goes on one character later, so a standalone word further
	// back is still found.
	for (const char8* p = std::strstr (text, word); p; p = std::strstr (p + 1, word))
	{
		// With '-' as a joining character "sub-chassis" does not count, while "chassis_2" does
		// because '_' separates. Reading p[n] is within the text: at the end it meets the closing
		// zero.
		auto joins = [] (char8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; };
		bool before = p > text && joins (p[-1]);
		bool after = joins (p[n]);
		if (!before && !after)
			return true;
	}
	return false;
}

// The tests run in order, so a name with both words belongs to the chassis group. A name with
// neither gives 0, a group that shares no bit with a node.
int32 groupOfName (const char8* name)
{
	if (transformWholeWord (name, "chassis"))
		return UColorTransform::kChassis;
	if (transformWholeWord (name, "display"))
		return UColorTransform::kDisplay;
	return 0;
}

UBitmap* rootOf (UBitmap* bitmap)
{
	// Follows the base bitmaps to the last one. A bitmap that is its own base ends the walk, and
	// the limit of 16 steps ends it for a longer loop. Null comes back as null.
	for (int32 i = 0; bitmap && i < 16; i++)
	{
		UBitmap* base = bitmap->getBaseBitmap ();
		if (base == bitmap || !base)
			break;
		bitmap = base;
	}
	return bitmap;
}

// The bound transform as our own class, or null for another implementation.
UColorTransform* ownTransform (IColorTransform* transform)
{
	void* face = nullptr;
	if (!transform || transform->queryInterface (FObject::iid, &face) != kResultOk || !face)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	// The reference gained by the query is given back at once, so the result is borrowed and valid
	// while the caller holds the transform.
	object->release ();
	return FCast<UColorTransform> (object);
}

// Builds a settings key from name and suffix, for example "ColorTransformChassis(dH)".
std::string keyOf (const String& name, const char8* suffix)
{
	String narrow (name);
	narrow.toMultiByte ();
	return std::string (narrow.text8 ()) + suffix;
}

} // namespace

//--- Settings ---------------------------------------------------------------------

namespace
{
FObject* gourdlingPool = nullptr;
} // namespace

GourdlingDefaults* GourdlingDefaults::instance ()
{
	// Once the singletons have been released no new pool is made, so callers must expect null.
	if (!gourdlingPool && !singletonsReleased ())
	{
		gourdlingPool = static_cast<CmObject*> (new GourdlingDefaults);
		registerSingleton (&gourdlingPool);
	}
	// The object was stored through its CmObject base and has to come back by the same route,
	// since a cast between base classes may change the address.
	return static_cast<GourdlingDefaults*> (static_cast<CmObject*> (gourdlingPool));
}

void GourdlingDefaults::releaseInstance ()
{
	if (gourdlingPool)
	{
		gourdlingPool->release ();
		gourdlingPool = nullptr;
	}
}

FDefaults* getColorGroupSettings ()
{
	// The choice is made on the first call and kept: the own pool when its file loads, otherwise
	// the general defaults pool. Later calls just look up the group in it.
	static FDefaultPool* chosen = nullptr;
	if (!chosen)
	{
		GourdlingDefaults* pool = GourdlingDefaults::instance ();
		if (pool && loadAttributesFile (u"Gourdling", "Defaults", pool))
			chosen = pool;
		else
			chosen = &FDefaultPool::instance ();
	}
	return chosen->findGroup ("ColorGroupHandler", 1, true);
}

//--- UColorTransform ----------------------------------------------------------------

String UColorTransform::nameOf (int32 group)
{
	// The group is compared as a whole value, not bit by bit, so a combination of both gets the
	// plain name. The name serves as the skin's collection name and as the start of the settings
	// keys, so transforms with the same name share their stored shifts.
	if (group == kChassis)
		return String ("ColorTransformChassis");
	if (group == kDisplay)
		return String ("ColorTransformDisplay");
	return String ("ColorTransform");
}

UColorTransform::UColorTransform (int32 group, int32 hue, int32 sat, int32 lum)
: name (nameOf (group)), group (group), deltaHue (hue), deltaSat (sat), deltaLum (lum)
{
}

UColorTransform::UColorTransform (const UColorTransform& other)
: CmObject (other), name (other.name), group (other.group), deltaHue (other.deltaHue), deltaSat (other.deltaSat),
  deltaLum (other.deltaLum), rangeHue (other.rangeHue), rangeSat (other.rangeSat), rangeLum (other.rangeLum),
  skinDeltaHue (other.skinDeltaHue), skinDeltaSat (other.skinDeltaSat), skinDeltaLum (other.skinDeltaLum)
{
}

tresult UColorTransform::queryInterface (const TUID _iid, void** obj)
{
	if (IColorTransform::iid.equals (_iid))
	{
		// The caller gets its own reference and has to release it.
		addRef ();
		*obj = static_cast<IColorTransform*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// Reads ranges and default shifts from the skin collection that bears the transform's name.
// Without a skin or such a collection it answers false and leaves the fields as they were.
bool UColorTransform::readSkinDefaults ()
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	String narrow (name);
	narrow.toMultiByte ();
	UPropertyCollection* collection = skin ? skin->getPropertyCollection (narrow.text8 ()) : nullptr;
	if (!collection)
		return false;
	auto read = [&] (const char8* key, int32 fallback) {
		// The first entry with the key and a value decides. A value without leading digits reads
		// as 0, not as the fallback, because strtol answers 0 for it.
		for (int32 i = 0; i < collection->count (); i++)
			if (const char8* n = collection->getNameAt (i))
				if (std::strcmp (n, key) == 0)
					if (const char8* v = collection->getValueAt (i))
						return int32 (std::strtol (v, nullptr, 10));
		return fallback;
	};
	// A skin that gives no limits allows 180 either way for hue and 100 for the other two, around
	// the default shifts.
	rangeHue = read ("rangeHue", 180);
	rangeSat = read ("rangeSat", 100);
	rangeLum = read ("rangeLum", 100);
	skinDeltaHue = read ("deltaHue", 0);
	skinDeltaSat = read ("deltaSat", 0);
	skinDeltaLum = read ("deltaLum", 0);
	return true;
}

bool UColorTransform::loadStored (FDefaults* settings)
{
	if (!settings)
		return false;
	// Read into locals first: if one of the three keys is missing, the current shifts stay
	// untouched instead of being half replaced.
	int32 h = 0, s = 0, l = 0;
	if (!settings->getInt (keyOf (name, "(dH)").c_str (), h) || !settings->getInt (keyOf (name, "(dS)").c_str (), s) ||
	    !settings->getInt (keyOf (name, "(dL)").c_str (), l))
		return false;
	deltaHue = h, deltaSat = s, deltaLum = l;
	return true;
}

void UColorTransform::store (FDefaults* settings)
{
	if (!settings)
		return;
	settings->setInt (keyOf (name, "(dH)").c_str (), deltaHue);
	settings->setInt (keyOf (name, "(dS)").c_str (), deltaSat);
	settings->setInt (keyOf (name, "(dL)").c_str (), deltaLum);
}

void UColorTransform::storeIfAbsent (FDefaults* settings)
{
	if (!settings)
		return;
	settings->setIntIfAbsent (keyOf (name, "(dH)").c_str (), deltaHue);
	settings->setIntIfAbsent (keyOf (name, "(dS)").c_str (), deltaSat);
	settings->setIntIfAbsent (keyOf (name, "(dL)").c_str (), deltaLum);
}

bool UColorTransform::resetToSkin ()
{
	FDefaults* settings = getColorGroupSettings ();
	if (!settings)
		return false;
	deltaHue = skinDeltaHue, deltaSat = skinDeltaSat, deltaLum = skinDeltaLum;
	storeIfAbsent (settings);
	return true;
}

// Stored shifts win over the skin's. If the three are not all stored, the skin's shifts are used
// and written where a key is absent. readSkinDefaults must have run before, or the fields copied
// here do not yet hold the skin's values.
bool UColorTransform::initFromSettings ()
{
	FDefaults* settings = getColorGroupSettings ();
	if (!settings)
		return false;
	if (!loadStored (settings))
	{
		deltaHue = skinDeltaHue, deltaSat = skinDeltaSat, deltaLum = skinDeltaLum;
		storeIfAbsent (settings);
	}
	return true;
}

//--- UColorGroupHandler -------------------------------------------------------------

UColorGroupHandler::UColorGroupHandler ()
{
	transforms.reserve (10);
	// A new handler makes itself the global one at once; start-up relies on this and keeps no
	// pointer.
	theGroupHandler = this;
}

// Clones the transforms, so the copy owns its own and can be edited separately. Unlike a new
// handler, a copy does not become the global one.
UColorGroupHandler::UColorGroupHandler (const UColorGroupHandler& other) : CmObject (other)
{
	for (UColorTransform* t : other.transforms)
		transforms.push_back (static_cast<UColorTransform*> (t->clone ()));
}

UColorGroupHandler::~UColorGroupHandler ()
{
	// Destroying a copy or a handler that has been replaced must not clear the pointer to the
	// current one.
	if (theGroupHandler == this)
		theGroupHandler = nullptr;
	for (UColorTransform* t : transforms)
		t->release ();
}

UColorGroupHandler* UColorGroupHandler::getGlobal ()
{
	return theGroupHandler;
}

// No reference is taken or given back here, so the caller looks after the lifetime of both the new
// and the returned handler.
UColorGroupHandler* UColorGroupHandler::setGlobal (UColorGroupHandler* handler)
{
	UColorGroupHandler* previous = theGroupHandler;
	theGroupHandler = handler;
	return previous;
}

tresult UColorGroupHandler::queryInterface (const TUID _iid, void** obj)
{
	if (IColorGroupInformation::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IColorGroupInformation*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// An empty handler writes 0 and answers kResultFalse, so a caller must not take that answer for an
// unset count.
tresult UColorGroupHandler::getColorGroupCount (int32& n)
{
	n = count ();
	return n > 0 ? kResultOk : kResultFalse;
}

tresult UColorGroupHandler::getColorTransform (int32 index, IColorTransform*& transform)
{
	UColorTransform* t = at (index);
	if (!t)
		return kResultFalse;
	// Handed out without an extra reference: the handler keeps ownership and the caller must not
	// release it.
	transform = t;
	return kResultOk;
}

UColorTransform* UColorGroupHandler::at (int32 index) const
{
	return index >= 0 && index < count () ? transforms[size_t (index)] : nullptr;
}

// Takes over the caller's reference, which the destructor releases. The skin is read before the
// settings because initFromSettings falls back on the skin's shifts.
bool UColorGroupHandler::addTransform (UColorTransform* transform)
{
	if (!transform)
		return false;
	transform->readSkinDefaults ();
	transform->initFromSettings ();
	transforms.push_back (transform);
	return true;
}

// Works on the global handler; without one no transform is created.
void UColorGroupHandler::addGroup (int32 group)
{
	if (theGroupHandler)
		theGroupHandler->addTransform (new UColorTransform (group, 0, 0, 0));
}

void UColorGroupHandler::buildFromSkin ()
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	UPropertyCollection* collection = skin ? skin->getPropertyCollection ("ColorTransforms") : nullptr;
	if (!collection)
		return;
	// A name without a known group word still adds a transform with group 0. It counts in
	// getColorGroupCount, but findTransform and the applier pass it over because no bit can match.
	for (int32 i = 0; i < collection->count (); i++)
		addGroup (groupOfName (collection->getNameAt (i)));
}

// One common bit is enough, and the first match in the order of adding is taken.
UColorTransform* UColorGroupHandler::findTransform (int32 bits) const
{
	for (UColorTransform* t : transforms)
		if (t->getGroup () & bits)
			return t;
	return nullptr;
}

UColorTransform* UColorGroupHandler::findGlobalTransform (int32 bits)
{
	return theGroupHandler ? theGroupHandler->findTransform (bits) : nullptr;
}

//--- Applying ------------------------------------------------------------------------

ColorTransformApplier::ColorTransformApplier (UIDescription* description, IColorGroupInformation* information)
: description (description), information (information)
{
}

// Works out the shifts for one node from the low twelve bits of its group word. Except for a null
// group, the result carries a reference that the caller releases, whether it is the group's
// transform or a new one.
IColorTransform* ColorTransformApplier::transformForNode (uint32 bits, IColorTransform* group)
{
	if (!group)
		return nullptr;
	// A node that selects nothing gets the full shifts of its group.
	if ((bits & 0xFFF) == 0)
	{
		group->addRef ();
		return group;
	}
	// Starts with no shift, so a component that no bit selects stays unchanged.
	auto* node = new UColorTransform (0, 0, 0, 0);
	const int32 h = group->getDeltaHue (), s = group->getDeltaSat (), l = group->getDeltaLum ();
	// In bit order: later bits win over earlier ones.
	if (bits & 0x1)
		node->setDeltaHue (h);
	if (bits & 0x2)
		node->setDeltaSat (s);
	if (bits & 0x4)
		node->setDeltaLum (l);
	// The cast cuts towards zero: a saturation shift of -30 becomes -7, not -8. With 0x2 and 0x20
	// both set, -30 is written first and then replaced by -15.
	if (bits & 0x8)
		node->setDeltaSat (int32 (s * 0.25));
	if (bits & 0x10)
		node->setDeltaLum (int32 (l * 0.25));
	if (bits & 0x20)
		node->setDeltaSat (int32 (s * 0.5));
	if (bits & 0x40)
		node->setDeltaLum (int32 (l * 0.5));
	if (bits & 0x80)
		node->setDeltaSat (int32 (s * 0.75));
	if (bits & 0x100)
		node->setDeltaLum (int32 (l * 0.75));
	return node;
}

namespace
{

// Gathers the matching nodes below the given one, parents before their children. The start node
// itself is not tested, and null adds nothing.
void collectOfType (FTagNode* node, int32 type, std::vector<FTagNode*>& out)
{
	if (!node)
		return;
	for (FTagNode* child : node->getChildren ())
	{
		if (child->isOfType (type))
			out.push_back (child);
		collectOfType (child, type, out);
	}
}

} // namespace

void ColorTransformApplier::applyToBitmaps (IColorTransform* transform)
{
	std::vector<FTagNode*> nodes;
	collectOfType (description->getResources (), kTagBitmap, nodes);
	for (FTagNode* n : nodes)
	{
		auto* node = static_cast<FBitmapNode*> (n);
		// The same word holds group membership and component bits; here it decides whether the
		// node takes part, in transformForNode how strongly.
		if (!(int32 (node->group) & transform->getGroup ()))
			continue;
		IColorTransform* own = transformForNode (node->group, transform);
		// The shift goes to the last bitmap of the base chain, not to the one found for the node.
		// A node without a bitmap is passed over.
		if (UBitmap* bitmap = rootOf (description->getBitmapOfNode (node)))
			bitmap->adjustHSL (own->getDeltaHue (), own->getDeltaSat (), own->getDeltaLum ());
		own->release ();
	}
}

void ColorTransformApplier::applyToColors (IColorTransform* transform)
{
	std::vector<FTagNode*> nodes;
	collectOfType (description->getScheme (), kTagColor, nodes);
	for (FTagNode* n : nodes)
	{
		auto* node = static_cast<FColorNode*> (n);
		if (!(int32 (node->group) & transform->getGroup ()))
			continue;
		IColorTransform* own = transformForNode (node->group, transform);
		UColor colour;
		// A name the description cannot resolve is left out, so no colour is written for it.
		if (description->getColor (node->name.c_str (), colour))
		{
			colour.adjustHueSatLum (own->getDeltaHue (), own->getDeltaSat (), own->getDeltaLum ());
			description->setColor (node->name.c_str (), colour);
		}
		own->release ();
	}
	// Called after the colours have been written, so the reader works on the shifted ones. It runs
	// once per modified transform.
	if (auto& reader = UIWizard::schemeSectionReader ())
		reader (*description);
}

bool ColorTransformApplier::apply ()
{
	if (!description || !information)
		return false;
	int32 n = 0;
	// An empty handler already answers kResultFalse; the test for 0 covers other implementations
	// that report success without any groups.
	if (information->getColorGroupCount (n) != kResultOk || n == 0)
		return false;
	for (int32 i = 0; i < n; i++)
	{
		IColorTransform* transform = nullptr;
		if (information->getColorTransform (i, transform) != kResultOk || !transform)
			continue;
		// Unmodified transforms are skipped, and apply still answers true when that holds for all
		// of them.
		if (!transform->isModified ())
			continue;
		applyToBitmaps (transform);
		applyToColors (transform);
	}
	return true;
}

bool applyColorTransforms (UIWizard& wizard)
{
	UColorGroupHandler* handler = UColorGroupHandler::getGlobal ();
	if (!handler)
		return false;
	ColorTransformApplier applier (wizard.getDescription (), handler);
	return applier.apply ();
}

void previewColorTransform (IColorTransform* transform, UBitmap* source, UBitmap* target)
{
	// All three are needed; if one is missing the target keeps its old picture.
	if (!transform || !source || !target)
		return;
	UBitmap* root = rootOf (source);
	{
		// The block ends the drawing device before the pixels are adjusted. The picture is copied
		// at the size of the root bitmap without scaling, and the source itself is not changed.
		UOffscreen device (target);
		device.drawBitmapRect (root, URect (0, 0, root->getWidth (), root->getHeight ()),
		                       URect (0, 0, root->getWidth (), root->getHeight ()), 0);
	}
	target->adjustHSL (transform->getDeltaHue (), transform->getDeltaSat (), transform->getDeltaLum ());
}

//--- Start-up and shut-down ------------------------------------------------------------

ONE_TIME_STARTUP (colorGroupHandlerStartup, "ColorGroupHandler", 50)
{
	if (!UColorGroupHandler::getGlobal ())
		new UColorGroupHandler;
	// The handler must exist first, since the groups are added to the global one. The hook comes
	// last, so it finds the transforms in place when it runs.
	UColorGroupHandler::buildFromSkin ();
	UIWizard::descriptionInstalledHook () = [] (UIWizard& wizard) { applyColorTransforms (wizard); };
	return true;
}

ONE_TIME_SHUTDOWN (colorGroupHandlerShutdown, "ColorGroupHandler", 50)
{
	// The hook is removed before the handler is released, so no description installed later
	// reaches for it.
	UIWizard::descriptionInstalledHook () = nullptr;
	if (UColorGroupHandler* handler = UColorGroupHandler::getGlobal ())
		handler->release ();
	return true;
}

//--- UColorTransformController ------------------------------------------------------------

UColorTransformController::UColorTransformController (IColorTransform* bound)
{
	// The range 0 to 1 is just a start; the transform's own limits replace it when one is bound.
	for (auto& v : values)
		v = new UIntDefValue (0, 1, 0);
	setTransform (bound);
	// The target is set after the first filling, so reports from the values during setTransform do
	// not come back as edits through updateFrom.
	for (auto* v : values)
		v->setTarget (this, 0, false);
}

UColorTransformController::~UColorTransformController ()
{
	for (auto* v : values)
	{
		// Others may still hold a value after this release, so it must not keep pointing at the
		// destroyed controller.
		v->setTarget (nullptr, 0, false);
		v->release ();
	}
	if (transform)
		transform->release ();
}

tresult UColorTransformController::queryInterface (const TUID _iid, void** obj)
{
	if (IController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// Answers one of the controller's own values without an extra reference, or null for another name.
UValue* UColorTransformController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "deltaH") == 0)
		return values[0];
	if (std::strcmp (name, "deltaS") == 0)
		return values[1];
	if (std::strcmp (name, "deltaL") == 0)
		return values[2];
	return nullptr;
}

void UColorTransformController::setTransform (IColorTransform* bound)
{
	// Binding the same transform again stops here; otherwise the release below could drop its last
	// reference before it is taken anew.
	if (bound == transform)
		return;
	if (transform)
		transform->release ();
	transform = bound;
	if (transform)
	{
		transform->addRef ();
		syncFromTransform ();
	}
}

// Copies limits, defaults and shifts from the transform into the values and makes the result the
// applied state. Without a transform the values are set to 0 and disabled.
void UColorTransformController::syncFromTransform ()
{
	if (!transform)
	{
		for (auto* v : values)
		{
			v->setValue (0);
			v->setEnabled (false);
		}
		return;
	}
	const int32 defaults[3] = {transform->getSkinDeltaHue (), transform->getSkinDeltaSat (), transform->getSkinDeltaLum ()};
	const int32 ranges[3] = {transform->getRangeHue (), transform->getRangeSat (), transform->getRangeLum ()};
	const int32 current[3] = {transform->getDeltaHue (), transform->getDeltaSat (), transform->getDeltaLum ()};
	for (int32 i = 0; i < 3; i++)
	{
		// The limits lie around the skin's default, not around 0: a default of 20 with a range of
		// 100 gives -80 to 120. They are set before default and value, which would otherwise meet
		// the old limits.
		values[i]->setMin (defaults[i] - ranges[i]);
		values[i]->setMax (defaults[i] + ranges[i]);
	}
	for (int32 i = 0; i < 3; i++)
		values[i]->setDefault (defaults[i]);
	for (int32 i = 0; i < 3; i++)
		values[i]->setValue (current[i]);
	// Read back from the values, so the applied state is what they really hold after their limits.
	for (int32 i = 0; i < 3; i++)
		applied[i] = values[i]->getValue ();
	for (auto* v : values)
		v->setEnabled (true);
}

// Carries an edit from a value to the matching component of the transform, then posts the change.
// Other senders, and edits while no transform is bound, are ignored.
void UColorTransformController::updateFrom (CmObject* sender, int32 message)
{
	if (!transform)
		return;
	if (sender == values[0])
		transform->setDeltaHue (values[0]->getValue ());
	else if (sender == values[1])
		transform->setDeltaSat (values[1]->getValue ());
	else if (sender == values[2])
		transform->setDeltaLum (values[2]->getValue ());
	else
		return;
	postChange (kChanged);
}

bool UColorTransformController::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("dH", values[0]->getValue ());
	attributes.setInt ("dS", values[1]->getValue ());
	attributes.setInt ("dL", values[2]->getValue ());
	return true;
}

bool UColorTransformController::loadAttributes (FAttributes& attributes)
{
	int32 h = 0, s = 0, l = 0;
	// The three shifts are taken together or not at all. The answer is true in either case, so it
	// does not show whether anything was loaded.
	if (attributes.getInt32 ("dH", h) && attributes.getInt32 ("dS", s) && attributes.getInt32 ("dL", l) && transform)
		setDeltas (h, s, l);
	return true;
}

void UColorTransformController::setDeltas (int32 hue, int32 sat, int32 lum)
{
	if (!transform)
		return;
	// The given shifts count as applied from now on, so a later revert goes back to them.
	applied[0] = hue, applied[1] = sat, applied[2] = lum;
	transform->setDeltaHue (hue);
	transform->setDeltaSat (sat);
	transform->setDeltaLum (lum);
	notifyChanged (kChanged);
}

bool UColorTransformController::isChanged ()
{
	// Compares the transform, not the values, with the applied shifts. Without a transform nothing
	// counts as changed.
	return transform && (transform->getDeltaHue () != applied[0] || transform->getDeltaSat () != applied[1] ||
	                     transform->getDeltaLum () != applied[2]);
}

// Sets the values with notification, so the transform follows through updateFrom like after an
// edit by hand.
void UColorTransformController::setValuesTo (const int32 shifts[3])
{
	for (int32 i = 0; i < 3; i++)
		values[i]->setValueAndNotify (shifts[i]);
}

void UColorTransformController::revert ()
{
	if (transform && isChanged () && !keep)
	{
		// Copied first, because the notifications run other code that may write the applied shifts
		// before all three are back.
		const int32 back[3] = {applied[0], applied[1], applied[2]};
		setValuesTo (back);
	}
}

// Unlike revert, this ignores keep and does not ask whether anything has changed.
void UColorTransformController::restoreValues ()
{
	if (transform)
	{
		const int32 back[3] = {applied[0], applied[1], applied[2]};
		setValuesTo (back);
	}
}

void UColorTransformController::markApplied ()
{
	if (transform)
		for (int32 i = 0; i < 3; i++)
			applied[i] = values[i]->getValue ();
}

// Makes the present values the point to which revert returns, and clears keep so that later edits
// can be undone again.
void UColorTransformController::commit ()
{
	postChange (kChanged);
	markApplied ();
	keep = false;
}

void UColorTransformController::loadStored ()
{
	FDefaults* settings = getColorGroupSettings ();
	// Storage belongs to UColorTransform and not to the interface, so another implementation is
	// passed over without a message.
	if (UColorTransform* own = ownTransform (transform); settings && own)
		own->loadStored (settings);
}

void UColorTransformController::store ()
{
	FDefaults* settings = getColorGroupSettings ();
	if (UColorTransform* own = ownTransform (transform); settings && own)
		own->store (settings);
}

void UColorTransformController::clearAndStore ()
{
	const int32 zero[3] = {0, 0, 0};
	// The values go first: the zeros reach the transform through updateFrom, and store writes what
	// the transform holds.
	setValuesTo (zero);
	store ();
}

// Gives the transform the skin's shifts, then refills the values from it. The refill also moves
// the applied state, so revert does not bring back the earlier shifts.
void UColorTransformController::resetToSkin ()
{
	if (!transform)
		return;
	transform->setDeltaHue (transform->getSkinDeltaHue ());
	transform->setDeltaSat (transform->getSkinDeltaSat ());
	transform->setDeltaLum (transform->getSkinDeltaLum ());
	if (UColorTransform* own = ownTransform (transform))
		own->storeIfAbsent (getColorGroupSettings ());
	syncFromTransform ();
	notifyChanged (kChanged);
}
