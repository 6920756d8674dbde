/*
 * Runs dialog controllers through whole modal runs on a headless platform. A stub replaces the
 * template builder and answers a plain view with chosen options, and a key posted before the run
 * reaches the modal loop later and ends it. The dialog exists only while run is active, so tests
 * that inspect it override getFocusTag, which run calls after the buttons are in place and just
 * before the modal loop. The lookups of controls and templates are tested without running a
 * dialog.
 */
#include "ui/controllers/udialogcontroller.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/umodaldialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ControllerDialogScope : uitest::HeadlessScope
{
	UController controller {1};

	// Must be called before run, which does not return until the modal loop ends. A delay of 50
	// posts the press at 50 and the release at 55.
	void pressKey (uint32 keysym, int32 delay)
	{
		HeadlessKeyEvent key;
		key.keysym = keysym;
		platform ().postKey (key, true, delay);
		platform ().postKey (key, false, delay + 5);
	}
};

class FocusTagDialog : public UDialogController
{
public:
	using UDialogController::UDialogController;
	int32 focusTag = 1;
	int32 getFocusTag () override { return focusTag; }
};

} // namespace

TEST (UDialogController, RunsTheTemplatesViewInAModalDialogWithItsButtons)
{
	ControllerDialogScope scope;
	std::string asked;
	UView* built = nullptr;
	UTemplateDialogOptions given;
	// Captures by reference: the test reads the requested name back through asked, and changes to
	// given between runs reach the next dialog.
	uiServices ().buildTemplateView = [&] (const char8* name, FUnknown*, FUnknown*, UTemplateDialogOptions& options) -> UView* {
		asked = name;
		options = given;
		built = new UView (URect (0, 0, 240, 120), u"From template");
		return built;
	};

	auto none = adoptPtr (new FocusTagDialog (nullptr, nullptr));
	none->run (0, nullptr, nullptr); // no template: nothing is built
	EXPECT_TRUE (asked.empty ());
	none->closeDialog (); // nothing to close

	// The dialog scheme overrides the current one for the run only.
	auto dialogScheme = adoptPtr (new UScheme);
	UScheme::setDialog (dialogScheme.get ());
	// Taken before the runs, so each case can check that run put the override back when it
	// returned.
	UScheme* overrideBefore = UScheme::getOverride ();

	// With OK in the row and focus tag 1, run sets no default control, which leaves Return to the
	// row's OK. The last case has no row at all: Escape still ends the run, and confirmed stays
	// false.
	struct Case
	{
		uint32 buttons;
		uint32 keysym;
		bool confirmed;
	};
	// Escape closes; Return presses the row's OK, which confirms and closes.
	for (const Case& c : {Case {UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel, 0xFF1B, false},
	                      Case {UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel, 0xFF0D, true},
	                      Case {UTemplateDialogOptions::kOk, 0xFF0D, true}, Case {0, 0xFF1B, false}})
	{
		given.buttons = c.buttons;
		// Cleared for each case, so a match below proves that this very run asked the builder.
		asked.clear ();
		auto dialog = adoptPtr (new FocusTagDialog ("Process Tempo", nullptr));
		scope.pressKey (c.keysym, 50);
		dialog->run (0, nullptr, nullptr);
		EXPECT_EQ (asked, "Process Tempo") << c.buttons;
		EXPECT_EQ (dialog->getDialog (), nullptr) << "held only while it runs";
		EXPECT_EQ (UScheme::getOverride (), overrideBefore);
		EXPECT_EQ (dialog->wasConfirmed (), c.confirmed) << c.buttons << " " << c.keysym;
	}
	// The dialog scheme is a process-wide setting and would otherwise carry over into later tests.
	UScheme::setDialog (nullptr);
}

TEST (UDialogController, FindsTheFirstControlOfATagDepthFirst)
{
	ControllerDialogScope scope;
	auto root = adoptPtr (new UView (URect (0, 0, 300, 200)));
	auto* group = new UView (URect (0, 0, 100, 100));
	// Tag 7 is given twice: to this button inside group and to a later direct child of root. The
	// search enters group before it moves on to the next sibling, so this one must be found.
	auto* inner = new UTextButton (URect (0, 0, 50, 20), nullptr, u"Inner", 0);
	inner->setTag (7);
	group->addView (inner);
	auto* plain = new UView (URect (0, 100, 100, 200));
	auto* later = new UTextButton (URect (100, 0, 150, 20), nullptr, u"Later", 0);
	later->setTag (7);
	auto* other = new UTextButton (URect (150, 0, 200, 20), nullptr, u"Other", 0);
	other->setTag (3);
	root->addView (group);
	root->addView (plain);
	root->addView (later);
	root->addView (other);
	struct Case
	{
		int32 tag;
		UControl* found;
	};
	// Tag 9 belongs to no control, so the search visits the whole tree and answers null.
	for (const Case& c : {Case {7, inner}, Case {3, other}, Case {9, nullptr}})
		EXPECT_EQ (UDialogController::findControl (root.get (), c.tag), c.found) << c.tag;
	EXPECT_EQ (UDialogController::findControl (nullptr, 7), nullptr);
}

