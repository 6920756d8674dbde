/*
 * Lets the user choose a colour, through the desktop's own panel when asked for and present,
 * otherwise through a modal dialog. In the dialog the grid, the "Value" row, three level rows and
 * a text field each edit a value object whose target is the dialog. updateFrom receives their
 * changes, tells them apart by tag and writes the result to the other values and the preview.
 * Those writes can notify again, so their order matters, as does the choice between setting
 * silently and with notification. OK and Apply copy the levels' colour into the selector.
 */
#include "ui/controls/ucolorselector.h"

#include "core/iptr.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uslider.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uvaluebox.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/platformcolorpanel.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "ui/views/uframe.h"

#include <algorithm>

DEFINE_FCLASS (UColorSelector, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UColorSelectorDialog, &UModalDialog::metaClass, 1);

//------------------------------------------------------------------------
// UColorSelector
//------------------------------------------------------------------------
UColorSelector::UColorSelector (bool usePlatformPanel) : UColorSelector (UColor (uint32 (0xFF000000)), usePlatformPanel) {}

UColorSelector::UColorSelector (const UColor& color, bool usePlatformPanel)
: color (color), usePlatformPanel (usePlatformPanel)
{
	notifyChanged (1);
}

UColorSelector::UColorSelector (const UColorSelector& other)
: CmObject (other), color (other.color), usePlatformPanel (other.usePlatformPanel)
{
}

UColorSelector::~UColorSelector () = default;

void UColorSelector::setColor (const UColor& newColor)
{
	color = newColor;
	notifyChanged (1);
}

bool UColorSelector::run ()
{
	// Without a desktop panel (headless) the program's own dialog serves.
	if (usePlatformPanel && hasPlatformColorPanel ())
	{
		UColor chosen = color;
		if (!runPlatformColorPanel (chosen))
			return false;
		setColor (chosen);
		return true;
	}
	return runDialog ();
}

bool UColorSelector::runDialog ()
{
	auto dialog = adoptPtr (new UColorSelectorDialog (URect (0, 0, 400, 310), this));
	dialog->runModal ();
	// Apply writes the selector's colour while the dialog stays open, so after Cancel the result
	// can be false although the colour has changed.
	return dialog->isConfirmed ();
}

//------------------------------------------------------------------------
// UColorSelectorDialog
//------------------------------------------------------------------------
namespace {

/** Set while a "Value" change writes the three levels, so their update does
 * not take a new reference colour. Main thread. */
bool colorSelectorScaling = false;

constexpr int32 kColorSelectorWhite = 65280; // the red channel of named colour 1

int32 colorSelectorMax16 (const UColor& c) { return std::max ({(int32)c.red, (int32)c.green, (int32)c.blue}); }

// A level n is stored as n * 256, so 255 is 65280. This is the way back: 32768 * 255 / 65280 =
// 128. The 0.5 rounds to the nearest level.
int32 colorSelectorLevel (int32 channel) { return int32 (double (channel) * 255.0 / kColorSelectorWhite + 0.5); }

} // namespace

