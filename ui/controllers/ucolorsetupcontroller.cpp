/*
 * Edits a colour set through a dialog without touching the caller's set until confirmation. Views
 * and values are made on request by name, and edits return by two paths: value changes through
 * updateFrom, cell selections and selector moves through handleControllerMessage. Both end in the
 * same shared state, the six levels, the choice cell and the two selectors, and each path rewrites
 * the parts that did not start the change. The levels must be written before followSelectors,
 * which reads them. Commands act on the working set alone.
 */
#include "ui/controllers/ucolorsetupcontroller.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "ui/controllers/ucolorsetcontroller.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorwheel.h"
#include "ui/controls/ulabel.h"
#include "ui/graphics/ucolorset.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"

#include <cstring>
#include <string_view>

DEFINE_ABSTRACT_FCLASS (UColorSetupController, &UDialogController::metaClass, 1);

namespace {

// The position is the level number used throughout: 0 to 2 are red, green and blue, 3 to 5 hue,
// saturation and luminance.
const char8* const kColorSetupLevelNames[6] = {"red", "green", "blue", "hue", "sat", "lum"};
const char8* const kColorSetupCommandNames[8] = {"remove", "insert", "apply", "reset",
                                                 "incSat", "decSat", "incLum", "decLum"};
// Runs parallel to kColorSetupCommandNames and to the commands array, so all three must be
// reordered together. "remove" and "insert" have to stay at 0 and 1, because updateCommandStates
// touches just those two.
constexpr int32 kColorSetupCommandTags[8] = {UColorSetupController::kRemove, UColorSetupController::kInsert,
                                             UColorSetupController::kApply,  UColorSetupController::kReset,
                                             UColorSetupController::kIncSat, UColorSetupController::kDecSat,
                                             UColorSetupController::kIncLum, UColorSetupController::kDecLum};

/** The shown name of a set: "Event Colors" is shown as "Project Colors". */
const char16* colorSetupShownName (const String& name)
{
	if (name == String ("Event Colors"))
		return translateText16 (u"Project Colors");
	return translateText16 (name.text16 ());
}

// Takes the pointer by reference and leaves it null, so a member can be released again or
// refilled, as createView does with the grid controllers.
template <class T> void colorSetupRelease (T*& object)
{
	if (object)
		object->release ();
	object = nullptr;
}

} // namespace

// A basic set passed in gets a reference of its own, while a newly made one already carries its
// creation reference; the destructor can therefore release either in the same way. Without a
// custom set workingSet stays null and the editing commands do nothing.
UColorSetupController::UColorSetupController (UColorSet* basic, UColorSet* custom, const char8* templateName)
: UDialogController (templateName, nullptr), basicSet (basic), customSet (custom)
{
	if (basicSet)
		basicSet->addRef ();
	else
		basicSet = createStandardColors ();
	if (customSet)
	{
		// Held for the controller's whole life because kConfirm writes back into this very object.
		customSet->addRef ();
		workingSet = customSet->clone ();
	}
}

UColorSetupController::~UColorSetupController ()
{
	for (UIntValue*& value : levels)
		if (value)
		{
			// Someone else may still hold the value after our release, so its target is cleared
			// first; otherwise it would keep pointing at a destroyed controller.
			value->setTarget (nullptr, 0, false);
			colorSetupRelease (value);
		}
	for (UValue*& value : commands)
		if (value)
		{
			value->setTarget (nullptr, 0, false);
			colorSetupRelease (value);
		}
	colorSetupRelease (basicController);
	colorSetupRelease (customController);
	colorSetupRelease (basicSet);
	colorSetupRelease (customSet);
	colorSetupRelease (workingSet);
}

UColorSet* UColorSetupController::createStandardColors ()
{
	// The creation reference passes to the caller, who has to release it.
	auto* set = new UColorSet (u"Standard Colors");
	for (int32 i = 0; i < 30; ++i)
		set->addColor (String (UColor::getColorName (i)), UColor (UColor::getNamedColor (i)));
	return set;
}

void UColorSetupController::getTitle (String& out) const
{
	if (!workingSet || workingSet->getName ().isEmpty ())
		out = String (translateText16 (u"Color Setup"));
	else
		out = String (colorSetupShownName (workingSet->getName ()));
}

