#include "ui/graphics/uscheme.h"

#include "core/fmessage.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/skins/uiregistries.h"

DEFINE_ABSTRACT_FCLASS (UScheme, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UDelegatingScheme, &UScheme::metaClass, 1);

UScheme* UScheme::defaultScheme = nullptr;
UScheme* UScheme::currentScheme = nullptr;
UScheme* UScheme::overrideScheme = nullptr;
UScheme* UScheme::systemScheme = nullptr;
UScheme* UScheme::dialogScheme = nullptr;

namespace {

// The built-in size metrics, by index.
constexpr int32 kSizes[] = {
    8,  // margin
    28, // buttonheight
    82, // buttonwidth
    20, // datafieldheight
    80, // datafieldwidth
    2,  // datafieldborder
    15, // scrollbarwidth
    14, // listrowheight
    18, // radiobuttonheight
    18, // checkboxheight
    2,  // texteditframe
    2,  // listboxframe
    23, // tabheight
    50, // tabwidth
    3,  // taboverlap
    16, // columnheaderheight
    0,  // columnheaderspacing
    11, // expansionboxwidth
    11, // expansionboxheight
    8,  // dlg.inset
    8,  // dlg.btn.inset.h
    8,  // dlg.btn.inset.v
    8,  // dlg.btn.spacing
    15, // dlg.btn.sizer.inset
};

// The built-in fonts: size in points and style bits (1 bold), in the
// platform's default family.
constexpr struct
{
	int32 size;
	uint16 style;
} kFonts[] = {
    {12, 0}, // message
    {11, 0}, // label
    {10, 0}, // smalllabel
    {9, 0},  // tinylabel
    {12, 0}, // largelabel
    {11, 1}, // data
    {10, 1}, // smalldata
    {13, 1}, // largedata
    {16, 1}, // dataXL
    {12, 0}, // monospaced
    {10, 0}, // smallmonospaced
    {11, 0}, // list
    {12, 0}, // tab
    {11, 0}, // column
};

// Pens of the plain drawings: named colours.
constexpr int32 kDarkEdge = 11;
constexpr int32 kLightEdge = 1;

} // namespace

UScheme::~UScheme ()
{
	forgetScheme (this);
}

int32 UScheme::getSize (int32 index)
{
	return index >= 0 && index < (int32)std::size (kSizes) ? kSizes[index] : 0;
}

void UScheme::getFont (int32 index, UFont& font)
{
	if (index < 0 || index >= (int32)std::size (kFonts))
		index = 0;
	font = UFont (u"", kFonts[index].size, kFonts[index].style);
}

UControl* UScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char8* text)
{
	if (kind == 0)
	{
		String title (text ? text : "");
		return new UTextButton (rect, value, title.text16 (), style);
	}
	if (kind == 1)
		return new UHelpButton (rect, text);
	return nullptr;
}

void UScheme::drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner)
{
	port.setPen (UPen (kDarkEdge));
	port.frameRect (rect);
	URect inner (rect);
	inner.inset (1);
	port.setPen (UPen (kLightEdge));
	port.frameRect (inner);
}

void UScheme::drawOutline (UDrawPort& port, const URect& rect)
{
	port.setPen (UPen (kDarkEdge));
	port.frameRect (rect);
}

void UScheme::drawFrameElement (UDrawPort& port, int32 kind, const URect& rect, const char16* title)
{
	switch (kind)
	{
		case -1: port.drawRect (rect); return;
		case -2: port.fillRoundRect (rect, 4); return;
		case -3: port.frameRect (rect); return;
		case -4: port.frameRoundRect (rect, 4); return;
		case 17: // separator: a line through the middle, in the port's pen
		{
			int32 y = rect.top + rect.getHeight () / 2;
			port.moveTo (UPoint (rect.left, y));
			port.lineTo (UPoint (rect.right, y));
			return;
		}
		case 18: // menu arrow: a small triangle pointing right
		{
			int32 cy = rect.top + rect.getHeight () / 2;
			for (int32 i = 0; i < 4; i++)
			{
				port.moveTo (UPoint (rect.left + 2 + i, cy - 3 + i));
				port.lineTo (UPoint (rect.left + 2 + i, cy + 4 - i));
			}
			return;
		}
		default: break;
	}
	if (kind < 0)
		return; // invisible kinds
	URect box (rect);
	if ((kind == 2 || kind == 3) && title && *title)
	{
		URect bounds;
		port.getStringBounds (title, bounds);
		box.top += bounds.getHeight () / 2;
		port.setPen (UPen (kDarkEdge));
		port.frameRect (box);
		URect label (rect.left + 8, rect.top, rect.left + 8 + bounds.getWidth (), rect.top + bounds.getHeight ());
		port.eraseRect (label);
		port.drawString (title, label, 0, 0);
		return;
	}
	port.setPen (UPen (kDarkEdge));
	port.frameRect (box);
}

void UScheme::replace (UScheme*& slot, UScheme* scheme)
{
	if (scheme)
		scheme->addRef ();
	if (UScheme* old = slot)
	{
		slot = nullptr;
		old->release ();
	}
	slot = scheme;
}

void UScheme::releaseAll ()
{
	setDefault (nullptr);
	setCurrent (nullptr);
	setOverride (nullptr);
	setSystem (nullptr);
	setDialog (nullptr);
}

UDelegatingScheme* UDelegatingScheme::current ()
{
	static UDelegatingScheme scheme;
	return &scheme;
}

UScheme* UDelegatingScheme::target () const
{
	UScheme* current = getCurrent ();
	return current != this ? current : nullptr;
}

bool UDelegatingScheme::findColor (const char* name, UColor& color)
{
	UScheme* t = target ();
	return t != nullptr && t->findColor (name, color);
}

UBrush* UDelegatingScheme::getBrush (int32 index)
{
	UScheme* t = target ();
	return t ? t->getBrush (index) : nullptr;
}

int32 UDelegatingScheme::getSize (int32 index)
{
	UScheme* t = target ();
	return t ? t->getSize (index) : UScheme::getSize (index);
}

void UDelegatingScheme::getFont (int32 index, UFont& font)
{
	if (UScheme* t = target ())
		t->getFont (index, font);
	else
		UScheme::getFont (index, font);
}

UControl* UDelegatingScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                           const char8* text)
{
	UScheme* t = target ();
	return t ? t->createControl (kind, rect, style, value, text) : UScheme::createControl (kind, rect, style, value, text);
}

void UDelegatingScheme::drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner)
{
	if (UScheme* t = target ())
		t->drawScrollViewFrame (port, rect, barCorner);
	else
		UScheme::drawScrollViewFrame (port, rect, barCorner);
}

void UDelegatingScheme::drawOutline (UDrawPort& port, const URect& rect)
{
	if (UScheme* t = target ())
		t->drawOutline (port, rect);
	else
		UScheme::drawOutline (port, rect);
}

void UDelegatingScheme::drawFrameElement (UDrawPort& port, int32 kind, const URect& rect, const char16* title)
{
	if (UScheme* t = target ())
		t->drawFrameElement (port, kind, rect, title);
	else
		UScheme::drawFrameElement (port, kind, rect, title);
}

int32 UDelegatingScheme::handleMessage (FMessage* message)
{
	UScheme* t = target ();
	return t ? t->handleMessage (message) : UScheme::handleMessage (message);
}
