#include "ui/views/ucommondialog.h"
#include "values/valueentry.h"

#include "core/fmessenger.h"
#include "core/fstring.h"

#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct CommonDialogScope : uitest::HeadlessScope
{
	UController controller {1};
	// A refusal's message (told beside the dialog) is closed with the test.
	~CommonDialogScope ()
	{
		FMessenger::instance ()->dispatchPending ();
		UDesktop* desktop = UDesktop::instance ();
		std::vector<UWindow*> messages;
		for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i); window && window->getWindowType () == UWindow::kPopupWindow)
				messages.push_back (window);
		for (UWindow* message : messages)
			message->doClose ();
		FMessenger::instance ()->dispatchPending ();
	}
};

/** Posts the keys (presses and releases) to arrive once a dialog runs. */
void commonDialogPostKeys (CommonDialogScope& scope, const std::vector<uint32>& keys)
{
	scope.postKeyPresses (keys);
}

} // namespace

// The number dialog answers the entered number on OK (the initial value kept
// within the range; the focused field steps it with the arrow keys) and 0
// when cancelled, saying so to a caller that asks.
TEST (CommonDialog, AsksForANumberWithinItsRange)
{
	CommonDialogScope scope;
	struct Case
	{
		int32 value, minimum, maximum;
		std::vector<uint32> keys;
		int32 answer;
		int32 told = 0; ///< refusals told
	} cases[] = {
	    {1, 1, 500, {0xFF0D}, 1},                          // Return confirms the initial value
	    {5, 0, 3, {0xFF0D}, 3},                            // the range applies to the initial value
	    {2, 1, 500, {0xFF1B}, 0},                          // Escape cancels
	    {1, 1, 500, {0xFF52, 0xFF52, 0xFF0D}, 3},          // Up steps the focused field
	    {500, 1, 500, {0xFF52, 0xFF0D}, 500},              // never past the maximum
	    {1, 1, 500, {0xFF08, '4', '2', 0xFF0D}, 42},       // typed into the field, Return confirms
	    // A typed number outside the range is refused and told; the dialog
	    // stays open with the value kept, a second Return confirms it.
	    {1, 1, 500, {0xFF08, '9', '9', '9', 0xFF0D, 0xFF0D}, 1, 1},
	    {4, 0, 30, {0xFF08, '9', '9', 0xFF0D, 0xFF08, '8', 0xFF0D}, 8, 1},
	    {1, 1, 500, {0xFF08, '7', 0xFF1B, 0xFF1B}, 0},     // Escape leaves the field, then cancels
	};
	for (const Case& c : cases)
	{
		commonDialogPostKeys (scope, c.keys);
		bool cancelled = false;
		const int32 toldBefore = ValueEntry::refusedEntriesTold ();
		EXPECT_EQ (UCommonDialog::askNumber (u"Add Audio Tracks", u"Number of audio tracks", c.value, c.minimum,
		                                     c.maximum, &cancelled),
		           c.answer)
		    << c.value << " " << c.keys.size ();
		EXPECT_EQ (ValueEntry::refusedEntriesTold () - toldBefore, c.told) << c.value << " " << c.keys.size ();
		EXPECT_EQ (cancelled, c.keys.back () == 0xFF1B) << c.value << " " << c.keys.size ();
	}
}

// The text dialogs answer the typed text on OK (the initial text kept when
// nothing is typed) and leave the result alone when cancelled; the password
// dialog's field holds the clear text though it shows it masked.
TEST (CommonDialog, AsksForATextOrPassword)
{
	CommonDialogScope scope;
	struct Case
	{
		bool password;
		const char16* initial;
		std::vector<uint32> keys;
		bool answer;
		const char16* text;
	} cases[] = {
	    {false, u"", {'h', 'i', 0xFF0D}, true, u"hi"},
	    {false, u"Take 1", {0xFF0D}, true, u"Take 1"},
	    {false, nullptr, {0xFF0D}, true, u""},
	    {false, u"Take 1", {0xFF1B}, false, u"unchanged"},
	    {true, u"", {'p', 'w', 0xFF0D}, true, u"pw"},
	    {true, u"secret", {0xFF0D}, true, u"secret"},
	    {true, u"", {'x', 0xFF1B, 0xFF1B}, false, u"unchanged"},
	};
	for (const Case& c : cases)
	{
		commonDialogPostKeys (scope, c.keys);
		String result (u"unchanged");
		const bool answer = c.password ? UCommonDialog::askPassword (u"Password", u"Password", c.initial, result)
		                               : UCommonDialog::askText (u"Rename", u"Name", c.initial, result);
		EXPECT_EQ (answer, c.answer) << c.password << " " << c.keys.size ();
		EXPECT_EQ (String (result), String (c.text)) << c.password << " " << c.keys.size ();
	}
}

