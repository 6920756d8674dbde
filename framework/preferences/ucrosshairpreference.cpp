/*
 * Connects three places that hold the cross hair's options: the static UCrossHairSettings, the
 * editor values of the page, and the stored defaults or attributes. Editor values are made when
 * first asked for by name and filled from the settings; apply copies them back, and save writes
 * the settings, so an edit reaches the defaults only if apply ran before. The two commands go the
 * other way, changing a setting at once and then the matching editor value. The page reaches the
 * preference through a small controller, which is told when the preference is destroyed.
 */
#include "framework/preferences/ucrosshairpreference.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "storage/fattributes.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorselector.h"
#include "ui/graphics/ucolor.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "ui/views/ucrosshaircursor.h"
#include "ui/controllers/fcontroller.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

#include <cstring>

DEFINE_FCLASS (UCrossHairPreference, &GPreference::metaClass, 1);

/** The controller of the preference's page: the editor values by name and
 * the messages of the page's views, both the preference's. */
class UCrossHairPageController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCrossHairPageController, FController)
	explicit UCrossHairPageController (UCrossHairPreference* preference) : preference (preference) {}
	// After forget, names find nothing and messages are answered with 0, so a page that outlives
	// its preference has no dangling pointer to follow.
	UValue* findValue (const char8* name) override { return preference ? preference->getValue (name) : nullptr; }
	int32 handleControllerMessage (FMessage* message) override
	{
		return preference ? preference->handleMessage (message) : 0;
	}
	void forget () { preference = nullptr; }

private:
	UCrossHairPreference* preference; ///< borrowed: it holds this controller
};
DEFINE_ABSTRACT_FCLASS (UCrossHairPageController, &FController::metaClass, 1);

namespace {

// The position of a name is its index in values and the case in refreshValue, so the order must
// follow the value indices.
const char8* const kCrossHairValueNames[] = {"enabledVerti", "enabledHoriz", "maskWidth",
                                             "maskColor",    "lineColor",    "lineStyle"};

/** A colour word stored without alpha is opaque. */
uint32 crossHairOpaque (uint32 argb)
{
	// 0x00FF0000 becomes 0xFFFF0000, while 0x80FF0000 keeps its alpha. A colour with alpha 0
	// therefore cannot be expressed: it reads as opaque.
	return argb <= 0xFFFFFFu ? argb | 0xFF000000u : argb;
}

} // namespace

UCrossHairPreference::UCrossHairPreference () : GPreference (u"Cross Hair Cursor")
{
	// Lets handleMessage receive the commands; the flag tells the destructor to undo it. The copy
	// constructor does not add the copy as a handler.
	GCommandManager::instance ().addHandler (this);
	registered = true;
}

UCrossHairPreference::UCrossHairPreference (const UCrossHairPreference& other) : GPreference (other)
{
	for (int32 i = 0; i < kValueCount; i++)
		values[i] = other.values[i];
}

UCrossHairPreference::~UCrossHairPreference ()
{
	if (controller)
		controller->forget (); // a page may still hold it

	if (registered)
		GCommandManager::instance ().removeHandler (this);
}

// Returns the same object on each call for a name, and null for a null or unknown one. The caller
// gets a borrowed pointer.
UValue* UCrossHairPreference::getValue (const char8* name)
{
	if (!name)
		return nullptr;
	for (int32 i = 0; i < kValueCount; i++)
	{
		if (std::strcmp (name, kCrossHairValueNames[i]) != 0)
			continue;
		if (!values[i])
		{
			UValue* made = nullptr;
			switch (i)
			{
				case kShowVertical:
				case kShowHorizontal: made = new UIntValue (0, 1); break;
				case kMaskWidth: made = new CCursorWidthValue; break;
				case kMaskColor:
				case kLineColor: made = new UColorValue; break;
				default: made = new UIntValue (0, 1); break;
			}
			made->setTarget (this, 0, false);
			// Stored before the refresh, because refreshValue looks the value up in the array and
			// does nothing for an empty place.
			values[i] = adoptPtr (made);
			refreshValue (i);
		}
		return values[i].get ();
	}
	return nullptr;
}

void UCrossHairPreference::refreshValues ()
{
	// The settings are corrected before any value reads them, so a later save writes opaque
	// colours even if apply never runs.
	UCrossHairSettings::setMaskColor (crossHairOpaque (UCrossHairSettings::getMaskColor ()));
	UCrossHairSettings::setLineColor (crossHairOpaque (UCrossHairSettings::getLineColor ()));
	for (int32 i = 0; i < kValueCount; i++)
		refreshValue (i);
}

