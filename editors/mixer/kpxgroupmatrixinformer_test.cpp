/*
 * Drives the page as a user would, through menu messages, title edits and row selection, and
 * compares the resulting rows as one comma-separated string. The helpers build the messages and
 * convert names to plain strings. The single test is one running story: each step starts from the
 * channels and the selection the previous one left, so its steps cannot be reordered.
 */
#include "editors/mixer/kpxgroupmatrixinformer.h"

#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/tree/gtree.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EngineTest;

namespace {

// Converts a copy, because toMultiByte changes the string in place; a null text becomes an empty
// string.
std::string groupUtf8 (const String& text)
{
	String copy (text);
	copy.toMultiByte ();
	return copy.text8 () ? copy.text8 () : "";
}

std::string groupRows (KpxGroupMatrixInformer& pane)
{
	std::string rows;
	String name;
	for (GTreeEntry* row = pane.getTree ()->getRoot ()->getFirstChild (); row; row = row->getNextSibling ())
	{
		pane.getCellText (row->getObject (), KpxGroupMatrixInformer::kNameColumn, name);
		rows += (rows.empty () ? "" : ",") + groupUtf8 (name);
	}
	return rows;
}

// Also checks that each entry except separators can be chosen, which depends on the pane's answer
// to MenuCanSelect.
std::vector<std::string> menuTitles (KpxGroupMatrixInformer& pane)
{
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto message = IPtr<FMessage>::adopt (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	EXPECT_EQ (pane.handleMessage (message.get ()), 1);
	std::vector<std::string> titles;
	for (int32 i = 0; i < menu->countItems (); i++)
		if (!menu->getItem (i)->isSeparator ())
		{
			titles.push_back (groupUtf8 (menu->getItem (i)->getTitle ()));
			EXPECT_TRUE (menu->getItem (i)->updateEnabled ()) << "can be chosen: " << titles.back ();
		}
	return titles;
}

int32 choose (KpxGroupMatrixInformer& pane, int32 tag)
{
	auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
	select->setInt ("Tag", tag);
	return pane.handleMessage (select.get ());
}

} // namespace

// The Group/FX page: group channels, then effect channels, added from its
// context menu (the new row selected), renamed in place and removed by the
// entry that names the selected channel; channels made elsewhere join the
// rows, other kinds never do.
TEST (GroupMatrix, TheGroupFxPageAddsRenamesAndRemovesItsChannels)
{
	IOChannelRig rig (2);
	// Declared after the rig, so it is released first, while the mixer it deregisters from still
	// exists.
	auto pane = IPtr<KpxGroupMatrixInformer>::adopt (new KpxGroupMatrixInformer (rig.mixer));
	pane->createTreeView (URect (0, 0, 400, 200));
	EXPECT_EQ (groupUtf8 (pane->getTree ()->getRoot ()->getName ()), "Group/FX");
	EXPECT_EQ (groupRows (*pane), "");
	// Nothing is selected yet, so the menu has no removal entry.
	EXPECT_EQ (menuTitles (*pane), (std::vector<std::string> {"Add Group Channel", "Add FX Channel"}));

	// The effect channel is made before the group on purpose: the rows must follow kind, not
	// creation order.
	EXPECT_EQ (choose (*pane, KpxGroupMatrixInformer::kAddFxTag), 1);
	EXPECT_EQ (choose (*pane, KpxGroupMatrixInformer::kAddGroupTag), 1);
	EXPECT_EQ (groupRows (*pane), "Group 1,FX 1") << "groups first";
	// The group was added last and is therefore the selected row the removal entry names.
	EXPECT_EQ (menuTitles (*pane),
	           (std::vector<std::string> {"Add Group Channel", "Add FX Channel", "Remove Channel \"Group 1\""}));

	GTreeEntry* group = pane->getTree ()->getRoot ()->getFirstChild ();
	EXPECT_TRUE (pane->setEntryTitle (group, u"Drums"));
	EXPECT_EQ (groupRows (*pane), "Drums,FX 1");
	EXPECT_FALSE (pane->renameBus (group->getObject (), String ()));

	// A channel of another kind is no row; one made elsewhere is.
	rig.mixer->createChannel (1, KPXChannel::kAudioChannel);
	// Number 2, as one effect channel exists already.
	rig.mixer->createChannel (2, KPXChannel::kEffectChannel);
	// Delivers pending change messages first; these channels were made past the pane, so its rows
	// depend on hearing from the mixer.
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
	EXPECT_EQ (groupRows (*pane), "Drums,FX 1,FX 2");
	EXPECT_FALSE (pane->isBusObject (rig.mixer->getAudioChannel (0)));
	// The pane refuses the audio kind before asking the mixer for a channel.
	EXPECT_EQ (pane->addChannel (KPXChannel::kAudioChannel), nullptr);

	// Selects the first row, "Drums", explicitly, since the rebuild above replaced the earlier
	// rows.
	pane->selectRows ({pane->getTree ()->getRoot ()->getFirstChild ()});
	EXPECT_EQ (choose (*pane, KpxGroupMatrixInformer::kRemoveChannelTag), 1);
	// The mixer gets its idle step before the rows and the group count are read.
	rig.mixer->idle ();
	EXPECT_EQ (groupRows (*pane), "FX 1,FX 2");
	EXPECT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kGroupChannel), 0);
	// Tag 1 matches none of the three menu tags, so the default case answers 0.
	EXPECT_EQ (choose (*pane, 1), 0) << "an entry of no menu of its";
	pane->dropTreeView ();
}