// The name dialog answers the name trimmed and never a blank one: Return on
// a blank field is refused and told once, the dialog staying open with the
// name it had (or, for a blank proposal, for a name to be typed).
TEST (CommonDialog, AsksForANameNeverBlank)
{
	CommonDialogScope scope;
	struct Case
	{
		const char16* initial;
		std::vector<uint32> keys;
		bool answer;
		const char16* text;
		int32 told;
	} cases[] = {
	    {u"Vox", {0xFF0D}, true, u"Vox", 0},
	    {u"Vox", {0xFF08, ' ', 'B', 'V', ' ', 0xFF0D}, true, u"BV", 0},
	    {u"Vox", {0xFF08, 0xFF0D, 0xFF0D}, true, u"Vox", 1},
	    {u"Vox", {0xFF08, ' ', ' ', 0xFF0D, 0xFF1B, 0xFF1B}, false, u"unchanged", 1},
	    {u"", {0xFF0D, 'P', 'a', 'd', 0xFF0D}, true, u"Pad", 1},
	    {u"", {0xFF0D, 0xFF0D, 0xFF1B}, false, u"unchanged", 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (String (c.initial).text8 ());
		SCOPED_TRACE (c.keys.size ());
		commonDialogPostKeys (scope, c.keys);
		String result (u"unchanged");
		const int32 toldBefore = ValueEntry::refusedEntriesTold ();
		EXPECT_EQ (UCommonDialog::askName (u"Rename Track", u"Track name", c.initial, result, u"the track"), c.answer);
		EXPECT_EQ (String (result), String (c.text));
		EXPECT_EQ (ValueEntry::refusedEntriesTold () - toldBefore, c.told);
	}
}

// The plain text dialog can be widened up to 1000 pixels, never resized
// otherwise.
TEST (CommonDialog, PlainTextDialogWidensOnly)
{
	CommonDialogScope scope;
	URect limits, frame;
	const int32 timer = scope.platform ().addTimer (10, [&] {
		if (UWindow* dialog = UDesktop::instance ()->findWindowByType (UWindow::kModalDialog); dialog && frame.isEmpty ())
		{
			frame = dialog->getFrame ();
			dialog->getSizeLimits (limits);
		}
	});
	commonDialogPostKeys (scope, {0xFF0D});
	String result;
	EXPECT_TRUE (UCommonDialog::askText (u"Rename", u"Name", u"Take 1", result));
	scope.platform ().removeTimer (timer);
	ASSERT_FALSE (frame.isEmpty ());
	EXPECT_EQ (limits.left, frame.getWidth ());
	EXPECT_EQ (limits.right, 1000);
	EXPECT_EQ (limits.top, frame.getHeight ());
	EXPECT_EQ (limits.bottom, frame.getHeight ());
}

// The login dialog fills both results on OK from the initial texts and what
// is typed into the focused name field (its text selected as it gains the
// focus); cancelled, it leaves both alone.
TEST (CommonDialog, AsksForALogin)
{
	CommonDialogScope scope;
	struct Case
	{
		const char16* label;
		std::vector<uint32> keys;
		bool answer;
		const char16 *name, *password;
	} cases[] = {
	    {u"Server asks", {0xFF0D}, true, u"anna", u"pw"},
	    {nullptr, {'b', 'o', 0xFF0D}, true, u"bo", u"pw"}, // typing replaces the focused name
	    {u"Server asks", {0xFF1B}, false, u"-", u"-"},
	};
	for (const Case& c : cases)
	{
		commonDialogPostKeys (scope, c.keys);
		String name (u"-"), password (u"-");
		EXPECT_EQ (UCommonDialog::askLogin (u"Login", c.label, u"anna", u"pw", name, password), c.answer);
		EXPECT_EQ (name, String (c.name));
		EXPECT_EQ (password, String (c.password));
	}
}

// The text-with-list dialog answers the combo's text; the floating-point
// dialog the number within its range, 0 and cancelled on Escape.
TEST (CommonDialog, AsksForATextWithAListAndAFloat)
{
	CommonDialogScope scope;
	commonDialogPostKeys (scope, {'M', '2', 0xFF0D});
	String result;
	EXPECT_TRUE (UCommonDialog::askTextWithList (u"Preset", u"Name", u"Mix", result, nullptr));
	EXPECT_EQ (result, String (u"M2"));
	commonDialogPostKeys (scope, {0xFF1B});
	result = u"kept";
	EXPECT_FALSE (UCommonDialog::askTextWithList (u"Preset", u"Name", u"Mix", result, nullptr));
	EXPECT_EQ (result, String (u"kept"));

	struct Case
	{
		float value, minimum, maximum;
		uint32 key;
		float answer;
	} cases[] = {
	    {2.5f, 0.0f, 10.0f, 0xFF0D, 2.5f},
	    {20.0f, 0.0f, 10.0f, 0xFF0D, 10.0f},
	    {2.5f, 0.0f, 10.0f, 0xFF1B, 0.0f},
	};
	for (const Case& c : cases)
	{
		commonDialogPostKeys (scope, {c.key});
		bool cancelled = false;
		EXPECT_FLOAT_EQ (UCommonDialog::askFloat (u"Tempo", u"Factor", c.value, c.minimum, c.maximum, &cancelled),
		                 c.answer);
		EXPECT_EQ (cancelled, c.key == 0xFF1B);
	}
}

// The dialogs' window style: the skin's "CommonDialog" template has its own
// (with bit 0x80000000), else the given style gets the dialog words,
// "rememberpos" and that bit.
TEST (CommonDialog, WindowStyleFromTheSkinsTemplate)
{
	uitest::HeadlessScope scope;
	UIWizard plain;
	UIWizard* previous = UIWizard::setCurrent (&plain);
	EXPECT_EQ (UCommonDialog::getStyle (0), 0x800820F0u);
	EXPECT_EQ (UCommonDialog::getStyle (0x1), 0x800820F1u);
	UIWizard skinned;
	UIWizard::setCurrent (&skinned);
	const std::string skin = R"(<skin><templates>
	  <template name="CommonDialog" size="0,0,300,100" style="sizable|title"><view size="0,0,300,100"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (skinned.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	EXPECT_EQ (UCommonDialog::getStyle (0x1000), 0x80000041u);
	UIWizard::setCurrent (previous);
}

namespace {

/** A skin whose "CommonDialog" template has a title view (with a child
 * 150 pixels wide its content needs) and an input view. */
struct CommonDialogSkinScope : CommonDialogScope
{
	UIWizard skinned;
	UIWizard* previous = nullptr;
	CommonDialogSkinScope ()
	{
		previous = UIWizard::setCurrent (&skinned);
		const std::string skin = R"(<skin><templates>
		  <template name="CommonDialog" size="0,0,300,80" style="title">
		    <view name="title" size="10,10,60,30"><view size="0,0,150,20"/></view>
		    <view name="userinput" size="10,40,290,60"/>
		  </template>
		</templates></skin>)";
		String error, context;
		EXPECT_TRUE (skinned.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context))
		    << error.text8 ();
	}
	~CommonDialogSkinScope () { UIWizard::setCurrent (previous); }
};

} // namespace