void UCrossHairPreference::refreshValue (int32 index)
{
	UValue* value = values[index].get ();
	// Values nobody asked for yet are skipped; getValue fills them when they are made.
	if (!value)
		return;
	switch (index)
	{
		case kShowVertical: value->setValue (UCrossHairSettings::getShowVertical () ? 1 : 0); break;
		case kShowHorizontal: value->setValue (UCrossHairSettings::getShowHorizontal () ? 1 : 0); break;
		case kMaskWidth: value->setValue (UCrossHairSettings::getMaskWidth ()); break;
		case kLineStyle: value->setValue (UCrossHairSettings::getLineStyle ()); break;
		default:
			if (auto* color = FCast<UColorValue> (value))
			{
				const uint32 argb =
				    index == kMaskColor ? UCrossHairSettings::getMaskColor () : UCrossHairSettings::getLineColor ();
				// Made opaque here too, because getValue comes this way without the correction in
				// refreshValues.
				color->setColor (UColor (crossHairOpaque (argb)), false);
			}
			break;
	}
}

void UCrossHairPreference::resetToDefault ()
{
	// By value index: vertical line on, horizontal off, mask width 2, line style 0. The zeros at
	// the two colour places are never read, as colours take the other branch.
	const int32 ints[] = {1, 0, 2, 0, 0, 0};
	for (int32 i = 0; i < kValueCount; i++)
	{
		// Only editor values are reset; the settings keep their content until apply.
		if (!values[i])
			continue;
		if (i == kMaskColor || i == kLineColor)
		{
			if (auto* color = FCast<UColorValue> (values[i].get ()))
				color->setColor (UColor (UColor::getNamedColor (i == kMaskColor ? 4 : 0)), false);
		}
		else
			values[i]->setValue (ints[i]);
	}
}

// A value that was never made leaves its setting as it is, and so does a colour value that cannot
// supply a colour.
void UCrossHairPreference::apply ()
{
	if (values[kShowVertical])
		UCrossHairSettings::setShowVertical (values[kShowVertical]->getValue () != 0);
	if (values[kShowHorizontal])
		UCrossHairSettings::setShowHorizontal (values[kShowHorizontal]->getValue () != 0);
	if (values[kMaskWidth])
		UCrossHairSettings::setMaskWidth (values[kMaskWidth]->getValue ());
	if (values[kLineStyle])
		UCrossHairSettings::setLineStyle (values[kLineStyle]->getValue ());
	UColor color;
	if (auto* mask = FCast<UColorValue> (values[kMaskColor].get ()); mask && mask->getColor (color))
		UCrossHairSettings::setMaskColor (color.getARGB ());
	if (auto* line = FCast<UColorValue> (values[kLineColor].get ()); line && line->getColor (color))
		UCrossHairSettings::setLineColor (color.getARGB ());
}

void UCrossHairPreference::save ()
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("UCrossHairCursor", 0, true))
		UCrossHairSettings::writeDefaults (*group);
}

void UCrossHairPreference::load ()
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("UCrossHairCursor", 0, true))
		UCrossHairSettings::readDefaults (*group);
	// Without this, editor values made earlier would still show the old settings, and the next
	// apply would write them back.
	refreshValues ();
}

bool UCrossHairPreference::storeAttributes (FAttributes& attributes)
{
	// The settings go in first, so that the editor values written below replace them: edits not
	// yet applied are stored too.
	UCrossHairSettings::storeAttributes (attributes);
	// The editor values that exist stand in for their settings.
	const char8* const intKeys[] = {"Enabled V", "Enabled H", "MaskWidth", nullptr, nullptr, "LineStyle"};
	// The null keys belong to the colours, which this loop leaves out. Flags are reduced to 0 or
	// 1, while a mask width of 3 is stored as 3. Since loadAttributes leaves the reading to
	// UCrossHairSettings, the keys must be the ones it knows.
	for (int32 i : {kShowVertical, kShowHorizontal, kMaskWidth, kLineStyle})
		if (values[i])
			attributes.setInt (intKeys[i], i <= kShowHorizontal ? (values[i]->getValue () != 0 ? 1 : 0)
			                                                    : values[i]->getValue ());
	UColor color;
	// The cast keeps the bits: opaque black, 0xFF000000, is stored as -16777216.
	if (auto* mask = FCast<UColorValue> (values[kMaskColor].get ()); mask && mask->getColor (color))
		attributes.setInt ("UserMaskColor", (int32)color.getARGB ());
	if (auto* line = FCast<UColorValue> (values[kLineColor].get ()); line && line->getColor (color))
		attributes.setInt ("UserLineColor", (int32)color.getARGB ());
	return true;
}

bool UCrossHairPreference::loadAttributes (FAttributes& attributes)
{
	UCrossHairSettings::loadAttributes (attributes);
	refreshValues ();
	return true;
}

