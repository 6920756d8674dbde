// The face of a device port to other components: its ID, type and kind, its
// direction, its names, its visibility and whether it is connected.
#pragma once

#include "core/funknown.h"

class IStringResult;

class IPort : public FUnknown
{
public:
	/** Hands the port's ID ("I|device|port" or "O|device|port") to the
	 * receiver; false without a receiver or when the port has no ID. */
	virtual bool getID (IStringResult* receiver) = 0;
	/** True when the port has a type and it equals the text ignoring case. */
	virtual bool isType (const char8* type) = 0;
	/** The same against the port's kind ("system", "alias", "merged"). */
	virtual bool isKind (const char8* kind) = 0;
	/** True for a port that carries signals out of its device. */
	virtual bool isOutput () = 0;
	/** The default name (no user name). */
	virtual const char16* getNameText () = 0;
	/** The owning device's name; null without a device. */
	virtual const char8* getDeviceNameText () = 0;
	/** The user name when set, else the default name. */
	virtual const char16* getDisplayNameText () = 0;
	/** Sets the user name; true. */
	virtual bool setUserName (const char16* text) = 0;
	virtual bool isVisible () = 0;
	virtual void setVisible (bool visible) = 0;
	virtual bool isConnected () = 0;

	static constexpr FUID iid{0x6B1E4C0A, 0x2F8D4A93, 0x9C57E1B2, 0x40D6A7F3};

protected:
	~IPort () = default;
};