// A dialog built from the skin's template offers its values by name, finds
// the template's title and input views, proxies the asking function's value
// as "userinput" and accepts on "ok" (tag 1), closes unaccepted on "cancel".
TEST (CommonDialog, TemplateDialogOffersItsValuesAndAnswersOkAndCancel)
{
	CommonDialogSkinScope scope;
	for (int32 tag : {1, -1})
	{
		auto dialog = adoptPtr (new UCommonDialog (URect (0, 0, 350, 100), u"Rename", 0, 4, u"Name"));
		ASSERT_EQ (dialog->countChildren (), 1);
		ASSERT_NE (dialog->getTitleView (), nullptr);
		ASSERT_NE (dialog->getInputView (), nullptr);
		auto* controller = static_cast<IController*> (dialog.get ());
		String text;
		controller->findValue ("title")->toString (text);
		EXPECT_EQ (text, String (u"Rename"));
		controller->findValue ("prompt")->toString (text);
		EXPECT_EQ (text, String (u"Name"));
		EXPECT_EQ (controller->findValue ("type")->getValue (), 4);
		EXPECT_EQ (controller->findValue ("nothing"), nullptr);

		auto input = adoptPtr (new UStringValue (u"Take 1"));
		dialog->setInputValue (input.get ());
		controller->findValue ("userinput")->setText (u"Take 2");
		EXPECT_EQ (String (input->getText ()), String (u"Take 2"));

		dialog->addRef (); // closing gives up the creator's reference
		ASSERT_TRUE (dialog->open ());
		auto button = adoptPtr (new UIntValue (0, 1));
		button->setTag (tag);
		button->setValue (1);
		dialog->updateFrom (button.get (), 1);
		EXPECT_EQ (dialog->isAccepted (), tag == 1) << tag;
		EXPECT_FALSE (dialog->isOpen ()) << tag;
	}
}

