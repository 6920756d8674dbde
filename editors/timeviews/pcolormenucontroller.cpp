/*
 * Turns a project's event colours into a menu and a current-colour value, both made on first
 * request and kept in step by showColor. A menu choice comes in as a message, goes out as a global
 * "Color" action and is then shown; if the choice left a new step on the followed history, that
 * step is remembered so its undo and redo can move the display too. Changes of the set arrive
 * through updateFrom and refill the existing menu. The second controller adds save, load and reset
 * commands to the setup dialog. getEventColorMenu ties it together by finding or making the
 * controller on a holder.
 */
#include "editors/timeviews/pcolormenucontroller.h"

#include "components/applicationservices.h"
#include "editors/timeviews/pcolorcontroller.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "editors/timeviews/peventcolors.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/root/mroot.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorsetpopup.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"

#include <string>
#include <utility>

DEFINE_ABSTRACT_FCLASS (PColorMenuController, &FController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PEventColorSetupController, &UColorSetupController::metaClass, 1);

namespace {

UColor colorMenuDefaultColor ()
{
	// This grey is the answer when no scheme is current.
	UColor colour (uint32 (0xFF8A8F99));
	if (UScheme* scheme = UScheme::getCurrent ())
		scheme->getNamedColor ("eventBackDefault", colour);
	return colour;
}

/** A colour's name as the menu lists it: the first "Couleur", then the
 * first "Farbe" read as the translation of "Color". */
String colorMenuTitle (const String& name)
{
	std::u16string text (name.text16 ());
	const std::u16string colour (getTranslatedLiteral ("Color"));
	// Each word is replaced at most once, so "Couleur 3" becomes "Color 3" where "Color" is left
	// untranslated. Names holding neither word pass through unchanged.
	for (const std::u16string& word : {std::u16string (u"Couleur"), std::u16string (u"Farbe")})
		if (const size_t at = text.find (word); at != std::u16string::npos)
			text.replace (at, word.size (), colour);
	return String (text.c_str ());
}

// The caller gets the new bitmap's first reference and has to release it; buildMenu does so by
// adopting it into an IPtr.
UBitmap* colorMenuSwatch (const UColor& colour)
{
	auto* bitmap = new UBitmap (UPoint (15, 15), 0);
	UOffscreen device (bitmap);
	device.setBrush (UBrush (colour));
	device.drawRect (URect (0, 0, 15, 15));
	return bitmap;
}

} // namespace

//------------------------------------------------------------------------
// PColorMenuController
//------------------------------------------------------------------------
PColorMenuController::PColorMenuController (UColorSet* set) : colorSet (set)
{
	if (colorSet)
	{
		colorSet->addRef ();
		colorSet->addDependent (this);
		// Remembers that this object registered itself, so the destructor only takes back a
		// registration that was made.
		listening = true;
	}
}

// A copy shares the set and the values but is not registered with the set, and it starts with no
// history and no remembered step.
PColorMenuController::PColorMenuController (const PColorMenuController& other)
: FController (other), colorSet (other.colorSet), currentColor (other.currentColor), menuValue (other.menuValue)
{
	// The destructor releases all three, so the copy needs a reference of its own to each one that
	// exists.
	for (CmObject* held : {static_cast<CmObject*> (colorSet), static_cast<CmObject*> (currentColor),
	                       static_cast<CmObject*> (menuValue)})
		if (held)
			held->addRef ();
}

PColorMenuController::~PColorMenuController ()
{
	// Goes first: it unregisters from the history and drops both the history and the remembered
	// step.
	followHistory (nullptr);
	if (colorSet && listening)
		colorSet->removeDependent (this);
	if (colorSet)
		std::exchange (colorSet, nullptr)->release ();
	if (menuValue)
		std::exchange (menuValue, nullptr)->release ();
	if (currentColor)
		std::exchange (currentColor, nullptr)->release ();
}

