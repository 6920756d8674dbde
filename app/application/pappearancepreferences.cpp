/*
 * Connects two preference pages, the work-area colours and the general look, with the stored
 * settings and the skin. Both pages keep the numbers being edited in value objects and the
 * accepted ones in applied copies: apply() takes the edited numbers over, saving writes the
 * applied ones, and createView() sets the values back to them. The work-area page writes its
 * blended colours to the skin or scheme at once, while the general page blends skin bitmaps only
 * in loadSettings() and announces a restart from apply(). Value notifications keep the previews
 * current through updateFrom().
 */
#include "app/application/pappearancepreferences.h"

#include "app/project/projectio.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "storage/fattributes.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/utextdisplay.h"
#include "editors/meters/meterbitmapprovider.h"
#include "editors/timeedit/ptimescale.h"
#include "ui/controls/uslider.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolortransform.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"
#include "values/ustringvalue.h"
#include "ui/views/uframe.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>
#include <cstdlib>
#include <random>

DEFINE_FCLASS (CColorBlendDisplay, &UControl::metaClass, 1);
DEFINE_FCLASS (CColorBlendCombi, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PPrefWorkspaceLook, &GPreference::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PPrefAppearanceChassis, &GPreference::metaClass, 1);

namespace {

// Colour 22 of the scheme: the work area.
constexpr int32 kWorkAreaColorIndex = 22;
// The dialog scheme's spacing and row height.
constexpr int32 kSpacingSize = 0;
constexpr int32 kRowHeightSize = 3;

// Each row gives the settings key, the title, the maximum, the default and the skin colour name.
// The page's row constants index this table, so its order must follow them. Key and title are
// separate because titles repeat: "Horizontal Grid Intensity" stands for both a project and an
// edit row. The keys also name the attributes of stored sets, so renaming one loses the numbers
// saved under it. Grid level 1 goes with the colour name ending in 3, and level 3 with the one
// ending in 1.
constexpr PPrefWorkspaceLook::RowInfo kWorkspaceRows[PPrefWorkspaceLook::kNumRows] = {
    {"Work Area Brightness", "Work Area Brightness", 100, 10, "workarea"},
    {"Cycle Intensity", "Cycle Intensity", 100, 10, "cycleShade"},
    {"Proj H Grid Intensity", "Horizontal Grid Intensity", 100, 15, "projHGridColor"},
    {"Proj V Grid Level 1", "Vertical Grid Level 1", 100, 20, "projVGridColor3"},
    {"Proj V Grid Level 2", "Vertical Grid Level 2", 100, 10, "projVGridColor2"},
    {"Proj V Grid Level 3", "Vertical Grid Level 3", 100, 5, "projVGridColor1"},
    {"Edit H Grid Intensity", "Horizontal Grid Intensity", 100, 15, "editHGridColor"},
    {"Edit V Grid Level 1", "Vertical Grid Level 1", 100, 20, "editVGridColor3"},
    {"Edit V Grid Level 2", "Vertical Grid Level 2", 100, 10, "editVGridColor2"},
    {"Edit V Grid Level 3", "Vertical Grid Level 3", 100, 5, "editVGridColor1"},
    {"Edit Black Note Intensity", "Black Note Grid Intensity", 70, 20, "editBlackNoteColor"},
    {"Drum Active Lane Intensity", "Active Drum Lane Intensity", 70, 13, "drumActiveLaneColor"},
};
constexpr const char8* kWorkAreaDarkName = "workareadark";
constexpr const char8* kDrumBackgroundName = "drumBGLaneColor";

// Without a preference manager the answer is null even if the pool has the group, and callers then
// keep the numbers they have. Loading passes create as false so that reading leaves no empty group
// behind.
FDefaults* appearanceGroup (const char8* name, bool create)
{
	return GPreferenceManager::instance () ? FDefaultPool::instance ().findGroup (name, 0, create) : nullptr;
}

UIDescription* appearanceSkin ()
{
	return UIWizard::current ().getDescription ();
}

UBitmap* appearanceBitmap (const char8* name)
{
	UIDescription* skin = appearanceSkin ();
	return skin ? skin->getBitmap (name) : nullptr;
}

// A percent of 0 stands for the first colour and 100 for the second; 15 passes the fraction 0.15.
// Nothing is clamped here, so callers must keep percent within 0 to 100.
UColor appearanceBlend (const UColor& from, const UColor& to, int32 percent)
{
	return UColor (from, to, float (percent) / 100.f);
}

void appearanceMoveDown (URect& rect, int32 by)
{
	rect.moveTo (Point (rect.left, rect.top + by));
}

void appearanceAlert (const char16* text)
{
	ProjectDialogs::current ().ask (text, 2, nullptr, nullptr, nullptr);
}

} // namespace

