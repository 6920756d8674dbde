// USkinColor: a colour looked up by name in the current skin that follows
// skin changes. The name is a skin colour name, else a colour text
// ("#RRGGBB", "#RRGGBBAA", four levels, a table name); a name that is
// neither gives the fallback. It answers as a UColor (class name
// included). Main thread.
#pragma once

#include "core/fstring.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uskindependent.h"

class USkinColor : public UColor, public ISkinDependent
{
public:
	/** The fallback is the named colour of that index. */
	USkinColor (const char8* name, int colorIndex);
	USkinColor (const char8* name, const UColor& fallback);
	USkinColor (const USkinColor& other);

	/** The skin's colour of the name, else the name read as a colour text,
	 * else the fallback. */
	void update ();
	void skinChanged () override { update (); }

	const String& getColorName () const { return colorName; }
	uint32 getFallback () const { return fallback; }

private:
	String colorName;
	uint32 fallback = 0xFF000000u;
};