UColorSelectorDialog::UColorSelectorDialog (const URect& size, UColorSelector* selector)
: UModalDialog (size, 0xD0, translateText16 (u"Color Selector")), selector (selector)
{
	UScheme* scheme = getScheme ();
	const int32 m = scheme ? scheme->getSize (0) : 8;
	const int32 bh = scheme ? scheme->getSize (1) : 20;
	const int32 bw = scheme ? scheme->getSize (2) : 80;
	const int32 r = scheme ? scheme->getSize (3) : 20;
	const int32 W = getClientRect ().getWidth (), H = getClientRect ().getHeight ();

	// The dialog holds a reference of its own to these six values and releases it in the
	// destructor.
	valueValue = new UIntValue (0, 255);
	redValue = new UIntValue (0, 255);
	greenValue = new UIntValue (0, 255);
	blueValue = new UIntValue (0, 255);
	gridValue = new UIntValue (0, UColor::kNumNamedColors - 1);
	gridValue->setTarget (this, kGrid, false);
	textColorValue = new UColorValue ();
	textColorValue->setTarget (this, kText, false);

	auto* group = new UFrame (URect (m, m, W - m, H - bh - 2 * m), UFrame::kGroupFrame, nullptr);
	addView (group);
	const int32 FW = group->getClientRect ().getWidth ();
	auto label = [&] (const URect& rect, const char16* text) { group->addView (new ULabel (rect, translateText16 (text), 0, 0)); };

	label (URect (m, m, W - 3 * m, r), u"Standard Colors");
	grid = new UColorCellArray (URect (m, m + r, W - 3 * m, m + 3 * r), gridValue);
	group->addView (grid);
	label (URect (m, 3 * m + 3 * r, W - 3 * m, 3 * m + 4 * r), u"Value");

	// Box and slider of a row edit the same value. With m 8 and r 20, row 0 runs from y 82 to 102
	// and row 1 starts 28 lower, at 110.
	auto row = [&] (UIntValue* value, int32 k, int32 boxTag, int32 sliderTag, USlider** slider, UValueBox** box) {
		const int32 top = 2 * m + 3 * r + 6 + k * (r + m), bottom = 2 * m + 4 * r + 6 + k * (r + m);
		auto* b = new UValueBox (URect (55, top, 110, bottom), 1, value, u"");
		value->setTarget (this, boxTag, false);
		auto* s = new USlider (URect (110, top, FW - m, bottom), 1024, value);
		s->setSizeMode (1024);
		value->setTarget (this, sliderTag, false);
		group->addView (b);
		group->addView (s);
		if (slider)
			*slider = s;
		if (box)
			*box = b;
	};
	row (valueValue, 0, kValueBox, kValueSlider, &valueSlider, &valueBox);
	const char16* levelNames[] = {u"Red", u"Green", u"Blue"};
	UIntValue* levels[] = {redValue, greenValue, blueValue};
	for (int32 k = 1; k <= 3; ++k)
	{
		const int32 t = (3 + k) * m + (3 + k) * r;
		label (URect (m, t, m + 50, t + r), levelNames[k - 1]);
		row (levels[k - 1], k, kLevels, kLevels, nullptr, nullptr);
	}

	const int32 px = (FW - 100) / 2 + m, py = 7 * m + 7 * r;
	auto* previewFrame = new UFrame (URect (px, py, px + 100, py + 50), UFrame::kGroupFrame, nullptr);
	group->addView (previewFrame);
	preview = new UColorCell (URect (0, 0, 94, 44), UColor (uint32 (0xFF000000)), 0, 0);
	previewFrame->addView (preview);

	const int32 gw = W - 2 * m, gh = H - bh - 3 * m;
	addView (new UTextEdit (URect (gw - m - bw, gh - m - bh, gw - m, gh - m), 3, textColorValue, nullptr));

	const char16* titles[] = {u"OK", u"Apply", u"Cancel"};
	for (int32 tag = kOK; tag <= kCancel; ++tag)
	{
		const int32 steps = kCancel - tag; // Cancel rightmost, then OK, then Apply
		const int32 step = tag == kApply ? 2 : steps;
		const int32 left = W - m - bw - step * (bw + m);
		IPtr<UIntValue> pressed = adoptPtr (new UIntValue (0, 1));
		pressed->setTarget (this, tag, false);
		UControl* button =
		    scheme ? scheme->createControl (0, URect (left, H - m - bh, left + bw, H - m), 0, pressed.get (), titles[tag])
		           : nullptr;
		if (!button)
			continue;
		buttons[tag] = button;
		addView (button);
	}
	if (buttons[kOK])
		setDefaultControl (buttons[kOK]);

	// The starting state is that of the selector's colour typed in.
	textColorValue->setColor (selector ? selector->getColor () : UColor (uint32 (0xFF000000)), false);
	// Runs the kText branch by hand, since the colour was set silently. That branch writes the
	// levels, the preview and the reference colour, so this has to come after their creation.
	updateFrom (textColorValue, 1);
}