//------------------------------------------------------------------------
// Bitmap blending
//------------------------------------------------------------------------
void blendBitmaps (UBitmap* first, UBitmap* second, UBitmap* result, float firstAlpha, float secondAlpha)
{
	// A missing or invalid bitmap leaves the result untouched, so callers can pass failed skin
	// lookups straight in.
	if (!first || !second || !result || !first->isValid () || !second->isValid () || !result->isValid ())
		return;
	const URect whole (0, 0, first->getWidth (), first->getHeight ());
	// The blend is built in a bitmap of its own, which lets the result be one of the two sources,
	// as loadSettings() does. The first bitmap sets the size of the blended area.
	auto blended = adoptPtr (new UBitmap (UPoint (first->getWidth (), first->getHeight ()), 0));
	{
		// The inner block ends the drawing device before the finished bitmap is copied. An alpha
		// of 0.5 gives 127.5, cut to 127; the second bitmap is drawn over the first.
		UOffscreen device (blended.get ());
		// Only the low 8 bits of the scaled alpha count (1 gives 255).
		device.drawBitmapAlpha (first, URect (0, 0, first->getWidth (), first->getHeight ()), whole,
		                        uint8 (int32 (firstAlpha * 255.f) & 0xFF));
		device.drawBitmapAlpha (second, URect (0, 0, second->getWidth (), second->getHeight ()), whole,
		                        uint8 (int32 (secondAlpha * 255.f) & 0xFF));
	}
	result->copyFrom (blended.get (), whole, whole, UBitmap::kNormal);
}

//------------------------------------------------------------------------
// Rows of the work-area page
//------------------------------------------------------------------------
CColorBlendDisplay::CColorBlendDisplay (const URect& size, UValue* value, const UColor* from, const UColor* to)
    : UControl (size, nullptr, value, 0), from (from), to (to)
{
	// Blends at once so that the first drawing has its colour. The two colours are kept as
	// pointers, so their owner must outlive this display; in return a later change of the colour
	// behind the pointer is picked up by the next blend.
	blend ();
}

// Without a value or one of the colours the former blend stays.
void CColorBlendDisplay::blend ()
{
	if (from && to && getValue ())
		blended = appearanceBlend (*from, *to, getValue ()->getValue ());
}

// The kind of message is not looked at: a notification from the value blends again even if its
// number is the same. brightnessChanged() relies on this when only the base colour has moved.
void CColorBlendDisplay::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == getValue ())
	{
		blend ();
		invalidate ();
	}
	UControl::updateFrom (sender, message);
}

void CColorBlendDisplay::draw (const URect& area)
{
	UDrawPort port (this);
	UBrush brush (blended);
	port.setBrush (brush);
	port.drawRect (URect (0, 0, getClientRect ().getWidth (), getClientRect ().getHeight ()));
}

// Lays out the colour field, the slider and the title from left to right. With a spacing of 8 the
// field's frame takes 0 to 36, the slider 44 to 204 and the title 212 to 372. That is wider than
// the 200 the page passes as the row's width, so the view is fitted to its contents at the end.
CColorBlendCombi::CColorBlendCombi (const URect& frame, const char16* title, UValue* value, const UColor* from,
                                    const UColor* to)
    : UView (frame)
{
	UScheme* scheme = UScheme::getDialog () ? UScheme::getDialog () : UScheme::getDefault ();
	const int32 m = scheme ? scheme->getSize (kSpacingSize) : 8;
	const int32 h = frame.getHeight ();
	display = new CColorBlendDisplay (URect (2, 2, 34, h - 2), value, from, to);
	addView (display);
	addView (new UFrame (URect (0, 0, 36, h), UFrame::kGroupFrame, nullptr));
	// The intensity on a slider of the dialog scheme (a plain one without).
	const URect sliderRect (m + 36, 0, m + 196, h);
	UControl* slider = scheme ? scheme->createControl (5, sliderRect, 0x408, value, nullptr) : nullptr;
	addView (slider ? slider : new USlider (sliderRect, 0x408, value));
	auto label = adoptPtr (new UStringValue (title));
	addView (new UTextDisplay (URect (2 * m + 196, 0, 2 * m + 356, h), 0, label.get (), nullptr));
	sizeToFit (0, 0);
}

