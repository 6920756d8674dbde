/*
 * Exercises a key command memo view inside a real test window: its label, the key text it shows,
 * its width, its reaction to a plain click, and how it finds its command from attributes or after
 * cloning. Each test registers commands first, then builds the memo and adds it to the window, and
 * reads the shared log to see which command a click sent.
 */
#include "framework/commands/ukeycommandmemo.h"

#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gcommand.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the window and its memos go before the command
// manager, the controller and the headless scope they were created under.
struct MemoTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	commandtest::ManagerScope commands;
	std::vector<std::string> log;
	commandtest::Receiver handler {&log, "h"};
	IPtr<uitest::TestWindow> window =
	    adoptPtr (new uitest::TestWindow (URect (100, 100, 500, 300), UWindow::kWindowStyle, u"W"));

	MemoTest ()
	{
		commands.manager.addHandler (&handler);
		EXPECT_TRUE (window->open ());
	}
	// The destructor body runs before any member is destroyed, so the handler is unregistered
	// while both it and the manager still exist.
	~MemoTest () override { commands.manager.removeHandler (&handler); }

	UKeyCommandMemo* add (UKeyCommandMemo* memo)
	{
		window->addView (memo);
		return memo;
	}
};

} // namespace

TEST_F (MemoTest, ACommandWithoutKeyShowsNotAssignedAndOpensTheEditorOnAPlainClick)
{
	commands.manager.addCommand ("Transport", "Cycle");
	UKeyCommandMemo* memo = add (new UKeyCommandMemo (URect (10, 10, 20, 30), "Transport", "Cycle", nullptr));
	EXPECT_EQ (memo->getLabel (), String (u"Transport - Cycle"));
	bool hasKeys = true;
	EXPECT_EQ (memo->getShownKeyText (hasKeys), String (u"Not Assigned"));
	EXPECT_FALSE (hasKeys);
	EXPECT_TRUE (memo->onMouseDown (UPoint (2, 2)));
	EXPECT_EQ (log, (std::vector<std::string> {"h:I:File/Key Commands"}));
	EXPECT_STREQ (GCommand::lastCommand ().getName ().text8 (), "Cycle") << "the editor opens on it";
}

TEST_F (MemoTest, KeysShowWithoutBracketsAndAPlainClickLeavesThemAlone)
{
	// The offsets count from F1, so +1 is F2 and +2 is F3; the second key is added separately to
	// give the command two.
	commands.manager.addCommand ("File", "Save", nullptr, UKeyCode (0, kVKeyF1 + 1));
	commands.manager.addKey ("File", "Save", UKeyCode (0, kVKeyF1 + 2));
	UKeyCommandMemo* memo = add (new UKeyCommandMemo (URect (10, 10, 20, 30), "File", "Save", nullptr));
	bool hasKeys = false;
	EXPECT_EQ (memo->getShownKeyText (hasKeys), String (u"F2, F3"));
	EXPECT_TRUE (hasKeys);
	UScheme* scheme = memo->getScheme ();
	ASSERT_TRUE (scheme);
	// The frame starts 10 wide and must grow to both text widths plus 20. The key part is measured
	// as "(F2, F3)" although getShownKeyText answers "F2, F3".
	const int32 expected = scheme->getFont (1).getStringWidth (u"File - Save") +
	                       scheme->getFont (6).getStringWidth (u"(F2, F3)") + 20;
	EXPECT_EQ (memo->getFrame ().getWidth (), expected) << "measured with the brackets";
	EXPECT_TRUE (memo->onMouseDown (UPoint (2, 2)));
	EXPECT_TRUE (log.empty ());
}

TEST_F (MemoTest, AttributesFindTheCommandAndTheLabelIsBuiltOnce)
{
	commands.manager.addCommand ("Edit", "Copy");
	auto* memo = new UKeyCommandMemo (URect (10, 10, 20, 30));
	memo->setString ("commandCategory", "Edit");
	memo->setString ("commandName", "Copy");
	add (memo);
	ASSERT_TRUE (memo->getCommand ());
	EXPECT_EQ (memo->getLabel (), String (u"Edit - Copy"));

	auto* none = new UKeyCommandMemo (URect (10, 40, 20, 60));
	none->setString ("commandCategory", "Edit");
	none->setString ("commandName", "Missing");
	add (none);
	EXPECT_FALSE (none->getCommand ());
	EXPECT_TRUE (none->onMouseDown (UPoint (2, 2)));
	EXPECT_TRUE (log.empty ()) << "no command: a click does nothing";

	auto copy = IPtr<UKeyCommandMemo>::adopt (static_cast<UKeyCommandMemo*> (memo->clone ()));
	EXPECT_EQ (copy->getCommand (), memo->getCommand ());
	EXPECT_EQ (copy->getLabel (), String (u"Edit - Copy"));
	// The smart pointer keeps its own reference, so without this extra one the window and the
	// pointer would both release the same one.
	copy->addRef (); // the window takes a reference
	window->addView (copy.get ());
	EXPECT_EQ (copy->getLabel (), String (u"Edit - Copy")) << "a label already set stays";
}
