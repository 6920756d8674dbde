// The controller contract between skins and the code behind them. The skin
// builder hands a controller to every window it builds, asks it for values
// by name, for conditions, objects and custom views, and tells it about the
// views it made. Operations keep their slot order (separately built modules
// call them through the table); each has the default named in its comment,
// which FController answers.
#pragma once

#include "core/funknown.h"

class CmObject;
class FMessage;
class UValue;

class IController : public FUnknown
{
public:
	/** A message (a command, a notification): 1 handled, -1 refused, 2
	 * handled but others may go on, 0 not handled. */
	virtual int32 handleMessage (FMessage* message) = 0;
	/** The value bound to the name (borrowed), or null. */
	virtual UValue* findValue (const char8* name) = 0;
	/** A named yes/no condition of skin variants; false by default. */
	virtual bool testCondition (const char8* name) = 0;
	/** The sub-controller or other object stored under the name (borrowed);
	 * null by default. */
	virtual FUnknown* getObject (const char8* name) = 0;
	/** Stores an object under the name (owned: the controller takes over the
	 * caller's reference); false by default. */
	virtual bool setObject (FUnknown* object, const char8* name, bool owned) = 0;
	/** A view the controller makes itself for a skin element (with the skin
	 * description it comes from); null by default. */
	virtual CmObject* createView (CmObject* element, CmObject* description) = 0;
	/** Told of every view built for an element; answers the view to use
	 * (null drops it). The view itself by default. */
	virtual CmObject* viewCreated (CmObject* view, CmObject* element) = 0;
	/** Told after a template was built into a view; nothing by default. */
	virtual void notify (CmObject* view, CmObject* templateElement) = 0;

	static constexpr FUID iid{0x7C2B9E14, 0xA6F34D58, 0x8E0D1B27, 0xC5934A6F};

protected:
	~IController () = default;
};

/** Lets a host ask for a value's interface directly. */
class IHostController : public FUnknown
{
public:
	/** The value interface of the named value with a reference added, or
	 * null. */
	virtual FUnknown* getValue (const char8* name) = 0;

	static constexpr FUID iid{0x3F6A1D92, 0x0B7E4C35, 0x9D28E6A4, 0x71C0F58B};

protected:
	~IHostController () = default;
};
