/*
 * Sends clicks, wheel messages and draws to the strip's menu controls with no screen behind them,
 * and checks what reaches their values. The rig plays the user: a test sets an item index, a click
 * opens the popup, and the handler records the items before it hands the chosen one back to the
 * control. Beyond picking, the tests follow the effect-type menu's dimming through the states of a
 * live insert slot, and the text and tip of the bus fields.
 */
#include "editors/mixerstrip/kpxmenucontrols.h"

#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/testsupport/slottestdevice.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uview.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

/** The headless platform with a controller and a parent view; popups are
 * answered by the item at an index (-1 dismisses), and what they showed
 * is kept. */
struct MenuControlRig
{
	// Declared first, so it is built before the controller and the views and torn down after them.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UView> parent = adoptPtr (new UView (URect (0, 0, 300, 200)));
	// Static because the popup handler captures nothing and so has no rig to reach them through.
	// The two lists change only when a popup opens; after a click that opens none they still hold
	// the previous popup's items.
	static inline int32 answer = -1;
	static inline std::vector<std::string> titles;
	static inline std::vector<bool> checked;

	MenuControlRig ()
	{
		// The index outlives each rig, so a test that sets none would otherwise start with the
		// last test's choice.
		answer = -1;
		HeadlessServices::setMenuPopupHandler ([] (UMenu* menu, const Point&) -> UMenuItem* {
			titles.clear ();
			checked.clear ();
			for (int32 i = 0; i < menu->countItems (); ++i)
			{
				titles.emplace_back (String (menu->getItem (i)->getTitle ()).text8 ());
				checked.push_back (menu->getItem (i)->isChecked ());
			}
			// A set index is not compared with the item count, so a test must name an item that
			// its menu has.
			return answer >= 0 ? menu->getItem (answer) : nullptr;
		});
	}
	~MenuControlRig () { HeadlessServices::setMenuPopupHandler (nullptr); }
	template <class Control> Control* add (Control* control)
	{
		parent->addView (control);
		return control;
	}
};

} // namespace

TEST (MenuControls, APlainMenuOffersTheRangeAndTheWheelStepsNothing)
{
	MenuControlRig rig;
	auto value = adoptPtr (new UIntValue (0, 3));
	value->setValue (1);
	auto* control = rig.add (new KPXMenuControl (URect (0, 0, 80, 18), value.get (), nullptr, UPoint (), 0, -1));
	const int32 before = HeadlessServices::countMenuPopups ();
	// The range 0 to 3 gives four items whose index equals their value, so answering 2 must store
	// 2. The check marks are recorded before the pick, so the mark sits on the old value 1.
	MenuControlRig::answer = 2;
	EXPECT_TRUE (control->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 1);
	EXPECT_EQ (MenuControlRig::titles, (std::vector<std::string>{"0", "1", "2", "3"}));
	EXPECT_EQ (MenuControlRig::checked, (std::vector<bool>{false, true, false, false}));
	EXPECT_EQ (value->getValue (), 2);
	MenuControlRig::answer = -1;
	control->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (value->getValue (), 2) << "dismissed";

	auto wheel = adoptPtr (new FMessage ("Wheel"));
	EXPECT_EQ (control->handleMessage (wheel.get ()), 1);
	EXPECT_EQ (value->getValue (), 2);
	EXPECT_FALSE (control->canProvideValue ());
	// Text at the minimum only when shown there.
	value->setValue (0);
	EXPECT_EQ (control->getShownText (), String ("0"));
	control->setShowAtMinimum (false);
	EXPECT_TRUE (control->getShownText ().isEmpty ());
	// At 3 the rule for the minimum no longer applies, so the empty text below comes from the
	// hiding alone.
	control->setTextHidden (true);
	value->setValue (3);
	EXPECT_TRUE (control->getShownText ().isEmpty ());
}

