/*
 * Gives skin scripts their global objects and classes, and runs scripts on behalf of views. The
 * one shared UIScriptContext registers everything with the script engine; from then on a script's
 * member access arrives as an id in getProperty, setProperty or invoke, numbered as in the member
 * tables beside each class. UIScript::runForView binds the "port" and "view" objects to a view,
 * runs the script and unbinds them, and UGraphicsView does this at each draw. While no view is
 * bound, those two objects decline calls. Results are handed over without copying texts, so a text
 * must be owned by something that outlives the call.
 */
#include "ui/skins/uiscript.h"

#include "storage/fconsole.h"
#include "ui/app/ualert.h"
#include "ui/app/uapplication.h"
#include "ui/app/uiservices.h"
#include "ui/base/utimer.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/uskindependent.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"

#include <cstring>
#include <map>
#include <string>

DEFINE_ABSTRACT_FCLASS (UIScriptContext, &FScriptContext::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UIScript, &FScript::metaClass, 1);
// The one class here defined in the non-abstract form. The script objects are made by
// registerGlobals, by their create functions or by the methods that answer them.
DEFINE_FCLASS (UGraphicsView, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (USDrawDevice, &FScriptObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (USView, &FScriptObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (USScheme, &FScriptObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (USBitmap, &FScriptObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (USRect, &FScriptObject::metaClass, 1);

namespace {

// The two answers of the member functions. kNotHandled mostly means that there is nothing to act
// on or that the arguments do not fit; several methods still answer kHandled for an id they do not
// know.
constexpr tresult kHandled = kResultOk;
constexpr tresult kNotHandled = kResultFalse;

// Passed with a count of 1 where a class has no properties or no methods to list, such as the
// properties of "Port" and the methods of "View".
const ScriptMemberEntry kPlaceholder[] = {{128, "", 0, 0}};

// N counts the terminating zero, so "Port" copies five characters into a name field that starts
// out zeroed. The member tables are referenced, not copied, and must live as long as the
// descriptor.
template <size_t N>
constexpr ScriptClassDescriptor makeDescriptor (const char (&name)[N], IScriptObject* (*create) (const ScriptArguments&),
                                                const ScriptMemberEntry* properties, int64 propertyCount,
                                                const ScriptMemberEntry* methods, int64 methodCount)
{
	ScriptClassDescriptor d{};
	for (size_t i = 0; i < N && i < sizeof (d.name); i++)
		d.name[i] = name[i];
	d.create = create;
	d.propertyCount = propertyCount;
	d.properties = properties;
	d.methodCount = methodCount;
	d.methods = methods;
	return d;
}

// A null pointer becomes one shared empty list, so callers can test count and need no null check
// of their own.
const ScriptArguments& argumentsOf (void* arguments)
{
	static const ScriptArguments none;
	return arguments ? *static_cast<const ScriptArguments*> (arguments) : none;
}

// Accepts 8-bit text only: a missing argument, a number or a 16-bit text gives null. The pointer
// belongs to the argument, so it is for use during the call.
const char8* text8Of (const ScriptArguments& a, int64 index)
{
	if (index >= a.count || a.values[index].kind () != FVariant::kString8)
		return nullptr;
	return a.values[index].string8;
}

// Takes both text widths and converts 8-bit text from UTF-8. A missing argument, a null text or
// another kind of value gives an empty string, which the callers treat as nothing to show or as an
// empty title.
String scriptTextOf (const ScriptArguments& a, int64 index)
{
	if (index >= a.count)
		return String ();
	const FVariant& v = a.values[index];
	if (v.kind () == FVariant::kString16 && v.string16)
		return String (v.string16);
	String out;
	if (v.kind () == FVariant::kString8 && v.string8)
		out.assignUtf8 (v.string8);
	return out;
}

// The script object of an object argument whose class is the descriptor's.
template <class T>
T* objectOf (const ScriptArguments& a, int64 index, const ScriptClassDescriptor& descriptor)
{
	if (index >= a.count || a.values[index].kind () != FVariant::kObject || !a.values[index].object)
		return nullptr;
	IScriptObject* object = nullptr;
	if (a.values[index].object->queryInterface (IScriptObject::iid.toTUID (), reinterpret_cast<void**> (&object)) !=
	        kResultOk ||
	    !object)
		return nullptr;
	// The reference from queryInterface is given back at once. The caller gets a borrowed pointer
	// that relies on the argument's own hold on the object.
	object->release ();
	// Descriptors are compared by address, and this match is what justifies the cast below: T must
	// be the class whose getClassDescriptor answers this very descriptor.
	if (object->getClassDescriptor () != &descriptor)
		return nullptr;
	return static_cast<T*> (object);
}

// 0x00BBGGRR of a colour (the high byte of each channel).
int64 packColor (const UColor& color)
{
	// An ARGB value of 0xFF112233 becomes 0x332211: the outer channels change places, green stays
	// where it is and alpha is dropped.
	const uint32 argb = color.getARGB ();
	return (int64)(((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16));
}

// Puts a value into an out parameter as it is: no copy of a text, no added
// reference (a value's assignment would copy both).
void setResult (FVariant& out, const FVariant& value)
{
	// The old content of the parameter is let go first. After that type and intValue carry the
	// whole value, since texts and objects lie in the same storage as the integer.
	out.clear ();
	out.type = value.type;
	out.intValue = value.intValue;
}

// Holds an uncounted pointer: the context's constructor sets it when it is empty, and the
// destructor of that same context clears it.
UIScriptContext*& theInstance ()
{
	static UIScriptContext* context = nullptr;
	return context;
}

} // namespace

int64 scriptNumber (const FVariant& value)
{
	if (value.kind () == FVariant::kInteger)
		return value.intValue;
	if (value.kind () == FVariant::kFloat)
		return (int64)value.floatValue;
	return 0;
}

//------------------------------------------------------------------------
// "port"
//------------------------------------------------------------------------

namespace {
// The first number is the id that invoke switches on and the third is the number of arguments it
// asks for; a change here needs the same change there.
const ScriptMemberEntry kPortMethods[] = {
    {0, "lineTo", 2, 0}, {1, "moveTo", 2, 0}, {2, "setPen", 1, 0}, {3, "drawString", 3, 0}, {4, "drawBitmap", 3, 0}};
const ScriptClassDescriptor kPortClass = makeDescriptor ("Port", nullptr, kPlaceholder, 1, kPortMethods, 5);
} // namespace

USDrawDevice::~USDrawDevice ()
{
	setView (nullptr);
}

const void* USDrawDevice::getClassDescriptor ()
{
	return &kPortClass;
}

// Throws away the draw port of the earlier view before making one for the new view, so pen,
// position and font do not carry over between bindings. Null just leaves the object without a
// port, and invoke then declines everything.
void USDrawDevice::setView (UView* view)
{
	delete port;
	port = nullptr;
	if (!view)
		return;
	port = new UDrawPort (view);
	// A view without a scheme keeps the font the port starts with.
	if (UScheme* scheme = view->getScheme ())
		port->setFont (scheme->getFont (1));
}

tresult USDrawDevice::invoke (int8 id, void* arguments, FVariant& result)
{
	if (!port)
		return kNotHandled;
	const ScriptArguments& a = argumentsOf (arguments);
	switch (id)
	{
	case 0:
	case 1:
		if (a.count < 2)
			return kNotHandled;
		if (id == 0)
			port->lineTo (UPoint ((int32)scriptNumber (a.values[0]), (int32)scriptNumber (a.values[1])));
		else
			port->moveTo (UPoint ((int32)scriptNumber (a.values[0]), (int32)scriptNumber (a.values[1])));
		return kHandled;
	case 2:
	{
		if (a.count < 1)
			return kNotHandled;
		// The colour comes in the order packColor produces, lowest byte first. Each byte is scaled
		// by 256 to a 16-bit channel: 0x00FF8040 gives 16384, 32768 and 65280, and the largest
		// result still fits uint16. A value that is not an integer draws in black.
		const int64 bgr = a.values[0].kind () == FVariant::kInteger ? a.values[0].intValue : 0;
		port->setPen (UPen (UColor ((uint16)((bgr & 0xFF) * 256), (uint16)(((bgr >> 8) & 0xFF) * 256),
		                            (uint16)(((bgr >> 16) & 0xFF) * 256), 0xFFFF)));
		return kHandled;
	}
	case 3:
		if (a.count < 3)
			return kNotHandled;
		port->drawStringAt (scriptTextOf (a, 0).text16 (),
		                    UPoint ((int32)scriptNumber (a.values[1]), (int32)scriptNumber (a.values[2])));
		return kHandled;
	case 4:
	{
		// The count is tested before the object is looked up, because the two coordinates behind
		// it are read without a further check.
		auto* bitmap = a.count >= 3 ? objectOf<USBitmap> (a, 0, USBitmap::descriptor ()) : nullptr;
		if (!bitmap || !bitmap->getBitmap ())
			return kNotHandled;
		port->drawBitmap (bitmap->getBitmap (),
		                  UPoint ((int32)scriptNumber (a.values[1]), (int32)scriptNumber (a.values[2])), 0);
		return kHandled;
	}
	default: return kHandled;
	}
}

//------------------------------------------------------------------------
// "view"
//------------------------------------------------------------------------

namespace {
const ScriptMemberEntry kViewProperties[] = {{0, "title", 0, 0}, {1, "width", 0, 0}, {2, "height", 0, 0}};
const ScriptClassDescriptor kViewClass = makeDescriptor ("View", nullptr, kViewProperties, 3, kPlaceholder, 1);
} // namespace

const void* USView::getClassDescriptor ()
{
	return &kViewClass;
}

// Only the title can be changed. Writing width or height is answered as handled and has no effect,
// so such a script carries on.
tresult USView::setProperty (int8 id, const FVariant& value)
{
	if (!view)
		return kNotHandled;
	if (id == 0)
	{
		// Wraps the single value as an argument list, so that scriptTextOf can convert either text
		// width.
		ScriptArguments one;
		one.count = 1;
		one.values = &value;
		view->setName (scriptTextOf (one, 0).text16 ());
	}
	return kHandled;
}

tresult USView::getProperty (int8 id, FVariant& value)
{
	if (!view)
		return kNotHandled;
	switch (id)
	{
	case 0:
		// The result refers to the characters without copying them, so the text is kept in a
		// member. A local string would be gone before the script reads it.
		title = view->getName ();
		setResult (value, FVariant (title.text16 ()));
		return kHandled;
	case 1: setResult (value, FVariant ((int64)view->getWidth ())); return kHandled;
	case 2: setResult (value, FVariant ((int64)view->getHeight ())); return kHandled;
	default: return kNotHandled;
	}
}

//------------------------------------------------------------------------
// "scheme"
//------------------------------------------------------------------------

namespace {
// Scripts read the scheme's sizes as properties 0-23 and its colours as
// 24-63; the first of each range is named after scheme size 0 and scheme
// colour 0.
const ScriptMemberEntry kSchemeProperties[] = {{0, UScheme::getSizeName (0), 0, 0},
                                               {24, UScheme::getColorName (0), 0, 0}};
const ScriptMemberEntry kSchemeMethods[] = {{0, "getColor", 1, 0}};
const ScriptClassDescriptor kSchemeClass = makeDescriptor ("Scheme", nullptr, kSchemeProperties, 2, kSchemeMethods, 1);
} // namespace

const void* USScheme::getClassDescriptor ()
{
	return &kSchemeClass;
}

// The default scheme is asked for at each access and not kept, so a script sees the scheme that is
// current at that moment. Ids from 24 on are shifted down to a colour index: 24 is colour 0, 30 is
// colour 6 and 63 is colour 39.
tresult USScheme::getProperty (int8 id, FVariant& value)
{
	UScheme* scheme = UScheme::getDefault ();
	if (!scheme || id < 0 || id > 63)
		return kNotHandled;
	if (id < 24)
		setResult (value, FVariant ((int64)scheme->getSize (id)));
	else
		setResult (value, FVariant (packColor (scheme->getColor (id - 24))));
	return kHandled;
}

tresult USScheme::invoke (int8 id, void* arguments, FVariant& result)
{
	const char8* name = text8Of (argumentsOf (arguments), 0);
	UScheme* scheme = UScheme::getDefault ();
	if (id != 0 || !name || !*name || !scheme)
		return kNotHandled;
	UColor color;
	scheme->getNamedColor (name, color);
	setResult (result, FVariant (packColor (color)));
	return kHandled;
}

//------------------------------------------------------------------------
// "Bitmap" and "Rect"
//------------------------------------------------------------------------

namespace {
// Declared ahead because the descriptors below store these functions, while the functions
// themselves create objects that answer those descriptors.
IScriptObject* createBitmap (const ScriptArguments& a);
IScriptObject* createRect (const ScriptArguments& a);
const ScriptMemberEntry kBitmapProperties[] = {{0, "width", 0, 0}, {1, "height", 0, 0}};
const ScriptMemberEntry kBitmapMethods[] = {{0, "getSection", 1, 0}};
const ScriptClassDescriptor kBitmapClass =
    makeDescriptor ("Bitmap", createBitmap, kBitmapProperties, 2, kBitmapMethods, 1);
const ScriptMemberEntry kRectProperties[] = {{0, "left", 0, 0},  {1, "top", 0, 0},   {2, "right", 0, 0},
                                             {3, "bottom", 0, 0}, {4, "width", 0, 0}, {5, "height", 0, 0}};
const ScriptMemberEntry kRectMethods[] = {{0, "set", 4, 0}};
const ScriptClassDescriptor kRectClass = makeDescriptor ("Rect", createRect, kRectProperties, 6, kRectMethods, 1);

IScriptObject* createBitmap (const ScriptArguments& a)
{
	// Missing arguments default to 1, so "new Bitmap" without a size makes a bitmap of one by one.
	const int32 width = a.count > 0 ? (int32)scriptNumber (a.values[0]) : 1;
	const int32 height = a.count > 1 ? (int32)scriptNumber (a.values[1]) : 1;
	// The local pointer drops the creation reference at the end of the function; the script
	// object's own reference then keeps the bitmap alive.
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (width, height), 0));
	return new USBitmap (bitmap.get ());
}

IScriptObject* createRect (const ScriptArguments& a)
{
	auto* rect = new USRect;
	rect->setFrom (a);
	return rect;
}
} // namespace

// Takes a reference of its own, which the destructor gives back, so the caller remains responsible
// for the one it holds. A null image is allowed and makes an object that declines its properties
// and methods.
USBitmap::USBitmap (UBitmap* image) : bitmap (image)
{
	if (bitmap)
		bitmap->addRef ();
}

USBitmap::~USBitmap ()
{
	if (bitmap)
		bitmap->release ();
}

const ScriptClassDescriptor& USBitmap::descriptor ()
{
	return kBitmapClass;
}

const void* USBitmap::getClassDescriptor ()
{
	return &kBitmapClass;
}

tresult USBitmap::getProperty (int8 id, FVariant& value)
{
	if (!bitmap || id < 0 || id > 1)
		return kNotHandled;
	setResult (value, FVariant ((int64)(id == 0 ? bitmap->getWidth () : bitmap->getHeight ())));
	return kHandled;
}

tresult USBitmap::invoke (int8 id, void* arguments, FVariant& result)
{
	auto* rect = objectOf<USRect> (argumentsOf (arguments), 0, kRectClass);
	// An empty or inverted rectangle is declined: left 10 with right 10 has no width, and left 20
	// with right 10 would have a negative one.
	if (id != 0 || !bitmap || !rect || rect->rect[0] >= rect->rect[2] || rect->rect[1] >= rect->rect[3])
		return kNotHandled;
	// The section is built on this bitmap and wrapped in a new script object. As in createBitmap,
	// that object's reference outlasts the local one.
	auto section = IPtr<UBitmap>::adopt (
	    new UBitmapSection (bitmap, URect (rect->rect[0], rect->rect[1], rect->rect[2], rect->rect[3])));
	auto* object = new USBitmap (section.get ());
	setResult (result, FVariant (static_cast<FUnknown*> (static_cast<IScriptObject*> (object)), true));
	return kHandled;
}

const ScriptClassDescriptor& USRect::descriptor ()
{
	return kRectClass;
}

const void* USRect::getClassDescriptor ()
{
	return &kRectClass;
}

// Four numbers are left, top, right and bottom. Two are a size at the origin, so (30, 20) gives 0,
// 0, 30, 20. With another count the rectangle stays all zero, which getSection declines as empty.
void USRect::setFrom (const ScriptArguments& a)
{
	rect[0] = rect[1] = rect[2] = rect[3] = 0;
	if (a.count == 4)
		for (int32 i = 0; i < 4; i++)
			rect[i] = (int32)scriptNumber (a.values[i]);
	else if (a.count == 2)
	{
		rect[2] = (int32)scriptNumber (a.values[0]);
		rect[3] = (int32)scriptNumber (a.values[1]);
	}
}

// Width and height are not stored: setting them moves the right or bottom edge. With left at 10, a
// width of 30 puts right at 40; moving left to 20 afterwards keeps right at 40 and so shrinks the
// width to 20.
tresult USRect::setProperty (int8 id, const FVariant& value)
{
	const int32 v = (int32)scriptNumber (value);
	if (id >= 0 && id < 4)
		rect[id] = v;
	else if (id == 4)
		rect[2] = rect[0] + v;
	else if (id == 5)
		rect[3] = rect[1] + v;
	return kHandled;
}

tresult USRect::getProperty (int8 id, FVariant& value)
{
	if (id >= 0 && id < 4)
		setResult (value, FVariant ((int64)rect[id]));
	else if (id == 4)
		setResult (value, FVariant ((int64)rect[2] - rect[0]));
	else if (id == 5)
		setResult (value, FVariant ((int64)rect[3] - rect[1]));
	return kHandled;
}

tresult USRect::invoke (int8 id, void* arguments, FVariant& result)
{
	const ScriptArguments& a = argumentsOf (arguments);
	// With fewer than four arguments the rectangle keeps its values, unlike setFrom, which zeroes
	// it first. Arguments beyond the fourth are ignored.
	if (id == 0 && a.count >= 4)
		for (int32 i = 0; i < 4; i++)
			rect[i] = (int32)scriptNumber (a.values[i]);
	return kHandled;
}

//------------------------------------------------------------------------
// "skin", "Timer", "alert", "console", "theApp"
//------------------------------------------------------------------------

namespace {

const ScriptMemberEntry kSkinMethods[] = {{0, "getBitmap", 1, 0}, {1, "addBitmap", 2, 0}};
const ScriptClassDescriptor kSkinClass = makeDescriptor ("Skin", nullptr, kPlaceholder, 1, kSkinMethods, 2);

// Gives scripts the bitmaps of the current skin by name. Script objects are cached, so asking for
// the same name again answers the same object until the skin changes.
class USSkin : public FScriptObject, public ISkinDependent
{
public:
	DECLARE_ABSTRACT_CMCLASS (USSkin, FScriptObject)
	const void* getClassDescriptor () override { return &kSkinClass; }
	// The cached objects hold bitmaps of the skin before the change; once they are dropped, the
	// next getBitmap looks the name up again.
	void skinChanged () override { cache.clear (); }
	tresult invoke (int8 id, void* arguments, FVariant& result) override
	{
		const ScriptArguments& a = argumentsOf (arguments);
		const char8* name = text8Of (a, 0);
		if (!name || !*name)
			return kNotHandled;
		UIDescription* skin = UIWizard::current ().getDescription ();
		if (id == 0)
		{
			auto found = cache.find (name);
			if (found == cache.end ())
			{
				// A name that is not found is not cached, so a bitmap added to the skin later can
				// still be found.
				UBitmap* bitmap = skin ? skin->getBitmap (name) : nullptr;
				if (!bitmap)
					return kNotHandled;
				found = cache.emplace (name, IPtr<USBitmap>::adopt (new USBitmap (bitmap))).first;
			}
			// The cache keeps its reference; the result adds none.
			setResult (result, FVariant (static_cast<FUnknown*> (static_cast<IScriptObject*> (found->second.get ())), false));
			return kHandled;
		}
		if (id == 1)
		{
			auto* bitmap = objectOf<USBitmap> (a, 1, kBitmapClass);
			if (!bitmap || !bitmap->getBitmap ())
				return kNotHandled;
			auto* node = new FBitmapNode (name, "");
			node->setBitmap (bitmap->getBitmap ());
			// Adding needs resources to insert into, so it goes through ensureDescription, whereas
			// getBitmap just declines when there is no description.
			UIWizard::current ().ensureDescription ().getResources ()->insertChild (node);
			return kHandled;
		}
		return kNotHandled;
	}

private:
	std::map<std::string, IPtr<USBitmap>> cache;
};
DEFINE_ABSTRACT_FCLASS (USSkin, &FScriptObject::metaClass, 1);

const ScriptMemberEntry kTimerProperties[] = {{0, "period", 0, 0}, {1, "onTimer", 0, 0}};
const ScriptMemberEntry kTimerMethods[] = {{0, "start", 0, 0}, {1, "kill", 0, 0}};
IScriptObject* createTimer (const ScriptArguments& a);
const ScriptClassDescriptor kTimerClass =
    makeDescriptor ("Timer", createTimer, kTimerProperties, 2, kTimerMethods, 2);

// Calls a script function at intervals for as long as that function answers a nonzero integer. A
// timer starts idle: "start" creates the platform timer, and "kill", the destructor or a call that
// does not ask to go on stops it.
class USTimer : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USTimer, FScriptObject)
	explicit USTimer (FScriptContext* context) : context (context) {}
	~USTimer () override { kill (); }
	const void* getClassDescriptor () override { return &kTimerClass; }
	tresult setProperty (int8 id, const FVariant& value) override
	{
		if (id == 0)
		{
			// Zero, and with it any value that is no number, leaves the period as it was. A new
			// period is used at the next start; a running timer is not changed.
			if (const int64 v = scriptNumber (value))
				period = (int32)v;
		}
		else if (id == 1)
			handler = value.kind () == FVariant::kObject ? value.object : nullptr;
		return kHandled;
	}
	tresult getProperty (int8 id, FVariant& value) override
	{
		if (id == 0)
			setResult (value, FVariant ((int64)period));
		else if (id == 1)
		{
			setResult (value, FVariant (handler, false));
			value.type = 0x80;
		}
		return kHandled;
	}
	tresult invoke (int8 id, void*, FVariant& result) override
	{
		if (id == 0)
		{
			// The answer is 1 when the timer runs, also when it was running already, and turns to
			// 0 below when no function is assigned.
			setResult (result, FVariant ((int64)1));
			if (!timer)
			{
				if (handler)
					timer = new UTimer (this, 0, period);
				else
				{
					if (context)
						context->reportError ("Timer::onTimer not assigned!");
					setResult (result, FVariant ((int64)0));
				}
			}
		}
		else if (id == 1)
			kill ();
		return kHandled;
	}
	// A tick inside a modal the script's own function runs (an alert) is
	// passed over: the call under way goes on, the next one comes at a tick
	// after it returned (platform timers tick on inside modals).
	int32 handleMessage (FMessage* message) override
	{
		if (!timer || !handler || !context)
			return 0;
		// The flag is set around the script call further down, so the same function is not entered
		// a second time while it is still running.
		if (calling)
			return 1;
		auto keep = sharePtr (this); // the script may let its timer go meanwhile
		FVariant function (handler, false);
		FVariant answer;
		calling = true;
		const bool ok = context->callFunction (function, answer);
		calling = false;
		// A failed call, no answer, a float or the integer 0 ends the timer, so a function that
		// simply returns nothing runs once.
		const bool goOn = ok && answer.kind () == FVariant::kInteger && answer.intValue != 0;
		answer.clear ();
		if (!goOn)
			kill ();
		return 1;
	}
	void setHandler (FUnknown* function) { handler = function; }
	void setPeriod (int32 ms) { period = ms; }

private:
	void kill ()
	{
		// The member is emptied before stop is called, so a repeated kill finds nothing to do and
		// a later start makes a new timer.
		if (UTimer* running = std::exchange (timer, nullptr))
			running->stop ();
	}
	FScriptContext* context;
	int32 period = 100;
	FUnknown* handler = nullptr; ///< a script function value, not counted
	UTimer* timer = nullptr;
	bool calling = false; ///< the function runs
};
DEFINE_ABSTRACT_FCLASS (USTimer, &FScriptObject::metaClass, 1);

// Both arguments are optional: the period, where 0 keeps the default of 100, and the function. The
// timer does not run until the script calls start.
IScriptObject* createTimer (const ScriptArguments& a)
{
	auto* timer = new USTimer (a.context);
	if (a.count > 0)
		if (const int64 period = scriptNumber (a.values[0]))
			timer->setPeriod ((int32)period);
	if (a.count > 1 && a.values[1].kind () == FVariant::kObject)
		timer->setHandler (a.values[1].object);
	return timer;
}

const ScriptMemberEntry kAlertMethods[] = {{0, "warn", 1, 0}};
const ScriptClassDescriptor kAlertClass = makeDescriptor ("Alert", nullptr, kPlaceholder, 1, kAlertMethods, 1);

class USAlert : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USAlert, FScriptObject)
	const void* getClassDescriptor () override { return &kAlertClass; }
	tresult invoke (int8 id, void* arguments, FVariant&) override
	{
		// An empty text, or an argument that is no text, opens no alert but is still answered as
		// handled.
		const String text = scriptTextOf (argumentsOf (arguments), 0);
		if (id == 0 && !text.isEmpty ())
			runAlert (text.text16 (), 0);
		return kHandled;
	}
};
DEFINE_ABSTRACT_FCLASS (USAlert, &FScriptObject::metaClass, 1);

const ScriptMemberEntry kConsoleMethods[] = {{0, "print", 1, 0}};
const ScriptClassDescriptor kConsoleClass = makeDescriptor ("Console", nullptr, kPlaceholder, 1, kConsoleMethods, 1);

class USConsole : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USConsole, FScriptObject)
	explicit USConsole (FScriptContext* context) : context (context) {}
	const void* getClassDescriptor () override { return &kConsoleClass; }
	tresult invoke (int8 id, void* arguments, FVariant&) override
	{
		const String text = scriptTextOf (argumentsOf (arguments), 0);
		if (id == 0 && !text.isEmpty () && context && context->getConsole ())
			context->getConsole ()->write (text.text8 ());
		return kHandled;
	}