void PColorMenuController::buildMenu (UMenu& menu)
{
	// The default's swatch too: it shows what the item gives, and the
	// names line up.
	auto standard = IPtr<UBitmap>::adopt (colorMenuSwatch (colorMenuDefaultColor ()));
	menu.appendItem (getTranslatedLiteral ("Default Color"), kDefaultColorTag, this, 0, standard.get ());
	menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	// Tags follow the set's order without gaps: 16 colours get 2090 to 2105. The message handler
	// relies on this to turn a tag back into an index. Without a set the menu ends after the
	// separator.
	for (int32 i = 0; colorSet && i < colorSet->count (); i++)
	{
		auto swatch = IPtr<UBitmap>::adopt (colorMenuSwatch (colorSet->getColor (i)));
		menu.appendItem (colorMenuTitle (colorSet->getColorName (i)).text16 (), kFirstColorTag + i, this, 0,
		                 swatch.get ());
	}
}

UValue* PColorMenuController::findValue (const char8* name)
{
	const std::string key (name ? name : "");
	if (key == "colorMenu")
	{
		if (!menuValue)
		{
			auto menu = adoptPtr (new UMenu);
			buildMenu (*menu);
			menuValue = new UMenuValue (menu.get (), UMenuValue::kTagMode);
			// Without a current colour currentIndex gives -1, and 2090 - 1 is 2089, the tag of the
			// default item, so that case needs no branch.
			menuValue->setValue (kFirstColorTag + currentIndex ());
		}
		return menuValue;
	}
	if (key == "currentcolor")
	{
		if (!currentColor)
		{
			currentColor = new UColorValue;
			// The target is set before the first colour, and the colour is put in silently, so
			// making the value on request does not look like a user's choice.
			currentColor->setTarget (this, 0, false);
			currentColor->setColor (colorMenuDefaultColor (), false);
		}
		return currentColor;
	}
	return nullptr;
}

void PColorMenuController::showColor (int32 index)
{
	// Until "currentcolor" has been requested there is nothing to show, and the menu's value stays
	// as it is too.
	if (!currentColor)
		return;
	// The menu's face names the same colour.
	if (menuValue)
	{
		// Any index outside the set falls back to the default item: with 16 colours, 16 selects
		// 2089 just as -1 does. The colour below is chosen by the same test, so face and colour
		// agree.
		menuValue->setValue (index >= 0 && colorSet && index < colorSet->count () ? kFirstColorTag + index
		                                                                           : kDefaultColorTag);
		menuValue->notifyChanged ();
	}
	if (index == -1 || !colorSet || index < 0 || index >= colorSet->count ())
		currentColor->setColor (colorMenuDefaultColor (), false);
	else
		currentColor->setColor (colorSet->getColor (index), false);
}

int32 PColorMenuController::currentIndex () const
{
	UColor colour;
	if (!currentColor || !colorSet || !currentColor->getColor (colour))
		return -1;
	// The index is looked up from the colour's value at each call, not stored. Once the set's
	// colours are edited, the same current colour may give another index or none.
	return colorSet->indexOfColor (colour);
}

bool PColorMenuController::runSetup (int32 selectedIndex)
{
	PColorController* colors = PColorController::instance ();
	// Without a colour controller the dialog runs with no standard set.
	auto setup = adoptPtr (new PEventColorSetupController (colors ? colors->getStandardColorSet () : nullptr, colorSet,
	                                                       "ColorSetupDialog"));
	setup->setPreselectedIndex (selectedIndex);
	String title;
	setup->getTitle (title);
	setup->run (0, title.text16 (), "ColorSetupDialog");
	// A cancelled dialog ends here, so no "Setup Changed" action goes out.
	if (!setup->wasApplied ())
		return false;
	auto action = adoptPtr (new GAction ("Color", "Setup Changed"));
	action->setObjectAttribute ("ColorSet", colorSet, false);
	action->interpret (true);
	return true;
}

