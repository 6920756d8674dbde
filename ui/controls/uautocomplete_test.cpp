#include "ui/controls/uautocomplete.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/istringmatcher.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/iautocomplete.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Candidates by name; remembers what it was told.
class CompletionTarget : public CmObject, public IAutoCompleteTarget
{
public:
	DECLARE_ABSTRACT_CMCLASS (CompletionTarget, CmObject)
	std::vector<IPtr<CmObject>> objects;
	std::vector<std::u16string> names;
	std::vector<CmObject*> chosen;
	int32 fills = 0;

	void add (const char16* name)
	{
		objects.push_back (adoptPtr (new CmObject));
		names.push_back (name);
	}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IAutoCompleteTarget::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IAutoCompleteTarget*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	void fillDescriptions (IObjectDescriptionList* list) override
	{
		fills++;
		for (size_t i = 0; i < names.size (); i++)
			list->add (static_cast<FObject*> (objects[i].get ()), names[i].c_str (), nullptr);
	}
	void selectObject (FUnknown* object) override
	{
		for (auto& candidate : objects)
			if (static_cast<FUnknown*> (static_cast<FObject*> (candidate.get ())) == object)
				chosen.push_back (candidate.get ());
	}
};
DEFINE_ABSTRACT_FCLASS (CompletionTarget, &CmObject::metaClass, 1);

constexpr uint32 kCompleteXKBackspace = 0xFF08, kCompleteXKReturn = 0xFF0D, kCompleteXKEscape = 0xFF1B,
                 kCompleteXKDown = 0xFF54;

struct AutoCompleteTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;
	IPtr<CompletionTarget> target = adoptPtr (new CompletionTarget);
	IPtr<UStringValue> value = adoptPtr (new UStringValue);
	UTextEdit* edit = nullptr;
	int32 clock = 0;

	void SetUp () override
	{
		UpdateHandler::instance ();
		for (const char16* name : {u"Piano", u"Grand Piano", u"Pad"})
			target->add (name);
		value->setTarget (target.get (), 1, false);
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
		value->setTarget (nullptr, 0, false);
	}
	// An edit on the value in a window at the height, editing.
	void open (int32 top = 100)
	{
		window = sharePtr (new uitest::TestWindow (URect (100, top, 500, top + 100), 0, u"Complete"));
		edit = new UTextEdit (URect (10, 10, 150, 30), 0, value.get (), nullptr);
		window->addView (edit);
		window->open ();
		UDesktop::instance ()->focusView (edit);
		run ();
		ASSERT_TRUE (edit->isEditing ());
	}
	void key (uint32 keysym, uint32 state = 0)
	{
		HeadlessKeyEvent k;
		k.keysym = keysym;
		k.state = state;
		scope.platform ().postKey (k, true, clock += 5);
		scope.platform ().postKey (k, false, clock += 5);
	}
	void type (const char* text)
	{
		for (const char* c = text; *c; c++)
			key (uint32 (uint8 (*c)));
	}
	void run ()
	{
		scope.platform ().advance (clock + 100);
		clock = 0;
	}
	std::vector<std::u16string> listed () const
	{
		std::vector<std::u16string> out;
		UAutoCompleteController* completion = UAutoCompleteController::current ();
		IStringMatchResultList* matches = completion ? completion->getMatches () : nullptr;
		for (int32 i = 0; matches && i < matches->count (); i++)
			out.push_back (matches->getDescription (i)->getName ());
		return out;
	}
	std::u16string fieldText () const
	{
		const auto* record = HeadlessServices::findTextEdit (edit);
		return record ? record->text : u"<none>";
	}
	bool popupOpen () const
	{
		UAutoCompleteController* completion = UAutoCompleteController::current ();
		return completion && completion->getPopup () && completion->getPopup ()->isOpen ();
	}
};

} // namespace

// Typing "pia" lists Piano (it begins with the letters, nothing marked) and
// Grand Piano (it contains them, marked), fits of equal value in the
// target's order, and not Pad; the candidates are gathered once. Down walks the list into the edit, Return
// takes the name: the target hears its object, the focus goes and with it
// the completion.
TEST_F (AutoCompleteTest, TypingListsTheFitsAndReturnTakesTheChosenOne)
{
	open ();
	type ("pia");
	run ();
	ASSERT_TRUE (popupOpen ());
	EXPECT_EQ (target->fills, 1);
	EXPECT_EQ (listed (), (std::vector<std::u16string>{u"Piano", u"Grand Piano"}));
	IStringMatchResultList* matches = UAutoCompleteController::current ()->getMatches ();
	const BitSet& marked = matches->getResult (1)->positions;
	EXPECT_TRUE (marked.test (6) && marked.test (7) && marked.test (8));
	EXPECT_EQ (marked.countSet (), 3);
	UMatrixView* list = UAutoCompleteController::current ()->getMatrix ();
	ASSERT_NE (list, nullptr);
	EXPECT_EQ (list->getRowCount (), 2);
	EXPECT_EQ (list->getFirstSelectedRow (), 0);

	// Below the edit, left-aligned, 20 pixels a row.
	const URect place = UAutoCompleteController::current ()->getPopup ()->getFrame ();
	UPoint corner (0, 0);
	edit->localToScreen (corner);
	EXPECT_EQ (place.left, corner.x);
	EXPECT_EQ (place.top, corner.y + edit->getHeight ());
	EXPECT_EQ (place.getHeight (), 40);

	key (kCompleteXKDown);
	run ();
	EXPECT_EQ (list->getFirstSelectedRow (), 1);
	EXPECT_EQ (fieldText (), u"Grand Piano");
	key (kCompleteXKReturn);
	run ();
	ASSERT_EQ (target->chosen.size (), 1u);
	EXPECT_EQ (target->chosen[0], target->objects[1].get ());
	EXPECT_EQ (UAutoCompleteController::current (), nullptr);
	EXPECT_FALSE (edit->isEditing ());
	String text;
	value->toString (text);
	EXPECT_EQ (text, String (u"Grand Piano"));
}