private:
	// Not counted: the context passes itself in when it registers the console.
	FScriptContext* context;
};
DEFINE_ABSTRACT_FCLASS (USConsole, &FScriptObject::metaClass, 1);

const ScriptMemberEntry kApplicationProperties[] = {{0, "name", 0, 0}, {1, "version", 0, 0}};
const ScriptMemberEntry kApplicationMethods[] = {{0, "command", 3, 0}};
const ScriptClassDescriptor kApplicationClass =
    makeDescriptor ("Application", nullptr, kApplicationProperties, 2, kApplicationMethods, 1);

class USApplication : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USApplication, FScriptObject)
	const void* getClassDescriptor () override { return &kApplicationClass; }
	// Accepts a write without changing anything while an application exists, so name and version
	// are in effect read-only.
	tresult setProperty (int8, const FVariant&) override { return UApplication::getCurrent () ? kHandled : kNotHandled; }
	tresult getProperty (int8 id, FVariant& value) override
	{
		UApplication* application = UApplication::getCurrent ();
		if (!application || id < 0 || id > 1)
			return kNotHandled;
		// Both texts stay the application's property, as setResult makes no copy.
		setResult (value, FVariant (id == 0 ? application->getApplicationName () : application->getVersionText ()));
		return kHandled;
	}
	tresult invoke (int8 id, void* arguments, FVariant& result) override
	{
		if (!UApplication::getCurrent ())
			return kNotHandled;
		const ScriptArguments& a = argumentsOf (arguments);
		const char8* category = text8Of (a, 0);
		const char8* name = text8Of (a, 1);
		auto& run = uiServices ().runCommand;
		// With a missing category or name, or with no command service installed, the call counts
		// as handled and the result stays untouched.
		if (id != 0 || !category || !*category || !name || !*name || !run)
			return kHandled;
		// Commands are executed unless the third argument is exactly the integer 0; leaving it
		// out, or passing another kind of value, executes.
		const bool execute = !(a.count > 2 && a.values[2].kind () == FVariant::kInteger && a.values[2].intValue == 0);
		// The script receives 0 when the command service answers true and 1 when it answers false.
		setResult (result, FVariant ((int64)(run (category, name, execute) ? 0 : 1)));
		return kHandled;
	}
};
DEFINE_ABSTRACT_FCLASS (USApplication, &FScriptObject::metaClass, 1);

