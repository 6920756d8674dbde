/*
 * Resolves a colour by name: first from the current skin, then by parsing the name itself, and
 * last from a stored fallback. Each update overwrites the inherited colour in place.
 */
#include "ui/graphics/uskincolor.h"

#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

USkinColor::USkinColor (const char8* name, int colorIndex)
: colorName (name ? name : ""), fallback (UColor::getNamedColor (colorIndex))
{
	colorName.toMultiByte ();
	update ();
}

USkinColor::USkinColor (const char8* name, const UColor& color) : colorName (name ? name : ""), fallback (color.getARGB ())
{
	colorName.toMultiByte ();
	update ();
}

// Takes over the colour already resolved, without a new lookup.
USkinColor::USkinColor (const USkinColor& other)
: UColor (other), ISkinDependent (other), colorName (other.colorName), fallback (other.fallback)
{
}

void USkinColor::update ()
{
	const char8* name = colorName.text8 ();
	UColor found;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		if (*name && skin->getColor (name, found))
		{
			*static_cast<UColor*> (this) = found;
			return;
		}
	if (*name && UColor::parse (name, found))
	{
		*static_cast<UColor*> (this) = found;
		return;
	}
	// An empty name comes straight here.
	setARGB (fallback);
}
