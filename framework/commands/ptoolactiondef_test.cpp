/*
 * Tests the action table against a real matrix view and a three-action set, with the user's answer
 * to the overwrite alert scripted. Each rig builds a fresh set and installs an alert that counts
 * its calls, keeps the message and returns toolActionPress. One test reads cell texts and recorded
 * drawing calls, the other compares the masks left after each assignment.
 */
#include "framework/commands/ptoolactiondef.h"

#include "framework/commands/geditmodifiers.h"
#include "ui/app/uiservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The scripted user of the alerts: the button it presses (0: closes the
// alert without one) and how many it saw, with the last message.
int32 toolActionPress = 0;
int32 toolActionAlerts = 0;
std::string toolActionMessage;

// The set starts with the masks 5, 1 and 0: two modifiers joined, a single one, and none. The
// expected results below all derive from these.
struct ToolActionRig
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<GEditModifiers> set = adoptPtr (new GEditModifiers (u"Select Tool"));
	PToolActionDef* definition = new PToolActionDef;
	IPtr<UMatrixView> table;

	ToolActionRig ()
	{
		set->setModifier ("Toggle Selection", 1 | 4);
		set->setModifier ("Select Range", 1);
		set->setModifier ("Edit Object", 0);
		table = adoptPtr (new UMatrixView (URect (0, 0, 200, 100), 0, definition, nullptr, -1, 0));
		// Needs the view to exist already, as the row count and the selection are passed on to it.
		definition->setModifiers (set.get ());
		// The count starts at 0 for each rig, but toolActionPress is left alone, so a test sets it
		// before it assigns.
		toolActionAlerts = 0;
		// The lambda captures nothing, so what it sees and answers lives in the variables at
		// namespace scope.
		uiServices ().runAlert = [] (const char16* message, int32 kind, const char16*, const char16*) {
			toolActionAlerts++;
			toolActionMessage = String (message).text8 ();
			// An alert of another kind than 1 gets -1, which is no button and so could not pass
			// for an overwrite.
			return kind == 1 ? toolActionPress : -1;
		};
	}
	std::string text (int32 column, int32 row)
	{
		String out;
		return definition->getCellText (column, row, out) ? std::string (out.text8 ()) : "<none>";
	}
	std::vector<int32> masks ()
	{
		std::vector<int32> out;
		for (int32 i = 0; i < set->countModifiers (); i++)
			out.push_back (set->getModifierAt (i));
		return out;
	}
};

} // namespace

TEST (ToolActionTable, ShowsActionsAndTheirModifiers)
{
	ToolActionRig rig;
	EXPECT_EQ (rig.table->getRowCount (), 3);
	EXPECT_EQ (rig.table->getFirstSelectedRow (), 0);
	EXPECT_EQ (rig.text (0, 0), "Toggle Selection");
	EXPECT_EQ (rig.text (1, 2), "(none)");
	EXPECT_EQ (rig.text (1, 7), "(none)") << "a row that does not exist";
	EXPECT_EQ (rig.text (0, 7), "");
	EXPECT_EQ (rig.text (2, 0), "<none>");
	String expected;
	UKeyCode both;
	both.modifiers = 1 | 4;
	both.toString (expected, true, true);
	EXPECT_EQ (rig.text (1, 0), expected.text8 ());
	EXPECT_NE (rig.text (1, 0).find ('+'), std::string::npos) << "two modifiers joined";

	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	rig.table->setDrawDevice (device.get ());
	{
		UDrawPort port (rig.table.get ());
		rig.definition->drawCell (port, URect (0, 0, 80, 16), 1, 2);
		rig.definition->drawCell (port, URect (0, 0, 80, 16), 3, 2);
	}
	std::vector<std::string> strings;
	// The port may record other calls too, so only the text drawing is kept.
	for (const std::string& call : device->take ())
		if (call.rfind ("drawString", 0) == 0)
			strings.push_back (call);
	ASSERT_EQ (strings.size (), 1u) << "another column draws nothing";
	EXPECT_NE (strings[0].find ("(none)"), std::string::npos);

	auto empty = adoptPtr (new GEditModifiers (u"Empty"));
	rig.definition->setModifiers (empty.get ());
	EXPECT_EQ (rig.table->getRowCount (), 0);
	rig.definition->setModifiers (nullptr);
	EXPECT_EQ (rig.text (0, 0), "<none>");
}

// Assigning asks before it takes a combination from another action;
// cancelling leaves both alone; the own combination or none asks nothing.
TEST (ToolActionTable, AssigningResolvesConflictsByAsking)
{
	struct Case
	{
		int32 selected;
		int32 mask;
		int32 press; // 1 Overwrite, 2 Cancel, 0 closed
		int32 alerts;
		std::vector<int32> after;
	};
	// In the first case row 2 asks for mask 1, which row 1 holds: one alert, Overwrite clears row
	// 1, and {5, 1, 0} becomes {5, 0, 1}. The fourth case gives row 1 the mask it already has, so
	// its own row is skipped and no alert appears.
	const Case cases[] = {
	    {2, 1, 1, 1, {5, 0, 1}},
	    {2, 1, 2, 1, {5, 1, 0}},
	    {2, 1, 0, 1, {5, 1, 0}},
	    {1, 1, 1, 0, {5, 1, 0}},
	    {0, 0, 1, 0, {0, 1, 0}},
	    {2, 8, 1, 0, {5, 1, 8}},
	    {-1, 5, 1, 1, {0, 1, 0}},
	};
	for (const Case& c : cases)
	{
		ToolActionRig rig;
		// The rig has already selected row 0 through setModifiers; this lets a case start without
		// a selection.
		rig.table->deselectAll ();
		if (c.selected >= 0)
			rig.table->selectRow (c.selected);
		toolActionPress = c.press;
		rig.definition->assignModifiers (c.mask);
		EXPECT_EQ (toolActionAlerts, c.alerts) << c.selected << "/" << c.mask;
		EXPECT_EQ (rig.masks (), c.after) << c.selected << "/" << c.mask;
		EXPECT_FALSE (rig.set->hasDuplicateModifiers ());
	}
	toolActionPress = 0;
	ToolActionRig rig;
	rig.table->selectRow (2);
	toolActionPress = 2;
	rig.definition->assignModifiers (1);
	// The message names the action that holds the combination now, not the one being edited.
	EXPECT_EQ (toolActionMessage, "This modifier combination is used by Select Range.\nDo you want to overwrite it?");
	toolActionPress = 0;
}