// A title wider than the template's title view widens the dialog by the
// difference, half on each side; the title view keeps its frame.
TEST (CommonDialog, LongTemplateTitleWidensTheDialogEqually)
{
	CommonDialogSkinScope scope;
	auto dialog = adoptPtr (new UCommonDialog (URect (0, 0, 350, 100), u"Rename", 0, 2, u"Name"));
	const URect before = dialog->getFrame ();
	dialog->addRef (); // closing gives up the creator's reference
	ASSERT_TRUE (dialog->open ());
	// The title view is 60 wide, its content 150: 45 more on each side.
	const URect after = dialog->getFrame ();
	EXPECT_EQ (after.getWidth (), before.getWidth () + 90);
	EXPECT_EQ (after.getHeight (), before.getHeight ());
	EXPECT_EQ (dialog->getTitleView ()->getFrame ().getWidth (), 60);
	dialog->doClose ();
}

// askText over the template: Return confirms the initial text (else what the
// result held), Escape leaves the result alone.
TEST (CommonDialog, AsksForATextThroughTheTemplate)
{
	CommonDialogSkinScope scope;
	struct Case
	{
		const char16* initial;
		uint32 key;
		bool answer;
		const char16* text;
	} cases[] = {
	    {u"Take 1", 0xFF0D, true, u"Take 1"},
	    {nullptr, 0xFF0D, true, u"held"},
	    {u"Take 1", 0xFF1B, false, u"held"},
	};
	for (const Case& c : cases)
	{
		commonDialogPostKeys (scope, {c.key});
		String result (u"held");
		EXPECT_EQ (UCommonDialog::askText (u"Rename", u"Name", c.initial, result), c.answer) << c.key;
		EXPECT_EQ (result, String (c.text)) << c.key;
	}
}

// Over the skin's template the number dialogs ask through "userinput" (type
// 0, the value kept in its range); the list and login dialogs keep their own
// layouts, which the template cannot show, in a common dialog of type 0.
TEST (CommonDialog, NumberListAndLoginDialogsWithTheTemplate)
{
	CommonDialogSkinScope scope;
	struct Seen
	{
		int32 type = -1;
		int32 input = -1;
		bool templateInput = false;
	};
	const auto watch = [&] (const char16* title, Seen& seen) {
		auto timer = std::make_shared<int32> (0);
		*timer = scope.platform ().addTimer (20, [&scope, timer, title, &seen] {
			UWindow* window = UDesktop::instance ()->findWindowByTitle (title);
			auto* dialog = window ? FCast<UCommonDialog> (window) : nullptr;
			if (!dialog)
				return;
			scope.platform ().removeTimer (*timer);
			seen.type = dialog->findValue ("type")->getValue ();
			seen.input = dialog->findValue ("userinput")->getValue ();
			seen.templateInput = dialog->getInputView () != nullptr;
		});
	};
	Seen number;
	watch (u"Tracks", number);
	commonDialogPostKeys (scope, {0xFF0D});
	bool cancelled = true;
	EXPECT_EQ (UCommonDialog::askNumber (u"Tracks", u"Count", 5, 0, 3, &cancelled), 3);
	EXPECT_FALSE (cancelled);
	EXPECT_EQ (number.type, 0);
	EXPECT_EQ (number.input, 3) << "the number through userinput";
	EXPECT_TRUE (number.templateInput);
	commonDialogPostKeys (scope, {0xFF1B});
	EXPECT_FLOAT_EQ (UCommonDialog::askFloat (u"Tempo", u"Factor", 2.5f, 0.0f, 10.0f, &cancelled), 0.0f);
	EXPECT_TRUE (cancelled);
	commonDialogPostKeys (scope, {0xFF0D});
	EXPECT_FLOAT_EQ (UCommonDialog::askFloat (u"Tempo", u"Factor", 2.5f, 0.0f, 10.0f, &cancelled), 2.5f);

	Seen login;
	watch (u"Login", login);
	commonDialogPostKeys (scope, {0xFF0D});
	String name, password;
	EXPECT_TRUE (UCommonDialog::askLogin (u"Login", nullptr, u"anna", u"pw", name, password));
	EXPECT_EQ (name, String (u"anna"));
	EXPECT_EQ (password, String (u"pw"));
	EXPECT_EQ (login.type, 0);
	EXPECT_FALSE (login.templateInput) << "its own two fields";
	commonDialogPostKeys (scope, {'M', 0xFF0D});
	String result;
	EXPECT_TRUE (UCommonDialog::askTextWithList (u"Preset", u"Name", u"Mix", result, nullptr));
	EXPECT_EQ (result, String (u"M"));
}
