// The edit unit controller and the time edit controller keep one set of
// contexts in step: the context list's index follows its context through
// removals and insertions, titles name the contexts, the time edit
// controller holds every unit's contexts with the primary one first, and
// its switches, commands and settings group act as an editor window's.
#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "editors/eventedit/meditsettings.h"
#include "framework/preferences/gpreference.h"
#include "ui/app/uitestsupport.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "values/uvalue.h"
#include "values/uvalueproxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace commandtest;

namespace {

int32 unitRefs (MEditContext* context)
{
	context->addRef ();
	return (int32)context->release ();
}

/** Contexts on tracks named A to G, held by the test. */
struct NamedContexts
{
	Project& p;
	std::map<char, IPtr<MEditContext>> byName;
	explicit NamedContexts (Project& p) : p (p)
	{
		byName['A'] = p.context (p.trackA);
		byName['B'] = p.context (p.trackB);
		for (char name = 'C'; name <= 'G'; name++)
		{
			const char16 text[2] = {char16 (name), 0};
			byName[name] = p.context (p.addTrack (text));
		}
	}
	MEditContext* operator[] (char name) { return byName[name].get (); }
};

int32 commandAnswer (MTimeEditController& edit, const char8* name, bool perform)
{
	auto action = adoptPtr (new GAction ("Edit", name));
	auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
	message->setObject ("Action", action.get (), false);
	return edit.handleControllerMessage (message.get ());
}

} // namespace

// Every constructor counts its contexts; the context list's index keeps its
// context current through removals before it and insertions in front of it.
TEST (MEditUnitController, TheContextListFollowsItsContext)
{
	Project p;
	NamedContexts c (p);
	const int32 before = unitRefs (c['A']);
	{
		MEditUnitController unit;
		EXPECT_TRUE (unit.addContext (c['A']));
		EXPECT_FALSE (unit.addContext (c['A'])) << "held already";
		EXPECT_EQ (unitRefs (c['A']), before + 1) << "the default constructor counts too";
		CmArray list;
		list.add (c['B']);
		list.add (c['C']);
		MEditUnitController fromList (list);
		EXPECT_EQ (fromList.countContexts (), 2);
	}
	EXPECT_EQ (unitRefs (c['A']), before);

	struct Case
	{
		const char* what;
		char op; // r remove, i insert X at the index
		char target;
		int32 index;
		int32 expected;
		const char* current;
	} cases[] = {
	    {"removing one before the current one moves the index back", 'r', 'A', 0, 1, "C"},
	    {"removing one after it leaves the index", 'r', 'D', 0, 2, "C"},
	    {"removing the current one keeps the index in range", 'r', 'C', 0, 2, "D"},
	    {"inserting in front of the current one moves it on", 'i', 'X', 2, 3, "C"},
	    {"inserting behind it leaves it", 'i', 'X', 3, 2, "C"},
	};
	for (const Case& k : cases)
	{
		SCOPED_TRACE (k.what);
		MEditUnitController unit;
		for (char name : std::string ("ABCD"))
			unit.addContext (c[name]);
		UValue* list = unit.findValue ("contextList");
		ASSERT_NE (list, nullptr);
		list->setValue (2); // C
		EXPECT_EQ (list->getMax (), 3);
		if (k.op == 'r')
			EXPECT_TRUE (unit.removeContext (c[k.target]));
		else
			EXPECT_TRUE (unit.insertContext (k.index, c['E']));
		EXPECT_EQ (list->getValue (), k.expected);
		String text;
		list->toString (text);
		EXPECT_EQ (String (text), String (k.current[0] == 'C' ? u"C" : u"D"));
	}
}

// A title names the current context, then up to five others in cyclic
// order after it.
TEST (MEditUnitController, TheTitleNamesTheCurrentContextThenFiveOthers)
{
	Project p;
	NamedContexts c (p);
	MEditUnitController three;
	for (char name : std::string ("ABC"))
		three.addContext (c[name]);
	String title;
	ASSERT_TRUE (three.getTitle (title));
	EXPECT_EQ (title, String (u"A (B, C)"));

	MEditUnitController seven;
	for (char name : std::string ("ABCDEFG"))
		seven.addContext (c[name]);
	ASSERT_TRUE (seven.getTitle (title));
	EXPECT_EQ (title, String (u"A (B, C, D, E, F ...)"));
	MEditUnitController none;
	EXPECT_FALSE (none.getTitle (title));
}

