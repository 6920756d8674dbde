// Text views: sizing to the text, following a value, the editing style and
// the skin element.
#include "ui/controls/utextview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/graphics/uformatstring.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/texteditor/utexteditorview.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Counts the redraws the view asks for.
class CountingTextView : public UTextView
{
public:
	using UTextView::UTextView;
	int32 invalidations = 0;
	bool invalidateRect (const URect& area) override
	{
		invalidations++;
		return UTextView::invalidateRect (area);
	}
};

class TextViewTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (100, 100, 1700, 700), 0, u"Texts"));

	void SetUp () override { window->open (); }
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	static int32 lineHeight (const UTextView& view)
	{
		UFormatString layout (u"X", URect (0, 0, 100000, 10), view.getFont ());
		return layout.getLineHeight ();
	}
};

// A value owner for skins.
class TextViewValueOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (TextViewValueOwner, FController)
	IPtr<UStringValue> text = adoptPtr (new UStringValue (u"bound text"));
	UValue* findValue (const char8* name) override { return std::string (name) == "Info" ? text.get () : nullptr; }
};
DEFINE_ABSTRACT_FCLASS (TextViewValueOwner, &FController::metaClass, 1);

} // namespace

TEST_F (TextViewTest, AutoSizeWrapsAtTheMaximumWidthAndKeepsTheLeastSize)
{
	const char16* text = u"Recording armed on eight tracks at 96 kHz with 24 bits, pre-roll two bars, "
	                     u"count-in one bar, punch in at bar 17 and punch out at bar 33\nSecond paragraph";
	auto* natural = new UTextView (URect (10, 10, 50, 20), text, UTextView::kLeft | UTextView::kAutoSize, nullptr, -1);
	window->addView (natural);
	const int32 line = lineHeight (*natural);
	const int32 naturalWidth = natural->getFrame ().getWidth ();
	EXPECT_GT (naturalWidth, 600);
	EXPECT_EQ (natural->getFrame ().getHeight (), 2 * line) << "one line per paragraph";
	EXPECT_EQ (natural->getFrame ().left, 10);

	const int32 wrap = naturalWidth * 2 / 3;
	auto* wrapped = new UTextView (URect (10, 100, 50, 120), text, UTextView::kLeft | UTextView::kAutoSize, nullptr, wrap);
	window->addView (wrapped);
	EXPECT_LE (wrapped->getFrame ().getWidth (), wrap);
	EXPECT_GE (wrapped->getFrame ().getHeight (), 3 * line);

	// Never below the construction size; a new font sizes again.
	auto* small = new UTextView (URect (0, 300, 400, 400), u"Overdub", UTextView::kAutoSize, nullptr, -1);
	window->addView (small);
	EXPECT_EQ (small->getFrame (), URect (0, 300, 400, 400));
	UFont big = small->getFont ();
	big.setSize (big.getSize () * 10);
	small->setFont (big);
	EXPECT_GT (small->getFrame ().getWidth (), 400);

	// A narrower frame takes the height the text needs at that width.
	natural->setFrame (URect (10, 10, 10 + wrap, 20), false);
	EXPECT_EQ (natural->getFrame ().getHeight (), wrapped->getFrame ().getHeight ());
}

TEST_F (TextViewTest, FollowsItsValueAndRedrawsOnlyForANewText)
{
	auto value = adoptPtr (new UStringValue (u"Take 1"));
	auto* view = new CountingTextView (URect (0, 0, 200, 40), u"ignored", UTextView::kLeft, value.get (), -1);
	window->addView (view);
	EXPECT_EQ (view->getName (), ConstString (u"Take 1"));
	view->invalidations = 0;
	view->setName (u"Take 1");
	EXPECT_EQ (view->invalidations, 0);
	value->setText (ConstString (u"Take 2"));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (view->getName (), ConstString (u"Take 2"));
	EXPECT_EQ (view->invalidations, 1);

	// A copy follows the same value; the original going leaves it alone.
	auto copy = IPtr<UTextView>::adopt (view->clone ());
	window->removeView (view);
	view->release ();
	value->setText (ConstString (u"Take 3"));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (copy->getName (), ConstString (u"Take 3"));
	EXPECT_EQ (copy->getValue (), value.get ());
}