tresult debugPrint (const ScriptArguments&, FVariant&)
{
	return kResultOk;
}

} // namespace

//------------------------------------------------------------------------
// The context
//------------------------------------------------------------------------

UIScriptContext::UIScriptContext (IScriptEngineContext* context) : FScriptContext (context)
{
	// The first context made becomes the shared one; a further context does not replace it.
	if (!theInstance ())
		theInstance () = this;
}

UIScriptContext::~UIScriptContext ()
{
	if (theInstance () == this)
		theInstance () = nullptr;
}

UIScriptContext* UIScriptContext::instance ()
{
	return theInstance ();
}

bool UIScriptContext::ensureInstance ()
{
	if (theInstance ())
		return true;
	IScriptEngineContext* engine = getScriptEngineContext ();
	if (!engine)
		return false;
	auto* context = new UIScriptContext (engine);
	// Another context may already hold the place by the time this one is constructed. This one is
	// then surplus and is released before it registers any globals.
	if (theInstance () != context)
	{
		context->release ();
		return theInstance () != nullptr;
	}
	context->registerGlobals ();
	return true;
}

void UIScriptContext::deleteInstance ()
{
	if (UIScriptContext* context = theInstance ())
	{
		// Unbinding first deletes the draw port and clears the view, so neither object refers to a
		// view should the engine keep them longer than the context.
		context->bindView (nullptr);
		context->release (); // its destructor clears the instance
	}
}

