// The key and transpose service: the project's key, which shifts the shown
// transposition of events that have no root key of their own. The program
// asks the class registry for it by class ID (kKeyServiceClassID); nothing
// in the model registers it, so without a service the offset is 0.
#pragma once

#include "core/funknown.h"

class IDependent;

/** Main thread. Operations keep this order. */
class IKeyService : public FUnknown
{
public:
	/** Semitones the shown transposition of an event with that root key (-1
	 * none) is moved by. */
	virtual int32 getKeyOffset (int32 rootKey) = 0;
	/** Listeners hear of key changes (updateFrom with the service's object). */
	virtual void addKeyListener (IDependent* listener) = 0;
	virtual void removeKeyListener (IDependent* listener) = 0;

	static constexpr FUID iid{0x3B8E1C40, 0x6A2D4F95, 0xB07C1E83, 0x52D9A6F1};

protected:
	~IKeyService () = default;
};

/** The class ID the service is created by. */
inline constexpr FUID kKeyServiceClassID{0x9F04D2B7, 0x1C6E4A38, 0x8D5B0F21, 0xE7A34C96};