UColorSelectorDialog::~UColorSelectorDialog ()
{
	// The controls go later, with the base class, and may still hold these values; clearing the
	// target first keeps a late change from calling a dialog already being destroyed.
	for (UValue* value : {(UValue*)valueValue, (UValue*)redValue, (UValue*)greenValue, (UValue*)blueValue,
	                      (UValue*)gridValue, (UValue*)textColorValue})
	{
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
}

UControl* UColorSelectorDialog::getButton (int32 tag) const
{
	return tag >= kOK && tag <= kCancel ? buttons[tag] : nullptr;
}

UColor UColorSelectorDialog::levelsColor () const
{
	return UColor (uint16 (redValue->getValue () * 256), uint16 (greenValue->getValue () * 256),
	               uint16 (blueValue->getValue () * 256), 0xFFFF);
}

// The reference keeps the ratio of the channels for "Value" to scale, even when the levels have
// been rounded or taken down to 0.
void UColorSelectorDialog::takeReference (const UColor& c)
{
	// Black cannot be scaled: "Value" then scales white.
	referenceColor = (c.red | c.green | c.blue) == 0 ? UColor (int (1)) : c;
	referenceColor.alpha = c.alpha;
}

void UColorSelectorDialog::showLevelsOf (const UColor& c)
{
	// Set silently: a notification after the first level would make the kLevels branch take a
	// half-written colour as the reference.
	redValue->setValue (colorSelectorLevel (c.red));
	greenValue->setValue (colorSelectorLevel (c.green));
	blueValue->setValue (colorSelectorLevel (c.blue));
}

void UColorSelectorDialog::updateFrom (CmObject* sender, int32 message)
{
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value)
		return UModalDialog::updateFrom (sender, message);
	switch (value->getTag ())
	{
	case kGrid:
	{
		const UColor c (int (gridValue->getValue ()));
		// The notification can re-enter this method, which then scales the old reference colour
		// and overwrites levels, preview and text. The lines below must therefore come after it.
		valueValue->setValueAndNotify (int32 (double (colorSelectorMax16 (c)) * 255.0 / kColorSelectorWhite));
		showLevelsOf (c);
		preview->setColor (c);
		textColorValue->setColor (c, false);
		takeReference (c);
		break;
	}
	case kValueSlider:
	case kValueBox:
	{
		const int32 top = colorSelectorMax16 (referenceColor);
		// The factor turns 16-bit channels straight into levels. With red 65280, green 32768 and
		// "Value" 128, red becomes 128 and green 64.25, so 64.
		const float s = top > 0 ? float (valueValue->getValue ()) / float (top) : 0.f;
		// Without the flag the kLevels branch would take the scaled colour as the new reference:
		// at "Value" 0 that is black, replaced by white, and moving up again would give grey
		// instead of the old hue.
		colorSelectorScaling = true;
		redValue->setValue (int32 (float (referenceColor.red) * s + 0.5f));
		greenValue->setValue (int32 (float (referenceColor.green) * s + 0.5f));
		// Blue is written last and is the one that notifies, so the kLevels branch sees three
		// finished levels.
		blueValue->setValueAndNotify (int32 (float (referenceColor.blue) * s + 0.5f));
		colorSelectorScaling = false;
		break;
	}
	case kLevels:
	{
		const UColor c = levelsColor ();
		preview->setColor (c);
		textColorValue->setColor (c, false);
		if (!colorSelectorScaling)
		{
			// Must precede the notification, which scales the reference. Levels 255, 128, 0 give
			// "Value" 255 and come back unchanged, and the flag set on the way ends the recursion.
			takeReference (c);
			valueValue->setValueAndNotify (int32 (double (colorSelectorMax16 (c)) * 255.0 / kColorSelectorWhite + 0.5));
		}
		break;
	}
	case kText:
	{
		UColor c;
		textColorValue->getColor (c);
		// Set silently, so the scaling branch does not run against the old reference colour.
		valueValue->setValue (int32 (double (colorSelectorMax16 (c)) * 255.0 / kColorSelectorWhite));
		showLevelsOf (c);
		preview->setColor (c);
		takeReference (c);
		break;
	}
	case kOK:
	case kApply:
	case kCancel:
	{
		// A button reports its press (1) and its release (0): only presses act.
		if (value->getValue () <= 0)
			break;
		const int32 tag = value->getTag ();
		if (tag != kCancel && selector)
			selector->setColor (levelsColor ());
		if (tag == kApply)
			break;
		// Set before doClose, because runDialog reads it once the modal run has ended.
		confirmed = tag == kOK;
		// Closing, not hiding: hiding left the modal run waiting for ever.
		doClose ();
		break;
	}
	default:
		break;
	}
}