//------------------------------------------------------------------------
// "Work Area"
//------------------------------------------------------------------------
const PPrefWorkspaceLook::RowInfo& PPrefWorkspaceLook::rowInfo (int32 row)
{
	// An index outside the table answers the first row instead of reading past the end.
	return kWorkspaceRows[row >= 0 && row < kNumRows ? row : 0];
}

// Values and applied copies both start at the defaults, so the page is usable before
// loadSettings() has run. Defaults go into the settings only for absent keys, which leaves stored
// numbers alone.
PPrefWorkspaceLook::PPrefWorkspaceLook () : GPreference (getTranslatedLiteral ("Work Area"))
{
	FDefaults* group = appearanceGroup (kSettingsGroup, true);
	for (int32 row = 0; row < kNumRows; row++)
	{
		const RowInfo& info = kWorkspaceRows[row];
		applied[row] = info.defaultValue;
		values[row] = new UIntDefValue (0, info.maximum, info.defaultValue);
		values[row]->setValue (info.defaultValue);
		values[row]->setTarget (this, row, false);
		if (group)
			group->setIntIfAbsent (info.key, info.defaultValue);
	}
}

PPrefWorkspaceLook::~PPrefWorkspaceLook ()
{
	for (UIntDefValue*& value : values)
	{
		// The target is cleared before the release: if another holder keeps the value alive, it
		// must not notify a page that is gone.
		value->setTarget (nullptr, 0, false);
		value->release ();
		value = nullptr;
	}
}

bool PPrefWorkspaceLook::getFullKey (String& out) const
{
	out.assign (kSettingsGroup);
	return true;
}

// Takes the unblended colours, so it has to run before applyWorkspaceColors() writes blends under
// the same names. Read back afterwards, a line blended to 10 percent would count as the full
// colour and end up at about 1 percent. The brightness row is left out of the loop because its
// colour comes from the scheme by index.
void PPrefWorkspaceLook::readSkinColors ()
{
	UScheme* scheme = UScheme::getDefault ();
	if (!scheme)
		return;
	workArea = scheme->getColor (kWorkAreaColorIndex);
	scheme->getNamedColor (kWorkAreaDarkName, workAreaDark);
	for (int32 row = kCycle; row < kNumRows; row++)
		scheme->getNamedColor (kWorkspaceRows[row].skinColor, skinColors[row]);
	scheme->getNamedColor (kDrumBackgroundName, drumBackground);
	previewWorkArea = blendBase (values[kBrightness]->getValue ());
}

// Colours are read first, then the numbers, then the blends are written. Keys that are not stored
// keep the current number, and without a settings group the colours are still applied.
void PPrefWorkspaceLook::loadSettings ()
{
	readSkinColors ();
	if (FDefaults* group = appearanceGroup (kSettingsGroup, false))
		for (int32 row = 0; row < kNumRows; row++)
		{
			int32 stored = 0;
			if (group->getInt (kWorkspaceRows[row].key, stored))
			{
				// Through the value: numbers outside its range are clamped.
				values[row]->setValue (stored);
				// Taken back from the value so that the applied number is the clamped one: a
				// stored 90 for the black notes, whose maximum is 70, becomes 70.
				applied[row] = values[row]->getValue ();
			}
		}
	applyWorkspaceColors ();
}

// Writes the applied numbers, so a slider moved without apply() is not stored.
void PPrefWorkspaceLook::saveSettings ()
{
	if (FDefaults* group = appearanceGroup (kSettingsGroup, true))
		for (int32 row = 0; row < kNumRows; row++)
			group->setInt (kWorkspaceRows[row].key, applied[row]);
}

// Brightness runs from the skin's dark work-area colour at 0 to its normal one at 100, which is
// the default.
UColor PPrefWorkspaceLook::blendBase (int32 brightness) const
{
	return appearanceBlend (workAreaDark, workArea, brightness);
}

