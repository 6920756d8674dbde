// The menu interfaces as plug-ins reach them.
#include "core/classfactory.h"
#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/imenu.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

namespace {

// A plug-in's menu target answering can-select as told.
class PluginTarget : public CmObject, public IPluginMenuTarget
{
public:
	// Returned by each canSelect call whatever the item, so a test sets it before it has the model
	// update its enabling.
	int32 answer = 0;
	// The tag passed by the last select call, or -1 when that call came without an item.
	int32 selected = 0;
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPluginMenuTarget::iid.equals (_iid))
		{
			// The caller receives a counted reference and has to release or adopt it. The cast
			// picks the interface base, whose address can differ from that of the CmObject base.
			addRef ();
			*obj = static_cast<IPluginMenuTarget*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	// Counting through either base ends in the one count of CmObject, so a reference held through
	// the interface keeps the whole object alive.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	int32 select (IMenuItem* item) override
	{
		selected = item ? item->getTag () : -1;
		return kMenuOk;
	}
	int32 canSelect (IMenuItem* item) override { return answer; }
};

template <class T> IPtr<T> create (const FUID& id)
{
	// The cast does no query: it relies on the class registered under an interface's ID returning
	// exactly that interface. A creation that fails gives a null pointer, which adopt passes on.
	FUnknown* made = ClassFactory::instance ()->createInstance (id.toTUID ());
	return IPtr<T>::adopt (static_cast<T*> (made));
}

class MenuInterfaceTest : public ::testing::Test
{
protected:
	// Declared before the controller, so it is built first and destroyed last, and the controller
	// lives wholly inside the headless setup.
	uitest::HeadlessScope scope;
	UController controller {0};
};

} // namespace

