#include "plugins/hosting/kpxcontextmenu.h"
#include "plugins/sdk/kpxcomponent.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugintestsupport.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "ui/menus/umenu.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uplugview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/** A plug-in's menu target, in both forms: the tags it was asked to run. */
class TestMenuTarget : public FObject, public Kpx::IContextMenuTarget, public Kpx::IContextMenuTargetDeprecated
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IContextMenuTarget> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IContextMenuTargetDeprecated> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult executeMenuItem (int32 tag) override
	{
		run.push_back (tag);
		return kResultOk;
	}
	std::vector<int32> run;
};

/** A host entry's target: the tags its "MenuSelect" carried. */
class HostTarget : public CmObject
{
public:
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId ("MenuSelect"))
			return CmObject::handleMessage (message);
		tags.push_back (int32 (message->getInt ("Tag")));
		return 1;
	}
	std::vector<int32> tags;
};

/** An ancestor of the plug-in's host view that adds host entries. */
class HostAncestor : public UBaseView
{
public:
	HostAncestor () : UBaseView (URect (0, 0, 300, 200), 0, nullptr) {}
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("ContextMenu"))
			if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
			{
				param = message->hasAttribute ("KPX3 ParamID") ? int32 (message->getInt ("KPX3 ParamID")) : -1;
				global = message->hasAttribute ("Global Wanted");
				menu->appendItem (u"Automation", 7, &target);
				return 1;
			}
		return UBaseView::handleMessage (message);
	}
	HostTarget target;
	int32 param = -2;
	bool global = false;
};

Kpx::ContextMenuItem entry (const char16* name, int32 tag, int32 flags = 0)
{
	Kpx::ContextMenuItem item {};
	for (int32 i = 0; name && name[i] && i < 127; i++)
		item.name[i] = name[i];
	item.tag = tag;
	item.flags = flags;
	return item;
}

/** The menu read back through the interface: "name/tag/flags" per entry. */
std::vector<std::string> readBack (Kpx::IContextMenu& menu)
{
	std::vector<std::string> out;
	for (int32 i = 0; i < menu.getItemCount (); i++)
	{
		Kpx::ContextMenuItem item {};
		EXPECT_EQ (menu.getItem (i, item, nullptr), kResultOk);
		out.push_back (String (item.name).text8 () + std::string ("/") + std::to_string (item.tag) + "/" + std::to_string (item.flags));
	}
	return out;
}

using Item = Kpx::ContextMenuItem;

struct ContextMenuHandlerTest : plugtest::ModuleTest
{
};

} // namespace