// Lines are blended from the current work-area colour towards their skin colour, so a low
// intensity fades into the background. At the default of 10 the cycle shade goes a tenth of the
// way. The brightness row and indexes outside the table give the plain work-area colour.
UColor PPrefWorkspaceLook::blendedColor (int32 row) const
{
	const UColor base = blendBase (applied[kBrightness]);
	if (row <= kBrightness || row >= kNumRows)
		return base;
	return appearanceBlend (base, skinColors[row], applied[row]);
}

void PPrefWorkspaceLook::applyWorkspaceColors ()
{
	const UColor base = blendBase (applied[kBrightness]);
	// The drum background has no row of its own: it shares the intensity of the active lane, so
	// the two fade together.
	const UColor drum = appearanceBlend (base, drumBackground, applied[kDrumLane]);
	UScheme* scheme = UScheme::getDefault ();
	UIDescription* skin = appearanceSkin ();
	if (skin)
	{
		// The skin gets all its colours before the scheme loads from it; the other way round the
		// scheme would take the former ones.
		skin->setColor (kWorkspaceRows[kBrightness].skinColor, base);
		for (int32 row = kCycle; row < kNumRows; row++)
			skin->setColor (kWorkspaceRows[row].skinColor, blendedColor (row));
		skin->setColor (kDrumBackgroundName, drum);
		// The application scheme re-reads its colours from the skin.
		if (scheme && skin->hasScheme ())
			scheme->loadFromSkin (skin->getScheme ());
	}
	else if (scheme)
	{
		// Without a skin the scheme itself takes the colours.
		scheme->setColor (kWorkAreaColorIndex, base, scheme->getGroupBits (kWorkAreaColorIndex));
		for (int32 row = kCycle; row < kNumRows; row++)
			scheme->setNamedColor (kWorkspaceRows[row].skinColor, blendedColor (row), 0);
		scheme->setNamedColor (kDrumBackgroundName, drum, 0);
	}
	// Dependents are told only after the last colour is written, so none of them reads a
	// half-changed set.
	UIWizard::notifySkinDependents ();
	// The rulers' and grids' colour cache reads the written colours again,
	// so the grid lines change with the next drawing, not the next start.
	if (skin)
		PTimeScale::loadSkinColors ();
}

// Takes over all rows before blending, because each row's colour also depends on the applied
// brightness. The windows are invalidated last, when the new colours are in place.
void PPrefWorkspaceLook::apply ()
{
	for (int32 row = 0; row < kNumRows; row++)
		applied[row] = values[row]->getValue ();
	applyWorkspaceColors ();
	if (UDesktop* desktop = UDesktop::instance ())
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i))
				window->invalidate ();
}

// Changes only the edited values; the applied numbers and the skin stay until apply().
void PPrefWorkspaceLook::resetToDefaults ()
{
	for (int32 row = 0; row < kNumRows; row++)
		values[row]->setValue (kWorkspaceRows[row].defaultValue);
	brightnessChanged ();
}

// The displays of the other rows point at the preview colour, so it is renewed first and their
// values then notify without a new number to make them blend again. Notifying first would have
// them blend with the former brightness.
void PPrefWorkspaceLook::brightnessChanged ()
{
	previewWorkArea = blendBase (values[kBrightness]->getValue ());
	for (int32 row = kCycle; row < kNumRows; row++)
		values[row]->notifyChanged (UValueFlags::kValueChanged);
}

void PPrefWorkspaceLook::updateFrom (CmObject* sender, int32 message)
{
	// Only the brightness row is acted on. Since brightnessChanged() makes the other rows notify,
	// reacting to those too would start it over and over.
	if (message == UValueFlags::kValueChanged && sender == values[kBrightness])
		brightnessChanged ();
}

bool PPrefWorkspaceLook::storeAttributes (FAttributes& attributes)
{
	for (int32 row = 0; row < kNumRows; row++)
		attributes.setInt (kWorkspaceRows[row].key, applied[row]);
	return true;
}