// A dialog of help alone: the help button at the bottom left and no OK row,
// while the help system has its map; without one (a program that ships no
// help) no button that could only answer that there is no manual.
TEST (UDialogController, HelpAloneGetsTheHelpButtonAndNoOk)
{
	for (bool mapped : {true, false})
	{
		SCOPED_TRACE (mapped ? "with a help map" : "without a help map");
		ControllerDialogScope scope;
		uiServices ().openHelpTopic = [] (const char8*) {};
		// The answer given here is the one thing that differs between the two passes.
		uiServices ().helpExists = [mapped] { return mapped; };
		UTemplateDialogOptions given;
		given.buttons = 0;
		given.helpIdentifier.assign ("tempo.help");
		uiServices ().buildTemplateView = [&] (const char8*, FUnknown*, FUnknown*, UTemplateDialogOptions& options) -> UView* {
			options = given;
			return new UView (URect (0, 0, 240, 120), u"From template");
		};
		// Looks at the dialog when its focus tag is asked, just before it runs.
		struct Inspecting : UDialogController
		{
			using UDialogController::UDialogController;
			int32 buttons = 0, rows = 0;
			URect button;
			UPoint size;
			// The button part of the layout is finished when run asks for the tag, so the children
			// can be counted here. The results are copied into fields because getDialog answers
			// null once run has returned.
			int32 getFocusTag () override
			{
				for (UView* child : getDialog ()->getChildren ())
				{
					if (child->isTypeOf ("UTextButton", true))
					{
						buttons++;
						button = child->getFrame ();
					}
					// Adds one for each child that is an align view; the test takes such a child
					// as the sign of a standard row.
					rows += child->isTypeOf ("UAlignView", true);
				}
				getDialog ()->getSize (size);
				return 1;
			}
		};
		auto dialog = adoptPtr (new Inspecting ("Tempo Help", nullptr));
		scope.pressKey (0xFF1B, 50);
		dialog->run (0, nullptr, nullptr);
		EXPECT_EQ (dialog->rows, 0) << "no OK row";
		if (!mapped)
		{
			EXPECT_EQ (dialog->buttons, 0) << "no help button";
			// Without a button its frame was never recorded, so the position checks below would
			// have nothing to compare.
			continue;
		}
		EXPECT_EQ (dialog->buttons, 1) << "the help button";
		UScheme* scheme = UDelegatingScheme::current ();
		const int32 m = scheme->getSize (0);
		EXPECT_EQ (dialog->button.left, m);
		// The button ends one margin above the dialog's bottom edge: with a margin of 8 and a
		// height of 200 its bottom is at 192.
		EXPECT_EQ (dialog->button.bottom, dialog->size.y - m);
	}
}

// The dialog's title: the call's, else the template's, else the window
// name, else the template name; a window name never replaces a title
// (a window's name is its title).
TEST (UDialogController, TitlesTheDialogByTheCallThenTheTemplate)
{
	ControllerDialogScope scope;
	// The stub reads this by reference, so each case sets the template's title just before its
	// run.
	String templateTitle;
	uiServices ().buildTemplateView = [&] (const char8*, FUnknown*, FUnknown*, UTemplateDialogOptions& options) -> UView* {
		options.buttons = 0;
		options.title = templateTitle;
		return new UView (URect (0, 0, 240, 120), u"From template");
	};
	struct Titled : UDialogController
	{
		using UDialogController::UDialogController;
		std::string title;
		int32 getFocusTag () override
		{
			title = String (getDialog ()->getTitle ()).text8 ();
			return 1;
		}
	};
	struct Case
	{
		const char16* title;
		const char* templateTitle;
		const char8* windowName;
		const char* shown;
	};
	// The cases walk down the order of precedence. In the third, "Bars" from the template wins
	// over the window name; in the last, title, template title and window name are all missing, so
	// the template name is shown.
	for (const Case& c : {Case {u"Process Bars", "", "InsertDeleteBarsDialog", "Process Bars"},
	                      Case {u"Process Bars", "Bars", nullptr, "Process Bars"},
	                      Case {nullptr, "Bars", "InsertDeleteBarsDialog", "Bars"},
	                      Case {nullptr, "", "Colour Setup", "Colour Setup"},
	                      Case {nullptr, "", nullptr, "InsertDeleteBarsDialog"}})
	{
		templateTitle.assign (c.templateTitle);
		auto dialog = adoptPtr (new Titled ("InsertDeleteBarsDialog", nullptr));
		scope.pressKey (0xFF1B, 50);
		dialog->run (0, c.title, c.windowName);
		EXPECT_EQ (dialog->title, c.shown) << c.shown;
	}
}

TEST (UDialogController, FindsItsTemplateInTheCurrentSkin)
{
	ControllerDialogScope scope;
	UIWizard wizard;
	// Puts the previous wizard back on leaving the test, also when an ASSERT returns early. It is
	// declared after wizard and so destroyed before it, which keeps the current pointer from
	// outliving the local object.
	struct CurrentWizard
	{
		UIWizard* previous;
		~CurrentWizard () { UIWizard::setCurrent (previous); }
	} current {UIWizard::setCurrent (&wizard)};
	const std::string text = R"(<skin><templates><template name="Tempo"/></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	// Covers a name the skin has, a name it lacks, and no name, for which findTemplate answers
	// null without consulting the skin.
	FocusTagDialog tempo ("Tempo", nullptr), missing ("Meter", nullptr), none (nullptr, nullptr);
	ASSERT_NE (tempo.findTemplate (), nullptr);
	EXPECT_EQ (tempo.findTemplate (), wizard.getDescription ()->findTemplate ("Tempo"));
	EXPECT_EQ (missing.findTemplate (), nullptr);
	EXPECT_EQ (none.findTemplate (), nullptr);
}