// The time edit controller holds every unit's contexts with the primary one
// first, answers the solo and active-part switches and names its settings.
TEST (MTimeEditController, KeepsTheUnitsContextsAndItsSwitches)
{
	Project p;
	NamedContexts c (p);
	auto edit = adoptPtr (new MTimeEditController);
	auto first = adoptPtr (new MEditUnitController (c['A']));
	first->addContext (c['B']);
	EXPECT_TRUE (edit->addUnitController (first.get ()));
	ASSERT_EQ (edit->countContexts (), 2);
	EXPECT_EQ (edit->getContext (0), c['A']) << "the primary context";
	EXPECT_EQ (edit->getRoot (), p.root.get ());

	EXPECT_TRUE (first->addContext (c['C']));
	EXPECT_EQ (edit->getContext (2), c['C']) << "a unit's new context reaches the controller";
	EXPECT_TRUE (edit->insertContext (c['D'], c['A']));
	EXPECT_EQ (edit->getContext (0), c['A']) << "in front of the primary context means at the end";
	EXPECT_EQ (edit->getContext (3), c['D']);
	EXPECT_TRUE (first->removeContext (c['B']));
	EXPECT_EQ (edit->countContexts (), 3);
	EXPECT_TRUE (edit->hasContextFor (c['C']));
	EXPECT_FALSE (edit->hasContextFor (c['B']));

	String name;
	int32 version = -1;
	auto second = adoptPtr (new MEditUnitController (c['E']));
	EXPECT_TRUE (edit->addUnitController (second.get ()));
	ASSERT_TRUE (edit->getSettingsName (name, version));
	EXPECT_EQ (name, String (u"MTimeEditController")) << "two edit units share the controller's group";
	EXPECT_EQ (version, 0);

	// "Solo" needs its switch; with it the project's edit solo follows.
	EXPECT_EQ (commandAnswer (*edit, "Solo", false), 0) << "no switch, not answered";
	ASSERT_NE (edit->findValue ("soloButton"), nullptr);
	EXPECT_EQ (commandAnswer (*edit, "Solo", true), 1);
	EXPECT_TRUE (p.root->isEditSolo ());
	EXPECT_EQ (commandAnswer (*edit, "Solo", true), 1);
	EXPECT_FALSE (p.root->isEditSolo ());

	EXPECT_EQ (commandAnswer (*edit, "Edit Active Part Only", true), 1);
	EXPECT_EQ (first->findValue ("editActiveOnly")->getValue (), 1) << "every unit takes the switch";
	EXPECT_EQ (second->findValue ("editActiveOnly")->getValue (), 1);

	auto compare = adoptPtr (new FMessage ("ModelCompare"));
	compare->setObject ("Model", c['C']->getContainer (), false);
	EXPECT_EQ (edit->handleControllerMessage (compare.get ()), 1);

	FDefaults settings;
	edit->storeSettings (settings);
	int32 stored = -1;
	EXPECT_TRUE (settings.getInt ("ActiveContext Only", stored));
	EXPECT_EQ (stored, 1);
	EXPECT_TRUE (edit->removeUnitController (second.get ()));
	EXPECT_TRUE (edit->removeUnitController (first.get ()));
	EXPECT_EQ (edit->countContexts (), 1) << "only the context added by hand stays";
}

// The start-up declares the controller's settings group and the three
// editing preferences, each mirroring its process-wide switch.
TEST (MTimeEditController, TheStartupDeclaresItsGroupAndTheEditingPreferences)
{
	uitest::HeadlessScope scope;
	GPreferenceManager manager;
	GPreferenceManager* previous = GPreferenceManager::install (&manager);
	FDefaultPool::instance ().removeGroup ("MTimeEditController", 0);
	EXPECT_TRUE (MTimeEditController::registerStartup ());
	FDefaults* group = FDefaultPool::instance ().findGroup ("MTimeEditController", 0, false);
	ASSERT_NE (group, nullptr);
	int32 activeOnly = -1;
	EXPECT_TRUE (group->getInt ("ActiveContext Only", activeOnly));
	EXPECT_EQ (activeOnly, 0);

	const struct
	{
		const char8* key;
		void (*set) (bool);
	} rows[] = {{"Delete Overlaps", &setDeleteOverlaps}, {"Link Editors", &setLinkEditors},
	            {"Part Name to Track", &setPartNameToTrack}};
	for (const auto& row : rows)
	{
		SCOPED_TRACE (row.key);
		auto* preference = dynamic_cast<GPreferenceValue*> (manager.findPreference ("PEventEdit", row.key));
		ASSERT_NE (preference, nullptr);
		row.set (true);
		EXPECT_EQ (preference->createEditorValue ()->getValue (), 1) << "the switch shows";
	}
	auto* overlaps = dynamic_cast<GPreferenceValue*> (manager.findPreference ("PEventEdit", "Delete Overlaps"));
	overlaps->getEditorValue ()->setValue (0);
	overlaps->apply ();
	EXPECT_FALSE (getDeleteOverlaps ()) << "applying the preference sets the switch";
	resetEditingSwitches ();
	FDefaultPool::instance ().removeGroup ("MTimeEditController", 0);
	GPreferenceManager::install (previous);
}