// Takes a stored set of numbers into the page without touching the skin; the colours change with
// the next apply().
bool PPrefWorkspaceLook::loadAttributes (FAttributes& attributes)
{
	bool allZero = true;
	for (int32 row = 0; row < kNumRows; row++)
	{
		// Preset because an attribute missing from the set should count as the row's default.
		int32 number = kWorkspaceRows[row].defaultValue;
		attributes.getInt32 (kWorkspaceRows[row].key, number);
		// Outside bytes: a number beyond the row's range would blend past the
		// colours (and out of the channels' range).
		applied[row] = std::clamp (number, int32 (0), kWorkspaceRows[row].maximum);
		// Tested after clamping, so a stored -5 counts as zero. Brightness is left out of the
		// test: a set with brightness 100 and zero everywhere else still counts as having no
		// intensity.
		number = applied[row];
		if (row != kBrightness && number != 0)
			allZero = false;
	}
	// A set without any intensity would make every grid vanish: the
	// defaults stand for it.
	for (int32 row = 0; row < kNumRows; row++)
		values[row]->setValue (allZero ? kWorkspaceRows[row].defaultValue : applied[row]);
	return true;
}

UView* PPrefWorkspaceLook::createView (const URect& frame)
{
	// Starts from the applied numbers, which drops edits left from an earlier view that were not
	// applied.
	for (int32 row = 0; row < kNumRows; row++)
		values[row]->setValue (applied[row]);
	UScheme* scheme = UScheme::getDialog () ? UScheme::getDialog () : UScheme::getDefault ();
	const int32 m = scheme ? scheme->getSize (kSpacingSize) : 8;
	const int32 height = scheme ? scheme->getSize (kRowHeightSize) : 20;
	URect pageFrame (frame);
	pageFrame.moveTo (Point (pageFrame.left, pageFrame.top + m));
	auto* page = new UView (pageFrame);
	URect row (m, 0, m + 200, height);
	bool afterRows = false;
	// With the fallback spacing of 8 and height of 20, the first heading stands at 0 and its first
	// row at 22 (20 + 8 - 6). Rows follow every 28, the sixth at 162. A heading after rows skips
	// one more step, so the next one stands at 218 and not at 190.
	auto heading = [&] (const char8* text) {
		if (afterRows)
			appearanceMoveDown (row, row.getHeight () + m);
		auto label = adoptPtr (new UStringValue (getTranslatedLiteral (text)));
		page->addView (new UTextDisplay (row, 0, label.get (), nullptr));
		appearanceMoveDown (row, row.getHeight () + m - 6);
		afterRows = false;
	};
	// The brightness row shows the way from the dark to the normal work area, the others the way
	// from the previewed work area to their skin colour. The views get pointers to members of this
	// page, so the page must outlive them.
	auto line = [&] (int32 index) {
		const UColor* from = index == kBrightness ? &workAreaDark : &previewWorkArea;
		const UColor* to = index == kBrightness ? &workArea : &skinColors[index];
		page->addView (new CColorBlendCombi (row, getTranslatedLiteral (kWorkspaceRows[index].title), values[index], from, to));
		appearanceMoveDown (row, row.getHeight () + m);
		afterRows = true;
	};
	heading ("Project Window");
	for (int32 index : {kBrightness, kCycle, kProjHGrid, kProjVGrid1, kProjVGrid2, kProjVGrid3})
		line (index);
	heading ("Edit Windows");
	for (int32 index : {kEditHGrid, kEditVGrid1, kEditVGrid2, kEditVGrid3})
		line (index);
	heading ("Key Editor");
	line (kBlackNote);
	heading ("Drum Editor");
	line (kDrumLane);
	// The displays blended in their constructors with whatever preview colour was there; this
	// brings them to the brightness set at the top.
	brightnessChanged ();
	return page;
}

//------------------------------------------------------------------------
// "General"
//------------------------------------------------------------------------
namespace {

// For the buttons and the fader caps the result bitmap is the only one written. The sources stay
// unblended, so each slider move starts from the same pictures.
constexpr const char8* kOrigAudioChannel = "bmOrigAudioChannel";
constexpr const char8* kPrefAudioChannel = "bmPrefAudioChannel";
constexpr const char8* kPrefButtonsFore = "bmPrefButtonsFore";
constexpr const char8* kPrefButtonsBack = "bmPrefButtonsBack";
constexpr const char8* kPrefButtonsResult = "bmPrefButtonsResult";
constexpr const char8* kPrefFaderCapGrays = "bmPrefFaderCapGrays";
constexpr const char8* kPrefFaderCapColors = "bmPrefFaderCapColors";
constexpr const char8* kPrefFaderCapResults = "bmPrefFaderCapResults";

void appearanceClear (UBitmap* bitmap)
{
	if (!bitmap || !bitmap->isValid ())
		return;
	UOffscreen device (bitmap);
	device.eraseRect (URect (0, 0, bitmap->getWidth (), bitmap->getHeight ()));
}

} // namespace