void UIScriptContext::registerGlobals ()
{
	// For objects the context need not reach again: the creation reference is given up after
	// registering.
	auto registerObject = [this] (const char8* name, FScriptObject* object) {
		registerGlobal (name, static_cast<IScriptObject*> (object));
		object->release (); // the engine keeps its own reference
	};
	// These two stay held by the context as well, because bindView has to reach them for each run.
	// That is why they are registered directly and not through the helper, which would release
	// them.
	portHolder = IPtr<USDrawDevice>::adopt (new USDrawDevice);
	viewHolder = IPtr<USView>::adopt (new USView);
	port = portHolder.get ();
	view = viewHolder.get ();
	registerGlobal ("port", static_cast<IScriptObject*> (port));
	registerObject ("scheme", new USScheme);
	registerObject ("skin", new USSkin);
	registerObject ("alert", new USAlert);
	registerObject ("console", new USConsole (this));
	registerGlobal ("view", static_cast<IScriptObject*> (view));
	registerObject ("theApp", new USApplication);
	registerClass (&kBitmapClass);
	registerClass (&kRectClass);
	registerClass (&kTimerClass);
	registerFunction ("DebugPrint", debugPrint, 1);
}

// Null unbinds both objects. An object that is no view is ignored and leaves the present binding
// as it was.
void UIScriptContext::bindView (CmObject* object)
{
	UView* target = object ? FCast<UView> (static_cast<FObject*> (object)) : nullptr;
	if (object && !target)
		return;
	if (port)
		port->setView (target);
	if (view)
		view->setView (target);
}