// The switches travel in window attributes only while a layout is stored or
// applied, and a switch that is off is never written.
TEST (MTimeEditController, SwitchesTravelOnlyInLayouts)
{
	Project p;
	auto context = p.context (p.trackA);
	const bool hadManager = UWindowManager::existing () != nullptr;
	auto edit = adoptPtr (new MTimeEditController);
	auto unit = adoptPtr (new MEditUnitController (context.get ()));
	edit->addUnitController (unit.get ());
	edit->findValue ("soloButton")->setValue (1);
	edit->findValue ("editActiveOnly")->setValue (1);
	edit->findValue ("showPartBorders")->setValue (0);

	FAttributes plain;
	edit->storeAttributes (plain);
	int64 value = 0;
	EXPECT_FALSE (plain.getInt64 ("Solo", value)) << "an ordinary store writes no switch";
	EXPECT_FALSE (plain.getInt64 ("EditActiveContextOnly", value));

	UWindowManager::instance ()->beginStateTransfer ();
	FAttributes layout;
	edit->storeAttributes (layout);
	EXPECT_TRUE (layout.getInt64 ("Solo", value) && value == 1);
	EXPECT_TRUE (layout.getInt64 ("EditActiveContextOnly", value) && value == 1);
	EXPECT_FALSE (layout.getInt64 ("ShowPartBorders", value)) << "off is never written";

	auto other = adoptPtr (new MTimeEditController);
	auto otherUnit = adoptPtr (new MEditUnitController (context.get ()));
	other->addUnitController (otherUnit.get ());
	other->findValue ("soloButton");
	other->loadAttributes (layout);
	EXPECT_EQ (other->findValue ("soloButton")->getValue (), 1);
	EXPECT_EQ (other->findValue ("editActiveOnly")->getValue (), 1);
	EXPECT_EQ (otherUnit->findValue ("editActiveOnly")->getValue (), 1) << "and reaches the unit";
	UWindowManager::instance ()->endStateTransfer ();
	edit->removeUnitController (unit.get ());
	other->removeUnitController (otherUnit.get ());
	if (!hadManager)
		UWindowManager::releaseInstance ();
}

// Contexts added to an open editor take their place in project order: by
// track, then by start on the same track.
TEST (MEditUnitController, AnInsertedContextGoesWhereTheProjectOrderPutsIt)
{
	Project p;
	NamedContexts c (p);
	MTimeEditController edit (p.root.get ());
	auto* unit = new MEditUnitController;
	ASSERT_TRUE (edit.addUnitController (unit));
	unit->release ();
	for (char name : {'A', 'C', 'E'})
		ASSERT_TRUE (unit->addContext (c[name]));
	const struct
	{
		char name;
		int32 index;
	} cases[] = {{'B', 1}, {'D', 2}, {'G', 3}};
	for (const auto& at : cases)
		EXPECT_EQ (unit->getInsertIndex (c[at.name]), at.index) << at.name;
	EXPECT_EQ (unit->getInsertIndex (nullptr), 3) << "none goes to the end";
	ASSERT_TRUE (unit->insertContext (unit->getInsertIndex (c['D']), c['D']));
	EXPECT_EQ (unit->getContextAt (2), c['D']);
	EXPECT_EQ (edit.getContext (2), c['D']) << "the owner's list keeps step";

	// Without a time view the cursor stays; the names the editor skins bind.
	TTime where;
	EXPECT_FALSE (unit->getPreferredPosition (where));
	EXPECT_EQ (edit.findValue ("autoScrollButton"), edit.getAutoScrollValue ());
	EXPECT_EQ (edit.findValue ("showInfoLine"), edit.getShowInfoValue (true));
	EXPECT_NE (edit.findValue ("snapOnOff"), nullptr);
	EXPECT_EQ (edit.findValue ("snapMode"), nullptr) << "no snapper of modes";
	// "contextList" follows the active unit's list.
	auto* second = new MEditUnitController;
	ASSERT_TRUE (edit.addUnitController (second));
	second->release ();
	ASSERT_TRUE (second->addContext (c['F']));
	edit.activateUnitController (unit); // the first unit may be active already
	ASSERT_EQ (edit.getActiveUnitController (), unit);
	auto* proxy = FCast<UValueProxy> (edit.findValue ("contextList"));
	ASSERT_NE (proxy, nullptr);
	EXPECT_EQ (proxy->getSourceValue (), unit->getContextListValue ());
	ASSERT_TRUE (edit.activateUnitController (second));
	EXPECT_EQ (proxy->getSourceValue (), second->getContextListValue ());

	// Without time views the data range is the scale's.
	TTime start, end, scaleStart, scaleEnd;
	ASSERT_TRUE (edit.getDataRange (start, end));
	ASSERT_TRUE (edit.getTimeRange (scaleStart, scaleEnd));
	EXPECT_DOUBLE_EQ (start.seconds (), scaleStart.seconds ());
	EXPECT_DOUBLE_EQ (end.seconds (), scaleEnd.seconds ());
	EXPECT_FALSE (edit.showContext (-1.)) << "nothing to show without a scroll view";
}
