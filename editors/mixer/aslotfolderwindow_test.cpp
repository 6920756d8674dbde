/*
 * Checks the window against a small skin whose insert slots are 22 high and send slots 30, so the
 * expected heights follow from the slot count and also show which template was used. Each window
 * is built over its own folder in an inner block and destroyed before that folder. The skin has to
 * be loaded and made current before the first window, because the slot views take their templates
 * from it.
 */
#include "editors/mixer/aslotfolderwindow.h"

#include "mixer/aslotfolder.h"
#include "mixer/aslotview.h"

#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uscrollview.h"

#include <gtest/gtest.h>

#include <string>

// Sixteen slots stack in the window itself, each at the previous one's
// bottom; seventeen go into a list the window scrolls one slot view at a
// time, a dozen shown. Every kind of rack takes its own template.
TEST (SlotFolderWindow, SixteenSlotsStackAndSeventeenScroll)
{
	uitest::HeadlessScope scope;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates>
	  <template name="KPXInsertSlot" size="0,0,150,22"><view size="0,0,150,22"/></template>
	  <template name="KPXSendSlot" size="0,0,150,30"><view size="0,0,150,30"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), int32 (text.size ()), false, error, context)) << error.text8 ();

	auto sixteen = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Inserts", 16, 6, ASlotFolder::kPluginSlots));
	{
		auto window = adoptPtr (new ASlotFolderWindow (sixteen.get (), u"Inserts"));
		EXPECT_EQ (window->getList (), nullptr);
		EXPECT_EQ (window->countChildren (), 16);
		// The window is as high as its stack: 16 * 22 = 352, with the last view starting at 330.
		EXPECT_EQ (window->getHeight (), 16 * 22);
		EXPECT_EQ (window->getChildAt (15)->getFrame ().top, 15 * 22);
	}
	auto seventeen = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Inserts", 17, 6, ASlotFolder::kPluginSlots));
	{
		auto window = adoptPtr (new ASlotFolderWindow (seventeen.get (), u"Inserts"));
		ASSERT_NE (window->getList (), nullptr);
		ASSERT_NE (window->getScroller (), nullptr);
		EXPECT_EQ (window->getList ()->countChildren (), 17);
		// The list holds the full 374, while the window shows only 264 of it.
		EXPECT_EQ (window->getList ()->getHeight (), 17 * 22);
		EXPECT_EQ (window->getHeight (), ASlotFolderWindow::kShownSlots * 22) << "a dozen shown";
		EXPECT_EQ (window->getScroller ()->getVerticalStep (), 22);
	}
	auto sends = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Sends", 2, 0, ASlotFolder::kSendSlots));
	{
		auto window = adoptPtr (new ASlotFolderWindow (sends.get (), u"Sends"));
		// Two send slots give 60; with the insert template it would be 44.
		auto* view = FCast<ASlotView> (window->getChildAt (0));
		ASSERT_NE (view, nullptr);
		EXPECT_EQ (view->getTemplateName (), String ("KPXSendSlot"));
		EXPECT_EQ (window->getHeight (), 2 * 30);
	}
	// The instrument kinds are checked by name only, as the skin above has no templates for them.
	EXPECT_STREQ (ASlotFolderWindow::templateForKind (ASlot::kInstrumentKind), "KPXInstrumentSlot");
	EXPECT_STREQ (ASlotFolderWindow::templateForKind (ASlot::kInstrumentKind2), "KPXInstrument2Slot");
	// The wizard is a local object, so the previous one is made current again before it goes.
	UIWizard::setCurrent (previous);
}