// Makes the value on first use; which must be 0 to 5 and is not checked. The starts describe white
// twice, as 255/255/255 and as hue 0, saturation 0, luminance 255, which agrees with the start of
// the choice cell and the selectors.
UIntValue* UColorSetupController::level (int32 which)
{
	UIntValue*& value = levels[which];
	if (!value)
	{
		value = new UIntValue (0, 255);
		value->setValue (which < 3 || which == 5 ? 255 : 0);
		// The tag tells updateFrom which triple was edited, and so which one has to be recomputed.
		value->setTarget (this, which < 3 ? kLevels : kHueSatLum, false);
	}
	return value;
}

// Names match exactly, including case. Levels are searched before commands, and an unknown or null
// name gives null.
UValue* UColorSetupController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	for (int32 i = 0; i < 6; ++i)
		if (std::strcmp (name, kColorSetupLevelNames[i]) == 0)
			return level (i);
	for (int32 i = 0; i < 8; ++i)
		if (std::strcmp (name, kColorSetupCommandNames[i]) == 0)
		{
			if (!commands[i])
			{
				commands[i] = new UIntValue (0, 1);
				commands[i]->setTarget (this, kColorSetupCommandTags[i], false);
				// The enabled state is taken from the working set when a command value is created,
				// so "insert" for a fixed-size set is disabled from its first use.
				updateCommandStates ();
			}
			return commands[i];
		}
	return nullptr;
}

void UColorSetupController::updateCommandStates ()
{
	// "insert" and "remove" only for a working copy that may change size.
	const bool resizable = workingSet && !workingSet->isFixedSize ();
	for (int32 i = 0; i < 2; ++i)
		if (commands[i])
			commands[i]->setEnabled (resizable);
}

CmObject* UColorSetupController::createView (CmObject* element, CmObject* description)
{
	auto* name = dynamic_cast<CmString*> (element);
	// Without a usable name the element is left to the base class, as is a name not matched below.
	if (!name || !name->text8 ())
		return UValueContainer::createView (element, description);
	const std::string_view wanted (name->text8 ());
	int32 r[4];
	USkinElement::rectOf (element, r);
	const URect size (r[0], r[1], r[2], r[3]);
	auto gridOf = [&] (UColorSet* set, UColorSetController*& controller) -> CmObject* {
		if (!set)
			return nullptr;
		// A second request for the same grid replaces its controller, so selection queries refer
		// to the grid built last.
		colorSetupRelease (controller);
		controller = new UColorSetController (set);
		return controller->createSetupView (size);
	};
	if (wanted == "BasicColors")
		return gridOf (basicSet, basicController);
	if (wanted == "CustomColors")
		return gridOf (workingSet, customController);
	if (wanted == "BasicSetName")
		return new ULabel (size, basicSet ? colorSetupShownName (basicSet->getName ()) : u"", 0, 0);
	if (wanted == "CustomSetName")
		return new ULabel (size, workingSet ? colorSetupShownName (workingSet->getName ()) : u"", 0, 0);
	if (wanted == "ChooseColorCell")
	{
		// The cell and both selectors are remembered as plain pointers without a reference, while
		// the view itself goes to the caller. They must stay alive as long as values or messages
		// can still reach this controller.
		chooseCell = new UColorCell (size, UColor (uint32 (0xFFFFFFFF)), 0, 0);
		return chooseCell;
	}
	if (wanted == "RoundSelector")
	{
		UBitmap* bitmap = nullptr;
		if (UIDescription* skin = UIWizard::current ().getDescription ())
			bitmap = skin->getBitmap ("bmColorCircle");
		hueSatSelector = new UHueSatSelectorView (size, bitmap);
		hueSatSelector->setHueSat (0, 0);
		return hueSatSelector;
	}
	if (wanted == "LumSelector")
	{
		lumSelector = new ULumSelectorView (size);
		lumSelector->hue = 0;
		lumSelector->saturation = 0;
		lumSelector->luminance = 255;
		return lumSelector;
	}
	return UValueContainer::createView (element, description);
}