int32 PColorMenuController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	// The menu's items ask before the popup shows them: every choice the
	// menu lists can be chosen (unanswered, each showed dead).
	if (message->hasId ("MenuCanSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		const int32 colours = colorSet ? colorSet->count () : 0;
		// With 16 colours the accepted tags are 2088, 2089 and 2090 to 2105; 2106 goes to the
		// base. The bound is read from the set at each call, so it follows added and removed
		// colours.
		if (tag == kDefaultColorTag || tag == kSetupTag || (tag >= kFirstColorTag && tag < kFirstColorTag + colours))
			return 1;
		return FController::handleControllerMessage (message);
	}
	if (message->hasId ("MenuSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		const int32 colours = colorSet ? colorSet->count () : 0;
		if (tag == kDefaultColorTag || (tag >= kFirstColorTag && tag < kFirstColorTag + colours))
		{
			// The default item needs no case of its own: 2089 - 2090 gives -1, which the action
			// carries as "ColorIndex" and showColor reads as the default.
			const int32 index = tag - kFirstColorTag;
			// Both are read before the action runs: the colour to return to on undo, and the
			// history's top step, against which the step found afterwards is compared.
			const int32 before = currentIndex ();
			GAction* lastStep = history ? history->getUndoAction () : nullptr;
			auto action = adoptPtr (new GAction ("Color", "Apply"));
			action->setObjectAttribute ("ColorSet", colorSet, false);
			action->setIntAttribute ("ColorIndex", index);
			action->interpret (true);
			showColor (index);
			// The step the choice made, when it coloured anything: its undo
			// and redo take the box along. A choice that coloured nothing
			// (no step) is the box's alone: an earlier step's undo leaves it.
			GAction* step = history ? history->getUndoAction () : nullptr;
			if (step == lastStep)
				step = nullptr;
			// The new step gets its reference before the old one is dropped. Holding it keeps the
			// pointer valid for the comparisons in updateFrom, even if the history lets the step
			// go.
			if (step)
				step->addRef ();
			if (choiceStep)
				choiceStep->release ();
			choiceStep = step;
			colorBeforeChoice = before;
			chosenColor = index;
			return 1;
		}
		if (tag == kSetupTag)
		{
			// The index is taken before the dialog because the dialog may change the colour stored
			// there. Looking it up afterwards by the old value could miss, while showing the same
			// index again picks up the edited colour.
			const int32 before = currentIndex ();
			runSetup (int32 (message->getInt ("Index")));
			showColor (before);
			return 1;
		}
		return FController::handleControllerMessage (message);
	}
	if (message->hasId ("ColorCell Selected"))
	{
		const int32 current = currentIndex ();
		if (message->getInt ("Dbl Click") != 0)
		{
			// A double click is turned into the setup entry's own message, so both ways in share
			// one path, including showing the colour again afterwards.
			auto open = adoptPtr (new FMessage ("MenuSelect"));
			open->setInt ("Tag", kSetupTag);
			open->setInt ("Index", current);
			handleControllerMessage (open.get ());
			return 1;
		}
		UPoint where;
		if (auto* point = dynamic_cast<UPoint*> (static_cast<FObject*> (message->getObject ("where"))))
			where = UPoint (point->x, point->y);
		where.x += 1;
		where.y += 4;
		auto* cell = dynamic_cast<UColorCell*> (static_cast<FObject*> (message->getObject ("ColorCell")));
		if (cell && colorSet)
		{
			const int32 chosen = UColorSetView::chooseColor (colorSet, colorMenuDefaultColor (), where, cell,
			                                                 current + 1, 21, 20);
			if (chosen != current + 1)
				showColor (chosen);
		}
		return 1;
	}
	return FController::handleControllerMessage (message);
}

void PColorMenuController::followHistory (GActionProcessor* processor)
{
	// getEventColorMenu calls this at every request; leaving early for the same processor keeps
	// the remembered step, which would otherwise be lost each time.
	if (processor == history)
		return;
	if (history)
	{
		history->removeDependent (this);
		std::exchange (history, nullptr)->release ();
	}
	// A step belongs to the history it was made in, so it is dropped together with it.
	if (choiceStep)
		std::exchange (choiceStep, nullptr)->release ();
	if (processor)
	{
		processor->addRef ();
		processor->addDependent (this);
		history = processor;
	}
}

void PColorMenuController::updateFrom (CmObject* sender, int32 message)
{
	// The null test matters: without a followed history, a null sender would otherwise compare
	// equal to it.
	if (sender && sender == history)
	{
		// After an undo the undone step is the next one to redo, and after a redo it is the next
		// one to undo. Comparing that step with the remembered one ignores the undo of any other
		// step.
		if (choiceStep && message == GHistoryChange::kUndone && history->getRedoAction () == choiceStep)
			showColor (colorBeforeChoice);
		else if (choiceStep && message == GHistoryChange::kRedone && history->getUndoAction () == choiceStep)
			showColor (chosenColor);
		return;
	}
	if (sender && sender == colorSet && menuValue)
	{
		UMenu* menu = menuValue->getMenu ();
		if (menu)
		{
			// The same menu object is refilled, so pointers to it stay good. The range is updated
			// after the items are in, and only then are listeners told.
			menu->removeAll ();
			buildMenu (*menu);
			menuValue->updateRange ();
			menuValue->notifyChanged ();
		}
		return;
	}
	FController::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// PEventColorSetupController
//------------------------------------------------------------------------
PEventColorSetupController::PEventColorSetupController (UColorSet* basicSet, UColorSet* customSet,
                                                        const char8* templateName)
: UColorSetupController (basicSet, customSet, templateName)
{
}

PEventColorSetupController::~PEventColorSetupController ()
{
	// Commands that were never requested are still null and are skipped.
	for (UValue*& command : commands)
		if (command)
			std::exchange (command, nullptr)->release ();
}

UValue* PEventColorSetupController::findValue (const char8* name)
{
	static constexpr const char8* kNames[] = {"saveCurrentInAppDefaults", "loadAppDefaultsToCurrent",
	                                          "resetCurrentToFactory"};
	// Names, tags and the commands array share one index, so an entry must keep the same position
	// in all three.
	static constexpr int32 kTags[] = {kSaveTag, kLoadTag, kResetTag};
	const std::string key (name ? name : "");
	for (int32 i = 0; i < 3; i++)
		if (key == kNames[i])
		{
			if (!commands[i])
			{
				commands[i] = new UIntValue (0, 1);
				commands[i]->setTarget (this, kTags[i], false);
			}
			return commands[i];
		}
	return UColorSetupController::findValue (name);
}

void PEventColorSetupController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = dynamic_cast<UValue*> (sender);
	UColorSet* working = getWorkingSet ();
	// Only a nonzero value counts as a press. Other senders and tags match no branch and simply
	// reach the base below.
	if (value && value->getValue () != 0 && working)
	{
		const int32 tag = value->getTag ();
		if (tag == kResetTag)
		{
			// Changes are held back while the set is emptied and refilled, so listeners do not
			// react to the empty state in between.
			working->deferChanges (true);
			working->removeAll ();
			fillWithFactoryEventColors (*working);
			working->storeAsDefault ();
			working->deferChanges (false);
		}
		else if (tag == kLoadTag)
		{
			// Looks without creating the group. If nothing is stored, or the stored set is empty,
			// the working copy stays as it was.
			FDefaults* group = FDefaultPool::instance ().findGroup (PColorController::kSettingsGroup, 0, false);
			CmObject* stored = group ? group->getObject (PColorController::kEventColors, "UColorSet") : nullptr;
			if (auto* set = dynamic_cast<UColorSet*> (stored); set && set->count () > 0)
			{
				working->deferChanges (true);
				working->removeAll ();
				for (int32 i = 0; i < set->count (); i++)
					working->addColor (set->getColorName (i), set->getColor (i));
				working->deferChanges (false);
			}
		}
		else if (tag == kSaveTag)
		{
			// Here the group is created when missing. A copy is stored, so later edits in the
			// dialog do not reach the saved colours.
			if (FDefaults* group = FDefaultPool::instance ().findGroup (PColorController::kSettingsGroup, 0, true))
				group->setObject (PColorController::kEventColors, new UColorSet (*working));
		}
	}
	UColorSetupController::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// getEventColorMenu
//------------------------------------------------------------------------
UValue* getEventColorMenu (IController* holder, MRoot* root)
{
	if (!holder)
		return nullptr;
	auto* menu = dynamic_cast<PColorMenuController*> (static_cast<FObject*> (
	    dynamic_cast<CmObject*> (holder->getObject ("PColorMenuController"))));
	if (!menu)
	{
		UColorSet* set = getEventColorSet (root);
		if (!set)
			return nullptr;
		menu = new PColorMenuController (set);
		holder->setObject (static_cast<IController*> (menu), "PColorMenuController", true);
	}
	// Done for a reused controller as well, since the root passed in may have another history or
	// be null.
	menu->followHistory (root ? root->getActionProcessor () : nullptr);
	return menu->findValue ("colorMenu");
}