// Without a fit by beginning or containing only the best loose fits stay;
// clearing the text closes the popup; Esc ends the completion and still
// ends the edit; Shift+Down is left to the edit.
TEST_F (AutoCompleteTest, LooseFitsClearingAndEscape)
{
	open ();
	type ("Pian");
	run ();
	EXPECT_EQ (listed ().size (), 2u);
	key (kCompleteXKDown, kNativeShift);
	run ();
	EXPECT_EQ (UAutoCompleteController::current ()->getMatrix ()->getFirstSelectedRow (), 0) << "Shift: not the list's";
	for (int i = 0; i < 4; i++)
		key (kCompleteXKBackspace);
	run ();
	EXPECT_FALSE (popupOpen ()) << "an empty text closes the list";
	ASSERT_NE (UAutoCompleteController::current (), nullptr);

	type ("Pdda");
	run ();
	EXPECT_EQ (listed (), (std::vector<std::u16string>{u"Pad"})) << "only the closest loose fit";

	key (kCompleteXKEscape);
	run ();
	EXPECT_EQ (UAutoCompleteController::current (), nullptr);
	EXPECT_FALSE (edit->isEditing ()) << "the edit still handles Escape";
	EXPECT_TRUE (target->chosen.empty ());
}

// Return without a list is the edit's; a value without a completion target
// never starts one; an edit in the lower third of the screen lists above
// itself; the wheel over the edit goes to the list.
TEST_F (AutoCompleteTest, ReturnWithoutListNoTargetAndPlacementAbove)
{
	open ();
	type ("zzz");
	run ();
	EXPECT_FALSE (popupOpen ());
	key (kCompleteXKReturn);
	run ();
	EXPECT_FALSE (edit->isEditing ()) << "Return committed the edit";
	EXPECT_TRUE (target->chosen.empty ());
	window->doClose ();
	window = nullptr;

	value->setTarget (nullptr, 0, false);
	open ();
	type ("pia");
	run ();
	EXPECT_EQ (UAutoCompleteController::current (), nullptr);
	window->doClose ();
	window = nullptr;

	value->setTarget (target.get (), 1, false);
	open (900);
	type ("pa");
	run ();
	ASSERT_TRUE (popupOpen ());
	const URect place = UAutoCompleteController::current ()->getPopup ()->getFrame ();
	UPoint corner (0, 0);
	edit->localToScreen (corner);
	EXPECT_EQ (place.bottom, corner.y) << "above the edit";

	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setInt ("Axis", 1);
	wheel->setFloat ("Distance", -1);
	EXPECT_EQ (UAutoCompleteController::onEditWheel (edit, wheel.get ()),
	           UAutoCompleteController::current ()->getMatrix ()->handleMessage (wheel.get ()) == 1);
}

// Hovering a row selects it, a press in the list takes the selected one;
// the second column is sized for the matches' detail texts.
TEST_F (AutoCompleteTest, HoverSelectsAndAClickTakesTheRow)
{
	open ();
	type ("an");
	run ();
	ASSERT_TRUE (popupOpen ());
	UMatrixView* list = UAutoCompleteController::current ()->getMatrix ();
	ASSERT_EQ (list->getRowCount (), 2);
	UMatrixDef* rows = list->getDefinition ();
	EXPECT_TRUE (rows->hoverCell (0, 1));
	EXPECT_EQ (list->getFirstSelectedRow (), 1);
	EXPECT_FALSE (rows->hoverCell (0, 5)) << "no such row";
	EXPECT_EQ (list->getColumns ()->columnAt (1)->getWidth (), 0) << "no detail texts";
	EXPECT_TRUE (rows->handleMouseDown (UPoint (5, 25)));
	run ();
	ASSERT_EQ (target->chosen.size (), 1u);
	EXPECT_EQ (target->chosen[0], target->objects[1].get ()) << "Grand Piano";
	EXPECT_EQ (UAutoCompleteController::current (), nullptr);
}