CmObject* UColorSetupController::viewCreated (CmObject* view, CmObject* element)
{
	auto* name = dynamic_cast<CmString*> (element);
	// The default index of -1 means no preselection, and an index past the last cell is ignored as
	// well.
	if (name && name->text8 () && std::string_view (name->text8 ()) == "CustomColors" && customController
	    && preselectedIndex >= 0 && preselectedIndex < int32 (customController->getCells ().size ()))
	{
		// Selected once the dialog runs.
		UColorCell* cell = customController->getCells ()[size_t (preselectedIndex)];
		auto* message = new FMessage ("ColorCell Selected");
		message->setObject ("ColorCell", cell, false);
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<FObject*> (cell->getValue ()->getTargetObject ()), message);
		else
			message->release ();
	}
	return UDialogController::viewCreated (view, element);
}

// The colour channels carry the 8-bit level in their upper byte: a red of 0x12xx is shifted to
// 0x12, which is level 18.
void UColorSetupController::showLevels (const UColor& c)
{
	level (0)->setValue (c.red >> 8);
	level (1)->setValue (c.green >> 8);
	level (2)->setValue (c.blue >> 8);
}

// Copies in one direction, from levels 3 to 5 into the selectors, and only where they differ. A
// new luminance just moves the bar's cursor, while a new hue or saturation repaints the bar.
void UColorSetupController::followSelectors ()
{
	const int32 h = level (3)->getValue (), s = level (4)->getValue (), l = level (5)->getValue ();
	if (lumSelector)
	{
		const bool lumMoved = lumSelector->luminance != l;
		const bool hueMoved = lumSelector->hue != h || lumSelector->saturation != s;
		lumSelector->luminance = l;
		if (lumMoved)
			lumSelector->updateCursor ();
		if (hueMoved)
		{
			lumSelector->hue = h;
			lumSelector->saturation = s;
			lumSelector->invalidate ();
		}
	}
	if (hueSatSelector && (hueSatSelector->getHue () != h || hueSatSelector->getSaturation () != s))
	{
		hueSatSelector->setHueSat (h, s);
		hueSatSelector->updateCursor ();
	}
}

void UColorSetupController::showHueSatLum (const UColor& c)
{
	int h = 0, s = 0, l = 0;
	c.getHueSatLum (h, s, l);
	level (3)->setValue (h);
	level (4)->setValue (s);
	level (5)->setValue (l);
}

void UColorSetupController::showColor (const UColor& color)
{
	if (chooseCell)
		chooseCell->setColor (color);
	// followSelectors reads the levels written here, so swapping the two calls would show the
	// previous colour in the selectors.
	showHueSatLum (color);
	followSelectors ();
	showLevels (color);
}

void UColorSetupController::selectCustom (int32 index)
{
	// Callers may pass -1, either for no selection or after the last entry was removed; the shown
	// colour then stays as it is.
	if (index < 0 || !customController || !workingSet)
		return;
	if (!customController->selectIndex (index))
		return;
	if (index < workingSet->count ())
		showColor (workingSet->getColor (index));
}