TEST_F (TextViewTest, EditStyleOffersCopyAndEditsTheShownTextOnly)
{
	auto menuItems = [] (UTextView& view) {
		auto menu = adoptPtr (new UMenu);
		auto message = adoptPtr (new FMessage ("ContextMenu"));
		message->setObject ("Menu", menu.get (), false);
		const int32 answer = view.handleMessage (message.get ());
		return std::make_pair (answer, menu->countItems ());
	};
	auto value = adoptPtr (new UStringValue (u"Bass DI"));
	auto* plain = new UTextView (URect (0, 0, 200, 40), nullptr, 0, value.get (), -1);
	auto* editable = new UTextView (URect (0, 50, 300, 150), nullptr, UTextView::kEdit, value.get (), -1);
	window->addView (plain);
	window->addView (editable);

	// Without "edit": no Copy, and a click opens no dialog.
	EXPECT_EQ (menuItems (*plain), std::make_pair (0, 0));
	plain->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (scope.platform ().getModalDepth (), 0);

	EXPECT_EQ (menuItems (*editable), std::make_pair (2, 1));
	auto select = adoptPtr (new FMessage ("MenuSelect"));
	select->setInt ("Tag", 1);
	EXPECT_EQ (editable->handleMessage (select.get ()), 1);
	auto data = IPtr<IDataPackage>::adopt (UClipboard::getData ());
	ASSERT_TRUE (data);
	String copied;
	ASSERT_TRUE (data->getText (copied));
	EXPECT_EQ (copied, ConstString (u"Bass DI"));

	// A click edits in a dialog: OK shows the edited text, the value keeps
	// its own; Cancel changes nothing.
	for (bool ok : {true, false})
	{
		int32 timer = 0;
		timer = scope.platform ().addTimer (20, [&] {
			auto* dialog = FCast<UTextEditorDialog> (UDesktop::instance ()->getFocusView ()
			                                             ? UDesktop::instance ()->getFocusView ()->getWindow ()
			                                             : nullptr);
			if (!dialog)
				return;
			scope.platform ().removeTimer (timer);
			UTextEditorView* editor = dialog->getEditor ();
			EXPECT_EQ (editor->getFont ().getSize (), editable->getFont ().getSize ());
			editor->setCursorPosition (7);
			for (char16 c : std::u16string (u" left"))
			{
				UKeyCode key;
				key.character = c;
				editor->onKeyDown (key);
			}
			auto pressed = adoptPtr (new UStringValue (u"x"));
			pressed->setTag (ok ? 1 : -1);
			dialog->updateFrom (pressed.get (), 1);
		});
		EXPECT_TRUE (editable->onMouseDown (UPoint (5, 5)));
		EXPECT_EQ (editable->getName (), ConstString (u"Bass DI left")) << ok;
	}
	EXPECT_EQ (value->getText (), ConstString (u"Bass DI"));
}

TEST_F (TextViewTest, SkinElementsBuildTextViewsAndEditors)
{
	UIWizard wizard;
	const std::string skin = R"(<skin><templates><template name="Texts" size="0,0,400,200">
	  <textview name="Info" title="unused" just="right bottom" style="fit-string" maxwidth="300" size="0,0,200,40"/>
	  <textview title="Plain" size="0,50,200,90"/>
	  <textview title="Centred" just="center" size="0,100,200,140"/>
	  <texteditor name="Info" style="wordwrap sync-on-focus" bgcolor="#FF0000" size="200,0,400,200"/>
	</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new TextViewValueOwner);
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Texts", owner.get ()));
	ASSERT_TRUE (view);
	ASSERT_EQ (view->countChildren (), 4);
	auto* bound = FCast<UTextView> (view->getChildAt (0));
	ASSERT_TRUE (bound);
	EXPECT_EQ (bound->getValue (), owner->text.get ());
	EXPECT_EQ (bound->getName (), ConstString (u"bound text"));
	EXPECT_EQ (bound->getFlags (), UTextView::kRight | UTextView::kBottom | UTextView::kFitString);
	EXPECT_EQ (bound->getMaxWidth (), 300);
	EXPECT_EQ (FCast<UTextView> (view->getChildAt (1))->getFlags (), UTextView::kLeft) << "no words: left";
	EXPECT_EQ (FCast<UTextView> (view->getChildAt (2))->getFlags (), 0) << "centred";
	auto* editor = FCast<UTextEditorView> (view->getChildAt (3));
	ASSERT_TRUE (editor);
	EXPECT_EQ (editor->getValue (), owner->text.get ());
	EXPECT_EQ (editor->getStyle (), (uint32)(UTextEditorView::kWordWrap | UTextEditorView::kSyncOnFocus));
	EXPECT_EQ (editor->getBackgroundColor ().getARGB (), 0xFFFF0000u);
}

// An editable text view's context menu offers "Copy", which can be chosen
// (unanswered, it showed dead) and copies the shown text.
TEST_F (TextViewTest, TheCopyItemCanBeChosenAndCopiesTheText)
{
	auto* view = new UTextView (URect (10, 10, 200, 30), u"Take 7", UTextView::kLeft | UTextView::kEdit, nullptr, -1);
	window->addView (view);
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto open = adoptPtr (new FMessage ("ContextMenu"));
	open->setObject ("Menu", menu.get (), false);
	EXPECT_EQ (view->handleMessage (open.get ()), 2);
	ASSERT_EQ (menu->countItems (), 1);
	EXPECT_TRUE (menu->getItem (0)->updateEnabled ());
	menu->getItem (0)->select ();
	auto data = IPtr<IDataPackage>::adopt (UClipboard::getData ());
	ASSERT_TRUE (data);
	String text;
	ASSERT_TRUE (data->getText (text));
	EXPECT_EQ (text, String (u"Take 7"));
}
