#include "editors/tracklist/ptrackhelperviews.h"

#include "editors/inspector/pnotepad.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "model/commands/commandtestsupport.h"
#include "ui/graphics/uskindependent.h"
#include "ui/skins/uiwizard.h"
#include "ui/texteditor/utexteditor.h"
#include "values/uvalue.h"
#include "ui/views/utooltiphandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "ui/views/uview.h"
#include "ui/views/ubaseview.h"

using namespace commandtest;

namespace {

std::string tipOf (const UView& view)
{
	String text;
	view.getTooltip (text);
	return text.text8 ();
}

} // namespace

TEST (PTrackControlAlignView, TheContentStandsOneRowHighInALowViewAndFillsOtherwise)
{
	struct Case
	{
		int32 height, row;
		URect content;
	};
	// (height - 1 - row) / 2 rounds toward zero: the content's top is 0 or
	// above the view.
	const Case cases[] = {
	    {35, 17, URect (0, 0, 160, 35)},   // higher than a row: fills
	    {17, 17, URect (0, 0, 160, 17)},   // one row: fills
	    {15, 17, URect (0, -1, 160, 16)},  // lower: centred, one row high
	    {10, 17, URect (0, -4, 160, 13)},  //
	    {1, 17, URect (0, -8, 160, 9)},    //
	    {10, 0, URect (0, 0, 160, 10)},    // no row height in the skin: fills
	};
	for (const Case& c : cases)
	{
		auto view = adoptPtr (new PTrackControlAlignView (URect (0, 0, 160, c.height), UView::kAttachLeft));
		view->setRowHeight (c.row);
		EXPECT_FALSE (view->getContent ()->getFrame ().differs (c.content))
		    << c.height << " high, row " << c.row;
		EXPECT_EQ (view->getSizeMode (), (uint32)UView::kAttachLeft);
	}

	// Children go into the content and follow it when the view is resized.
	auto view = adoptPtr (new PTrackControlAlignView (URect (0, 0, 160, 17), 0));
	view->setRowHeight (17);
	auto* child = new UView (URect (0, 1, 38, 16));
	ASSERT_TRUE (view->addView (child));
	EXPECT_EQ (view->countChildren (), 1);
	EXPECT_EQ (child->getParent (), view->getContent ());
	ASSERT_TRUE (view->setFrame (URect (0, 0, 160, 11), false));
	EXPECT_FALSE (view->getContent ()->getFrame ().differs (URect (0, -3, 160, 14)));
	ASSERT_TRUE (view->removeView (child));
	child->release ();
	EXPECT_EQ (view->getContent ()->countChildren (), 0);

	// A copy has a content of its own.
	auto copy = adoptPtr (new PTrackControlAlignView (*view));
	EXPECT_NE (copy->getContent (), view->getContent ());
	EXPECT_EQ (copy->getContent ()->getParent (), copy.get ());
	EXPECT_EQ (copy->getRowHeight (), 17);
}

TEST (MEventNotepadTipView, TheTooltipIsTheNotepadsFirstCharactersOnOneLine)
{
	Project project;
	auto view = adoptPtr (new MEventNotepadTipView (URect (0, 0, 100, 15), project.trackA));
	EXPECT_EQ (tipOf (*view), "Notepad is empty"); // no notepad at all

	UTextEditorBuffer* notepad = getNotepadBuffer (project.trackA, true);
	notepad->setText (u" \r\t \n");
	EXPECT_EQ (tipOf (*view), "Notepad is empty"); // nothing left after trimming

	notepad->setText (u"  Kick\rmic 2\tfar\n  ");
	view->onMouseEnter (UPoint (1, 1));
	EXPECT_EQ (tipOf (*view), "Kick mic 2 far");
	EXPECT_EQ (std::string (String (view->getTooltipText ()).text8 ()), "Kick mic 2 far");
	view->onMouseLeave (UPoint (1, 1));
	EXPECT_TRUE (view->getTooltipText ().isEmpty ());
	EXPECT_TRUE (view->hasTooltip ()); // still asked: the notepad is read as shown

	std::u16string longText (300, u'x');
	longText[127] = u'y';
	longText[128] = u'z';
	notepad->setText (longText.c_str ());
	const std::string shown = tipOf (*view);
	EXPECT_EQ (shown.size (), 128u);
	EXPECT_EQ (shown.back (), 'y');
}

TEST (PTrackController, HeaderTemplatesMakeTheAlignAndNotepadViews)
{
	Project project;
	UIWizard wizard;
	// Back to the skin before, and the skin's coordinates with it (the row
	// height defined here would stay with every other view's reading).
	struct CurrentWizardScope
	{
		UIWizard* previous;
		~CurrentWizardScope ()
		{
			UIWizard::setCurrent (previous);
			ISkinDependent::skinLoaded ();
		}
	} scope {UIWizard::setCurrent (&wizard)};
	const char* skin = R"(<skin><definitions><define name="trackRowHeight" value="17"/></definitions><templates>)"
	                   R"(<template name="Header" size="0,0,193,35">)"
	                   R"(<view name="MEventNotepadTipView" size="11,2,163,15"><text name="name" size="0,0,163,15"/></view>)"
	                   R"(<view name="TrackControlAlignView" size="11,20,160,12" attach="left top">)"
	                   R"(<view name="switches" size="0,1,38,15"/></view>)"
	                   R"(</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin, (int32)std::strlen (skin), false, error, context)) << error.text8 ();

	getNotepadBuffer (project.trackB, true)->setText (u"Take 4 was best\r");
	struct Case
	{
		MEvent* track;
		int32 notepadChars;
		const char* tip;
	};
	const Case cases[] = {{project.trackA, 0, "Notepad is empty"}, {project.trackB, 1, "Take 4 was best"}};
	for (const Case& c : cases)
	{
		auto controller = adoptPtr (new PTrackController (c.track));
		auto built = IPtr<UView>::adopt (wizard.createTemplateView ("Header", static_cast<IController*> (controller.get ())));
		ASSERT_TRUE (built);
		EXPECT_EQ (controller->findValue ("notepadchars")->getValue (), c.notepadChars);

		// Over the name the tooltip handler finds the notepad view.
		UCanToolTipFilter withTips;
		UView* tipView = built->findViewAt (UPoint (40, 8), true, &withTips);
		ASSERT_TRUE (tipView && tipView->isTypeOf ("MEventNotepadTipView", true));
		EXPECT_EQ (tipOf (*tipView), c.tip);

		// The align view keeps its children one row high, centred on its 12
		// pixels.
		UView* align = nullptr;
		for (UView* child : built->getChildren ())
			if (child->isTypeOf ("PTrackControlAlignView", true))
				align = child;
		ASSERT_TRUE (align);
		auto* aligned = static_cast<PTrackControlAlignView*> (align);
		EXPECT_EQ (aligned->getRowHeight (), 17);
		EXPECT_EQ (aligned->getContent ()->countChildren (), 1);
		EXPECT_FALSE (aligned->getContent ()->getFrame ().differs (URect (0, -3, 160, 14)));
	}
}