void UColorSetupController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value)
		return UDialogController::updateFrom (sender, message);
	// Command values need a press (above 0); a level of 0 is a colour too.
	const int32 tag = value->getTag ();
	const bool isLevel = tag == kLevels || tag == kHueSatLum;
	if (!isLevel && value->getValue () <= 0)
		return UDialogController::updateFrom (sender, message);
	// Without a custom grid this is -1: apply and remove then have no effect, and insert appends.
	const int32 selected = customController ? customController->getSelectedIndex () : -1;
	switch (tag)
	{
	case kConfirm:
		if (customSet && workingSet)
		{
			customSet->deferChanges (true);
			// The set is emptied and refilled in place, so other holders of the custom set keep
			// the same object and see the new names and colours.
			customSet->removeAll ();
			for (int32 i = 0; i < workingSet->count (); ++i)
				customSet->addColor (workingSet->getColorName (i), workingSet->getColor (i));
			customSet->deferChanges (false);
		}
		applied = true;
		return UDialogController::updateFrom (sender, message);
	case kCancel:
		applied = false;
		return UDialogController::updateFrom (sender, message);
	case kApply:
		if (selected >= 0 && workingSet)
		{
			if (chooseCell)
				workingSet->setColor (selected, chooseCell->getColor ());
			else if (basicController && basicController->getSelectedIndex () > 0)
				workingSet->setColor (selected, basicSet->getColor (basicController->getSelectedIndex ()));
		}
		break;
	case kReset:
		if (workingSet)
		{
			// Restoring can change the number of entries, so the old index is limited to the new
			// last one: index 5 with 3 entries left becomes 2.
			int32 index = selected;
			workingSet->restoreDefault ();
			if (index >= workingSet->count ())
				index = workingSet->count () - 1;
			selectCustom (index);
		}
		break;
	case kInsert:
		if (workingSet && !workingSet->isFixedSize ())
		{
			// With a selection the new entry is placed at that index. With none the index equals
			// the count, so a set of three gets its new entry at 3, the end.
			const int32 index = selected >= 0 ? selected : workingSet->count ();
			const UColor c = chooseCell ? chooseCell->getColor () : UColor (uint32 (0xFFFFFFFF));
			workingSet->addColor ("New Color", c, index);
			selectCustom (index);
		}
		break;
	case kRemove:
		if (workingSet && !workingSet->isFixedSize () && selected >= 0)
		{
			workingSet->removeColor (selected);
			// The following entry moves into the freed index and becomes selected. After removing
			// the last of four, index 3 no longer exists and becomes 2; removing the only entry
			// gives -1, which selectCustom ignores.
			int32 index = selected;
			if (index >= workingSet->count ())
				index = workingSet->count () - 1;
			selectCustom (index);
		}
		break;
	case kIncSat:
	case kDecSat:
	case kIncLum:
	case kDecLum:
		if (workingSet)
		{
			// The step applies to the whole working set, whatever entry is selected.
			if (tag == kIncSat)
				workingSet->saturateAll (20);
			else if (tag == kDecSat)
				workingSet->desaturateAll (20);
			else if (tag == kIncLum)
				workingSet->lightenAll (20);
			else
				workingSet->darkenAll (20);
		}
		break;
	case kLevels:
	{
		// Packs the levels as ARGB with full alpha; 0, 255, 255 gives 0xFF00FFFF. The 0 to 255
		// range keeps each level inside its own byte.
		const UColor c (uint32 (0xFF000000u | uint32 (level (0)->getValue ()) << 16 | uint32 (level (1)->getValue ()) << 8
		                        | uint32 (level (2)->getValue ())));
		if (chooseCell)
			chooseCell->setColor (c);
		// Only the other triple is rewritten. The edited levels keep the entered value instead of
		// one converted there and back; kHueSatLum does the same in reverse.
		showHueSatLum (c);
		followSelectors ();
		break;
	}
	case kHueSatLum:
	{
		UColor c;
		c.setHueSatLum (level (3)->getValue (), level (4)->getValue (), level (5)->getValue ());
		showLevels (c);
		followSelectors ();
		if (chooseCell)
			chooseCell->setColor (c);
		break;
	}
	default:
		return UDialogController::updateFrom (sender, message);
	}
}

int32 UColorSetupController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("ColorCell Selected"))
	{
		auto* set = dynamic_cast<UColorSet*> (static_cast<FObject*> (message->getObject ("ColorSet")));
		const int64 index = message->getInt ("Index");
		// The range is tested on the 64-bit number before it is narrowed, so a huge index cannot
		// wrap round to a valid one.
		if (set && index >= 0 && index < set->count ())
			showColor (set->getColor (int32 (index)));
	}
	else if (message && message->hasId ("HLS Change"))
	{
		// The sender decides which fields count: the luminance bar supplies "Lum" alone, any other
		// sender hue and saturation. The bar is cast to the same base type before comparing, since
		// addresses of different bases of one object may differ.
		if (lumSelector && message->getObject ("Sender") == static_cast<FUnknown*> (static_cast<FObject*> (lumSelector)))
			level (5)->setValue (int32 (message->getInt ("Lum")));
		else
		{
			level (3)->setValue (int32 (message->getInt ("Hue")));
			level (4)->setValue (int32 (message->getInt ("Sat")));
			followSelectors ();
		}
		// Built from all three levels, so the part the sender did not supply keeps its last value.
		UColor c;
		c.setHueSatLum (level (3)->getValue (), level (4)->getValue (), level (5)->getValue ());
		showLevels (c);
		if (chooseCell)
			chooseCell->setColor (c);
	}
	return UDialogController::handleControllerMessage (message);
}