TEST (MenuControls, AnEffectTypeMenuRaisesItsMaximumAndEmptiesItsMenu)
{
	MenuControlRig rig;
	auto menu = adoptPtr (new UMenu);
	auto menuValue = adoptPtr (new UMenuValue (menu.get (), 1));
	auto* fxMenu = rig.add (new KpxFxTypeMenu (URect (0, 0, 80, 18), menuValue.get (), nullptr, UPoint (), 0, -1, false));
	menu->appendItem (u"No Effect", 0, nullptr);
	menu->appendItem (u"Channel EQ", 40, nullptr);
	// The maximum starts below the second item's 40, so the 40 read back after the click shows
	// that the control raised it to fit the chosen item.
	menuValue->setMax (9);
	MenuControlRig::answer = 1;
	EXPECT_TRUE (fxMenu->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (menuValue->getMax (), 40);
	EXPECT_EQ (menuValue->getValue (), 40);
	EXPECT_EQ (menu->countItems (), 0) << "rebuilt before the next popup";
	// A disabled value takes the click and pops up nothing.
	menuValue->setEnabled (false);
	const int32 before = HeadlessServices::countMenuPopups ();
	EXPECT_TRUE (fxMenu->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before);
	// Without a menu value the click is not handled.
	auto plain = adoptPtr (new UIntValue (0, 3));
	// The last constructor argument differs between the two controls, true here and false above,
	// and getShowAtMinimum gives it back.
	auto* other = rig.add (new KpxFxTypeMenu (URect (0, 20, 80, 38), plain.get (), nullptr, UPoint (), 0, -1, true));
	EXPECT_FALSE (other->onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (other->getShowAtMinimum ());
	EXPECT_FALSE (fxMenu->getShowAtMinimum ());
}

// An insert's effect-type menu in the strip dims its text while the insert
// is bypassed, switched off or the slot disabled (deactivated), and comes
// back with it; an emptied slot reads as any other. A menu on a value of no
// slot never dims.
TEST (MenuControls, AnInsertsMenuDimsWhileBypassedOrDeactivated)
{
	MenuControlRig rig;
	// The slot's effect-type value comes from this hook and its plug-in from the class factory, so
	// both are set before the folder and its slots are built.
	KpxSlotMenus menus;
	menus.makeEffectType = [] (int32) { return new UMenuValue (nullptr, 0); };
	const KpxSlotMenus menusBefore = setKpxSlotMenus (menus);
	const KpxSlotClassFactory factoryBefore = setKpxSlotClassFactory (&EngineTest::makeSlotTestDevice);
	// Declared outside the block because the control outlives the folder: it is asked once more
	// after the slot has gone.
	KpxFxTypeMenu* fxMenu = nullptr;
	{
		auto folder = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Inserts", 8, 6, ASlotFolder::kPluginSlots));
		auto* slot = FCast<APluginSlot> (folder->getSlot (0));
		ASSERT_TRUE (slot && slot->getEffectTypeValue ());
		ASSERT_TRUE (slot->loadPluginClass (FUID (0x1234, 0x5678, 0x9ABC, 0xDEF0), true, false, true));
		fxMenu = rig.add (new KpxFxTypeMenu (URect (0, 0, 108, 20), slot->getValueByPath ("effectType"),
		                                           nullptr, UPoint (), 0, -1, true));
		EXPECT_EQ (fxMenu->getSlot (), slot);
		EXPECT_FALSE (fxMenu->isDimmed ()) << "on and active";
		slot->setBypass (true);
		EXPECT_TRUE (fxMenu->isDimmed ()) << "bypassed";
		// Each cause is undone before the next is tried, so every dimming here has a single
		// reason.
		slot->setBypass (false);
		EXPECT_FALSE (fxMenu->isDimmed ());
		slot->setDeactivated (true, false, false);
		EXPECT_TRUE (fxMenu->isDimmed ()) << "deactivated";
		slot->setDeactivated (false, false, false);
		EXPECT_FALSE (fxMenu->isDimmed ());
		UValue* on = slot->getParameterValue (APluginSlot::kOnTag);
		ASSERT_TRUE (on && on->getValue () != 0);
		on->setValueAndNotify (0);
		EXPECT_TRUE (fxMenu->isDimmed ()) << "switched off (its editor's On), as the inserts' list says";
		on->setValueAndNotify (1);
		EXPECT_FALSE (fxMenu->isDimmed ());
		// The bypass stays on while the plug-in goes, so the text can only come back because the
		// slot is empty.
		slot->setBypass (true);
		slot->removePlugin ();
		EXPECT_FALSE (fxMenu->isDimmed ()) << "an empty slot reads as any, its bypass kept";
	}
	EXPECT_FALSE (fxMenu->isDimmed ()) << "the slot gone: its states let go of";
	auto plain = adoptPtr (new UMenuValue (nullptr, 0));
	auto* free = rig.add (new KpxFxTypeMenu (URect (0, 30, 108, 50), plain.get (), nullptr, UPoint (), 0, -1, true));
	EXPECT_EQ (free->getSlot (), nullptr);
	EXPECT_FALSE (free->isDimmed ());
	// Both setters return the hook they replace; putting the earlier ones back keeps later tests
	// from getting this test's menus and device.
	setKpxSlotClassFactory (factoryBefore);
	setKpxSlotMenus (menusBefore);
}

TEST (MenuControls, ASendsBusMenuShowsNoTextWithoutADestination)
{
	MenuControlRig rig;
	const struct
	{
		int32 code;
		bool shownAtMinimum;
	} cases[] = {{KPXBusValue::kSendTarget, false}, {KPXBusValue::kTrackInput, true}, {KPXBusValue::kTrackOutput, true}};
	for (const auto& c : cases)
	{
		auto bus = adoptPtr (new KPXBusValue);
		bus->init (c.code, nullptr);
		// The three controls are built alike apart from their value, so the difference in
		// getShowAtMinimum can only come from the code given to init.
		auto* control = rig.add (new KPXChannelBusMenuControl (URect (0, 0, 80, 18), bus.get (), nullptr, UPoint (), 0,
		                                                        -1, false));
		EXPECT_EQ (control->getShowAtMinimum (), c.shownAtMinimum) << c.code;
		EXPECT_EQ (control->getBusValue (), bus.get ());
		// Command-clicking without a bus on the other end opens the menu (a
		// value without a mixer may have nothing to offer: no popup then).
		auto offered = adoptPtr (new UMenu);
		// A second menu filled by the same value tells in advance whether there is anything to
		// show: the count must rise by one with items and stay put without.
		bus->buildMenu (offered.get (), -1, true);
		rig.controller.setModifiers (0x4);
		const int32 before = HeadlessServices::countMenuPopups ();
		EXPECT_TRUE (control->onMouseDown (UPoint (5, 5)));
		EXPECT_EQ (HeadlessServices::countMenuPopups (), before + (offered->countItems () > 0 ? 1 : 0));
		rig.controller.setModifiers (0);
		auto wheel = adoptPtr (new FMessage ("Wheel"));
		EXPECT_EQ (control->handleMessage (wheel.get ()), 1);
		// The bus value is let go when the round ends, so its control leaves the parent first, and
		// the reference that remains after removeView is released.
		rig.parent->removeView (control);
		control->release ();
	}
}

// An output field too narrow for its text ("Not Connected" in the
// overview's 56 pixels) tells the whole text in its tip, before the
// field's own tip; a text drawn whole adds nothing and, without a tip of
// its own, the field has none.
TEST (MenuControls, ABusFieldCutShortTellsItsWholeTextInItsTip)
{
	MenuControlRig rig;
	// Six units a character make the fit countable: "Not Connected" has 13 characters and needs 78
	// units in a field of 56, "Not Conn." has 9 and needs 54, "Out 1" needs 30.
	struct SixUnitDevice : uitest::RecordingDrawDevice
	{
		int32 getStringWidth (const char16* text) override { return 6 * int32 (std::u16string_view (text).size ()); }
		int32 getUnitWidths (const char16*, double*) override { return -1; }
	};
	auto device = adoptPtr (new SixUnitDevice);
	uitest::TestWindowView window (URect (0, 0, 300, 200));
	window.setDrawDevice (device.get ());
	window.addView (rig.parent.get ());
	const struct
	{
		const char16* text;
		const char16* ownTip;
		bool cut;
		const char8* tip;
		const char8* shown;
	} cases[] = {
	    {u"Not Connected", u"", true, "Not Connected", "Not Conn."},
	    {u"Not Connected", u"Output", true, "Not Connected - Output", "Not Conn."},
	    {u"Out 1", u"", false, "", "Out 1"},
	    {u"Out 1", u"Output", false, "Output", "Out 1"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (String (c.text).text8 ());
		const char16* const table[] = {c.text, nullptr};
		auto value = adoptPtr (new UStringListValue (table));
		value->setValue (0);
		auto* control = rig.add (new KPXChannelBusMenuControl (URect (0, 0, 56, 20), value.get (), nullptr, UPoint (), 0,
		                                                        -1, true));
		control->setTooltip (c.ownTip);
		// Drops what was recorded before, so the calls taken after the draw are this field's
		// alone.
		device->take ();
		control->draw (URect (0, 0, 56, 20));
		const std::vector<std::string> calls = device->take ();
		EXPECT_TRUE (std::any_of (calls.begin (), calls.end (),
		                          [&] (const std::string& call) { return call.find (c.shown) != std::string::npos; }))
		    << ::testing::PrintToString (calls);
		EXPECT_EQ (!control->getCutText ().isEmpty (), c.cut) << String (control->getCutText ()).text8 ();
		EXPECT_EQ (control->hasTooltip (), *c.tip != 0);
		String tip;
		control->getTooltip (tip, UPoint (5, 5));
		// EXPECT_STREQ tells a null pointer from an empty text, so a null text8 is turned into ""
		// before the comparison.
		EXPECT_STREQ (tip.text8 () ? tip.text8 () : "", c.tip);
		rig.parent->removeView (control);
		control->release ();
	}
	// The rig owns the parent and outlives the window, which was declared later, so the parent is
	// taken out before the window goes.
	window.removeView (rig.parent.get ());
	window.setDrawDevice (nullptr);
}