/** The names the preview template binds to. */
class PPrefAppearanceController : public UValueContainer
{
public:
	explicit PPrefAppearanceController (PPrefAppearanceChassis& page) : page (page) {}
	UValue* findValue (const char8* name) override { return page.getValueByName (name); }
	FUnknown* getObject (const char8* name) override
	{
		CmObject* object = page.getObjectByName (name);
		return object ? static_cast<FObject*> (object) : nullptr;
	}

private:
	// A plain reference: the page holds this controller and releases it in its destructor, so it
	// must not be used after the page is gone.
	PPrefAppearanceChassis& page;
};

// Gives a reference, so the message can be redirected by assigning to it; an empty one silences
// apply(). The local static is set up on first use, whatever the order of static initialisation.
PPrefAppearanceChassis::Alert& PPrefAppearanceChassis::alert ()
{
	static Alert installed = appearanceAlert;
	return installed;
}

PPrefAppearanceChassis::PPrefAppearanceChassis () : GPreference (getTranslatedLiteral ("General"))
{
	chassis = new UColorTransformController (UColorGroupHandler::findGlobalTransform (kChassisGroup));
	// Changes of the chassis colour arrive in updateFrom() through this registration, which the
	// destructor has to undo; the two number values reach it through their targets.
	chassis->addDependent (this);
	saturation = new UIntDefValue (0, 100, 0);
	saturation->setTarget (this, 1, false);
	opacity = new UIntDefValue (0, 100, 50);
	opacity->setValue (50);
	opacity->setTarget (this, 2, false);
	// Defaults are written only into an empty group, so one stored value is enough to leave the
	// group as it is.
	if (FDefaults* group = appearanceGroup (kSettingsGroup, true); group && group->countValues () == 0)
	{
		group->setInt ("Button Opacity", 50);
		group->setInt ("Fader Saturation", 0);
	}
}

