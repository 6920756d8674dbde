#include "app/application/psequencerscheme.h"

#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/uiregistries.h"

DEFINE_FCLASS (PSequencerScheme, &UScheme::metaClass, 1);
DEFINE_FCLASS (PSequencerDialogScheme, &UScheme::metaClass, 1);
DEFINE_FCLASS (PSequencerDialogScheme2, &PSequencerDialogScheme::metaClass, 1);

namespace
{

PSequencerDialogScheme2* secondDialogScheme = nullptr;

// A colour the skin names, else the given default.
UColor skinColor (const char8* name, const UColor& fallback)
{
	UColor color;
	if (UScheme* scheme = UScheme::getDefault (); scheme && scheme->getNamedColor (name, color))
		return color;
	return fallback;
}

} // namespace

//------------------------------------------------------------------------
PSequencerScheme::PSequencerScheme ()
{
	setSize (kDialogInset, 6);
}

bool PSequencerScheme::resetColors ()
{
	UScheme::resetColors ();
	struct FontColor
	{
		int32 font;
		int32 color; ///< scheme colour index, or -1 for "Gray 10"
	} table[] = {{0, 26}, {9, 26}, {10, 26}, {1, 20}, {3, 20}, {4, 20}, {2, -1},
	             {5, 13}, {6, 13}, {7, 13}, {8, 13}, {11, 29}};
	for (const FontColor& entry : table)
		fonts[entry.font].setColor (entry.color < 0 ? UColor (uint32 (0xFFEBEBEB)) : getColor (entry.color));
	return true;
}

Rect PSequencerScheme::progressBarOf (const Rect& rect, bool moving, float fraction)
{
	Rect area (rect);
	area.inset (2);
	if (fraction < 0)
		return Rect ();
	const int32 w = area.getWidth ();
	Rect bar (area);
	if (moving)
	{
		bar.left = area.left - w / 4 + int32 ((w + w / 4) * fraction);
		bar.right = bar.left + w / 4;
	}
	else
		bar.right = area.left + int32 (w * fraction);
	Rect clipped;
	if (!bar.intersect (area, clipped))
		return Rect ();
	return clipped;
}

void PSequencerScheme::drawProgress (UDrawPort& port, const URect& rect, bool moving, const char16* text, float fraction)
{
	port.setFont (getFont (5));
	port.setBrush (UBrush (skinColor ("progress-back", UColor (uint32 (0xFF000000)))));
	port.drawRect (rect);
	if (fraction < 0)
	{
		URect area (rect);
		area.inset (2);
		port.setBrush (UBrush (skinColor ("progress-inactive", UColor (uint32 (0xFFA0A0A0)))));
		port.drawRect (area);
		return;
	}
	const URect bar (progressBarOf (rect, moving, fraction));
	if (!bar.isEmpty ())
	{
		port.setBrush (UBrush (skinColor ("progress-fore", UColor (uint32 (0xFF0000FF)))));
		port.drawRect (bar);
	}
	if (text && *text)
	{
		UFont font (getFont (5));
		font.setColor (skinColor ("progress-text-back", UColor (uint32 (0xFFFFFFFF))));
		port.setFont (font);
		port.drawString (text, rect, 0, 0);
		if (!bar.isEmpty ())
		{
			URect previous;
			port.getClipRect (previous);
			port.setClipRect (bar);
			font.setColor (skinColor ("progress-text-fore", UColor (uint32 (0xFF000000))));
			port.setFont (font);
			port.drawString (text, rect, 0, 0);
			port.setClipRect (previous);
		}
	}
}

void (*&PSequencerScheme::afterSchemes ()) ()
{
	static void (*hook) () = nullptr;
	return hook;
}

bool PSequencerScheme::createSchemes ()
{
	if (UScheme::getDefault () && FCast<PSequencerScheme> (UScheme::getDefault ()))
		return true;
	auto* scheme = new PSequencerScheme;
	UScheme::setDefault (scheme);
	UScheme::setCurrent (scheme);
	auto* dialog = new PSequencerDialogScheme (scheme);
	auto* dialog2 = new PSequencerDialogScheme2 (dialog);
	UScheme::setDialog (dialog2);
	auto* system = new USystemScheme;
	UScheme::setSystem (system);
	// The process-wide pointers hold the schemes; the first dialog scheme
	// is held by the second, which it stands behind.
	scheme->release ();
	dialog->release ();
	dialog2->release ();
	system->release ();
	if (void (*hook) () = afterSchemes ())
		hook ();
	return true;
}

//------------------------------------------------------------------------
PSequencerDialogScheme::PSequencerDialogScheme (UScheme* parent) : parent (parent)
{
	if (parent)
		parent->addRef ();
}

PSequencerDialogScheme::PSequencerDialogScheme (const PSequencerDialogScheme& other)
: UScheme (other), parent (other.parent)
{
	if (parent)
		parent->addRef ();
}

PSequencerDialogScheme::~PSequencerDialogScheme ()
{
	if (parent)
		parent->release ();
}

const UColor& PSequencerDialogScheme::getColor (int32 index)
{
	return parent ? parent->getColor (index) : UScheme::getColor (index);
}

UBrush& PSequencerDialogScheme::getBrush (int32 index)
{
	return parent ? parent->getBrush (index) : UScheme::getBrush (index);
}

UPen& PSequencerDialogScheme::getPen (int32 index)
{
	return parent ? parent->getPen (index) : UScheme::getPen (index);
}

int32 PSequencerDialogScheme::getSize (int32 index)
{
	return parent ? parent->getSize (index) : UScheme::getSize (index);
}

//------------------------------------------------------------------------
PSequencerDialogScheme2::PSequencerDialogScheme2 (UScheme* parent) : PSequencerDialogScheme (parent)
{
	registerScheme ("seqdialog2", this);
	secondDialogScheme = this;
}

PSequencerDialogScheme2::~PSequencerDialogScheme2 ()
{
	if (secondDialogScheme == this)
		secondDialogScheme = nullptr;
}

int32 PSequencerDialogScheme2::getSize (int32 index)
{
	switch (index)
	{
	case PSequencerScheme::kDataFieldHeight: return 18;
	case PSequencerScheme::kScrollBarWidth: return 12;
	case PSequencerScheme::kRadioButtonHeight: return 20;
	case PSequencerScheme::kTabOverlap: return 4;
	default: return PSequencerDialogScheme::getSize (index);
	}
}

PSequencerDialogScheme2* PSequencerDialogScheme2::instance ()
{
	return secondDialogScheme;
}
