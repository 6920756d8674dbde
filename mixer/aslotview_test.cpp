/*
 * Checks that a slot view builds its content from a named skin template, builds it again when the
 * plug-in or template name changes, and drops both slot and content once the slot announces its
 * end. The wizard and the device factory are globals here, so the earlier ones are kept and put
 * back after the inner block, in which the view lives and dies.
 */
#include "mixer/aslotview.h"

#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/testsupport/slottestdevice.h"

#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/uiwizard.h"

#include <gtest/gtest.h>

#include <string>

TEST (SlotView, BuildsItsTemplateAgainAsTheSlotChangesAndForgetsAGoneSlot)
{
	uitest::HeadlessScope scope;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates>
	  <template name="Slot" size="0,0,120,20"><view size="0,0,120,20"/></template>
	  <template name="WideSlot" size="0,0,200,30"><view size="0,0,200,30"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), int32 (text.size ()), false, error, context)) << error.text8 ();
	KpxSlotClassFactory factory = setKpxSlotClassFactory (&EngineTest::makeSlotTestDevice);
	{
		auto* slot = new APluginSlot;
		auto view = adoptPtr (new ASlotView (URect (5, 5, 6, 6), slot, "Slot"));
		ASSERT_EQ (view->countChildren (), 1);
		// The origin (5, 5) stays and the template's 120 by 20 is added, giving 125 and 25; the
		// size passed in does not count.
		EXPECT_EQ (view->getFrame (), URect (5, 5, 125, 25)) << "sized to the template";
		// Held, so that a new content cannot take the old one's address.
		auto first = IPtr<UView>::share (view->getChildAt (0));
		slot->loadPluginClass (FUID (1, 2, 3, 4), false, false, true);
		ASSERT_EQ (view->countChildren (), 1);
		EXPECT_NE (view->getChildAt (0), first.get ()) << "built again for the new plug-in";
		view->setTemplateName ("WideSlot");
		EXPECT_EQ (view->getFrame ().getWidth (), 200);
		view->setTemplateName ("NoSuchTemplate");
		EXPECT_EQ (view->countChildren (), 0);
		view->setTemplateName ("Slot");
		// The slot announces that it goes (as its destructor does): the view
		// forgets it and lets go of the content that held its controller.
		slot->changed (2);
		EXPECT_EQ (view->getSlot (), nullptr);
		EXPECT_EQ (view->countChildren (), 0);
		EXPECT_EQ (slot->countDependents (), 0);
		// The slot goes while the view still lives, so the view must have let go of it by now.
		slot->release ();
	}
	setKpxSlotClassFactory (factory);
	UIWizard::setCurrent (previous);
}