// A plug-in's entries follow the host's after a separator: separators,
// groups as submenus placed first in the menu that was current, disabled
// and checked entries; a group end too many ends the additions; the chosen
// entry reaches its owner.
TEST (KpxContextMenuTest, PluginEntriesFollowTheHostsAndReachTheirOwners)
{
	uitest::HeadlessScope scope;
	auto ancestor = adoptPtr (new HostAncestor);
	auto* host = new UBaseView (URect (10, 10, 200, 150), 0, nullptr);
	ancestor->addView (host);
	const Kpx::ParamID param = 42;
	auto menu = adoptPtr (KpxContextMenu::createFor (nullptr, host, &param));
	ASSERT_TRUE (menu);
	EXPECT_EQ (ancestor->param, 42);
	EXPECT_FALSE (ancestor->global);

	Kpx::IContextMenu& face = *menu;
	auto plugin = adoptPtr (new TestMenuTarget);
	EXPECT_EQ (face.addItem (entry (u"A", 1), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"", 0, Item::kIsSeparator), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"B", 2, Item::kIsDisabled), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"C", 3, Item::kIsChecked), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"G", 0, Item::kIsGroupStart), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"x", 4), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"", 0, Item::kIsGroupEnd), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"D", 7), plugin.get ()), kResultOk); // back in the root, the host's tag
	EXPECT_EQ (readBack (face), (std::vector<std::string> {"G/0/10", "x/4/0", "/0/17", "Automation/7/0", "/0/1", "A/1/0",
	                                                        "/0/1", "B/2/2", "C/3/0", "D/7/0"}));
	UMenu* root = menu->getMenu ();
	EXPECT_TRUE (root->findItemByTag (3)->isChecked ());
	EXPECT_FALSE (root->findItemByTag (2)->isEnabled ());
	EXPECT_EQ (face.removeItem (entry (u"A", 1), plugin.get ()), kNotImplemented);

	// The chosen entries: the plug-in's through its target, a tag shared
	// with the host entry runs the host's (a menu's entries before its
	// submenus; the host's come first).
	Kpx::IContextMenuTarget* target = nullptr;
	Kpx::ContextMenuItem item {};
	ASSERT_EQ (face.getItem (5, item, &target), kResultOk);
	EXPECT_EQ (target, static_cast<Kpx::IContextMenuTarget*> (plugin.get ()));
	target->executeMenuItem (item.tag);
	target->release ();
	ASSERT_EQ (face.getItem (3, item, &target), kResultOk); // a host entry: the menu runs it
	EXPECT_EQ (target->executeMenuItem (item.tag), kResultOk);
	target->release ();
	EXPECT_EQ (menu->performEntry (4), kResultOk);
	EXPECT_EQ (menu->performEntry (99), kResultFalse);
	EXPECT_EQ (plugin->run, (std::vector<int32> {1, 4}));
	EXPECT_EQ (ancestor->target.tags, (std::vector<int32> {7}));

	// Outside the index, and a group end too many.
	EXPECT_EQ (face.getItem (-1, item, nullptr), kResultFalse);
	EXPECT_EQ (face.getItem (face.getItemCount (), item, nullptr), kResultFalse);
	EXPECT_EQ (face.addItem (entry (u"", 0, Item::kIsGroupEnd), plugin.get ()), kResultOk);
	EXPECT_EQ (face.addItem (entry (u"E", 8), plugin.get ()), kResultFalse);
	EXPECT_EQ (root->findItemByTag (8), nullptr);

	// Nothing chosen from the shown menu.
	EXPECT_EQ (face.popup (5, 5), kResultFalse);
}

// Names fill 128 units without a terminator: 127 are read, and a long
// title reads back cut and terminated. The older form reports the menu's
// older target for host entries and calls the plug-in's older target.
TEST (KpxContextMenuTest, NamesAreBoundedAndTheOlderFormUsesItsTarget)
{
	uitest::HeadlessScope scope;
	auto host = adoptPtr (new UBaseView (URect (0, 0, 100, 100), 0, nullptr));
	auto menu = adoptPtr (KpxContextMenu::createFor (nullptr, host.get (), nullptr));
	ASSERT_TRUE (menu);
	HostTarget hostTarget;
	menu->getMenu ()->appendItem (u"Host", 5, &hostTarget);
	menu->rebuildIndex ();
	Kpx::IContextMenuDeprecated& old = *menu;
	auto plugin = adoptPtr (new TestMenuTarget);
	Item full {};
	for (char16& c : full.name)
		c = u'n';
	full.tag = 9;
	EXPECT_EQ (KpxContextMenu::readName (full.name).length (), 127);
	EXPECT_EQ (old.addItem (full, plugin.get ()), kResultOk);
	Item back {};
	Kpx::IContextMenuTargetDeprecated* target = nullptr;
	ASSERT_EQ (old.getItem (old.getItemCount () - 1, back, &target), kResultOk);
	// The menu's own rule cuts long titles (96 units and "...").
	EXPECT_EQ (String (back.name).length (), UMenuItem::kMaxTitleLength - 1);
	EXPECT_EQ (back.name[127], 0);
	EXPECT_EQ (target, static_cast<Kpx::IContextMenuTargetDeprecated*> (plugin.get ()));
	target->executeMenuItem (back.tag);
	target->release ();
	EXPECT_EQ (plugin->run, (std::vector<int32> {9}));
	ASSERT_EQ (old.getItem (0, back, &target), kResultOk);
	EXPECT_EQ (target, static_cast<Kpx::IContextMenuTargetDeprecated*> (menu.get ()));
	target->executeMenuItem (back.tag);
	target->release ();
	EXPECT_EQ (hostTarget.tags, (std::vector<int32> {5}));
	// Entries chosen from the menu call the older target.
	menu->getMenu ()->findItemByTag (9)->select ();
	EXPECT_EQ (plugin->run, (std::vector<int32> {9, 9}));
}