//------------------------------------------------------------------------
// Scripts and the graphics view
//------------------------------------------------------------------------

UIScript::UIScript (void* handle) : FScript (handle, UIScriptContext::instance ()) {}

// Gives null when there is no context or the text does not compile; otherwise the caller owns the
// one reference of the new script.
UIScript* UIScript::compileText (const char8* text, const char8* name)
{
	UIScriptContext* context = UIScriptContext::instance ();
	void* handle = context ? context->compile (text, -1, name) : nullptr;
	return handle ? new UIScript (handle) : nullptr;
}

// Without a view the script still runs, but the binding is left alone. The outcome of the run is
// not passed on to the caller.
void UIScript::runForView (UIScript* script, UView* view)
{
	if (!script)
		return;
	UIScriptContext* context = UIScriptContext::instance ();
	if (view && context)
		context->bindView (view);
	script->run ();
	// This deletes the draw port made for the run, so a script function called later, say by a
	// timer, cannot draw through it.
	if (view && context)
		context->bindView (nullptr);
}

namespace {

// "graphics": a view drawn by the skin script it names; no such script (or
// no script context) makes no view.
UView* makeGraphicsView (UIWizard& wizard, FViewNode* node, IController*, UValue*, const URect& rect)
{
	UIDescription* skin = wizard.getDescription ();
	// The "script" attribute names a script of the same skin. The view takes its own reference in
	// its constructor, so none is added here.
	UIScript* script = skin ? skin->getScript (getXmlAttribute (node->attributes, "script")) : nullptr;
	if (!script)
		return nullptr;
	String title;
	title.assignUtf8 (node->title.c_str ());
	return new UGraphicsView (rect, title.text16 (), script);
}

// The variable exists for its initializer, which registers the constructor for the "graphics" tag
// at start-up.
const bool graphicsRegistered = registerSkinViewConstructor (kTagGraphics, makeGraphicsView);

} // namespace

UGraphicsView::UGraphicsView (const URect& frame, const char16* title, UIScript* graphicsScript)
: UView (frame, title), script (graphicsScript)
{
	if (script)
		script->addRef ();
}

// A copied view shares the script but counts it separately, since each view's destructor releases
// once.
UGraphicsView::UGraphicsView (const UGraphicsView& other) : UView (other), script (other.script)
{
	if (script)
		script->addRef ();
}

UGraphicsView::~UGraphicsView ()
{
	if (script)
		script->release ();
}

// The script draws first, so whatever the base class draws lies on top of it. A script therefore
// runs at each redraw and always for the whole view, as the area is not passed to it.
void UGraphicsView::draw (const URect& area)
{
	UIScript::runForView (script, this);
	UView::draw (area);
}
