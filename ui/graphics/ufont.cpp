#include "ui/graphics/ufont.h"

#include <utility>

DEFINE_FCLASS (UFont, &CmObject::metaClass, 0);

UFont::UFont (const UFont& other)
: CmObject (other),
  size (other.size),
  style (other.style),
  drawMode (other.drawMode),
  color (other.color),
  faceName (other.faceName)
{
	setPlatformFont (other.platformFont);
}

UFont& UFont::operator= (const UFont& other)
{
	if (this == &other)
		return *this;
	size = other.size;
	style = other.style;
	drawMode = other.drawMode;
	color = other.color;
	faceName = other.faceName;
	setPlatformFont (other.platformFont);
	return *this;
}

UFont::~UFont ()
{
	setPlatformFont (nullptr);
}

void UFont::setSize (int32 newSize)
{
	if (newSize != size)
		setPlatformFont (nullptr);
	size = newSize;
}

void UFont::setStyle (uint16 newStyle)
{
	if (newStyle != style)
		setPlatformFont (nullptr);
	style = newStyle;
}

void UFont::setFaceName (const ConstString& name)
{
	if (faceName.compare (name) != 0)
		setPlatformFont (nullptr);
	faceName.assign (name);
}

void UFont::setOpacity (float opacity)
{
	if (!(opacity >= 0.0f))
		opacity = 0.0f;
	if (opacity > 1.0f)
		opacity = 1.0f;
	color.alpha = (uint16)(int32)(opacity * 65535.0f);
}

void UFont::setPlatformFont (FUnknown* font)
{
	if (font)
		font->addRef ();
	if (FUnknown* old = std::exchange (platformFont, font))
		old->release ();
}