// The hosted processor's handler answers both context-menu faces; without a
// host view showing the plug-in's view there is no menu.
TEST_F (ContextMenuHandlerTest, TheHostedProcessorAnswersTheContextMenuHandlers)
{
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	void* found = nullptr;
	ASSERT_EQ (device->queryInterface (Kpx::IComponentHandler3::iid, &found), kResultOk);
	auto handler = IPtr<Kpx::IComponentHandler3>::adopt (static_cast<Kpx::IComponentHandler3*> (found));
	EXPECT_EQ (handler->createContextMenu (nullptr, nullptr), nullptr);
	ASSERT_EQ (device->queryInterface (Kpx::IComponentHandler3Deprecated::iid, &found), kResultOk);
	auto old = IPtr<Kpx::IComponentHandler3Deprecated>::adopt (static_cast<Kpx::IComponentHandler3Deprecated*> (found));
	EXPECT_EQ (old->createContextMenu (nullptr, nullptr), nullptr);
	device->unloadPlugin ();
}

// A hosted plug-in asks for a menu for its view shown in our host view:
// the device's entries come first (for a parameter its automation track,
// else the plug-in menu), the plug-in's follow after a separator, and the
// plug-in's entry chosen from the menu reaches the plug-in's target.
TEST_F (ContextMenuHandlerTest, AHostedPlugInsMenuHoldsTheHostsEntriesThenItsOwn)
{
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	auto view = IPtr<UView>::adopt (device->createPlugView ("embeddedEditor"));
	ASSERT_TRUE (view && view->isTypeOf ("UPlugView"));
	auto window = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	view->addRef (); // the window's
	window->addView (view.get ());
	IPlugView* plugInView = static_cast<UPlugView*> (view.get ())->getPlugView ();
	ASSERT_NE (plugInView, nullptr);
	void* found = nullptr;
	ASSERT_EQ (device->queryInterface (Kpx::IComponentHandler3::iid, &found), kResultOk);
	auto handler = IPtr<Kpx::IComponentHandler3>::adopt (static_cast<Kpx::IComponentHandler3*> (found));

	const Kpx::ParamID gainParameter = 0;
	auto face = IPtr<Kpx::IContextMenu>::adopt (handler->createContextMenu (plugInView, &gainParameter));
	ASSERT_TRUE (face);
	const std::vector<std::string> host = readBack (*face);
	ASSERT_FALSE (host.empty ());
	EXPECT_EQ (host.front (), "Show \"Gain\" Automation Track/4004/0");
	auto plugin = adoptPtr (new TestMenuTarget);
	EXPECT_EQ (face->addItem (entry (u"Bypass Meter", 1), plugin.get ()), kResultOk);
	EXPECT_EQ (face->addItem (entry (u"", 0, Item::kIsSeparator), plugin.get ()), kResultOk);
	EXPECT_EQ (face->addItem (entry (u"Oversample", 2, Item::kIsDisabled), plugin.get ()), kResultOk);
	EXPECT_EQ (face->addItem (entry (u"Linked", 3, Item::kIsChecked), plugin.get ()), kResultOk);
	std::vector<std::string> expected = host;
	if (expected.back () != "/0/1")
		expected.push_back ("/0/1"); // the separator before the plug-in's entries
	for (const char* e : {"Bypass Meter/1/0", "/0/1", "Oversample/2/2", "Linked/3/0"})
		expected.push_back (e);
	EXPECT_EQ (readBack (*face), expected);
	auto* menu = static_cast<KpxContextMenu*> (face.get ());
	EXPECT_TRUE (menu->getMenu ()->findItemByTag (3)->isChecked ());
	EXPECT_FALSE (menu->getMenu ()->findItemByTag (2)->isEnabled ());
	menu->getMenu ()->findItemByTag (1)->select ();
	EXPECT_EQ (plugin->run, (std::vector<int32> {1}));

	// Without a parameter the device's plug-in menu comes first.
	auto whole = IPtr<Kpx::IContextMenu>::adopt (handler->createContextMenu (plugInView, nullptr));
	ASSERT_TRUE (whole);
	const std::vector<std::string> entries = readBack (*whole);
	EXPECT_NE (std::find (entries.begin (), entries.end (), "Randomize Parameters/5007/0"), entries.end ());

	face = nullptr;
	whole = nullptr;
	window->removeView (view.get ());
	view->release ();
	window->doClose ();
	device->unloadPlugin ();
}