PPrefAppearanceChassis::~PPrefAppearanceChassis ()
{
	if (controller)
		controller->release ();
	chassis->removeDependent (this);
	chassis->release ();
	for (UIntDefValue* value : {saturation, opacity})
	{
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
}

bool PPrefAppearanceChassis::getFullKey (String& out) const
{
	out.assign (kSettingsGroup);
	return true;
}

// Restores the numbers and then works them into the loaded skin: first the colour transforms, then
// the two bitmap blends, last the meter background.
void PPrefAppearanceChassis::loadSettings ()
{
	chassis->loadStored ();
	chassis->syncFromTransform ();
	chassis->markApplied ();
	if (FDefaults* group = appearanceGroup (kSettingsGroup, false))
	{
		group->getInt ("Button Opacity", appliedOpacity);
		group->getInt ("Fader Saturation", appliedSaturation);
	}
	// Through the values: stored numbers outside 0..100 are clamped.
	opacity->setValue (appliedOpacity);
	saturation->setValue (appliedSaturation);
	// Read back so that the applied numbers are the clamped ones, which the blends below then use:
	// a stored 130 counts as 100.
	appliedOpacity = opacity->getValue ();
	appliedSaturation = saturation->getValue ();
	applyColorTransforms (UIWizard::current ());
	if (UBitmap* back = appearanceBitmap ("bmSwitchesCentralBack"))
		if (UBitmap* central = appearanceBitmap ("bmSwitchesCentral"))
		{
			// The background is drawn at the chosen opacity and the switches over it in full; 50
			// becomes 0.5. The blend replaces the skin's switch bitmap, after which the background
			// bitmap has served its purpose here and is released.
			blendBitmaps (back, central, central, float (appliedOpacity) / 100.f, 1.f);
			if (UIDescription* skin = appearanceSkin ())
				skin->releaseBitmap (back);
		}
	// The grey caps are drawn in full and the coloured ones over them, so a saturation of 0 leaves
	// the caps grey and 100 covers them with the coloured ones.
	if (UBitmap* grays = appearanceBitmap ("bmFaderCapsGrays"))
		if (UBitmap* colors = appearanceBitmap ("bmFaderCapsColors"))
			blendBitmaps (grays, colors, colors, 1.f, float (appliedSaturation) / 100.f);
	// The VU bars' background follows the (transformed) skin colour.
	readVuMeterBackColor ();
}

void PPrefAppearanceChassis::saveSettings ()
{
	chassis->store ();
	if (FDefaults* group = appearanceGroup (kSettingsGroup, true))
	{
		group->setInt ("Button Opacity", appliedOpacity);
		group->setInt ("Fader Saturation", appliedSaturation);
	}
}

void PPrefAppearanceChassis::apply ()
{
	// Worked out before the applied numbers are overwritten below; after that the comparisons
	// would find no difference and the restart message would not appear.
	const bool changed =
	    chassis->isChanged () || opacity->getValue () != appliedOpacity || saturation->getValue () != appliedSaturation;
	chassis->commit ();
	if (changed && alert ())
		alert () (getTranslatedLiteral ("Changes to General Appearance are visible after restarting application."));
	appliedOpacity = opacity->getValue ();
	appliedSaturation = saturation->getValue ();
}

void PPrefAppearanceChassis::resetToDefaults ()
{
	// The deltas and both numbers go back to their defaults, with notification so that an open
	// preview follows. The applied numbers wait for apply().
	chassis->setDeltas (0, 0, 0);
	opacity->setValueAndNotify (50);
	saturation->setValueAndNotify (0);
}

// Drops a chassis colour that was not applied and empties the demonstration channels, so the next
// preview gets new ones. Clearing the pointer makes updateFrom() ignore later changes; the view
// itself was handed out by createView() and is not released here.
void PPrefAppearanceChassis::closeView ()
{
	chassis->revert ();
	getPrefChannelsController ().removeAll ();
	preview = nullptr;
}

bool PPrefAppearanceChassis::storeAttributes (FAttributes& attributes)
{
	attributes.storeObject ("ChassisBase", chassis);
	attributes.setInt ("ButtonOpacity", appliedOpacity);
	attributes.setInt ("FaderSaturation", appliedSaturation);
	return true;
}

bool PPrefAppearanceChassis::loadAttributes (FAttributes& attributes)
{
	// A set without this entry leaves the chassis colour as it is, whereas the two numbers below
	// fall back to 50 and 0.
	if (attributes.getSubAttributes ("ChassisBase"))
		attributes.loadObject ("ChassisBase", chassis);
	appliedOpacity = 50;
	appliedSaturation = 0;
	attributes.getInt32 ("ButtonOpacity", appliedOpacity);
	attributes.getInt32 ("FaderSaturation", appliedSaturation);
	// Clamped before use because the numbers come from outside: 250 becomes 100 and -5 becomes 0.
	appliedOpacity = std::clamp (appliedOpacity, int32 (0), int32 (100));
	appliedSaturation = std::clamp (appliedSaturation, int32 (0), int32 (100));
	opacity->setValueAndNotify (appliedOpacity);
	saturation->setValueAndNotify (appliedSaturation);
	return true;
}

void PPrefAppearanceChassis::updateFrom (CmObject* sender, int32 message)
{
	// The preview bitmaps are worked on only while a preview is open; at other times a changed
	// value has nothing to redraw.
	if (message != UValueFlags::kValueChanged || !preview)
		return;
	preview->invalidate ();
	if (sender == chassis && chassis->getTransform ())
		previewColorTransform (chassis->getTransform (), appearanceBitmap (kOrigAudioChannel),
		                       appearanceBitmap (kPrefAudioChannel));
	else if (sender == opacity)
	{
		// Cleared first: if a source bitmap is missing, blendBitmaps() returns without drawing,
		// and an empty result is left in place of the former blend.
		appearanceClear (appearanceBitmap (kPrefButtonsResult));
		blendBitmaps (appearanceBitmap (kPrefButtonsBack), appearanceBitmap (kPrefButtonsFore),
		              appearanceBitmap (kPrefButtonsResult), float (opacity->getValue ()) / 100.f, 1.f);
	}
	else if (sender == saturation)
	{
		// Follows the same mix as loadSettings(), grey in full and colour at the chosen strength,
		// so the preview matches the look after a restart.
		appearanceClear (appearanceBitmap (kPrefFaderCapResults));
		blendBitmaps (appearanceBitmap (kPrefFaderCapGrays), appearanceBitmap (kPrefFaderCapColors),
		              appearanceBitmap (kPrefFaderCapResults), 1.f, float (saturation->getValue ()) / 100.f);
	}
}

// Sets the values to the applied numbers before the template binds to them, so edits dropped with
// an earlier view do not show up again.
UView* PPrefAppearanceChassis::createView (const URect& frame)
{
	chassis->markApplied ();
	opacity->setValueAndNotify (appliedOpacity);
	saturation->setValueAndNotify (appliedSaturation);
	// Made for the first view and kept for later ones; the destructor releases it.
	if (!controller)
		controller = new PPrefAppearanceController (*this);
	auto& build = uiServices ().buildTemplateView;
	// Without an installed template builder there is no view, and callers have to cope with null.
	if (!build)
		return nullptr;
	UTemplateDialogOptions options;
	preview = build ("AppearancePreferencesPreview", static_cast<IController*> (controller), nullptr, options);
	return preview;
}

// These names are the contract with the preview template; an unknown name answers null.
UValue* PPrefAppearanceChassis::getValueByName (const char8* name)
{
	if (!name)
		return nullptr;
	if (String (name) == String ("buttonOpacity"))
		return opacity;
	if (String (name) == String ("faderSaturation"))
		return saturation;
	return nullptr;
}

CmObject* PPrefAppearanceChassis::getObjectByName (const char8* name)
{
	if (!name)
		return nullptr;
	// The channels are shared and not owned by this page, unlike the chassis controller below.
	if (String (name) == String ("channels"))
		return &getPrefChannelsController ();
	if (String (name) == String ("chassisBase"))
		return chassis;
	return nullptr;
}

//------------------------------------------------------------------------
// The demonstration channels
//------------------------------------------------------------------------
namespace {

class PPrefChannelsController : public UValueContainer
{
public:
	// Creates a value the first time its name is asked for and finds the same one afterwards,
	// until removeAll(). The template can thus bind any control name without a list of them here.
	UValue* findValue (const char8* name) override
	{
		if (!name)
			return nullptr;
		if (UValue* known = UValueContainer::findValue (name))
			return known;
		std::uniform_int_distribution<int32> pick (0, 0x7FFF);
		if (String (name) == String ("volume"))
		{
			UValue* volume = addIntValue (0, 1000, nullptr, 0, name);
			// Starts in the upper half of the range, from 500 to 999: a pick of 1234 leaves 234
			// and gives 734.
			volume->setValue (500 + pick (random) % 500);
			return volume;
		}
		UValue* any = addBoolValue (nullptr, 0, name);
		// On when the two lowest bits are zero, which holds for a quarter of the picks: 8 switches
		// it on, 5 does not.
		any->setValue ((pick (random) & 3) == 0 ? 1 : 0);
		return any;
	}

private:
	// The fixed seed makes the demonstration start alike in every run. removeAll() does not reset
	// the generator, so a preview opened again goes on with later numbers.
	std::minstd_rand random {20061};
};

} // namespace

UValueContainer& getPrefChannelsController ()
{
	// One instance for the process, made on first use, so the preview and closeView() work on the
	// same values.
	static IPtr<PPrefChannelsController> instance = adoptPtr (new PPrefChannelsController);
	return *instance;
}

//------------------------------------------------------------------------
// Registration
//------------------------------------------------------------------------
bool registerAppearancePreferences ()
{
	auto general = adoptPtr (new PPrefAppearanceChassis);
	auto workArea = adoptPtr (new PPrefWorkspaceLook);
	if (GPreferenceManager* manager = GPreferenceManager::instance ())
	{
		const std::vector<String> path {String (getTranslatedLiteral ("Appearance"))};
		// Both pages go under the same translated heading, the general one first.
		manager->addPreference (general.get (), path);
		manager->addPreference (workArea.get (), path);
		return true;
	}
	// Nobody shows or stores the pages: the stored look is applied all the same.
	general->loadSettings ();
	// Comes second, so the general page's colour transforms have run by the time this page reads
	// the skin's colours. Both pages end with this function; what they wrote to the skin and
	// scheme stays.
	workArea->loadSettings ();
	return true;
}

namespace {

// A static object, so the registration is announced without a call from elsewhere. The function
// answers true with or without a preference manager.
OneTimeProcedure appearancePreferencesHook (true, [] { return registerAppearancePreferences (); }, "Appearance", 75);

} // namespace