TEST_F (MenuInterfaceTest, PluginsBuildMenusThroughTheInterfaces)
{
	auto menu = create<IMenu> (IMenu::iid);
	auto item = create<IMenuItem> (IMenuItem::iid);
	ASSERT_TRUE (menu && item);
	item->setTitle (u"Plug");
	item->setTag (12);
	item->addRef (); // the menu takes over this reference
	// Position -1 appends. The separator then goes in at 0 and pushes this item to index 1, which
	// the lookups further down expect.
	EXPECT_EQ (menu->addItem (item.get (), -1), kMenuOk);
	EXPECT_EQ (menu->addItem (nullptr, 0), kMenuOk) << "a separator";
	auto stranger = adoptPtr (new PluginTarget);
	EXPECT_EQ (menu->addItem (reinterpret_cast<IMenuItem*> (static_cast<IPluginMenuTarget*> (stranger.get ())), 0),
	           kMenuInvalidArgument);
	// An item in a menu already, and a menu into itself or into one it
	// holds, are refused and left with the caller.
	EXPECT_EQ (menu->addItem (item.get (), -1), kMenuInvalidArgument) << "added twice";
	auto itemFace = [] (IMenu* of) {
		void* face = nullptr;
		EXPECT_EQ (of->queryInterface (IMenuItem::iid, &face), kResultOk);
		return IPtr<IMenuItem>::adopt (static_cast<IMenuItem*> (face));
	};
	auto menuItem = itemFace (menu.get ());
	EXPECT_EQ (menu->addItem (menuItem.get (), -1), kMenuInvalidArgument) << "a menu into itself";
	auto sub = create<IMenu> (IMenu::iid);
	auto subItem = itemFace (sub.get ());
	// An add that succeeds consumes a reference, so this one needs a spare; the refused adds
	// around it go without.
	subItem->addRef ();
	EXPECT_EQ (menu->addItem (subItem.get (), -1), kMenuOk);
	EXPECT_EQ (sub->addItem (menuItem.get (), -1), kMenuInvalidArgument) << "a menu into its own submenu";
	EXPECT_EQ (sub->countItems (), 0);
	EXPECT_EQ (menu->removeItem (subItem.get ()), kMenuOk);
	// The separator at 0 and the plain item at 1 remain. With no submenu left, flat and plain
	// indices agree.
	EXPECT_EQ (menu->countItems (), 2);
	EXPECT_EQ (menu->getItemAt (0)->getType (), UMenuItem::kSeparatorItem);
	EXPECT_EQ (menu->findItemByTag (12), item.get ());
	EXPECT_EQ (menu->getFlatIndex (item.get ()), 1);
	EXPECT_EQ (menu->getLeafAt (1), item.get ());
	EXPECT_NE (item->getParent (), nullptr);
	EXPECT_EQ (menu->removeItem (nullptr), kMenuInvalidArgument);
	EXPECT_EQ (menu->addCommandItem ("File", "Open", -1), nullptr) << "no command manager";

	void* popupFace = nullptr;
	ASSERT_EQ (menu->queryInterface (IMenu2::iid, &popupFace), kResultOk);
	auto popup = IPtr<IMenu2>::adopt (static_cast<IMenu2*> (popupFace));
	EXPECT_EQ (popup->popupAt (10, 10, -1, nullptr, UMenu::kNoMark), 1) << "dismissed";
	void* notMenu = nullptr;
	EXPECT_NE (item->queryInterface (IMenu::iid, &notMenu), kResultOk) << "a plain item is no menu";

	// A plug-in target answers enabling: 0 enabled, 3 keep, else disabled.
	auto target = adoptPtr (new PluginTarget);
	EXPECT_EQ (item->setPluginTarget (target.get ()), kMenuOk);
	EXPECT_EQ (item->getPluginTarget (), target.get ());
	// Enabling and selection are driven on the model object, which shows that a target set through
	// the interface reaches it.
	UMenuItem* model = UMenuItem::fromInterface (item.get ());
	ASSERT_NE (model, nullptr);
	struct Case
	{
		int32 answer;
		bool before;
		bool after;
	};
	// Answer 3 needs both starting states to show that it changes nothing. The rows for 0 and 1
	// start from the opposite of what they expect, so an update that did nothing would fail them.
	const Case cases[] = {{0, false, true}, {3, false, false}, {3, true, true}, {1, true, false}};
	for (const Case& c : cases)
	{
		target->answer = c.answer;
		model->setEnabled (c.before);
		EXPECT_EQ (model->updateEnabled (), c.after) << c.answer;
	}
	// The last row left the item disabled, yet select still reaches the target and passes the item
	// with tag 12.
	model->select ();
	EXPECT_EQ (target->selected, 12);
	EXPECT_EQ (item->setPluginTarget (nullptr), kMenuOk);
	EXPECT_EQ (item->getPluginTarget (), nullptr);
}

TEST_F (MenuInterfaceTest, TheApplicationBarByItsInterface)
{
	EXPECT_EQ (create<IMenuBar> (IMenuBar::iid), nullptr) << "no bar yet";
	auto* bar = new UMenuBar;
	controller.setMenuBar (bar);
	auto face = create<IMenuBar> (IMenuBar::iid);
	ASSERT_NE (face, nullptr);
	EXPECT_EQ (face->addMenu (nullptr), kMenuFalse);
	auto menu = create<IMenu> (IMenu::iid);
	UMenuItem::fromInterface (menu.get ())->setName ("Tools");
	menu->addRef (); // the bar takes over this reference
	EXPECT_EQ (face->addMenu (menu.get ()), kMenuOk);
	EXPECT_EQ (face->countMenus (), 1);
	// The menu is named with a capital and looked up in lower case, so the path match has to
	// ignore case.
	EXPECT_EQ (face->findMenuByPath ("tools"), menu.get ());
	EXPECT_EQ (face->removeMenu (menu.get ()), kMenuOk);
	menu->release (); // handed back by the bar
	// The menu object is still alive through the test's own reference; it is just no longer in the
	// bar, which is reported as kMenuFalse.
	EXPECT_EQ (face->removeMenu (menu.get ()), kMenuFalse);
	EXPECT_EQ (face->hideRedundantSeparators (), kMenuOk);
	// Dropped before the controller loses its bar, so the test holds no interface to it beyond
	// that call.
	face = IPtr<IMenuBar> ();
	controller.setMenuBar (nullptr);
}