bool UCrossHairPreference::getFullKey (String& out) const
{
	out = u"Cross Hair Cursor";
	return true;
}

// Serves both the page, through its controller, and the command manager. 1 means handled, 0 that
// the command is not one of the two here; other messages go to the base class.
int32 UCrossHairPreference::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ColorCell Selected"))
	{
		// A colour cell of the page: its colour is chosen in the colour
		// selector and taken only when the user confirms.
		CmObject* carried = message->getCmObject ("ColorCell");
		// A missing or foreign object turns into null at each step, so the selector opens only for
		// a cell with a readable colour. The message counts as handled either way.
		auto* cell = carried ? FCast<UColorCell> (carried) : nullptr;
		auto* value = cell ? FCast<UColorValue> (cell->getValue ()) : nullptr;
		UColor color;
		if (value && value->getColor (color))
		{
			auto selector = adoptPtr (new UColorSelector (color, true));
			if (selector->run ())
				value->setColor (selector->getColor (), true);
		}
		return 1;
	}
	const bool asking = message && message->hasId ("CanInterpret");
	if (!message || (!asking && !message->hasId ("Interpret")))
		return GPreference::handleMessage (message);
	CmObject* carried = message->getCmObject ("Action");
	auto* action = carried ? FCast<GAction> (carried) : nullptr;
	if (!action || action->getCategory () != ConstString ("Preferences"))
		return 0;
	const bool vertical = action->getName () == ConstString ("Tools - Show Vertical Cross Hair Cursor Line");
	if (!vertical && action->getName () != ConstString ("Tools - Show Horizontal Cross Hair Cursor Line"))
		return 0;
	// The question gets the same checks as the command but must stop here, before anything is
	// switched.
	if (asking)
		return 1;
	// Each command toggles: with the vertical line shown, it sets the setting to false and the
	// value to 0. No apply is needed.
	const bool on = vertical ? !UCrossHairSettings::getShowVertical () : !UCrossHairSettings::getShowHorizontal ();
	if (vertical)
		UCrossHairSettings::setShowVertical (on);
	else
		UCrossHairSettings::setShowHorizontal (on);
	// Notified after the setting has changed, so whoever reacts already finds the new state there.
	// Without a page there may be no value to update.
	if (UValue* value = values[vertical ? kShowVertical : kShowHorizontal].get ())
		value->setValueAndNotify (on ? 1 : 0);
	return 1;
}

// Made on first use and then shared by all pages of this preference, which keeps the reference;
// the returned pointer is borrowed.
IController* UCrossHairPreference::getController ()
{
	if (!controller)
		controller = adoptPtr (new UCrossHairPageController (this));
	return controller.get ();
}

tresult UCrossHairPreference::queryInterface (const TUID iid, void** obj)
{
	if (IController::iid.equals (iid))
	{
		IController* face = getController ();
		// The caller of queryInterface owns a reference, while getController gives none.
		face->addRef ();
		*obj = face;
		return kResultOk;
	}
	return GPreference::queryInterface (iid, obj);
}

UView* UCrossHairPreference::createView (const URect& rect)
{
	UView* view = UIWizard::current ().createTemplateView ("CrossHairCursorPreference", getController ());
	if (!view)
		return nullptr;
	// Values left from an earlier page keep their last content, so they are read again here; edits
	// that were never applied disappear.
	refreshValues ();
	const URect& frame = view->getFrame ();
	// Keeps the template's size and takes only the position from rect: a 300 by 120 template at
	// (10, 20) gets the frame (10, 20, 310, 140).
	view->setFrame (URect (rect.left, rect.top, rect.left + frame.getWidth (), rect.top + frame.getHeight ()), false);
	return view;
}

bool registerCrossHairPreference (const std::vector<String>& categoryPath, bool withCommands)
{
	GPreferenceManager* preferences = GPreferenceManager::instance ();
	if (!preferences)
		return false;
	if (withCommands)
	{
		// The names must match the ones compared in handleMessage letter for letter, and the count
		// passed below must match the rows.
		static const GCommandRecord kCrossHairCommands[] = {
		    {"Preferences", "Tools - Show Vertical Cross Hair Cursor Line", 0, 0, 0, nullptr, nullptr},
		    {"Preferences", "Tools - Show Horizontal Cross Hair Cursor Line", 0, 0, 0, nullptr, nullptr},
		};
		GCommandManager::instance ().registerCommandTable (kCrossHairCommands, 2);
	}
	// The local reference ends with this function. If the preference manager keeps none, the
	// object dies here and its destructor removes the command handler again.
	auto preference = adoptPtr (new UCrossHairPreference);
	return preferences->addPreference (preference.get (), categoryPath);
}
